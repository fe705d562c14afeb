#include "platform/autoupdater.h"

#include "util/applog.h"
#include "util/detachedtask.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QRegularExpression>
#include <QVersionNumber>

#include <qcoro/qcoronetworkreply.h>

AutoUpdater::AutoUpdater(QString currentVersion, QObject* parent)
    : QObject(parent), m_currentVersion(std::move(currentVersion)), m_network(new QNetworkAccessManager(this))
{
    connect(&m_timer, &QTimer::timeout, this,
            [this] { runDetached(checkForUpdates(), QStringLiteral("The scheduled update check")); });
}

void AutoUpdater::setFeedURL(const QString& url)
{
    m_feedUrl = url;
}

void AutoUpdater::setScheduledCheckInterval(int seconds)
{
    m_intervalSeconds = seconds;
    m_timer.stop();
    if (seconds > 0)
        m_timer.start(seconds * 1000);
}

QString AutoUpdater::latestVersionInFeed(const QByteArray& feed)
{
    static const QRegularExpression versions(
        QStringLiteral(R"re(sparkle:(?:shortVersionString|version)\s*(?:=\s*"([^"]+)"|>\s*([^<\s]+)\s*<))re"));
    QVersionNumber best;
    QString bestText;
    auto it = versions.globalMatch(QString::fromUtf8(feed));
    while (it.hasNext()) {
        const auto match = it.next();
        const QString text = match.captured(1).isEmpty() ? match.captured(2) : match.captured(1);
        const QVersionNumber number = QVersionNumber::fromString(text);
        if (!number.isNull() && (bestText.isEmpty() || number > best)) {
            best = number;
            bestText = text;
        }
    }
    return bestText;
}

bool AutoUpdater::isNewer(const QString& candidate, const QString& current)
{
    const QVersionNumber a = QVersionNumber::fromString(candidate);
    return !a.isNull() && a > QVersionNumber::fromString(current);
}

QCoro::Task<UpdateCheckResult> AutoUpdater::checkForUpdates()
{
    UpdateCheckResult result;
    const QUrl url(m_feedUrl);
    if (m_feedUrl.isEmpty() || !url.isValid() || !(url.scheme() == u"https" || url.scheme() == u"http")) {
        result.error = QStringLiteral("No update feed is configured");
        co_return result;
    }
    QPointer<AutoUpdater> self(this);
    QNetworkRequest request(url);
    request.setTransferTimeout(30000);
    QNetworkReply* reply = co_await m_network->get(request);
    if (!self) {
        reply->deleteLater();
        co_return result;
    }
    const QByteArray body = reply->readAll();
    const bool ok = reply->error() == QNetworkReply::NoError;
    const QString error = reply->errorString();
    reply->deleteLater();
    if (!ok) {
        result.error = error;
        appLogWarning(QStringLiteral("Update check failed: ") + error);
        co_return result;
    }
    result.succeeded = true;
    result.latestVersion = latestVersionInFeed(body);
    result.updateAvailable = isNewer(result.latestVersion, m_currentVersion);
    if (result.updateAvailable) {
        appLogInfo(QStringLiteral("A newer version is available: ") + result.latestVersion);
        Q_EMIT updateFound(result.latestVersion);
    }
    co_return result;
}
