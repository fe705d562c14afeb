#pragma once

#include "telemetry/upcomingfeature.h"
#include "telemetry/forumdata.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QWidget>

#include <functional>
#include <memory>

#include <qcoro/qcorotask.h>

class QLabel;
class QPushButton;
class QScrollArea;
class QStackedLayout;
class QUrl;
class QVBoxLayout;
class ReplyBudget;

// The Features tab of the information panel: the feature requests posted on the maker's
// forum, most voted first, each with its vote and reply counts and, once its row has come
// into view, the start of its description. A click on a title opens the topic in the
// browser. Every forum text is shown as plain text. The list is loaded when the tab is
// made and again only from the Retry button after a failure.
class InfoViewFeaturesTab : public QWidget {
    Q_OBJECT
public:
    static constexpr const char* kLabel = "Features";

    // `forumUrl` gives the forum's base address (default: the setting); the forum's replies
    // take their bytes from `replyBudget`, the process's reply budget.
    explicit InfoViewFeaturesTab(std::shared_ptr<ReplyBudget> replyBudget, std::function<QString()> forumUrl = {},
                                 QWidget* parent = nullptr);

    const QList<UpcomingFeature>& features() const { return m_features; }
    bool isLoading() const { return m_loading; }
    const QString& errorText() const { return m_error; }
    // Opens a url in the browser (tests replace it); false when that did not succeed.
    void setUrlOpener(std::function<bool(const QUrl&)> opener) { m_openUrl = std::move(opener); }

    QCoro::Task<void> _loadFeatures();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void _scheduleVisibleCheck();
    void _updateVisibleItems();
    QCoro::Task<void> _loadTopicBody(int topicId);
    void _openFeatureUrl(const QString& url);
    void _buildContent();
    QWidget* buildTile(const UpcomingFeature& feature);
    void replaceFeature(const UpcomingFeature& feature);

    ForumData m_forum;
    QList<UpcomingFeature> m_features;
    bool m_loading = true;
    QString m_error;
    // The row of each topic, to find where it lies in the list.
    QHash<int, QPointer<QWidget>> m_rows;
    QHash<int, QPointer<QLabel>> m_bodies;
    QSet<int> m_requested;
    QHash<int, QString> m_excerpts;
    std::function<bool(const QUrl&)> m_openUrl;
    bool m_checkScheduled = false;

    QStackedLayout* m_stack;
    QWidget* m_progress;
    QWidget* m_errorPage;
    QLabel* m_errorLabel;
    QPushButton* m_retry;
    QLabel* m_emptyLabel;
    QScrollArea* m_scroll;
    QWidget* m_list = nullptr;
};
