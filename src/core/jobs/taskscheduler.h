#pragma once

#include "db/job.h"
#include "jobs/taskschedule.h"
#include "jobs/cronscheduler.h"
#include "rclone/viewhandle.h"
#include "util/asyncmutex.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

// Runs saved jobs on their schedules: each parent job of the selected connection whose
// configuration enables scheduling gets one task in a minute-resolution cron scheduler;
// when it fires, the job and then its child jobs run through the job runner as scheduled
// runs. Every registration pass replaces the tasks of the passes before it.
//
// Only the process that holds the configuration's instance lock schedules: other windows
// share the database with it, so a scheduler in each would start every due job once per
// window. A job fires at most once per minute, also across registration passes within that
// minute, and never beside a run of its own that has not ended: a due run that would overlap
// one still running (the job's, its children's, or another's on the same places) is skipped
// and logged, and the job runs at its next due minute after that run has ended.
class JobRunner;

class TaskScheduler : public QObject {
    Q_OBJECT
public:
    // Starts one job run; false when it was not started.
    using RunJob = std::function<bool(const Job& job, const ViewHandle& context, bool scheduledRun)>;
    // Why a run of the job may not start now (a run not yet ended that it would overlap, here
    // or in another window); none when it may run.
    using RunningOverlap = std::function<QCoro::Task<std::optional<QString>>(Job job)>;

    struct Options {
        CronScheduler::Clock clock;
        // How a due job is run (runThrough(runner)); without one nothing runs.
        RunJob runJob;
        // What is still running in a due job's way (overlapThrough(runner)); without one nothing is.
        RunningOverlap runningOverlap;
        // Whether this process schedules (default: yes; the context says so only while this
        // process holds the configuration's instance lock).
        std::function<bool()> schedulingProcess;
    };

    explicit TaskScheduler(Options options, QObject* parent = nullptr);

    // Runs a job through `runner` as a scheduled run; nothing once the runner has ended.
    static RunJob runThrough(JobRunner& runner);
    // The runs in the way that `runner` knows of (its own and the other windows'); none once
    // the runner has ended.
    static RunningOverlap overlapThrough(JobRunner& runner);

    // The view scheduled runs are made for (the main page): their requests' call-log entries
    // follow it. Until one is set a due job does not run.
    void setScheduledRunView(ViewHandle view) { m_scheduledRunView = std::move(view); }

    // A registration pass: reads the jobs and registers their schedules in place of every
    // task registered before. Completes when the pass has ended.
    QCoro::Task<void> startScheduler();
    // Cancels every task at once and starts a registration pass without waiting for it.
    void rescheduleTasks();

    // The parent jobs of the selected connection (with none selected, those without a
    // connection name).
    static QCoro::Task<QList<Job>> readJobs();
    // The job's schedule, or none when its configuration is empty or unusable.
    static std::optional<TaskSchedule> loadSchedule(const Job& job);

    // The jobs read by the latest registration pass.
    const QList<Job>& jobs() const { return m_jobs; }
    // The cron scheduler that holds the tasks; replaced by each pass.
    CronScheduler* cronScheduler() const { return m_cronScheduler; }

private:
    void replaceCronScheduler();
    // The task body of one job, for the minute it fires.
    QCoro::Task<void> runScheduledJob(Job job, QDateTime minute);
    bool schedulesHere() const;

    Options m_options;
    ViewHandle m_scheduledRunView;
    QList<Job> m_jobs;
    QPointer<CronScheduler> m_cronScheduler;
    // The last minute each job (by id) fired for, kept across passes.
    QHash<qint64, QDateTime> m_lastFired;
    // Held by a due job from its overlap check to its start.
    AsyncMutex m_firing;
};
