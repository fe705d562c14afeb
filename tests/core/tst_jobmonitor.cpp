// The job monitor against the real rclone: the polling requests, the queue of at most four
// monitoring loops, the published folders, the stored groups and their reload, failed jobs,
// a server that goes away mid-job, and a status reply that drips.
#include "awaittask.h"
#include "rcloneconnection.h"
#include "rcloneserver.h"
#include "stubhttpserver.h"
#include "temppreferences.h"
#include "logsearch.h"

#include "rclone/api.h"
#include "jobs/jobgroupmanager.h"
#include "jobs/corestatsnotifier.h"
#include "jobs/coretransferrednotifier.h"
#include "jobs/jobstatusnotifier.h"
#include "jobs/jobtransfernotifier.h"
#include "db/database.h"
#include "db/databaseworker.h"
#include "db/dbjobgroupinfo.h"
#include "util/applog.h"
#include "util/global.h"
#include "l10n/applocalizations.h"
#include "testmain.h"

#include <QDir>
#include <QFile>
#include <QElapsedTimer>
#include <QJsonObject>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

// Gives the onJobFinished callbacks a task that is already complete. The lambdas that return it
// are plain functions, not coroutines: what they record is written during the call itself, and no
// suspended frame keeps hold of their captures.
QCoro::Task<void> nothingToWaitFor()
{
    co_return;
}

// One window process's monitor with its own registry and feeds.
struct Monitor {
    // The order of the members matters. Each later one is built with references to earlier ones,
    // and C++ destroys them in reverse, so the registry is there first and goes last.
    JobGroupManager groups;
    CoreStatsNotifier stats{groups};
    // Loading is switched off so that rows already stored cannot join the list; the tests compare
    // its size with the number of jobs they hand over. A notifier built with default options, as
    // in the reload tests, loads on its own.
    CoreTransferredNotifier transferred{groups, {.loadFromDatabase = false}};
    JobStatusNotifier status{stats, transferred, groups};
    JobTransferNotifier rows{transferred};

    // A destructor body runs before the members are destroyed, so the polling loops are wound down
    // while the registry and feeds they refer to still exist. disposeWaitsForThePollsUnderWay has
    // already called dispose by then, so a second call has to be harmless.
    ~Monitor() { awaitTask(status.dispose()); }
};

// With _async set, rclone answers at once with a job id and copies in the background. A reply
// without a jobid gives -1, which is why callers check for an id above 0 before they go on.
qint64 startCopy(RcloneServer& server, const QString& src, const QString& dst)
{
    const QJsonObject reply = server.call(QStringLiteral("sync/copy"),
                                          {{QStringLiteral("srcFs"), src}, {QStringLiteral("dstFs"), dst},
                                           {QStringLiteral("_async"), true}});
    return reply.value(QStringLiteral("jobid")).toInteger(-1);
}

} // namespace

class TestJobMonitor : public QObject {
    Q_OBJECT
private:
    // Read by the connection source at each request, not copied into it. A test can therefore
    // point the API at its own server or stub by assigning this member, with no need to install
    // the source again.
    ConnectionInfoPtr m_connection;
    std::unique_ptr<TempPreferences> m_prefs;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<DatabaseWorker> m_database;

private Q_SLOTS:
    void initTestCase()
    {
        QString error;
        QVERIFY2(RcloneServer::shared().start(&error), qPrintable(error));
    }

    // Runs before every test. The server is emptied and a new preferences store, database worker
    // and folder are created, so stored groups counted by a test are its own. The folder setting
    // is written only once both the temporary preferences and the folder exist.
    void init()
    {
        RcloneServer::shared().reset();
        m_connection = connectionTo(RcloneServer::shared());
        API::setConnectionSource([this] { return m_connection; });
        m_prefs = std::make_unique<TempPreferences>();
        m_database = std::make_unique<DatabaseWorker>();
        m_dir = std::make_unique<QTemporaryDir>();
        Preferences::store().setValue(Database::folderSettingKey(), m_dir->path());
        // Several tests search the log, and one requires that a line is absent. Lines left by an
        // earlier test would upset both kinds of check.
        Global::logger()->clear();
    }

    // Teardown goes from the user to what it uses: the database worker is dropped while its folder
    // and the preferences naming that folder still exist, and the connection source, which
    // captures this object, is cleared.
    void cleanup()
    {
        RcloneServer::shared().printOutputIfFailed();
        // The bandwidth limit belongs to the running rclone process, which all tests share. It is
        // lifted here, not at the end of a test, so that it also goes away when a failed check
        // makes the test return early.
        RcloneServer::shared().call(QStringLiteral("core/bwlimit"), {{QStringLiteral("rate"), QStringLiteral("off")}});
        m_database.reset();
        API::setConnectionSource({});
        m_dir.reset();
        m_prefs.reset();
    }

