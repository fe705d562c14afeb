#include "rclone/api.h"

#include "rclone/apicalllognotifier.h"
#include "util/applog.h"
#include "util/jsonread.h"
#include "util/logsafe.h"
#include "util/remotepath.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QStandardPaths>

namespace {

using namespace std::chrono_literals;

// The basic credential of `connection` ("user:password" in base64); empty without an account.
QString credentialOf(const ConnectionInfo& connection)
{
    if (!connection.useAccount)
        return {};
    const QString pair = connection.userName + u':' + connection.password;
    return QString::fromLatin1(pair.toUtf8().toBase64());
}

// The headers of every request: the credential, then the content type.
HttpHeaders headersWith(const QString& credential)
{
    return {{QByteArrayLiteral("Authorization"), "Basic " + credential.toLatin1()},
            {QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/json")}};
}

struct Seams {
    std::function<ConnectionInfoPtr()> connection;
    std::function<bool(const QString&)> dropboxBusiness;
    std::function<QString()> rcloneExecutable;
    std::function<void(const ConnectionInfoPtr&, ServerReach)> reachability;
    std::chrono::milliseconds headerLimit = API::kDefaultResponseHeaderLimit;
    std::chrono::milliseconds workHeaderLimit = API::kDefaultWorkHeaderLimit;
    std::chrono::milliseconds remoteConfigHeaderLimit = API::kDefaultRemoteConfigHeaderLimit;
    std::chrono::milliseconds transferIdleLimit = HttpClient::kDefaultTransferIdleLimit;
    qint64 maxBodySize = HttpClient::kLargeMaxBodySize;
    qint64 smallBodySize = HttpClient::kDefaultMaxBodySize;
    std::shared_ptr<ReplyBudget> replyBudget;
    QString authWebServer = QString::fromLatin1(API::kDefaultAuthWebServerAddress);
    APICallLogNotifier* callLog = nullptr;
};

Seams& seams()
{
    static Seams s;
    return s;
}

QString status(const HttpResponse& r)
{
    return QString::number(r.statusCode);
}

// A reply body for a log line or a message: rclone echoes the fs strings it was given.
QString bodyText(const HttpResponse& r)
{
    return logsafe::text(QString::fromUtf8(r.body));
}

using jsonread::decodeObject;

QByteArray compactText(const QJsonObject& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

QByteArray body(std::initializer_list<std::pair<const char*, QString>> fields)
{
    OrderedJson json = OrderedJson::object();
    for (const auto& [key, value] : fields)
        json[key] = orderedjson::str(value);
    return orderedjson::compact(json);
}

} // namespace

// --- Seams ---------------------------------------------------------------------------------

void API::setConnectionSource(std::function<ConnectionInfoPtr()> source)
{
    seams().connection = std::move(source);
}

ConnectionInfoPtr API::selectedConnection()
{
    return seams().connection ? seams().connection() : nullptr;
}

void API::setDropboxBusinessCheck(std::function<bool(const QString&)> check)
{
    seams().dropboxBusiness = std::move(check);
}

void API::setRcloneExecutableResolver(std::function<QString()> resolver)
{
    seams().rcloneExecutable = std::move(resolver);
}

void API::setReachabilitySink(std::function<void(const ConnectionInfoPtr&, ServerReach)> sink)
{
    seams().reachability = std::move(sink);
}

void API::reportReachability(const ConnectionInfoPtr& connection, const HttpResponse& response)
{
    if (!seams().reachability || !connection)
        return;
    if (response.responded) {
        seams().reachability(connection, response.statusCode == 401 ? ServerReach::credentialRefused : ServerReach::answered);
        return;
    }
    switch (response.error) {
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::HostNotFoundError:
        seams().reachability(connection, ServerReach::unreachable);
        break;
    default:
        // A time-out or an aborted request says nothing about whether the server is there.
        break;
    }
}

void API::setResponseHeaderLimit(std::chrono::milliseconds limit)
{
    seams().headerLimit = limit;
}

std::chrono::milliseconds API::responseHeaderLimit()
{
    return seams().headerLimit;
}

void API::setWorkHeaderLimit(std::chrono::milliseconds limit)
{
    seams().workHeaderLimit = limit;
}

std::chrono::milliseconds API::workHeaderLimit()
{
    return seams().workHeaderLimit;
}

void API::setRemoteConfigHeaderLimit(std::chrono::milliseconds limit)
{
    seams().remoteConfigHeaderLimit = limit;
}

std::chrono::milliseconds API::remoteConfigHeaderLimit()
{
    return seams().remoteConfigHeaderLimit;
}

void API::setTransferIdleLimit(std::chrono::milliseconds limit)
{
    seams().transferIdleLimit = limit;
}

std::chrono::milliseconds API::transferIdleLimit()
{
    return seams().transferIdleLimit;
}

void API::setMaxReplyBodySize(qint64 bytes)
{
    seams().maxBodySize = bytes;
}

qint64 API::maxReplyBodySize()
{
    return seams().maxBodySize;
}

void API::setSmallReplyBodySize(qint64 bytes)
{
    seams().smallBodySize = bytes;
}

qint64 API::smallReplyBodySize()
{
    return seams().smallBodySize;
}

void API::setReplyBudget(std::shared_ptr<ReplyBudget> budget)
{
    seams().replyBudget = std::move(budget);
}

qint64 API::replyBodyLimit(const QString& path)
{
    // The replies that grow with the user's data: a folder's entries, a command's log.
    if (path == u"operations/list" || path == u"core/command")
        return seams().maxBodySize;
    return qMin(seams().smallBodySize, seams().maxBodySize);
}

void API::setAuthWebServerAddress(const QString& address)
{
    seams().authWebServer = address;
}

void API::setCallLog(APICallLogNotifier* callLog)
{
    seams().callLog = callLog;
}

APICallLogNotifier* API::callLog()
{
    return seams().callLog;
}

// --- The request frame -------------------------------------------------------------------

QString API::serverURL()
{
    const ConnectionInfoPtr connection = selectedConnection();
    return connection ? connection->remoteAddress : QString();
}

QString API::getCredential()
{
    const ConnectionInfoPtr connection = selectedConnection();
    return connection ? credentialOf(*connection) : QString();
}

HttpHeaders API::httpHeader()
{
    return headersWith(getCredential());
}

std::unique_ptr<HttpClient> API::getHttpClient(std::optional<bool> disableSSLVerification)
{
    bool acceptAny = false;
    if (disableSSLVerification) {
        acceptAny = *disableSSLVerification;
    } else if (const ConnectionInfoPtr connection = selectedConnection()) {
        acceptAny = connection->disableSSLVerification;
    }
    auto client = std::make_unique<HttpClient>(acceptAny, seams().replyBudget);
    client->setTransferIdleLimit(seams().transferIdleLimit);
    client->setMaxBodySize(qMin(seams().smallBodySize, seams().maxBodySize));
    return client;
}

QString API::prepareFs(const QString& fs)
{
    if (fs == QLatin1String("/"))
        return fs;
    if (fs.size() == 3 && fs.mid(1) == QLatin1String(":/"))
        return fs;
    QString prepared = fs;
    if (!prepared.endsWith(u':'))
        prepared += u':';
    if (seams().dropboxBusiness && seams().dropboxBusiness(fs))
        prepared += u'/';
    return prepared;
}

QCoro::Task<HttpResponse> API::post(QString path, std::optional<QByteArray> requestBody, bool limited)
{
    auto task = post(std::move(path), std::move(requestBody), limited ? responseHeaderLimit() : workHeaderLimit());
    HttpResponse response = co_await std::move(task);
    co_return response;
}

QCoro::Task<HttpResponse> API::post(QString path, std::optional<QByteArray> requestBody,
                                    std::chrono::milliseconds limit)
{
    auto request = postTo(selectedConnection(), std::move(path), std::move(requestBody), limit);
    co_return co_await std::move(request);
}

QCoro::Task<HttpResponse> API::postTo(ConnectionInfoPtr connection, QString path, std::optional<QByteArray> requestBody,
                                      std::chrono::milliseconds limit)
{
    if (!connection) {
        // Nowhere to send it (nothing is selected yet, as during the start).
        HttpResponse none;
        none.error = QNetworkReply::ProtocolInvalidOperationError;
        none.errorText = QStringLiteral("No rclone connection is selected");
        co_return none;
    }
    std::unique_ptr<HttpClient> client = getHttpClient(connection->disableSSLVerification);
    client->setMaxBodySize(replyBodyLimit(path));
    HttpHeaders headers = headersWith(credentialOf(*connection));
    if (!requestBody)
        headers.removeLast();  // no body, no content type
    const QString url = connection->remoteAddress + u'/' + path;
    auto request = client->send(QByteArrayLiteral("POST"), url, headers, std::move(requestBody), limit);
    HttpResponse response = co_await std::move(request);
    reportReachability(connection, response);
    co_return response;
}

void API::addCallLog(const ViewHandle& ref, const QString& eventType, const QString& name, OperationStatus status,
                     const QString& message, bool showErrorDialog)
{
    if (APICallLogNotifier* log = seams().callLog)
        log->addAPICallLog(ref, eventType, name, status, message, showErrorDialog);
}

bool API::handleTooManyOpenFiles(const QString& operation, const QString& errorText)
{
    if (!errorText.contains(QLatin1String("Too many open files")))
        return false;
    appLogError(operation + QStringLiteral(" - Error: Too many open files"));
    if (APICallLogNotifier* log = seams().callLog)
        Q_EMIT log->tooManyOpenFilesRaised();
    return true;
}

QCoro::Task<qint64> API::startJob(JobRequest request)
{
    const HttpResponse r = co_await post(request.path, orderedjson::compact(request.body), true);
    QString exceptionText;
    if (r.responded && r.statusCode == 200) {
        try {
            const QJsonObject reply = decodeObject(r.body);
            qint64 jobId = 0;
            if (reply.contains(QStringLiteral("jobid")))
                jobId = jsonread::toInteger(QStringLiteral("jobid"), reply.value(QStringLiteral("jobid")));
            addCallLog(request.ref, QStringLiteral("INFO"), request.logName, OperationStatus::success,
                          QString::fromUtf8(compactText(reply)));
            co_return jobId;
        } catch (const JsonTypeError& error) {
            exceptionText = error.message();
        }
    } else if (r.responded) {
        const QString failure = request.failureText.isEmpty() ? QStringLiteral("Failed to ") + request.path
                                                                 : request.failureText;
        appLogError(failure + QStringLiteral(". Status Code: ") + status(r));
        if (request.failure)
            *request.failure = failure + QStringLiteral(". Status Code: ") + status(r);
        addCallLog(request.ref, QStringLiteral("ERROR"), request.logName, OperationStatus::failed,
                      QStringLiteral("Status Code: ") + status(r), request.showErrorDialog);
        co_return -1;
    } else {
        exceptionText = r.errorText;
    }
    if (request.failure)
        *request.failure = exceptionText;
    if (request.tooManyOpenFilesCheck && handleTooManyOpenFiles(request.operation, exceptionText))
        co_return -1;
    appLogError(request.operation + QStringLiteral(" - Error: ") + exceptionText);
    addCallLog(request.ref, QStringLiteral("ERROR"), request.logName, OperationStatus::exception, exceptionText,
                      request.showErrorDialog);
    co_return -1;
}

// --- Information and configuration requests ----------------------------------------------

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

QCoro::Task<> API::getRequestOnAuthWebServer()
{
    std::unique_ptr<HttpClient> client = getHttpClient();
    auto request = client->send(QByteArrayLiteral("GET"), seams().authWebServer, {}, std::nullopt,
                                responseHeaderLimit());
    const HttpResponse r = co_await std::move(request);
    if (!r.responded)
        appLogError(QStringLiteral("getRequestOnAuthWebServer - Error: ") + r.errorText);
}

// --- Runs of the rclone executable -------------------------------------------------------

QString API::rcloneExecutable()
{
    QString path;
    if (seams().rcloneExecutable)
        path = seams().rcloneExecutable().trimmed();
    if (path.isEmpty())
        path = QStandardPaths::findExecutable(QStringLiteral("rclone"));
    return path.isEmpty() ? QStringLiteral("rclone") : path;
}
