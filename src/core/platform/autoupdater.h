#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

#include <memory>

#include <qcoro/qcorotask.h>

class ReplyBudget;

struct UpdateCheckResult {
    bool succeeded = false;
    QString error;
    QString latestVersion;  // highest version the feed lists
    bool updateAvailable = false;
};

// Tells the user that a newer version exists. It reads the update feed (an appcast: items
// carrying version numbers) and compares the highest listed version with the running one.
// It never downloads or runs anything. An empty feed address turns every check off. The
// feed is read like every other reply: a bounded wait for its headers, a bounded pause
// between pieces, at most 8 MiB, and its bytes taken from the process's reply budget.
class AutoUpdater : public QObject {
    Q_OBJECT
public:
    AutoUpdater(QString currentVersion, std::shared_ptr<ReplyBudget> replyBudget, QObject* parent = nullptr);

    void setFeedURL(const QString& url);
    QString feedURL() const { return m_feedUrl; }
    // Starts a background check every `seconds` (0 stops them).
    void setScheduledCheckInterval(int seconds);
    int scheduledCheckInterval() const { return m_intervalSeconds; }

    // One check; `updateFound` is emitted when a newer version is listed.
    QCoro::Task<UpdateCheckResult> checkForUpdates();

    // The highest version found in an appcast text, or "" when none.
    static QString latestVersionInFeed(const QByteArray& feed);
    static bool isNewer(const QString& candidate, const QString& current);

Q_SIGNALS:
    void updateFound(const QString& version);

private:
    QString m_currentVersion;
    QString m_feedUrl;
    int m_intervalSeconds = 0;
    QTimer m_timer;
    std::shared_ptr<ReplyBudget> m_replyBudget;
};