    void pollingRequests()
    {
        auto& rclone = RcloneServer::shared();
        rclone.writeFile("left", "one/a.txt", QByteArray(1000, 'a'));
        const qint64 id = startCopy(rclone, "left:one", "right:one");
        QVERIFY(id > 0);
        JobStatus status;
        // The macro evaluates its expression again and again, so each round polls anew and the
        // assignment leaves the last reply in status for the comparisons below. An unset finished
        // field counts as not finished yet.
        QTRY_VERIFY_WITH_TIMEOUT((status = awaitTask(API::getJobStatus(id))).finished().value_or(false), 10000);
        QCOMPARE(status.id(), id);
        QCOMPARE(status.success(), std::optional<bool>(true));

        const std::optional<StatsItem> stats = awaitTask(API::coreStatsJob(id));
        QVERIFY(stats);
        QCOMPARE(stats->bytes(), std::optional<qint64>(1000));
        QCOMPARE(stats->transfers(), std::optional<qint64>(1));
        const QList<TransferredItem> files = awaitTask(API::fetchTransferredJob(id));
        QCOMPARE(files.size(), 1);
        QCOMPARE(files.first().name(), std::optional<QString>(QStringLiteral("a.txt")));
        QCOMPARE(files.first().group(), std::optional<QString>(QStringLiteral("job/%1").arg(id)));
        // -1 is not the id of a job started here, yet the list must not come back empty. Only a
        // lower bound is checked, as the answer is not tied to this one copy.
        QVERIFY(awaitTask(API::fetchTransferredJob(-1)).size() >= 1);

        // rclone refuses a job it does not know: a finished, unsuccessful status that says so.
        const JobStatus unknown = awaitTask(API::getJobStatus(987654));
        QCOMPARE(unknown.id(), qint64(987654));
        QVERIFY(unknown.finishedUnsuccessfully());
        QCOMPARE(unknown.error(), std::optional<QString>(QString::fromLatin1(API::kJobNotFound)));
        QVERIFY(logContains("Failed to get job 987654 status. Status Code: "));
        // A refused stop comes back as false, not as an exception, and leaves a log line. The text
        // searched for ends before the status code, so the number itself is not pinned down.
        QVERIFY(!awaitTask(API::cancelJob(987654)));
        QVERIFY(logContains("Failed to cancel job. Status Code: "));
    }

    // A slowed copy shows its file in flight; job/stop ends it, and rclone then reports it
    // finished without success.
    void inFlightStatisticsAndStop()
    {
        auto& rclone = RcloneServer::shared();
        rclone.writeFile("left", "big/slow.bin", QByteArray(2 * 1024 * 1024, 's'));
        // At 100 KiB/s the 2 MiB file needs about 20 seconds, longer than the 10 seconds allowed
        // for seeing it in flight. Without the limit a local copy could be over before the first
        // poll.
        rclone.call(QStringLiteral("core/bwlimit"), {{QStringLiteral("rate"), QStringLiteral("100k")}});
        const qint64 id = startCopy(rclone, "left:big", "right:big");
        QVERIFY(id > 0);
        StatsItem stats;
        // Two fallbacks keep the polling going: a failed request becomes an empty StatsItem, and
        // an unset transferring list becomes an empty one. Both give size 0, so the loop tries
        // again instead of reading an unset optional.
        QTRY_VERIFY_WITH_TIMEOUT((stats = awaitTask(API::coreStatsJob(id)).value_or(StatsItem()))
                                         .transferring()
                                         .value_or(QList<TransferringItem>{})
                                         .size()
                                     == 1,
                                 10000);
        QCOMPARE(stats.transferring()->first().name(), QStringLiteral("slow.bin"));
        QVERIFY(awaitTask(API::cancelJob(id)));
        // The accepted stop does not mean that the job has ended yet, so its status is polled
        // until rclone reports the end.
        JobStatus status;
        QTRY_VERIFY_WITH_TIMEOUT((status = awaitTask(API::getJobStatus(id))).finished().value_or(false), 10000);
        QVERIFY(status.finishedUnsuccessfully());
    }

