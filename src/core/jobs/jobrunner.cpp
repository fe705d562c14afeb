/*
 * Starts stored jobs on rclone, follows them to their end and records both in the run history.
 * runJob() builds a Run, puts it in m_active and detaches startRun(), which asks for admission,
 * sends the request, records the start and hands the run to the job monitor; the monitor's
 * callback leads to finishRun(). The overlap checks read m_active, so a run that ends, or fails to
 * start, must leave it through endRun(), which also tells the other windows. A QPointer to the
 * runner shows a resumed coroutine whether the runner still exists.
 */
#include "jobs/jobrunner.h"

#include "db/dbformat.h"
#include "jobs/alertnotifier.h"
#include "jobs/jobend.h"
#include "jobs/jobgroupmanager.h"
#include "jobs/joblimits.h"
#include "jobs/jobstatusnotifier.h"
#include "l10n/applocalizations.h"
#include "rclone/api.h"
#include "remotes/fetchremotelist.h"
#include "settings/settingscontroller.h"
#include "telemetry/usagedatacollector.h"
#include "util/applog.h"
#include "util/detachedtask.h"
#include "util/exceptiontext.h"
#include "util/global.h"
#include "util/logsafe.h"
#include "util/remotepath.h"
#include "util/storedjson.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTimer>

#include <chrono>
#include <cmath>
#include <exception>
#include <limits>

#include <qcoro/qcorotimer.h>

// What a run keeps from its start for its finish callback.
struct JobRunner::Run {
    // A copy taken when the run is built, so overlap checks compare the places this run was
    // started with, even if the stored job is edited meanwhile.
    Job job;
    ViewHandle ref;
    bool scheduledRun = false;
    bool withResync = false;
    QString srcFs;
    QString dstFs;
    bool dstIsLocal = false;
    SyncOptions options;
    JobGroupType groupType = JobGroupType::sync;
    bool isBisync = false;
    // Stays -1 until the start is recorded; finishRun() completes a history row only for an id
    // above 0.
    qint64 historyId = -1;
    // Names the run to the other windows.
    quint64 number = 0;
};

namespace {

// How the second run of a short bisync is followed to its end: each look at its status
// within kStatusLimit, kStatusInterval apart.
constexpr std::chrono::milliseconds kStatusLimit{10000};
constexpr std::chrono::milliseconds kStatusInterval{500};

qint64 savedJobIdOf(const Job& job)
{
    return job.id.hasValue() ? job.id.value() : 0;
}

// "HH:MM:SS" as whole seconds.
qint64 secondsOfDisplay(const QString& display)
{
    // "01:02:03" gives 3600 + 120 + 3 = 3723. A text without exactly three parts gives 0, and a
    // part that is no number counts as 0.
    const QStringList parts = display.split(u':');
    if (parts.size() != 3)
        return 0;
    return parts[0].toLongLong() * 3600 + parts[1].toLongLong() * 60 + parts[2].toLongLong();
}

void markSavedJob(const JobGroupInfoPtr& group, const Job& job)
{
    // The saved id ties rclone's job group to the stored job; jobmanagerlist::runningState() finds
    // running jobs by it. There may be no group, and an unsaved job has no id to give.
    if (group && job.id.hasValue())
        group->setSavedJobId(int(job.id.value()));
}

// The finish callback of a run whose runner has ended: nothing left to record it with.
QCoro::Task<void> runnerEnded(QString title)
{
    appLogWarning(QStringLiteral("The end of job \"%1\" is not recorded: the job runner has ended").arg(title));
    co_return;
}

} // namespace

JobRunner::JobRunner(SettingsController& settings, JobStatusNotifier& jobStatus, JobGroupManager& jobGroups,
                     AlertNotifier& alerts, const FetchRemoteList& remotes, UsageDataCollector& usage,
                     QObject* parent)
    : QObject(parent),
      m_settings(settings),
      m_jobStatus(jobStatus),
      m_jobGroups(jobGroups),
      m_alerts(alerts),
      m_remotes(remotes),
      m_usage(usage)
{
}

JobRunner::~JobRunner() = default;

