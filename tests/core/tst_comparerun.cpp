// The comparison run without its window, against the real rclone: exclusion rules and the
// size limit, tallies, changed files per folder, completion counts, extension statistics,
// stop, the hash choice (also with the rclone host's local disk as a side), the size jobs
// that a stop or the end of the window stops, a side without a folder, and the runs that end
// early (identical sides, an unusable pattern, an unknown remote with hashes on, a listing
// that fails).
#include "awaittask.h"
#include "compare/comparerun.h"
#include "compare/compareretrievingnotifier.h"
#include "compare/filtersettingsnotifier.h"
#include "remotes/fetchremotelist.h"
#include "remotes/remoteitem.h"
#include "rclone/remotefsinfo.h"
#include "sharedrclonecore.h"
#include "stubhttpserver.h"
#include "telemetry/usagedatacollector.h"
#include "testmain.h"

#include <QDir>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>
#include <memory>

namespace {

using Stats = QList<QPair<QString, qint64>>;

QStringList rowNames(const QList<CompareItemPtr>& rows)
{
    QStringList names;
    for (const CompareItemPtr& row : rows)
        names << (row->left ? row->left->name : row->right->name);
    return names;
}

RemoteItem remote(const QString& type, const QStringList& hashes)
{
    RemoteItem item(QStringLiteral("r"), type);
    RemoteFsInfo info;
    info.hashes = hashes;
    item.fsInfo = info;
    return item;
}

} // namespace

class TestCompareRun : public QObject {
    Q_OBJECT
private:
    SharedRcloneCore m_core;

    CompareRun::Services services()
    {
        CoreContext& c = *m_core.context;
        return CompareRun::Services{c.folderListing(), c.remotes(), c.compareFilters(), c.compareRetrieving(),
                                    &c.usage()};
    }
    void storeRules(const QList<ExcludeRule>& rules)
    {
        FilterSettingsNotifier& filters = m_core.context->compareFilters();
        awaitTask(filters.clearFilters());
        for (const ExcludeRule& rule : rules)
            filters.addFilter(rule);
        awaitTask(filters.saveFilters());
    }

private Q_SLOTS:
    void initTestCase()
    {
        QString error;
        QVERIFY2(RcloneServer::shared().start(&error), qPrintable(error));
    }
    void init() { m_core.start(); }
    void cleanup() { m_core.end(); }

    // A whole run: the left remote's root against the right remote's folder "other".
    void runsWithRulesAndTallies()
    {
        auto& rclone = RcloneServer::shared();
        rclone.writeFile("left", "a.txt", "hello");
        rclone.writeFile("left", "x.log", "l");
        rclone.writeFile("left", "y.tmp", "t");
        rclone.writeFile("left", "z.bak", "zz");
        rclone.writeFile("left", "big.bin", QByteArray(1048577, 'b'));
        rclone.writeFile("left", "exact.bin", QByteArray(1048576, 'e'));
        rclone.writeFile("left", "sub/c.txt", "12");
        rclone.writeFile("left", "sub/d.txt", "same");
        rclone.writeFile("right", "other/a.txt", "hello");
        rclone.writeFile("right", "other/noext", "n");
        rclone.writeFile("right", "other/skip.dat", "s");
        rclone.writeFile("right", "other/sub/c.txt", "123");
        rclone.writeFile("right", "other/sub/d.txt", "same");
        storeRules({{ExcludeRuleType::existRule, "*.log", false, 0},
                    {ExcludeRuleType::customRule, "*.tmp", true, 0},
                    {ExcludeRuleType::existRule, "*.tmp", false, 0},
                    {ExcludeRuleType::customRule, "*.bak", false, 0},
                    // Anchored at the root of the side it was listed on, also when the
                    // other side's root is the remote's root.
                    {ExcludeRuleType::existRule, "/skip.dat", false, 0},
                    {ExcludeRuleType::maxSize, "maxSize", true, 1}});

        CompareRun run(services(), QStringLiteral("left:"), QString(), QStringLiteral("right"), QStringLiteral("other"));
        QSignalSpy completed(&run, &CompareRun::completed);
        QSignalSpy failed(&run, &CompareRun::runFailed);
        awaitTask(run.startComparison());
        QCOMPARE(failed.size(), 0);
        QCOMPARE(completed.size(), 1);
        QVERIFY(!run.isComparing());

        QCOMPARE(rowNames(run.compareItems()),
                 QStringList({"a.txt", "exact.bin", "z.bak", "noext", "sub", "c.txt", "d.txt"}));
        QCOMPARE(run.filteredOutCount(), 4);  // big.bin, x.log, y.tmp, skip.dat
        const CompareCounts counts{2, 1, 1, 2};
        QCOMPARE(run.completionCounts(), counts);
        QCOMPARE(completed.first().first().value<CompareCounts>(), counts);
        QCOMPARE(run.leftFolderCount(), 1);
        QCOMPARE(run.rightFolderCount(), 1);
        QCOMPARE(run.leftFileCount(), 5);
        QCOMPARE(run.rightFileCount(), 4);
        QCOMPARE(run.leftTotalSize(), 5 + 1048576 + 2 + 2 + 4);
        QCOMPARE(run.rightTotalSize(), 5 + 1 + 3 + 4);
        // Only the changed file inside "sub" counts; files in the roots belong to no folder.
        QCOMPARE(run.currentFolderIndex(), 4);
        QCOMPARE(run.foldersByCount(), (QList<QPair<int, qint64>>{{4, 1}}));
        QCOMPARE(run.foldersBySize(), (QList<QPair<int, qint64>>{{4, 2}}));
        QCOMPARE(run.leftExtensionStats(), (Stats{{"txt", 3}, {"bin", 1}, {"bak", 1}}));
        QCOMPARE(run.rightExtensionStats(), (Stats{{"txt", 3}, {"(no ext)", 1}}));
        for (const CompareItemPtr& row : run.compareItems())
            QVERIFY(row->visible);
        // The size requests of both trees add up their files (8 left, 5 right).
        QTRY_COMPARE(m_core.context->compareRetrieving().state(), 13);
        QVERIFY(m_core.callLog().isEmpty());

        // Toggles hide what they do not name; folder rows keep their visibility.
        run.setToggles(CompareDisplayToggles{.isShowNotEqual = true});
        awaitTask(run.startComparison());
        QStringList shown;
        for (const CompareItemPtr& row : run.compareItems()) {
            if (row->visible)
                shown << (row->left ? row->left->name : row->right->name);
        }
        QCOMPARE(shown, QStringList({"sub", "c.txt"}));
    }

