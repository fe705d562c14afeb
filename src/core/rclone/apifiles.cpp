// The requests about a remote's space and files: disk usage, fsinfo, about, size and public links.
#include "rclone/api.h"

#include "rclone/apireply.h"
#include "util/applog.h"
#include "util/jsonread.h"
#include "util/logsafe.h"
#include "util/remotepath.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace {

using apireply::body;
using apireply::bodyText;
using apireply::status;
using jsonread::decodeObject;

} // namespace

// Passes on the usage alone and drops methodMissing, so a caller who must tell an rclone without
// core/du from another failure needs fetchDiskUsage.
QCoro::Task<std::optional<DiskUsage>> API::getDiskUsage(QString dir)
{
    auto fetch = fetchDiskUsage(std::move(dir));
    const DiskUsageResult result = co_await std::move(fetch);
    co_return result.usage;
}

// Failures are logged here and not thrown: the caller gets a result whose usage was never
// assigned, and methodMissing says whether asking again is pointless.
QCoro::Task<API::DiskUsageResult> API::fetchDiskUsage(QString dir)
{
    const QByteArray requestBody = body({{"dir", dir}});
    const HttpResponse r = co_await post(QStringLiteral("core/du"), requestBody, true);
    DiskUsageResult result;
    if (!r.responded) {
        appLogError(QStringLiteral("getDiskUsage - Error: ") + r.errorText);
        co_return result;
    }
    if (r.statusCode != 200) {
        // Both tests are needed, as a 404 alone does not say that the method is unknown. A 404
        // whose body holds "couldn't find method" gives true and an info line; a 404 with another
        // text, or a 500, gives false and an error line.
        result.methodMissing = r.statusCode == 404 && r.body.contains("couldn't find method");
        // An rclone older than core/du (Debian's) is no fault: the caller goes without.
        if (result.methodMissing)
            appLogInfo(QStringLiteral("This rclone does not report disk usage (core/du: 404)"));
        else
            appLogError(QStringLiteral("Failed to get disk usage. Status Code: ") + status(r));
        co_return result;
    }
    try {
        // Assigned only once decoding and conversion have both succeeded, so a malformed reply
        // leaves the usage untouched.
        result.usage = DiskUsage::fromJson(decodeObject(r.body));
    } catch (const JsonTypeError& error) {
        appLogError(QStringLiteral("getDiskUsage - Error: ") + error.message());
    }
    co_return result;
}

// Every failure is logged and ends as nullopt: no answer, a status other than 200, an "error"
// member or a reply of the wrong shape.
QCoro::Task<std::optional<RemoteFsInfo>> API::getFsInfo(QString fs)
{
    // The request carries the name as prepareFs returns it; the log lines use the logsafe::fs form
    // instead, so keep the two apart.
    const QByteArray requestBody = body({{"fs", prepareFs(fs)}});
    const QString safeFs = logsafe::fs(fs);
    const HttpResponse r = co_await post(QStringLiteral("operations/fsinfo"), requestBody, true);
    if (!r.responded) {
        appLogError(QStringLiteral("getFsInfo - Error: ") + r.errorText);
        co_return std::nullopt;
    }
    if (r.statusCode != 200) {
        appLogError(QStringLiteral("Failed to fetch fsinfo for ") + safeFs + QStringLiteral(". Status Code: ") + status(r)
                    + QStringLiteral(", Response: ") + bodyText(r));
        co_return std::nullopt;
    }
    try {
        const QJsonObject reply = decodeObject(r.body);
        // A reply with status 200 can still carry an "error" member. Its presence alone counts as
        // failure, whatever its value, so it is tested before the reply is read as fsinfo.
        if (reply.contains(QStringLiteral("error"))) {
            const QJsonValue error = reply.value(QStringLiteral("error"));
            // A text error is taken as it is. Any other value is wrapped in an array, because a
            // QJsonDocument takes only an object or an array at its root: the number 5 reaches
            // logsafe::text as [5].
            appLogError(QStringLiteral("Error fetching fsinfo for ") + safeFs + QStringLiteral(": ")
                        + logsafe::text(error.isString() ? error.toString()
                                                         : QString::fromUtf8(QJsonDocument(QJsonArray{error}).toJson(QJsonDocument::Compact))));
            co_return std::nullopt;
        }
        co_return RemoteFsInfo::fromJson(reply);
    } catch (const JsonTypeError& error) {
        appLogError(QStringLiteral("getFsInfo - Error: ") + error.message());
    }
    co_return std::nullopt;
}