// A bisync that ended within seconds is run once more as an rclone job, whose status keeps
// the run's log: its errors mark the run failed and raise the global alert. rclone runs the
// job in itself, so the places' options reach no command line. The second run writes like
// the first: it is a run of the job like any other, which no other run of its places may
// overlap and which passes the claim and the mount guard.
QCoro::Task<void> JobRunner::collectBisyncErrors(RunPtr run, History history)
{
    QPointer<JobRunner> self(this);
    const QString title = run->job.title.value();
    // The run writes like the job itself: it counts as running work until its end is known.
    const JobStatusNotifier::PendingStart pending = m_jobStatus.announceStart();
    // finishRun() has already taken the first run out of m_active, so what is found here is some
    // other run on the same places.
    if (const std::optional<QString> running = runningOverlap(run->job)) {
        appLogWarning(QStringLiteral("The errors of job \"%1\" were not collected: \"%2\" is running").arg(title, *running));
        co_return;
    }
    // Same places and options, but a run of its own: a new number for the other windows, and no
    // history id, since the row to correct belongs to the first run and comes in as `history`.
    auto again = std::make_shared<Run>(*run);
    again->historyId = -1;
    again->number = m_nextRunNumber++;
    m_active.append(again);
    // Takes the second run out of m_active on each way out, exceptions included. The runner may be
    // gone by then, so `self` is checked first.
    const auto ended = qScopeGuard([this, self, again] {
        if (self)
            endRun(again);
    });
    try {
        auto admitting = admitRun(again);
        const std::optional<QString> refusal = co_await std::move(admitting);
        if (!self)
            co_return;
        if (refusal) {
            appLogWarning(QStringLiteral("The errors of job \"%1\" were not collected: %2").arg(title, *refusal));
            co_return;
        }
        // Fetched before the request and used for every status question, so they go on to the same
        // server if the user selects another connection meanwhile.
        const ConnectionInfoPtr server = API::selectedConnection();
        auto starting = API::syncBisyncJob(again->srcFs, again->dstFs, again->groupType, again->ref, again->options);
        const qint64 jobId = co_await std::move(starting);
        if (!self || jobId <= 0)
            co_return;
        // Asks until rclone reports the end. kStatusLimit bounds a single answer, not the whole
        // run; a status that does not say whether the job finished counts as still running.
        std::optional<JobStatus> status;
        while (true) {
            auto asking = API::jobStatusAt(server, jobId, kStatusLimit);
            status = co_await std::move(asking);
            if (!self)
                co_return;
            // Without an answer nothing is written, and the history row keeps what finishRun()
            // stored.
            if (!status) {
                appLogWarning(QStringLiteral("The errors of job \"%1\" were not collected: rclone did not answer").arg(title));
                co_return;
            }
            if (status->finished().value_or(false))
                break;
            co_await QCoro::sleepFor(kStatusInterval);
            if (!self)
                co_return;
        }
        const QString error = status->error().value_or(QString());
        if (JobEnd::isStopText(error) || error == QLatin1String(API::kJobNotFound)) {
            // Stopped as the app ends or restarts rclone, or gone with the rclone that ran it:
            // it ran too short to tell anything.
            appLogWarning(QStringLiteral("The errors of job \"%1\" were not collected: rclone stopped the run").arg(title));
            co_return;
        }
        const QString log =
            status->output().value_or(QJsonObject()).value(QStringLiteral("output")).toString();
        RunResult result = collectRunResult(logsafe::text(log, {again->srcFs, again->dstFs}));
        // A job that rclone calls unsuccessful is an error even when no line of its log was
        // recognised as one.
        if (status->finishedUnsuccessfully()) {
            result.error = true;
            // rclone's word on the job, when its log named no error.
            if (result.details.isEmpty() && !error.isEmpty())
                result.details.append(logsafe::text(error, {again->srcFs, again->dstFs}));
        }
        // A second run without errors leaves the row of the first run as it is.
        if (!result.error)
            co_return;
        // Only the status changes; the elapsed time, amounts and failure details stay those of the
        // first run. The messages collected here go into the alert.
        history.status = QStringLiteral("error");
        // The write is under way before the alert is shown and is awaited after it, so the alert
        // does not wait for the database.
        auto update = m_unwrittenEnds.write(history);
        m_alerts.showAlert(QStringLiteral("Error: ") + result.details.join(QStringLiteral("\n\n")));
        co_await std::move(update);
    } catch (...) {
        appLogError(QStringLiteral("Failed to record the errors of a bidirectional sync: ")
                    + exceptionText(std::current_exception()));
    }
}

// Needs a group; finishRun() checks for one before calling.
void JobRunner::postCompletionNotice(const RunPtr& run, const JobGroupInfoPtr& group)
{
    const AppLocalizations& texts = AppLocalizations::of();
    SyncCompletedNotice notice;
    const QString title = run->job.title.value();
    notice.title = title.isEmpty() ? QStringLiteral("Sync completed") : title;
    notice.body = texts.completedSyncFromTo(logsafe::fs(run->dstFs), logsafe::fs(run->srcFs)) + u'\n';
    notice.statusLine = texts.status() + QStringLiteral(": ") + (group->errors() != 0 ? texts.error() : texts.success());
    notice.filesLine = texts.files() + QStringLiteral(": ") + QString::number(group->transfers()) + QStringLiteral(" / ")
                       + QString::number(group->totalTransfers());
    notice.bytesLine = texts.bytes() + QStringLiteral(": ") + QString::number(group->totalBytes());
    notice.executionLine = texts.executionType() + u' ' + (run->scheduledRun ? texts.scheduled() : texts.manual());
    notice.payload = group->jobGroupIdString();
    // The notice is copied into the timer, so neither the run nor the group has to live that long.
    // With the runner as context, the timer does nothing once the runner is destroyed.
    QTimer::singleShot(1000, this, [this, notice] { Q_EMIT syncCompleted(notice); });
}

