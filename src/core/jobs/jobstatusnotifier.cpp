/*
 * Follows rclone jobs from hand-over to their end and publishes the folders to reload.
 * addJobStatusFetch records and queues a job; a timer drives processJobQueue, which starts a
 * limited number of runLoop coroutines, each polling one job through fetchJobStatus. The poll loop
 * and the routes for the embedded rclone meet in finishJob, which lets one caller per job through.
 * The queue and the loop count change under m_queueLock, the timer under m_timerLock. Coroutines
 * test a QPointer after suspending, before they touch members again, since the monitor may have
 * been destroyed meanwhile.
 */
#include "jobs/jobstatusnotifier.h"

#include "util/detachedtask.h"

#include "jobs/corestatsnotifier.h"
#include "jobs/coretransferrednotifier.h"

#include "rclone/api.h"
#include "jobs/jobgroupmanager.h"
#include "l10n/applocalizations.h"
#include "util/applog.h"
#include "util/exceptiontext.h"
#include "util/signalwait.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QScopeGuard>

#include <algorithm>
#include <exception>


namespace {

// Jobs whose transferred files are not asked for while they run.
bool skipsTransferredFiles(const JobGroupInfoPtr& group)
{
    if (!group)
        return false;
    // This affects the polling only: finishJob still asks for the transferred files of these types
    // once, at the end.
    const JobGroupType type = group->jobGroupType();
    return type == JobGroupType::delete_ || type == JobGroupType::rename || type == JobGroupType::newFolder;
}

// Timers may fire a little early; a status poll counts as due this much before its second.
constexpr std::chrono::milliseconds kTimerSlack{20};

} // namespace

JobStatusNotifier::JobStatusNotifier(CoreStatsNotifier& stats, CoreTransferredNotifier& transferred,
                                     JobGroupManager& jobGroups, QObject* parent)
    : JobStatusNotifier(stats, transferred, jobGroups, Timing{}, parent)
{
}

JobStatusNotifier::JobStatusNotifier(CoreStatsNotifier& stats, CoreTransferredNotifier& transferred,
                                     JobGroupManager& jobGroups, Timing timing, QObject* parent)
    : StateNotifier({}, parent), m_stats(stats), m_transferred(transferred), m_jobGroups(jobGroups), m_timing(timing)
{
}

JobStatusNotifier::~JobStatusNotifier() = default;

// Keeps the pending-start count one higher while the token lives, so workRunning stays true for a
// job that is being started but not yet handed over. A null monitor makes an empty token that
// counts nothing.
JobStatusNotifier::PendingStart::PendingStart(JobStatusNotifier* monitor) : m_monitor(monitor)
{
    if (m_monitor)
        ++m_monitor->m_pendingStarts;
}

JobStatusNotifier::PendingStart::PendingStart(PendingStart&& other) noexcept : m_monitor(other.m_monitor)
{
    // The count passes to the new token. If the source kept its pointer, its destructor would
    // lower the same count a second time.
    other.m_monitor = nullptr;
}

JobStatusNotifier::PendingStart& JobStatusNotifier::PendingStart::operator=(PendingStart&& other) noexcept
{
    // Without this test, a self-move would release the count and leave the token empty.
    if (this != &other) {
        release();
        m_monitor = other.m_monitor;
        other.m_monitor = nullptr;
    }
    return *this;
}

JobStatusNotifier::PendingStart::~PendingStart()
{
    release();
}

void JobStatusNotifier::PendingStart::release()
{
    if (m_monitor)
        --m_monitor->m_pendingStarts;
    // Clearing the pointer makes a second release do nothing, so each count is lowered once.
    m_monitor = nullptr;
}

// Three sources cover a job's life: the token before hand-over, its paths while it is followed,
// and the statistics, which are asked as well because finishJob removes the paths before it calls
// m_stats.removeJob.
bool JobStatusNotifier::workRunning() const
{
    return m_pendingStarts > 0 || !m_pathsByJob.isEmpty() || !m_stats.state().isEmpty();
}

