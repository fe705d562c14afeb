#include "rclone/plainhttp.h"

#include "rclone/plainhttppool.h"
#include "rclone/httpreplyreader.h"
#include "rclone/listenertrust.h"
#include "platform/socketholders.h"

#include <QNetworkProxy>
#include <QPointer>
#include <QSslSocket>
#include <QTcpSocket>
#include <QTimer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <coroutine>
#include <memory>
#include <utility>

namespace plainhttp {
namespace {

using namespace std::chrono_literals;

// The most read from the system in one call.
constexpr qint64 kReadPiece = qint64(64) * 1024;
// The most read in one turn of the event loop: a large reply that arrives as fast as it is
// read goes on in the next turn, so that the window paints and its timers run meanwhile.
constexpr qint64 kReadTurn = qint64(1) * 1024 * 1024;
// How much of a reply a TLS connection decrypts ahead of the exchange, which reads it from
// there: a reply that never ends costs no more than this while the event loop is busy.
constexpr qint64 kTlsReadAhead = kReadTurn;

const QString kCanceledText = QStringLiteral("Operation canceled");
// The owner of the listener a kept connection reached, on its socket.
constexpr const char* kListenerOwner = "nimbaraListenerOwner";

class Exchange;

// The current thread's exchanges under way.
thread_local QList<QPointer<Exchange>> t_running;

// Texts as Qt's HTTP layer gives them for the same failures.
std::pair<QNetworkReply::NetworkError, QString> describe(QAbstractSocket::SocketError error, const QTcpSocket& socket,
                                                         const QString& host)
{
    switch (error) {
    case QAbstractSocket::ConnectionRefusedError:
        return {QNetworkReply::ConnectionRefusedError, QStringLiteral("Connection refused")};
    case QAbstractSocket::RemoteHostClosedError:
        return {QNetworkReply::RemoteHostClosedError, QStringLiteral("Connection closed")};
    case QAbstractSocket::HostNotFoundError:
        return {QNetworkReply::HostNotFoundError, QStringLiteral("Host %1 not found").arg(host)};
    case QAbstractSocket::SocketTimeoutError:
        return {QNetworkReply::TimeoutError, socket.errorString()};
    case QAbstractSocket::SslHandshakeFailedError:
        return {QNetworkReply::SslHandshakeFailedError, QStringLiteral("SSL handshake failed: ") + socket.errorString()};
    default:
        return {QNetworkReply::UnknownNetworkError, socket.errorString()};
    }
}

// What tells kept connections apart: the server, the listeners they may reach and, over TLS,
// the certificate policy they were made with.
QString poolKey(const QString& scheme, const QString& host, int port, const ListenerTrust& trust, bool acceptAny)
{
    QString key = scheme + QStringLiteral("://") + host + u':' + QString::number(port);
    if (const QString trusted = trust.key(); !trusted.isEmpty())
        key += u'#' + trusted;
    if (scheme == u"https" && acceptAny)
        key += QStringLiteral("#any-certificate");
    return key;
}

int defaultPort(const QString& scheme)
{
    return scheme == u"https" ? 443 : 80;
}

// A header name or value that would end its line early, or a method that is no token.
bool breaksLine(QByteArrayView text)
{
    return text.contains('\r') || text.contains('\n') || text.contains('\0');
}

class Exchange : public QObject {
public:
    explicit Exchange(Request request)
        : m_request(std::move(request)),
          m_reader(m_request.method == "HEAD", m_request.maxBodySize, m_request.budget)
    {
        m_headerTimer.setSingleShot(true);
        m_totalTimer.setSingleShot(true);
        m_idleTimer.setSingleShot(true);
        connect(&m_headerTimer, &QTimer::timeout, this, [this] {
            fail(QNetworkReply::OperationCanceledError, QString::fromLatin1(HttpResponse::kTimeoutText), true);
        });
        connect(&m_totalTimer, &QTimer::timeout, this, [this] {
            fail(QNetworkReply::OperationCanceledError, HttpClient::unfinishedText(*m_request.totalLimit), true);
        });
        connect(&m_idleTimer, &QTimer::timeout, this, [this] {
            fail(QNetworkReply::OperationCanceledError, HttpClient::stalledText(m_request.transferIdleLimit), true);
        });
    }

