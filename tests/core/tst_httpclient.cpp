// HttpClient on plain "http" addresses: connections kept between requests and replaced when
// the server has closed them, the reply framings of HTTP/1.1, redirections and proxies left
// to Qt's layer, requests ended on demand, and header values that would break their line.
#include "rclone/httpclient.h"
#include "rclone/plainhttp.h"
#include "stubhttpserver.h"
#include "testmain.h"

#include <QNetworkProxy>
#include <QTest>

#include <qcoro/qcorotask.h>

#include <memory>

using namespace std::chrono_literals;

namespace {

const HttpHeaders kJson{{QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/json")}};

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
        HttpClient client(false);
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

        HttpClient first(false), second(false), third(false);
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
        QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"),
                                                         quint16(m_stub->port())));
        HttpClient client(false);
        const HttpResponse proxied =
            QCoro::waitFor(postLater(client, QStringLiteral("http://rclone.invalid:5572/core/version")));
        QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::NoProxy));
        QCOMPARE(proxied.statusCode, 200);
        QCOMPARE(m_stub->lastRequest().path, QByteArray("http://rclone.invalid:5572/core/version"));
    }

    // A request still under way ends as a failed request when the running requests are
    // ended (as when the application quits).
    void runningRequestsEndOnDemand()
    {
        m_stub->setDefaultReply(StubReply::hanging());
        HttpClient client(false);
        auto task = client.send(QByteArrayLiteral("POST"), m_stub->url() + QStringLiteral("x"), kJson,
                                QByteArrayLiteral("{}"), std::nullopt);
        QVERIFY(m_stub->waitForRequests(1));
        HttpClient::abortRunningRequests();
        const HttpResponse response = QCoro::waitFor(std::move(task));
        QVERIFY(!response.responded);
        QCOMPARE(response.errorText, QStringLiteral("Operation canceled"));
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
};

NIMBARA_TEST_GUILESS_MAIN(TestHttpClient)
#include "tst_httpclient.moc"