// Records the job, adds it to the statistics, queues it and makes sure the timer runs. For a job
// already followed, only paths it lacks are added: [a, b] with [b, c] gives [a, b, c], while the
// callback, the hand-over time and the embedded mark of the first call stay.
QCoro::Task<void> JobStatusNotifier::addJobStatusFetch(int jobId, QStringList refreshPaths, QString dstFs,
                                                       JobGroupType jobGroupType, QString srcFs,
                                                       JobStatusFetchOptions options)
{
    QPointer<JobStatusNotifier> self(this);
    // Not awaited: it runs under the registry lock, which the monitoring loop takes too when
    // it looks the group up, so the loop always finds it.
    m_polls.start(m_jobGroups.addOrUpdateJobGroupInfo(dstFs, options.jobGroupVisible, QStringLiteral("job/%1").arg(jobId),
                                                      jobGroupType, options.srcPath, srcFs, QDateTime::currentDateTime()),
                  QStringLiteral("Registering the group of job %1").arg(jobId));
    {
        // The local shared pointer keeps the mutex alive for the guard, even if the monitor is
        // destroyed while this coroutine waits.
        const std::shared_ptr<AsyncMutex> queueLock = m_queueLock;
        auto guard = co_await queueLock->lock();
        if (!self)
            co_return;
        if (m_pathsByJob.contains(jobId)) {
            QStringList& paths = m_pathsByJob[jobId];
            for (const QString& path : std::as_const(refreshPaths)) {
                if (!paths.contains(path))
                    paths.append(path);
            }
        } else {
            // Every job that names a folder reloads it when it ends: an older job that ends
            // last still leaves the view current.
            refreshPaths.removeDuplicates();
            m_pathsByJob.insert(jobId, refreshPaths);
            // Noted at hand-over, because endingOf and embeddedJobs need the server that got the
            // job, not the connection selected by the time they run.
            const ConnectionInfoPtr server = API::selectedConnection();
            m_onEmbedded.insert(jobId, server && server->isInternal);
            m_handedOverAt.insert(jobId, QDateTime::currentDateTime());
            if (options.onJobFinished)
                m_finishCallbacks.insert(jobId, options.onJobFinished);
        }
    }
    m_stats.addJob(jobId);
    {
        const std::shared_ptr<AsyncMutex> queueLock = m_queueLock;
        auto guard = co_await queueLock->lock();
        if (!self)
            co_return;
        // Queued only after its paths are recorded: a loop that finds no entry in m_pathsByJob
        // gives the job up at once.
        m_queue.push_back(jobId);
    }
    auto start = startFetchJobStatus();
    co_await std::move(start);
}

QCoro::Task<void> JobStatusNotifier::startFetchJobStatus()
{
    QPointer<JobStatusNotifier> self(this);
    auto guard = co_await m_timerLock.lock();
    // A second call finds the timer and does nothing, so this can be called for every added job.
    if (!self || m_disposed || m_queueTimer)
        co_return;
    m_queueTimer = new QTimer(this);
    m_queueTimer->setInterval(m_timing.queueTick);
    connect(m_queueTimer, &QTimer::timeout, this,
            [this] { runDetached(processJobQueue(), QStringLiteral("The job monitor's queue")); });
    m_queueTimer->start();
}

// Stops new work and waits for the requests held in m_polls. The monitoring loops run detached and
// are not part of that wait; they leave when they next test m_disposed.
QCoro::Task<void> JobStatusNotifier::dispose()
{
    QPointer<JobStatusNotifier> self(this);
    {
        auto guard = co_await m_timerLock.lock();
        if (!self)
            co_return;
        // Set under the timer lock, so a startFetchJobStatus that was waiting for the lock sees it
        // and creates no timer afterwards.
        m_disposed = true;
        if (m_queueTimer) {
            m_queueTimer->stop();
            delete m_queueTimer;
        }
    }
    auto drained = m_polls.drained();
    co_await std::move(drained);
}

// Starts loops until the places or the queued jobs run out. With one place free and two jobs
// queued, the first pass takes the front job and the second pass returns; the other job waits for
// a tick or for a loop to end.
QCoro::Task<void> JobStatusNotifier::processJobQueue()
{
    QPointer<JobStatusNotifier> self(this);
    while (true) {
        int jobId = 0;
        {
            // The count is checked under the lock, so no fifth loop can start.
            const std::shared_ptr<AsyncMutex> queueLock = m_queueLock;
            auto guard = co_await queueLock->lock();
            if (!self || m_disposed || m_activeCount >= kMaxLoops || m_queue.empty())
                co_return;
            jobId = m_queue.front();
            m_queue.pop_front();
            // The place is taken here, before the lock is released, and not in runLoop; otherwise
            // another caller could see it as still free. runLoop gives it back.
            ++m_activeCount;
            m_peakActiveCount = qMax(m_peakActiveCount, m_activeCount);
        }
        runDetached(runLoop(jobId), QStringLiteral("Monitoring job %1").arg(jobId));
    }
}

