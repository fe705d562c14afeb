#pragma once

#include "jobs/transfersfilter.h"

#include <QList>
#include <QWidget>

#include <functional>

class AppContext;
class InfoViewFeaturesTab;
class InfoViewLogTab;
class InfoViewShellTab;
class InfoViewTransfersTab;
class QHBoxLayout;
class QScrollArea;
class QStackedWidget;

// The information panel under the explorer panels: transfers, terminal, call log and news.
// One of the tabs is shown under a header strip holding a tab item per visible tab and the
// controls of the selected tab. The tabs are made once and kept, so the terminal keeps
// running and the tables keep their positions while another tab is shown. The Log tab is
// left out while the setting "kvora.showJobStateLog" is off.
class InfoView : public QWidget {
    Q_OBJECT
public:
    explicit InfoView(AppContext& context, QWidget* parent = nullptr);

    // Opens a source and a destination "remote:path" in the explorer panels.
    void setOpenRemotes(std::function<void(const QString& source, const QString& destination)> openRemotes);
    void setMaximized(bool maximized);
    bool isMaximized() const { return m_isMaximized; }
    void setOnToggleMaximized(std::function<void()> onToggleMaximized);
    // The height of the header strip: the least the panel is shown at.
    int headerHeight() const;

    // The labels of the visible tabs, in order ("Transferring", "Terminal", "Log", "Features").
    QStringList visibleTabLabels() const;
    // The position among the visible tabs that is shown (the selection, kept in range).
    int effectiveSelection() const;
    // Shows the visible tab at `index`; nothing when there is no such tab.
    void selectTab(int index);
    // Empties the call log.
    void clearJobStateLogs();
    // Marks each group by whether its row passes `filter` and collapses the groups that pass.
    void applyFilter(TransfersFilter filter);
    // Forgets every finished group, here and in the database; running jobs come back at
    // their next update.
    void clearCompleted();

    // The width of a tab item for a panel `availableWidth` wide showing `tabCount` tabs.
    static int tabItemWidth(int availableWidth, int tabCount);

    InfoViewTransfersTab* transfersTab() const { return m_transfersTab; }
    InfoViewShellTab* shellTab() const { return m_shellTab; }
    InfoViewLogTab* logTab() const { return m_logTab; }
    InfoViewFeaturesTab* featuresTab() const { return m_featuresTab; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Tab {
        QString label;
        QWidget* widget;
    };

    QList<Tab> visibleTabs() const;
    void rebuild();
    QWidget* buildHeaderControls(const QString& label);
    QWidget* buildTransferFilterButtons();
    QWidget* iconButton(const QString& objectName, const QString& iconPath, int size, int iconSize,
                        const QString& tooltip, std::function<void()> onPressed);

    AppContext& m_context;
    std::function<void(const QString&, const QString&)> m_openRemotes;
    std::function<void()> m_onToggleMaximized;
    bool m_isMaximized = false;

    QList<Tab> m_tabs;
    int m_selectedIndex = 0;
    InfoViewTransfersTab* m_transfersTab;
    InfoViewShellTab* m_shellTab;
    InfoViewLogTab* m_logTab;
    InfoViewFeaturesTab* m_featuresTab;

    QScrollArea* m_tabStrip;
    QWidget* m_tabRow = nullptr;
    QWidget* m_controls = nullptr;
    QHBoxLayout* m_header;
    QStackedWidget* m_body;
};
