// The HTTP client: a request ends once, however it ends, a body without end is cut off
// within its limit and a reply that drips at its total limit, through Qt's layer and through
// the own connections that "http" and "https" addresses without a proxy take; those are kept
// between requests (per certificate policy over TLS) and replaced when the server has closed
// them, read every framing of HTTP/1.1, leave redirections and proxies to Qt's layer, end on
// demand, and refuse header values that would break their line.
#include "applicationproxy.h"
#include "awaittask.h"
#include "testmain.h"

#include "rcloneserver.h"
#include "stubhttpserver.h"

#include "rclone/httpclient.h"
#include "rclone/plainhttp.h"
#include "rclone/replybudget.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QTest>

#include <qcoro/qcorotask.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

namespace {

// Answers one request with a chunked body that never ends, written as fast as the socket
// takes it, until the client goes or the server is destroyed. Counts what it sent.
class EndlessServer {
public:
    EndlessServer()
    {
        m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(m_listener, reinterpret_cast<sockaddr*>(&address), length) != 0 || ::listen(m_listener, 1) != 0
            || ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return;
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this] { serve(); });
    }
    ~EndlessServer()
    {
        m_stop = true;
        ::shutdown(m_listener, SHUT_RDWR);
        if (const int client = m_client; client >= 0)
            ::shutdown(client, SHUT_RDWR);
        if (m_thread.joinable())
            m_thread.join();
        ::close(m_listener);
    }
    EndlessServer(const EndlessServer&) = delete;
    EndlessServer& operator=(const EndlessServer&) = delete;

    QString url() const { return QStringLiteral("http://127.0.0.1:%1/operations/list").arg(m_port); }
    int port() const { return m_port; }
    qint64 sent() const { return m_sent; }

private:
    void serve()
    {
        const int client = ::accept(m_listener, nullptr, nullptr);
        if (client < 0)
            return;
        m_client = client;
        stream(client);
        m_client = -1;
        ::close(client);
    }
    void stream(int client)
    {
        // The request's headers; its small body is never read.
        QByteArray request;
        char buffer[4096];
        while (!request.contains("\r\n\r\n")) {
            const ssize_t got = ::recv(client, buffer, sizeof buffer, 0);
            if (got <= 0)
                return;
            request.append(buffer, got);
        }
        if (!sendAll(client, "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n"
                             "8\r\n{\"list\":\r\n"))
            return;
        const QByteArray chunk = QByteArray::number(kChunk, 16) + "\r\n" + QByteArray(kChunk, ' ') + "\r\n";
        while (!m_stop && sendAll(client, chunk)) {
        }
    }
    bool sendAll(int client, const QByteArray& data)
    {
        for (qsizetype at = 0; at < data.size();) {
            const ssize_t written = ::send(client, data.constData() + at, size_t(data.size() - at), MSG_NOSIGNAL);
            if (written <= 0)
                return false;
            at += written;
            m_sent += written;
        }
        return true;
    }

    static constexpr int kChunk = 64 * 1024;
    int m_listener = -1;
    quint16 m_port = 0;
    std::atomic<int> m_client{-1};
    std::atomic<bool> m_stop{false};
    std::atomic<qint64> m_sent{0};
    std::thread m_thread;
};

// The request's reply, once the request has gone to Qt's layer (after the check of the
// listener it reaches, which is asked off this thread); none when it does not within a while.
QNetworkReply* replyTo(const QString& url)
{
    QNetworkReply* reply = nullptr;
    (void)QTest::qWaitFor(
        [&] {
            for (QNetworkReply* candidate : QCoreApplication::instance()->findChildren<QNetworkReply*>()) {
                if (candidate->url() == QUrl(url))
                    reply = candidate;
            }
            return reply != nullptr;
        },
        10000);
    return reply;
}

