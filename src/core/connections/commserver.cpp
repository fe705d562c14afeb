/*
 * Accepts the connections of other windows, works out who they are and answers them. Each
 * connection has an entry in m_clients, from _acceptConnections until _disconnectClient erases it.
 * Received bytes go through _readClient and the entry's line reader to _handleClientData, which
 * tests the kinds of message in a fixed order. The coroutines and queued handlers carry the
 * client's id and look the entry up again, as it may have gone meanwhile. The `removing` flag
 * stops further input from a client whose removal has been decided but not yet carried out.
 */
#include "connections/commserver.h"

#include "connections/commmessage.h"
#include "connections/commsocket.h"
#include "connections/pendingreply.h"
#include "util/applog.h"
#include "connections/windowprocess.h"
#include "platform/socketholders.h"
#include "util/detachedtask.h"

#include <QFuture>
#include <QHostAddress>
#include <QTcpServer>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>
#include <QTcpSocket>
#include <QTimer>

namespace {

const QString kAuthPrefix = QStringLiteral("auth_key:");
const QString kChildClosingPrefix = QStringLiteral("child_closing:");

// Compares two texts in time that depends only on their lengths, so that a peer cannot learn
// the key one character at a time.
bool constantTimeEquals(const QByteArray& a, const QByteArray& b)
{
    const qsizetype length = std::max(a.size(), b.size());
    // Texts of different length start with a difference that later steps cannot clear, since bits
    // are only added. Without it "ab" and "ab" followed by a zero byte would be equal, as the
    // shorter text is padded with zeros.
    unsigned char difference = a.size() == b.size() ? 0 : 1;
    for (qsizetype i = 0; i < length; ++i) {
        const auto x = static_cast<unsigned char>(i < a.size() ? a.at(i) : 0);
        const auto y = static_cast<unsigned char>(i < b.size() ? b.at(i) : 0);
        // No early return at the first mismatch: "abc" against "abd" gives 0x63 ^ 0x64 = 0x07 in
        // the last step, after as many steps as an equal pair takes.
        difference |= static_cast<unsigned char>(x ^ y);
    }
    return difference == 0;
}

bool isKey(const QString& candidate, const QString& key)
{
    const QByteArray expected = key.toUtf8();
    // An empty key matches nothing; otherwise "auth_key:3:" would authenticate while no key is
    // set.
    return !expected.isEmpty() && constantTimeEquals(candidate.toUtf8(), expected);
}

} // namespace

// The process's values are kept by reference and the key is read at each authentication, so
// `process` must outlive the server.
CommServer::CommServer(const WindowProcess& process, int port, QObject* parent)
    : QObject(parent), m_process(process), m_port(port)
{
    m_peerOwner = [](socketholders::Ends ends) { return socketholders::peerOwner(ends).user; };
}

CommServer::~CommServer()
{
    // From here on no new socket signal enters the handlers, which use members that are about to
    // be destroyed.
    for (const auto& entry : m_clients) {
        if (entry.second.socket)
            QObject::disconnect(entry.second.socket, nullptr, this, nullptr);
    }
    // Waiting callers learn that no reply will come; they resume from the event loop.
    for (PendingReply* reply : std::as_const(m_pendingResponses))
        reply->fail(QStringLiteral("The inter-window server has stopped"));
    // The map holds only addresses of replies that live in the waiting coroutines, so none may
    // stay behind once they have been failed.
    m_pendingResponses.clear();
}

bool CommServer::start()
{
    if (isListening())
        return true;
    // The server socket survives a failed start, so that a second call neither creates another nor
    // connects newConnection twice.
    if (!m_serverSocket) {
        m_serverSocket = new QTcpServer(this);
        connect(m_serverSocket, &QTcpServer::newConnection, this, &CommServer::_acceptConnections);
    }
    if (!_bindWithRetry(m_port, kBindRetries))
        return false;
    // The bound port can differ from the requested one, so port() is right for other processes
    // only after this line.
    m_port = m_serverSocket->serverPort();
    appLogDebug(QStringLiteral("Main window started on port ") + QString::number(m_port));
    return true;
}

