// The requests that ask rclone about itself, its remotes and their places, and what it
// holds for mounting.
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

QCoro::Task<QStringList> API::fetchRemoteItems()
{
    const HttpResponse r = co_await post(QStringLiteral("config/listremotes"), std::nullopt, false);
    if (!r.responded) {
        appLogError(QStringLiteral("fetchRemoteItems - Error: ") + r.errorText);
        co_return {};
    }
    if (r.statusCode != 200) {
        appLogDebug(QStringLiteral("fetchRemoteItems - Failed to fetch remote items. Status Code: ") + status(r));
        co_return {};
    }
    try {
        const QJsonObject reply = decodeObject(r.body);
        const QJsonValue remotes = reply.value(QStringLiteral("remotes"));
        if (jsonread::isAbsent(remotes)) {
            appLogInfo(QStringLiteral("fetchRemoteItems - No remotes found"));
            co_return {};
        }
        co_return jsonread::toTextList(QStringLiteral("remotes"), remotes);
    } catch (const JsonTypeError&) {
        appLogError(QStringLiteral("fetchRemoteItems - Failed to parse JSON. Response body: ") + bodyText(r));
        appLogError(QStringLiteral("fetchRemoteItems - Error: Failed to parse JSON response"));
    }
    co_return {};
}

QCoro::Task<QJsonObject> API::fetchRemoteDetails(QString name)
{
    const QByteArray requestBody = body({{"name", name}});
    const HttpResponse r = co_await post(QStringLiteral("config/get"), requestBody, true);
    if (!r.responded) {
        appLogError(QStringLiteral("fetchRemoteDetails - Error: ") + r.errorText);
        co_return {};
    }
    if (r.statusCode != 200) {
        appLogError(QStringLiteral("Failed to fetch details for ") + name + QStringLiteral(". Status Code: ") + status(r)
                    + QStringLiteral(", Response: ") + QString::fromUtf8(r.reasonPhrase));
        co_return {};
    }
    try {
        QJsonObject details = decodeObject(r.body);
        details.insert(QStringLiteral("remoteName"), name);
        co_return details;
    } catch (const JsonTypeError& error) {
        appLogError(QStringLiteral("fetchRemoteDetails - Error: ") + error.message());
    }
    co_return {};
}

QCoro::Task<QString> API::getConfigPath()
{
    // Nothing selected yet (the terminal may ask during the start): nothing to ask.
    if (!selectedConnection())
        co_return {};
    const HttpResponse r = co_await post(QStringLiteral("config/paths"), QByteArrayLiteral("{}"), true);
    if (!r.responded) {
        appLogError(QStringLiteral("getConfig - Error: ") + r.errorText);
        co_return {};
    }
    if (r.statusCode == 404) {
        // An rclone older than config/paths (Debian's): the location already known stands.
        appLogInfo(QStringLiteral("This rclone does not report its config path (config/paths: 404)"));
        co_return {};
    }
    if (r.statusCode != 200) {
        appLogError(QStringLiteral("Failed to fetch config path. Status Code: ") + status(r));
        co_return {};
    }
    try {
        co_return jsonread::requiredText(decodeObject(r.body), QStringLiteral("config"));
    } catch (const JsonTypeError& error) {
        appLogError(QStringLiteral("getConfig - Error: ") + error.message());
    }
    co_return {};
}

