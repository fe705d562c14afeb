/*
 * Keeps a window's TCP connection to the main window: it connects, checks which process holds the
 * listening port, sends the key and then exchanges text messages. Incoming bytes pass through
 * m_reader, and _handleServerMessage sorts the messages into replies with a token, notices and
 * plain commands. A caller that waits leaves a pointer to a PendingReply in its own coroutine
 * frame in m_pendingResponse or m_requests, so the pointer must be taken out before that frame
 * ends. A failed attempt or a lost connection leads to _retryConnection, whose timer calls connect
 * again with the last key.
 */
#include "connections/commclient.h"

#include "connections/commmessage.h"
#include "connections/commsocket.h"
#include "connections/pendingreply.h"
#include "platform/socketholders.h"
#include "util/applog.h"
#include "util/detachedtask.h"
#include "util/global.h"

#include <QFuture>
#include <QTcpSocket>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

namespace {

// Why the connection `ends` did not reach the main window's server (empty when it did): the
// main window's end of this very connection, then the listener that the port's connections
// reach, must be this user's, the listener held by the expected process itself (a program it
// started is not the main window).
QString whyNotServerProcess(socketholders::Ends ends, qint64 serverProcess)
{
    // An answer that cannot be had counts as a refusal here and below; the empty text is returned
    // only when the expected process is found to hold the listener.
    const socketholders::Owner owner = socketholders::peerOwner(ends);
    if (!owner.unknown.isEmpty())
        return QStringLiteral("cannot tell who listens (") + owner.unknown + QStringLiteral(")");
    if (owner.user != socketholders::currentUser())
        return QStringLiteral("the listener is not this user's program");
    QString unreadable;
    switch (socketholders::holderOfLoopbackListener(socketholders::listeners(ends.peerPort), {serverProcess}, unreadable)) {
    case socketholders::Holder::process:
        return {};
    case socketholders::Holder::other:
        return QStringLiteral("the listener is not the main window's (process ") + QString::number(serverProcess)
               + QStringLiteral(")");
    case socketholders::Holder::unknown:
        return QStringLiteral("cannot tell who listens (") + unreadable + QStringLiteral(")");
    }
    // Left for a value outside the enumeration, which is refused too.
    return QStringLiteral("cannot tell who listens");
}

} // namespace


CommClient::CommClient(int windowId, QHostAddress host, int port, qint64 serverProcess, int retryCount, int maxRetries,
                       QObject* parent)
    : QObject(parent), m_windowId(windowId), m_host(std::move(host)), m_port(port), m_serverProcess(serverProcess),
      m_retryCount(retryCount), m_maxRetries(maxRetries), m_exit([](int code) { exitApp(code); })
{
    // Fires once per arming; an attempt that fails arms the next one through _retryConnection.
    m_retryTimer.setSingleShot(true);
    QObject::connect(&m_retryTimer, &QTimer::timeout, this, [this] {
        runDetached(connect(m_key), QStringLiteral("Connecting to the main window"));
    });
}

CommClient::~CommClient()
{
    m_retryTimer.stop();
    if (m_pendingResponse)
        std::exchange(m_pendingResponse, nullptr)->complete(QString());
    _failRequests(QStringLiteral("The connection to the main window has ended"));
    // The socket is a child object, deleted by the QObject base after this class's members are
    // gone, so its signals must not reach the handlers any more.
    if (m_socket)
        QObject::disconnect(m_socket, nullptr, this, nullptr);
}

