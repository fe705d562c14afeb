/*
 * Answers HTTP requests on a loopback socket with replies set beforehand. Bytes from each
 * connection gather in a buffer of their own until a whole request is there; it is then recorded,
 * announced by a signal, matched to a reply and answered at once, after a delay or not at all.
 * Everything runs on signals and timers, so the event loop has to turn for a request to be taken
 * or a piece to be sent.
 */
#include "stubhttpserver.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QHostAddress>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>

namespace {
// The size of each piece of an endless body.
constexpr qsizetype kEndlessPiece = 16 * 1024;
} // namespace

StubHttpServer::StubHttpServer(QObject* parent)
    : QObject(parent)
{
    connect(&m_server, &QTcpServer::newConnection, this, &StubHttpServer::onNewConnection);
}

StubHttpServer::~StubHttpServer()
{
    m_server.close();
}

bool StubHttpServer::listen()
{
    // Calling it again while listening keeps the port already given out; port 0 lets the kernel
    // choose a free one.
    return m_server.isListening() || m_server.listen(QHostAddress::LocalHost, 0);
}

int StubHttpServer::port() const
{
    return m_server.serverPort();
}

QString StubHttpServer::url() const
{
    return QStringLiteral("http://127.0.0.1:%1/").arg(port());
}

// The required authorization, the keep-alive setting, the connection count and the open
// connections stay as they are.
void StubHttpServer::clear()
{
    m_requests.clear();
    m_fixed.clear();
    m_queued.clear();
    m_byBody.clear();
    m_default = StubReply{};
}

bool StubHttpServer::waitForRequests(int count, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    // Counts what is already recorded, so it returns at once when enough requests came earlier.
    // The short nested loops let the server work in this same thread, with the count looked at
    // again about every 10 ms.
    while (requestCount() < count && !deadline.hasExpired()) {
        QEventLoop loop;
        QTimer::singleShot(10, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return requestCount() >= count;
}

void StubHttpServer::closeConnections()
{
    // keys() gives a copy, so the disconnected handler may remove entries from the hash while this
    // loop runs.
    for (QTcpSocket* socket : m_buffers.keys())
        socket->disconnectFromHost();
}

void StubHttpServer::onNewConnection()
{
    // One signal may stand for several waiting connections, so all are taken.
    while (QTcpSocket* socket = m_server.nextPendingConnection()) {
        ++m_connectionCount;
        socket->setParent(this);
        m_buffers.insert(socket, {});
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            m_buffers.remove(socket);
            socket->deleteLater();
        });
    }
}

void StubHttpServer::onReadyRead(QTcpSocket* socket)
{
    QByteArray& buffer = m_buffers[socket];
    buffer += socket->readAll();
    // One read may hold part of a request or several. An incomplete one stays in the buffer and is
    // parsed again from its start when more bytes come.
    for (;;) {
        const qsizetype headerEnd = buffer.indexOf("\r\n\r\n");
        if (headerEnd < 0)
            return;
        const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
        RecordedRequest request;
        const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
        request.method = requestLine.value(0);
        request.path = requestLine.value(1);
        qsizetype contentLength = 0;
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines[i].trimmed();
            const qsizetype colon = line.indexOf(':');
            if (colon <= 0)
                continue;
            const QByteArray name = line.left(colon).trimmed().toLower();
            const QByteArray value = line.mid(colon + 1).trimmed();
            request.headers.insert(name, value);
            if (name == "content-length")
                contentLength = value.toLongLong();
        }
        // With the blank line found at 60 and a content length of 5, 69 bytes are needed. Without
        // that header the body counts as empty.
        if (buffer.size() < headerEnd + 4 + contentLength)
            return;
        request.body = buffer.mid(headerEnd + 4, contentLength);
        buffer.remove(0, headerEnd + 4 + contentLength);
        // Recorded before a reply is chosen, so requests refused with 401 or left hanging count
        // too.
        m_requests.append(request);
        Q_EMIT requestReceived(request);

        QByteArray path = request.path;
        if (const qsizetype query = path.indexOf('?'); query >= 0)
            path.truncate(query);
        // A refused request never reaches replyFor, so it uses up no queued reply.
        const StubReply reply = !m_authorization.isEmpty() && request.headers.value("authorization") != m_authorization
                                    ? StubReply::json(R"({"error":"unauthorized","status":401})", 401)
                                    : replyFor(path, request.body);
        if (reply.hang)
            return;
        if (reply.delayMs > 0) {
            // The peer may leave during the delay and its socket be deleted; the guarded pointer
            // is then null and nothing is written.
            QPointer<QTcpSocket> guarded(socket);
            QTimer::singleShot(reply.delayMs, this, [this, guarded, reply] {
                if (guarded)
                    respond(guarded, reply);
            });
        } else {
            respond(socket, reply);
        }
    }
}