QCoro::Task<void> JobStatusNotifier::runLoop(int jobId)
{
    QPointer<JobStatusNotifier> self(this);
    bool finished = false;
    // Whatever is thrown must not skip the lowering of m_activeCount below. Each place lost that
    // way would leave one loop fewer for the queue.
    try {
        auto loop = fetchJobStatus(jobId);
        finished = co_await std::move(loop);
    } catch (...) {
        // fetchJobStatus reports its own failures.
    }
    if (!self)
        co_return;
    {
        const std::shared_ptr<AsyncMutex> queueLock = m_queueLock;
        auto guard = co_await queueLock->lock();
        if (!self)
            co_return;
        --m_activeCount;
    }
    // The flag tells whether the job's end was learned, not whether the job succeeded: a job that
    // finished with an error also gives true.
    Q_EMIT monitoringEnded(jobId, finished);
    // Fills the freed place at once instead of waiting for the next timer tick.
    runDetached(processJobQueue(), QStringLiteral("The job monitor's queue"));
}

// Polls one job until its end is known and hands that end to finishJob. Returns true when the
// status or the stats group told the end, and false when the rclone that ran the job is gone, too
// many polls failed, or the job is no longer followed.
QCoro::Task<bool> JobStatusNotifier::fetchJobStatus(int jobId)
{
    QPointer<JobStatusNotifier> self(this);
    try {
        QElapsedTimer sinceStatusPoll;
        sinceStatusPoll.start();
        auto lookup = m_jobGroups.getJobGroupInfo(QStringLiteral("job/%1").arg(jobId));
        const JobGroupInfoPtr group = co_await std::move(lookup);
        // Failed polls in a row of this job; another job's answered poll leaves it alone.
        int errorCount = 0;
        // The first status poll goes out at once, so a quick job shows its end without
        // waiting a whole period; later polls keep the period.
        bool firstPoll = true;
        // When rclone says the job started: the same for every answer about this job.
        std::optional<QString> jobStartTime;
        while (true) {
            // The entry disappears when another route has finished the job or removeJobStatusFetch
            // dropped it, so this is how a running loop learns that it has to leave.
            if (!self || m_disposed || !m_pathsByJob.contains(jobId))
                co_return false;
            bool statusFailed = false;
            std::exception_ptr failure;
            QString error;
            try {
                if (!skipsTransferredFiles(group))
                    m_polls.start(m_transferred.coreTransferred(jobId),
                                  QStringLiteral("The transferred files of job %1").arg(jobId));
                // With an interval of 1000 ms, a pass that wakes at 985 ms counts as due, since
                // 985 + 20 reaches 1000. Without the slack it would skip the poll and sleep a
                // whole interval more.
                if (firstPoll
                    || std::chrono::milliseconds(sinceStatusPoll.elapsed()) + kTimerSlack >= m_timing.pollInterval) {
                    firstPoll = false;
                    auto request = API::getJobStatus(jobId);
                    const JobStatus status = co_await std::move(request);
                    if (!self)
                        co_return false;
                    // Another rclone answers in place of the one that ran the job (it was
                    // restarted): it does not know the id, or its job of that id is another
                    // one, started at another time.
                    const bool unknown = status.error() == QLatin1String(API::kJobNotFound);
                    // Both times are needed for the comparison. An answer without a start time, or
                    // one that comes before any was stored, is taken as being about the same job.
                    const bool anotherJob = !unknown && status.startTime() && jobStartTime
                                            && *status.startTime() != *jobStartTime;
                    // Kept from the first answer that has one. The copy in m_startTimes lets
                    // endJobsOfEmbedded make the same comparison outside this loop.
                    if (!unknown && status.startTime() && !jobStartTime) {
                        jobStartTime = status.startTime();
                        m_startTimes.insert(jobId, *jobStartTime);
                    }
                    // While the embedded rclone is being ended, its jobs skip this lookup and an
                    // unknown id goes straight to the branch for a stopped rclone. The same branch
                    // takes over when the lookup yields no end.
                    if (unknown && endingOf(jobId) == RcloneEnding::none) {
                        // rclone lets a finished job go after a while (a minute by default):
                        // its stats group and transferred files still tell how it ended.
                        auto telling = endOfJobLetGo(jobId);
                        const std::optional<JobEnd> end = co_await std::move(telling);
                        if (!self)
                            co_return false;
                        if (end) {
                            appLogInfo(QStringLiteral("Job %1 ended while it was not looked at; its stats group "
                                                      "tells its end")
                                           .arg(jobId));
                            auto finish = finishJob(jobId, group, *end, true);
                            co_await std::move(finish);
                            co_return true;
                        }
                    }
                    if (unknown || anotherJob) {
                        appLogError(QStringLiteral("Job %1 ended: the rclone that ran it has stopped (%2)")
                                        .arg(jobId)
                                        .arg(unknown ? *status.error() : QStringLiteral("another job has its id")));
                        // No last look: the rclone answering now did not run this job, so its
                        // statistics would not describe it.
                        auto finish = finishJob(jobId, group, JobEnd::rcloneGone(endingOf(jobId)), false);
                        co_await std::move(finish);
                        co_return false;
                    }
                    // Tested before the error, because a finished job can carry an error of its
                    // own. Only an unfinished status with an error counts as a failed poll.
                    if (status.finished().value_or(false)) {
                        auto finish = finishJob(jobId, group, JobEnd::fromStatus(status, endingOf(jobId)), true);
                        co_await std::move(finish);
                        co_return true;
                    }
                    if (status.error() && !status.error()->isEmpty()) {
                        // No reply from the server.
                        statusFailed = true;
                        error = *status.error();
                    } else {
                        // Once disposed, the monitor starts no poll it would not wait for.
                        if (!m_disposed)
                            m_polls.start(m_stats.coreStat(jobId), QStringLiteral("The statistics of job %1").arg(jobId));
                        // Restarted only after a good answer, so after a failure the next pass
                        // finds the poll still due.
                        sinceStatusPoll.restart();
                        errorCount = 0;
                    }
                }
                // A failed status gets its pause at the bottom of the loop, after it has been
                // counted, so it does not pause twice in one pass.
                if (!statusFailed) {
                    auto pause = sleep(m_timing.pollInterval);
                    co_await std::move(pause);
                }
            } catch (...) {
                // Kept for later because C++ allows no co_await inside a catch block, and ending
                // the job needs one.
                failure = std::current_exception();
            }
            if (!self)
                co_return false;
            if (!statusFailed && !failure)
                continue;
            if (failure)
                error = exceptionText(failure);
            ++errorCount;
            appLogDebug(QStringLiteral("Error fetching job status for job %1: %2 (Error count: %3)")
                            .arg(jobId)
                            .arg(error)
                            .arg(errorCount));
            // The limit itself is still tolerated: if it were 3, the fourth failure in a row would
            // end the job. One good answer sets the count back to 0.
            if (errorCount > kMaxErrors) {
                // The server stopped answering: the job ends as a failed job everywhere
                // (its group, its run's history, the notice), with the reason.
                appLogError(QStringLiteral("Job %1 ended: rclone stopped answering (%2)").arg(jobId).arg(error));
                auto finish = finishJob(jobId, group, JobEnd::rcloneGone(endingOf(jobId)), false);
                co_await std::move(finish);
                co_return false;
            }
            if (statusFailed) {
                auto pause = sleep(m_timing.pollInterval);
                co_await std::move(pause);
            }
        }
    } catch (...) {
        appLogDebug(QStringLiteral("Critical error while monitoring job %1: %2").arg(jobId).arg(exceptionText(std::current_exception())));
    }
    co_return false;
}