bool CommServer::isListening() const
{
    return m_serverSocket && m_serverSocket->isListening();
}

bool CommServer::_bindWithRetry(int port, int retries)
{
    for (;;) {
        // A port outside 0 to 65535 is not tried at all, as the conversion to quint16 would turn
        // it into a different port.
        if (port >= 0 && port <= 65535 && m_serverSocket->listen(QHostAddress::LocalHost, quint16(port)))
            return true;
        // Only a taken port is a reason to try the next one; any other error ends the start at
        // once.
        if (m_serverSocket->serverError() != QAbstractSocket::AddressInUseError) {
            appLogError(QStringLiteral("Failed to start the inter-window server on port ") + QString::number(port) +
                        QStringLiteral(": ") + m_serverSocket->errorString());
            return false;
        }
        // From port 50000 with 10 retries the ports 50000 to 50010 are tried, eleven in all; from
        // 65533 the search ends after 65535, the third.
        if (retries < 1 || port >= 65535)
            break;
        ++port;
        --retries;
    }
    // Every port of the range is taken (other users' programs may hold them all): any free
    // port serves, as a second start reads the one recorded beside the lock.
    appLogWarning(QStringLiteral("The inter-window ports up to ") + QString::number(port)
                  + QStringLiteral(" are taken; listening on a free port"));
    // Port 0 lets the system choose; start() reads the chosen number from the socket afterwards.
    if (m_serverSocket->listen(QHostAddress::LocalHost, 0))
        return true;
    appLogError(QStringLiteral("Failed to start the inter-window server on a free port: ") + m_serverSocket->errorString());
    return false;
}

void CommServer::_acceptConnections()
{
    // One newConnection signal may stand for several waiting connections, so the queue is emptied
    // here.
    while (QTcpSocket* socket = m_serverSocket->nextPendingConnection()) {
        // Ids count up and are not given out again, so a late timer or queued signal of a removed
        // client cannot hit a newer one.
        const int id = m_nextClientId++;
        ChildWindow& child = m_clients[id];
        child.socket = socket;
        // Who the peer is, asked once while its end surely exists: a second start writes its
        // message and closes at once.
        child.owner = QtConcurrent::run(m_peerOwner, socketholders::Ends{socket->localAddress(), socket->localPort(),
                                                                         socket->peerAddress(), socket->peerPort()});
        appLogInfo(QStringLiteral("Child connected: ") + QString::number(id));
        connect(socket, &QTcpSocket::readyRead, this, [this, id] { _readClient(id); });
        // Queued: a write can report an error at once, and the client must not vanish from
        // under the code that is writing to it.
        const auto disconnectClient = [this, id] {
            runDetached(_disconnectClient(id), QStringLiteral("Disconnecting a child window"));
        };
        // One broken connection can raise both signals; the second removal finds no entry and does
        // nothing.
        connect(socket, &QTcpSocket::disconnected, this, disconnectClient, Qt::QueuedConnection);
        connect(socket, &QTcpSocket::errorOccurred, this, disconnectClient, Qt::QueuedConnection);
        // A peer that holds a connection without authenticating is not kept (the timer goes
        // with the socket).
        QTimer::singleShot(m_authTimeout, socket, [this, id] { _dropUnauthenticated(id); });
        Q_EMIT clientConnected(id);
        // Bytes may have arrived before the signals were connected.
        if (socket->bytesAvailable() > 0)
            _readClient(id);
    }
}

