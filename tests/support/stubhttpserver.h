#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QQueue>
#include <QTcpServer>

class QTcpSocket;

// What the stub answers to one request.
struct StubReply {
    // How the body follows the headers: whole with its length; not at all (the headers
    // announce it and the connection stays open); in pieces of the chunked encoding,
    // `pieceIntervalMs` apart, with filler pieces without end when `endless`; or `body` is the
    // whole reply, status line and headers included, written as it is in `pieces` pieces and
    // followed by the end of the connection.
    enum class Delivery { whole, stallAfterHeaders, pieces, raw };

    int status = 200;
    QByteArray body = "{}";
    QByteArray contentType = "application/json";
    bool hang = false;      // read the request, never answer
    int delayMs = 0;        // answer after this delay
    QList<QPair<QByteArray, QByteArray>> headers;
    Delivery delivery = Delivery::whole;
    int pieces = 1;
    int pieceIntervalMs = 0;
    bool endless = false;

    static StubReply json(const QByteArray& body, int status = 200)
    {
        StubReply r;
        r.status = status;
        r.body = body;
        return r;
    }
    static StubReply hanging() { StubReply r; r.hang = true; return r; }
    // Headers announcing `body`, then nothing.
    static StubReply stalledAfterHeaders(const QByteArray& body = "{}")
    {
        StubReply r = json(body);
        r.delivery = Delivery::stallAfterHeaders;
        return r;
    }
    // A body that never ends: a 16 KiB piece every millisecond while the peer keeps up.
    static StubReply endlessBody()
    {
        StubReply r;
        r.delivery = Delivery::pieces;
        r.endless = true;
        r.pieceIntervalMs = 1;
        return r;
    }
    // A whole JSON object of `size` bytes (at least 10), its length announced.
    static StubReply oversized(qsizetype size)
    {
        return json("{\"pad\":\"" + QByteArray(size - 10, 'x') + "\"}");
    }
    // `reply` written as it is, in `count` pieces `intervalMs` apart; then the connection ends.
    static StubReply rawReply(const QByteArray& reply, int count = 1, int intervalMs = 0)
    {
        StubReply r;
        r.body = reply;
        r.delivery = Delivery::raw;
        r.pieces = count;
        r.pieceIntervalMs = intervalMs;
        return r;
    }
    // `body` in `count` pieces, `intervalMs` apart.
    static StubReply inPieces(const QByteArray& body, int count, int intervalMs)
    {
        StubReply r = json(body);
        r.delivery = Delivery::pieces;
        r.pieces = count;
        r.pieceIntervalMs = intervalMs;
        return r;
    }
};

struct RecordedRequest {
    QByteArray method;
    QByteArray path;    // the request target, query included
    QMap<QByteArray, QByteArray> headers;  // lower-case names
    QByteArray body;
};

// A loopback HTTP/1.1 server (port chosen by the kernel) for what the real rclone will not
// do on demand: chosen statuses, hangs, malformed or oversized replies, bodies that stall or
// never end. Records every request.
class StubHttpServer : public QObject {
    Q_OBJECT
public:
    explicit StubHttpServer(QObject* parent = nullptr);
    ~StubHttpServer() override;

    bool listen();
    // Takes no more connections (those open stay).
    void stopListening() { m_server.close(); }
    int port() const;
    QString url() const;  // "http://127.0.0.1:<port>/"

    // Reply for requests without a more specific one.
    void setDefaultReply(const StubReply& reply) { m_default = reply; }
    // Reply for every request to `path` ("/core/version"; the query is ignored).
    void setReply(const QByteArray& path, const StubReply& reply) { m_fixed.insert(path, reply); }
    // Reply for every request to `path` whose body contains `text`, before any other reply;
    // it replaces the reply set before for the same path and text.
    void setReplyForBody(const QByteArray& path, const QByteArray& text, const StubReply& reply)
    {
        auto& rules = m_byBody[path];
        for (auto& rule : rules) {
            if (rule.first == text) {
                rule.second = reply;
                return;
            }
        }
        rules.append({text, reply});
    }
    // Answers 401 to every request whose Authorization header is not `authorization` (as a
    // server with an account does); empty: every request is answered.
    void setRequiredAuthorization(const QByteArray& authorization) { m_authorization = authorization; }
    // Replies used once each, in order, before the fixed or default reply.
    void enqueueReply(const QByteArray& path, const StubReply& reply) { m_queued[path].enqueue(reply); }

    QList<RecordedRequest> requests() const { return m_requests; }
    RecordedRequest lastRequest() const { return m_requests.isEmpty() ? RecordedRequest{} : m_requests.last(); }
    int requestCount() const { return int(m_requests.size()); }
    void clear();
    // Forgets the recorded requests and keeps the replies.
    void clearRequests() { m_requests.clear(); }
    // Runs the event loop until `count` requests have arrived or the time is up.
    bool waitForRequests(int count, int timeoutMs = 5000);

    // Whole replies keep their connection open for the next request (HTTP/1.1 keep-alive)
    // instead of ending it.
    void setKeepAlive(bool keepAlive) { m_keepAlive = keepAlive; }
    // The connections accepted so far.
    int connectionCount() const { return m_connectionCount; }
    // Ends every open connection from the server's side.
    void closeConnections();

Q_SIGNALS:
    void requestReceived(const RecordedRequest& request);

private:
    void onNewConnection();
    void onReadyRead(QTcpSocket* socket);
    void respond(QTcpSocket* socket, const StubReply& reply);
    void sendInPieces(QTcpSocket* socket, const StubReply& reply);
    StubReply replyFor(const QByteArray& path, const QByteArray& body);

    QTcpServer m_server;
    StubReply m_default;
    QHash<QByteArray, StubReply> m_fixed;
    QHash<QByteArray, QList<QPair<QByteArray, StubReply>>> m_byBody;
    QHash<QByteArray, QQueue<StubReply>> m_queued;
    QList<RecordedRequest> m_requests;
    QHash<QTcpSocket*, QByteArray> m_buffers;
    QByteArray m_authorization;
    bool m_keepAlive = false;
    int m_connectionCount = 0;
};