// Asks fsinfo about the folder and returns the "Root" text of the reply. A path such as
// "/data/a:b" is asked as ":local:/data/a:b", so its colon is not taken for the end of a remote's
// name.
QCoro::Task<std::optional<QString>> API::localFolderRoot(QString path, ConnectionInfoPtr at)
{
    // The local backend named on the spot: the path can hold a colon without naming a remote.
    auto ask = fsInfoOf(QStringLiteral(":local:") + path, std::move(at));
    const std::optional<QJsonObject> reply = co_await std::move(ask);
    // A failed request gives a null value and a reply without "Root" an undefined one. Neither is
    // a string, so the single test below covers both.
    const QJsonValue root = reply ? reply->value(QStringLiteral("Root")) : QJsonValue();
    if (root.isString())
        co_return root.toString();
    co_return std::nullopt;
}

// Returns the whole fsinfo reply, where getFsInfo converts it. The name is sent exactly as given,
// without prepareFs, so the caller must pass a form rclone understands, as localFolderRoot does.
QCoro::Task<std::optional<QJsonObject>> API::fsInfoOf(QString fs, ConnectionInfoPtr at)
{
    const QByteArray requestBody = body({{"fs", fs}});
    const QString safeFs = logsafe::fs(fs);
    const QString path = QStringLiteral("operations/fsinfo");
    HttpResponse r;
    // A given connection is asked through postTo; a null one leaves the choice of connection to
    // post.
    if (at) {
        auto asking = postTo(at, path, requestBody, responseHeaderLimit());
        r = co_await std::move(asking);
    } else {
        auto asking = post(path, requestBody, true);
        r = co_await std::move(asking);
    }
    if (!r.responded || r.statusCode != 200) {
        // The status code says something only when an answer came, so without one the transport's
        // error text is logged.
        appLogError(QStringLiteral("fsInfoOf - Failed for ") + safeFs + QStringLiteral(": ")
                    + (r.responded ? QStringLiteral("Status Code: ") + status(r) : r.errorText));
        co_return std::nullopt;
    }
    try {
        const QJsonObject reply = decodeObject(r.body);
        if (!reply.contains(QStringLiteral("error")))
            co_return reply;
        appLogError(QStringLiteral("fsInfoOf - Error for ") + safeFs);
    } catch (const JsonTypeError& error) {
        appLogError(QStringLiteral("fsInfoOf - Error: ") + error.message());
    }
    co_return std::nullopt;
}

// Makes two requests in turn: fsinfo to learn whether the remote supports "About", then
// operations/about itself. Failures end as RemoteAbout::empty(), except a time-out of the second
// request, which is thrown as ApiTimeoutError, so callers must be ready to catch it. A time-out of
// the first does not throw, because getFsInfo turns it into nullopt.
QCoro::Task<RemoteAbout> API::fetchRemoteAbout(QString fs)
{
    const std::optional<RemoteFsInfo> info = co_await getFsInfo(fs);
    // Missing features, or a feature list without "About", count as no support and save the second
    // request.
    if (!info || !info->features || !info->features->value(QStringLiteral("About"), false))
        co_return RemoteAbout::empty();
    const QByteArray requestBody = body({{"fs", prepareFs(fs)}});
    const QString safeFs = logsafe::fs(fs);
    const HttpResponse r = co_await post(QStringLiteral("operations/about"), requestBody, true);
    // Tested before the check for an answer, which would otherwise turn the time-out into an empty
    // result the caller cannot tell from a remote without about.
    if (r.timedOut) {
        appLogDebug(QStringLiteral("Timeout exception occurred: ") + r.errorText);
        throw ApiTimeoutError(QStringLiteral("Failed to fetch data for ") + safeFs + QStringLiteral(" within the given time"));
    }
    if (!r.responded) {
        appLogDebug(QStringLiteral("fetchRemoteAbout - Error: ") + r.errorText);
        co_return RemoteAbout::empty();
    }
    if (r.statusCode != 200) {
        appLogError(QStringLiteral("Failed to fetch about for ") + safeFs + QStringLiteral(". Status Code: ") + status(r)
                    + QStringLiteral(", Response: ") + QString::fromUtf8(r.reasonPhrase));
        co_return RemoteAbout::empty();
    }
    try {
        const QJsonObject reply = decodeObject(r.body);
        // Taken as a remote that cannot report about, hence the debug level and not an error.
        if (reply.contains(QStringLiteral("error"))) {
            appLogDebug(safeFs + QStringLiteral(" doesn't support about"));
            co_return RemoteAbout::empty();
        }
        co_return RemoteAbout::fromJson(reply);
    } catch (const JsonTypeError& error) {
        appLogDebug(QStringLiteral("fetchRemoteAbout - Error: ") + error.message());
    }
    co_return RemoteAbout::empty();
}

