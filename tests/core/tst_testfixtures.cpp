// The test fixtures themselves: the real rclone server, the stub server and the
// temporary preference store.
#include "rcloneserver.h"
#include "stubhttpserver.h"
#include "temppreferences.h"
#include "testmain.h"

#include <QJsonArray>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTest>

namespace {
// What a request left behind, copied out so that it outlives the reply. A status of 0 means that
// no HTTP status arrived, as an invalid attribute converts to 0.
struct Answer {
    int status = 0;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    QByteArray body;
};

// Posts a JSON body and waits for the end of the reply, for 10 seconds at the longest. The event
// loop keeps running meanwhile, which the network classes need to make progress.
Answer post(const QString& url, const QByteArray& body, int transferTimeoutMs = 0)
{
    QNetworkAccessManager manager;
    QNetworkRequest request{QUrl(url)};
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    // With 0 no transfer timeout is set, and just the wait below bounds the call.
    if (transferTimeoutMs > 0)
        request.setTransferTimeout(transferTimeoutMs);
    QNetworkReply* reply = manager.post(request, body);
    // The spy is attached before control goes back to the event loop, so the signal cannot be
    // missed.
    QSignalSpy finished(reply, &QNetworkReply::finished);
    finished.wait(10000);
    Answer answer{reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), reply->error(), reply->readAll()};
    delete reply;
    return answer;
}
} // namespace

