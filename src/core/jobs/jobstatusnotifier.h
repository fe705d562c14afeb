#pragma once

#include "util/statenotifier.h"

#include "connections/connectioninfo.h"
#include "connections/rcloneending.h"
#include "jobs/jobend.h"
#include "jobs/jobgroupinfo.h"
#include "jobs/jobgrouptype.h"
#include "rclone/jobstatus.h"
#include "jobs/jobstatusitem.h"
#include "util/asyncmutex.h"
#include "util/ownedtasks.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <QTimer>

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

class CoreStatsNotifier;
class CoreTransferredNotifier;
class JobGroupManager;

// Runs when a monitored job has ended, with its group (null when none was found). It runs
// while the monitor's queue lock is held: it must not wait for anything that takes that lock
// (addJobStatusFetch among them). A callback that throws counts as a monitoring error.
using JobFinishedCallback = std::function<QCoro::Task<void>(JobGroupInfoPtr)>;

struct JobStatusFetchOptions {
    // Whether the job's group shows in the transfers table.
    bool jobGroupVisible = true;
    JobFinishedCallback onJobFinished;
    QString srcPath;
};

// Follows every asynchronous rclone job the application starts, from the moment its id is
// known until rclone reports it finished: registers its group, feeds the live statistics and
// the transferred groups once a second, runs the starter's finish callback, publishes the
// folders the job changed (the state: the finished-path list, 500 ms after the end) and has
// the group stored with its files. At most kMaxLoops jobs are polled at a time; the others
// wait in the queue in the order they were handed over.
class JobStatusNotifier : public StateNotifier<QList<JobStatusItem>> {
    Q_OBJECT
public:
    static constexpr int kMaxLoops = 4;
    // A job whose status polls fail more often than this in a row ends as a failed job.
    static constexpr int kMaxErrors = 2;

    struct Timing {
        std::chrono::milliseconds queueTick{1000};
        std::chrono::milliseconds pollInterval{1000};
        std::chrono::milliseconds publishDelay{500};
        std::chrono::milliseconds removePathDelay{1000};
    };

    JobStatusNotifier(CoreStatsNotifier& stats, CoreTransferredNotifier& transferred, JobGroupManager& jobGroups,
                      QObject* parent = nullptr);
    JobStatusNotifier(CoreStatsNotifier& stats, CoreTransferredNotifier& transferred, JobGroupManager& jobGroups,
                      Timing timing, QObject* parent = nullptr);
    ~JobStatusNotifier() override;

    // The one entry for a started rclone job. refreshPaths are "remote:path" texts (a local
    // download folder "/:path") to reload when the job ends; every job that names a folder
    // publishes it at its end. Handing over an id that is already monitored merges its paths and
    // ignores the callback. Completes once the job is queued and the queue timer runs.
    // Callers keep the arguments in named variables (never temporaries in the co_await).
    QCoro::Task<void> addJobStatusFetch(int jobId, QStringList refreshPaths, QString dstFs, JobGroupType jobGroupType,
                                        QString srcFs, JobStatusFetchOptions options = {});
    // One second later, withdraws every published item of that path (a view has reloaded it).
    void removePathAfterDelay(const QString& path);
    // Stops the queue timer and completes once the polls under way (a job's statistics, its
    // transferred files, the registration of its group) have ended; loops that run finish
    // their current pass and end, starting no poll. Whoever destroys the monitor's feeds
    // after it awaits this first.
    QCoro::Task<void> dispose();

    // The app is ending the embedded rclone at `server` (`ending`), which stops its jobs
    // first: each job followed on it ends as rclone reports it once stopped, or, when rclone
    // has not said within `bound`, with the ending's text and the figures last received. Any
    // end of such a job decided meanwhile names the ending as well. Completes once each of
    // them has its end written: its finish callback has run and its group is stored.
    QCoro::Task<void> endJobsOfEmbedded(ConnectionInfoPtr server, RcloneEnding ending,
                                        std::chrono::milliseconds bound);
    // The app quits while another main process keeps the embedded rclone at `server`: the
    // jobs followed on it are told to stop, and each ends as endJobsOfEmbedded ends it (with
    // the quit), all within `bound`. The server and the jobs of others on it go on.
    QCoro::Task<void> stopJobsOfEmbedded(ConnectionInfoPtr server, std::chrono::milliseconds bound);
    // The embedded rclone has ended without being asked to: the jobs followed on it end at
    // once, failed, with that reason.
    QCoro::Task<void> embeddedRcloneExited();
    // How long one look at a job's status may take while the embedded rclone ends, and the
    // pause between two looks.
    static constexpr std::chrono::milliseconds kEndingLook{1000};
    static constexpr std::chrono::milliseconds kEndingPause{100};