// On success the map holds both "bytes" and "count"; on failure there is no map at all.
QCoro::Task<std::optional<QMap<QString, qint64>>> API::getSize(QString remote, QString path)
{
    appLogDebug(QStringLiteral(">>> API: getSize: ") + logsafe::fs(remote) + QStringLiteral(", path: ") + path);
    const QString fs = prepareFs(remote);
    QString inner = path;
    // A local path is made absolute unless it holds a colon: "docs" becomes "/docs" and an empty
    // path "/", while "C:/docs" stays. For other remotes a leading slash is taken off, since the
    // path is joined straight onto the remote's name: if prepareFs gives "drive:", the path
    // "/docs" is asked as "drive:docs".
    if (remotepath::isLocalFs(remote)) {
        if (!inner.startsWith(u'/') && !inner.contains(u':'))
            inner.prepend(u'/');
    } else {
        inner = remotepath::removeLeadingSlash(inner);
    }
    const QByteArray requestBody = body({{"fs", fs + inner}});
    appLogDebug(QStringLiteral(">>> API: getSize: body = ") + logsafe::text(QString::fromUtf8(requestBody)));
    const HttpResponse r = co_await post(QStringLiteral("operations/size"), requestBody, false);
    if (!r.responded) {
        appLogError(QStringLiteral("getSize - Error: ") + r.errorText);
        co_return std::nullopt;
    }
    if (r.statusCode != 200) {
        appLogError(QStringLiteral("Failed to get size. Status Code: ") + status(r));
        co_return std::nullopt;
    }
    try {
        const QJsonObject reply = decodeObject(r.body);
        QMap<QString, qint64> result;
        // A number the reply leaves out is stored as 0, so a 0 in the map can also mean that
        // rclone did not report it.
        result.insert(QStringLiteral("bytes"), jsonread::optionalInteger(reply, QStringLiteral("bytes")).value_or(0));
        result.insert(QStringLiteral("count"), jsonread::optionalInteger(reply, QStringLiteral("count")).value_or(0));
        co_return result;
    } catch (const JsonTypeError& error) {
        appLogError(QStringLiteral("getSize - Error: ") + error.message());
    }
    co_return std::nullopt;
}

// A filled optional does not yet mean a link. A failed request or an undecodable reply gives a
// null string inside the optional, while a reply without "url" gives nullopt, so callers must
// check for empty text too.
QCoro::Task<std::optional<QString>> API::getPublicLink(QString fs, QString remote)
{
    const QString safeFs = logsafe::fs(fs);
    appLogDebug(QStringLiteral(">>> API: getPublicLink for remote: ") + safeFs + QStringLiteral(", path: ") + remote);
    const QByteArray requestBody = body({{"fs", prepareFs(fs)}, {"remote", remote}});
    const HttpResponse r = co_await post(QStringLiteral("operations/publiclink"), requestBody, true);
    if (!r.responded) {
        appLogError(QStringLiteral("getPublicLink - Error: ") + r.errorText);
        co_return QString();
    }
    if (r.statusCode != 200) {
        appLogError(QStringLiteral("Failed to fetch public link for ") + safeFs + QStringLiteral(". Status Code: ") + status(r));
        co_return QString();
    }
    try {
        const QJsonObject reply = decodeObject(r.body);
        // Tested apart from the read below so that a missing link gets its own log line.
        if (!reply.contains(QStringLiteral("url"))) {
            appLogError(QStringLiteral("No public link found in the response for ") + safeFs);
            co_return std::nullopt;
        }
        co_return jsonread::optionalText(reply, QStringLiteral("url"));
    } catch (const JsonTypeError& error) {
        appLogError(QStringLiteral("getPublicLink - Error: ") + error.message());
    }
    co_return QString();
}