    // Hands over one job more than the monitor follows at once, then traces the five through every
    // stage: queue, finish callback, published folder, table rows, stored groups and a reload from
    // the database.
    void fiveSlowedCopiesAreFollowedFourAtATime()
    {
        auto& rclone = RcloneServer::shared();
        constexpr int kJobs = 5;
        for (int i = 1; i <= kJobs; ++i)
            rclone.writeFile("left", QStringLiteral("src%1/file%1.bin").arg(i), QByteArray(192 * 1024, char('a' + i)));
        // The limit is shared by all copies of the process: 5 files of 192 KiB make 960 KiB, about
        // 2.4 seconds at 400 KiB/s. The jobs thus overlap long enough for the loops to fill up;
        // instant copies might never reach the peak checked below.
        rclone.call(QStringLiteral("core/bwlimit"), {{QStringLiteral("rate"), QStringLiteral("400k")}});

        Monitor monitor;
        QElapsedTimer clock;
        clock.start();
        // Finish times are keyed by job id and publication times by folder, both read from the
        // same clock, so that they can be subtracted further down.
        QHash<int, qint64> finishedAt;
        QHash<QString, qint64> publishedAt;
        QList<int> ended;
        // The signal says only that the list changed, so the whole list is scanned each time. Only
        // the first sight of a path is noted; overwriting it on later changes would make the delay
        // look longer than it was.
        connect(&monitor.status, &StateNotifierBase::changed, this, [&] {
            for (const JobStatusItem& item : monitor.status.state()) {
                if (!publishedAt.contains(item.path))
                    publishedAt.insert(item.path, clock.elapsed());
            }
        });
        // The flag is false when monitoring stopped without a reported end. Such jobs are left
        // out, so the count reaches five only if all of them truly finished.
        connect(&monitor.status, &JobStatusNotifier::monitoringEnded, this, [&](int jobId, bool finished) {
            if (finished)
                ended.append(jobId);
        });

        QList<int> ids;
        for (int i = 1; i <= kJobs; ++i) {
            const qint64 id = startCopy(rclone, QStringLiteral("left:src%1").arg(i), QStringLiteral("right:dst%1").arg(i));
            QVERIFY(id > 0);
            ids.append(int(id));
        }
        // All five are handed over at once.
        std::vector<QCoro::Task<void>> handovers;
        // The tasks are collected without waiting in between, so the monitor receives all jobs
        // while none has been waited for. The id is captured by value because it changes with each
        // round; the map and the clock are shared by reference.
        for (int i = 0; i < kJobs; ++i) {
            const int id = ids.at(i);
            JobStatusFetchOptions options;
            options.onJobFinished = [&finishedAt, &clock, id](JobGroupInfoPtr) {
                finishedAt.insert(id, clock.elapsed());
                return nothingToWaitFor();
            };
            const QString dst = QStringLiteral("right:dst%1").arg(i + 1);
            handovers.push_back(monitor.status.addJobStatusFetch(id, {dst}, dst, JobGroupType::copy,
                                                              QStringLiteral("left:src%1").arg(i + 1), options));
        }
        for (auto& handover : handovers)
            awaitTask(std::move(handover));
        // How the five split between queue and loops depends on timing, so only the sum is
        // checked: no job may have been lost or have ended by now.
        QCOMPARE(monitor.status.queuedCount() + monitor.status.activeCount(), kJobs);

        QTRY_COMPARE_WITH_TIMEOUT(ended.size(), kJobs, 30000);
        // Equality checks both sides: the limit was never exceeded, and it was reached, so the
        // jobs really were followed side by side and not one after another.
        QCOMPARE(monitor.status.peakActiveCount(), JobStatusNotifier::kMaxLoops);
        QCOMPARE(monitor.status.activeCount(), 0);
        QCOMPARE(finishedAt.size(), kJobs);

        // Each job's folder is published 500 ms after its end.
        QTRY_COMPARE_WITH_TIMEOUT(publishedAt.size(), kJobs, 5000);
        for (int i = 0; i < kJobs; ++i) {
            const QString dst = QStringLiteral("right:dst%1").arg(i + 1);
            // For example, a callback at 2000 ms and a first sighting at 2510 ms give 510, which
            // passes. The lower bound allows a timer to fire 20 ms early, the upper one leaves a
            // second for a busy event loop.
            const qint64 delay = publishedAt.value(dst) - finishedAt.value(ids.at(i));
            QVERIFY2(delay >= 480 && delay < 1500, qPrintable(QStringLiteral("%1 published after %2 ms").arg(dst).arg(delay)));
        }
        // A view that reloaded a folder withdraws it.
        monitor.status.removePathAfterDelay("right:dst1");
        QTRY_COMPARE_WITH_TIMEOUT(monitor.status.state().size(), kJobs - 1, 3000);

        // The transfers table shows five successful groups.
        const TransferRowContext context = monitor.transferred.rowContext();
        QTRY_COMPARE_WITH_TIMEOUT(monitor.transferred.state().size(), kJobs, 5000);
        int groupRows = 0;
        // The table is one flat list in which file rows stand beside their group rows. Children
        // are skipped so that the count is one of groups.
        for (const TransferJob& row : monitor.rows.state()) {
            if (row.isChild)
                continue;
            ++groupRows;
            QCOMPARE(row.getStatusInfo(context).status(), TransferJobStatus::successOperated);
        }
        QCOMPARE(groupRows, kJobs);

        // Every group is stored with its file.
        QList<DbJobGroupInfo> stored;
        // Groups are written in the background after the jobs end, so the query is repeated until
        // all five rows are there. The assignment keeps the last result for the loop below.
        QTRY_COMPARE_WITH_TIMEOUT((stored = awaitTask(DbJobGroupInfo::getAll())).size(), kJobs, 10000);
        for (const DbJobGroupInfo& row : stored) {
            QCOMPARE(row.errors.value(), qint64(0));
            QCOMPARE(row.bytes.value(), qint64(192 * 1024));
            QCOMPARE(row.jobGroupType.value(), QString("Copy"));
            const QList<DbTransferredItem> items = awaitTask(row.getTransferredItems());
            QCOMPARE(items.size(), 1);
            QVERIFY(items.first().name.value().startsWith("file"));
            QCOMPARE(items.first().bytes.value(), qint64(192 * 1024));
        }

        // A fresh notifier reads them back, finished and collapsed, newest first.
        JobGroupManager otherGroups;
        // A separate registry makes sure that the groups come from the database and not from the
        // objects the first monitor still holds. Default options start the load without a call.
        CoreTransferredNotifier reloaded(otherGroups, {});
        QTRY_VERIFY_WITH_TIMEOUT(reloaded.isLoaded(), 5000);
        QCOMPARE(reloaded.state().size(), kJobs);
        for (int i = 0; i < kJobs; ++i) {
            const JobGroupInfoPtr group = reloaded.state().at(i);
            QVERIFY(group->finished());
            QVERIFY(!group->expanded());
            QCOMPARE(group->itemsByName().size(), 1);
            QCOMPARE(group->bytes(), qint64(192 * 1024));
            // Compares pointers: the list and the registry must share one object per group, or an
            // update made through one would not show in the other.
            QVERIFY(otherGroups.getJobGroupInfoNoWait(group->jobGroupIdString()) == group);
            // Neighbours are compared from the second entry on. Equal start times are allowed,
            // since the jobs were started in quick succession.
            if (i > 0)
                QVERIFY(reloaded.state().at(i - 1)->startTime() >= group->startTime());
        }
        // Asked again while loaded: the database is not read twice.
        awaitTask(reloaded.loadFromDatabase());
        QCOMPARE(reloaded.state().size(), kJobs);
    }