QCoro::Task<bool> CommClient::connect(std::optional<QString> key)
{
    // Stored even when the call returns early below, so that the next retry uses the newest key.
    // An attempt already under way still sends the key it was called with.
    m_key = key;
    if (isConnected())
        co_return true;
    if (m_connecting)
        co_return false;
    m_connecting = true;
    m_retryTimer.stop();

    // Both pointers are needed: the client can be destroyed during a wait and takes its child
    // socket with it.
    QPointer<CommClient> self(this);
    QPointer<QTcpSocket> socket = new QTcpSocket(this);
    bool ok = false;
    {
        // Connected, refused or timed out, whichever comes first.
        PendingReply outcome;
        // outcome is the context object of both connections, so they end with it at the close of
        // this block; otherwise a later socket signal would write to a local that no longer
        // exists.
        QObject::connect(socket, &QTcpSocket::connected, &outcome, [&outcome] { outcome.complete(QString()); });
        QObject::connect(socket, &QTcpSocket::errorOccurred, &outcome,
                         [&outcome, socket] { outcome.fail(socket ? socket->errorString() : QString()); });
        socket->connectToHost(m_host, quint16(m_port));
        ok = co_await outcome.wait(kConnectTimeout) && !outcome.failed();
    }
    if (!self || !socket)
        co_return false;
    // The state is asked again because the peer may have closed the connection between the signal
    // and this point.
    if (!ok || socket->state() != QAbstractSocket::ConnectedState) {
        m_connecting = false;
        appLogError(QStringLiteral("Failed to connect to server: ") + socket->errorString());
        socket->abort();
        socket->deleteLater();
        _retryConnection();
        co_return false;
    }

    // Asked of the kernel off this thread; nothing is read or written on the socket meanwhile.
    const socketholders::Ends ends{socket->localAddress(), socket->localPort(), socket->peerAddress(), socket->peerPort()};
    // The task gets copies of the addresses, ports and process id and nothing that belongs to this
    // object, so the client may be destroyed while it runs.
    QFuture<QString> judging = QtConcurrent::run(whyNotServerProcess, ends, m_serverProcess);
    const QString stranger = co_await judging;
    if (!self)
        co_return false;
    m_connecting = false;
    if (!socket)
        co_return false;
    if (!stranger.isEmpty()) {
        appLogError(QStringLiteral("Not connecting to port ") + QString::number(m_port) + QStringLiteral(": ") + stranger);
        socket->abort();
        socket->deleteLater();
        _retryConnection();
        co_return false;
    }

    m_socket = socket;
    // A fresh reader, so that half a line left from an earlier connection is not joined to the
    // first line of this one.
    m_reader = CommLineReader();
    QObject::connect(socket, &QTcpSocket::readyRead, this, &CommClient::_read);
    // Queued: a write can report an error at once, and the connection must not vanish from
    // under the code that is writing to it. A socket that has been replaced meanwhile is ignored.
    const auto ended = [this, socket] {
        if (socket && socket.data() == m_socket.data())
            _onConnectionEnded();
    };
    // A closing peer can cause both signals. The first one handled clears m_socket, so the second
    // no longer matches it and just one retry is armed.
    QObject::connect(socket, &QTcpSocket::disconnected, this, ended, Qt::QueuedConnection);
    QObject::connect(socket, &QTcpSocket::errorOccurred, this, ended, Qt::QueuedConnection);

    appLogInfo(QStringLiteral("Connected to main window at ") + m_host.toString() + QStringLiteral(":") +
               QString::number(m_port));
    // The key goes out only here, after the listener has been judged. Window 3 with the key abc
    // sends "auth_key:3:abc".
    if (key)
        sendMessage(QStringLiteral("auth_key:") + QString::number(m_windowId) + QStringLiteral(":") + *key);
    Q_EMIT connected();
    // Data that came in while the listener was judged raised readyRead before _read was connected,
    // and would lie unread until more arrived.
    if (socket->bytesAvailable() > 0)
        _read();
    co_return true;
}

// Without a connection the message is dropped silently; nothing is kept for sending later.
void CommClient::sendMessage(const QString& message)
{
    if (isConnected())
        commsocket::write(m_socket, message);
}