    bool isDone() const { return m_done; }
    void setWaiter(std::coroutine_handle<> waiter) { m_waiter = waiter; }
    Outcome takeOutcome() { return std::move(m_outcome); }

    void start()
    {
        const QUrl& url = m_request.url;
        m_tls = url.scheme() == u"https";
        m_host = url.host();
        m_port = quint16(url.port(defaultPort(url.scheme())));
        m_key = poolKey(url.scheme(), m_host, m_port, m_request.trust, m_request.acceptAnyCertificate);
        if (!buildRequest()) {
            fail(QNetworkReply::ProtocolInvalidOperationError, QStringLiteral("Invalid request header"));
            return;
        }
        ConnectionPool* pool = ConnectionPool::forCurrentThread();
        t_running.append(this);
        // An exchange of a thread that ends ends with it, and whatever awaits it goes on.
        connect(pool, &QObject::destroyed, this, [this] { abort(); });
        if (m_request.headerLimit)
            m_headerTimer.start(*m_request.headerLimit);
        if (m_request.totalLimit)
            m_totalTimer.start(*m_request.totalLimit);
        if (QTcpSocket* kept = pool->take(m_key)) {
            m_reused = true;
            attach(kept);
            // Judged when it was made: a kept connection stays with the listener it reached.
            if (const QVariant owner = kept->property(kListenerOwner); owner.isValid())
                m_outcome.response.listenerOwner = owner.toUInt();
            writeRequest();
        } else {
            connectNew();
        }
    }

    void abort() { fail(QNetworkReply::OperationCanceledError, kCanceledText); }

    // The exchange is no longer awaited: it ends without telling anyone, and goes.
    void dispose()
    {
        m_waiter = {};
        if (!m_done)
            fail(QNetworkReply::OperationCanceledError, kCanceledText);
        deleteLater();
    }

private:
    bool buildRequest()
    {
        if (m_request.method.isEmpty() || breaksLine(m_request.method) || m_request.method.contains(' '))
            return false;
        QByteArray target = m_request.url.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority | QUrl::RemoveFragment
                                                    | QUrl::NormalizePathSegments);
        if (!target.startsWith('/'))
            target.prepend('/');
        if (breaksLine(target) || target.contains(' '))
            return false;
        QByteArray host = m_request.url.host(QUrl::FullyEncoded).toLatin1();
        if (host.contains(':'))
            host = '[' + host + ']';
        if (m_port != defaultPort(m_request.url.scheme()))
            host += ':' + QByteArray::number(m_port);

        QByteArray wire;
        wire.reserve(256 + (m_request.body ? m_request.body->size() : 0));
        wire += m_request.method + ' ' + target + " HTTP/1.1\r\nHost: " + host + "\r\n";
        for (const auto& [name, value] : std::as_const(m_request.headers)) {
            if (name.isEmpty() || breaksLine(name) || breaksLine(value) || name.contains(':'))
                return false;
            wire += name + ": " + value + "\r\n";
        }
        if (m_request.body)
            wire += "Content-Length: " + QByteArray::number(m_request.body->size()) + "\r\n";
        else if (m_request.method == "POST" || m_request.method == "PUT")
            wire += "Content-Length: 0\r\n";
        wire += "\r\n";
        if (m_request.body)
            wire += *m_request.body;
        m_wire = std::move(wire);
        return true;
    }

    // A plain connection is unbuffered: the request goes to the system in the call that writes
    // it, and a reply is read from the system straight into place, without Qt's socket buffers
    // and the event loop turns they take. A TLS connection reads what it has decrypted.
    void connectNew()
    {
        m_reused = false;
        m_connected = false;
        m_judging.reset();
        ConnectionPool* pool = ConnectionPool::forCurrentThread();
        QTcpSocket* socket = nullptr;
        if (m_tls) {
            auto* tls = new QSslSocket(pool);
            if (m_request.acceptAnyCertificate)
                tls->setPeerVerifyMode(QSslSocket::VerifyNone);
            tls->setReadBufferSize(kTlsReadAhead);
            connect(tls, &QSslSocket::encrypted, this, [this] { writeRequest(); });
            socket = tls;
        } else {
            socket = new QTcpSocket(pool);
        }
        attach(socket);
        connect(socket, &QAbstractSocket::connected, this, [this] { onConnected(); });
        socket->connectToHost(m_host, m_port,
                              m_tls ? QIODevice::ReadWrite : QIODevice::ReadWrite | QIODevice::Unbuffered);
        // An address given as such is being connected to already: its far end is asked about
        // now, while the connection completes, so that the answer comes with it rather than a
        // turn of the event loop after it.
        if (const std::optional<socketholders::Ends> ends = endsBeingConnected())
            judge(*ends);
    }

