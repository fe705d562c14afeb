// The file and sync job requests and the rclone command runs against the real rclone: each
// job is followed through job/status to its end and its effect checked on disk.
#include "context/corecontext.h"
#include "rclone/api.h"
#include "rclone/apicalllognotifier.h"
#include "rcloneconnection.h"
#include "sharedrclonecore.h"
#include "rcloneserver.h"
#include "temppreferences.h"
#include "util/applog.h"
#include "util/global.h"
#include "testmain.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

#include <qcoro/qcorotask.h>

namespace {

// Waits for an API coroutine from a plain test slot: waitFor spins a local event loop until the
// task ends, so network replies still arrive while the test stands still. The task is moved in
// because a QCoro task cannot be copied.
template <typename T>
T run(QCoro::Task<T> task)
{
    return QCoro::waitFor(std::move(task));
}

// Lists one level of a remote straight from disk, bypassing rclone: files, folders and hidden
// entries together, sorted by name. A missing folder gives the same empty list as an empty one.
QStringList entries(const QString& remote, const QString& folder = QString())
{
    QDir dir(RcloneServer::shared().folder(remote) + u'/' + folder);
    return dir.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
}

// The error lines of rclone's JSON log in a command's output.
QStringList commandErrors(const QString& output)
{
    QStringList errors;
    // A piece that does not parse as an object becomes an empty one, whose level is an empty
    // string, so it is passed over without a check of its own.
    for (const QString& piece : extractJsonStrings(output)) {
        const QJsonObject entry = QJsonDocument::fromJson(piece.toUtf8()).object();
        if (entry.value(QStringLiteral("level")).toString() == QLatin1String("error"))
            errors.append(entry.value(QStringLiteral("msg")).toString());
    }
    return errors;
}

} // namespace

// The tests read the API's return value in three ways: a positive number is a job to follow, 0
// means the work was done when the reply came, and -1 means the request failed. The helpers stand
// outside the slots section because Qt Test would run an argumentless private slot as a test.
class TestApiJobsRclone : public QObject {
    Q_OBJECT
private:
    SharedRcloneCore m_core;
    const ViewHandle m_view = ViewHandle::alwaysShown();

    // Follows a job through job/status until it ends (bounded); its reply.
    QJsonObject finish(qint64 jobId)
    {
        QJsonObject status;
        // Each poll overwrites status, so the reply that ended the wait is the one handed back,
        // with its success and error fields.
        auto finished = [&] {
            status = RcloneServer::shared().call(QStringLiteral("job/status"), {{QStringLiteral("jobid"), jobId}});
            return status.value(QStringLiteral("finished")).toBool();
        };
        // QTRY_VERIFY_WITH_TIMEOUT leaves its function with a bare return, which does not compile
        // in one that returns a value; the void lambda takes that return. After 30 s the failure
        // is recorded and finish still returns the last reply.
        [&] { QTRY_VERIFY_WITH_TIMEOUT(finished(), 30000); }();
        return status;
    }

    // For requests that must start a job: 0 or -1 fails at once instead of being polled for. A
    // failed check returns only from this helper, so the calling test runs on, already marked as
    // failed.
    void expectSuccess(qint64 jobId)
    {
        QVERIFY2(jobId > 0, qPrintable(QString::number(jobId)));
        const QJsonObject status = finish(jobId);
        QVERIFY2(status.value(QStringLiteral("success")).toBool(), QJsonDocument(status).toJson().constData());
    }

private Q_SLOTS:
    // Starts the one server that all the tests share. If this fails, Qt Test runs none of the test
    // functions.
    void initTestCase()
    {
        QString error;
        QVERIFY2(RcloneServer::shared().start(&error), qPrintable(error));
    }

    // Runs before each test function and each data row. The tests count on an empty call log and
    // empty remotes at this point: the "root" row of deleteNamedFiles, for one, compares the whole
    // listing of left.
    void init()
    {
        m_core.start();
    }

    void cleanup()
    {
        m_core.end();
    }

