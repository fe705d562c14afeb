/*
 * Fetches the update feed, picks the highest version listed in it and compares that with the
 * running version. A check runs on request or from the repeating timer, and both go through
 * checkForUpdates, which reads the feed address afresh. The outcome is returned, and a newer
 * version is also announced by signal. The updater may be destroyed while a request is pending, so
 * members are used after the wait only once that is ruled out.
 */
#include "platform/autoupdater.h"

#include "rclone/httpclient.h"
#include "util/applog.h"
#include "util/detachedtask.h"

#include <QPointer>
#include <QRegularExpression>
#include <QUrl>
#include <QVersionNumber>

namespace {

// The wait for the feed's status line and headers.
constexpr std::chrono::milliseconds kHeaderLimit{30000};

} // namespace

AutoUpdater::AutoUpdater(QString currentVersion, std::shared_ptr<ReplyBudget> replyBudget, QObject* parent)
    : QObject(parent), m_currentVersion(std::move(currentVersion)), m_replyBudget(std::move(replyBudget))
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
    // Stopped first, so that 0 or a negative interval leaves the timer off.
    m_timer.stop();
    if (seconds > 0)
        m_timer.start(seconds * 1000);
}

QString AutoUpdater::latestVersionInFeed(const QByteArray& feed)
{
    // The attribute form, sparkle:version="2.1", fills group 1; the element form, with the version
    // as its content, fills group 2.
    static const QRegularExpression versions(
        QStringLiteral(R"re(sparkle:(?:shortVersionString|version)\s*(?:=\s*"([^"]+)"|>\s*([^<\s]+)\s*<))re"));
    QVersionNumber best;
    QString bestText;
    auto it = versions.globalMatch(QString::fromUtf8(feed));
    while (it.hasNext()) {
        const auto match = it.next();
        const QString text = match.captured(1).isEmpty() ? match.captured(2) : match.captured(1);
        const QVersionNumber number = QVersionNumber::fromString(text);
        // Segments compare as numbers, so 1.10 beats 1.9. On a tie the text found first stays, and
        // text without a leading number is skipped.
        if (!number.isNull() && (bestText.isEmpty() || number > best)) {
            best = number;
            bestText = text;
        }
    }
    return bestText;
}

bool AutoUpdater::isNewer(const QString& candidate, const QString& current)
{
    // A null candidate, such as the empty text of a feed without versions, is never newer.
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
    HttpResponse response;
    {
        HttpClient client(false, m_replyBudget);
        auto request = client.send(QByteArrayLiteral("GET"), url.toString(), {}, std::nullopt, kHeaderLimit);
        response = co_await std::move(request);
    }
    // The updater went away during the wait: the default result, neither succeeded nor with an
    // error text, goes back.
    if (!self)
        co_return result;
    // Integer division keeps the hundreds: 204 gives 2 and passes, 304 gives 3 and fails.
    if (!response.responded || response.statusCode / 100 != 2) {
        result.error = response.responded ? QStringLiteral("The update feed answered with status %1").arg(response.statusCode)
                                          : response.errorText;
        appLogWarning(QStringLiteral("Update check failed: ") + result.error);
        co_return result;
    }
    const QByteArray body = std::move(response.body);
    // Success means the feed was fetched, even if no version was found in it.
    result.succeeded = true;
    result.latestVersion = latestVersionInFeed(body);
    result.updateAvailable = isNewer(result.latestVersion, m_currentVersion);
    if (result.updateAvailable) {
        appLogInfo(QStringLiteral("A newer version is available: ") + result.latestVersion);
        Q_EMIT updateFound(result.latestVersion);
    }
    co_return result;
}
