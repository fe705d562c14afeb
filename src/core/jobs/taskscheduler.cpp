/*
 * Registers the schedules of the selected connection's jobs with a cron scheduler and starts the
 * runs that fall due. startScheduler reads the jobs and adds a task for each enabled, valid
 * schedule; a due task launches runScheduledJob as a detached coroutine. That one checks
 * m_lastFired, waits for the m_firing lock, reads the child jobs, asks about runs in the way and
 * then starts parent and children. This object may be destroyed while a coroutine is suspended, so
 * a QPointer to it is tested after waiting, before members are used again.
 */
#include "jobs/taskscheduler.h"

#include "jobs/jobrunner.h"
#include "jobs/schedule.h"
#include "rclone/api.h"
#include "util/applog.h"
#include "util/detachedtask.h"
#include "util/exceptiontext.h"

#include <exception>

TaskScheduler::TaskScheduler(Options options, QObject* parent) : QObject(parent), m_options(std::move(options))
{
    // schedulesHere() calls this function without testing it, so an empty one is replaced by one
    // that says yes.
    if (!m_options.schedulingProcess)
        m_options.schedulingProcess = [] { return true; };
    m_cronScheduler = new CronScheduler(m_options.clock, this);
}

TaskScheduler::RunJob TaskScheduler::runThrough(JobRunner& runner)
{
    // The QPointer lets the returned function outlive the runner: once that is destroyed, the call
    // just gives false.
    return [runner = QPointer<JobRunner>(&runner)](const Job& job, const ViewHandle& context, bool scheduledRun) {
        return runner && runner->runJob(job, context, {scheduledRun, false});
    };
}

namespace {

// Gives overlapThrough an awaitable of the same type to return when the runner is gone; no text
// means nothing is in the way.
QCoro::Task<std::optional<QString>> nothingInTheWay()
{
    co_return std::nullopt;
}

} // namespace

TaskScheduler::RunningOverlap TaskScheduler::overlapThrough(JobRunner& runner)
{
    return [runner = QPointer<JobRunner>(&runner)](Job job) -> QCoro::Task<std::optional<QString>> {
        return runner ? runner->runInTheWay(std::move(job)) : nothingInTheWay();
    };
}

bool TaskScheduler::schedulesHere() const
{
    if (m_options.schedulingProcess())
        return true;
    appLogInfo(QStringLiteral("Scheduled jobs run in the window that holds this configuration's lock; "
                              "this window schedules none"));
    return false;
}

void TaskScheduler::replaceCronScheduler()
{
    if (m_cronScheduler) {
        // deleteLater() leaves the old scheduler alive until the event loop gets to it, so it is
        // closed first.
        m_cronScheduler->close();
        m_cronScheduler->deleteLater();
    }
    m_cronScheduler = new CronScheduler(m_options.clock, this);
}

QCoro::Task<void> TaskScheduler::startScheduler()
{
    if (!schedulesHere())
        co_return;
    QPointer<TaskScheduler> self(this);
    appLogInfo(QStringLiteral("Starting scheduler..."));
    QList<Job> jobs;
    try {
        auto read = readJobs();
        jobs = co_await std::move(read);
    } catch (...) {
        appLogError(QStringLiteral("Failed to read the scheduled jobs: ") + exceptionText(std::current_exception()));
        co_return;
    }
    if (!self)
        co_return;
    m_jobs = jobs;
    // Replaced after the read, with no suspension before the last task is added. When two starts
    // overlap, the later one therefore discards the tasks of the earlier instead of doubling them.
    replaceCronScheduler();
    for (const Job& job : std::as_const(m_jobs)) {
        const std::optional<TaskSchedule> taskSchedule = loadSchedule(job);
        if (!taskSchedule || !taskSchedule->enableScheduling)
            continue;
        const QString cronText = taskSchedule->cronText();
        appLogDebug(QStringLiteral("Cron schedule: ") + cronText);
        QString error;
        const std::optional<CronSchedule> cron = schedule::parseCronText(cronText, &error);
        if (!cron) {
            // One damaged schedule leaves the other jobs' schedules alone.
            appLogError(QStringLiteral("Schedule of job \"%1\" not registered: %2").arg(job.title.value(), error));
            continue;
        }
        // The task holds its own copy of the job, so it runs the job as read here until the
        // schedules are registered anew.
        m_cronScheduler->addTask(*cron, [this, job](const QDateTime& minute) {
            runDetached(runScheduledJob(job, minute), QStringLiteral("The scheduled run of \"%1\"").arg(job.title.value()));
        });
    }
}

