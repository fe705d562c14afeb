// The job scheduler on a real database file: which jobs get a task, a firing task running
// the job and then its children, once per minute also across registration passes, only in
// the main window; the cron scheduler's minute timer; and a scheduled run on the real rclone.
#include "awaittask.h"
#include "rcloneconnection.h"
#include "rcloneserver.h"
#include "temppreferences.h"

#include "context/corecontext.h"
#include "db/database.h"
#include "db/databaseworker.h"
#include "db/dbjobgroupinfo.h"
#include "db/history.h"
#include "db/job.h"
#include "jobs/cronscheduler.h"
#include "jobs/jobrunner.h"
#include "jobs/jobstatusnotifier.h"
#include "jobs/schedule.h"
#include "jobs/taskscheduler.h"
#include "platform/singleinstanceguard.h"
#include "testmain.h"

#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <any>
#include <memory>

namespace {

// Wraps a value that is already known in a task, the form the runningOverlap option expects. No
// value means that nothing stands in the way of the run.
QCoro::Task<std::optional<QString>> answered(std::optional<QString> reason)
{
    co_return reason;
}

// What runJob was called with, in comparable form, so whole lists of starts can be checked at
// once.
struct Started {
    QString title;
    QString dstPath;
    bool scheduled = false;
    bool operator==(const Started&) const = default;
};

// Fields left empty do not restrict the schedule: scheduleConfig(true) is due every minute,
// scheduleConfig(true, "30", "10") at 10:30 on any day. The texts go into the JSON unescaped, so
// they must not contain quotes.
QString scheduleConfig(bool enabled, const QString& minutes = QString(), const QString& hours = QString())
{
    return QStringLiteral("{\"enableScheduling\":%1,\"minutes\":\"%2\",\"hours\":\"%3\",\"daysOfWeek\":\"\","
                          "\"daysOfMonth\":\"\",\"months\":\"\"}")
        .arg(enabled ? QStringLiteral("true") : QStringLiteral("false"), minutes, hours);
}

// The destination folder is named after the title, so runs can be told apart by the files they
// leave. The flags are stored as the texts "true" and "false", and the list of children starts as
// an empty JSON array.
Job newJob(const QString& title, const QString& connection, const QString& configJson, bool child = false)
{
    Job job;
    job.title = title;
    job.type = JobRunner::kTypeCopy;
    job.srcRemote = QStringLiteral("left");
    job.srcPath = QStringLiteral("src");
    job.dstRemote = QStringLiteral("right");
    job.dstPath = title;
    job.configJson = configJson;
    job.isChildJob = child ? QStringLiteral("true") : QStringLiteral("false");
    job.anotherAddTargetList = QStringLiteral("[]");
    // An empty name leaves the field unset instead of storing an empty text, which makes it a job
    // that belongs to no connection.
    if (!connection.isEmpty())
        job.connectionName = connection;
    return job;
}

// Blocks until the row is stored and returns its id. The database created in init must be in
// place.
qint64 insert(const Job& job)
{
    return awaitTask(Job::insert(job));
}

// A parent with two children, stored as the job dialog stores them.
qint64 insertFamily(const QString& title, const QString& connection, const QString& configJson)
{
    // The children go in first because the parent stores their ids, for example [1,2]. They carry
    // the same enabled schedule as the parent, so only the child flag keeps them from getting
    // tasks of their own.
    const qint64 first = insert(newJob(title + "-child1", connection, configJson, true));
    const qint64 second = insert(newJob(title + "-child2", connection, configJson, true));
    Job parent = newJob(title, connection, configJson);
    parent.anotherAddTargetList = QStringLiteral("[%1,%2]").arg(first).arg(second);
    return insert(parent);
}

// A time on one fixed day, so the minutes that are due never depend on when the test is run.
QDateTime at(int hour, int minute, int second = 0)
{
    return QDateTime(QDate(2026, 3, 2), QTime(hour, minute, second));
}

// Compares the beginning of a message only, and looks through everything logged so far. A test
// that waits for a new message therefore has to clear the log first.
bool logged(const QString& start)
{
    for (const LogEntry& entry : Global::logger()->entries()) {
        if (entry.message.startsWith(start))
            return true;
    }
    return false;
}

// The tests that use it need the name, which is compared with the connection name of the jobs;
// they do not contact the address.
ConnectionInfoPtr connectionNamed(const QString& name)
{
    ConnectionInfo::Fields fields;
    fields.displayName = name;
    fields.remoteAddress = QStringLiteral("http://127.0.0.1:1");
    return ConnectionInfo::create(fields);
}

} // namespace

