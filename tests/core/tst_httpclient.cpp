// The HTTP client's handling of a request's end: a request ends once, however it ends.
#include "awaittask.h"
#include "testmain.h"

#include "stubhttpserver.h"

#include "rclone/httpclient.h"

#include <QCoreApplication>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QTest>

#include <chrono>

using namespace std::chrono_literals;

class TestHttpClient : public QObject {
    Q_OBJECT
private Q_SLOTS:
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
        QNetworkReply* reply = nullptr;
        for (QNetworkReply* candidate : QCoreApplication::instance()->findChildren<QNetworkReply*>()) {
            if (candidate->url() == QUrl(url))
                reply = candidate;
        }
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