    void copyAndMoveFiles()
    {
        auto& rclone = RcloneServer::shared();
        rclone.writeFile("left", "docs/a b.txt", "alpha");
        // The leading slash is taken from the remote's root, not the disk's: the file is read back
        // below as in/a b.txt. The true asks for a job instead of a reply that waits for the copy.
        expectSuccess(run(API::copyFileJob(QStringLiteral("left"), QStringLiteral("/docs/a b.txt"), QStringLiteral("right"),
                                           QStringLiteral("/in/a b.txt"), true, JobGroupType::copy, m_view)));
        QCOMPARE(rclone.readFile("right", "in/a b.txt"), QByteArray("alpha"));

        // Synchronous copy: done when the reply arrives, no job.
        QCOMPARE(run(API::copyFileJob(QStringLiteral("left"), QStringLiteral("docs/a b.txt"), QStringLiteral("left"),
                                      QStringLiteral("docs/copy.txt"), false, JobGroupType::copy, m_view)), 0);
        QCOMPARE(rclone.readFile("left", "docs/copy.txt"), QByteArray("alpha"));

        // A rename is a move within one remote; the listing below shows that copy.txt is gone as
        // well as that renamed.txt is there.
        expectSuccess(run(API::moveFileJob(QStringLiteral("left"), QStringLiteral("/docs/copy.txt"), QStringLiteral("left"),
                                           QStringLiteral("/docs/renamed.txt"), JobGroupType::rename, m_view)));
        QCOMPARE(entries("left", "docs"), QStringList({"a b.txt", "renamed.txt"}));

        const QList<APICallLog> log = m_core.callLog();
        // The synchronous copy is logged like the two jobs, which makes three entries.
        QCOMPARE(log.size(), 3);
        QCOMPARE(log.first().name, QStringLiteral("Rename"));  // newest first
        QCOMPARE(log.last().name, QStringLiteral("Copy"));
    }

    void createAndRemoveFolders()
    {
        auto& rclone = RcloneServer::shared();
        // Without the trailing true the folder exists once the reply is in, so it is checked
        // without a job. The parent x is missing at this point and is made along with y.
        QCOMPARE(run(API::createDirectoryJob(QStringLiteral("left"), QStringLiteral("x/y"), JobGroupType::newFolder, m_view)), 0);
        QVERIFY(QFileInfo(rclone.folder("left") + "/x/y").isDir());
        expectSuccess(run(API::createDirectoryJob(QStringLiteral("left"), QStringLiteral("x/z"), JobGroupType::newFolder,
                                                  m_view, true)));
        QCOMPARE(entries("left", "x"), QStringList({"y", "z"}));

        QCOMPARE(run(API::deleteEmptyDirectoryJob(QStringLiteral("left"), QStringLiteral("x/y"), m_view)), 0);
        QCOMPARE(entries("left", "x"), QStringList({"z"}));
        QCOMPARE(m_core.callLog().first().name, QStringLiteral("Delete"));
        QCOMPARE(m_core.callLog().first().eventType, QStringLiteral("INFO"));

        // rmdir refuses a folder that is not empty; purge removes it with its contents.
        rclone.writeFile("left", "x/z/deep/f.txt", "f");
        // The refusal shows in three places: -1 as the result, a failed entry in the call log, and
        // the file still on disk.
        QCOMPARE(run(API::deleteEmptyDirectoryJob(QStringLiteral("left"), QStringLiteral("x/z"), m_view)), -1);
        QCOMPARE(m_core.callLog().first().status, OperationStatus::failed);
        QVERIFY(rclone.exists("left", "x/z/deep/f.txt"));
        expectSuccess(run(API::deleteDirectoryJob(QStringLiteral("left"), QStringLiteral("x/z"), m_view)));
        QCOMPARE(entries("left", "x"), QStringList());
    }

