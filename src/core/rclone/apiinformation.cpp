// The requests that ask rclone about itself, its remotes and what it holds for mounting.
#include "rclone/api.h"

#include "platform/socketholders.h"
#include "rclone/apireply.h"
#include "util/applog.h"
#include "util/jsonread.h"

#include <QJsonArray>

namespace {

using apireply::body;
using apireply::bodyText;
using apireply::status;
using jsonread::decodeObject;

} // namespace

// Returns an empty list both when rclone has no remotes and when the request fails; only the log
// tells the two apart.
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
        // A missing "remotes" is a normal answer here, so it is sorted out before toTextList and
        // logged as information.
        if (jsonread::isAbsent(remotes)) {
            appLogInfo(QStringLiteral("fetchRemoteItems - No remotes found"));
            co_return {};
        }
        co_return jsonread::toTextList(QStringLiteral("remotes"), remotes);
    } catch (const JsonTypeError&) {
        // The body is logged as well as the failure, because the exception's own message is not
        // used here.
        appLogError(QStringLiteral("fetchRemoteItems - Failed to parse JSON. Response body: ") + bodyText(r));
        appLogError(QStringLiteral("fetchRemoteItems - Error: Failed to parse JSON response"));
    }
    co_return {};
}

// An empty object means failure. A success is never empty, since the remote's name is added to
// whatever rclone returned.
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
        // The name asked for is added to the reply so that the object can be used on its own;
        // insert replaces a "remoteName" already there.
        details.insert(QStringLiteral("remoteName"), name);
        co_return details;
    } catch (const JsonTypeError& error) {
        appLogError(QStringLiteral("fetchRemoteDetails - Error: ") + error.message());
    }
    co_return {};
}

// An empty string means that no path was learned, for whatever reason; the caller then keeps what
// it knows.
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
    // Must come before the general status check, which would log this expected answer as an error.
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

// Probes without the listener check: no trust is set on the client, and the connection's
// listenerOwner stays as it is.
QCoro::Task<GetVersionResult> API::getVersion(ConnectionInfoPtr connection, ViewHandle ref)
{
    return probeVersion(std::move(connection), std::move(ref), false, std::nullopt);
}

// Probes as a test by the user: trustedOwner goes to the client as the saved owner, and a
// successful answer updates the connection's listenerOwner.
QCoro::Task<GetVersionResult> API::testConnection(ConnectionInfoPtr connection, ViewHandle ref,
                                                  std::optional<uint> trustedOwner)
{
    return probeVersion(std::move(connection), std::move(ref), true, trustedOwner);
}

