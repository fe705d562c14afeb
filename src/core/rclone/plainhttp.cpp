#include "rclone/plainhttp.h"

#include "rclone/plainhttppool.h"
#include "rclone/replybody.h"

#include <QNetworkProxy>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

#include <coroutine>
#include <memory>
#include <utility>

namespace plainhttp {
namespace {

using namespace std::chrono_literals;

// The status line and the headers together; a longer head is refused.
constexpr qsizetype kMaxHeadSize = qsizetype(64) * 1024;
// One line of the chunked encoding (a chunk's size, a trailer).
constexpr qsizetype kMaxLineSize = qsizetype(8) * 1024;
// The most read from the system in one call.
constexpr qint64 kReadPiece = qint64(64) * 1024;
// The most read in one turn of the event loop: a large reply that arrives as fast as it is
// read goes on in the next turn, so that the window paints and its timers run meanwhile.
constexpr qint64 kReadTurn = qint64(1) * 1024 * 1024;

const QString kCanceledText = QStringLiteral("Operation canceled");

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
    default:
        return {QNetworkReply::UnknownNetworkError, socket.errorString()};
    }
}

// A header name or value that would end its line early, or a method that is no token.
bool breaksLine(QByteArrayView text)
{
    return text.contains('\r') || text.contains('\n') || text.contains('\0');
}