// Called by the job monitor when the job has ended, while it holds its queue lock.
QCoro::Task<void> JobRunner::finishRun(RunPtr run, JobGroupInfoPtr group)
{
    QPointer<JobRunner> self(this);
    std::optional<History> history;
    try {
        // A run whose start could not be recorded has no row to complete, but the last execution
        // below is still stored and the run still ends.
        if (run->historyId > 0) {
            auto read = History::getHistory(run->historyId);
            history = co_await std::move(read);
        }
        if (history) {
            // The row is read back first and only the outcome is filled in, so its start time and
            // execution type are kept.
            history->elapsedTime = group ? secondsOfDisplay(group->transferTimeDisplay()) : 0;
            if (!group || group->errors() < 1) {
                history->status = QStringLiteral("completed");
            } else {
                history->status = QStringLiteral("error");
                history->failureDetails = group->failureDetails();
            }
            // What rclone reported as transferred: a run that failed part-way moved only part
            // of its totals.
            history->numBytes = group ? group->bytes() : 0;
            history->numFiles = group ? group->transfers() : 0;
            // Kept and written again while the database refuses it.
            auto update = m_unwrittenEnds.write(*history);
            co_await std::move(update);
        }
    } catch (...) {
        // The error is only logged, so that the steps below still run: a run left in m_active
        // would block later runs on its places.
        appLogError(QStringLiteral("Failed to complete the history of a job run: ") + exceptionText(std::current_exception()));
    }

    try {
        // Read again because the job may have been deleted while it ran; then there is nothing to
        // update.
        auto read = Job::get(savedJobIdOf(run->job));
        const Job stored = co_await std::move(read);
        if (stored.id.hasValue()) {
            appLogDebug(QStringLiteral("Job.update, job.id.value = ") + QString::number(stored.id.value()));
            // Only the last execution is written, so an edit saved meanwhile stays intact.
            Job executed;
            executed.id = stored.id.value();
            executed.lastExecution = dbformat::jobDateText(QDateTime::currentDateTime());
            auto update = Job::update(executed);
            co_await std::move(update);
        } else {
            appLogDebug(QStringLiteral("job.id is null! Cannot update."));
        }
    } catch (...) {
        appLogError(QStringLiteral("Failed to record the last execution of a job: ") + exceptionText(std::current_exception()));
    }

    markSavedJob(group, run->job);
    if (!self)
        co_return;
    // Must come before collectBisyncErrors(), which looks for overlapping runs in m_active and
    // would otherwise find this very run and give up. That second run is for a bisync of less than
    // five seconds: "00:00:04" qualifies, "00:00:05" does not.
    endRun(run);
    // A run cut short (rclone ended under it) is not run again to learn what went wrong.
    if (run->isBisync && history && history->elapsedTime.value() < 5 && !(group && group->cutShort()))
        runDetached(collectBisyncErrors(run, *history), QStringLiteral("Collecting the errors of a bidirectional sync"));
    // The notice needs the group's figures; a negative total suppresses it.
    if (group && m_settings.state().showSyncCompletedNotification && group->totalBytes() >= 0)
        postCompletionNotice(run, group);
}