    void extensions_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("extension");
        QTest::newRow("plain") << "a.TXT" << "txt";
        QTest::newRow("two dots") << "a.tar.gz" << "gz";
        QTest::newRow("leading dot only") << ".bashrc" << "bashrc";
        QTest::newRow("no dot") << "README" << "(no ext)";
        QTest::newRow("trailing dot") << "a." << "(no ext)";
    }
    void extensions()
    {
        QFETCH(QString, name);
        QFETCH(QString, extension);
        QCOMPARE(CompareRun::extensionOf(name), extension);
    }

    void choosesTheHash_data()
    {
        QTest::addColumn<QString>("leftType");
        QTest::addColumn<QStringList>("leftHashes");
        QTest::addColumn<QString>("rightType");
        QTest::addColumn<QStringList>("rightHashes");
        QTest::addColumn<QString>("hash");
        const QStringList none;
        QTest::newRow("local, local") << "local" << none << "local" << none << "crc32";
        QTest::newRow("local, remote with crc32") << "local" << none << "s3" << QStringList{"md5", "crc32"} << "crc32";
        QTest::newRow("local, remote without crc32") << "local" << none << "drive" << QStringList{"md5", "sha1"} << "md5";
        // The local side as rclone described it: only a hash it has.
        QTest::newRow("local without crc32, remote") << "local" << QStringList{"sha1", "md5"} << "s3"
                                                     << QStringList{"crc32", "md5"} << "md5";
        QTest::newRow("remote, local without its hashes") << "b2" << QStringList{"sha1"} << "local"
                                                          << QStringList{"md5"} << "";
        QTest::newRow("remote without hashes, local") << "webdav" << none << "local" << none << "";
        QTest::newRow("both crc32") << "a" << QStringList{"md5", "crc32"} << "b" << QStringList{"crc32"} << "crc32";
        QTest::newRow("both md5") << "a" << QStringList{"sha1", "md5"} << "b" << QStringList{"md5", "sha1"} << "md5";
        QTest::newRow("first common of the left") << "a" << QStringList{"sha256", "sha1"} << "b" << QStringList{"sha1", "sha256"} << "sha256";
        QTest::newRow("nothing common") << "a" << QStringList{"sha1"} << "b" << QStringList{"md5"} << "";
        QTest::newRow("one side without hashes") << "a" << none << "b" << QStringList{"md5"} << "";
    }
    void choosesTheHash()
    {
        QFETCH(QString, leftType);
        QFETCH(QStringList, leftHashes);
        QFETCH(QString, rightType);
        QFETCH(QStringList, rightHashes);
        QFETCH(QString, hash);
        const std::optional<QString> chosen = CompareRun::chooseHashType(remote(leftType, leftHashes), remote(rightType, rightHashes));
        QCOMPARE(chosen.value_or(QString()), hash);
    }

    // With hashes on, equal sizes with other contents are a changed file of their folder; a
    // remote that is not in the registry stops the run with its name.
    void comparesByHash()
    {
        auto& rclone = RcloneServer::shared();
        rclone.writeFile("left", "cmp/sub/same.txt", "abcde");
        rclone.writeFile("right", "cmp/sub/same.txt", "vwxyz");
        CompareRun run(services(), QStringLiteral("left"), QStringLiteral("cmp"), QStringLiteral("right"), QStringLiteral("cmp"));
        run.setUseHashes(true);
        QSignalSpy failed(&run, &CompareRun::runFailed);
        awaitTask(run.startComparison());
        QCOMPARE(failed.size(), 1);
        QCOMPARE(failed.first().first().toString(),
                 QStringLiteral("The comparison stopped because the remote \"left\" was not found, so its hashes cannot be compared."));
        QVERIFY(run.compareItems().isEmpty());
        QVERIFY(!run.isComparing());

        QVERIFY(awaitTask(m_core.context->remotes().fetchAllRemoteDetails()));
        QSignalSpy completed(&run, &CompareRun::completed);
        awaitTask(run.startComparison());
        QCOMPARE(completed.size(), 1);
        QVERIFY(run.failure().isEmpty());
        QCOMPARE(rowNames(run.compareItems()), QStringList({"sub", "same.txt"}));
        QCOMPARE(run.compareItems().at(1)->type, FileComparisonType::notEqual);
        QCOMPARE(run.changedCountByFolder().value(0), 1);
        QCOMPARE(run.completionCounts(), (CompareCounts{0, 0, 1, 0}));

        // The rclone host's local disk ("/" and a path below it, as the explorer gives it) is
        // no registry remote: rclone tells its hashes like any remote's.
        const QString localFolder = QDir(rclone.folder("left")).filePath(QStringLiteral("cmp")).mid(1);
        CompareRun local(services(), QStringLiteral("/"), localFolder, QStringLiteral("right"), QStringLiteral("cmp"));
        local.setUseHashes(true);
        QSignalSpy localFailed(&local, &CompareRun::runFailed);
        awaitTask(local.startComparison());
        QCOMPARE(localFailed.size(), 0);
        QCOMPARE(local.outcome(), CompareRun::Outcome::complete);
        QCOMPARE(rowNames(local.compareItems()), QStringList({"sub", "same.txt"}));
        QCOMPARE(local.compareItems().at(1)->type, FileComparisonType::notEqual);
    }

    // Stop during a run: the next batch is dropped and the run completes with the rows
    // received so far.
    void stopsAfterABatch()
    {
        auto& rclone = RcloneServer::shared();
        rclone.writeFile("left", "cmp/a.txt", "a");
        rclone.writeFile("left", "cmp/d1/b.txt", "b");
        rclone.writeFile("left", "cmp/d2/c.txt", "c");
        QDir().mkpath(rclone.folder("right") + QStringLiteral("/cmp"));
        CompareRun run(services(), QStringLiteral("left"), QStringLiteral("cmp"), QStringLiteral("right"), QStringLiteral("cmp"));
        connect(&run, &CompareRun::rowsAppended, &run, [&run] {
            if (!run.isStopRequested())
                run.stopComparison();
        });
        QSignalSpy completed(&run, &CompareRun::completed);
        awaitTask(run.startComparison());
        QCOMPARE(completed.size(), 1);
        QCOMPARE(rowNames(run.compareItems()), QStringList{"a.txt"});
        QCOMPARE(run.completionCounts(), (CompareCounts{1, 0, 0, 0}));
        QCOMPARE(run.leftExtensionStats(), (Stats{{"txt", 1}}));
    }

    // Runs that end before or during the walk, each with its reason.
    void endsEarly()
    {
        auto& rclone = RcloneServer::shared();
        rclone.writeFile("left", "cmp/a.txt", "a");

        CompareRun same(services(), QStringLiteral("left"), QStringLiteral("cmp"), QStringLiteral("left:"), QStringLiteral("cmp"));
        QSignalSpy input(&same, &CompareRun::inputRequired);
        QSignalSpy completedSame(&same, &CompareRun::completed);
        awaitTask(same.startComparison());
        QCOMPARE(input.size(), 1);
        QCOMPARE(completedSame.size(), 0);
        QVERIFY(!same.isComparing());
        QCOMPARE(same.outcome(), CompareRun::Outcome::none);

        storeRules({{ExcludeRuleType::customRule, "***.txt", true, 0}});
        CompareRun badPattern(services(), QStringLiteral("left"), QStringLiteral("cmp"), QStringLiteral("right"), QStringLiteral("cmp"));
        QSignalSpy failed(&badPattern, &CompareRun::runFailed);
        awaitTask(badPattern.startComparison());
        QCOMPARE(failed.size(), 1);
        QCOMPARE(failed.first().first().toString(),
                 QStringLiteral("The comparison did not start because an exclusion pattern cannot be used.\n\n"
                                "Too many stars in glob: ***.txt"));
        QVERIFY(badPattern.compareItems().isEmpty());
        QVERIFY(!badPattern.isComparing());
        QCOMPARE(badPattern.outcome(), CompareRun::Outcome::endedEarly);
    }

    // A panel without an open folder gives a side without a remote: nothing is compared (no
    // other folder, such as the root of the file system, takes its place) until the side
    // gets a folder. A changed side drops the result compared in the earlier folder.
    void sideWithoutAFolderComparesNothing()
    {
        auto& rclone = RcloneServer::shared();
        rclone.writeFile("left", "cmp/a.txt", "a");
        rclone.writeFile("right", "cmp/b.txt", "b");
        rclone.writeFile("right", "other/c.txt", "c");
        CompareRun run(services(), QStringLiteral("left"), QStringLiteral("cmp"), QString(), QString());
        QVERIFY(!run.hasSide(false));
        QSignalSpy input(&run, &CompareRun::inputRequired);
        QSignalSpy completed(&run, &CompareRun::completed);
        QSignalSpy failed(&run, &CompareRun::runFailed);
        awaitTask(run.startComparison());
        QVERIFY(input.isEmpty() && completed.isEmpty() && failed.isEmpty());
        QVERIFY(run.compareItems().isEmpty());
        QCOMPARE(run.outcome(), CompareRun::Outcome::none);
        QCOMPARE(m_core.context->compareRetrieving().state(), 0);

        QVERIFY(run.setSide(false, QStringLiteral("right:"), QStringLiteral("cmp")));
        awaitTask(run.startComparison());
        QCOMPARE(completed.size(), 1);
        QCOMPARE(rowNames(run.compareItems()), QStringList({"a.txt", "b.txt"}));
        QCOMPARE(run.comparedRemoteName(false), QStringLiteral("right"));

        // Another folder for the right side: the rows and counts of the earlier one go; the
        // operations read the places of the result, now none.
        QVERIFY(!run.setSide(false, QStringLiteral("right"), QStringLiteral("cmp")));
        QVERIFY(run.setSide(false, QStringLiteral("right"), QStringLiteral("other")));
        QVERIFY(run.compareItems().isEmpty());
        QCOMPARE(run.rightFileCount(), 0);
        QCOMPARE(run.outcome(), CompareRun::Outcome::none);
        QCOMPARE(run.comparedRemoteName(false), QString());
        awaitTask(run.startComparison());
        QCOMPARE(rowNames(run.compareItems()), QStringList({"a.txt", "c.txt"}));
        QCOMPARE(run.comparedPath(false), QStringLiteral("other"));
    }

    // The expected totals are rclone jobs: a Stop, and the end of the window (the run's end),
    // stop the ones still running. The stub keeps them running, which a real tree does only
    // while it is large.
    void stopOrCloseStopsTheSizeJobs_data()
    {
        QTest::addColumn<bool>("stop");
        QTest::newRow("stopped during the walk") << true;
        QTest::newRow("window closed after the walk") << false;
    }
    void stopOrCloseStopsTheSizeJobs()
    {
        QFETCH(bool, stop);
        StubHttpServer stub;
        QVERIFY(stub.listen());
        ConnectionInfoPtr stubConnection = connectionTo(stub.url());
        API::setConnectionSource([stubConnection] { return stubConnection; });
        stub.enqueueReply("/operations/size", StubReply::json(R"({"jobid":41})"));
        stub.enqueueReply("/operations/size", StubReply::json(R"({"jobid":42})"));
        stub.setReply("/job/status", StubReply::json(R"({"id":41,"finished":false,"success":false})"));
        stub.setReplyForBody("/operations/list", R"("remote":"cmp")",
                             StubReply::json(R"({"list":[{"Path":"cmp/a.txt","Name":"a.txt","Size":1,"IsDir":false,)"
                                             R"("MimeType":"text/plain","ModTime":"2024-01-01T00:00:00Z"},)"
                                             R"({"Path":"cmp/d","Name":"d","Size":-1,"IsDir":true,)"
                                             R"("MimeType":"inode/directory","ModTime":"2024-01-01T00:00:00Z"}]})"));
        stub.setReply("/operations/list", StubReply::json(R"({"list":[]})"));
        const auto stopped = [&stub] {
            QStringList jobs;
            for (const RecordedRequest& request : stub.requests()) {
                if (request.path == "/job/stop")
                    jobs.append(QString::fromUtf8(request.body));
            }
            jobs.sort();
            return jobs;
        };

        auto run = std::make_unique<CompareRun>(services(), QStringLiteral("left"), QStringLiteral("cmp"),
                                                QStringLiteral("right"), QStringLiteral("cmp"));
        if (stop) {
            connect(run.get(), &CompareRun::rowsAppended, run.get(), [&run] {
                if (!run->isStopRequested())
                    run->stopComparison();
            });
        }
        QSignalSpy completed(run.get(), &CompareRun::completed);
        awaitTask(run->startComparison());
        QCOMPARE(completed.size(), 1);
        QCOMPARE(run->outcome(), stop ? CompareRun::Outcome::endedEarly : CompareRun::Outcome::complete);
        QStringList sizes;
        for (const RecordedRequest& request : stub.requests()) {
            if (request.path == "/operations/size")
                sizes.append(QString::fromUtf8(request.body));
        }
        sizes.sort();
        QCOMPARE(sizes, (QStringList{R"({"fs":"left:cmp","_async":true,"_group":"nimbara/look"})",
                                     R"({"fs":"right:cmp","_async":true,"_group":"nimbara/look"})"}));
        if (!stop) {
            // The walk is done; the sizes are still being asked for until the window goes.
            QTRY_VERIFY(stub.requests().last().path == "/job/status");
            QVERIFY(stopped().isEmpty());
            run.reset();
        }
        QTRY_COMPARE(stopped(), (QStringList{R"({"jobid":41,"_group":"nimbara/look"})", R"({"jobid":42,"_group":"nimbara/look"})"}));
        QCOMPARE(m_core.context->compareRetrieving().state(), 0);
        API::setConnectionSource([c = m_core.connection] { return c; });
    }

    // A listing that rclone refuses (500) stops the run with the folder's name: its other
    // side never becomes copy or delete candidates.
    void failedListingStopsTheRun()
    {
        StubHttpServer stub;
        QVERIFY(stub.listen());
        ConnectionInfoPtr stubConnection = connectionTo(stub.url());
        API::setConnectionSource([stubConnection] { return stubConnection; });
        stub.setReply("/operations/list", StubReply::json(R"({"error":"backend is on fire"})", 500));
        stub.setReply("/operations/size", StubReply::json(R"({"jobid":7})"));
        stub.setReply("/job/status", StubReply::json(R"({"id":7,"finished":false,"success":false})"));
        CompareRun run(services(), QStringLiteral("left"), QStringLiteral("cmp"), QStringLiteral("right"), QStringLiteral("cmp"));
        QSignalSpy failed(&run, &CompareRun::runFailed);
        QSignalSpy completed(&run, &CompareRun::completed);
        awaitTask(run.startComparison());
        QCOMPARE(failed.size(), 1);
        const QString message = failed.first().first().toString();
        QVERIFY2(message.startsWith(QStringLiteral("The comparison stopped because \"left:cmp\" could not be listed.\n\n")),
                 qPrintable(message));
        QVERIFY2(message.contains(QStringLiteral("backend is on fire")), qPrintable(message));
        QCOMPARE(completed.size(), 0);
        QVERIFY(run.compareItems().isEmpty());
        QVERIFY(!run.isComparing());
        QCOMPARE(run.outcome(), CompareRun::Outcome::endedEarly);
        // Its size jobs end with it.
        QTRY_VERIFY(std::any_of(stub.requests().cbegin(), stub.requests().cend(),
                                [](const RecordedRequest& request) { return request.path == "/job/stop"; }));
        API::setConnectionSource([c = m_core.connection] { return c; });
    }
};

NIMBARA_TEST_GUILESS_MAIN(TestCompareRun)
#include "tst_comparerun.moc"
