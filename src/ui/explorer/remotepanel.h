#pragma once

#include "rclone/remoteabout.h"
#include "remotes/remoteitem.h"

#include <QColor>
#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <utility>

#include <qcoro/qcorotask.h>

class AppContext;
class QLabel;
class QPushButton;
class QVBoxLayout;

// How the remote manager shows its remotes: one row each, or cards.
enum class RemoteViewMode { list, grid };

// The tabs of the new-remote picker; each but `all` shows the provider-table rows of the
// category of the same name.
enum class RemoteTabCategory { all, personal, s3_compatible, servers, virtual_, business };

// One configured remote as a card (grid) or a row (list): its icon, name, backend type and
// storage usage, with the buttons that open it in an explorer tab, edit it and delete it.
// Every build asks rclone for the usage again.
class RemotePanel : public QWidget {
    Q_OBJECT
public:
    // Base text size, scale and inset of a card `width` wide, and its icon size.
    struct CardMetrics {
        double base = 11;
        double scale = 1;
        double inset = 4;
        double iconSize = 32;
    };
    // One line of the usage legend.
    struct UsageLine {
        QString label;
        qint64 value = 0;
        QColor color;
    };
    // One section of a card's pie: the share of the total in percent and its title.
    struct PieSection {
        double percent = 0;
        QString title;
        QColor color;
    };

    static const QColor kUsedColor;
    static const QColor kFreeColor;
    static const QColor kOtherColor;

    RemotePanel(AppContext& context, RemoteItem remoteItem, std::function<void()> onChanged, bool inExplorerPanel,
                int panelIndex, RemoteViewMode viewMode, QWidget* parent = nullptr);

    const RemoteItem& remoteItem() const { return m_remoteItem; }
    bool inExplorerPanel() const { return m_inExplorerPanel; }
    RemoteViewMode viewMode() const { return m_viewMode; }
    // Whether the usage request has answered (the chart or bar shows its outcome).
    bool usageLoaded() const { return m_usageLoaded; }

    static CardMetrics cardMetrics(double width, bool inExplorerPanel);
    // The row's legend ("Used", "Free" and "Other" when known); none when the use is unknown
    // (the row then says "Not measured").
    static QList<UsageLine> rowLegend(const RemoteAbout& about);
    // The card's legend: each value that is known.
    static QList<UsageLine> cardLegend(const RemoteAbout& about);
    // The row's bar: used / (used + free).
    static double usedFraction(const RemoteAbout& about);
    static QList<PieSection> pieSections(const RemoteAbout& about);

    // The buttons.
    void open();
    void edit();
    QCoro::Task<void> deleteRemote();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void build();
    void buildCard();
    void buildRow();
    // The Edit and Delete buttons, wired.
    std::pair<QPushButton*, QPushButton*> editAndDeleteButtons();
    void applyCardMetrics();
    // The colours of the current theme: the card's background, its icon, the texts, and the
    // usage shown drawn again in them.
    void applyTheme();
    // The remote's icon at its label's size, in the current theme.
    void showIcon();
    // What the usage texts are read against: the card's background, or the dialog's for a row.
    QColor textBackground() const;
    QCoro::Task<void> loadUsage();
    // The usage request's outcome, shown again.
    void showOutcome();
    void showUsage(const RemoteAbout& about);
    void showUsageText(const QString& text);
    void clearUsageArea();
    QWidget* legendLine(const UsageLine& line, double base, double scale) const;

    AppContext& m_context;
    RemoteItem m_remoteItem;
    std::function<void()> m_onChanged;
    bool m_inExplorerPanel = false;
    int m_panelIndex = 0;
    RemoteViewMode m_viewMode = RemoteViewMode::grid;

    QLabel* m_icon = nullptr;
    QLabel* m_name = nullptr;
    QLabel* m_type = nullptr;
    QVBoxLayout* m_usageArea = nullptr;
    bool m_usageLoaded = false;
    quint64 m_usageRequest = 0;
    // The outcome shown: the usage, or the text said instead of it.
    std::optional<RemoteAbout> m_about;
    QString m_usageMessage;
};