void CommServer::_readClient(int id)
{
    auto it = m_clients.find(id);
    if (it == m_clients.end() || it->second.removing || !it->second.socket)
        return;
    // A line that is too long ends the connection before takeMessages is called, so complete
    // messages that came before it in the same bytes are dropped too.
    if (!it->second.reader.append(it->second.socket->readAll())) {
        appLogWarning(QStringLiteral("Child window ") + QString::number(id) +
                      QStringLiteral(" sent a message longer than ") +
                      QString::number(CommLineReader::kMaxLineLength) + QStringLiteral(" bytes; disconnecting it"));
        it->second.removing = true;
        runDetached(_disconnectClient(id), QStringLiteral("Disconnecting a child window"));
        return;
    }
    const QStringList messages = it->second.reader.takeMessages();
    for (const QString& message : messages) {
        // Looked up again for each message, because handling the previous one may have removed the
        // client or marked it. After a wrong key, for instance, the remaining lines are not
        // handled.
        it = m_clients.find(id);
        if (it == m_clients.end() || it->second.removing)
            return;
        _handleClientData(id, message);
    }
}

void CommServer::_handleClientData(int id, const QString& message)
{
    ChildWindow& child = m_clients.at(id);

    // 0. The requests and notices of an authenticated client's services are never the reply
    //    awaited from it. They are logged by their kind only.
    if (child.windowId) {
        // From a client that has not authenticated these messages are not parsed here; without an
        // awaited reply they fall through to step 4 and fail authentication.
        if (const std::optional<commmessage::Request> request = commmessage::parseRequest(message)) {
            appLogDebug(QStringLiteral("Request from child window ") + QString::number(*child.windowId)
                        + QStringLiteral(": ") + request->kind);
            Q_EMIT requestReceived(id, request->token, request->kind, request->payload);
            return;
        }
        if (const std::optional<commmessage::Notice> notice = commmessage::parseNotice(message)) {
            appLogDebug(QStringLiteral("Notice from child window ") + QString::number(*child.windowId)
                        + QStringLiteral(": ") + notice->kind);
            Q_EMIT noticeReceived(id, notice->kind, notice->payload);
            return;
        }
    }

    // 1. Whatever a client sends while its reply is awaited is that reply.
    if (PendingReply* reply = m_pendingResponses.take(id)) {
        // The reply was taken out of the map before it is completed, so the same client can be
        // asked again and its next message is not matched to this reply.
        reply->complete(message);
        return;
    }

    // 2. Authentication.
    if (message.startsWith(kAuthPrefix)) {
        // "auth_key:3:abc" splits into "auth_key", "3" and "abc", which gives window number 3 and
        // the candidate key "abc".
        const QStringList parts = message.split(u':');
        if (parts.size() != 3)
            return;
        bool isNumber = false;
        const int windowId = parts.at(1).toInt(&isNumber, 10);
        if (!isNumber || !isKey(parts.at(2), m_process.commClientAuthKey)) {
            _failAuthentication(id);
            return;
        }
        // Setting the number is what marks the client as authenticated: steps 0 and 4 test it, and
        // so do the time-out and broadcastNotice.
        child.windowId = windowId;
        Q_EMIT clientAuthenticated(id, windowId);
        return;
    }

    // 3. A second start asks the main window to show itself; it has no key, so it is taken
    //    only from a program of this user's.
    if (message == QLatin1String("activate_app")) {
        runDetached(_activateForOwnUser(id), QStringLiteral("Showing the main window for a second start"));
        return;
    }

    // 4. Everything else needs an authenticated client.
    if (!child.windowId) {
        _failAuthentication(id);
        return;
    }

    // "child_closing:4" emits childClosing(4). The client's entry stays until its connection ends,
    // so it still counts in clientCount() meanwhile.
    if (message.startsWith(kChildClosingPrefix)) {
        bool isNumber = false;
        const int windowId = message.mid(kChildClosingPrefix.size()).trimmed().toInt(&isNumber, 10);
        if (isNumber) {
            appLogInfo(QStringLiteral("Child window ") + QString::number(windowId) + QStringLiteral(" is closing"));
            Q_EMIT childClosing(windowId);
        }
        return;
    }

    if (message == QLatin1String("visible_window_count")) {
        const bool mainVisible = m_mainWindowVisible ? m_mainWindowVisible() : false;
        // The asking window is itself among the clients: with two clients connected and the main
        // window visible the answer is "3".
        sendMessageToClient(id, QString::number(clientCount() + (mainVisible ? 1 : 0)));
        return;
    }

    // Only an authenticated client gets this far; its message is logged and the connection stays
    // open.
    appLogInfo(QStringLiteral("Unexpected message from child window ") + QString::number(id) + QStringLiteral(": ") +
               message);
}

