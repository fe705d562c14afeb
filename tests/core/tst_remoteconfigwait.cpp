// A create that rclone never answers (an authorisation abandoned in the browser): after the
// wait gives up, config/get decides whether the remote was made before failure is reported.
#include "remotes/remotecontroller.h"

#include "awaittask.h"
#include "stubservercore.h"

#include "rclone/api.h"
#include "remotes/fetchremotelist.h"
#include "testmain.h"

#include <QTest>

// The stub takes the place of rclone's server: the create hangs until the wait limit runs out,
// then the config/get reply settles the result. The limit is set through static API calls, so it
// outlives a row and has to be put back after it.
class TestRemoteConfigWait : public QObject {
    Q_OBJECT

private:
    StubServerCore m_core;

private Q_SLOTS:
    void init()
    {
        // A failed QVERIFY here makes QTest skip the test function, so it does not run without a
        // server.
        QVERIFY(m_core.start());
        API::setRemoteConfigHeaderLimit(std::chrono::milliseconds(300));
    }

    void cleanup()
    {
        API::setRemoteConfigHeaderLimit(API::kDefaultRemoteConfigHeaderLimit);
        m_core.end();
    }

    void unansweredCreate_data()
    {
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<bool>("created");
        QTest::newRow("made all the same") << QByteArray(R"({"type":"memory"})") << true;
        QTest::newRow("not made") << QByteArray("{}") << false;
        // The empty value is not sent as a body: the test turns it into a status 500 reply.
        QTest::newRow("config/get fails too") << QByteArray() << false;
    }

    void unansweredCreate()
    {
        QFETCH(QByteArray, stored);
        QFETCH(bool, created);
        StubHttpServer& stub = *m_core.stub;
        stub.setReply("/config/create", StubReply::hanging());
        stub.setReply("/config/get", stored.isEmpty() ? StubReply::json("{}", 500) : StubReply::json(stored));
        stub.setReply("/config/listremotes", StubReply::json(R"({"remotes":[]})"));
        FetchRemoteList registry;
        RemoteController controller(registry);
        ProviderItem memory;
        memory.name = QStringLiteral("memory");
        QString buffer;
        QCOMPARE(awaitTask(controller.createRemote(QStringLiteral("m"), memory, &buffer)), created);
        // The buffer holds text just when the create is reported as failed.
        QCOMPARE(buffer.isEmpty(), created);
        const QList<RecordedRequest> requests = stub.requests();
        QVERIFY(!requests.isEmpty());
        QCOMPARE(requests.first().path, QByteArray("/config/create"));
        QCOMPARE(requests.first().body, QByteArray(R"({"name":"m","type":"memory","parameters":{},"opt":{"obscure":true}})"));
        // The question must follow the create directly, with no other request in between.
        QCOMPARE(requests.at(1).path, QByteArray("/config/get"));
    }
};

NIMBARA_TEST_GUILESS_MAIN(TestRemoteConfigWait)
#include "tst_remoteconfigwait.moc"