QCoro::Task<GetVersionResult> API::getVersion(ConnectionInfoPtr connection, ViewHandle ref)
{
    const QString address = connection->remoteAddressController()->text();
    const QString user = connection->userNameController()->text();
    const QString password = connection->passwordController()->text();
    QByteArray authorization = QByteArrayLiteral("Basic ");
    if (connection->useAccount)
        authorization += (user + u':' + password).toUtf8().toBase64();
    const HttpHeaders headers = {{QByteArrayLiteral("Authorization"), authorization},
                                 {QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/json; charset=utf-8")}};
    const bool acceptAny = connection->disableSSLVerification;
    HttpResponse r;
    {
        // The client is closed when it goes out of scope, on every path.
        std::unique_ptr<HttpClient> client = getHttpClient(acceptAny);
        const QString url = address + QStringLiteral("/core/version");
        auto request = client->send(QByteArrayLiteral("POST"), url, headers, QByteArrayLiteral("{}"),
                                    responseHeaderLimit());
        r = co_await std::move(request);
    }
    reportReachability(connection, r);
    noteEndedJobs(connection, QStringLiteral("core/version"), QByteArrayLiteral("{}"), r);
    const QString name = QStringLiteral("getVersion");
    QString exceptionText = r.errorText;
    if (r.responded && r.statusCode == 200) {
        try {
            const QJsonObject reply = decodeObject(r.body);
            const QString os = jsonread::optionalText(reply, QStringLiteral("os")).value_or(QString());
            const QString version = jsonread::optionalText(reply, QStringLiteral("version")).value_or(QString());
            addCallLog(ref, QStringLiteral("INFO"), name, OperationStatus::success, bodyText(r));
            connection->setOs(os);
            connection->rcloneVersion = version;
            co_return GetVersionResult{true, 200, std::nullopt};
        } catch (const JsonTypeError& error) {
            exceptionText = error.message();
        }
    } else if (r.responded) {
        appLogError(QStringLiteral("❌ Failed to getVersion. Status Code: ") + status(r) + QStringLiteral(", Response: ")
                    + bodyText(r));
        addCallLog(ref, QStringLiteral("ERROR"), name, OperationStatus::failed, QStringLiteral("Status Code: ") + status(r));
        connection->setOsDirect(QStringLiteral("N/A"));
        connection->rcloneVersion = QStringLiteral("N/A");
        co_return GetVersionResult{true, r.statusCode, QStringLiteral("Failed to getVersion. Response: ") + bodyText(r)};
    }

    QString line;
    QString entryName = name;
    switch (r.error) {
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::UnknownNetworkError:
        line = QStringLiteral("SocketException: ") + exceptionText;
        break;
    case QNetworkReply::SslHandshakeFailedError:
        if (acceptAny) {
            line = QStringLiteral("ClientException (possibly SSL related despite disable flag): ") + exceptionText;
            entryName = QStringLiteral("getVersion SSL Error Despite Disable");
            break;
        }
        [[fallthrough]];
    default:
        line = exceptionText;
    }
    if (r.timedOut) {
        line = QString::fromLatin1(HttpResponse::kTimeoutText);
        entryName = QStringLiteral("getVersion timed out");
    }
    appLogError(QStringLiteral("❌ getVersion - Error: ") + line);
    addCallLog(ref, QStringLiteral("ERROR"), entryName, OperationStatus::exception, exceptionText);
    connection->setOsDirect(QStringLiteral("N/A"));
    connection->rcloneVersion = QStringLiteral("N/A");
    co_return GetVersionResult{false, 0, exceptionText};
}

QCoro::Task<std::optional<QString>> API::listRemotesAt(ConnectionInfoPtr connection)
{
    const QString user = connection->userNameController()->text();
    const QString password = connection->passwordController()->text();
    QByteArray authorization = QByteArrayLiteral("Basic ");
    if (connection->useAccount)
        authorization += (user + u':' + password).toUtf8().toBase64();
    const HttpHeaders headers = {{QByteArrayLiteral("Authorization"), authorization}};
    HttpResponse r;
    {
        std::unique_ptr<HttpClient> client = getHttpClient(connection->disableSSLVerification);
        const QString url = connection->remoteAddressController()->text() + QStringLiteral("/config/listremotes");
        auto request = client->send(QByteArrayLiteral("POST"), url, headers, std::nullopt, responseHeaderLimit());
        r = co_await std::move(request);
    }
    QString failure;
    if (!r.responded) {
        failure = r.timedOut ? QString::fromLatin1(HttpResponse::kTimeoutText) : r.errorText;
    } else if (r.statusCode != 200) {
        failure = QStringLiteral("Failed to fetch remote items. Status Code: ") + status(r);
    } else {
        try {
            const QJsonValue remotes = decodeObject(r.body).value(QStringLiteral("remotes"));
            if (!jsonread::isAbsent(remotes))
                jsonread::toTextList(QStringLiteral("remotes"), remotes);
            co_return std::nullopt;
        } catch (const JsonTypeError& error) {
            failure = QStringLiteral("Failed to parse JSON response: ") + error.message();
        }
    }
    appLogError(QStringLiteral("listRemotesAt - Error: ") + failure);
    co_return failure;
}

QCoro::Task<std::optional<DiskUsage>> API::getDiskUsage(QString dir)
{
    auto fetch = fetchDiskUsage(std::move(dir));
    const DiskUsageResult result = co_await std::move(fetch);
    co_return result.usage;
}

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
        result.methodMissing = r.statusCode == 404 && r.body.contains("couldn't find method");
        // An rclone older than core/du (Debian's) is no fault: the caller goes without.
        if (result.methodMissing)
            appLogInfo(QStringLiteral("This rclone does not report disk usage (core/du: 404)"));
        else
            appLogError(QStringLiteral("Failed to get disk usage. Status Code: ") + status(r));
        co_return result;
    }
    try {
        result.usage = DiskUsage::fromJson(decodeObject(r.body));
    } catch (const JsonTypeError& error) {
        appLogError(QStringLiteral("getDiskUsage - Error: ") + error.message());
    }
    co_return result;
}