    // The ends of the connection under way to an address given as such: this end as the system
    // bound it, the far end as given. None for a name still being looked up.
    std::optional<socketholders::Ends> endsBeingConnected() const
    {
        const QHostAddress peer(m_host);
        const qintptr descriptor = m_socket->socketDescriptor();
        if (peer.isNull() || descriptor < 0 || m_socket->state() != QAbstractSocket::ConnectingState)
            return std::nullopt;
        sockaddr_storage local{};
        socklen_t length = sizeof local;
        if (::getsockname(int(descriptor), reinterpret_cast<sockaddr*>(&local), &length) != 0)
            return std::nullopt;
        const quint16 port = local.ss_family == AF_INET ? ntohs(reinterpret_cast<const sockaddr_in*>(&local)->sin_port)
                             : local.ss_family == AF_INET6
                                 ? ntohs(reinterpret_cast<const sockaddr_in6*>(&local)->sin6_port)
                                 : 0;
        if (port == 0)
            return std::nullopt;
        return socketholders::Ends{QHostAddress(reinterpret_cast<const sockaddr*>(&local)), port, peer, m_port};
    }

    // Nothing goes out, not even a TLS handshake, before the socket at the far end is known to
    // be one the request may reach: the answer asked about this very connection.
    void onConnected()
    {
        m_connected = true;
        const socketholders::Ends ends{m_socket->localAddress(), m_socket->localPort(), m_socket->peerAddress(),
                                       m_socket->peerPort()};
        if (!m_judging || !sameEnds(m_judging->ends, ends))
            judge(ends);
        else if (m_judging->verdict)
            onVerdict(*m_judging->verdict);
    }

    // Asks the kernel about the far end of `ends` off this thread; the exchange goes on with
    // the answer once it is connected.
    void judge(const socketholders::Ends& ends)
    {
        m_judging = Judging{ends, std::nullopt};
        const QPointer<QTcpSocket> judged = m_socket;
        QCoro::connect(listenertrust::ofConnection(ends, m_request.trust), this,
                       [this, judged, ends](const listenertrust::Verdict& verdict) {
                           if (m_done || !judged || judged != m_socket || !m_judging || !sameEnds(m_judging->ends, ends))
                               return;
                           m_judging->verdict = verdict;
                           if (m_connected)
                               onVerdict(verdict);
                       });
    }

    static bool sameEnds(const socketholders::Ends& a, const socketholders::Ends& b)
    {
        return a.localPort == b.localPort && a.peerPort == b.peerPort && a.local == b.local && a.peer == b.peer;
    }

    void onVerdict(const listenertrust::Verdict& verdict)
    {
        m_outcome.response.listenerOwner = verdict.owner;
        if (!verdict.allowed()) {
            m_outcome.response.listenerRefused = true;
            fail(QNetworkReply::ConnectionRefusedError, verdict.refusal);
            return;
        }
        if (verdict.owner)
            m_socket->setProperty(kListenerOwner, *verdict.owner);
        m_socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        if (m_tls)
            static_cast<QSslSocket*>(m_socket.data())->startClientEncryption();  // the request follows `encrypted`
        else
            writeRequest();
    }

    void writeRequest()
    {
        m_requestSent = true;
        // What the system does not take at once the socket keeps and sends when it can.
        if (m_socket->write(m_wire) < 0) {
            onSocketError(m_socket->error());
            return;
        }
        // Whatever came before the request was left where it was.
        if (m_socket->bytesAvailable() > 0)
            queueRead();
    }

    void attach(QTcpSocket* socket)
    {
        m_socket = socket;
        connect(socket, &QIODevice::readyRead, this, [this] { onReadyRead(); });
        connect(socket, &QAbstractSocket::errorOccurred, this, [this](QAbstractSocket::SocketError error) {
            onSocketError(error);
        });
    }