// Asks for the number of visible windows. The answer carries no token, so only one such question
// can be open at a time. No connection, a timeout and a connection that ends while waiting all
// give a success with an empty text, which the caller has to take as "no answer".
QCoro::Task<CommReply> CommClient::sendMessageAndReceiveResponse()
{
    if (m_pendingResponse)
        co_return CommReply::failure(QStringLiteral("A pending response already exists"));
    if (!isConnected())
        co_return CommReply::success(QString());

    PendingReply reply;
    m_pendingResponse = &reply;
    sendMessage(QStringLiteral("visible_window_count"));

    QPointer<CommClient> self(this);
    const bool answered = co_await reply.wait(m_responseTimeout);
    // The pointer must not outlive reply, which dies with this coroutine. The comparison leaves
    // alone a newer question that took the place after this one was answered.
    if (self && m_pendingResponse == &reply)
        m_pendingResponse = nullptr;
    co_return CommReply::success(answered ? reply.message() : QString());
}

// Several requests can be open at once, as the token tells their replies apart. Unlike the count
// question, a missing connection, a timeout and a lost connection are meant to be told to the
// caller as failures.
QCoro::Task<CommReply> CommClient::request(QString kind, QString payload, std::chrono::milliseconds timeout)
{
    if (!isConnected())
        co_return CommReply::failure(QStringLiteral("Not connected to the main window"));
    const quint64 token = m_nextToken++;
    PendingReply reply;
    m_requests.insert(token, &reply);
    commsocket::write(m_socket, commmessage::request(QString::number(token), kind, payload));

    QPointer<CommClient> self(this);
    const bool answered = co_await reply.wait(timeout);
    // After a timeout the entry is still there and points into this frame, so it has to go; after
    // a reply _handleServerMessage has already taken it.
    if (self && m_requests.value(token) == &reply)
        m_requests.remove(token);
    if (!answered)
        co_return CommReply::failure(QStringLiteral("The main window did not answer within ")
                                     + QString::number(timeout.count()) + QStringLiteral(" ms"));
    if (reply.failed())
        co_return CommReply::failure(reply.error());
    co_return CommReply::success(reply.message());
}

void CommClient::sendNotice(const QString& kind, const QString& payload)
{
    sendMessage(commmessage::notice(kind, payload));
}

// The map is emptied before the first waiter is failed, so nothing that resumes can change the
// list being walked.
void CommClient::_failRequests(const QString& error)
{
    // Each waiting request removes itself once it resumes.
    const QList<PendingReply*> waiting = std::exchange(m_requests, {}).values();
    for (PendingReply* reply : waiting)
        reply->fail(error);
}

// Ends the connection on purpose: the waiters are released, but connectionLost is not emitted and
// no retry is armed, which is what sets it apart from _onConnectionEnded.
void CommClient::disconnect()
{
    if (m_pendingResponse)
        std::exchange(m_pendingResponse, nullptr)->complete(QString());
    _failRequests(QStringLiteral("The connection to the main window has ended"));
    // m_socket is cleared before close runs, so a signal raised by the closing no longer matches
    // the current socket and is not taken for a lost connection.
    if (m_socket)
        commsocket::close(std::exchange(m_socket, nullptr), this);
}

bool CommClient::isConnected() const
{
    return m_socket && m_socket->state() == QAbstractSocket::ConnectedState;
}

void CommClient::_read()
{
    if (!m_socket)
        return;
    // append refuses a line over the limit. The rest of the stream is then given up, and the
    // connection is handled as lost, with a retry.
    if (!m_reader.append(m_socket->readAll())) {
        appLogWarning(QStringLiteral("The main window sent a message longer than ") +
                      QString::number(CommLineReader::kMaxLineLength) + QStringLiteral(" bytes; disconnecting"));
        _onConnectionEnded();
        return;
    }
    const QStringList messages = m_reader.takeMessages();
    for (const QString& message : messages) {
        // Handling a message can end the connection, as "terminate" does; the messages behind it
        // are then dropped.
        if (!m_socket)
            return;
        _handleServerMessage(message);
    }
}

