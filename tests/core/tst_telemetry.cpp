/*
 * Checks the startup report against a local HTTP stub: what is posted, what counts as delivered,
 * and when nothing is sent. Before each test a temporary preference store with a known
 * installation id and a listening stub are set up and the log is emptied. The tests then run the
 * sending coroutine to its end with QCoro::waitFor and compare its bool result with the requests
 * that the stub recorded.
 */
#include "stubhttpserver.h"
#include "temppreferences.h"

#include "rclone/replybudget.h"
#include "settings/settingsstate.h"
#include "telemetry/telemetry.h"
#include "util/applog.h"
#include "util/global.h"
#include "settings/preferences.h"
#include "testmain.h"

#include <QTest>

#include <qcoro/qcorotask.h>

namespace {

// The first two expected hashes below hold for exactly this value, so a change here means
// computing them anew.
const QString kKey = QStringLiteral("0123456789abcdef0123456789abcdef");

} // namespace

class TestTelemetry : public QObject {
    Q_OBJECT

    std::unique_ptr<TempPreferences> m_prefs;
    std::unique_ptr<StubHttpServer> m_stub;

private Q_SLOTS:
    void init()
    {
        m_prefs = std::make_unique<TempPreferences>();
        // The id goes into both the body and the hashed text, so it has to be fixed. It is written
        // after TempPreferences is in place, so that it lands in the temporary store.
        Preferences::store().setValue(QStringLiteral("installation_id"), QStringLiteral("abcd1234"));
        m_stub = std::make_unique<StubHttpServer>();
        QVERIFY(m_stub->listen());
        // Two tests look at the whole log, so entries left by an earlier test or data row would
        // spoil them.
        Global::logger()->clear();
    }

    void cleanup()
    {
        m_stub.reset();
        m_prefs.reset();
    }

    void reportBodyAndHash_data()
    {
        QTest::addColumn<QStringList>("remoteTypes");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QByteArray>("remotes");
        QTest::addColumn<QByteArray>("hash");
        // MD5 of "startup" "linux" <remotes> "abcd1234" "1.2.3" <key>, empty values left out.
        QTest::newRow("two drives and s3") << QStringList{"drive", "drive", "s3"} << kKey << QByteArray("drive,drive,s3")
                                           << QByteArray("3d70812731c7cd0e39a3cb25595e3ca0");
        QTest::newRow("no remotes") << QStringList{} << kKey << QByteArray("")
                                    << QByteArray("a1181f02293a49cc9cc506eeadb22c54");
        // Remotes and key are both empty, so just the event, the system, the id and the version
        // are hashed. The log check lets this row pass, as every message contains the empty
        // string.
        QTest::newRow("no constant") << QStringList{} << QString() << QByteArray("")
                                     << QByteArray("269630b24362a88e2ef9755bca103565");
    }
    void reportBodyAndHash()
    {
        QFETCH(QStringList, remoteTypes);
        QFETCH(QString, key);
        QFETCH(QByteArray, remotes);
        QFETCH(QByteArray, hash);
        const bool sent = QCoro::waitFor(telemetry::sendStartupEvent(remoteTypes, QStringLiteral("1.2.3"), telemetry::Target{m_stub->url(), key}));
        QVERIFY(sent);
        QCOMPARE(m_stub->requestCount(), 1);
        const RecordedRequest request = m_stub->lastRequest();
        QCOMPARE(request.method, QByteArray("POST"));
        QCOMPARE(request.path, QByteArray("/telemetry"));
        QCOMPARE(request.headers.value("content-type"), QByteArray("application/json; charset=utf-8"));
        QVERIFY(!request.headers.contains("content-encoding"));
        // Compared as raw bytes, so the order of the fields and the lack of spaces count too, not
        // just the values.
        QCOMPARE(request.body, "{\"event\":\"startup\",\"uniqueId\":\"abcd1234\",\"version\":\"1.2.3\",\"os\":\"linux\",\"remotes\":\""
                                   + remotes + "\",\"security_request_hash\":\"" + hash + "\"}");
        // The shared constant stays out of the log.
        for (const LogEntry& entry : Global::logger()->entries())
            QVERIFY(key.isEmpty() || !entry.message.contains(key));
    }

    void failureIsNotRetried_data()
    {
        QTest::addColumn<int>("status");
        QTest::newRow("500") << 500;
        QTest::newRow("404") << 404;
    }
    void failureIsNotRetried()
    {
        QFETCH(int, status);
        // The body is valid JSON in each row, so the status alone has to make the report fail.
        m_stub->setReply("/telemetry", StubReply::json("{}", status));
        QVERIFY(!QCoro::waitFor(telemetry::sendStartupEvent({"drive"}, QStringLiteral("1.2.3"), telemetry::Target{m_stub->url(), kKey})));
        QCOMPARE(m_stub->requestCount(), 1);
        QCOMPARE(Global::logger()->size(), 0);
    }

    // The report's reply takes its bytes from the process's reply budget: while the budget is
    // taken, the service's answer cannot be read and the report counts as not delivered.
    void replyIsTakenFromTheBudget()
    {
        m_stub->setReply("/telemetry", StubReply::json("{}"));
        telemetry::Target target{m_stub->url(), kKey};
        // The same reply is accepted while the target has just an address and a key, which ties
        // the later failure to the budget.
        QVERIFY(QCoro::waitFor(telemetry::sendStartupEvent({"drive"}, QStringLiteral("1.2.3"), target)));
        // 1 << 20 is 1048576 bytes; taking the whole limit at once leaves nothing for the reply.
        target.replyBudget = std::make_shared<ReplyBudget>(qint64(1) << 20);
        QVERIFY(target.replyBudget->take(target.replyBudget->limit()));
        QVERIFY(!QCoro::waitFor(telemetry::sendStartupEvent({"drive"}, QStringLiteral("1.2.3"), target)));
        // The second report did reach the stub: it failed on the answer, not on the sending.
        QCOMPARE(m_stub->requestCount(), 2);
    }

    void emptyAddressSendsNothing()
    {
        QVERIFY(!QCoro::waitFor(telemetry::sendStartupEvent({"drive"}, QStringLiteral("1.2.3"), telemetry::Target{QString(), kKey})));
        // The settings' address is empty by default as well.
        QVERIFY(!QCoro::waitFor(telemetry::sendStartupEvent({"drive"}, QStringLiteral("1.2.3"), telemetry::targetFromSettings(SettingsState{}, nullptr))));
        QCOMPARE(m_stub->requestCount(), 0);
    }
};

NIMBARA_TEST_GUILESS_MAIN(TestTelemetry)
#include "tst_telemetry.moc"
