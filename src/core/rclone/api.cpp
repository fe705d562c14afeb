/*
 * Sends commands to the selected rclone server as HTTP POSTs with JSON bodies and tells the rest
 * of the program what came of them. The connection, limits and observers are kept in one
 * process-wide state, filled through the setters and read as requests are made. A request passes
 * from post to postTo, which picks the size and time limits for its path, marks bodies that move
 * no data, numbers and sends it, then reports reachability and ended jobs. startJob builds on this
 * and turns the reply into a job id, a log entry or a failure text.
 */
#include "rclone/api.h"

#include "rclone/apicalllognotifier.h"
#include "rclone/apireply.h"
#include "rclone/endedjobs.h"
#include "util/applog.h"
#include "util/jsonread.h"
#include "util/logsafe.h"
#include "util/remotepath.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QStandardPaths>

#include <algorithm>
#include <string_view>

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
    // The content type must stay last: postTo drops the last header when a request has no body.
    return {{QByteArrayLiteral("Authorization"), "Basic " + credential.toLatin1()},
            {QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/json")}};
}

// What the rest of the program plugs in, with the defaults that hold until it does. The functions
// and pointers may be unset, so their users check them first.
struct Seams {
    std::function<ConnectionInfoPtr()> connection;
    std::function<bool(const QString&)> dropboxBusiness;
    std::function<QString()> rcloneExecutable;
    std::function<void(const ConnectionInfoPtr&, ServerReach, const QString&, quint64)> reachability;
    quint64 requestsSent = 0;
    std::chrono::milliseconds headerLimit = API::kDefaultResponseHeaderLimit;
    std::chrono::milliseconds workHeaderLimit = API::kDefaultWorkHeaderLimit;
    std::chrono::milliseconds remoteConfigHeaderLimit = API::kDefaultRemoteConfigHeaderLimit;
    std::chrono::milliseconds transferIdleLimit = HttpClient::kDefaultTransferIdleLimit;
    qint64 maxBodySize = HttpClient::kLargeMaxBodySize;
    qint64 smallBodySize = HttpClient::kDefaultMaxBodySize;
    std::chrono::milliseconds smallReplyReadLimit = API::kDefaultSmallReplyReadLimit;
    std::shared_ptr<ReplyBudget> replyBudget;
    std::shared_ptr<EndedJobs> endedJobs;
    QString authWebServer = QString::fromLatin1(API::kDefaultAuthWebServerAddress);
    APICallLogNotifier* callLog = nullptr;
};

// Built on first use, so a setter can be called at any point of the start without depending on the
// order of static initialization.
Seams& seams()
{
    static Seams s;
    return s;
}

using apireply::status;
using jsonread::decodeObject;

// The replies that grow with the user's data: a folder's entries, a command's log.
bool growsWithData(const QString& path)
{
    // These paths get the large body limit and no limit on the time of the whole reply; see
    // replyBodyLimit and replyTimeLimit.
    return path == u"operations/list" || path == u"core/command";
}

// The requests that move no data and change nothing of the user's: they carry the app's own
// mark (API::kOwnRequestGroup). config/listremotes goes without a body, so unmarked.
constexpr std::string_view kNoDataPaths[] = {
    "core/version",      "core/stats",       "core/transferred",   "core/du",         "job/status",
    "job/list",          "job/stop",         "operations/list",    "operations/stat", "operations/size",
    "operations/fsinfo", "operations/about", "config/get",         "config/paths",    "config/providers",
    "options/get",       "mount/types",      "mount/listmounts",
};

bool movesNoData(const QString& path)
{
    const QByteArray name = path.toLatin1();
    return std::any_of(std::begin(kNoDataPaths), std::end(kNoDataPaths), [&name](std::string_view known) {
        return QByteArrayView(name) == QByteArrayView(known.data(), qsizetype(known.size()));
    });
}

QByteArray compactText(const QJsonObject& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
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

void API::setReachabilitySink(std::function<void(const ConnectionInfoPtr&, ServerReach, const QString&, quint64)> sink)
{
    seams().reachability = std::move(sink);
}

quint64 API::requestsSent()
{
    return seams().requestsSent;
}

// Numbers start at 1 and rise in the order of sending. Replies can arrive in another order, so the
// number goes along with the reachability report.
quint64 API::numberRequest()
{
    return ++seams().requestsSent;
}

void API::reportReachability(const ConnectionInfoPtr& connection, const HttpResponse& response, quint64 sent)
{
    if (!seams().reachability || !connection)
        return;
    // An HTTP error such as 500 still proves that the server is there; only 401 is told apart, as
    // the credential's refusal.
    if (response.responded) {
        seams().reachability(connection, response.statusCode == 401 ? ServerReach::credentialRefused : ServerReach::answered,
                             QString(), sent);
        return;
    }
    switch (response.error) {
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::HostNotFoundError:
        // The error text is passed on only when the listener itself was refused; for a plain
        // connection failure the sink gets an empty one.
        seams().reachability(connection, ServerReach::unreachable,
                             response.listenerRefused ? response.errorText : QString(), sent);
        break;
    default:
        // A time-out or an aborted request says nothing about whether the server is there.
        break;
    }
}

// Read when post is called: a new limit applies to later requests, not to those under way.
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

// Copied into each client as it is made, so clients that exist already keep the old value.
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

void API::setSmallReplyReadLimit(std::chrono::milliseconds limit)
{
    seams().smallReplyReadLimit = limit;
}

std::chrono::milliseconds API::smallReplyReadLimit()
{
    return seams().smallReplyReadLimit;
}

// Clients made from here on share this budget; earlier ones keep the one they were given.
void API::setReplyBudget(std::shared_ptr<ReplyBudget> budget)
{
    seams().replyBudget = std::move(budget);
}

void API::setEndedJobs(std::shared_ptr<EndedJobs> endedJobs)
{
    seams().endedJobs = std::move(endedJobs);
}

// Fed with the body as it was sent, mark included. A request that got no response tells nothing
// about a job and is not noted.
void API::noteEndedJobs(const ConnectionInfoPtr& connection, const QString& path,
                        const std::optional<QByteArray>& requestBody, const HttpResponse& response)
{
    if (const std::shared_ptr<EndedJobs> ended = seams().endedJobs; ended && connection && response.responded)
        ended->noteReply(*connection, path, requestBody, response.rcloneJobId, response.statusCode, response.body);
}

// False also when nothing is tracked or no server is given, so it means "not known to have ended",
// not "still running".
bool API::jobKnownEnded(const ConnectionInfoPtr& server, qint64 jobId)
{
    const std::shared_ptr<EndedJobs> ended = seams().endedJobs;
    return ended && server && ended->contains(*server, jobId);
}

std::optional<QByteArray> API::bodyAsSent(const QString& path, std::optional<QByteArray> body)
{
    if (!body || !movesNoData(path))
        return body;
    // The mark is spliced in as text, without parsing the body: {"a":1} becomes
    // {"a":1,"_group":"..."}, and {} becomes {"_group":"..."} with no comma, which would make the
    // JSON invalid.
    const QByteArray mark = QByteArrayLiteral("\"_group\":\"") + kOwnRequestGroup + '"';
    const QByteArray object = body->trimmed();
    // A body that is no object is sent as it is: unmarked, it counts as work.
    if (!object.startsWith('{') || !object.endsWith('}'))
        return body;
    const bool empty = object.mid(1, object.size() - 2).trimmed().isEmpty();
    return object.chopped(1) + (empty ? QByteArray() : QByteArrayLiteral(",")) + mark + '}';
}

qint64 API::replyBodyLimit(const QString& path)
{
    if (growsWithData(path))
        return seams().maxBodySize;
    // The smaller of the two, so that lowering the large limit below the small one holds for these
    // replies as well.
    return qMin(seams().smallBodySize, seams().maxBodySize);
}

std::optional<std::chrono::milliseconds> API::replyTimeLimit(const QString& path, std::chrono::milliseconds headerLimit)
{
    if (growsWithData(path))
        return std::nullopt;
    // Counted from the start of the request: with 10 s for the headers and 20 s for reading, the
    // whole reply has 30 s.
    return headerLimit + seams().smallReplyReadLimit;
}

void API::setAuthWebServerAddress(const QString& address)
{
    seams().authWebServer = address;
}

// The notifier is not owned: it must stay alive while it is set here. Null switches the call log
// off.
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

// Without an argument the client follows the selected connection, its listener trust included.
// With an explicit choice, or with no connection selected, it is a general client with no listener
// trust set.
std::unique_ptr<HttpClient> API::getHttpClient(std::optional<bool> disableSSLVerification)
{
    if (!disableSSLVerification) {
        if (const ConnectionInfoPtr connection = selectedConnection())
            return clientFor(*connection);
    }
    auto client = std::make_unique<HttpClient>(disableSSLVerification.value_or(false), seams().replyBudget);
    client->setTransferIdleLimit(seams().transferIdleLimit);
    client->setMaxBodySize(qMin(seams().smallBodySize, seams().maxBodySize));
    return client;
}

std::unique_ptr<HttpClient> API::clientFor(const ConnectionInfo& connection)
{
    auto client = std::make_unique<HttpClient>(connection.disableSSLVerification, seams().replyBudget);
    client->setTransferIdleLimit(seams().transferIdleLimit);
    // The limit for small replies is the starting point; postTo replaces it with the one for its
    // path.
    client->setMaxBodySize(qMin(seams().smallBodySize, seams().maxBodySize));
    // The embedded rclone is this user's own.
    client->setListenerTrust(ListenerTrust{.savedOwner = connection.isInternal ? std::nullopt : connection.listenerOwner});
    return client;
}

// "/" and a drive root such as "C:/" stay as they are. Any other name ends in a colon afterwards:
// "work" becomes "work:", and "work:/" when the check reports it as Dropbox Business. "work:" gets
// no second colon.
QString API::prepareFs(const QString& fs)
{
    if (fs == QLatin1String("/"))
        return fs;
    if (fs.size() == 3 && fs.mid(1) == QLatin1String(":/"))
        return fs;
    QString prepared = fs;
    if (!prepared.endsWith(u':'))
        prepared += u':';
    // The check is asked with the name as the caller gave it, before the colon was added.
    if (seams().dropboxBusiness && seams().dropboxBusiness(fs))
        prepared += u'/';
    return prepared;
}

// `limited` chooses the limit for ordinary answers; without it the request gets the one for calls
// that do their work before they answer.
QCoro::Task<HttpResponse> API::post(QString path, std::optional<QByteArray> requestBody, bool limited)
{
    auto task = post(std::move(path), std::move(requestBody), limited ? responseHeaderLimit() : workHeaderLimit());
    HttpResponse response = co_await std::move(task);
    co_return response;
}

QCoro::Task<HttpResponse> API::post(QString path, std::optional<QByteArray> requestBody,
                                    std::chrono::milliseconds limit)
{
    const ConnectionInfoPtr connection = selectedConnection();
    // Path and body are copied here and moved only into the second attempt, which may still need
    // them.
    auto request = postTo(connection, path, requestBody, limit);
    HttpResponse response = co_await std::move(request);
    // A credential refused after another window restarted the embedded rclone is this
    // window's old one: the report of the refusal has made the window read the record that
    // window stored. The request goes once more, to the same connection with its new
    // credential; never again with a credential that did not change.
    if (connection && response.responded && response.statusCode == 401) {
        // Read again because the report made inside postTo may have replaced the record.
        // isSameConnection keeps the request from going to another server that was selected in the
        // meantime, and a changed address or credential is required, or the repeat would be
        // refused the same way. A second 401 is returned to the caller.
        const ConnectionInfoPtr now = selectedConnection();
        if (now && now != connection && now->isSameConnection(*connection)
            && (now->remoteAddress != connection->remoteAddress || credentialOf(*now) != credentialOf(*connection))) {
            appLogInfo(QStringLiteral("Sending ") + path + QStringLiteral(" again with the embedded rclone's new credential"));
            auto again = postTo(now, std::move(path), std::move(requestBody), limit);
            response = co_await std::move(again);
        }
    }
    co_return response;
}

// The connection is held by value, so it outlives the wait even when another one is selected
// meanwhile; the reports afterwards name the server that was really asked.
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
    std::unique_ptr<HttpClient> client = clientFor(*connection);
    client->setMaxBodySize(replyBodyLimit(path));
    const QString url = connection->remoteAddress + u'/' + path;
    // Done before sending and kept in the same variable, so that noteEndedJobs sees exactly what
    // the server saw.
    requestBody = bodyAsSent(path, std::move(requestBody));
    HttpHeaders headers = headersWith(credentialOf(*connection));
    if (!requestBody)
        headers.removeLast();  // no body, no content type
    const quint64 sent = numberRequest();
    auto request = client->send(QByteArrayLiteral("POST"), url, headers, requestBody, limit, replyTimeLimit(path, limit));
    HttpResponse response = co_await std::move(request);
    // Must come before the return: post looks for a renewed credential right after this, and the
    // sink's reaction is what brings it.
    reportReachability(connection, response, sent);
    noteEndedJobs(connection, path, requestBody, response);
    co_return response;
}

void API::addCallLog(const ViewHandle& ref, const QString& eventType, const QString& name, OperationStatus status,
                     const QString& message, bool showErrorDialog)
{
    if (APICallLogNotifier* log = seams().callLog)
        log->addAPICallLog(ref, eventType, name, status, message, showErrorDialog);
}

// True means the error was recognized and announced by its own signal, so the caller leaves out
// its usual error report.
bool API::handleTooManyOpenFiles(const QString& operation, const QString& errorText)
{
    if (!errorText.contains(QLatin1String("Too many open files")))
        return false;
    appLogError(operation + QStringLiteral(" - Error: Too many open files"));
    if (APICallLogNotifier* log = seams().callLog)
        Q_EMIT log->tooManyOpenFilesRaised();
    return true;
}

// Gives the job id, 0 when the server accepted the request but named no job, or -1 on failure. A
// failure's text goes to `request.failure` when that is set; it is written after a wait, so its
// target must live until the task ends.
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
            // A reply of the wrong shape is handled below like a request without a response: its
            // message becomes the exception text.
            exceptionText = error.message();
        }
    } else if (r.responded) {
        // The server answered with a status other than 200. This branch reports it as failed, not
        // as an exception, and skips the check for too many open files.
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
    // Set before the check below, so the caller learns the reason even when that check ends the
    // function early.
    if (request.failure)
        *request.failure = exceptionText;
    if (request.tooManyOpenFilesCheck && handleTooManyOpenFiles(request.operation, exceptionText))
        co_return -1;
    appLogError(request.operation + QStringLiteral(" - Error: ") + exceptionText);
    addCallLog(request.ref, QStringLiteral("ERROR"), request.logName, OperationStatus::exception, exceptionText,
                      request.showErrorDialog);
    co_return -1;
}

QCoro::Task<> API::getRequestOnAuthWebServer()
{
    std::unique_ptr<HttpClient> client = getHttpClient();
    // Sent with no headers, so the rclone credential does not go to this address. The reply's
    // content and status are ignored; only a missing response is logged.
    auto request = client->send(QByteArrayLiteral("GET"), seams().authWebServer, {}, std::nullopt,
                                responseHeaderLimit());
    const HttpResponse r = co_await std::move(request);
    if (!r.responded)
        appLogError(QStringLiteral("getRequestOnAuthWebServer - Error: ") + r.errorText);
}

// --- Runs of the rclone executable -------------------------------------------------------

QString API::rcloneExecutable()
{
    // The configured path comes first, then the search in PATH, then the bare name, so the result
    // is never empty. A path of nothing but spaces counts as not configured.
    QString path;
    if (seams().rcloneExecutable)
        path = seams().rcloneExecutable().trimmed();
    if (path.isEmpty())
        path = QStandardPaths::findExecutable(QStringLiteral("rclone"));
    return path.isEmpty() ? QStringLiteral("rclone") : path;
}