// Carries out a job's end in a fixed order: mark the group, fetch the last statistics, run the
// callback, schedule the paths, drop the job from the statistics and store its transferred files.
// Pass lastLook as false when the rclone that ran the job can no longer answer for it.
QCoro::Task<void> JobStatusNotifier::finishJob(int jobId, JobGroupInfoPtr group, JobEnd end, bool lastLook)
{
    QPointer<JobStatusNotifier> self(this);
    // Two routes can reach the same job while the first is suspended. m_ending turns the second
    // away during the work, and the missing paths entry does so afterwards.
    if (m_ending.contains(jobId) || !m_pathsByJob.contains(jobId))
        co_return;
    m_ending.insert(jobId);
    // However it goes on, its end is no longer being written afterwards.
    const auto written = qScopeGuard([self, jobId] {
        if (!self)
            return;
        self->m_ending.remove(jobId);
        self->m_onEmbedded.remove(jobId);
        self->m_startTimes.remove(jobId);
        self->m_handedOverAt.remove(jobId);
    });
    // A job that rclone does not report as a success (a missing source, a stopped job) is a
    // failed job: its group counts an error before the last statistics arrive.
    if (group)
        group->markEnded(end);
    if (lastLook) {
        auto lastStats = m_stats.coreStat(jobId);
        co_await std::move(lastStats);
        if (!self)
            co_return;
    }
    {
        const std::shared_ptr<AsyncMutex> queueLock = m_queueLock;
        auto guard = co_await queueLock->lock();
        if (!self)
            co_return;
        // Taken before it runs: a callback that fails does not run a second time.
        const JobFinishedCallback callback = m_finishCallbacks.take(jobId);
        if (callback) {
            auto run = callback(group);
            co_await std::move(run);
            if (!self)
                co_return;
        }
        // Read only now and under the lock, so paths that addJobStatusFetch merged in during the
        // wait for the last statistics are included.
        const QStringList paths = m_pathsByJob.value(jobId);
        // The lambda has its own copy of the paths, so removing the entry right after does not
        // affect it. With this object as context, the call is dropped if the monitor is destroyed
        // first.
        QTimer::singleShot(m_timing.publishDelay, this, [this, paths] { publishPaths(paths); });
        m_pathsByJob.remove(jobId);
    }
    auto unwatch = m_stats.removeJob(jobId);
    co_await std::move(unwatch);
    if (!self)
        co_return;
    // Stored before the job counts as ended: the app may end right after.
    auto store = m_transferred.coreTransferred(jobId, true, lastLook);
    co_await std::move(store);
}