// The id must still be in m_clients, as at() throws for a missing one. The answer is written
// before the removal starts, because that closes the socket.
void CommServer::_failAuthentication(int id)
{
    appLogError(QStringLiteral("Child window ") + QString::number(id) + QStringLiteral(" failed authentication"));
    sendMessageToClient(id, QStringLiteral("auth_failed"));
    m_clients.at(id).removing = true;
    runDetached(_disconnectClient(id), QStringLiteral("Disconnecting a child window"));
}

void CommServer::_dropUnauthenticated(int id)
{
    const auto it = m_clients.find(id);
    // The timer is not stopped when a client authenticates, so it also fires for clients that have
    // a window number, and then does nothing.
    if (it == m_clients.end() || it->second.removing || it->second.windowId)
        return;
    appLogWarning(QStringLiteral("Child window ") + QString::number(id) + QStringLiteral(" did not authenticate within ")
                  + QString::number(m_authTimeout.count()) + QStringLiteral(" ms; disconnecting it"));
    it->second.removing = true;
    runDetached(_disconnectClient(id), QStringLiteral("Disconnecting a child window"));
}

QCoro::Task<> CommServer::_disconnectClient(int id)
{
    // Removals run one at a time. The entry is looked up only once the lock is held, since an
    // earlier removal may have erased it during the wait.
    auto guard = co_await m_lock.lock();
    // A lock that owns nothing: the server was destroyed while this waited.
    if (!guard.ownsLock())
        co_return;
    auto it = m_clients.find(id);
    if (it == m_clients.end())
        co_return;
    // Moved out of the map first, so that the socket and the window number can still be used after
    // the erase, and clientRemoved's receivers find a clientCount() without this client.
    ChildWindow child = std::move(it->second);
    m_clients.erase(it);
    // Fails the awaited reply at once, so its caller need not wait for the response time-out.
    if (PendingReply* reply = m_pendingResponses.take(id))
        reply->fail(QStringLiteral("Client ") + QString::number(id) + QStringLiteral(" disconnected"));
    commsocket::close(child.socket, this);
    appLogInfo(QStringLiteral("Child window ") +
               (child.windowId ? QString::number(*child.windowId) : QStringLiteral("none")) +
               QStringLiteral(" has been disconnected and removed."));
    Q_EMIT clientRemoved(id);
}

void CommServer::sendMessageToClient(int id, const QString& message)
{
    const auto it = m_clients.find(id);
    if (it == m_clients.end())
        return;
    commsocket::write(it->second.socket, message);
}

void CommServer::broadcastMessage(const QString& message)
{
    // Failed clients are gathered and removed after the loop, since erasing an entry inside it
    // could invalidate the iteration.
    QList<int> failed;
    for (const auto& [id, child] : m_clients) {
        QString error;
        if (!commsocket::write(child.socket, message, &error)) {
            appLogError(QStringLiteral("Error sending to child window ") + QString::number(id) + QStringLiteral(": ") +
                        error);
            failed.append(id);
        }
    }
    for (const int id : std::as_const(failed))
        runDetached(_disconnectClient(id), QStringLiteral("Disconnecting a child window"));
}

void CommServer::reply(int id, const QString& token, const QString& payload)
{
    // The token goes back unchanged; it is how the asking window finds the request this payload
    // belongs to.
    sendMessageToClient(id, commmessage::reply(token, payload));
}