    void reloadedGroupShowsWhatItReached()
    {
        // Rows of an earlier run, stored finished: one that failed part way (its message is
        // not stored, only its error count) and one that succeeded.
        auto stored = [](const char* id, qint64 bytes, qint64 errors) {
            DbJobGroupInfo row;
            row.sessionId = QStringLiteral("earlier");
            row.jobGroupIdString = QString::fromLatin1(id);
            row.srcRemote = QStringLiteral("/:/data/big");
            row.srcPath = QString();
            row.dstRemote = QStringLiteral("/:/data/copy");
            row.dstPath = QString();
            row.jobGroupType = QStringLiteral("Copy");
            row.setStartTimeAsDateTime(QDateTime(QDate(2026, 3, 1), QTime(9, 0)));
            row.bytes = bytes;
            row.totalBytes = 300;
            row.transfers = errors == 0 ? 1 : 0;
            row.totalTransfers = 1;
            row.speed = 5.0;
            row.errors = errors;
            row.visible = true;
            row.isCancelJob = false;
            return row;
        };
        // 49 of 300 bytes are 16.3 percent, shown as 16%: a failed group keeps the share it
        // reached and does not jump to 100%. The second row has all 300 bytes and no errors, so it
        // shows 100%.
        awaitTask(DbJobGroupInfo::insert(stored("job/7", 49, 1)));
        awaitTask(DbJobGroupInfo::insert(stored("job/8", 300, 0)));

        JobGroupManager groups;
        CoreTransferredNotifier reloaded(groups, {});
        QTRY_VERIFY_WITH_TIMEOUT(reloaded.isLoaded(), 5000);
        QCOMPARE(reloaded.state().size(), 2);
        const TransferRowContext context = reloaded.rowContext();
        for (const JobGroupInfoPtr& group : reloaded.state()) {
            const TransferJob row = TransferJob::fromGroup(*group);
            // Both rows carry the same start time, so their order in the list says nothing; they
            // are told apart by id.
            if (group->jobGroupIdString() == QLatin1String("job/7")) {
                QCOMPARE(row.getStatusInfo(context).status(), TransferJobStatus::failed);
                QCOMPARE(row.displayPercentage(), QStringLiteral("16%"));
            } else {
                QCOMPARE(row.getStatusInfo(context).status(), TransferJobStatus::successOperated);
                QCOMPARE(row.displayPercentage(), QStringLiteral("100%"));
            }
        }
    }