class TestFixtures : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The shared server is started once. If that fails, Qt Test runs none of the test functions,
    // so they need no check of their own.
    void initTestCase()
    {
        QString error;
        QVERIFY2(RcloneServer::shared().start(&error), qPrintable(error));
    }
    // Files left by one test would otherwise show up in the listings of the next.
    void init() { RcloneServer::shared().reset(); }
    void cleanup() { RcloneServer::shared().printOutputIfFailed(); }

    void rcloneListsAndCopies()
    {
        auto& rclone = RcloneServer::shared();
        rclone.writeFile(QStringLiteral("left"), QStringLiteral("docs/a.txt"), "hello");
        int status = 0;
        const QJsonObject listing = rclone.call(QStringLiteral("operations/list"),
                                                {{"fs", "left:"}, {"remote", "docs"}}, &status);
        QCOMPARE(status, 200);
        const QJsonArray entries = listing.value("list").toArray();
        // The remotes were emptied in init, so the file just written is the only entry; its size
        // is the 5 bytes of "hello".
        QCOMPARE(entries.size(), 1);
        QCOMPARE(entries[0].toObject().value("Name").toString(), QStringLiteral("a.txt"));
        QCOMPARE(entries[0].toObject().value("Size").toInt(), 5);

        rclone.call(QStringLiteral("operations/copyfile"),
                    {{"srcFs", "left:"}, {"srcRemote", "docs/a.txt"}, {"dstFs", "right:"}, {"dstRemote", "b.txt"}},
                    &status);
        QCOMPARE(status, 200);
        QCOMPARE(rclone.readFile(QStringLiteral("right"), QStringLiteral("b.txt")), QByteArray("hello"));
    }

    void rcloneRequiresItsCredentials()
    {
        // This plain post carries no credentials, so rclone has to refuse it, even for a mere
        // version query.
        const Answer answer = post(RcloneServer::shared().url() + QStringLiteral("core/version"), "{}");
        QCOMPARE(answer.status, 401);
    }

    void resetEmptiesTheRemotes()
    {
        auto& rclone = RcloneServer::shared();
        rclone.writeFile(QStringLiteral("right"), QStringLiteral("left-over.txt"), "x");
        rclone.reset();
        QVERIFY(!rclone.exists(QStringLiteral("right"), QStringLiteral("left-over.txt")));
        QVERIFY(rclone.isRunning());
    }

    // rclone lists every call as a job for a while, the reset's own calls too: a reset must
    // not take those of the resets before it for work, or each one costs more than the last.
    void everyResetCostsTheSame()
    {
        auto& rclone = RcloneServer::shared();
        // Takes the highest listed job id as a running count of calls, or 0 if no job is listed.
        // The query is a call too, but adds the same share to each difference.
        const auto newestJob = [&rclone] {
            qint64 newest = 0;
            for (const QJsonValue& id : rclone.call(QStringLiteral("job/list")).value("jobids").toArray())
                newest = qMax(newest, id.toInteger());
            return newest;
        };
        QList<qint64> callsPerReset;
        QString seen;
        qint64 before = newestJob();
        for (int i = 0; i < 8; ++i) {
            rclone.reset();
            const qint64 after = newestJob();
            callsPerReset.append(after - before);
            seen += QStringLiteral(" %1").arg(after - before);
            before = after;
        }
        // The second reset is the yardstick, since the first may still have work of earlier tests
        // to clear. With counts of 9, 4 and then 4 to the end this holds; a last count of 5 would
        // fail and print the whole series.
        QVERIFY2(callsPerReset.last() <= callsPerReset.at(1), qPrintable(QStringLiteral("calls per reset:") + seen));
    }

    void stubRecordsAndAnswers()
    {
        StubHttpServer stub;
        QVERIFY(stub.listen());
        // A queued reply is used up by one request and goes before the lasting one for the same
        // path: the first post gets 500, the second 200.
        stub.enqueueReply("/core/version", StubReply::json("fail", 500));
        stub.setReply("/core/version", StubReply::json(R"({"version":"v9"})"));

        Answer first = post(stub.url() + QStringLiteral("core/version"), R"({"a":1})");
        QCOMPARE(first.status, 500);
        QCOMPARE(first.body, QByteArray("fail"));
        Answer second = post(stub.url() + QStringLiteral("core/version"), R"({"b":2})");
        QCOMPARE(second.status, 200);
        QCOMPARE(second.body, QByteArray(R"({"version":"v9"})"));
        // Nothing is set for this path, so the stub's default reply answers.
        Answer other = post(stub.url() + QStringLiteral("other"), "{}");
        QCOMPARE(other.body, QByteArray("{}"));

        QCOMPARE(stub.requestCount(), 3);
        const RecordedRequest recorded = stub.requests().at(0);
        QCOMPARE(recorded.method, QByteArray("POST"));
        QCOMPARE(recorded.path, QByteArray("/core/version"));
        QCOMPARE(recorded.body, QByteArray(R"({"a":1})"));
        QCOMPARE(recorded.headers.value("content-type"), QByteArray("application/json"));
    }

    void stubHangsUntilTheClientGivesUp()
    {
        StubHttpServer stub;
        QVERIFY(stub.listen());
        stub.setDefaultReply(StubReply::hanging());
        QElapsedTimer timer;
        timer.start();
        const Answer answer = post(stub.url() + QStringLiteral("slow"), "{}", 300);
        // Qt reports a transfer that ran into its timeout as a canceled operation.
        QCOMPARE(answer.error, QNetworkReply::OperationCanceledError);
        // This leaves 50 ms of slack below the 300 ms timeout, as Qt's coarse timers may fire a
        // little early.
        QVERIFY(timer.elapsed() >= 250);
        QCOMPARE(stub.requestCount(), 1);
    }

    void tempPreferencesUseATemporaryFile()
    {
        // Kept outside the inner block, so that it can be compared once the fixture is gone and
        // the store has another path again.
        QString path;
        {
            TempPreferences prefs;
            path = prefs.filePath();
            QVERIFY(path.startsWith(prefs.folder()));
            Preferences::store().setValue(QStringLiteral("kvora.sample"), 42);
            QVERIFY(prefs.rawContent().contains("kvora.sample=42"));
        }
        QVERIFY(Preferences::filePath() != path);
    }
};

NIMBARA_TEST_GUILESS_MAIN(TestFixtures)
#include "tst_testfixtures.moc"