// Sends the request and, once rclone has given the job id, records the run and hands it to
// the job monitor.
QCoro::Task<void> JobRunner::startRun(RunPtr run)
{
    QPointer<JobRunner> self(this);
    // The run counts as running work until the job monitor follows it.
    const JobStatusNotifier::PendingStart pending = m_jobStatus.announceStart();
    try {
        // Nothing is sent to rclone before the other windows and the mount check have agreed.
        auto admitting = admitRun(run);
        const std::optional<QString> refusal = co_await std::move(admitting);
        if (!self) {
            appLogWarning(QStringLiteral("Job \"%1\" not started: the job runner has ended").arg(run->job.title.value()));
            co_return;
        }
        if (refusal) {
            appLogWarning(QStringLiteral("Job \"%1\" not started: %2").arg(run->job.title.value(), *refusal));
            m_alerts.showAlert(QStringLiteral("Error: Job \"") + run->job.title.value() + QStringLiteral("\" not started: ")
                               + *refusal);
            // The places are given back before the database is awaited, so a slow write does not
            // hold up other runs.
            endRun(run);
            // A refused admission goes into the history for manual and scheduled runs alike.
            co_await recordFailedStart(run, *refusal);
            co_return;
        }
        qint64 jobId = -1;
        // Receives the reason when the request fails. recordFailedStart() puts a general text in
        // its place if it stays empty.
        const auto failure = std::make_shared<QString>();
        // Where the request goes: the server that runs the job.
        const ConnectionInfoPtr server = API::selectedConnection();
        // runJob() lets only three job types through, so the default case is the copy job.
        switch (run->job.type.value()) {
        case kTypeSync: {
            auto request = API::syncSyncJob(run->srcFs, run->dstFs, run->groupType, run->ref, run->options, failure);
            jobId = co_await std::move(request);
            break;
        }
        case kTypeBisync: {
            auto request =
                API::syncBisyncJob(run->srcFs, run->dstFs, run->groupType, run->ref, run->options, failure);
            jobId = co_await std::move(request);
            break;
        }
        default: {
            auto request = API::syncCopyJob(run->srcFs, run->dstFs, run->groupType, run->ref, run->options, failure);
            jobId = co_await std::move(request);
            break;
        }
        }
        if (jobId <= 0) {
            // The request failed (already logged and shown), or the reply named no job.
            if (jobId == 0) {
                appLogDebug(QStringLiteral("jobid expected. value is not an integer"));
                *failure = QStringLiteral("rclone named no job for the request");
            }
            if (self)
                endRun(run);
            // Nobody watches a scheduled run start: its failure goes into the history.
            if (run->scheduledRun)
                co_await recordFailedStart(run, *failure);
            co_return;
        }

        // The row is made only now, with rclone's job id in hand, so a request that failed never
        // leaves a row in the state "running". followRun() takes over only rows in that state.
        History history;
        history.jobId = savedJobIdOf(run->job);
        history.startTime = dbformat::isoText(QDateTime::currentDateTime());
        history.status = QStringLiteral("running");
        history.executionType = run->scheduledRun ? 1 : 0;
        auto recording = recordStart(run, {.rcloneJobId = jobId,
                                           .server = server ? server->remoteAddress : QString(),
                                           .embedded = server && server->isInternal,
                                           .history = history});
        // Has to be set before handOver(): the finish callback reads it from the shared Run, and a
        // short job may end at once.
        run->historyId = co_await std::move(recording);
        // rclone goes on with the job, but nothing here is left to follow it.
        if (!self) {
            appLogWarning(QStringLiteral("Job %1 is not monitored: the job runner has ended").arg(jobId));
            co_return;
        }
        auto following = handOver(run, jobId);
        co_await std::move(following);
    } catch (...) {
        // The run may already have been ended by finishRun(); endRun() then finds nothing to
        // remove and does nothing.
        appLogError(QStringLiteral("Failed to run a job: ") + exceptionText(std::current_exception()));
        if (self)
            endRun(run);
    }
}

// Gives the id of the new history row, or -1 when none could be made. Exceptions stop here because
// rclone is already working: the run must still be followed, even without a row.
QCoro::Task<qint64> JobRunner::recordStart(RunPtr run, StartedRun started)
{
    try {
        // When the hook is set it takes over the recording, and its answer is the row id;
        // otherwise the row is inserted directly.
        if (m_otherWindows.started) {
            auto recording = m_otherWindows.started(run->number, std::move(started));
            co_return co_await std::move(recording);
        }
        if (started.history) {
            auto insert = History::insert(*started.history);
            co_return co_await std::move(insert);
        }
    } catch (...) {
        appLogError(QStringLiteral("Failed to record the start of a job run: ") + exceptionText(std::current_exception()));
    }
    co_return -1;
}

// Registers the run with the job monitor and marks its group with the saved job id. Used for runs
// started here and for runs taken over from another window.
QCoro::Task<void> JobRunner::handOver(RunPtr run, qint64 jobId)
{
    QPointer<JobRunner> self(this);
    // A local destination gets "/:" in front, so "/data/out" is refreshed as "/:/data/out"; a
    // remote one goes in unchanged.
    const QString refreshPath = run->dstIsLocal ? QStringLiteral("/:") + run->dstFs : run->dstFs;
    JobStatusFetchOptions fetchOptions;
    fetchOptions.jobGroupVisible = m_settings.state().showSyncJobs;
    // The callback holds the Run by shared pointer but the runner only weakly, since the monitor
    // may call it after the runner has ended. Both branches give a task the monitor can await.
    fetchOptions.onJobFinished = [self, run](JobGroupInfoPtr group) {
        return self ? self->finishRun(run, group) : runnerEnded(run->job.title.value());
    };
    const QStringList refreshPaths{refreshPath};
    const QString dstFs = run->dstFs;
    const QString srcFs = run->srcFs;
    // Started here but awaited last, so the group can be marked while the job is still being
    // followed.
    auto following = m_jobStatus.addJobStatusFetch(int(jobId), refreshPaths, dstFs, run->groupType, srcFs, fetchOptions);
    // The lookup waits behind the group's registration.
    auto lookup = m_jobGroups.getJobGroupInfo(QStringLiteral("job/%1").arg(jobId));
    const JobGroupInfoPtr group = co_await std::move(lookup);
    markSavedJob(group, run->job);
    co_await std::move(following);
}