QCoro::Task<QJsonObject> API::fetchMountOptions()
{
    const QString path = QStringLiteral("options/get");
    appLogDebug(QStringLiteral("fetchMountOptions : url = ") + serverURL() + u'/' + path);
    const HttpResponse r = co_await post(path, QByteArrayLiteral("{}"), true);
    if (!r.responded) {
        appLogError(QStringLiteral("fetchMountOptions - Error: ") + r.errorText);
        co_return {};
    }
    if (r.statusCode != 200) {
        appLogError(QStringLiteral("Failed to fetch mount options. Status Code: ") + status(r));
        co_return {};
    }
    QJsonObject options;
    try {
        options = decodeObject(r.body);
    } catch (const JsonTypeError& error) {
        appLogError(QStringLiteral("fetchMountOptions - Error: ") + error.message());
        co_return {};
    }
    const QJsonObject types = co_await fetchMountTypes();
    for (auto it = types.begin(); it != types.end(); ++it)
        options.insert(it.key(), it.value());
    co_return options;
}

QCoro::Task<QJsonObject> API::fetchMountTypes()
{
    const QJsonObject failed{{QStringLiteral("mountTypes"), QJsonArray()}};
    const HttpResponse r = co_await post(QStringLiteral("mount/types"), QByteArrayLiteral("{}"), true);
    if (!r.responded) {
        appLogError(QStringLiteral("fetchMountTypes - Error: ") + r.errorText);
        co_return failed;
    }
    if (r.statusCode != 200) {
        appLogError(QStringLiteral("Failed to fetch fetchMountTypes. Status Code: ") + status(r));
        co_return failed;
    }
    try {
        QJsonObject reply = decodeObject(r.body);
        if (!reply.contains(QStringLiteral("mountTypes")))
            reply.insert(QStringLiteral("mountTypes"), QJsonArray());
        co_return reply;
    } catch (const JsonTypeError& error) {
        appLogError(QStringLiteral("fetchMountTypes - Error: ") + error.message());
    }
    co_return failed;
}

QCoro::Task<std::optional<RemoteFsInfo>> API::getFsInfo(QString fs)
{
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
        if (reply.contains(QStringLiteral("error"))) {
            const QJsonValue error = reply.value(QStringLiteral("error"));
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

QCoro::Task<std::optional<QString>> API::localFolderRoot(QString path)
{
    // The local backend named on the spot: the path can hold a colon without naming a remote.
    auto ask = fsInfoOf(QStringLiteral(":local:") + path);
    const std::optional<QJsonObject> reply = co_await std::move(ask);
    const QJsonValue root = reply ? reply->value(QStringLiteral("Root")) : QJsonValue();
    if (root.isString())
        co_return root.toString();
    co_return std::nullopt;
}

QCoro::Task<std::optional<QJsonObject>> API::fsInfoOf(QString fs)
{
    const QByteArray requestBody = body({{"fs", fs}});
    const QString safeFs = logsafe::fs(fs);
    const HttpResponse r = co_await post(QStringLiteral("operations/fsinfo"), requestBody, true);
    if (!r.responded || r.statusCode != 200) {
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

QCoro::Task<RemoteAbout> API::fetchRemoteAbout(QString fs)
{
    const std::optional<RemoteFsInfo> info = co_await getFsInfo(fs);
    if (!info || !info->features || !info->features->value(QStringLiteral("About"), false))
        co_return RemoteAbout::empty();
    const QByteArray requestBody = body({{"fs", prepareFs(fs)}});
    const QString safeFs = logsafe::fs(fs);
    const HttpResponse r = co_await post(QStringLiteral("operations/about"), requestBody, true);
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

QCoro::Task<std::optional<QMap<QString, qint64>>> API::getSize(QString remote, QString path)
{
    appLogDebug(QStringLiteral(">>> API: getSize: ") + logsafe::fs(remote) + QStringLiteral(", path: ") + path);
    const QString fs = prepareFs(remote);
    QString inner = path;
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
        result.insert(QStringLiteral("bytes"), jsonread::optionalInteger(reply, QStringLiteral("bytes")).value_or(0));
        result.insert(QStringLiteral("count"), jsonread::optionalInteger(reply, QStringLiteral("count")).value_or(0));
        co_return result;
    } catch (const JsonTypeError& error) {
        appLogError(QStringLiteral("getSize - Error: ") + error.message());
    }
    co_return std::nullopt;
}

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