// Every slot gets new preferences, a new folder and a new database from init. Most of them set
// m_now and call runDue themselves, so minutes pass without waiting; minuteTimerFiresAtTheBoundary
// is the one that lets the real timer fire.
class TestTaskScheduler : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<TempPreferences> m_prefs;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<DatabaseWorker> m_database;
    // The main page's handle, as the composition root hands it over.
    const ViewHandle m_mainPage{[] { return true; }, std::any(QStringLiteral("main page"))};
    // The clock of the schedulers. It is read through the captured this on each call, so a new
    // value takes effect in a scheduler that already exists.
    QDateTime m_now;
    bool m_mainWindow = true;
    // Grows over the whole test, in order of the starts. The counts given to fire are therefore
    // totals and not the starts of one minute.
    QList<Started> m_started;
    // Titles of the jobs whose runs have not ended.
    QSet<QString> m_running;

    // A scheduler that notes its runs instead of carrying them out. Its callbacks capture this and
    // read the members at the time of the call.
    std::unique_ptr<TaskScheduler> recordingScheduler()
    {
        TaskScheduler::Options options;
        options.clock = [this] { return m_now; };
        options.runJob = [this](const Job& job, const ViewHandle& context, bool scheduledRun) {
            // The run is noted only if the main page's own token came through. With any other view
            // any_cast gives null or another text, nothing is recorded, and the expected count is
            // never reached.
            const QString* token = std::any_cast<QString>(&context.token());
            if (token && *token == QLatin1String("main page"))
                m_started.append({job.title.value(), job.dstPath.value(), scheduledRun});
            return true;
        };
        // Answers for the one job it is asked about. That a parent is held back by its child must
        // come from the scheduler asking about the children as well.
        options.runningOverlap = [this](Job job) {
            return answered(m_running.contains(job.title.value()) ? std::optional<QString>(job.title.value())
                                                                  : std::nullopt);
        };
        options.schedulingProcess = [this] { return m_mainWindow; };
        auto scheduler = std::make_unique<TaskScheduler>(options);
        scheduler->setScheduledRunView(m_mainPage);
        return scheduler;
    }

    // Fires the minute of m_now and waits until the task bodies have read the children.
    void fire(TaskScheduler& scheduler, int expectedStarts)
    {
        scheduler.cronScheduler()->runDue(m_now);
        // runDue returns before the children have been read from the database, so the starts
        // arrive later from the event loop.
        QTRY_COMPARE_WITH_TIMEOUT(m_started.size(), expectedStarts, 5000);
        // Time for a surplus start to show up: the wait above ends as soon as the expected count
        // is reached, even if more were to follow.
        QTest::qWait(100);
        QCOMPARE(m_started.size(), expectedStarts);
    }