// Takes over a run that another window started and can no longer follow. The result is false when
// the row is gone or no longer "running", when the other windows do not grant the run, or when the
// runner ends meanwhile; in these cases the run does not enter m_active.
QCoro::Task<bool> JobRunner::followRun(RunRecord record)
{
    QPointer<JobRunner> self(this);
    if (!m_otherWindows.adopt)
        co_return false;
    auto reading = History::getHistory(record.historyId);
    const std::optional<History> history = co_await std::move(reading);
    if (!self || !history || history->status.valueOr(QString()) != QLatin1String("running"))
        co_return false;
    // The job may have been deleted since its start, so its fields are read with fallbacks below.
    auto readingJob = Job::get(history->jobId.valueOr(0));
    const Job job = co_await std::move(readingJob);
    if (!self)
        co_return false;
    // The Run is rebuilt from the stored job as it reads now, since the original one lived in the
    // other window.
    auto run = std::make_shared<Run>();
    run->job = job;
    run->scheduledRun = history->executionType.valueOr(0) == 1;
    run->srcFs = remotepath::makeFsString(job.srcRemote.valueOr(QString()), job.srcPath.valueOr(QString())).text;
    const remotepath::FsString dst = remotepath::makeFsString(job.dstRemote.valueOr(QString()), job.dstPath.valueOr(QString()));
    run->dstFs = dst.text;
    run->dstIsLocal = dst.isLocal;
    run->isBisync = job.type.valueOr(0) == kTypeBisync;
    run->groupType = job.type.valueOr(0) == kTypeCopy ? JobGroupType::copy : JobGroupType::sync;
    // An unreadable configuration does not stop the takeover: rclone already has its options, and
    // these serve only a possible second run in collectBisyncErrors().
    run->options = syncOptionsFromConfig(job.configJson.valueOr(QString())).value_or(SyncOptions());
    run->historyId = record.historyId;
    run->number = m_nextRunNumber++;
    // Copied out first because the record is moved into the adopt call on the next line.
    const qint64 jobId = record.rcloneJobId;
    auto adopting = m_otherWindows.adopt(run->number, std::move(record));
    const bool adopted = co_await std::move(adopting);
    if (!self || !adopted)
        co_return false;
    appLogInfo(QStringLiteral("Run %1 of job \"%2\" is followed here: the window that started it has ended")
                   .arg(run->historyId)
                   .arg(job.title.valueOr(QString())));
    // Only an adopted run enters m_active; from here finishRun() ends it like one started in this
    // window.
    m_active.append(run);
    auto following = handOver(run, jobId);
    co_await std::move(following);
    co_return true;
}

// Writes a complete row for a run that never began: status "error", zero time and amounts, and the
// reason. The start time is the moment of the failure. A database error is logged and goes no
// further.
QCoro::Task<void> JobRunner::recordFailedStart(RunPtr run, QString reason)
{
    History history;
    history.jobId = savedJobIdOf(run->job);
    history.startTime = dbformat::isoText(QDateTime::currentDateTime());
    history.status = QStringLiteral("error");
    history.executionType = run->scheduledRun ? 1 : 0;
    history.elapsedTime = 0;
    history.numBytes = 0;
    history.numFiles = 0;
    history.failureDetails = QStringLiteral("The job could not be started: ")
                             + (reason.isEmpty() ? QStringLiteral("rclone did not accept the request") : reason);
    try {
        auto insert = History::insert(history);
        co_await std::move(insert);
    } catch (...) {
        appLogError(QStringLiteral("Failed to record a job that could not be started: ")
                    + exceptionText(std::current_exception()));
    }
}

// May be called more than once for a run: only the call that actually removes it reports the end
// to the other windows.
void JobRunner::endRun(const RunPtr& run)
{
    if (m_active.removeAll(run) > 0 && m_otherWindows.ended)
        m_otherWindows.ended(run->number);
}

// No value means the run may start; a text is the reason it may not. The claim comes before the
// mount check, so a run can be refused after it was claimed. Both callers then end the run, which
// reports its number to the other windows as ended.
QCoro::Task<std::optional<QString>> JobRunner::admitRun(RunPtr run)
{
    QPointer<JobRunner> self(this);
    // Another window's run on the same places, or of the same job, keeps this one from starting.
    auto claiming = otherWindowInTheWay(run);
    if (std::optional<QString> reason = co_await std::move(claiming))
        co_return reason;
    // A runner that has ended also gives no value, so callers must check that it still exists
    // before reading this as permission.
    if (!self || !m_unmountedMount)
        co_return std::nullopt;
    // A saved mount point that is not mounted is an empty folder: a sync from it would empty
    // its destination.
    auto mountCheck = m_unmountedMount({run->srcFs, run->dstFs});
    co_return co_await std::move(mountCheck);
}

QCoro::Task<std::optional<QString>> JobRunner::otherWindowInTheWay(RunPtr run)
{
    // Without the hook there are no other windows to ask, and the run is free to start.
    if (!m_otherWindows.claim)
        co_return std::nullopt;
    auto claiming = m_otherWindows.claim(run->number, placesOf(run->job));
    co_return co_await std::move(claiming);
}