void TaskScheduler::rescheduleTasks()
{
    if (!schedulesHere())
        return;
    appLogInfo(QStringLiteral("Rescheduling all tasks..."));
    // Drops the old tasks before the jobs are read, so none of them fires during the read; if it
    // fails, no task is left registered.
    replaceCronScheduler();
    runDetached(startScheduler(), QStringLiteral("Registering the job schedules"));
}

QCoro::Task<QList<Job>> TaskScheduler::readJobs()
{
    const ConnectionInfoPtr selected = API::selectedConnection();
    // Without a selected connection the name is empty, and only jobs with an empty connection name
    // are kept.
    const QString connectionName = selected ? selected->displayName : QString();
    auto read = Job::getAll();
    const QList<Job> all = co_await std::move(read);
    QList<Job> jobs;
    for (const Job& job : all) {
        // Child jobs get no task of their own; runScheduledJob starts them with their parent.
        if (job.isChildJob.value() == QLatin1String("true"))
            continue;
        if (job.connectionName.value() != connectionName)
            continue;
        jobs.append(Job(job));
    }
    co_return jobs;
}

std::optional<TaskSchedule> TaskScheduler::loadSchedule(const Job& job)
{
    return TaskSchedule::fromConfigJson(job.configJson.value());
}

QCoro::Task<void> TaskScheduler::runScheduledJob(Job job, QDateTime minute)
{
    const qint64 jobId = job.id.valueOr(-1);
    const auto fired = m_lastFired.constFind(jobId);
    if (fired != m_lastFired.constEnd() && *fired >= minute)
        co_return;  // a pass earlier in this minute ran it already
    // Noted before the first wait, so a second pass for this minute is turned away while this one
    // is suspended. A run skipped further down still counts as fired.
    m_lastFired.insert(jobId, minute);

    if (m_scheduledRunView.isEmpty() || !m_options.runJob)
        co_return;
    const ViewHandle context = m_scheduledRunView;
    appLogInfo(QStringLiteral("Task running for job: ") + job.title.value());
    QPointer<TaskScheduler> self(this);
    // The due jobs of one minute are judged one after the other: each sees the runs the ones
    // before it started.
    const AsyncMutex::Guard firing = co_await m_firing.lock();
    if (!self)
        co_return;
    QList<Job> children;
    try {
        auto read = Job::getChildJobs(job);
        children = co_await std::move(read);
    } catch (...) {
        // The list stays empty after a failed read, and the parent goes on alone.
        appLogError(QStringLiteral("Failed to read the child jobs of \"%1\": %2")
                        .arg(job.title.value(), exceptionText(std::current_exception())));
    }
    if (!self)
        co_return;
    // Two runs on the same places never overlap: the whole due run waits for the next due
    // minute after the one in its way has ended.
    if (m_options.runningOverlap) {
        QList<Job> family{job};
        family.append(children);
        // Parent and children are all asked before the first one starts, so a single hit skips the
        // whole family and never leaves it half started.
        for (const Job& member : std::as_const(family)) {
            auto asking = m_options.runningOverlap(member);
            const std::optional<QString> reason = co_await std::move(asking);
            if (!self)
                co_return;
            if (reason) {
                appLogWarning(QStringLiteral("Scheduled run of \"%1\" skipped: %2").arg(job.title.value(), *reason));
                co_return;
            }
        }
    }
    // The `firing` guard is held until the coroutine ends, so the next due job asks about overlaps
    // only after these calls.
    m_options.runJob(job, context, true);
    for (const Job& child : std::as_const(children))
        m_options.runJob(child, context, true);
}
