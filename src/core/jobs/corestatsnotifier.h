#pragma once

#include "util/statenotifier.h"

#include "jobs/jobgroupinfo.h"
#include "jobs/jobstatsitemjobid.h"
#include "util/asyncmutex.h"

#include <QList>
#include <QSet>

#include <memory>

#include <qcoro/qcorotask.h>

class JobGroupManager;

// The latest rclone statistics of every job the job monitor follows, one entry per job in
// the order the jobs first got statistics. Each reply also feeds the job's group, and the
// first reply that counts errors reports it once per group (jobErrorMessage).
//
// coreStat and removeJob run under the statistics lock, which is always taken before the
// registry lock, never after it.
class CoreStatsNotifier : public StateNotifier<QList<JobStatsItemJobId>> {
    Q_OBJECT
public:
    explicit CoreStatsNotifier(JobGroupManager& jobGroups, QObject* parent = nullptr);

    // Starts watching a job (no state change).
    void addJob(int jobId);
    bool isWatched(int jobId) const { return m_watchedJobs.contains(jobId); }
    // Fetches the job's statistics and applies them to its entry and its group; nothing for
    // a job that is not watched, and nothing when the request fails (the figures already
    // received stay).
    QCoro::Task<void> coreStat(int jobId);
    // Stops watching the job and drops its entry.
    QCoro::Task<void> removeJob(int jobId);
    void toggleExpand(int jobId);
    // Collapses the job's entry (a transfers filter was selected under which it shows).
    void selectedTransferJobFilter(int jobId);

Q_SIGNALS:
    // A job's first error (or its cancellation) for the user, with the dialog's title.
    void jobErrorMessage(const QString& message, const QString& title);

private:
    void setExpanded(int jobId, bool (*expanded)(bool));
    void reportFirstError(int jobId, const JobGroupInfoPtr& group, const StatsItem& stats);

    JobGroupManager& m_jobGroups;
    QSet<int> m_watchedJobs;
    // Shared with the coroutines that hold it, so that a guard never outlives its mutex.
    std::shared_ptr<AsyncMutex> m_lock = std::make_shared<AsyncMutex>();
};
