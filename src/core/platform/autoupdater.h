#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

#include <qcoro/qcorotask.h>

class QNetworkAccessManager;

struct UpdateCheckResult {
    bool succeeded = false;
    QString error;
    QString latestVersion;  // highest version the feed lists
    bool updateAvailable = false;
};

// Tells the user that a newer version exists. It reads the update feed (an appcast: items
// carrying version numbers) and compares the highest listed version with the running one.
// It never downloads or runs anything. An empty feed address turns every check off.
class AutoUpdater : public QObject {
    Q_OBJECT
public:
    explicit AutoUpdater(QString currentVersion, QObject* parent = nullptr);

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
    QNetworkAccessManager* m_network;
};
