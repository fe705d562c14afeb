// The HTTP client's handling of a request's end: a request ends once, however it ends, and
// a body without end is cut off within its limit.
#include "awaittask.h"
#include "testmain.h"

#include "stubhttpserver.h"

#include "rclone/httpclient.h"

#include <QCoreApplication>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QTest>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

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

// The request's reply, once the request is under way.
QNetworkReply* replyTo(const QString& url)
{
    QNetworkReply* reply = nullptr;
    for (QNetworkReply* candidate : QCoreApplication::instance()->findChildren<QNetworkReply*>()) {
        if (candidate->url() == QUrl(url))
            reply = candidate;
    }
    return reply;
}

} // namespace

class TestHttpClient : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // A body without end, sent as fast as the socket takes it while the event loop, which
    // takes the body, is kept busy: the request fails as too large before twice the limit
    // has been sent, so no more than that ever reached the application.
    void endlessBodyStaysWithinItsLimit()
    {
        constexpr qint64 kLimit = qint64(16) << 20;
        EndlessServer server;
        HttpClient client(false);
        client.setMaxBodySize(kLimit);
        auto request = client.send(QByteArrayLiteral("POST"), server.url(), {}, QByteArray("{}"), 30s);
        QNetworkReply* reply = replyTo(server.url());
        QVERIFY(reply);
        qint64 taken = 0;
        QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [&taken](qint64 received) { taken = received; });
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
        QVERIFY2(taken > kLimit && taken < 2 * kLimit, qPrintable(figures));
        QVERIFY2(server.sent() < 2 * kLimit, qPrintable(figures));
    }

    // A request that has failed waits only for its end, queued behind the failure. Ending the
    // running requests then, as the application's end does, leaves it the end it has: it is
    // not aborted a second time, and its answer is the server's.
    void failedRequestIsNotEndedTwice()
    {
        StubHttpServer stub;
        QVERIFY(stub.listen());
        stub.setDefaultReply(StubReply::json(R"({"error":"no such remote"})", 500));
        QTest::failOnWarning(QRegularExpression(QStringLiteral("must only be called once")));
        HttpClient client(false);
        const QString url = stub.url() + QStringLiteral("config/get");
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