// Works out the end of a job whose id rclone no longer knows. Both the statistics and the
// transferred files are needed; if either is missing the result is empty, and the caller treats
// the job as lost with its rclone.
QCoro::Task<std::optional<JobEnd>> JobStatusNotifier::endOfJobLetGo(int jobId)
{
    // Taken once, so both requests go to the same server even if the selection changes between
    // them.
    const ConnectionInfoPtr server = API::selectedConnection();
    const QDateTime handedOver = m_handedOverAt.value(jobId, QDateTime::currentDateTime());
    auto figures = API::coreStatsAt(server, jobId, API::responseHeaderLimit());
    const std::optional<StatsItem> stats = co_await std::move(figures);
    if (!stats)
        co_return std::nullopt;
    auto files = API::transferredAt(server, jobId, API::responseHeaderLimit());
    const std::optional<QList<TransferredItem>> transferred = co_await std::move(files);
    if (!transferred)
        co_return std::nullopt;
    // A job handed over 90 seconds ago passes 90000 ms. A clock set back in the meantime would
    // give a negative span, which becomes 0.
    co_return JobEnd::fromStats(*stats, *transferred,
                                std::chrono::milliseconds(std::max<qint64>(0, handedOver.msecsTo(QDateTime::currentDateTime()))));
}

// Entry to finishJob for routes that have only the job id: it looks the group up first. Another
// route may finish the job during that wait, in which case finishJob returns without doing
// anything.
QCoro::Task<void> JobStatusNotifier::endJob(int jobId, JobEnd end, bool lastLook)
{
    QPointer<JobStatusNotifier> self(this);
    auto lookup = m_jobGroups.getJobGroupInfo(QStringLiteral("job/%1").arg(jobId));
    const JobGroupInfoPtr group = co_await std::move(lookup);
    if (!self)
        co_return;
    auto finish = finishJob(jobId, group, std::move(end), lastLook);
    co_await std::move(finish);
}