// Two runs overlap when one writes a place that the other reads or writes. A to B and B to C
// overlap at B; A to B and A to C do not, as both only read A, unless one of them is a bisync,
// which writes A as well.
bool JobRunner::runsOverlap(const RunPlaces& a, const RunPlaces& b)
{
    // The same stored job never runs beside itself, even if its places were edited in between.
    // Unsaved jobs carry -1 and are compared by their places alone.
    if (a.jobId > 0 && a.jobId == b.jobId)
        return true;
    // What a run writes: its destination, and for a bidirectional sync its source as well.
    const auto writes = [](const RunPlaces& run, const QString& place) {
        return place == run.dstFs || (run.bisync && place == run.srcFs);
    };
    return writes(a, b.srcFs) || writes(a, b.dstFs) || writes(b, a.srcFs) || writes(b, a.dstFs);
}

JobRunner::RunPlaces JobRunner::placesOf(const Job& job)
{
    RunPlaces places;
    places.jobId = job.id.hasValue() ? job.id.value() : -1;
    places.srcFs = remotepath::makeFsString(job.srcRemote.value(), job.srcPath.value()).text;
    places.dstFs = remotepath::makeFsString(job.dstRemote.value(), job.dstPath.value()).text;
    places.bisync = job.type.value() == kTypeBisync;
    places.title = job.title.value();
    return places;
}

// Gives the title of the first overlapping run. The title may be empty, so callers test whether
// there is a value and not whether there is text.
std::optional<QString> JobRunner::runningOverlap(const Job& job) const
{
    const RunPlaces wanted = placesOf(job);
    for (const RunPtr& run : m_active) {
        if (runsOverlap(wanted, placesOf(run->job)))
            return run->job.title.value();
    }
    return std::nullopt;
}

// This window's own runs are checked first, which needs no waiting; the other windows are asked
// only when none of these is in the way.
QCoro::Task<std::optional<QString>> JobRunner::runInTheWay(Job job)
{
    if (const std::optional<QString> own = runningOverlap(job))
        co_return QStringLiteral("the run of \"%1\" on the same places has not ended").arg(*own);
    if (!m_otherWindows.inTheWay)
        co_return std::nullopt;
    auto asking = m_otherWindows.inTheWay(placesOf(job));
    co_return co_await std::move(asking);
}

// One entry for each run in m_active, including the second run of a short bisync.
QList<JobRunner::RunPlaces> JobRunner::runningPlaces() const
{
    QList<RunPlaces> places;
    for (const RunPtr& run : m_active)
        places.append(placesOf(run->job));
    return places;
}

namespace {

// Reads a JSON value of the kind the runner expects into `into`; false for another kind.
bool readInt(const QJsonObject& object, const char* key, int& into)
{
    // A missing key is no error and leaves `into` at the default the caller gave it. A JSON null
    // is present and counts as the wrong kind.
    const QJsonValue value = object.value(QLatin1String(key));
    if (value.isUndefined())
        return true;
    if (!value.isDouble())
        return false;
    // JSON numbers arrive as doubles: 4.0 is taken as 4, while 4.5 is refused. The range is
    // checked before the cast, because converting a double outside the range of int is undefined.
    const double number = value.toDouble();
    if (number != std::floor(number) || number < std::numeric_limits<int>::min()
        || number > std::numeric_limits<int>::max())
        return false;
    into = int(number);
    return true;
}

bool readBool(const QJsonObject& object, const char* key, bool& into)
{
    const QJsonValue value = object.value(QLatin1String(key));
    if (value.isUndefined())
        return true;
    // Only a real JSON boolean is taken; the text "true" or the number 1 is the wrong kind.
    if (!value.isBool())
        return false;
    into = value.toBool();
    return true;
}

bool readText(const QJsonObject& object, const char* key, QString& into)
{
    const QJsonValue value = object.value(QLatin1String(key));
    if (value.isUndefined())
        return true;
    // A number is not turned into text, so a limit stored as 5 instead of "5" is refused.
    if (!value.isString())
        return false;
    into = value.toString();
    return true;
}

} // namespace

