// How runs end when the app restarts or ends the embedded rclone under them, and at the next
// start: the real embedded rclone (its transfers slowed by a bandwidth limit in the global
// flags) and real database files. The transfers rows, the history and the groups stored for
// the next start agree with what rclone said last of each job, with one text for a job that
// the restart or the quit cut short; a run that no process will end any more ends at the next
// start, and a run another process still follows is left to it.
#include "awaittask.h"
#include "embeddedrclonefixture.h"
#include "freeports.h"
#include "rcloneconnection.h"
#include "rcloneserver.h"
#include "storedruns.h"
#include "temppreferences.h"

#include "connections/connectioncontroller.h"
#include "connections/embeddedrclonemanager.h"
#include "context/corecontext.h"
#include "db/database.h"
#include "db/dbformat.h"
#include "db/history.h"
#include "db/job.h"
#include "db/sqliteconnection.h"
#include "jobs/coretransferrednotifier.h"
#include "jobs/jobgroupmanager.h"
#include "jobs/jobrunner.h"
#include "jobs/jobstatusnotifier.h"
#include "jobs/openruns.h"
#include "jobs/openrunswatch.h"
#include "jobs/runclaims.h"
#include "jobs/transferjob.h"
#include "l10n/applocalizations.h"
#include "l10n/localization.h"
#include "rclone/api.h"
#include "settings/securesharedpreferences.h"
#include "settings/settingscontroller.h"
#include "util/capitalizefirst.h"
#include "util/detachedtask.h"
#include "testmain.h"

#include <QDateTime>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include <qcoro/qcorotimer.h>

#include <signal.h>

using namespace std::chrono_literals;

namespace {

constexpr int kWaitMs = 20000;

Job copyJob(const QString& folder)
{
    return storedJob(folder, JobRunner::kTypeCopy, QStringLiteral("left"), folder, QStringLiteral("right"), folder);
}

// The one run of a saved job, once it no longer reads "running".
std::optional<History> endedRun(qint64 jobId)
{
    std::optional<History> ended;
    const auto done = [&] {
        const QList<History> runs = awaitTask(History::getHistoryOfJob(jobId));
        if (runs.size() == 1 && runs.first().status.value() != QLatin1String("running"))
            ended = runs.first();
        return ended.has_value();
    };
    if (!QTest::qWaitFor(done, kWaitMs))
        return std::nullopt;
    return ended;
}

// What rclone at `server` says of each job, as last heard, until it no longer answers.
QCoro::Task<void> followStatuses(ConnectionInfoPtr server, QList<qint64> jobs,
                                 std::shared_ptr<QHash<qint64, JobStatus>> heard, std::shared_ptr<bool> following)
{
    while (*following) {
        bool answered = false;
        for (qint64 job : jobs) {
            auto asking = API::jobStatusAt(server, job, 500ms);
            const std::optional<JobStatus> status = co_await std::move(asking);
            if (status && status->startTime()) {
                heard->insert(job, *status);
                answered = true;
            }
        }
        if (!answered)
            break;
        co_await QCoro::sleepFor(15ms);
    }
    *following = false;
}

// A run of a saved job that a window started on rclone's job `rcloneJobId` at `server` in a
// process that has ended since: its history row "running" and its record, written as a
// window writes them.
History recordedByEndedProcess(const ConnectionController& connections, const Job& job, const ConnectionInfoPtr& server,
                               qint64 rcloneJobId)
{
    RunClaims::Owner ended = RunClaims::thisProcess();
    ended.mark = QStringLiteral("a-process-that-has-ended");
    RunClaims claims(connections, ended);
    const JobRunner::RunPlaces places = JobRunner::placesOf(job);
    if (awaitTask(claims.claim(1, places)))
        return {};
    History run;
    run.jobId = job.id.value();
    run.startTime = dbformat::isoText(QDateTime::currentDateTime());
    run.status = QStringLiteral("running");
    run.executionType = 0;
    run.id = awaitTask(claims.started(1, {.rcloneJobId = rcloneJobId,
                                          .server = server->remoteAddress,
                                          .embedded = server->isInternal,
                                          .history = run}));
    return run;
}

// rclone's async copy of folder `folder` from left to right: its job id.
qint64 startCopy(const ConnectionInfoPtr& server, const QString& folder)
{
    const QJsonObject reply = rcloneCall(server, QStringLiteral("sync/copy"),
                                         {{QStringLiteral("srcFs"), QString(QStringLiteral("left:") + folder)},
                                          {QStringLiteral("dstFs"), QString(QStringLiteral("right:") + folder)},
                                          {QStringLiteral("_async"), true}});
    return qint64(reply.value(QStringLiteral("jobid")).toDouble());
}

bool jobFinished(const ConnectionInfoPtr& server, qint64 jobId)
{
    return rcloneCall(server, QStringLiteral("job/status"), {{QStringLiteral("jobid"), jobId}})
        .value(QStringLiteral("finished"))
        .toBool();
}

// A history row "running" as a process that ended without writing its end left it.
History leftRunning(qint64 jobId)
{
    History run;
    run.jobId = jobId;
    run.startTime = dbformat::isoText(QDateTime::currentDateTime().addSecs(-30));
    run.status = QStringLiteral("running");
    run.executionType = 0;
    run.id = awaitTask(History::insert(run));
    return run;
}

} // namespace