// A job without an embedded mark gives none. For a marked job the answer is the reason set by
// endJobsOfEmbedded, which is none again once the last such call is over.
RcloneEnding JobStatusNotifier::endingOf(int jobId) const
{
    return m_onEmbedded.value(jobId) ? m_embeddedEnding : RcloneEnding::none;
}

// Jobs whose end is already being written are left out, so they are not ended twice. The result is
// a separate list, so callers can end jobs, and thereby shrink m_pathsByJob, while they walk
// through it.
QList<int> JobStatusNotifier::embeddedJobs() const
{
    QList<int> jobs;
    for (auto it = m_pathsByJob.cbegin(); it != m_pathsByJob.cend(); ++it) {
        if (m_onEmbedded.value(it.key()) && !m_ending.contains(it.key()))
            jobs.append(it.key());
    }
    return jobs;
}

bool JobStatusNotifier::endingOnEmbedded() const
{
    for (int jobId : m_ending) {
        if (m_onEmbedded.value(jobId))
            return true;
    }
    return false;
}

// Waits up to the bound for the embedded rclone's jobs to end and writes each end as it becomes
// known. When the time is up, or without a server, the remaining jobs are ended as lost with their
// rclone, for the given reason.
QCoro::Task<void> JobStatusNotifier::endJobsOfEmbedded(ConnectionInfoPtr server, RcloneEnding ending,
                                                       std::chrono::milliseconds bound)
{
    QPointer<JobStatusNotifier> self(this);
    // Calls can overlap. The count keeps the reason in place until the last of them leaves, and a
    // later call replaces the reason of an earlier one.
    ++m_embeddedEndings;
    m_embeddedEnding = ending;
    const QDeadlineTimer deadline(bound);
    try {
        while (true) {
            const QList<int> jobs = embeddedJobs();
            if (jobs.isEmpty()) {
                // Ends another route is writing are waited for as well, within the bound.
                if (!endingOnEmbedded() || deadline.hasExpired())
                    break;
                auto pause = sleep(kEndingPause);
                co_await std::move(pause);
                if (!self)
                    co_return;
                continue;
            }
            if (!server || deadline.hasExpired()) {
                for (int jobId : jobs) {
                    appLogWarning(QStringLiteral("Job %1 ended: rclone did not say how before it was ended").arg(jobId));
                    auto end = endJob(jobId, JobEnd::rcloneGone(ending), false);
                    co_await std::move(end);
                    if (!self)
                        co_return;
                }
                break;
            }
            // One look at each of them at once; a job rclone has not ended yet, or a look
            // without an answer, is looked at again.
            const auto look = std::min(kEndingLook, std::max(std::chrono::milliseconds(deadline.remainingTime()),
                                                             std::chrono::milliseconds(1)));
            std::vector<QCoro::Task<std::optional<JobStatus>>> asked;
            for (int jobId : jobs)
                asked.push_back(API::jobStatusAt(server, jobId, look));
            // QCoro tasks start when they are called, so the requests already run side by side and
            // this loop only collects the answers. asked and jobs share their index.
            for (qsizetype i = 0; i < jobs.size(); ++i) {
                const std::optional<JobStatus> status = co_await std::move(asked[size_t(i)]);
                if (!self)
                    co_return;
                const int jobId = jobs.at(i);
                // The job stays in embeddedJobs, so the next pass asks again.
                if (!status)
                    continue;
                const bool unknown = status->error() == QLatin1String(API::kJobNotFound);
                const bool anotherJob = !unknown && status->startTime() && m_startTimes.contains(jobId)
                                        && *status->startTime() != m_startTimes.value(jobId);
                if (unknown || anotherJob) {
                    auto end = endJob(jobId, JobEnd::rcloneGone(ending), false);
                    co_await std::move(end);
                } else if (status->finished().value_or(false)) {
                    auto end = endJob(jobId, JobEnd::fromStatus(*status, ending), status->startTime().has_value());
                    co_await std::move(end);
                }
                if (!self)
                    co_return;
            }
            auto pause = sleep(kEndingPause);
            co_await std::move(pause);
            if (!self)
                co_return;
        }
    } catch (...) {
        appLogError(QStringLiteral("Ending the jobs of the embedded rclone: ") + exceptionText(std::current_exception()));
    }
    // Reached after an exception as well, so the count comes down. The early returns above skip it
    // only when the monitor no longer exists.
    if (self && --m_embeddedEndings == 0)
        m_embeddedEnding = RcloneEnding::none;
}