class Exchange : public QObject {
public:
    explicit Exchange(Request request) : m_request(std::move(request))
    {
        m_headerTimer.setSingleShot(true);
        m_idleTimer.setSingleShot(true);
        connect(&m_headerTimer, &QTimer::timeout, this, [this] {
            fail(QNetworkReply::OperationCanceledError, QString::fromLatin1(HttpResponse::kTimeoutText), true);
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
        m_host = url.host();
        m_port = quint16(url.port(80));
        m_key = m_host + u':' + QString::number(m_port);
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
        if (QTcpSocket* kept = pool->take(m_key)) {
            m_reused = true;
            attach(kept);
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
    enum class Stage { head, body };
    enum class Framing { none, length, chunked, untilClose };
    enum class Chunk { size, data, dataEnd, trailer };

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
        if (m_port != 80)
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

    // Unbuffered: the request goes to the system in the call that writes it, and a reply is
    // read from the system straight into place, without Qt's socket buffers and the event
    // loop turns they take.
    void connectNew()
    {
        m_reused = false;
        auto* socket = new QTcpSocket(ConnectionPool::forCurrentThread());
        attach(socket);
        connect(socket, &QAbstractSocket::connected, this, [this] {
            m_socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
            writeRequest();
        });
        socket->connectToHost(m_host, m_port, QIODevice::ReadWrite | QIODevice::Unbuffered);
    }

    void writeRequest()
    {
        // What the system does not take at once the socket keeps and sends when it can.
        if (m_socket->write(m_wire) < 0)
            onSocketError(m_socket->error());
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
        if (m_done || !m_socket)
            return;
        if (m_stage == Stage::body)
            m_idleTimer.start(m_request.transferIdleLimit);
        m_readQueued = false;
        qint64 readThisTurn = 0;
        for (;;) {
            if (readThisTurn >= kReadTurn) {
                queueRead();
                return;
            }
            qint64 got = 0;
            if (m_stage == Stage::body && (m_framing == Framing::length || m_framing == Framing::untilClose)) {
                got = readInto(m_body, m_framing == Framing::length ? m_remaining : kReadPiece);
                if (got > 0 && m_framing == Framing::length)
                    m_remaining -= got;
                if (got > 0 && m_body.size() > m_request.maxBodySize) {
                    failTooLarge();
                    return;
                }
                if (got > 0 && m_framing == Framing::length && m_remaining == 0) {
                    complete();
                    return;
                }
            } else {
                if (m_pos == m_in.size()) {
                    m_in.clear();
                    m_pos = 0;
                }
                got = readInto(m_in, kReadPiece);
                if (got > 0)
                    process();
                if (m_done || !m_socket)
                    return;
            }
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
        if (&buffer == &m_body)
            replybody::makeRoom(m_body, qsizetype(want));
        buffer.resize(start + qsizetype(want));
        const qint64 got = m_socket->read(buffer.data() + start, want);
        buffer.resize(start + qsizetype(qMax<qint64>(got, 0)));
        if (got > 0)
            m_replyStarted = true;
        return got;
    }

    void process()
    {
        if (m_stage == Stage::head && !readHead())
            return;
        if (m_stage != Stage::body)
            return;
        switch (m_framing) {
        case Framing::none:
            complete();
            return;
        case Framing::length:
        case Framing::untilClose: {
            // What came with the head; the rest is read straight into the body.
            const qsizetype available = m_in.size() - m_pos;
            const qsizetype take = m_framing == Framing::length ? qsizetype(qMin<qint64>(m_remaining, available)) : available;
            if (!appendBody(m_in.constData() + m_pos, take))
                return;
            m_pos += take;
            if (m_framing == Framing::length) {
                m_remaining -= take;
                if (m_remaining == 0) {
                    complete();
                    return;
                }
            }
            m_in.clear();
            m_pos = 0;
            return;
        }
        case Framing::chunked:
            decodeChunks();
            return;
        }
    }

    bool appendBody(const char* data, qsizetype size)
    {
        if (m_body.size() + size > m_request.maxBodySize) {
            failTooLarge();
            return false;
        }
        replybody::makeRoom(m_body, size);
        m_body.append(data, size);
        return true;
    }

    void compact()
    {
        if (m_pos == m_in.size()) {
            m_in.clear();
            m_pos = 0;
        } else if (m_pos > kMaxLineSize) {
            m_in.remove(0, m_pos);
            m_pos = 0;
        }
    }

    // The status line and the headers; false while they are incomplete or when the
    // exchange has ended on them.
    bool readHead()
    {
        for (;;) {
            // Blank lines left over before a status line are skipped.
            while (m_pos < m_in.size() && (m_in.at(m_pos) == '\r' || m_in.at(m_pos) == '\n'))
                ++m_pos;
            const QByteArrayView rest = QByteArrayView(m_in).sliced(m_pos);
            qsizetype end = -1;
            for (qsizetype at = rest.indexOf('\n'); at >= 0; at = rest.indexOf('\n', at + 1)) {
                if (at + 1 < rest.size() && rest.at(at + 1) == '\n') {
                    end = at + 2;
                    break;
                }
                if (at + 2 < rest.size() && rest.at(at + 1) == '\r' && rest.at(at + 2) == '\n') {
                    end = at + 3;
                    break;
                }
            }
            if (end < 0) {
                if (rest.size() > kMaxHeadSize)
                    fail(QNetworkReply::ProtocolFailure, QStringLiteral("The reply's headers are too large"));
                return false;
            }
            if (end > kMaxHeadSize) {
                fail(QNetworkReply::ProtocolFailure, QStringLiteral("The reply's headers are too large"));
                return false;
            }
            const QByteArrayView head = rest.first(end);
            m_pos += end;
            if (!parseHead(head))
                return false;
            // An interim answer (100 Continue) is followed by the real one.
            if (m_status >= 100 && m_status < 200 && m_status != 101)
                continue;
            break;
        }
        return startBody();
    }

    bool parseHead(QByteArrayView head)
    {
        QList<QByteArrayView> lines;
        qsizetype from = 0;
        while (from < head.size()) {
            qsizetype to = head.indexOf('\n', from);
            if (to < 0)
                to = head.size();
            QByteArrayView line = head.sliced(from, to - from);
            if (line.endsWith('\r'))
                line.chop(1);
            from = to + 1;
            if (line.isEmpty())
                break;
            lines.append(line);
        }
        const QByteArrayView statusLine = lines.value(0);
        // "HTTP/1.1 200 OK"
        if (statusLine.size() < 12 || !statusLine.startsWith("HTTP/1.") || statusLine.at(8) != ' ') {
            fail(QNetworkReply::ProtocolFailure, QStringLiteral("The server's reply is not HTTP"));
            return false;
        }
        bool number = false;
        const int status = statusLine.sliced(9, 3).toInt(&number);
        if (!number || status < 100 || status > 999 || (statusLine.size() > 12 && statusLine.at(12) != ' ')) {
            fail(QNetworkReply::ProtocolFailure, QStringLiteral("The server's reply is not HTTP"));
            return false;
        }
        m_status = status;
        m_http10 = statusLine.at(7) == '0';
        m_outcome.response.reasonPhrase = statusLine.size() > 13 ? statusLine.sliced(13).toByteArray() : QByteArray();
        m_contentLength = -1;
        m_chunked = false;
        m_otherCoding = false;
        m_closes = m_http10;
        m_location = false;
        m_outcome.response.contentType.clear();
        bool typeSeen = false;
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArrayView line = lines.at(i);
            const qsizetype colon = line.indexOf(':');
            if (colon <= 0)
                continue;
            const QByteArray name = line.first(colon).trimmed().toByteArray().toLower();
            const QByteArrayView value = line.sliced(colon + 1).trimmed();
            if (name == "content-length") {
                bool ok = false;
                const qint64 length = value.toLongLong(&ok);
                if (!ok || length < 0 || (m_contentLength >= 0 && m_contentLength != length)) {
                    fail(QNetworkReply::ProtocolFailure, QStringLiteral("The reply's length is invalid"));
                    return false;
                }
                m_contentLength = length;
            } else if (name == "transfer-encoding") {
                const QByteArray codings = value.toByteArray().toLower();
                m_chunked = codings.trimmed().endsWith("chunked");
                m_otherCoding = !m_chunked;
            } else if (name == "connection") {
                const QByteArray tokens = value.toByteArray().toLower();
                if (tokens.contains("close"))
                    m_closes = true;
                else if (tokens.contains("keep-alive"))
                    m_closes = false;
            } else if (name == "content-type" && !typeSeen) {
                typeSeen = true;
                m_outcome.response.contentType = value.toByteArray();
            } else if (name == "location") {
                m_location = !value.isEmpty();
            }
        }
        return true;
    }

    bool startBody()
    {
        m_headerTimer.stop();
        m_outcome.response.statusCode = m_status;
        if (m_status >= 300 && m_status < 400 && m_location) {
            // Followed by the caller; this connection is not read further.
            m_outcome.redirected = true;
            m_outcome.response.responded = true;
            detach(false);
            finish();
            return false;
        }
        const bool noBody = m_request.method == "HEAD" || m_status == 204 || m_status == 304 || m_status < 200;
        if (noBody) {
            m_framing = Framing::none;
        } else if (m_chunked) {
            m_framing = Framing::chunked;
        } else if (m_otherCoding || m_contentLength < 0) {
            m_framing = Framing::untilClose;
            m_closes = true;
        } else {
            m_framing = Framing::length;
            m_remaining = m_contentLength;
            if (m_contentLength > m_request.maxBodySize) {
                failTooLarge();
                return false;
            }
            m_body.reserve(qsizetype(m_contentLength));
        }
        m_stage = Stage::body;
        m_idleTimer.start(m_request.transferIdleLimit);
        return true;
    }

    // Where the next line of the chunked encoding ends in `rest`; -1 while it has not all
    // arrived, or when it is longer than any such line (the exchange has then failed).
    qsizetype chunkLine(QByteArrayView rest)
    {
        const qsizetype end = rest.indexOf('\n');
        if (end < 0 && rest.size() > kMaxLineSize)
            failChunked();
        else if (end < 0)
            compact();
        return end;
    }

    void failChunked() { fail(QNetworkReply::ProtocolFailure, QStringLiteral("The reply's chunked encoding is invalid")); }

    // The chunked encoding: size line, data, line end, ..., the last chunk and its trailers.
    void decodeChunks()
    {
        for (;;) {
            const QByteArrayView rest = QByteArrayView(m_in).sliced(m_pos);
            switch (m_chunk) {
            case Chunk::size: {
                const qsizetype end = chunkLine(rest);
                if (end < 0)
                    return;
                QByteArrayView line = rest.first(end);
                if (const qsizetype extension = line.indexOf(';'); extension >= 0)
                    line = line.first(extension);
                bool ok = false;
                const qint64 size = line.trimmed().toLongLong(&ok, 16);
                if (!ok || size < 0) {
                    failChunked();
                    return;
                }
                m_pos += end + 1;
                if (size == 0) {
                    m_chunk = Chunk::trailer;
                } else {
                    if (m_body.size() + size > m_request.maxBodySize) {
                        failTooLarge();
                        return;
                    }
                    m_remaining = size;
                    m_chunk = Chunk::data;
                }
                break;
            }
            case Chunk::data: {
                const qsizetype take = qsizetype(qMin<qint64>(m_remaining, rest.size()));
                if (take == 0) {
                    compact();
                    return;
                }
                if (!appendBody(rest.data(), take))
                    return;
                m_pos += take;
                m_remaining -= take;
                if (m_remaining == 0)
                    m_chunk = Chunk::dataEnd;
                break;
            }
            case Chunk::dataEnd:
                if (rest.startsWith("\r\n")) {
                    m_pos += 2;
                } else if (rest.startsWith('\n')) {
                    m_pos += 1;
                } else if (rest.isEmpty() || rest == "\r") {
                    compact();
                    return;
                } else {
                    failChunked();
                    return;
                }
                m_chunk = Chunk::size;
                break;
            case Chunk::trailer: {
                const qsizetype end = chunkLine(rest);
                if (end < 0)
                    return;
                const bool blank = end == 0 || (end == 1 && rest.at(0) == '\r');
                m_pos += end + 1;
                if (blank) {
                    complete();
                    return;
                }
                break;
            }
            }
        }
    }

    void onSocketError(QAbstractSocket::SocketError error)
    {
        if (m_done)
            return;
        if (error == QAbstractSocket::RemoteHostClosedError && m_stage == Stage::body
            && m_framing == Framing::untilClose) {
            // The end of a body that runs until the connection closes.
            complete();
            return;
        }
        if (m_reused && !m_replyStarted && !m_retried
            && (error == QAbstractSocket::RemoteHostClosedError || error == QAbstractSocket::NetworkError)) {
            // A kept connection that the server had closed meanwhile: nothing of a reply came
            // on it, so the request goes again on a new connection.
            m_retried = true;
            detach(false);
            connectNew();
            return;
        }
        const auto [code, text] = m_socket ? describe(error, *m_socket, m_host)
                                           : std::pair{QNetworkReply::RemoteHostClosedError, QStringLiteral("Connection closed")};
        fail(code, text);
    }

    void failTooLarge()
    {
        fail(QNetworkReply::OperationCanceledError, HttpClient::tooLargeText(m_request.maxBodySize));
    }

    void complete()
    {
        m_outcome.response.responded = true;
        m_outcome.response.body = std::move(m_body);
        // Reused only when the reply ended exactly where the next one would start.
        const bool reusable = !m_closes && m_pos == m_in.size() && m_socket
                              && m_socket->state() == QAbstractSocket::ConnectedState;
        detach(reusable);
        finish();
    }

    void fail(QNetworkReply::NetworkError error, const QString& text, bool timedOut = false)
    {
        if (m_done)
            return;
        HttpResponse& response = m_outcome.response;
        response = HttpResponse{};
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
        m_idleTimer.stop();
        t_running.removeOne(this);
        // Last: what awaited the exchange runs on from here.
        if (std::coroutine_handle<> waiter = std::exchange(m_waiter, {}))
            waiter.resume();
    }

    Request m_request;
    QString m_host;
    quint16 m_port = 80;
    QString m_key;
    QByteArray m_wire;
    QPointer<QTcpSocket> m_socket;
    bool m_reused = false;
    bool m_retried = false;
    bool m_replyStarted = false;
    // A read is queued for the next turn of the event loop.
    bool m_readQueued = false;
    Stage m_stage = Stage::head;
    Framing m_framing = Framing::none;
    Chunk m_chunk = Chunk::size;
    qint64 m_remaining = 0;
    int m_status = 0;
    bool m_http10 = false;
    qint64 m_contentLength = -1;
    bool m_chunked = false;
    bool m_otherCoding = false;
    bool m_closes = false;
    bool m_location = false;
    // Bytes read and not yet consumed from m_pos on (the head, the chunked framing).
    QByteArray m_in;
    qsizetype m_pos = 0;
    QByteArray m_body;
    Outcome m_outcome;
    QTimer m_headerTimer;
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
    if (!url.isValid() || url.scheme() != u"http" || url.host().isEmpty() || !url.userInfo().isEmpty())
        return false;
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

int idleConnections(const QString& host, int port)
{
    const ConnectionPool* pool = ConnectionPool::ofCurrentThread();
    return pool ? pool->idleCount(host + u':' + QString::number(port)) : 0;
}

} // namespace plainhttp