const HttpHeaders kJson{{QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/json")}};

// An address that is never reached: requests to it go to the proxy set for the application.
const QString kBehindProxy = QStringLiteral("http://rclone.invalid:5572");


} // namespace

class TestHttpClient : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<StubHttpServer> m_stub;
    int m_port = 0;

    QCoro::Task<HttpResponse> postLater(HttpClient& client, const QString& url, HttpHeaders headers = kJson)
    {
        return client.send(QByteArrayLiteral("POST"), url, std::move(headers), QByteArrayLiteral("{}"),
                           std::chrono::milliseconds(5s));
    }

    HttpResponse post(const QString& path, HttpHeaders headers = kJson)
    {
        HttpClient client(false, nullptr);
        return QCoro::waitFor(postLater(client, m_stub->url() + path, std::move(headers)));
    }

    int kept() const { return plainhttp::idleConnections(QStringLiteral("127.0.0.1"), m_port); }

private Q_SLOTS:
    void init()
    {
        m_stub = std::make_unique<StubHttpServer>();
        QVERIFY(m_stub->listen());
        m_port = m_stub->port();
    }

    void cleanup()
    {
        m_stub.reset();
        QTRY_COMPARE(kept(), 0);
    }

    // One after the other, requests to a server that keeps its connections open share one;
    // requests at once take one each, and all are kept for the next.
    void connectionsAreKept()
    {
        m_stub->setKeepAlive(true);
        m_stub->setDefaultReply(StubReply::json(R"({"n":1})"));
        for (int i = 0; i < 4; ++i) {
            const HttpResponse response = post(QStringLiteral("core/version"));
            QVERIFY(response.responded);
            QCOMPARE(response.statusCode, 200);
            QCOMPARE(response.body, QByteArray(R"({"n":1})"));
            QCOMPARE(response.contentType, QByteArray("application/json"));
        }
        QCOMPARE(m_stub->connectionCount(), 1);
        QCOMPARE(kept(), 1);

        HttpClient first(false, nullptr), second(false, nullptr), third(false, nullptr);
        const QString url = m_stub->url() + QStringLiteral("core/stats");
        auto a = postLater(first, url);
        auto b = postLater(second, url);
        auto c = postLater(third, url);
        for (auto* task : {&a, &b, &c})
            QCOMPARE(QCoro::waitFor(std::move(*task)).statusCode, 200);
        QCOMPARE(m_stub->connectionCount(), 3);
        QCOMPARE(kept(), 3);
        QCOMPARE(m_stub->requestCount(), 7);
    }

    // A kept connection that the server has closed is replaced and the request sent once
    // more, whether the close was noticed before the request or only by the request itself.
    void closedConnectionIsReplaced_data()
    {
        QTest::addColumn<bool>("noticedBefore");
        QTest::newRow("noticed before the request") << true;
        QTest::newRow("found by the request") << false;
    }

    void closedConnectionIsReplaced()
    {
        QFETCH(bool, noticedBefore);
        m_stub->setKeepAlive(true);
        QCOMPARE(post(QStringLiteral("core/version")).statusCode, 200);
        QCOMPARE(kept(), 1);
        m_stub->closeConnections();
        if (noticedBefore)
            QTRY_COMPARE(kept(), 0);
        const HttpResponse response = post(QStringLiteral("core/version"));
        QVERIFY2(response.responded, qPrintable(response.errorText));
        QCOMPARE(response.statusCode, 200);
        QCOMPARE(m_stub->connectionCount(), 2);
        QCOMPARE(m_stub->requestCount(), 2);
    }

    // The ways a reply may be framed, and replies that are not HTTP or end too early.
    void replyFramings_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<int>("pieces");
        QTest::addColumn<int>("status");  // 0: no reply
        QTest::addColumn<QByteArray>("reason");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("error");

        QTest::newRow("length") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 7\r\n\r\n{\"a\":1}") << 1 << 200
                                << QByteArray("OK") << QByteArray(R"({"a":1})") << "";
        QTest::newRow("chunked, in pieces, extension and trailer")
            << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3;x=y\r\n{\"a\r\n4\r\n\":1}\r\n0\r\nX-T: 1\r\n\r\n")
            << 9 << 200 << QByteArray("OK") << QByteArray(R"({"a":1})") << "";
        QTest::newRow("up to the end of the connection")
            << QByteArray("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n\r\n{\"a\":1}") << 3 << 200
            << QByteArray("OK") << QByteArray(R"({"a":1})") << "";
        // Bodies larger than a read turn and than the first room given to a body of unknown
        // length: every byte in its place.
        QByteArray large(3 * 1024 * 1024 + 17, Qt::Uninitialized);
        for (qsizetype i = 0; i < large.size(); ++i)
            large[i] = char('a' + (i * 7 + i / 4093) % 26);
        QByteArray chunked("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n");
        for (qsizetype at = 0; at < large.size();) {
            const qsizetype size = qMin<qsizetype>(at % 3 == 0 ? 4096 : 70001, large.size() - at);
            chunked += QByteArray::number(size, 16) + "\r\n" + large.mid(at, size) + "\r\n";
            at += size;
        }
        chunked += "0\r\n\r\n";
        QTest::newRow("large, chunked") << chunked << 7 << 200 << QByteArray("OK") << large << "";
        QTest::newRow("large, up to the end of the connection")
            << QByteArray("HTTP/1.1 200 OK\r\n\r\n") + large << 7 << 200 << QByteArray("OK") << large << "";
        QTest::newRow("large, length")
            << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: ") + QByteArray::number(large.size()) + "\r\n\r\n" + large
            << 7 << 200 << QByteArray("OK") << large << "";
        QTest::newRow("HTTP/1.0") << QByteArray("HTTP/1.0 404 Not Found\r\nContent-Length: 2\r\n\r\n{}") << 1 << 404
                                  << QByteArray("Not Found") << QByteArray("{}") << "";
        QTest::newRow("no content") << QByteArray("HTTP/1.1 204 No Content\r\n\r\n") << 1 << 204
                                    << QByteArray("No Content") << QByteArray() << "";
        QTest::newRow("interim answer first")
            << QByteArray("HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\n{}") << 2 << 200
            << QByteArray("OK") << QByteArray("{}") << "";
        QTest::newRow("head in pieces, bare line feeds")
            << QByteArray("HTTP/1.1 500 Internal Server Error\nContent-Length: 2\n\n{}") << 11 << 500
            << QByteArray("Internal Server Error") << QByteArray("{}") << "";
        QTest::newRow("not HTTP") << QByteArray("SSH-2.0-OpenSSH_9.2\r\n\r\n") << 1 << 0 << QByteArray() << QByteArray()
                                  << "The server's reply is not HTTP";
        QTest::newRow("body cut off") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n{}") << 1 << 0
                                      << QByteArray() << QByteArray() << "Connection closed";
        QTest::newRow("chunk size not a number")
            << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n{}\r\n0\r\n\r\n") << 1 << 0
            << QByteArray() << QByteArray() << "The reply's chunked encoding is invalid";
        // A chunk size that no body can reach, after a first chunk; a size line longer than
        // any such line, refused also when it arrives whole.
        QTest::newRow("chunk size past any length")
            << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n1\r\n{\r\n7fffffffffffffff\r\n}\r\n0\r\n\r\n")
            << 1 << 0 << QByteArray() << QByteArray() << HttpClient::tooLargeText(HttpClient::kDefaultMaxBodySize);
        QTest::newRow("chunk size line too long")
            << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n") + QByteArray(9000, '0')
                   + "2\r\n{}\r\n0\r\n\r\n"
            << 1 << 0 << QByteArray() << QByteArray() << "The reply's chunked encoding is invalid";
        QTest::newRow("two lengths") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 2\r\nContent-Length: 3\r\n\r\n{}")
                                     << 1 << 0 << QByteArray() << QByteArray() << "The reply's length is invalid";
    }

    void replyFramings()
    {
        QFETCH(QByteArray, reply);
        QFETCH(int, pieces);
        QFETCH(int, status);
        QFETCH(QByteArray, reason);
        QFETCH(QByteArray, body);
        QFETCH(QString, error);
        m_stub->setDefaultReply(StubReply::rawReply(reply, pieces, 5));
        const HttpResponse response = post(QStringLiteral("x"));
        QCOMPARE(response.errorText, error);
        QCOMPARE(response.responded, status != 0);
        QCOMPARE(response.statusCode, status);
        QCOMPARE(response.reasonPhrase, reason);
        QCOMPARE(response.body, body);
    }

    // Over TLS (a real rclone with a self-signed certificate): a client that accepts any
    // certificate is answered, one request after the other on one kept connection; one that
    // verifies certificates fails the handshake as Qt's layer does, and never takes the
    // connection kept for the other policy.
    void tlsConnectionsKeepTheirCertificatePolicy()
    {
        RcloneServer rclone(RcloneServer::User::thisUser, RcloneServer::Transport::tls);
        QString error;
        QVERIFY2(rclone.start(&error), qPrintable(error));
        const QString url = rclone.url() + QStringLiteral("core/version");
        const HttpHeaders headers{{QByteArrayLiteral("Authorization"),
                                   "Basic " + (rclone.user() + u':' + rclone.password()).toUtf8().toBase64()}};
        const auto kept = [&rclone](bool acceptAny) {
            return plainhttp::idleConnections(QStringLiteral("127.0.0.1"), rclone.port(), QStringLiteral("https"), acceptAny);
        };
        HttpClient accepting(true, nullptr);
        for (int i = 0; i < 3; ++i) {
            const HttpResponse response = QCoro::waitFor(postLater(accepting, url, headers));
            QVERIFY2(response.responded, qPrintable(response.errorText));
            QCOMPARE(response.statusCode, 200);
            QVERIFY(response.body.contains("\"version\""));
            QCOMPARE(kept(true), 1);
        }

        HttpClient verifying(false, nullptr);
        const HttpResponse refused = QCoro::waitFor(postLater(verifying, url, headers));
        QVERIFY(!refused.responded);
        QCOMPARE(refused.error, QNetworkReply::SslHandshakeFailedError);
        QVERIFY2(refused.errorText.startsWith(QLatin1String("SSL handshake failed: ")), qPrintable(refused.errorText));
        QCOMPARE(kept(false), 0);
        QCOMPARE(kept(true), 1);
    }

    // A redirection is followed by Qt's layer, as before; a proxy set for the application is
    // used as before.
    void redirectionsAndProxiesStayWithQt()
    {
        m_stub->setReply("/old", StubReply::rawReply("HTTP/1.1 307 Temporary Redirect\r\nLocation: /new\r\n"
                                                     "Content-Length: 0\r\n\r\n"));
        m_stub->setReply("/new", StubReply::json(R"({"moved":true})"));
        const HttpResponse moved = post(QStringLiteral("old"));
        QCOMPARE(moved.statusCode, 200);
        QCOMPARE(moved.body, QByteArray(R"({"moved":true})"));
        QCOMPARE(m_stub->lastRequest().path, QByteArray("/new"));
        QCOMPARE(m_stub->lastRequest().body, QByteArray("{}"));

        // The stub as the proxy: the request names the whole address, which is never reached.
        const ProxyForApplication proxy(m_stub->port());
        HttpClient client(false, nullptr);
        const HttpResponse proxied = QCoro::waitFor(postLater(client, kBehindProxy + QStringLiteral("/core/version")));
        QCOMPARE(proxied.statusCode, 200);
        QCOMPARE(m_stub->lastRequest().path, (kBehindProxy + QStringLiteral("/core/version")).toLatin1());
    }

    // A request still under way ends as a failed request when the running requests are
    // ended (as when the application quits).
    void runningRequestsEndOnDemand()
    {
        m_stub->setDefaultReply(StubReply::hanging());
        HttpClient client(false, nullptr);
        auto task = client.send(QByteArrayLiteral("POST"), m_stub->url() + QStringLiteral("x"), kJson,
                                QByteArrayLiteral("{}"), std::nullopt);
        QVERIFY(m_stub->waitForRequests(1));
        HttpClient::abortRunningRequests();
        const HttpResponse response = QCoro::waitFor(std::move(task));
        QVERIFY(!response.responded);
        QCOMPARE(response.errorText, QStringLiteral("Operation canceled"));
    }

    // A reply that keeps coming a byte at a time, never pausing as long as the idle limit,
    // ends at the request's total limit as timed out; a reply whole within it is read. On a
    // plain connection and through Qt's layer (behind a proxy) alike.
    void dripEndsAtTheTotalLimit_data()
    {
        QTest::addColumn<bool>("behindProxy");
        QTest::newRow("plain connection") << false;
        QTest::newRow("Qt's layer") << true;
    }

    void dripEndsAtTheTotalLimit()
    {
        QFETCH(bool, behindProxy);
        const QByteArray body = "{\"pad\":\"" + QByteArray(200, 'x') + "\"}";
        std::unique_ptr<ProxyForApplication> proxy;
        QString base = m_stub->url();
        // The stub, as a proxy, sees the whole address as the request's target.
        QByteArray target;
        if (behindProxy) {
            proxy = std::make_unique<ProxyForApplication>(m_port);
            base = kBehindProxy + u'/';
            target = kBehindProxy.toLatin1();
        }
        // Some ten seconds in all, a byte every 50 ms.
        m_stub->setReply(target + "/job/status", StubReply::inPieces(body, int(body.size()), 50));
        m_stub->setReply(target + "/core/version", StubReply::json(body));
        HttpClient client(false, nullptr);
        client.setTransferIdleLimit(2s);
        QElapsedTimer timer;
        timer.start();
        const HttpResponse dripped = awaitTask(client.send(QByteArrayLiteral("POST"), base + QStringLiteral("job/status"),
                                                           kJson, QByteArrayLiteral("{}"), 5s, 600ms));
        const qint64 elapsed = timer.elapsed();
        QVERIFY(!dripped.responded);
        QVERIFY(dripped.timedOut);
        QCOMPARE(dripped.errorText, QStringLiteral("Request timed out: no whole reply within 600 ms"));
        // A coarse timer may fire up to 5 % early.
        QVERIFY2(elapsed >= 540 && elapsed < 5000, qPrintable(QString::number(elapsed)));

        const HttpResponse whole = awaitTask(client.send(QByteArrayLiteral("POST"), base + QStringLiteral("core/version"),
                                                         kJson, QByteArrayLiteral("{}"), 5s, 600ms));
        QCOMPARE(whole.statusCode, 200);
        QCOMPARE(whole.body, body);
    }

    // A header value that would end its line early (and so add headers of its own) is
    // refused before anything is sent.
    void headerBreakingItsLineIsRefused()
    {
        const HttpResponse response =
            post(QStringLiteral("x"), {{QByteArrayLiteral("Authorization"), QByteArrayLiteral("Basic a\r\nX-Evil: 1")}});
        QVERIFY(!response.responded);
        QCOMPARE(response.errorText, QStringLiteral("Invalid request header"));
        QCOMPARE(m_stub->requestCount(), 0);
    }
    // A body without end, sent as fast as the socket takes it while the event loop, which
    // takes the body, is kept busy: the request fails as too large before twice the limit
    // has been sent, so no more than that ever reached the application; on a plain
    // connection and through Qt's layer (behind a proxy) alike.
    void endlessBodyStaysWithinItsLimit_data()
    {
        QTest::addColumn<bool>("behindProxy");
        QTest::newRow("plain connection") << false;
        QTest::newRow("Qt's layer") << true;
    }

    void endlessBodyStaysWithinItsLimit()
    {
        QFETCH(bool, behindProxy);
        constexpr qint64 kLimit = qint64(16) << 20;
        EndlessServer server;
        std::unique_ptr<ProxyForApplication> proxy;
        QString url = server.url();
        if (behindProxy) {
            proxy = std::make_unique<ProxyForApplication>(server.port());
            url = kBehindProxy + QStringLiteral("/operations/list");
        }
        HttpClient client(false, nullptr);
        client.setMaxBodySize(kLimit);
        auto request = client.send(QByteArrayLiteral("POST"), url, {}, QByteArray("{}"), 30s);
        qint64 taken = -1;
        if (behindProxy) {
            QNetworkReply* reply = replyTo(url);
            QVERIFY(reply);
            QObject::connect(reply, &QNetworkReply::downloadProgress, reply,
                             [&taken](qint64 received) { taken = received; });
        }
        // The request's body goes out through this thread's event loop.
        QVERIFY(QTest::qWaitFor([&] { return server.sent() > 0; }, 10000));

        // Busy: no event is handled until the server can send no more (it waits for the
        // client) or has sent twice the limit.
        qint64 last = -1;
        int still = 0;
        while (server.sent() < 2 * kLimit && still < 10) {
            std::this_thread::sleep_for(30ms);
            still = server.sent() == last ? still + 1 : 0;
            last = server.sent();
        }
        const qint64 sentWhileBusy = server.sent();

        const HttpResponse response = awaitTask(std::move(request));
        const QString figures = QStringLiteral("sent while busy %1, sent %2, taken %3")
                                    .arg(sentWhileBusy).arg(server.sent()).arg(taken);
        qInfo("%s", qPrintable(figures));
        QVERIFY(!response.responded);
        QCOMPARE(response.errorText, QStringLiteral("Reply too large: more than 16 MiB"));
        if (behindProxy)
            QVERIFY2(taken > kLimit && taken < 2 * kLimit, qPrintable(figures));
        QVERIFY2(server.sent() < 2 * kLimit, qPrintable(figures));
    }

    // Bodies that never end, received at once, take their bytes from one budget: the one
    // whose growth would take them past it together fails as too large,
    // and the others go on to their own limits; a request sent meanwhile and one sent after
    // are answered, and every byte taken is given back. On a plain connection and through
    // Qt's layer alike.
    void bodiesTogetherStayWithinTheReplyBudget_data()
    {
        QTest::addColumn<bool>("behindProxy");
        QTest::newRow("plain connection") << false;
        QTest::newRow("Qt's layer") << true;
    }

    void bodiesTogetherStayWithinTheReplyBudget()
    {
        QFETCH(bool, behindProxy);
        constexpr qint64 kLimit = qint64(2) << 20;
        const auto budget = std::make_shared<ReplyBudget>(qint64(3) << 20);
        std::unique_ptr<ProxyForApplication> proxy;
        QString base = m_stub->url();
        base.chop(1);
        if (behindProxy) {
            proxy = std::make_unique<ProxyForApplication>(m_port);
            base = kBehindProxy;
        }
        // The stub, as a proxy, sees the whole address as the request's target.
        const QByteArray versionPath = (behindProxy ? base.toLatin1() : QByteArray()) + "/core/version";
        m_stub->setDefaultReply(StubReply::endlessBody());
        m_stub->setReply(versionPath, StubReply::json(R"({"version":"v1.60.1"})"));

        std::vector<std::unique_ptr<HttpClient>> clients;
        std::vector<QCoro::Task<HttpResponse>> listings;
        for (int i = 0; i < 3; ++i) {
            clients.push_back(std::make_unique<HttpClient>(false, budget));
            clients.back()->setMaxBodySize(kLimit);
            listings.push_back(postLater(*clients.back(), base + QStringLiteral("/operations/list")));
        }
        QVERIFY(m_stub->waitForRequests(3));
        HttpClient small(false, budget);
        const HttpResponse meanwhile = QCoro::waitFor(postLater(small, base + QStringLiteral("/core/version")));
        QVERIFY2(meanwhile.responded, qPrintable(meanwhile.errorText));
        QCOMPARE(meanwhile.body, QByteArray(R"({"version":"v1.60.1"})"));

        int overBudget = 0;
        for (QCoro::Task<HttpResponse>& listing : listings) {
            const HttpResponse response = awaitTask(std::move(listing));
            QVERIFY(!response.responded);
            QVERIFY2(response.errorText == HttpClient::overBudgetText(budget->limit())
                         || response.errorText == HttpClient::tooLargeText(kLimit),
                     qPrintable(response.errorText));
            if (response.errorText == HttpClient::overBudgetText(budget->limit()))
                ++overBudget;
        }
        QVERIFY(overBudget >= 1);
        QCOMPARE(budget->inUse(), 0);
        const HttpResponse after = QCoro::waitFor(postLater(small, base + QStringLiteral("/core/version")));
        QVERIFY2(after.responded, qPrintable(after.errorText));
        QCOMPARE(budget->inUse(), 0);
    }

    // Qt's layer: a request that has failed waits only for its end, queued behind the failure. Ending the
    // running requests then, as the application's end does, leaves it the end it has: it is
    // not aborted a second time, and its answer is the server's.
    void failedRequestIsNotEndedTwice()
    {
        StubHttpServer stub;
        QVERIFY(stub.listen());
        stub.setDefaultReply(StubReply::json(R"({"error":"no such remote"})", 500));
        QTest::failOnWarning(QRegularExpression(QStringLiteral("must only be called once")));
        // Qt's layer: the stub as the proxy.
        const ProxyForApplication proxy(stub.port());
        HttpClient client(false, nullptr);
        const QString url = kBehindProxy + QStringLiteral("/config/get");
        auto request = client.send(QByteArrayLiteral("POST"), url, {}, QByteArray("{}"), 10s);
        QNetworkReply* reply = replyTo(url);
        QVERIFY(reply);
        bool failed = false;
        QObject::connect(reply, &QNetworkReply::errorOccurred, reply, [&failed] {
            failed = true;
            HttpClient::abortRunningRequests();
        });

        const HttpResponse response = awaitTask(std::move(request));
        QVERIFY(failed);
        QVERIFY(response.responded);
        QCOMPARE(response.statusCode, 500);
        QCOMPARE(response.body, QByteArray(R"({"error":"no such remote"})"));
    }
};

NIMBARA_TEST_GUILESS_MAIN(TestHttpClient)
#include "tst_httpclient.moc"
