/*
 * Checks how AutoUpdater picks the latest version out of a feed and how it reports a check that
 * finds an update, finds none or fails. Apart from the parsing table and the test without an
 * address, a local stub server plays the feed, and the check is awaited to its end. The tests then
 * look at the returned result and, where it matters, at the updateFound signal.
 */
#include "platform/autoupdater.h"
#include "peakmemory.h"
#include "rclone/httpclient.h"
#include "rclone/replybudget.h"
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
        // Versions compare number by number: 10 is above 2, so 1.10.1 wins, while a comparison as
        // text would pick 1.2.0.
        QTest::newRow("attributes") << QByteArray("<item><enclosure sparkle:version=\"1.2.0\"/></item>"
                                                  "<item><enclosure sparkle:version=\"1.10.1\"/></item>")
                                    << "1.10.1";
        QTest::newRow("elements") << QByteArray("<sparkle:version>2.0.0</sparkle:version>") << "2.0.0";
        QTest::newRow("nothing") << QByteArray("<rss></rss>") << "";
        // The text abc is no version and is skipped, so it neither wins nor stops the search; the
        // attributes are found even outside an element.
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
        AutoUpdater updater(QStringLiteral("1.3.9"), nullptr);
        updater.setFeedURL(stub.url() + QStringLiteral("appcast.xml"));
        // The spy has to exist before the check, since it records only signals sent after it is
        // made.
        QSignalSpy found(&updater, &AutoUpdater::updateFound);
        const UpdateCheckResult result = QCoro::waitFor(updater.checkForUpdates());
        QVERIFY(result.succeeded);
        QVERIFY(result.updateAvailable);
        QCOMPARE(found.size(), 1);
        QCOMPARE(stub.lastRequest().method, QByteArray("GET"));

        // The running version equals the one in the feed, which must not count as an update.
        AutoUpdater current(QStringLiteral("1.4.0"), nullptr);
        current.setFeedURL(stub.url() + QStringLiteral("appcast.xml"));
        QVERIFY(!QCoro::waitFor(current.checkForUpdates()).updateAvailable);
    }

    void emptyAddressContactsNothing()
    {
        // No feed address is set, so the check has to end as failed with an error text.
        AutoUpdater updater(QStringLiteral("1.0.0"), nullptr);
        const UpdateCheckResult result = QCoro::waitFor(updater.checkForUpdates());
        QVERIFY(!result.succeeded);
        QVERIFY(!result.error.isEmpty());
    }

    void failedFetchIsReported()
    {
        StubHttpServer stub;
        QVERIFY(stub.listen());
        stub.setDefaultReply(StubReply::json("down", 500));
        AutoUpdater updater(QStringLiteral("1.0.0"), nullptr);
        updater.setFeedURL(stub.url() + QStringLiteral("appcast.xml"));
        QVERIFY(!QCoro::waitFor(updater.checkForUpdates()).succeeded);
    }

    // The feed is read like every other reply: one that never ends fails as too large once
    // it passes the bound, with little memory taken; its bytes come from the process's reply
    // budget, so that one arriving while the budget is taken fails as well.
    void feedIsBoundedAndTakenFromTheBudget_data()
    {
        QTest::addColumn<bool>("budgetTaken");
        QTest::addColumn<QString>("error");
        QTest::newRow("endless feed") << false << HttpClient::tooLargeText(HttpClient::kDefaultMaxBodySize);
        // The size in this text, 1 << 20 or 1048576, must match the limit of the small budget made
        // in the test below.
        QTest::newRow("feed while the budget is taken") << true << HttpClient::overBudgetText(qint64(1) << 20);
    }
    void feedIsBoundedAndTakenFromTheBudget()
    {
        QFETCH(bool, budgetTaken);
        StubHttpServer stub;
        QVERIFY(stub.listen());
        // With the budget taken the feed is short and offers 9.0.0, so the budget alone can make
        // the check fail. The endless row keeps the default budget limit and expects the size
        // bound to end it.
        stub.setReply("/appcast.xml", budgetTaken ? StubReply::json("<enclosure sparkle:version=\"9.0.0\"/>")
                                                  : StubReply::endlessBody());
        const auto budget = std::make_shared<ReplyBudget>(budgetTaken ? qint64(1) << 20 : ReplyBudget::kDefaultLimit);
        if (budgetTaken)
            QVERIFY(budget->take(budget->limit()));
        AutoUpdater updater(QStringLiteral("1.0.0"), budget);
        updater.setFeedURL(stub.url() + QStringLiteral("appcast.xml"));
        QSignalSpy found(&updater, &AutoUpdater::updateFound);

        // The peak is reset first, so that memory used by earlier tests does not count towards the
        // growth measured below.
        QVERIFY(peakmemory::reset());
        const qint64 before = peakmemory::resident();
        const UpdateCheckResult result = QCoro::waitFor(updater.checkForUpdates());
        const qint64 grown = peakmemory::peak() - before;
        QVERIFY(!result.succeeded);
        QTEST(result.error, "error");
        QCOMPARE(found.size(), 0);
        QVERIFY2(grown < qint64(64) << 20, qPrintable(QString::number(grown)));
        // The test returns its own share first, so anything still in use afterwards would be bytes
        // the failed check had kept.
        if (budgetTaken)
            budget->give(budget->limit());
        QCOMPARE(budget->inUse(), 0);
    }
};

NIMBARA_TEST_GUILESS_MAIN(TestAutoUpdater)
#include "tst_autoupdater.moc"