    // Lets the socket go: kept for the next request, or closed.
    void detach(bool keepOpen)
    {
        QTcpSocket* socket = m_socket;
        m_socket = nullptr;
        if (!socket)
            return;
        QObject::disconnect(socket, nullptr, this, nullptr);
        ConnectionPool* pool = ConnectionPool::ofCurrentThread();
        if (keepOpen && pool)
            pool->keep(m_key, socket);
        else
            ConnectionPool::close(socket);
    }

    void onReadyRead()
    {
        // Nothing is read before the request has gone: bytes a server sends first wait.
        if (m_done || !m_socket || !m_requestSent)
            return;
        if (m_reader.headRead())
            m_idleTimer.start(m_request.transferIdleLimit);
        m_readQueued = false;
        qint64 readThisTurn = 0;
        for (;;) {
            if (readThisTurn >= kReadTurn) {
                queueRead();
                return;
            }
            qint64 got = 0;
            if (m_reader.readsBodyStraight()) {
                const qint64 want = m_reader.bodyWant(kReadPiece);
                got = m_socket->read(m_reader.bodyRoom(want), want);
                if (got > 0)
                    m_replyStarted = true;
                handle(m_reader.bodyRead(got));
            } else {
                got = readInto(m_reader.input(), kReadPiece);
                if (got > 0) {
                    const bool headRead = m_reader.headRead();
                    const HttpReplyReader::Result result = m_reader.process();
                    if (!headRead && m_reader.headRead()) {
                        m_headerTimer.stop();
                        m_idleTimer.start(m_request.transferIdleLimit);
                    }
                    handle(result);
                }
            }
            if (m_done || !m_socket)
                return;
            if (got > 0)
                readThisTurn += got;
            if (got < 0) {
                // The server closed the connection (or it broke): an unbuffered socket tells
                // so only to the read that finds it.
                onSocketError(m_socket->error());
                return;
            }
            if (got < kReadPiece)
                return;
        }
    }

    // What the reader made of the bytes it was given.
    void handle(HttpReplyReader::Result result)
    {
        switch (result) {
        case HttpReplyReader::Result::more:
            return;
        case HttpReplyReader::Result::complete:
            complete();
            return;
        case HttpReplyReader::Result::redirect:
            // Followed by the caller; this connection is not read further.
            m_outcome.redirected = true;
            m_outcome.response.responded = true;
            m_outcome.response.statusCode = m_reader.status();
            detach(false);
            finish();
            return;
        case HttpReplyReader::Result::failed:
            fail(m_reader.error(), m_reader.errorText());
            return;
        }
    }

    // The rest is read in the next turn of the event loop (once, however often it is asked).
    void queueRead()
    {
        if (m_readQueued)
            return;
        m_readQueued = true;
        QMetaObject::invokeMethod(this, [this] { onReadyRead(); }, Qt::QueuedConnection);
    }

    // Appends up to `most` bytes of what the system holds to `buffer`: how many, 0 when it
    // holds none yet, -1 when the connection has ended.
    qint64 readInto(QByteArray& buffer, qint64 most)
    {
        const qint64 want = qMin(most, kReadPiece);
        if (want <= 0)
            return 0;
        const qsizetype start = buffer.size();
        buffer.resize(start + qsizetype(want));
        const qint64 got = m_socket->read(buffer.data() + start, want);
        buffer.resize(start + qsizetype(qMax<qint64>(got, 0)));
        if (got > 0)
            m_replyStarted = true;
        return got;
    }

    void onSocketError(QAbstractSocket::SocketError error)
    {
        if (m_done)
            return;
        if (error == QAbstractSocket::RemoteHostClosedError && m_reader.endsAtClose()) {
            // The end of a body that runs until the connection closes.
            handle(m_reader.connectionClosed());
            return;
        }
        if (m_reused && !m_replyStarted && !m_retried
            && (error == QAbstractSocket::RemoteHostClosedError || error == QAbstractSocket::NetworkError)) {
            // A kept connection that the server had closed meanwhile: nothing of a reply came
            // on it, so the request goes again on a new connection.
            m_retried = true;
            m_requestSent = false;
            detach(false);
            connectNew();
            return;
        }
        const auto [code, text] = m_socket ? describe(error, *m_socket, m_host)
                                           : std::pair{QNetworkReply::RemoteHostClosedError, QStringLiteral("Connection closed")};
        fail(code, text);
    }