private Q_SLOTS:
    void init()
    {
        m_prefs = std::make_unique<TempPreferences>();
        m_dir = std::make_unique<QTemporaryDir>();
        // Set before the worker is created, so the database file goes into this test's temporary
        // folder.
        Preferences::store().setValue(Database::folderSettingKey(), m_dir->path());
        m_database = std::make_unique<DatabaseWorker>();
        const ConnectionInfoPtr selected = connectionNamed("office");
        API::setConnectionSource([selected] { return selected; });
        // The minute for which scheduleConfig(true, "30", "10") is due.
        m_now = at(10, 30);
        m_mainWindow = true;
        m_started.clear();
        m_running.clear();
    }

    void cleanup()
    {
        // The worker goes first, while its folder and the preferences still exist; the preferences
        // that point to the folder go last.
        m_database.reset();
        API::setConnectionSource({});
        m_dir.reset();
        m_prefs.reset();
    }

    void registersTheSelectedConnectionsEnabledParents()
    {
        insertFamily("every-minute", "office", scheduleConfig(true));
        insert(newJob("switched-off", "office", scheduleConfig(false)));
        insert(newJob("other-connection", "home", scheduleConfig(true)));
        insert(newJob("no-connection", "", scheduleConfig(true)));
        insert(newJob("no-configuration", "office", ""));
        // A damaged schedule costs its own job only.
        insert(newJob("damaged", "office", "{\"enableScheduling\":true,\"minutes\":\"7-\"}"));
        insert(newJob("half-past", "office", scheduleConfig(true, "30", "10")));

        auto scheduler = recordingScheduler();
        awaitTask(scheduler->startScheduler());
        QStringList read;
        for (const Job& job : scheduler->jobs())
            read.append(job.title.value());
        // The list holds the selected connection's parent jobs even when they cannot be scheduled.
        // Children, jobs of another connection and jobs without one are left out.
        QCOMPARE(read, QStringList({"every-minute", "switched-off", "no-configuration", "damaged", "half-past"}));
        // Two of those five get a task, "every-minute" and "half-past"; the others are switched
        // off, have no configuration or have an unreadable one.
        QCOMPARE(scheduler->cronScheduler()->taskCount(), 2);

        // The parent runs first, then its children in their order, all as scheduled runs.
        fire(*scheduler, 4);
        const QList<Started> expected{{"every-minute", "every-minute", true},
                                      {"every-minute-child1", "every-minute-child1", true},
                                      {"every-minute-child2", "every-minute-child2", true},
                                      {"half-past", "half-past", true}};
        QList<Started> sorted = m_started;
        // Both tasks are due in the same minute and their starts may interleave. Sorting by the
        // first five letters ("every" before "half-") separates them, and the stable sort keeps
        // the recorded order of parent and children, which is what is being checked.
        std::stable_sort(sorted.begin(), sorted.end(),
                         [](const Started& a, const Started& b) { return a.title.left(5) < b.title.left(5); });
        QCOMPARE(sorted, expected);

        // At 10:31 only the family is due, which adds three starts to the four before.
        m_now = at(10, 31);
        fire(*scheduler, 7);
        QCOMPARE(m_started.last().title, QStringLiteral("every-minute-child2"));
    }

    void withoutAConnectionOnlyJobsWithoutOne()
    {
        // A null connection stands for nothing being selected. The job of "home" must then be left
        // out instead of being taken as matching.
        API::setConnectionSource([] { return ConnectionInfoPtr(); });
        insert(newJob("other-connection", "home", scheduleConfig(true)));
        insert(newJob("no-connection", "", scheduleConfig(true)));
        auto scheduler = recordingScheduler();
        awaitTask(scheduler->startScheduler());
        QCOMPARE(scheduler->jobs().size(), 1);
        fire(*scheduler, 1);
        QCOMPARE(m_started.first().title, QStringLiteral("no-connection"));
    }

    void oncePerMinuteAcrossPasses()
    {
        insert(newJob("every-minute", "office", scheduleConfig(true)));
        auto scheduler = recordingScheduler();
        // Start-up: the connection selection's pass and the delayed start overlap.
        auto first = scheduler->startScheduler();
        // Called while the first pass may still be reading the jobs. Two passes that both add
        // their tasks would leave two for the same job, and it would run twice a minute.
        scheduler->rescheduleTasks();
        awaitTask(std::move(first));
        awaitTask(scheduler->startScheduler());
        QCOMPARE(scheduler->cronScheduler()->taskCount(), 1);
        fire(*scheduler, 1);

        // A job saved in the same minute re-registers: the job does not run again this minute.
        m_now = at(10, 30, 40);
        scheduler->rescheduleTasks();
        // Rescheduling drops the old task at once and adds the new one only after reading the
        // database, so runDue has to wait for it; otherwise the check below would pass for lack of
        // a task.
        QTRY_COMPARE_WITH_TIMEOUT(scheduler->cronScheduler()->taskCount(), 1, 5000);
        // 10:30:40 belongs to the minute already run. The new task knows nothing of that run, so
        // the scheduler must remember it across the passes.
        scheduler->cronScheduler()->runDue(m_now);
        QTest::qWait(200);
        QCOMPARE(m_started.size(), 1);

        // Only 21 seconds after the last check, but in a new minute: what counts is the minute,
        // not the time since the last run.
        m_now = at(10, 31, 1);
        fire(*scheduler, 2);
    }

    void rescheduleCancelsAtOnce()
    {
        insert(newJob("every-minute", "office", scheduleConfig(true)));
        auto scheduler = recordingScheduler();
        awaitTask(scheduler->startScheduler());
        // Rescheduling may delete the old cron scheduler or merely close it. The QPointer becomes
        // null in the first case, and both are accepted.
        QPointer<CronScheduler> old = scheduler->cronScheduler();
        scheduler->rescheduleTasks();
        // No event loop has run since the call, so the old tasks must already be cancelled here
        // and not when the new pass completes.
        QVERIFY(!old || old->isClosed());
        if (old)
            old->runDue(m_now);
        // The new pass may register its task meanwhile, but the clock stands still at 10:30 and
        // nobody calls runDue on it, so any start seen here would come from the old one.
        QTest::qWait(100);
        QVERIFY(m_started.isEmpty());
    }

    void onlyTheMainWindowSchedules()
    {
        insert(newJob("every-minute", "office", scheduleConfig(true)));
        m_mainWindow = false;
        auto scheduler = recordingScheduler();
        awaitTask(scheduler->startScheduler());
        scheduler->rescheduleTasks();
        QTest::qWait(200);
        // Neither entry point may register anything, and the jobs are not even read.
        QCOMPARE(scheduler->cronScheduler()->taskCount(), 0);
        QVERIFY(scheduler->jobs().isEmpty());
    }

    // A due run of a job whose earlier run (its own or a child's) has not ended is skipped
    // and logged; it runs at the next due minute after that run has ended.
    void dueRunWaitsForTheRunStillGoing()
    {
        insertFamily("every-minute", "office", scheduleConfig(true));
        auto scheduler = recordingScheduler();
        awaitTask(scheduler->startScheduler());
        fire(*scheduler, 3);

        // First the job's own run is still going at 10:31, then that of its second child at 10:32.
        // Either must hold back the whole family.
        for (const QString& running : {QStringLiteral("every-minute"), QStringLiteral("every-minute-child2")}) {
            m_running = {running};
            // Without this the second round would find the message of the first and not wait for
            // its own.
            Global::logger()->clear();
            m_now = m_now.addSecs(60);
            scheduler->cronScheduler()->runDue(m_now);
            // The message shows that the task has made its decision, so the unchanged count below
            // is not merely a matter of looking too early.
            QTRY_VERIFY_WITH_TIMEOUT(logged(QStringLiteral("Scheduled run of \"every-minute\" skipped")), 5000);
            QCOMPARE(m_started.size(), 3);
        }

        m_running.clear();
        // At 10:33 the family runs once, from 3 to 6 starts; the two skipped minutes are not made
        // up for.
        m_now = m_now.addSecs(60);
        fire(*scheduler, 6);
    }

    // Only the holder of the configuration's lock schedules; a window without it takes over
    // once the holder has gone.
    void onlyTheLockHolderSchedules()
    {
        insert(newJob("every-minute", "office", scheduleConfig(true)));
        QTemporaryDir locks;
        const QString lockPath = SingleInstanceGuard::lockPathFor(locks.filePath(QStringLiteral("nimbara.ini")));
        SingleInstanceGuard other(lockPath);
        QVERIFY(other.isFirstInstance());
        // Created while the other guard holds the same path, so it does not have the lock at
        // first.
        SingleInstanceGuard own(lockPath);
        // The lock is given as a function and not as a value, so the answer can change during the
        // life of the context.
        CoreContext core(CoreContext::Options{.loadStoredJobGroups = false,
                                              .sessionBusNotifications = false,
                                              .holdsInstanceLock = [&own] { return own.isFirstInstance(); }});
        const ConnectionInfoPtr office = connectionNamed("office");
        API::setConnectionSource([office] { return office; });
        awaitTask(core.scheduler().startScheduler());
        QCOMPARE(core.scheduler().cronScheduler()->taskCount(), 0);

        // No new guard or context is made after this: the next pass must ask again and find that
        // the lock can now be taken.
        other.release();
        awaitTask(core.scheduler().startScheduler());
        QCOMPARE(core.scheduler().cronScheduler()->taskCount(), 1);
    }

    void nothingRunsWithoutTheMainPage()
    {
        insert(newJob("every-minute", "office", scheduleConfig(true)));
        auto scheduler = recordingScheduler();
        // Replaces the view that recordingScheduler has set with an empty handle, while the job
        // stays due at m_now.
        scheduler->setScheduledRunView(ViewHandle());
        awaitTask(scheduler->startScheduler());
        scheduler->cronScheduler()->runDue(m_now);
        QTest::qWait(200);
        QVERIFY(m_started.isEmpty());
    }

    void minuteTimerFiresAtTheBoundary()
    {
        // A clock 300 ms before a minute: the task runs once, for that next minute.
        const QDateTime real = QDateTime::currentDateTime();
        // Adds two minutes and cuts off the part of the minute already gone: 12:00:45 becomes
        // 12:02:45 less 45 s, which is 12:02:00.000.
        const QDateTime boundary = real.addSecs(120).addMSecs(-(real.toMSecsSinceEpoch() % 60000));
        // In that example the boundary is 75000 ms ahead, so the offset is 74700 ms and the
        // shifted clock starts at 12:01:59.700.
        const qint64 offset = real.msecsTo(boundary) - 300;
        // The clock is shifted but keeps running, so the real timer has to fire after about 300 ms
        // instead of up to a minute.
        CronScheduler cron([offset] { return QDateTime::currentDateTime().addMSecs(offset); });
        QList<QDateTime> runs;
        QVERIFY(schedule::parseCronText("* * * * *"));
        // The task receives the minute it runs for, not the moment of the check; that is why the
        // result can be compared exactly with the boundary. The parse was verified just above, so
        // dereferencing it is valid.
        cron.addTask(*schedule::parseCronText("* * * * *"), [&runs](const QDateTime& minute) { runs.append(minute); });
        QCOMPARE(cron.nextCheck(), boundary);
        QTRY_COMPARE_WITH_TIMEOUT(runs.size(), 1, 3000);
        QCOMPARE(runs.first(), boundary);
        // The same minute handled again (a late or repeated check) runs nothing.
        cron.runDue(boundary.addSecs(20));
        QCOMPARE(runs.size(), 1);
        // A check 20 seconds into the minute leaves the next one at the following minute and does
        // not shift it by those seconds.
        QCOMPARE(cron.nextCheck(), boundary.addSecs(60));
        cron.close();
        QVERIFY(!cron.nextCheck().isValid());
        // This minute has not been handled yet, so only the closing can be what keeps the task
        // from running.
        cron.runDue(boundary.addSecs(60));
        QCOMPARE(runs.size(), 1);
    }

    // On rclone: a run that lasts longer than its interval is not started again beside
    // itself, nor is a duplicate of the job on the same places; after its end it runs again.
    void scheduledRunsNeverOverlapOnRclone()
    {
        // A server of its own, because the bandwidth limit set below applies to the whole server
        // and would slow down tests that share one.
        RcloneServer own;
        QString error;
        QVERIFY2(own.start(&error), qPrintable(error));
        // 1 MiB at 100 KiB per second takes about ten seconds, long enough for the run to be still
        // going when the next minute is fired.
        own.writeFile("left", "src/data.bin", QByteArray(1024 * 1024, 'd'));
        own.call(QStringLiteral("core/bwlimit"), {{QStringLiteral("rate"), QStringLiteral("100k")}});
        CoreContext core(CoreContext::Options{.loadStoredJobGroups = false, .sessionBusNotifications = false});
        const ConnectionInfoPtr connection = connectionTo(own);
        API::setConnectionSource([connection] { return connection; });
        Job job = newJob("slow", connection->displayName, scheduleConfig(true));
        const qint64 jobId = insert(job);
        // Only the title changes, so the second row keeps "slow" as its destination folder and
        // copies between the same places as the first.
        job.title = QStringLiteral("slow (1)");
        const qint64 duplicateId = insert(job);

        TaskScheduler::Options options;
        options.clock = [this] { return m_now; };
        // Here the runs and the overlap check both go through the real job runner, so a scheduled
        // run is compared with what is actually being copied.
        options.runJob = TaskScheduler::runThrough(core.jobRunner());
        options.runningOverlap = TaskScheduler::overlapThrough(core.jobRunner());
        TaskScheduler scheduler(options);
        scheduler.setScheduledRunView(ViewHandle::alwaysShown());
        awaitTask(scheduler.startScheduler());
        QCOMPARE(scheduler.cronScheduler()->taskCount(), 2);

        const auto runsOf = [](qint64 id) { return awaitTask(History::getHistoryOfJob(id)).size(); };
        // At 10:30 "slow" starts and the duplicate is skipped; at 10:31 "slow" is due again but
        // still copying. Its count must therefore stay at 1 in both rounds, and that of the
        // duplicate at 0.
        for (int minute = 30; minute <= 31; ++minute) {
            Global::logger()->clear();
            m_now = at(10, minute);
            scheduler.cronScheduler()->runDue(m_now);
            QTRY_VERIFY_WITH_TIMEOUT(logged(QStringLiteral("Scheduled run of \"slow (1)\" skipped")), 10000);
            QTRY_COMPARE_WITH_TIMEOUT(runsOf(jobId), qsizetype(1), 10000);
            QCOMPARE(runsOf(duplicateId), qsizetype(0));
        }

        own.call(QStringLiteral("core/bwlimit"), {{QStringLiteral("rate"), QStringLiteral("off")}});
        // Asked with the duplicate's data. The overlap is judged by the places, so this becomes
        // false only when the run of "slow" has ended.
        QTRY_VERIFY_WITH_TIMEOUT(!core.jobRunner().runningOverlap(job), 20000);
        m_now = at(10, 32);
        scheduler.cronScheduler()->runDue(m_now);
        QTRY_COMPARE_WITH_TIMEOUT(runsOf(jobId), qsizetype(2), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(!core.jobRunner().runningOverlap(job), 20000);
        // The duplicate was due at 10:32 too, and again had to give way to the run started just
        // before it.
        QCOMPARE(runsOf(duplicateId), qsizetype(0));
        QTRY_VERIFY_WITH_TIMEOUT(core.jobStatus().activeCount() == 0 && core.jobStatus().queuedCount() == 0, 15000);
        // One stored group for each of the two runs of "slow". Waiting for them keeps a late write
        // from meeting a database that cleanup has already closed.
        QTRY_COMPARE_WITH_TIMEOUT(awaitTask(DbJobGroupInfo::getAll()).size(), qsizetype(2), 10000);
        own.stop();
    }

    void scheduledRunOnRclone()
    {
        QString error;
        QVERIFY2(RcloneServer::shared().start(&error), qPrintable(error));
        CoreContext core(CoreContext::Options{.loadStoredJobGroups = false, .sessionBusNotifications = false});
        // The jobs have to carry the display name of this connection, or the scheduler would not
        // read them.
        const ConnectionInfoPtr connection = selectSharedRclone();
        auto& rclone = RcloneServer::shared();
        rclone.writeFile("left", "src/a.txt", "scheduled");
        const qint64 parentId = insertFamily("nightly", connection->displayName, scheduleConfig(true, "30", "10"));

        TaskScheduler::Options options;
        options.clock = [this] { return m_now; };
        options.runJob = TaskScheduler::runThrough(core.jobRunner());
        TaskScheduler scheduler(options);
        scheduler.setScheduledRunView(ViewHandle::alwaysShown());
        awaitTask(scheduler.startScheduler());
        QCOMPARE(scheduler.cronScheduler()->taskCount(), 1);
        scheduler.cronScheduler()->runDue(m_now);
        // The files are found under the titles because newJob uses the title as destination
        // folder. The second child is the last to start, so its file shows that the chain was
        // followed to the end.
        QTRY_VERIFY_WITH_TIMEOUT(rclone.exists("right", "nightly/a.txt"), 15000);
        QTRY_VERIFY_WITH_TIMEOUT(rclone.exists("right", "nightly-child2/a.txt"), 15000);
        // Awaited separately, as the row of the job may be updated after the copied files can
        // already be seen.
        QTRY_VERIFY_WITH_TIMEOUT(!awaitTask(Job::get(parentId)).lastExecution.value().isEmpty(), 15000);
        const QList<History> runs = awaitTask(History::getHistoryOfJob(parentId));
        QCOMPARE(runs.size(), 1);
        // A run started by the scheduler is stored with execution type 1.
        QCOMPARE(runs.first().executionType.value(), qint64(1));
        QTRY_VERIFY_WITH_TIMEOUT(core.jobStatus().activeCount() == 0 && core.jobStatus().queuedCount() == 0, 15000);
        // The monitor stores the three groups after their end; nothing may write after cleanup.
        QTRY_COMPARE_WITH_TIMEOUT(awaitTask(DbJobGroupInfo::getAll()).size(), qsizetype(3), 10000);
        // Done after the runs have ended, so that what they logged is included in the check.
        checkNoPasswordLogged();
    }
};

NIMBARA_TEST_GUILESS_MAIN(TestTaskScheduler)
#include "tst_taskscheduler.moc"