// The first body rule that matches wins and leaves the queue untouched; then come the queue, the
// fixed reply and the default.
StubReply StubHttpServer::replyFor(const QByteArray& path, const QByteArray& body)
{
    for (const auto& [text, reply] : m_byBody.value(path)) {
        if (body.contains(text))
            return reply;
    }
    auto queued = m_queued.find(path);
    if (queued != m_queued.end() && !queued->isEmpty())
        return queued->dequeue();
    return m_fixed.value(path, m_default);
}

void StubHttpServer::respond(QTcpSocket* socket, const StubReply& reply)
{
    if (reply.delivery == StubReply::Delivery::raw) {
        sendInPieces(socket, reply);
        return;
    }
    // Only a whole reply can leave the connection ready for another request.
    const bool keepAlive = m_keepAlive && reply.delivery == StubReply::Delivery::whole;
    QByteArray response = "HTTP/1.1 " + QByteArray::number(reply.status) + " Stub\r\n";
    response += "Content-Type: " + reply.contentType + "\r\n";
    if (reply.delivery == StubReply::Delivery::pieces)
        response += "Transfer-Encoding: chunked\r\n";
    else
        response += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n";
    for (const auto& header : reply.headers)
        response += header.first + ": " + header.second + "\r\n";
    response += keepAlive ? "\r\n" : "Connection: close\r\n\r\n";
    switch (reply.delivery) {
    case StubReply::Delivery::whole:
        socket->write(response + reply.body);
        // Qt sends what is still waiting to be written before it closes.
        if (!keepAlive)
            socket->disconnectFromHost();
        break;
    case StubReply::Delivery::stallAfterHeaders:
        socket->write(response);
        break;
    case StubReply::Delivery::pieces:
        socket->write(response);
        sendInPieces(socket, reply);
        break;
    case StubReply::Delivery::raw:
        break;
    }
}

void StubHttpServer::sendInPieces(QTcpSocket* socket, const StubReply& reply)
{
    QList<QByteArray> pieces;
    if (!reply.endless) {
        const int count = std::max(1, reply.pieces);
        // Rounded up so that no more than `count` pieces result: 10 bytes in 3 pieces give 4, 4
        // and 2.
        const qsizetype size = (reply.body.size() + count - 1) / count;
        for (qsizetype at = 0; at < reply.body.size(); at += size)
            pieces.append(reply.body.mid(at, size));
    }
    const bool raw = reply.delivery == StubReply::Delivery::raw;
    const auto chunk = [raw](const QByteArray& data) -> QByteArray {
        // A chunk is its size in hexadecimal, then the data: 16384 bytes start with "4000".
        return raw ? data : QByteArray::number(data.size(), 16) + "\r\n" + data + "\r\n";
    };
    // The timer belongs to the socket: it ends when the peer goes.
    auto* timer = new QTimer(socket);
    const bool endless = reply.endless;
    QObject::connect(timer, &QTimer::timeout, socket, [socket, timer, pieces, endless, raw, chunk]() mutable {
        if (endless) {
            // As a real server, it writes no faster than the peer reads: what the peer has
            // not taken yet stays below a few pieces, so that the server's own buffer never
            // counts in what a test measures of the peer.
            if (socket->bytesToWrite() < kEndlessPiece * 4)
                socket->write(chunk(QByteArray(kEndlessPiece, ' ')));
            return;
        }
        // The end takes a tick of its own: 3 pieces 20 ms apart leave at about 20, 40 and 60 ms,
        // and the connection ends at about 80.
        if (pieces.isEmpty()) {
            timer->stop();
            if (!raw)
                socket->write("0\r\n\r\n");
            socket->disconnectFromHost();
            return;
        }
        socket->write(chunk(pieces.takeFirst()));
    });
    timer->start(reply.pieceIntervalMs);
}