    // Work the application has asked rclone to start, held by the starter from the moment it
    // sends the request until the job is handed over here (or its start has failed): until
    // then the job monitor knows nothing of it, and yet rclone may already write.
    class PendingStart {
    public:
        PendingStart() = default;
        explicit PendingStart(JobStatusNotifier* monitor);
        PendingStart(PendingStart&& other) noexcept;
        PendingStart& operator=(PendingStart&& other) noexcept;
        PendingStart(const PendingStart&) = delete;
        PendingStart& operator=(const PendingStart&) = delete;
        ~PendingStart();

    private:
        void release();
        QPointer<JobStatusNotifier> m_monitor;
    };
    PendingStart announceStart() { return PendingStart(this); }

    // Whether the job is monitored (handed over and not yet ended).
    bool isMonitored(int jobId) const { return m_pathsByJob.contains(jobId); }
    // Whether work the application started may be running: a start on its way, a job handed
    // over and not yet ended, or a job with live statistics.
    bool workRunning() const;
    int activeCount() const { return m_activeCount; }
    int queuedCount() const { return int(m_queue.size()); }
    // The polls started and not yet ended.
    int pollsRunning() const { return m_polls.running(); }
    // The most loops that ever ran at once (for the tests and the benchmark).
    int peakActiveCount() const { return m_peakActiveCount; }

Q_SIGNALS:
    // A monitoring loop of this job ended; finished tells whether the job was seen finished.
    void monitoringEnded(int jobId, bool finished);

private:
    QCoro::Task<void> startFetchJobStatus();
    QCoro::Task<void> processJobQueue();
    QCoro::Task<void> runLoop(int jobId);
    // One monitoring loop; true when it saw the job finish.
    QCoro::Task<bool> fetchJobStatus(int jobId);
    // Marks the group ended, runs the finish callback, publishes the folders after the
    // delay, ends the job's monitoring and has its group stored. Without `lastLook` (the
    // rclone that ran the job is gone) the group keeps the figures and files last received.
    // Once per job: an end decided by another route meanwhile stands.
    QCoro::Task<void> finishJob(int jobId, JobGroupInfoPtr group, JobEnd end, bool lastLook);
    QCoro::Task<void> endJob(int jobId, JobEnd end, bool lastLook);
    // How a job that rclone no longer knows ended, as its stats group and transferred files
    // tell (JobEnd::fromStats); none when they tell nothing of it (another rclone answers).
    QCoro::Task<std::optional<JobEnd>> endOfJobLetGo(int jobId);
    // What the app is doing to the rclone that runs the job.
    RcloneEnding endingOf(int jobId) const;
    // The followed jobs on the embedded rclone whose end is not being written, and whether
    // the end of one on it is being written.
    QList<int> embeddedJobs() const;
    bool endingOnEmbedded() const;
    QCoro::Task<void> removeJobStatusFetch(int jobId);
    void publishPaths(const QStringList& paths);
    void removePath(const QString& path);
    QCoro::Task<void> sleep(std::chrono::milliseconds duration);

    CoreStatsNotifier& m_stats;
    CoreTransferredNotifier& m_transferred;
    JobGroupManager& m_jobGroups;
    Timing m_timing;

    // What the loops start without awaiting it: the monitor answers for it (dispose).
    OwnedTasks m_polls;
    QPointer<QTimer> m_queueTimer;
    AsyncMutex m_timerLock;
    // The folders to reload per monitored job, in the order first named.
    QHash<int, QStringList> m_pathsByJob;
    QHash<int, JobFinishedCallback> m_finishCallbacks;
    // Held across the finish callback; shared with the coroutines that hold it, so that a
    // guard never outlives its mutex.
    std::shared_ptr<AsyncMutex> m_queueLock = std::make_shared<AsyncMutex>();
    std::deque<int> m_queue;
    // Whether each followed job runs on the embedded rclone (the connection selected when it
    // was handed over), and when rclone says it started, once known.
    QHash<int, bool> m_onEmbedded;
    QHash<int, QString> m_startTimes;
    // When each followed job was handed over (this machine's clock).
    QHash<int, QDateTime> m_handedOverAt;
    // The jobs whose end is being written.
    QSet<int> m_ending;
    // While the app ends the embedded rclone: why (and how many endings are under way).
    RcloneEnding m_embeddedEnding = RcloneEnding::none;
    int m_embeddedEndings = 0;
    int m_pendingStarts = 0;
    int m_activeCount = 0;
    int m_peakActiveCount = 0;
    bool m_disposed = false;
};