    // rclone accepts the asynchronous call and hands out an id although the source does not exist.
    // The failure shows only when the job is polled, and it must then reach the group, the table
    // row and the stored record alike.
    void copyFromMissingFolderFails()
    {
        Monitor monitor;
        const qint64 id = startCopy(RcloneServer::shared(), "left:missing", "right:target");
        QVERIFY(id > 0);
        JobGroupInfoPtr finishedGroup;
        JobStatusFetchOptions options;
        options.onJobFinished = [&finishedGroup](JobGroupInfoPtr group) {
            finishedGroup = group;
            return nothingToWaitFor();
        };
        awaitTask(monitor.status.addJobStatusFetch(int(id), {"right:target"}, "right:target", JobGroupType::copy,
                                                   "left:missing", options));
        QTRY_VERIFY_WITH_TIMEOUT(finishedGroup, 15000);
        QVERIFY(finishedGroup->finished());
        QVERIFY(finishedGroup->jobFailed());
        QVERIFY(finishedGroup->errors() >= 1);
        QVERIFY(!finishedGroup->lastError().isEmpty());

        // The row as the final store publishes it.
        QTRY_VERIFY_WITH_TIMEOUT(!monitor.rows.state().isEmpty() && monitor.rows.state().first().isFinish, 5000);
        const TransferJob row = monitor.rows.state().first();
        QVERIFY(!row.error.isEmpty());
        QCOMPARE(row.getStatusInfo(monitor.transferred.rowContext()).status(), TransferJobStatus::failed);

        QList<DbJobGroupInfo> stored;
        QTRY_COMPARE_WITH_TIMEOUT((stored = awaitTask(DbJobGroupInfo::getAll())).size(), 1, 10000);
        QVERIFY(stored.first().errors.value() >= 1);
    }