    void complete()
    {
        HttpResponse& response = m_outcome.response;
        response.responded = true;
        response.statusCode = m_reader.status();
        response.reasonPhrase = m_reader.reasonPhrase();
        response.contentType = m_reader.contentType();
        response.rcloneJobId = m_reader.rcloneJobId();
        response.body = m_reader.takeBody();
        // Reused only when the reply ended exactly where the next one would start.
        const bool reusable = !m_reader.closes() && m_reader.endsAtEnd() && m_socket
                              && m_socket->state() == QAbstractSocket::ConnectedState;
        detach(reusable);
        finish();
    }

    void fail(QNetworkReply::NetworkError error, const QString& text, bool timedOut = false)
    {
        if (m_done)
            return;
        HttpResponse& response = m_outcome.response;
        // What was found of the listener stays.
        const std::optional<uint> owner = response.listenerOwner;
        const bool refused = response.listenerRefused;
        response = HttpResponse{};
        response.listenerOwner = owner;
        response.listenerRefused = refused;
        response.error = error;
        response.errorText = text;
        response.timedOut = timedOut;
        m_outcome.redirected = false;
        detach(false);
        finish();
    }

    void finish()
    {
        m_done = true;
        m_headerTimer.stop();
        m_totalTimer.stop();
        m_idleTimer.stop();
        t_running.removeOne(this);
        // Last: what awaited the exchange runs on from here.
        if (std::coroutine_handle<> waiter = std::exchange(m_waiter, {}))
            waiter.resume();
    }

    Request m_request;
    bool m_tls = false;
    QString m_host;
    quint16 m_port = 80;
    QString m_key;
    QByteArray m_wire;
    QPointer<QTcpSocket> m_socket;
    bool m_reused = false;
    bool m_retried = false;
    bool m_connected = false;
    // The far end asked about for the connection being made, and the answer once it is in.
    struct Judging {
        socketholders::Ends ends;
        std::optional<listenertrust::Verdict> verdict;
    };
    std::optional<Judging> m_judging;
    bool m_requestSent = false;
    bool m_replyStarted = false;
    // A read is queued for the next turn of the event loop.
    bool m_readQueued = false;
    HttpReplyReader m_reader;
    Outcome m_outcome;
    QTimer m_headerTimer;
    // Runs from the start to the reply's end, however steadily the body comes.
    QTimer m_totalTimer;
    QTimer m_idleTimer;
    bool m_done = false;
    std::coroutine_handle<> m_waiter;
};

struct ExchangeEnd {
    Exchange* exchange;
    bool await_ready() const noexcept { return exchange->isDone(); }
    void await_suspend(std::coroutine_handle<> waiter) const noexcept { exchange->setWaiter(waiter); }
    void await_resume() const noexcept {}
};

struct DisposeExchange {
    void operator()(Exchange* exchange) const { exchange->dispose(); }
};

} // namespace

bool serves(const QUrl& url)
{
    if (!url.isValid() || (url.scheme() != u"http" && url.scheme() != u"https") || url.host().isEmpty()
        || !url.userInfo().isEmpty())
        return false;
    if (listenertrust::isLoopbackHost(url.host()))
        return true;
    const QList<QNetworkProxy> proxies = QNetworkProxyFactory::proxyForQuery(QNetworkProxyQuery(url));
    return proxies.isEmpty() || proxies.first().type() == QNetworkProxy::NoProxy;
}

QCoro::Task<Outcome> send(Request request)
{
    const std::unique_ptr<Exchange, DisposeExchange> exchange(new Exchange(std::move(request)));
    exchange->start();
    if (!exchange->isDone())
        co_await ExchangeEnd{exchange.get()};
    co_return exchange->takeOutcome();
}

bool abortRunning()
{
    bool anyRunning = false;
    const QList<QPointer<Exchange>> exchanges = t_running;
    for (const QPointer<Exchange>& exchange : exchanges) {
        if (exchange && !exchange->isDone()) {
            anyRunning = true;
            exchange->abort();
        }
    }
    return anyRunning;
}

int idleConnections(const QString& host, int port, const QString& scheme, bool acceptAnyCertificate)
{
    const ConnectionPool* pool = ConnectionPool::ofCurrentThread();
    return pool ? pool->idleCount(poolKey(scheme, host, port, ListenerTrust{}, acceptAnyCertificate)) : 0;
}

} // namespace plainhttp