// Turns a job's document into rclone options. There is no partial result: one value of the wrong
// kind, or one enabled limit that cannot be used, gives none and puts the reason in `error`, so a
// job does not run with settings other than the stored ones.
std::optional<SyncOptions> JobRunner::syncOptionsFromConfig(const QString& configJson, QString* error)
{
    SyncOptions options;
    // These values hold for keys the document lacks, and for all options when the configuration is
    // empty.
    options.transfers = 4;
    options.checkers = 8;
    options.retries = 3;
    options.multiThreadStreams = 0;
    options.createEmptySrcDirs = false;
    if (configJson.isEmpty())
        return options;
    auto fail = [error](const QString& text) -> std::optional<SyncOptions> {
        if (error)
            *error = text;
        return std::nullopt;
    };
    QString parseError;
    const std::optional<QJsonObject> document = storedjson::parseObject(configJson.toUtf8(), &parseError);
    if (!document)
        return fail(QStringLiteral("the job configuration cannot be read: ") + parseError);
    const QJsonObject& object = *document;
    bool maxAgeEnabled = false;
    bool maxDepthEnabled = false;
    bool maxSizeEnabled = false;
    QString maxAge;
    QString maxDepth;
    QString maxSize;
    // Collects the keys instead of stopping at the first, so that one message names all values to
    // correct.
    QStringList wrongKind;
    auto check = [&wrongKind](bool ok, const char* key) {
        if (!ok)
            wrongKind.append(QLatin1String(key));
    };
    check(readBool(object, "createEmptyDir", options.createEmptySrcDirs), "createEmptyDir");
    check(readInt(object, "transfers", options.transfers), "transfers");
    check(readInt(object, "numEqualityCheckers", options.checkers), "numEqualityCheckers");
    check(readInt(object, "retries", options.retries), "retries");
    check(readBool(object, "resyncEnabled", options.resync), "resyncEnabled");
    check(readBool(object, "checkSumEnabled", options.checkSum), "checkSumEnabled");
    check(readBool(object, "forceSync", options.force), "forceSync");
    check(readInt(object, "multiThreadStreams", options.multiThreadStreams), "multiThreadStreams");
    check(readBool(object, "maxAgeEnabled", maxAgeEnabled), "maxAgeEnabled");
    check(readText(object, "maxAge", maxAge), "maxAge");
    check(readBool(object, "maxDepthEnabled", maxDepthEnabled), "maxDepthEnabled");
    check(readText(object, "maxDepth", maxDepth), "maxDepth");
    check(readBool(object, "maxSizeEnabled", maxSizeEnabled), "maxSizeEnabled");
    check(readText(object, "maxSize", maxSize), "maxSize");
    QStringList rules;
    const QJsonValue rulesValue = object.value(QStringLiteral("excludeRulesEnabled"));
    if (!rulesValue.isUndefined()) {
        // For a value that is no array, toArray() gives an empty list: the loop does not run and
        // `ok` stays false. An entry that is no text adds an empty rule, but the check then
        // rejects the whole document.
        bool ok = rulesValue.isArray();
        for (const QJsonValue& rule : rulesValue.toArray()) {
            ok = ok && rule.isString();
            rules.append(rule.toString());
        }
        check(ok, "excludeRulesEnabled");
    }
    if (!wrongKind.isEmpty())
        return fail(QStringLiteral("job configuration values of the wrong kind: ") + wrongKind.join(QStringLiteral(", ")));
    options.excludeRule = rules;
    // A limit that is switched off is passed as none, whatever its text says, so a leftover "abc"
    // in a disabled size field does not stop the job.
    const auto given = [](bool enabled, const QString& text) { return enabled ? std::optional(text) : std::nullopt; };
    if (const std::optional<QString> refusal = joblimits::apply(options, given(maxAgeEnabled, maxAge),
                                                                given(maxDepthEnabled, maxDepth),
                                                                given(maxSizeEnabled, maxSize)))
        return fail(*refusal);
    return options;
}

// True means that the run was set going, not that rclone accepted it: admission and the request
// follow in the detached startRun(), which reports its own failures. Overlap with this window's
// runs is not checked here; runInTheWay() answers that for the caller.
bool JobRunner::runJob(std::optional<Job> job, ViewHandle ref, RunJobOptions options)
{
    if (!job)
        return false;
    auto run = std::make_shared<Run>();
    run->job = *job;
    run->ref = std::move(ref);
    run->scheduledRun = options.scheduledRun;
    run->withResync = options.withResync;
    run->srcFs = remotepath::makeFsString(job->srcRemote.value(), job->srcPath.value()).text;
    const remotepath::FsString dst = remotepath::makeFsString(job->dstRemote.value(), job->dstPath.value());
    run->dstFs = dst.text;
    run->dstIsLocal = dst.isLocal;

    QString error;
    const std::optional<SyncOptions> syncOptions = syncOptionsFromConfig(job->configJson.value(), &error);
    appLogDebug(QStringLiteral("srcFs = ") + logsafe::fs(run->srcFs));
    appLogDebug(QStringLiteral("dstFs = ") + logsafe::fs(run->dstFs));
    const qint64 type = job->type.value();
    // Tested before the options' error is reported, so an unsupported type leaves only a debug
    // line, without alert or history row.
    if (type != kTypeSync && type != kTypeBisync && type != kTypeCopy) {
        appLogDebug(QStringLiteral("runJob: Unsupported job type: ") + QString::number(type));
        return false;
    }
    // Refused before the run enters m_active, so no endRun() is needed. Only a scheduled run gets
    // a history row; a manual one has the alert.
    if (!syncOptions) {
        const QString message = QStringLiteral("Job \"") + job->title.value() + QStringLiteral("\" not started: ") + error;
        appLogError(message);
        m_alerts.showAlert(QStringLiteral("Error: ") + message);
        if (options.scheduledRun)
            runDetached(recordFailedStart(run, error), QStringLiteral("Recording a job that could not be started"));
        return false;
    }
    appLogDebug(QStringLiteral("createEmptySrcDirs = ")
                + (syncOptions->createEmptySrcDirs ? QStringLiteral("true") : QStringLiteral("false")));
    run->options = *syncOptions;
    run->isBisync = type == kTypeBisync;
    run->groupType = type == kTypeCopy ? JobGroupType::copy : JobGroupType::sync;
    // A resync is done when either the stored configuration or this call asks for it. The call's
    // wish is ignored for sync and copy jobs.
    if (run->isBisync)
        run->options.resync = run->options.resync || options.withResync;
    run->number = m_nextRunNumber++;
    // Has to precede startRun(), which runs up to its first wait right away and may already end
    // the run; added afterwards, the ended run would stay in the list.
    m_active.append(run);
    runDetached(startRun(run), QStringLiteral("Running job \"") + job->title.value() + u'"');
    return true;
}