class TestRunEnds : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<TempPreferences> m_prefs;
    std::unique_ptr<QTemporaryDir> m_dbDir;
    std::unique_ptr<CoreContext> m_core;
    int m_ports = 0;
    QList<qint64> m_pids;

    // A main window's core whose embedded rclone starts afresh (or takes over the one running)
    // with the shared fixture's remotes and `flags`, and is the selected connection.
    void startCore(const QString& flags)
    {
        CoreContext::Options options{.loadStoredJobGroups = false, .sessionBusNotifications = false};
        options.embeddedRclone.startingPort = m_ports;
        options.embeddedRclone.jobStopWait = 4s;
        m_core = std::make_unique<CoreContext>(options);
        m_core->localization().apply(UILanguage::english);
        m_core->settings().updateShowSyncJobs(true);
        awaitTask(m_core->connections().init());
        EmbeddedRcloneManager& embedded = m_core->embeddedRclone();
        const RcloneStartResponse started =
            awaitTask(embedded.start(RcloneServer::shared().configPath(), flags, QString(), QString()));
        QVERIFY2(started.success, qPrintable(started.message));
        if (embedded.processId() > 0)
            m_pids.append(embedded.processId());
        awaitTask(embedded.registerInternalConnection());
        QVERIFY(m_core->connections().selectedConnection() && m_core->connections().selectedConnection()->isInternal);
    }

    JobRunner& runner() const { return m_core->jobRunner(); }

    // The group of the run of a saved job, once the monitor follows it.
    JobGroupInfoPtr groupOf(const Job& job) const
    {
        for (const JobGroupInfoPtr& group : m_core->jobGroups().jobGroupInfosNoWait()) {
            if (group->savedJobId() == std::optional<int>(int(job.id.value())))
                return group;
        }
        return nullptr;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QLocale::setDefault(QLocale(QStringLiteral("en_US")));
        QString error;
        QVERIFY2(RcloneServer::shared().start(&error), qPrintable(error));
    }

    void init()
    {
        RcloneServer::shared().reset();
        m_prefs = std::make_unique<TempPreferences>();
        m_dbDir = std::make_unique<QTemporaryDir>();
        Preferences::store().setValue(Database::folderSettingKey(), m_dbDir->path());
        m_ports = freshPortRange();
        m_pids.clear();
    }

    void cleanup()
    {
        if (m_core)
            awaitTask(m_core->embeddedRclone().kill());
        m_core.reset();
        for (qint64 pid : std::as_const(m_pids))
            QTRY_VERIFY_WITH_TIMEOUT(!embeddedtest::isAlive(pid), kWaitMs);
        RcloneServer::shared().printOutputIfFailed();
        m_dbDir.reset();
        m_prefs.reset();
    }

    // A restart of the embedded rclone under two slowed copies, one a moment from its end and
    // one half-way: each reads as rclone said last, in the transfers row, in the history and
    // in the row read back at the next start. One the restart stopped reads as stopped by it,
    // with the size of its file as its total.
    void restartedCopiesReadAsRcloneSaidLast()
    {
        constexpr qint64 kNearSize = 1536 * 1024;
        constexpr qint64 kFarSize = 12 * 1024 * 1024;
        RcloneServer& files = RcloneServer::shared();
        files.writeFile(QStringLiteral("left"), QStringLiteral("near/near.bin"), QByteArray(kNearSize, 'n'));
        files.writeFile(QStringLiteral("left"), QStringLiteral("far/far.bin"), QByteArray(kFarSize, 'f'));
        const QString flags = QStringLiteral("--bwlimit=2M");
        startCore(flags);
        const Job near = copyJob(QStringLiteral("near"));
        const Job far = copyJob(QStringLiteral("far"));
        QVERIFY(runner().runJob(near, ViewHandle::alwaysShown()));
        QVERIFY(runner().runJob(far, ViewHandle::alwaysShown()));
        QTRY_VERIFY_WITH_TIMEOUT(groupOf(near) && groupOf(near)->bytes() >= kNearSize * 85 / 100, kWaitMs);
        QVERIFY(groupOf(far) && !groupOf(far)->finished());
        const qint64 nearJob = groupOf(near)->jobId();
        const qint64 farJob = groupOf(far)->jobId();

        const ConnectionInfoPtr before = m_core->embeddedRclone().internalConnectionInfo();
        auto heard = std::make_shared<QHash<qint64, JobStatus>>();
        auto following = std::make_shared<bool>(true);
        runDetached(followStatuses(before, {nearJob, farJob}, heard, following), QStringLiteral("Following the jobs"));
        const RcloneStartResponse restarted = awaitTask(m_core->embeddedRclone().restart(
            false, QString(), QString(), flags, RcloneServer::shared().configPath(), QString()));
        QVERIFY2(restarted.success, qPrintable(restarted.message));
        m_pids.append(m_core->embeddedRclone().processId());
        QTRY_VERIFY_WITH_TIMEOUT(!*following, kWaitMs);

        const QString stoppedText = AppLocalizations::of().rcloneRestartedDuringJob();
        const TransferRowContext rows = m_core->coreTransferred().rowContext();
        for (const auto& [job, rcloneJob, size] :
             {std::tuple{near, nearJob, kNearSize}, std::tuple{far, farJob, kFarSize}}) {
            const QString name = job.title.value();
            // rclone told the end of each job before it went: the restart stopped them first.
            const JobStatus said = heard->value(rcloneJob);
            QVERIFY2(said.finished().value_or(false), qPrintable(name));
            const bool success = said.success().value_or(false);
            if (job.title.value() == QLatin1String("far"))
                QVERIFY(!success);

            const std::optional<History> run = endedRun(job.id.value());
            QVERIFY2(run, qPrintable(name));
            const JobGroupInfoPtr group = groupOf(job);
            QVERIFY(group && group->finished());
            const TransferJob row = TransferJob::fromGroup(*group);
            const TransferJobStatusInfo status = row.getStatusInfo(rows);
            QCOMPARE(row.totalBytes, size);
            if (success) {
                QCOMPARE(run->status.value(), QStringLiteral("completed"));
                QCOMPARE(run->numBytes.value(), size);
                QCOMPARE(status.status(), TransferJobStatus::successOperated);
                QCOMPARE(row.displayPercentage(), QStringLiteral("100%"));
                QCOMPARE(files.readFile(QStringLiteral("right"), name + u'/' + name + QStringLiteral(".bin")).size(), size);
            } else {
                QCOMPARE(run->status.value(), QStringLiteral("error"));
                QCOMPARE(run->failureDetails.value(), QStringLiteral("Failure detail: ") + stoppedText);
                QVERIFY2(run->numBytes.value() > 0 && run->numBytes.value() <= size,
                         qPrintable(QString::number(run->numBytes.value())));
                QCOMPARE(status.status(), TransferJobStatus::failed);
                QCOMPARE(status.getStatusExplain(), capitalizeFirst(stoppedText));
                for (const TransferredItem& file : group->itemsByName().values())
                    QCOMPARE(file.error().value_or(QString()), stoppedText);
            }
        }

        // The rows as the next start reads them back.
        JobGroupManager groups;
        CoreTransferredNotifier stored(groups, {});
        QTRY_VERIFY_WITH_TIMEOUT(stored.isLoaded(), kWaitMs);
        QCOMPARE(stored.state().size(), 2);
        for (const JobGroupInfoPtr& group : stored.state()) {
            const TransferJob row = TransferJob::fromGroup(*group);
            const TransferJobStatusInfo status = row.getStatusInfo(stored.rowContext());
            const bool far = group->jobId() == farJob;
            QCOMPARE(row.totalBytes, far ? kFarSize : kNearSize);
            QCOMPARE(status.status() == TransferJobStatus::failed, !heard->value(group->jobId()).success().value_or(false));
            if (status.status() == TransferJobStatus::failed)
                QCOMPARE(status.getStatusExplain(), capitalizeFirst(stoppedText));
        }
    }

    // rclone stopped (SIGSTOP), then the quit: the run ends "error" with the reason and the
    // bytes it had moved, and so does a run that a window gone before left "running" on that
    // rclone; the next start leaves those ends as they are.
    void quitOverAStoppedRcloneWritesTheRunsEnd()
    {
        constexpr qint64 kSize = 8 * 1024 * 1024;
        RcloneServer::shared().writeFile(QStringLiteral("left"), QStringLiteral("big/big.bin"), QByteArray(kSize, 'b'));
        startCore(QStringLiteral("--bwlimit=1M"));
        const Job job = copyJob(QStringLiteral("big"));
        QVERIFY(runner().runJob(job, ViewHandle::alwaysShown()));
        QTRY_VERIFY_WITH_TIMEOUT(groupOf(job) && groupOf(job)->bytes() >= 512 * 1024, kWaitMs);
        // Another process's run on the same rclone, whose end nobody writes.
        const Job other = copyJob(QStringLiteral("other"));
        const History orphan =
            recordedByEndedProcess(m_core->connections(), other, m_core->embeddedRclone().internalConnectionInfo(),
                                   groupOf(job)->jobId());
        QVERIFY(orphan.id.value() > 0);

        const qint64 pid = m_core->embeddedRclone().processId();
        QCOMPARE(::kill(pid_t(pid), SIGSTOP), 0);
        const qint64 seen = groupOf(job)->bytes();
        awaitTask(m_core->embeddedRclone().kill());
        QVERIFY(!embeddedtest::isAlive(pid));

        const QString reason = QStringLiteral("Failure detail: ") + AppLocalizations::of().appEndedDuringJob();
        const QList<History> runs = awaitTask(History::getHistoryOfJob(job.id.value()));
        QCOMPARE(runs.size(), 1);
        const std::optional<History> run = runs.first();
        QCOMPARE(run->status.value(), QStringLiteral("error"));
        QCOMPARE(run->failureDetails.value(), reason);
        QVERIFY2(run->numBytes.value() >= seen && run->numBytes.value() < kSize,
                 qPrintable(QStringLiteral("%1 of %2 seen").arg(run->numBytes.value()).arg(seen)));
        const TransferJobStatusInfo row = TransferJob::fromGroup(*groupOf(job)).getStatusInfo(m_core->coreTransferred().rowContext());
        QCOMPARE(row.getStatusExplain(), capitalizeFirst(AppLocalizations::of().appEndedDuringJob()));

        // The next start: a fresh rclone.
        m_core.reset();
        startCore(QStringLiteral("--bwlimit=1M"));
        QVERIFY(!m_core->embeddedRclone().reused());
        awaitTask(openruns::endRunsWithoutJob(openruns::serversNow(m_core->connections(), m_core->embeddedRclone()),
                                              &runner()));
        QVERIFY(awaitTask(History::getHistory(run->id.value())) == run);
        const std::optional<History> ended = awaitTask(History::getHistory(orphan.id.value()));
        QCOMPARE(ended->status.value(), QStringLiteral("error"));
        QCOMPARE(ended->failureDetails.value(), reason);
    }

    // A start that takes over the embedded rclone another process of the configuration runs
    // leaves that process's run alone while its job runs, ends a run whose job rclone
    // reports finished as rclone reports it (also one an earlier version recorded in the
    // preference file), and one never recorded as the app's end.
    void startLeavesRunsWithAJobBehindThem()
    {
        constexpr qint64 kSize = 8 * 1024 * 1024;
        RcloneServer& files = RcloneServer::shared();
        files.writeFile(QStringLiteral("left"), QStringLiteral("slow/slow.bin"), QByteArray(kSize, 's'));
        files.writeFile(QStringLiteral("left"), QStringLiteral("quick/quick.txt"), QByteArray(1000, 'q'));
        startCore(QStringLiteral("--bwlimit=1M"));
        const Job slow = copyJob(QStringLiteral("slow"));
        QVERIFY(runner().runJob(slow, ViewHandle::alwaysShown()));
        QTRY_VERIFY_WITH_TIMEOUT(groupOf(slow) && groupOf(slow)->bytes() > 0, kWaitMs);

        // A run whose process went while rclone finished its job.
        const ConnectionInfoPtr server = m_core->embeddedRclone().internalConnectionInfo();
        const Job quick = copyJob(QStringLiteral("quick"));
        const qint64 quickJob = startCopy(server, QStringLiteral("quick"));
        QVERIFY(quickJob > 0);
        QTRY_VERIFY_WITH_TIMEOUT(jobFinished(server, quickJob), kWaitMs);
        const History quickRun = recordedByEndedProcess(m_core->connections(), quick, server, quickJob);
        QVERIFY(quickRun.id.value() > 0);
        // One an earlier version recorded in the preference file, whose job rclone finished too.
        files.writeFile(QStringLiteral("left"), QStringLiteral("older/older.txt"), QByteArray(700, 'o'));
        const Job older = copyJob(QStringLiteral("older"));
        const qint64 olderJob = startCopy(server, QStringLiteral("older"));
        QVERIFY(olderJob > 0);
        QTRY_VERIFY_WITH_TIMEOUT(jobFinished(server, olderJob), kWaitMs);
        const History olderRun = leftRunning(older.id.value());
        Preferences::store().setValue(
            QStringLiteral("openRuns/k1"),
            QString::fromUtf8(QJsonDocument(QJsonObject{{QStringLiteral("jobId"), older.id.value()},
                                                        {QStringLiteral("startTime"), olderRun.startTime.value()},
                                                        {QStringLiteral("embedded"), true},
                                                        {QStringLiteral("server"), server->remoteAddress},
                                                        {QStringLiteral("rcloneJobId"), olderJob},
                                                        {QStringLiteral("recorded"), QDateTime::currentMSecsSinceEpoch()}})
                                  .toJson(QJsonDocument::Compact)));
        // And one that was never recorded.
        const Job lost = copyJob(QStringLiteral("lost"));
        const History lostRun = leftRunning(lost.id.value());

        // Another start of the configuration: its own connections and manager.
        SecureSharedPreferences secure;
        ConnectionController connections(secure, 0, embeddedtest::quietServices());
        awaitTask(connections.init());
        EmbeddedRcloneOptions options;
        options.startingPort = m_ports;
        options.logUsageEvent = [](QString) {};
        EmbeddedRcloneManager embedded(&connections, nullptr, options);
        QVERIFY(awaitTask(embedded.start(files.configPath(), QStringLiteral("--bwlimit=1M"), QString(), QString())).success);
        QVERIFY(embedded.reused());
        QCOMPARE(awaitTask(openruns::endRunsWithoutJob(openruns::serversNow(connections, embedded), nullptr)), 3);

        const QList<History> slowRuns = awaitTask(History::getHistoryOfJob(slow.id.value()));
        QCOMPARE(slowRuns.size(), 1);
        QCOMPARE(slowRuns.first().status.value(), QStringLiteral("running"));
        const std::optional<History> quickEnd = awaitTask(History::getHistory(quickRun.id.value()));
        QCOMPARE(quickEnd->status.value(), QStringLiteral("completed"));
        QCOMPARE(quickEnd->numBytes.value(), qint64(1000));
        QCOMPARE(quickEnd->numFiles.value(), qint64(1));
        const std::optional<History> olderEnd = awaitTask(History::getHistory(olderRun.id.value()));
        QCOMPARE(olderEnd->status.value(), QStringLiteral("completed"));
        QCOMPARE(olderEnd->numBytes.value(), qint64(700));
        QVERIFY(!Preferences::store().childGroups().contains(QStringLiteral("openRuns")));
        // Nothing tells where its job ran: its end is unknown, not a failure.
        const std::optional<History> lostEnd = awaitTask(History::getHistory(lostRun.id.value()));
        QCOMPARE(lostEnd->status.value(), QStringLiteral("unknown"));
        QCOMPARE(lostEnd->failureDetails.value(), QStringLiteral("Detail: ") + AppLocalizations::of().runEndUnknown());
    }

    // A run whose process ended (killed mid-copy) while rclone went on with its job: the next
    // start on the same rclone follows it, and it reads "completed" with rclone's figures
    // once rclone has finished it, also after the quit. A run of a process that ended while
    // this one ran, whose job rclone finished meanwhile, reads the same once the app quits.
    void runsOfEndedProcessesReadAsRcloneEndedThem()
    {
        constexpr qint64 kSize = 6 * 1024 * 1024;
        RcloneServer& files = RcloneServer::shared();
        const QByteArray content(kSize, 'k');
        files.writeFile(QStringLiteral("left"), QStringLiteral("killed/killed.bin"), content);
        files.writeFile(QStringLiteral("left"), QStringLiteral("later/later.txt"), QByteArray(1000, 'l'));
        const QString flags = QStringLiteral("--bwlimit=1M");
        startCore(flags);
        const ConnectionInfoPtr server = m_core->embeddedRclone().internalConnectionInfo();
        const Job killed = copyJob(QStringLiteral("killed"));
        const qint64 killedJob = startCopy(server, QStringLiteral("killed"));
        QVERIFY(killedJob > 0);
        const History killedRun = recordedByEndedProcess(m_core->connections(), killed, server, killedJob);
        QVERIFY(killedRun.id.value() > 0);

        // The app's next start takes over the rclone that goes on with the copy.
        m_core.reset();
        startCore(flags);
        QVERIFY(m_core->embeddedRclone().reused());
        QVERIFY(!jobFinished(server, killedJob));
        QCOMPARE(awaitTask(openruns::endRunsWithoutJob(
                     openruns::serversNow(m_core->connections(), m_core->embeddedRclone()), &runner())),
                 0);
        const std::optional<History> end = endedRun(killed.id.value());
        QVERIFY(end);
        QCOMPARE(end->status.value(), QStringLiteral("completed"));
        const QJsonObject stats =
            rcloneCall(server, QStringLiteral("core/stats"), {{QStringLiteral("group"), QStringLiteral("job/%1").arg(killedJob)}});
        QCOMPARE(end->numBytes.value(), qint64(stats.value(QStringLiteral("bytes")).toDouble()));
        QCOMPARE(end->numBytes.value(), kSize);
        QCOMPARE(end->numFiles.value(), qint64(1));
        QCOMPARE(files.readFile(QStringLiteral("right"), QStringLiteral("killed/killed.bin")), content);

        // A window of another process runs a copy and ends; rclone finishes it.
        const Job later = copyJob(QStringLiteral("later"));
        const qint64 laterJob = startCopy(server, QStringLiteral("later"));
        QVERIFY(laterJob > 0);
        const History laterRun = recordedByEndedProcess(m_core->connections(), later, server, laterJob);
        QVERIFY(laterRun.id.value() > 0);
        QTRY_VERIFY_WITH_TIMEOUT(jobFinished(server, laterJob), kWaitMs);

        awaitTask(m_core->embeddedRclone().endWithApp());
        QVERIFY(awaitTask(History::getHistory(killedRun.id.value())) == end);
        const std::optional<History> laterEnd = awaitTask(History::getHistory(laterRun.id.value()));
        QCOMPARE(laterEnd->status.value(), QStringLiteral("completed"));
        QCOMPARE(laterEnd->numBytes.value(), qint64(1000));
        QCOMPARE(laterEnd->numFiles.value(), qint64(1));
        // Neither leaves a record behind.
        QVERIFY(awaitTask(RunClaims::records()).isEmpty());
    }

    // Runs of ended processes on a saved connection that is not the selected one, whose
    // rclone lets a finished job go after two seconds: each reads as rclone reports it, by
    // the job while rclone keeps it and by the job's stats group and transferred files after
    // it let the job go; where rclone reports nothing of the job, the end is unknown. A copy
    // still running there is looked at again by the main window's watch until it has ended.
    void runsOnAnotherConnectionEndAsRcloneReports_data()
    {
        QTest::addColumn<QString>("run");
        QTest::addColumn<QString>("status");
        QTest::newRow("a copy rclone let go") << "expired" << "completed";
        QTest::newRow("a copy with a failed file rclone let go") << "failedFile" << "error";
        QTest::newRow("a job rclone never had") << "neverHad" << "unknown";
        QTest::newRow("a copy running until a later pass") << "running" << "completed";
    }
    void runsOnAnotherConnectionEndAsRcloneReports()
    {
        QFETCH(QString, run);
        QFETCH(QString, status);
        RcloneServer expiring(RcloneServer::User::thisUser, RcloneServer::Transport::plain,
                              {QStringLiteral("--rc-job-expire-duration=2s"), QStringLiteral("--rc-job-expire-interval=200ms")});
        QString error;
        QVERIFY2(expiring.start(&error), qPrintable(error));
        startCore(QString());
        const ConnectionInfoPtr user = connectionTo(expiring);
        awaitTask(m_core->connections().addConnection(user));
        QVERIFY(m_core->connections().selectedConnection()->isInternal);

        constexpr qint64 kSize = 300 * 1024;
        const QByteArray content(kSize, 'e');
        expiring.writeFile(QStringLiteral("left"), QStringLiteral("e/e.bin"), content);
        if (run == QLatin1String("failedFile")) {
            // A folder where the copy must write a file: that file fails.
            expiring.writeFile(QStringLiteral("left"), QStringLiteral("e/x.txt"), QByteArray("x"));
            QVERIFY(QDir().mkpath(expiring.folder(QStringLiteral("right")) + QStringLiteral("/e/x.txt")));
        }
        if (run == QLatin1String("running"))
            rcloneCall(user, QStringLiteral("core/bwlimit"), {{QStringLiteral("rate"), QStringLiteral("200k")}});
        const Job job = copyJob(QStringLiteral("e"));
        qint64 rcloneJob = 99999;
        if (run != QLatin1String("neverHad")) {
            rcloneJob = startCopy(user, QStringLiteral("e"));
            QVERIFY(rcloneJob > 0);
        }
        if (run != QLatin1String("running")) {
            // rclone has let the job go.
            QTRY_VERIFY_WITH_TIMEOUT(rcloneCall(user, QStringLiteral("job/status"), {{QStringLiteral("jobid"), rcloneJob}})
                                         .isEmpty(),
                                     kWaitMs);
        }
        const History recorded = recordedByEndedProcess(m_core->connections(), job, user, rcloneJob);
        QVERIFY(recorded.id.value() > 0);

        // The main window's watch: a look now, and one every while after it.
        OpenRunsWatch watch([this] { return openruns::serversNow(m_core->connections(), m_core->embeddedRclone()); },
                            &runner(), 100ms);
        watch.start();
        const auto ended = [&] {
            return awaitTask(History::getHistory(recorded.id.value()))->status.value() != QLatin1String("running");
        };
        QTRY_VERIFY_WITH_TIMEOUT(ended(), kWaitMs);
        const std::optional<History> end = awaitTask(History::getHistory(recorded.id.value()));
        QCOMPARE(end->status.value(), status);
        if (status == QLatin1String("completed")) {
            QCOMPARE(end->numBytes.value(), kSize);
            QCOMPARE(end->numFiles.value(), qint64(1));
            QCOMPARE(expiring.readFile(QStringLiteral("right"), QStringLiteral("e/e.bin")), content);
        } else if (status == QLatin1String("error")) {
            QCOMPARE(end->numBytes.value(), kSize);
            QVERIFY2(end->failureDetails.value().startsWith(QStringLiteral("x.txt : ")), qPrintable(end->failureDetails.value()));
        } else {
            QCOMPARE(end->failureDetails.value(), QStringLiteral("Detail: ") + AppLocalizations::of().runEndUnknown());
        }
        QVERIFY(awaitTask(RunClaims::records()).isEmpty());
        expiring.printOutputIfFailed();
    }

    // The database refuses writes (as on a full disk) when a run ends: its end is kept and
    // written once the database takes writes again, not left "running" for the session.
    void anEndTheDatabaseRefusedIsWrittenLater()
    {
        constexpr qint64 kSize = 1024 * 1024;
        RcloneServer::shared().writeFile(QStringLiteral("left"), QStringLiteral("full/full.bin"), QByteArray(kSize, 'f'));
        startCore(QStringLiteral("--bwlimit=1M"));
        const Job job = copyJob(QStringLiteral("full"));
        QVERIFY(runner().runJob(job, ViewHandle::alwaysShown()));
        QTRY_VERIFY_WITH_TIMEOUT(groupOf(job) && awaitTask(History::getHistoryOfJob(job.id.value())).size() == 1, kWaitMs);
        const auto refuseWrites = [](bool refuse) {
            awaitTask(Database::perform([refuse](SqliteConnection& connection) {
                connection.exec(refuse ? QStringLiteral("PRAGMA query_only = ON") : QStringLiteral("PRAGMA query_only = OFF"));
            }));
        };
        refuseWrites(true);
        QTRY_VERIFY_WITH_TIMEOUT(groupOf(job)->finished(), kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(runner().runningPlaces().isEmpty(), kWaitMs);
        QCOMPARE(awaitTask(History::getHistoryOfJob(job.id.value())).first().status.value(), QStringLiteral("running"));

        refuseWrites(false);
        const std::optional<History> run = endedRun(job.id.value());
        QVERIFY(run);
        QCOMPARE(run->status.value(), QStringLiteral("completed"));
        QCOMPARE(run->numBytes.value(), kSize);
    }
};

NIMBARA_TEST_GUILESS_MAIN(TestRunEnds)
#include "tst_runends.moc"
