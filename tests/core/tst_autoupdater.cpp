#include "platform/autoupdater.h"
#include "stubhttpserver.h"
#include "testmain.h"

#include <QSignalSpy>
#include <QTest>

class TestAutoUpdater : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void latestVersion_data()
    {
        QTest::addColumn<QByteArray>("feed");
        QTest::addColumn<QString>("latest");
        QTest::newRow("attributes") << QByteArray("<item><enclosure sparkle:version=\"1.2.0\"/></item>"
                                                  "<item><enclosure sparkle:version=\"1.10.1\"/></item>")
                                    << "1.10.1";
        QTest::newRow("elements") << QByteArray("<sparkle:version>2.0.0</sparkle:version>") << "2.0.0";
        QTest::newRow("nothing") << QByteArray("<rss></rss>") << "";
        QTest::newRow("garbage versions ignored") << QByteArray("sparkle:version=\"abc\" sparkle:version=\"0.9\"")
                                                  << "0.9";
    }
    void latestVersion()
    {
        QFETCH(QByteArray, feed);
        QTEST(AutoUpdater::latestVersionInFeed(feed), "latest");
    }

    void reportsANewerVersionOnly()
    {
        StubHttpServer stub;
        QVERIFY(stub.listen());
        stub.setReply("/appcast.xml", StubReply::json("<enclosure sparkle:version=\"1.4.0\"/>"));
        AutoUpdater updater(QStringLiteral("1.3.9"));
        updater.setFeedURL(stub.url() + QStringLiteral("appcast.xml"));
        QSignalSpy found(&updater, &AutoUpdater::updateFound);
        const UpdateCheckResult result = QCoro::waitFor(updater.checkForUpdates());
        QVERIFY(result.succeeded);
        QVERIFY(result.updateAvailable);
        QCOMPARE(found.size(), 1);
        QCOMPARE(stub.lastRequest().method, QByteArray("GET"));

        AutoUpdater current(QStringLiteral("1.4.0"));
        current.setFeedURL(stub.url() + QStringLiteral("appcast.xml"));
        QVERIFY(!QCoro::waitFor(current.checkForUpdates()).updateAvailable);
    }

    void emptyAddressContactsNothing()
    {
        AutoUpdater updater(QStringLiteral("1.0.0"));
        const UpdateCheckResult result = QCoro::waitFor(updater.checkForUpdates());
        QVERIFY(!result.succeeded);
        QVERIFY(!result.error.isEmpty());
    }

    void failedFetchIsReported()
    {
        StubHttpServer stub;
        QVERIFY(stub.listen());
        stub.setDefaultReply(StubReply::json("down", 500));
        AutoUpdater updater(QStringLiteral("1.0.0"));
        updater.setFeedURL(stub.url() + QStringLiteral("appcast.xml"));
        QVERIFY(!QCoro::waitFor(updater.checkForUpdates()).succeeded);
    }
};

NIMBARA_TEST_GUILESS_MAIN(TestAutoUpdater)
#include "tst_autoupdater.moc"