// Asks the given connection, which must not be null, for core/version through a client of its own,
// then stores what it learned in that connection. A readable 200 sets os and version. Another
// status still returns true, with its code, because something answered. No answer, or a 200 that
// cannot be read, returns false with status 0. Both kinds of failure set os and version to "N/A",
// so values from an earlier probe do not linger.
QCoro::Task<GetVersionResult> API::probeVersion(ConnectionInfoPtr connection, ViewHandle ref, bool userTest,
                                                std::optional<uint> trustedOwner)
{
    const QString address = connection->remoteAddressController()->text();
    const QString user = connection->userNameController()->text();
    const QString password = connection->passwordController()->text();
    QByteArray authorization = QByteArrayLiteral("Basic ");
    // Without an account the header is still sent, as "Basic " with nothing after it. With one,
    // user and password are joined by a colon and encoded as UTF-8 before Base64.
    if (connection->useAccount)
        authorization += (user + u':' + password).toUtf8().toBase64();
    const HttpHeaders headers = {{QByteArrayLiteral("Authorization"), authorization},
                                 {QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/json; charset=utf-8")}};
    const bool acceptAny = connection->disableSSLVerification;
    // Kept in a variable because the same body is sent and later handed to noteEndedJobs with the
    // answer.
    const std::optional<QByteArray> body = bodyAsSent(QStringLiteral("core/version"), QByteArrayLiteral("{}"));
    HttpResponse r;
    quint64 sent = 0;
    {
        // The client is closed when it goes out of scope, on every path.
        std::unique_ptr<HttpClient> client = clientFor(*connection);
        // Has to be set before send to apply to this request.
        if (userTest)
            client->setListenerTrust(ListenerTrust{.savedOwner = trustedOwner});
        const QString url = address + QStringLiteral("/core/version");
        // Kept outside the block, since reportReachability needs the number of this very request
        // once its answer is in.
        sent = numberRequest();
        auto request = client->send(QByteArrayLiteral("POST"), url, headers, body, responseHeaderLimit(),
                                    replyTimeLimit(QStringLiteral("core/version"), responseHeaderLimit()));
        r = co_await std::move(request);
    }
    // Both calls come before the answer is judged, so they see failed requests as well as
    // successful ones.
    reportReachability(connection, r, sent);
    noteEndedJobs(connection, QStringLiteral("core/version"), body, r);
    const QString name = QStringLiteral("getVersion");
    // Starts as the transport's error; a 200 reply that cannot be read replaces it with the parse
    // error and then runs on into the exception handling below.
    QString exceptionText = r.errorText;
    if (r.responded && r.statusCode == 200) {
        try {
            const QJsonObject reply = decodeObject(r.body);
            // Both texts are read before anything is recorded, so a reply that throws leaves
            // neither a success entry nor a half-updated connection. A missing text becomes an
            // empty one.
            const QString os = jsonread::optionalText(reply, QStringLiteral("os")).value_or(QString());
            const QString version = jsonread::optionalText(reply, QStringLiteral("version")).value_or(QString());
            addCallLog(ref, QStringLiteral("INFO"), name, OperationStatus::success, bodyText(r));
            connection->setOs(os);
            connection->rcloneVersion = version;
            if (userTest) {
                // Only an owner that is known and differs from the current user is kept. With
                // current user 1000, an owner of 0 is stored, while 1000 or an unknown owner
                // clears any value stored earlier.
                const bool stranger = r.listenerOwner && *r.listenerOwner != socketholders::currentUser();
                connection->listenerOwner = stranger ? r.listenerOwner : std::nullopt;
            }
            co_return GetVersionResult{true, 200, std::nullopt, std::nullopt};
        } catch (const JsonTypeError& error) {
            exceptionText = error.message();
        }
    } else if (r.responded) {
        appLogError(QStringLiteral("❌ Failed to getVersion. Status Code: ") + status(r) + QStringLiteral(", Response: ")
                    + bodyText(r));
        addCallLog(ref, QStringLiteral("ERROR"), name, OperationStatus::failed, QStringLiteral("Status Code: ") + status(r));
        connection->setOsDirect(QStringLiteral("N/A"));
        connection->rcloneVersion = QStringLiteral("N/A");
        co_return GetVersionResult{true, r.statusCode, QStringLiteral("Failed to getVersion. Response: ") + bodyText(r),
                                  std::nullopt};
    }

    QString line;
    QString entryName = name;
    // Only the wording of the application log is chosen here, and for one case the entry's name.
    // The call log's message and the returned result keep the plain exceptionText.
    switch (r.error) {
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::UnknownNetworkError:
        line = QStringLiteral("SocketException: ") + exceptionText;
        break;
    // With certificate checks disabled a failed handshake is unexpected, so it gets its own
    // wording and entry name; otherwise it is treated like any other error.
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
    // Comes after the switch so that a time-out overrides whatever wording the error code led to.
    if (r.timedOut) {
        line = QString::fromLatin1(HttpResponse::kTimeoutText);
        entryName = QStringLiteral("getVersion timed out");
    }
    appLogError(QStringLiteral("❌ getVersion - Error: ") + line);
    addCallLog(ref, QStringLiteral("ERROR"), entryName, OperationStatus::exception, exceptionText);
    connection->setOsDirect(QStringLiteral("N/A"));
    connection->rcloneVersion = QStringLiteral("N/A");
    std::optional<uint> otherAccount;
    // Tells the caller whose listener it was only when the client refused it and its owner is
    // known to be another account; any other failure leaves this empty.
    if (r.listenerRefused && r.listenerOwner && *r.listenerOwner != socketholders::currentUser())
        otherAccount = r.listenerOwner;
    co_return GetVersionResult{false, 0, exceptionText, otherAccount};
}

// The result reads the other way round from its neighbours: nullopt means success, and a text is
// the reason for the failure. Only the given connection is asked, through a client of its own, and
// nothing is added to the call log.
QCoro::Task<std::optional<QString>> API::listRemotesAt(ConnectionInfoPtr connection)
{
    const QString user = connection->userNameController()->text();
    const QString password = connection->passwordController()->text();
    QByteArray authorization = QByteArrayLiteral("Basic ");
    if (connection->useAccount)
        authorization += (user + u':' + password).toUtf8().toBase64();
    const HttpHeaders headers = {{QByteArrayLiteral("Authorization"), authorization}};
    // Declared outside the block so that the answer outlives the client, which is closed before
    // the answer is examined.
    HttpResponse r;
    {
        std::unique_ptr<HttpClient> client = clientFor(*connection);
        const QString url = connection->remoteAddressController()->text() + QStringLiteral("/config/listremotes");
        auto request = client->send(QByteArrayLiteral("POST"), url, headers, std::nullopt, responseHeaderLimit(),
                                    replyTimeLimit(QStringLiteral("config/listremotes"), responseHeaderLimit()));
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
            // The list itself is dropped; toTextList is called for the JsonTypeError it raises on
            // a wrong shape. A reply without "remotes" passes as success, as it does in
            // fetchRemoteItems.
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

// Merges two replies into one object: options/get first, then mount/types. If the options fail,
// the types are not asked for and the result is empty; if only the types fail, the options still
// come back, with an empty "mountTypes" list.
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
    // On a shared key the value from mount/types wins, because insert replaces an existing one.
    for (auto it = types.begin(); it != types.end(); ++it)
        options.insert(it.key(), it.value());
    co_return options;
}

// Every path returns an object with a "mountTypes" member, so fetchMountOptions can merge it
// without checking for failure.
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
        // A member that is already there is kept unchecked, whatever its type; only a missing one
        // is filled in with an empty array.
        if (!reply.contains(QStringLiteral("mountTypes")))
            reply.insert(QStringLiteral("mountTypes"), QJsonArray());
        co_return reply;
    } catch (const JsonTypeError& error) {
        appLogError(QStringLiteral("fetchMountTypes - Error: ") + error.message());
    }
    co_return failed;
}