void CommServer::broadcastNotice(const QString& kind, const QString& payload)
{
    // Only to the windows: a peer that has not authenticated learns nothing.
    const QString message = commmessage::notice(kind, payload);
    for (const auto& [id, child] : m_clients) {
        if (child.windowId && !child.removing)
            commsocket::write(child.socket, message);
    }
}

QCoro::Task<CommReply> CommServer::sendMessageAndReceiveResponse(int id)
{
    if (!m_clients.contains(id))
        co_return CommReply::failure(QStringLiteral("Client ") + QString::number(id) + QStringLiteral(" not found"));
    // One reply at a time per client: the answer to "has_jobs_running" carries no token, so two
    // waiting callers could not be told apart.
    if (m_pendingResponses.contains(id))
        co_return CommReply::failure(QStringLiteral("A pending response already exists for client ") +
                                     QString::number(id));

    PendingReply reply;
    // Registered before the question is sent, so that the answer finds its reply. The map points
    // into this coroutine's frame, and the entry must be gone before the coroutine returns.
    m_pendingResponses.insert(id, &reply);
    sendMessageToClient(id, QStringLiteral("has_jobs_running"));

    // The server may be destroyed during the wait; after it members are used only while `self` is
    // set, and the time-out is copied for the message below.
    QPointer<CommServer> self(this);
    const std::chrono::milliseconds timeout = m_responseTimeout;
    const bool answered = co_await reply.wait(timeout);
    // Compares the address, because after an answer or a disconnection the entry was already
    // taken, and another call may have registered its own reply under this id.
    if (self && m_pendingResponses.value(id) == &reply)
        m_pendingResponses.remove(id);
    if (!answered)
        co_return CommReply::failure(QStringLiteral("No reply from client ") + QString::number(id) +
                                     QStringLiteral(" within ") + QString::number(timeout.count()) +
                                     QStringLiteral(" ms"));
    if (reply.failed())
        co_return CommReply::failure(reply.error());
    co_return CommReply::success(reply.message());
}

QList<int> CommServer::getClients() const
{
    QList<int> ids;
    // The map is ordered by id, so the ids come out ascending, which is the order of connection.
    for (const auto& entry : m_clients)
        ids.append(entry.first);
    return ids;
}

std::optional<int> CommServer::clientWindowId(int id) const
{
    const auto it = m_clients.find(id);
    // None both for an unknown id and for a client that has not authenticated.
    return it == m_clients.end() ? std::nullopt : it->second.windowId;
}

void CommServer::setMainWindowVisibleQuery(std::function<bool()> query)
{
    m_mainWindowVisible = std::move(query);
}

void CommServer::setActivateAppHandler(std::function<void()> handler)
{
    m_activateApp = std::move(handler);
}

QCoro::Task<> CommServer::_activateForOwnUser(int id)
{
    QPointer<CommServer> self(this);
    const auto it = m_clients.find(id);
    if (it == m_clients.end())
        co_return;
    // A copy of the future, since the client's entry may be erased while this waits.
    QFuture<std::optional<uint>> asking = it->second.owner;
    const std::optional<uint> owner = co_await asking;
    // Tested before any member is touched, as the server may have been destroyed during the wait.
    if (!self)
        co_return;
    // The earlier iterator may no longer be valid after the wait, hence the second lookup; a
    // client being removed no longer shows the window.
    const auto client = m_clients.find(id);
    if (client == m_clients.end() || client->second.removing)
        co_return;
    if (owner != socketholders::currentUser()) {
        appLogWarning(QStringLiteral("Child window ") + QString::number(id)
                      + QStringLiteral(" asked to show the main window but is not this user's program"));
        // The same path as a wrong key: the peer is told "auth_failed" and removed.
        _failAuthentication(id);
        co_return;
    }
    appLogDebug(QStringLiteral("Activate app"));
    if (m_activateApp)
        m_activateApp();
}

void CommServer::setPeerOwnerQuery(std::function<std::optional<uint>(socketholders::Ends ends)> query)
{
    m_peerOwner = std::move(query);
}