    // A copy of empty files moves no byte: its rows follow the files rclone lists as
    // transferred, and it ends as a success with no failed row.
    void copyOfEmptyFilesSucceeds()
    {
        auto& rclone = RcloneServer::shared();
        constexpr int kFiles = 2000;
        const QString folder = rclone.folder("left") + QStringLiteral("/empty");
        QVERIFY(QDir().mkpath(folder));
        // Opening for writing creates each file, and the QFile going out of scope closes it with
        // nothing written, so every source file has 0 bytes.
        for (int i = 0; i < kFiles; ++i) {
            QFile file(folder + QStringLiteral("/f%1").arg(i));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        Monitor monitor;
        const qint64 id = startCopy(rclone, "left:empty", "right:empty");
        QVERIFY(id > 0);
        bool done = false;
        JobStatusFetchOptions options;
        options.onJobFinished = [&done](JobGroupInfoPtr) {
            done = true;
            return nothingToWaitFor();
        };
        awaitTask(monitor.status.addJobStatusFetch(int(id), {"right:empty"}, "right:empty", JobGroupType::copy,
                                                   "left:empty", options));
        QTRY_VERIFY_WITH_TIMEOUT(done, 30000);
        // The group ends a success once its last statistics are in.
        const TransferRowContext context = monitor.transferred.rowContext();
        // An empty table or an unfinished first row is reported as queued. This value never equals
        // the one waited for, so polling goes on until the finished row shows its true status.
        auto groupStatus = [&] {
            const QList<TransferJob> shown = monitor.rows.state();
            return shown.isEmpty() || !shown.first().isFinish ? TransferJobStatus::queued
                                                               : shown.first().getStatusInfo(context).status();
        };
        QTRY_COMPARE_WITH_TIMEOUT(groupStatus(), TransferJobStatus::successOperated, 10000);
        const QList<TransferJob> rows = monitor.rows.state();
        // There are 0 of 0 bytes to divide here, so the full percentage cannot come from a byte
        // ratio.
        QCOMPARE(rows.first().displayPercentage(), QStringLiteral("100%"));
        int fileRows = 0;
        for (const TransferJob& row : rows) {
            if (!row.isChild)
                continue;
            ++fileRows;
            QVERIFY2(row.getStatusInfo(context).status() != TransferJobStatus::failed, qPrintable(row.name));
        }
        // The number of file rows is left open and only has to be above zero, so that the loop has
        // checked something. That all 2000 files arrived is checked in the target folder instead.
        QVERIFY(fileRows > 0);
        QCOMPARE(QDir(rclone.folder("right") + QStringLiteral("/empty")).entryList(QDir::Files).size(), kFiles);
    }

    // A job rclone let go before the monitor looked at it (a long wait in the queue, a run
    // taken over late): it ends as its stats group and transferred files tell, not as if the
    // rclone that ran it had gone.
    void aJobRcloneLetGoEndsAsItsGroupTells()
    {
        // This rclone forgets a finished job after one second and looks for such jobs every 200
        // ms. It is declared before the monitor and so outlives it, which lets the monitor wind
        // down with its server still there.
        RcloneServer own(RcloneServer::User::thisUser, RcloneServer::Transport::plain,
                         {QStringLiteral("--rc-job-expire-duration=1s"), QStringLiteral("--rc-job-expire-interval=200ms")});
        QString error;
        QVERIFY2(own.start(&error), qPrintable(error));
        constexpr qint64 kSize = 100 * 1024;
        own.writeFile("left", "gone/data.bin", QByteArray(kSize, 'g'));
        m_connection = connectionTo(own);
        const qint64 id = startCopy(own, "left:gone", "right:gone");
        QVERIFY(id > 0);
        int status = 0;
        // The comma operator makes the request first and then tests the status it wrote. Code 500
        // shows that rclone no longer knows the job, so monitoring starts only after the record is
        // gone.
        QTRY_VERIFY_WITH_TIMEOUT((own.call(QStringLiteral("job/status"), {{QStringLiteral("jobid"), id}}, &status), status == 500),
                                 10000);

        Monitor monitor;
        QSignalSpy ended(&monitor.status, &JobStatusNotifier::monitoringEnded);
        awaitTask(monitor.status.addJobStatusFetch(int(id), {"right:gone"}, "right:gone", JobGroupType::copy, "left:gone"));
        QVERIFY(ended.wait(15000));
        // The second signal argument is true, as for a job seen to its end, although no status
        // poll could be answered with one. The byte and file counts below must come from the stats
        // group.
        QCOMPARE(ended.first().at(1).toBool(), true);
        const JobGroupInfoPtr group = monitor.groups.getJobGroupInfoNoWait(QStringLiteral("job/%1").arg(id));
        QVERIFY(group && group->finished());
        QVERIFY2(!group->jobFailed(), qPrintable(group->lastError()));
        QCOMPARE(group->bytes(), kSize);
        QCOMPARE(group->transfers(), qint64(1));
        own.printOutputIfFailed();
    }

    void serverGoneMidJob()
    {
        RcloneServer own;
        QString error;
        QVERIFY2(own.start(&error), qPrintable(error));
        own.writeFile("left", "big/data.bin", QByteArray(4 * 1024 * 1024, 'd'));
        // 4 MiB at 100 KiB/s take about 40 seconds, so the copy is still running when the server
        // is stopped.
        own.call(QStringLiteral("core/bwlimit"), {{QStringLiteral("rate"), QStringLiteral("100k")}});
        m_connection = connectionTo(own);

        Monitor monitor;
        const qint64 id = startCopy(own, "left:big", "right:big");
        QVERIFY(id > 0);
        bool callbackRan = false;
        JobStatusFetchOptions options;
        options.onJobFinished = [&callbackRan](JobGroupInfoPtr) {
            callbackRan = true;
            return nothingToWaitFor();
        };
        QSignalSpy ended(&monitor.status, &JobStatusNotifier::monitoringEnded);
        awaitTask(monitor.status.addJobStatusFetch(int(id), {"right:big"}, "right:big", JobGroupType::copy, "left:big",
                                                   options));
        // Followed for a while: statistics arrive.
        QTRY_VERIFY_WITH_TIMEOUT(!monitor.stats.state().isEmpty(), 10000);
        QCOMPARE(monitor.status.activeCount(), 1);

        own.stop();
        QVERIFY(ended.wait(15000));
        QCOMPARE(ended.first().at(0).toInt(), int(id));
        QCOMPARE(ended.first().at(1).toBool(), false);
        QVERIFY(logContains(QStringLiteral("Error fetching job status for job %1:").arg(id)));
        // The limit is three failed polls: the third is logged and ends the loop. The check for a
        // missing fourth line shows that no further poll is sent.
        QVERIFY(logContains(QStringLiteral("(Error count: 3)")));
        QVERIFY(!logContains(QStringLiteral("(Error count: 4)")));
        QCOMPARE(monitor.status.activeCount(), 0);
        QVERIFY(!monitor.status.isMonitored(int(id)));
        QVERIFY(!monitor.stats.isWatched(int(id)));
        // The job ends as a failed job everywhere: its group, and the finish callback that
        // writes its history and posts its notice.
        QVERIFY(callbackRan);
        const JobGroupInfoPtr group = monitor.groups.getJobGroupInfoNoWait(QStringLiteral("job/%1").arg(id));
        QVERIFY(group);
        QVERIFY(group->finished());
        QVERIFY(group->jobFailed());
        QCOMPARE(group->lastError(), AppLocalizations::of().rcloneStoppedDuringJob());
        QVERIFY(logContains(QStringLiteral("Job %1 ended: rclone stopped answering").arg(id)));
    }

    // Every job that names a folder publishes it at its end: the older of two copies into one
    // folder that ends last still reloads it. The first status poll of a job goes out at once,
    // before its second transferred-files request.
    void everyJobPublishesItsFoldersAndPollsAtOnce()
    {
        StubHttpServer stub;
        QVERIFY(stub.listen());
        m_connection = connectionTo(stub.url());
        const StubReply running = StubReply::json(R"({"id":8,"finished":false,"success":false,"error":""})");
        // Status polls of both jobs go to the same path, so the stub tells them apart by a piece
        // of the request body. Other requests get an empty object, which reads as a reply with
        // every field unset.
        stub.setReplyForBody("/job/status", "\"jobid\":8", running);
        stub.setReplyForBody("/job/status", "\"jobid\":7",
                             StubReply::json(R"({"id":7,"finished":true,"success":true,"error":""})"));
        stub.setDefaultReply(StubReply::json("{}"));

        Monitor monitor;
        int publications = 0;
        // Counts the entries afresh on each change instead of adding one per signal, so unrelated
        // changes do not inflate the number. Two announcements of one folder are separate entries,
        // hence 2 after both jobs ended.
        connect(&monitor.status, &StateNotifierBase::changed, this, [&] {
            const QList<JobStatusItem> items = monitor.status.state();
            publications = int(std::count_if(items.begin(), items.end(),
                                             [](const JobStatusItem& item) { return item.path == QLatin1String("right:dst"); }));
        });
        awaitTask(monitor.status.addJobStatusFetch(8, {"right:dst"}, "right:dst", JobGroupType::copy, "left:a"));
        awaitTask(monitor.status.addJobStatusFetch(7, {"right:dst"}, "right:dst", JobGroupType::copy, "left:b"));
        // The newer job ends first and publishes the folder.
        QTRY_COMPARE_WITH_TIMEOUT(publications, 1, 10000);
        // The older one ends last and publishes it again.
        stub.setReplyForBody("/job/status", "\"jobid\":8",
                             StubReply::json(R"({"id":8,"finished":true,"success":true,"error":""})"));
        QTRY_COMPARE_WITH_TIMEOUT(publications, 2, 10000);

        // Each job's first request for its status came before its second request for its
        // transferred files.
        for (const int id : {7, 8}) {
            const QByteArray byId = "\"jobid\":" + QByteArray::number(id);
            const QByteArray byGroup = "\"job/" + QByteArray::number(id) + "\"";
            QStringList order;
            for (const RecordedRequest& request : stub.requests()) {
                if (request.body.contains(byId) || request.body.contains(byGroup))
                    order.append(QString::fromLatin1(request.path));
            }
            const qsizetype status = order.indexOf(QStringLiteral("/job/status"));
            QVERIFY2(status >= 0 && order.mid(0, status).count(QStringLiteral("/core/transferred")) <= 1,
                     qPrintable(order.join(u' ')));
        }
    }

    // Each job counts its own failed polls: a job whose polls fail ends after its limit while
    // another job's polls keep being answered.
    void errorsAreCountedPerJob()
    {
        StubHttpServer stub;
        QVERIFY(stub.listen());
        m_connection = connectionTo(stub.url());
        // Job 7 always gets a valid answer that it is still running, job 8 always text that cannot
        // be parsed. With one shared counter, job 8's errors could end job 7, or job 7's good
        // replies could keep job 8 alive for ever.
        stub.setReplyForBody("/job/status", "\"jobid\":7", StubReply::json(R"({"id":7,"finished":false,"success":false,"error":""})"));
        stub.setReplyForBody("/job/status", "\"jobid\":8", StubReply::json("not json"));
        stub.setDefaultReply(StubReply::json("{}"));

        Monitor monitor;
        QHash<int, bool> ended;
        connect(&monitor.status, &JobStatusNotifier::monitoringEnded, this,
                [&ended](int jobId, bool finished) { ended.insert(jobId, finished); });
        awaitTask(monitor.status.addJobStatusFetch(7, {"right:a"}, "right:a", JobGroupType::copy, "left:a"));
        awaitTask(monitor.status.addJobStatusFetch(8, {"right:b"}, "right:b", JobGroupType::copy, "left:b"));
        QTRY_VERIFY_WITH_TIMEOUT(ended.contains(8), 15000);
        QVERIFY(!ended.contains(7));
        QVERIFY(monitor.status.isMonitored(7));
        const JobGroupInfoPtr failed = monitor.groups.getJobGroupInfoNoWait(QStringLiteral("job/8"));
        QVERIFY(failed && failed->finished() && failed->jobFailed());
        const JobGroupInfoPtr healthy = monitor.groups.getJobGroupInfoNoWait(QStringLiteral("job/7"));
        QVERIFY(healthy && !healthy->finished());
    }

    // A status poll whose reply drips (a byte every 100 ms, for a minute) ends at its bound
    // and is sent again: the job keeps the figures it had and ends as rclone then reports it.
    void drippingStatusPollIsRetried()
    {
        StubHttpServer stub;
        QVERIFY(stub.listen());
        m_connection = connectionTo(stub.url());
        API::setResponseHeaderLimit(std::chrono::milliseconds(500));
        API::setSmallReplyReadLimit(std::chrono::milliseconds(500));
        // The limits are global to the API, so the guard puts the defaults back on every way out,
        // including the early return of a failed check.
        const auto limits = qScopeGuard([] {
            API::setResponseHeaderLimit(API::kDefaultResponseHeaderLimit);
            API::setSmallReplyReadLimit(API::kDefaultSmallReplyReadLimit);
        });
        const QByteArray running = R"({"id":9,"finished":false,"success":false,"error":""})";
        stub.enqueueReply("/job/status", StubReply::json(running));
        // The 52 bytes of JSON and 560 blanks make 612 pieces of one byte, about 61 seconds at 100
        // ms each. The 500 ms bound is reached after a handful of them. Trailing blanks keep the
        // text valid JSON, so only the slowness can make this poll fail.
        const QByteArray padded = running + QByteArray(560, ' ');
        stub.enqueueReply("/job/status", StubReply::inPieces(padded, int(padded.size()), 100));
        // The two queued replies are used up first; from the third poll on this one answers and
        // lets the job end.
        stub.setReply("/job/status", StubReply::json(R"({"id":9,"finished":true,"success":true,"error":""})"));
        stub.setReply("/core/stats", StubReply::json(R"({"bytes":42,"totalBytes":42,"transfers":1,"totalTransfers":1})"));
        stub.setDefaultReply(StubReply::json("{}"));

        Monitor monitor;
        QHash<int, bool> ended;
        connect(&monitor.status, &JobStatusNotifier::monitoringEnded, this,
                [&ended](int jobId, bool finished) { ended.insert(jobId, finished); });
        awaitTask(monitor.status.addJobStatusFetch(9, {"right:dst"}, "right:dst", JobGroupType::copy, "left:a"));
        const JobGroupInfoPtr group = monitor.groups.getJobGroupInfoNoWait(QStringLiteral("job/9"));
        QVERIFY(group);
        QTRY_COMPARE_WITH_TIMEOUT(group->bytes(), qint64(42), 10000);
        // The dripping poll is under way: the figures stay meanwhile.
        const auto statusPolls = [&stub] {
            const QList<RecordedRequest> requests = stub.requests();
            return std::count_if(requests.cbegin(), requests.cend(),
                                 [](const RecordedRequest& request) { return request.path == "/job/status"; });
        };
        // The second recorded status request is the one being dripped. Its arrival shows that the
        // monitor is waiting on that reply while the figures are compared.
        QTRY_VERIFY_WITH_TIMEOUT(statusPolls() >= 2, 10000);
        QCOMPARE(group->bytes(), qint64(42));
        QVERIFY(!group->finished());

        QTRY_VERIFY_WITH_TIMEOUT(ended.contains(9), 10000);
        QVERIFY(ended.value(9));
        QVERIFY(group->finished() && !group->jobFailed());
        QCOMPARE(group->bytes(), qint64(42));
        QCOMPARE(group->transfers(), qint64(1));
    }

    // The polls a monitor starts belong to it: disposing it completes only once the
    // transferred-files and statistics polls under way have ended, so that the feeds destroyed
    // right afterwards are never touched by a poll resumed later, and none stays suspended.
    void disposeWaitsForThePollsUnderWay()
    {
        StubHttpServer stub;
        QVERIFY(stub.listen());
        m_connection = connectionTo(stub.url());
        stub.setReplyForBody("/job/status", "\"jobid\":9",
                             StubReply::json(R"({"id":9,"finished":false,"success":false,"error":""})"));
        StubReply slowFiles = StubReply::json(
            R"({"transferred":[{"name":"a.txt","size":3,"bytes":3,"error":"","checked":false,"group":"job/9"}]})");
        // The delay keeps both replies outstanding long enough for dispose to be called while they
        // are under way. Immediate answers would leave nothing to wait for.
        slowFiles.delayMs = 400;
        stub.setReply("/core/transferred", slowFiles);
        StubReply slowStats = StubReply::json("{}");
        slowStats.delayMs = 400;
        stub.setReply("/core/stats", slowStats);
        stub.setDefaultReply(StubReply::json("{}"));
        const auto asked = [&stub](const QByteArray& path) {
            const QList<RecordedRequest> requests = stub.requests();
            return std::any_of(requests.begin(), requests.end(),
                               [&path](const RecordedRequest& request) { return request.path == path; });
        };

        // Held by pointer so that the test decides when it is destroyed: after the checks on the
        // disposed monitor, and while the stub server still exists.
        auto monitor = std::make_unique<Monitor>();
        awaitTask(monitor->status.addJobStatusFetch(9, {"right:dst"}, "right:dst", JobGroupType::copy, "left:a"));
        QTRY_VERIFY_WITH_TIMEOUT(asked("/core/transferred") && asked("/core/stats"), 10000);
        QVERIFY(monitor->status.pollsRunning() > 0);

        awaitTask(monitor->status.dispose());
        QCOMPARE(monitor->status.pollsRunning(), 0);
        // The slow reply was waited for and applied before dispose completed.
        const JobGroupInfoPtr group = monitor->groups.getJobGroupInfoNoWait(QStringLiteral("job/9"));
        QVERIFY(group);
        QVERIFY(group->itemsByName().contains(QStringLiteral("a.txt")));
        monitor.reset();
    }
};

NIMBARA_TEST_GUILESS_MAIN(TestJobMonitor)
#include "tst_jobmonitor.moc"