    // Only the named files go, whatever characters their names hold; nothing below the
    // folder's own level is touched.
    void deleteNamedFiles_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QStringList>("remaining");
        const QStringList all{"*", "a1.txt", "a[1].txt", "b.txt", "q?", "qa", "{x}", "x"};
        // Read as a pattern, * would take all eight files; only the file of that name may go.
        QTest::newRow("star") << "d" << QStringList{"*"} << QStringList{"a1.txt", "a[1].txt", "b.txt", "q?", "qa", "sub", "x", "{x}"};
        // As a pattern, a[1].txt matches a1.txt and not itself, so a mix-up would delete the wrong
        // file and keep the right one.
        QTest::newRow("brackets") << "d" << QStringList{"a[1].txt"} << QStringList{"*", "a1.txt", "b.txt", "q?", "qa", "sub", "x", "{x}"};
        // Here q? could also match qa, and {x} could match x; both must stay. The folder is two
        // levels deep.
        QTest::newRow("several") << "d/e" << QStringList{"q?", "{x}", "b.txt"} << QStringList{"*", "a1.txt", "a[1].txt", "qa", "sub", "x"};
        // An empty folder stands for the remote's root.
        QTest::newRow("root") << "" << QStringList{"*", "x"} << QStringList{"a1.txt", "a[1].txt", "b.txt", "q?", "qa", "sub", "{x}"};
    }

    void deleteNamedFiles()
    {
        QFETCH(QString, folder);
        QFETCH(QStringList, names);
        QFETCH(QStringList, remaining);
        auto& rclone = RcloneServer::shared();
        // Keeps root paths free of a leading slash: "d/e" gives "d/e/q?", while an empty folder
        // gives just "*".
        const QString prefix = folder.isEmpty() ? QString() : folder + u'/';
        // The files in sub repeat the names * and x, so a delete rule that applied at every depth
        // would be caught by the last check.
        for (const char* name : {"*", "a1.txt", "a[1].txt", "b.txt", "q?", "qa", "{x}", "x", "sub/*", "sub/x"})
            rclone.writeFile("left", prefix + QString::fromUtf8(name), "1");
        // The request takes paths from the remote's root, although the folder is passed beside
        // them.
        QStringList files;
        for (const QString& name : names)
            files.append(prefix + name);
        expectSuccess(run(API::deleteMultipleFilesJob(QStringLiteral("left"), folder, files, m_view)));
        QStringList expected = remaining;
        // Puts the row's names in the same case-sensitive order that entries() returns.
        expected.sort();
        QCOMPARE(entries("left", folder), expected);
        QCOMPARE(entries("left", prefix + "sub"), QStringList({"*", "x"}));
    }

    void syncFamily()
    {
        auto& rclone = RcloneServer::shared();
        rclone.writeFile("left", "src/a.txt", "a");
        rclone.writeFile("left", "src/deep/b.txt", "b");
        // rclone leaves empty folders out of a copy unless told otherwise, so this one tests that
        // the request asks for them.
        QDir().mkpath(rclone.folder("left") + "/src/empty");

        expectSuccess(run(API::syncCopyJob(QStringLiteral("left:src"), QStringLiteral("right:copy"), JobGroupType::copy, m_view)));
        QCOMPARE(rclone.readFile("right", "copy/deep/b.txt"), QByteArray("b"));
        QVERIFY(QFileInfo(rclone.folder("right") + "/copy/empty").isDir());

        // One-way sync removes what the source lacks.
        rclone.writeFile("right", "copy/extra.txt", "x");
        SyncOptions options;
        options.excludeRule = QStringList{QStringLiteral("*.log")};
        rclone.writeFile("left", "src/skip.log", "l");
        expectSuccess(run(API::syncSyncJob(QStringLiteral("left:src"), QStringLiteral("right:copy"), JobGroupType::sync, m_view, options)));
        // Two absences are checked at once: extra.txt was deleted as unknown to the source, and
        // skip.log was never copied because of the exclude rule.
        QCOMPARE(entries("right", "copy"), QStringList({"a.txt", "deep", "empty"}));

        expectSuccess(run(API::syncMoveJob(QStringLiteral("left:src"), QStringLiteral("right:moved"), JobGroupType::move, m_view)));
        QCOMPARE(rclone.readFile("right", "moved/deep/b.txt"), QByteArray("b"));
        // Looks for the folder, not just its file: rclone's move leaves emptied source folders
        // behind unless asked to remove them.
        QVERIFY(!rclone.exists("left", "src/deep"));
    }

    void limitsAreHonoured()
    {
        auto& rclone = RcloneServer::shared();
        rclone.writeFile("left", "src/top.txt", "t");
        // Each limit has a file only it can stop: big.bin, 3145728 bytes, lies at depth 1, and
        // low.txt holds one byte but lies at depth 3. With a depth of 2, top.txt (1) and
        // one/mid.txt (2) pass.
        rclone.writeFile("left", "src/big.bin", QByteArray(3 * 1024 * 1024, 'x'));
        rclone.writeFile("left", "src/one/mid.txt", "m");
        rclone.writeFile("left", "src/one/two/low.txt", "l");
        SyncOptions options;
        options.maxDepth = 2;
        options.maxSize = QStringLiteral("1");
        expectSuccess(run(API::syncCopyJob(QStringLiteral("left:src"), QStringLiteral("right:d"), JobGroupType::copy, m_view, options)));
        QVERIFY(rclone.exists("right", "d/top.txt"));
        QVERIFY(rclone.exists("right", "d/one/mid.txt"));
        QVERIFY(!rclone.exists("right", "d/one/two/low.txt"));
        QVERIFY(!rclone.exists("right", "d/big.bin"));
    }

    void bisyncWithResync()
    {
        auto& rclone = RcloneServer::shared();
        rclone.writeFile("left", "p1/only-left.txt", "l");
        rclone.writeFile("right", "p2/only-right.txt", "r");
        SyncOptions options;
        // A first bisync has no earlier listing to compare with; resync creates it and brings both
        // sides to the union of their files.
        options.resync = true;
        expectSuccess(run(API::syncBisyncJob(QStringLiteral("left:p1"), QStringLiteral("right:p2"), JobGroupType::sync, m_view, options)));
        QCOMPARE(entries("left", "p1"), QStringList({"only-left.txt", "only-right.txt"}));
        QCOMPARE(entries("right", "p2"), QStringList({"only-left.txt", "only-right.txt"}));

        // Later runs without resync carry changes both ways.
        rclone.writeFile("right", "p2/new.txt", "n");
        // This run relies on the listings the resync left behind, so it must use the same pair of
        // paths.
        options.resync = false;
        expectSuccess(run(API::syncBisyncJob(QStringLiteral("left:p1"), QStringLiteral("right:p2"), JobGroupType::sync, m_view, options)));
        QCOMPARE(rclone.readFile("left", "p1/new.txt"), QByteArray("n"));
    }

    void failedJobsReportAsFailed()
    {
        // A source that does not exist: rclone starts the job and reports its failure.
        const qint64 jobId = run(API::syncCopyJob(QStringLiteral("left:missing"), QStringLiteral("right:x"), JobGroupType::copy, m_view));
        // The request itself is accepted, so the error can be seen only by following the job.
        QVERIFY(jobId > 0);
        const QJsonObject status = finish(jobId);
        // The default of true makes a reply without a success field fail the test instead of
        // passing as false.
        QCOMPARE(status.value(QStringLiteral("success")).toBool(true), false);
        QVERIFY(!status.value(QStringLiteral("error")).toString().isEmpty());
    }

    void commandRuns()
    {
        auto& rclone = RcloneServer::shared();
        rclone.writeFile("left", "src/a.txt", "abc");
        rclone.writeFile("left", "src/b.txt", "de");
        rclone.writeFile("right", "dst/old.txt", "o");

        // A one-way dry run reports what it would do and changes nothing.
        const QString dryRun = run(API::runSyncCommandOutcome(QStringLiteral("left:src"), QStringLiteral("right:dst"),
                                                              JobGroupType::sync, m_view, SyncOptions(), false,
                                                              rclone.configPath()))
                                   .output;
        QVERIFY2(commandErrors(dryRun).isEmpty(), qPrintable(dryRun));
        // An output without error lines could also be an empty one; the stats entry shows that
        // rclone really ran and logged.
        QVERIFY2(dryRun.contains(QStringLiteral("\"stats\"")), qPrintable(dryRun));
        QCOMPARE(entries("right", "dst"), QStringList({"old.txt"}));
        QCOMPARE(m_core.callLog().first().status, OperationStatus::success);

        const QString copyRun = run(API::runCopyCommandOutcome(QStringLiteral("left:src"), QStringLiteral("right:dst"), m_view,
                                                               SyncOptions(), rclone.configPath()))
                                    .output;
        // No option here asks for a dry run: the copy command sets --dry-run by itself, and
        // old.txt must stay alone in dst.
        QVERIFY2(copyRun.contains(QStringLiteral("Skipped copy as --dry-run is set")), qPrintable(copyRun));
        QCOMPARE(entries("right", "dst"), QStringList({"old.txt"}));

        // A bisync dry run without its first resync fails: the failure is in the outcome and the log.
        SyncOptions bisyncOptions;
        bisyncOptions.createEmptySrcDirs = false;
        // The true after the options selects bisync, where the one-way runs pass false.
        const CommandOutcome bisync = run(API::runSyncCommandOutcome(QStringLiteral("left:src"), QStringLiteral("right:dst"),
                                                                     JobGroupType::sync, m_view, bisyncOptions, true,
                                                                     rclone.configPath()));
        // error is an optional, so it is tested before it is read.
        QVERIFY2(bisync.error && bisync.error->contains(QStringLiteral("exit status")), qPrintable(bisync.output));
        QVERIFY2(commandErrors(bisync.output).join(u'\n').contains(QStringLiteral("--resync")), qPrintable(bisync.output));
        QCOMPARE(m_core.callLog().first().status, OperationStatus::failed);
        QVERIFY(m_core.callLog().first().message.contains(QStringLiteral("exit status")));

        // An unknown remote fails before rclone's JSON log starts; the reason is kept.
        const CommandOutcome missing = run(API::runSyncCommandOutcome(QStringLiteral("nosuch:"), QStringLiteral("right:dst"),
                                                                      JobGroupType::sync, m_view, SyncOptions(), false,
                                                                      rclone.configPath()));
        QVERIFY2(missing.error && missing.error->contains(QStringLiteral("nosuch")), qPrintable(missing.output));
    }

    void dedupeRenamesDuplicates()
    {
        // The local backend cannot hold duplicate names: dedupe runs (rclone takes its depth
        // limit) and reports nothing to do.
        auto& rclone = RcloneServer::shared();
        rclone.writeFile("left", "dup/a.txt", "a");
        // Takes no view or job group, unlike the other requests, and leaves no entry in the call
        // log, as checked below.
        const CommandOutcome outcome = run(API::dedupeWithCoreCommand(QStringLiteral("left"), QStringLiteral("dup")));
        const QString output = outcome.output;
        QVERIFY2(!outcome.error, qPrintable(outcome.error.value_or(QString())));
        // The message falls back on the last line of the application log; last() must not be
        // called on an empty list, hence the test before it.
        QVERIFY2(!output.isEmpty(), qPrintable(Global::logger()->entries().isEmpty() ? QString() : Global::logger()->entries().last().message));
        QVERIFY2(commandErrors(output).isEmpty(), qPrintable(output));
        QVERIFY(m_core.callLog().isEmpty());
        QCOMPARE(entries("left", "dup"), QStringList({"a.txt"}));
    }
};

// The class with Q_OBJECT is defined in a .cpp, so its moc output has to be included after it, at
// the end.
NIMBARA_TEST_GUILESS_MAIN(TestApiJobsRclone)
#include "tst_apijobsrclone.moc"