// The connection is taken down before the signal, so a receiver of connectionLost already sees
// isConnected() as false and the waiters released.
void CommClient::_onConnectionEnded()
{
    disconnect();
    Q_EMIT connectionLost();
    _retryConnection();
}

void CommClient::_handleServerMessage(const QString& message)
{
    // Replies and notices of the window's services: logged by their kind only, and never
    // taken for the reply to "visible_window_count".
    if (const std::optional<commmessage::Reply> reply = commmessage::parseReply(message)) {
        // A request that timed out has removed its token, so take finds nothing and the late reply
        // is dropped.
        if (PendingReply* waiting = m_requests.take(reply->token.toULongLong()))
            waiting->complete(reply->payload);
        return;
    }
    if (const std::optional<commmessage::Notice> notice = commmessage::parseNotice(message)) {
        appLogInfo(QStringLiteral("Notice from main window: ") + notice->kind);
        Q_EMIT noticeReceived(notice->kind, notice->payload);
        return;
    }
    appLogInfo(QStringLiteral("Received from main window: ") + message);
    Q_EMIT messageReceived(message);
    // With no token to go by, the first plain message that arrives during the wait is the answer,
    // and it is not looked at as a command.
    if (m_pendingResponse) {
        std::exchange(m_pendingResponse, nullptr)->complete(message);
        return;
    }
    if (message == QLatin1String("has_jobs_running")) {
        // Without a query set the answer is "unknown", so the main window is not told "no" for
        // lack of knowledge.
        if (!m_jobsRunning)
            sendMessage(QStringLiteral("unknown"));
        else
            sendMessage(m_jobsRunning() ? QStringLiteral("yes") : QStringLiteral("no"));
    } else if (message == QLatin1String("terminate")) {
        // Disconnecting first releases the waiters and keeps the closing from arming a retry while
        // the exit handler runs.
        disconnect();
        m_exit(0);
    } else if (message == QLatin1String("show_window")) {
        if (m_showWindow)
            m_showWindow();
    } else if (message == QLatin1String("auth_failed")) {
        appLogError(QStringLiteral("Authentication failed"));
        disconnect();
        m_exit(1);
    } else {
        appLogInfo(QStringLiteral("Unexpected message from main window: ") + message);
    }
}

// With m_maxRetries at 3 and a count of 0, three calls arm the timer and the fourth gives up with
// the alert, if a handler is set.
void CommClient::_retryConnection()
{
    if (m_retryCount >= m_maxRetries) {
        appLogError(QStringLiteral("Failed to connect to server after ") + QString::number(m_maxRetries) +
                    QStringLiteral(" attempts. Exiting..."));
        if (m_retryAlert)
            m_retryAlert(QStringLiteral("Error"),
                         QStringLiteral("Failed to connect to the main window. Please restart the application."),
                         QStringLiteral("OK"));
        // Set back so that a later call to connect has the full number of retries again.
        m_retryCount = 0;
        return;
    }
    ++m_retryCount;
    appLogWarning(QStringLiteral("Retrying connection to main window in ") +
                  QString::number(double(m_retryDelay.count()) / 1000.0) + QStringLiteral(" seconds... (Attempt ") +
                  QString::number(m_retryCount) + QStringLiteral("/") + QString::number(m_maxRetries) +
                  QStringLiteral(")"));
    m_retryTimer.start(m_retryDelay);
}

void CommClient::setJobsRunningQuery(std::function<bool()> query)
{
    m_jobsRunning = std::move(query);
}

void CommClient::setShowWindowHandler(std::function<void()> handler)
{
    m_showWindow = std::move(handler);
}

void CommClient::setExitHandler(std::function<void(int)> handler)
{
    // An empty handler brings back the default, so m_exit can be called without a test; the other
    // handlers may be empty and are tested before use.
    m_exit = handler ? std::move(handler) : [](int code) { exitApp(code); };
}

void CommClient::setRetryAlertHandler(std::function<void(const QString&, const QString&, const QString&)> handler)
{
    m_retryAlert = std::move(handler);
}