void JobRunner::runSyncAndShowSnackBar(ViewHandle context, ViewHandle ref, std::optional<Job> job,
                                       QList<Job> childJobs, bool withResync)
{
    if (job) {
        // The event carries the types of the two remotes, or empty texts for unknown ones, and
        // whether there are child jobs; names and paths are not part of it.
        runDetached(m_usage.logEvent(QStringLiteral("on_run_sync"),
                                     UsageParameters{{QStringLiteral("src"),
                                                      m_remotes.getRemoteType(job->srcRemote.value()).value_or(QString())},
                                                     {QStringLiteral("dst"),
                                                      m_remotes.getRemoteType(job->dstRemote.value()).value_or(QString())},
                                                     {QStringLiteral("1_to_n"), !childJobs.isEmpty()}}),
                    QStringLiteral("Logging a job run"));
    }
    const RunJobOptions options{false, withResync};
    const bool ok = runJob(job, ref, options);
    // Child jobs are started whatever became of the parent, each as a separate run with the same
    // options. Their results do not affect the message.
    for (const Job& child : std::as_const(childJobs))
        runJob(child, ref, options);
    if (!ok)
        return;
    // Reached only when runJob() returned true, which it does only for a job that is present.
    Q_EMIT snackBarRequested(context, AppLocalizations::of().jobStartedMessage(job->title.value()));
}

// Finds the errors in the output of a run, which is either plain log text or a series of JSON
// objects. The first character that is not blank decides: "{" means JSON.
JobRunner::RunResult JobRunner::collectRunResult(const QString& text)
{
    RunResult result;
    if (!text.trimmed().startsWith(u'{')) {
        // rclone's text log: "<date> <time> LEVEL : message", a line without that head going
        // on with the message before it.
        static const QRegularExpression head(
            QStringLiteral("^\\d{4}/\\d\\d/\\d\\d \\d\\d:\\d\\d:\\d\\d(?:\\.\\d+)? ([A-Z]+) *: ?(.*)$"));
        // Tells whether the last headed line was an error. An ERROR line "a", a bare line "b" and
        // a NOTICE line "c" give one detail, "a" and "b" joined by a line break; the NOTICE ends
        // the message, so bare lines after it are ignored.
        bool inError = false;
        for (const QString& line : text.split(u'\n')) {
            const QRegularExpressionMatch match = head.match(line);
            if (match.hasMatch()) {
                static const QStringList errorLevels{QStringLiteral("ERROR"), QStringLiteral("CRITICAL"),
                                                     QStringLiteral("ALERT"), QStringLiteral("EMERGENCY")};
                inError = errorLevels.contains(match.captured(1));
                if (inError)
                    result.details.append(match.captured(2));
            } else if (inError && !line.isEmpty()) {
                // last() has an entry here, because inError becomes true only together with an
                // append.
                result.details.last() += u'\n' + line;
            }
        }
        result.error = !result.details.isEmpty();
        return result;
    }
    for (const QString& piece : extractJsonStrings(text)) {
        if (piece.trimmed().isEmpty())
            continue;
        QJsonParseError parseError;
        const QJsonDocument document = QJsonDocument::fromJson(piece.toUtf8(), &parseError);
        // A piece that does not parse marks the run as failed and ends the reading; details found
        // before it are kept. If there are none, collectBisyncErrors() can still add rclone's own
        // error text for an unsuccessful job.
        if (parseError.error != QJsonParseError::NoError) {
            result.error = true;
            break;
        }
        // Valid JSON that is no object carries no level or message and is passed over.
        if (document.isNull() || !document.isObject())
            continue;
        const QJsonObject entry = document.object();
        if (entry.value(QStringLiteral("level")).toString() == QLatin1String("error")) {
            result.details.append(entry.value(QStringLiteral("msg")).toString());
            result.error = true;
        }
    }
    return result;
}