// Asks the embedded rclone to stop this monitor's jobs, then lets endJobsOfEmbedded record how
// they ended. Both steps share one bound: if it is 5000 ms and the stops take 1200 ms, 3800 ms are
// left for the endings.
QCoro::Task<void> JobStatusNotifier::stopJobsOfEmbedded(ConnectionInfoPtr server, std::chrono::milliseconds bound)
{
    QPointer<JobStatusNotifier> self(this);
    const QDeadlineTimer deadline(bound);
    const QList<int> jobs = embeddedJobs();
    if (!jobs.isEmpty() && server) {
        appLogInfo(QStringLiteral("Stopping this window's jobs on the embedded rclone: %1 jobs").arg(jobs.size()));
        std::vector<QCoro::Task<bool>> stops;
        for (int jobId : jobs)
            stops.push_back(API::stopJobAt(server, jobId, std::min(kEndingLook, bound)));
        // The replies are not used. Whether a job really ended is read from its status in
        // endJobsOfEmbedded.
        for (QCoro::Task<bool>& stop : stops)
            co_await std::move(stop);
        if (!self)
            co_return;
    }
    const auto left = std::max(std::chrono::milliseconds(deadline.remainingTime()), std::chrono::milliseconds(1));
    auto ending = endJobsOfEmbedded(std::move(server), RcloneEnding::quit, left);
    co_await std::move(ending);
}

// Ends the remaining jobs without a last look, since the process that could answer has exited. The
// reason comes from endingOf, so an exit during endJobsOfEmbedded is recorded with the reason
// given there, any other with none.
QCoro::Task<void> JobStatusNotifier::embeddedRcloneExited()
{
    QPointer<JobStatusNotifier> self(this);
    for (int jobId : embeddedJobs()) {
        appLogError(QStringLiteral("Job %1 ended: the embedded rclone has stopped").arg(jobId));
        auto end = endJob(jobId, JobEnd::rcloneGone(endingOf(jobId)), false);
        co_await std::move(end);
        if (!self)
            co_return;
    }
}

// Stops following a job without writing an end: no callback runs and no path is published. An id
// still in the queue needs no removal, because its loop finds no paths entry and leaves.
QCoro::Task<void> JobStatusNotifier::removeJobStatusFetch(int jobId)
{
    QPointer<JobStatusNotifier> self(this);
    const std::shared_ptr<AsyncMutex> queueLock = m_queueLock;
    auto guard = co_await queueLock->lock();
    if (!self)
        co_return;
    m_pathsByJob.remove(jobId);
    m_finishCallbacks.remove(jobId);
    m_onEmbedded.remove(jobId);
    m_startTimes.remove(jobId);
}

// Sets the state once per path, so two paths make two successive lists. The items stay in the
// state until removePath takes them out.
void JobStatusNotifier::publishPaths(const QStringList& paths)
{
    for (const QString& path : paths) {
        QList<JobStatusItem> items = state();
        items.append(JobStatusItem(path));
        setState(std::move(items));
    }
}

void JobStatusNotifier::removePathAfterDelay(const QString& path)
{
    QTimer::singleShot(m_timing.removePathDelay, this, [this, path] { removePath(path); });
}

void JobStatusNotifier::removePath(const QString& path)
{
    QList<JobStatusItem> items = state();
    // Matches by path and not by item identity, so one call removes all announcements of that
    // path, including any published after the delay began.
    items.removeIf([&path](const JobStatusItem& item) { return item.path == path; });
    setState(std::move(items));
}

// The timer belongs to this coroutine and not to the monitor, so the wait completes even if the
// monitor is destroyed. That is why callers test their QPointer after it.
QCoro::Task<void> JobStatusNotifier::sleep(std::chrono::milliseconds duration)
{
    QTimer timer;
    // Qt's default coarse timers may be off by 5 percent, which is 50 ms on a pause of 1000 ms and
    // more than kTimerSlack allows for.
    timer.setTimerType(Qt::PreciseTimer);
    timer.setSingleShot(true);
    // Set up before the timer starts, so the timeout cannot come before something is waiting for
    // it.
    auto fired = signalwait::next(&timer, &QTimer::timeout);
    timer.start(duration);
    co_await std::move(fired);
}
