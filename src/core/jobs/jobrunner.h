#pragma once

#include "db/history.h"
#include "db/job.h"
#include "jobs/jobgroupinfo.h"
#include "jobs/jobgrouptype.h"
#include "jobs/runrecord.h"
#include "jobs/synccompletednotice.h"
#include "jobs/unwrittenrunends.h"
#include "rclone/syncoptions.h"
#include "rclone/viewhandle.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

class AlertNotifier;
class FetchRemoteList;
class JobGroupManager;
class JobStatusNotifier;
class SettingsController;
class UsageDataCollector;

// Runs saved and one-time jobs on rclone and sees them through: one asynchronous sync,
// bisync or copy request per job, a history row from "running" to its end, the job's last
// execution, the hand-over to the job monitor and the completion notice. The job dialog, the
// job manager and the scheduler start jobs only through here.
//
// It shows nothing itself: a finished job's notice and the Run action's snack bar leave as
// signals, and a run that cannot start or a short bisync that failed raises the global alert.
class JobRunner : public QObject {
    Q_OBJECT
public:
    // Job kinds of the job table's `type`.
    static constexpr qint64 kTypeSync = 7;
    static constexpr qint64 kTypeBisync = 8;
    static constexpr qint64 kTypeCopy = 9;

    struct RunJobOptions {
        bool scheduledRun = false;
        bool withResync = false;
    };

    // What a streamed rclone run reported: whether it failed, and its error messages.
    struct RunResult {
        bool error = false;
        QStringList details;
        bool operator==(const RunResult&) const = default;
    };

    JobRunner(SettingsController& settings, JobStatusNotifier& jobStatus, JobGroupManager& jobGroups,
              AlertNotifier& alerts, const FetchRemoteList& remotes, UsageDataCollector& usage,
              QObject* parent = nullptr);
    ~JobRunner() override;

    // The transfer settings of a job's `configJson` as the runner (and the dry run) sends
    // them. A missing key takes the runner's default: 4 transfers, 8 checkers, 3 retries, no
    // multi-thread streams, no empty folders, no limits, no exclusions. A limit is sent only
    // while its switch is on. A document that is not a JSON object, a value of the wrong kind
    // or a limit rclone does not take (joblimits::apply) gives none and `error`: running such a
    // job with defaults could lose its exclusions and delete what they protect, and a limit
    // rclone refuses would fail every run.
    static std::optional<SyncOptions> syncOptionsFromConfig(const QString& configJson, QString* error = nullptr);

    // Starts the job's request and returns at once: false for no job, a type other than 7, 8
    // and 9, or an unusable configuration (which raises the global alert); true once the
    // request has been sent. `ref` is the caller's view (the main page's for scheduled runs).
    bool runJob(std::optional<Job> job, ViewHandle ref, RunJobOptions options);
    bool runJob(std::optional<Job> job, ViewHandle ref) { return runJob(std::move(job), std::move(ref), RunJobOptions{}); }

    // The job manager's Run action: a usage event, the job and then each child job, and, when
    // the job was started, snackBarRequested(context, "Job <title> started.").
    void runSyncAndShowSnackBar(ViewHandle context, ViewHandle ref, std::optional<Job> job, QList<Job> childJobs,
                                bool withResync = false);

    // The error messages of an rclone run's log. Its JSON log: every entry whose "level" is
    // "error" adds its "msg"; a piece that is not JSON marks the run failed and ends the scan.
    // Its text log: every ERROR (or graver) line adds its message with the lines that go on
    // from it.
    static RunResult collectRunResult(const QString& text);

    // The places a run of a job works on: its rclone fs texts, and its saved job (-1 for none).
    struct RunPlaces {
        qint64 jobId = -1;
        QString srcFs;
        QString dstFs;
        bool bisync = false;
        // The job's title, to name the run in the way.
        QString title;
    };
    static RunPlaces placesOf(const Job& job);
    // Whether two runs must not run at once: the same saved job, or a place that one of them
    // writes (its destination; both places of a bidirectional sync) is a place of the other.
    static bool runsOverlap(const RunPlaces& a, const RunPlaces& b);
    // The title of a run started here and not yet ended that a run of `job` would overlap;
    // none when there is none.
    std::optional<QString> runningOverlap(const Job& job) const;
    // The reason a run of `job` may not start now, none when it may: a run started here that
    // it would overlap, or one of another window (otherWindowRuns' `inTheWay`).
    QCoro::Task<std::optional<QString>> runInTheWay(Job job);
    // The places of the runs started here and not yet ended, in start order.
    QList<RunPlaces> runningPlaces() const;

    // What a run records once rclone has named its job: the job, the server that runs it, and
    // for a run of the history its row as it begins ("running").
    struct StartedRun {
        qint64 rcloneJobId = -1;
        QString server;
        bool embedded = false;
        std::optional<History> history;
    };

    // The runs of the app's other windows, in this process or another (RunClaims). Before its
    // request is sent, every run asks `claim` whether a run of another window is in its way:
    // the reason it may not start, none when it may (the run then counts as running for the
    // other windows until `ended`). `started` records rclone's job once it is known, and
    // writes the run's history row with it; it gives the row's id (-1 without one). Runs of
    // this window are not asked about: the job manager and the scheduler judge those.
    // `adopt` takes over the recorded run of a process that has ended as run `run` of this
    // window: true once it is this window's to follow.
    struct OtherWindowRuns {
        std::function<QCoro::Task<std::optional<QString>>(quint64 run, RunPlaces places)> claim;
        std::function<QCoro::Task<qint64>(quint64 run, StartedRun started)> started;
        std::function<void(quint64 run)> ended;
        std::function<QCoro::Task<bool>(quint64 run, RunRecord record)> adopt;
        // The reason another window's run keeps a run on `places` from starting now, none when
        // nothing does; nothing is claimed (the scheduler asks here before a due run).
        std::function<QCoro::Task<std::optional<QString>>(RunPlaces places)> inTheWay;
    };
    void setOtherWindowRuns(OtherWindowRuns runs) { m_otherWindows = std::move(runs); }

    // Follows the run of `record` (a run of the history whose process has ended while its job
    // runs on the selected connection's rclone) as a run of this window: it is taken over
    // (`adopt`) and handed to the job monitor, whose end writes its history as for any run.
    // False when it is not followed here (another took it, its row no longer reads
    // "running", or no claims are kept).
    QCoro::Task<bool> followRun(RunRecord record);

    // The mount guard: why a run whose places (its rclone fs texts) reach a saved mount point
    // that is not mounted now may not start (also when a place cannot be resolved while such
    // a mount point exists), none when it may. Such a run is refused before it is sent.
    using UnmountedMountCheck = std::function<QCoro::Task<std::optional<QString>>(QStringList places)>;
    void setUnmountedMountCheck(UnmountedMountCheck check) { m_unmountedMount = std::move(check); }
    // The same check for a dry run of a job.
    const UnmountedMountCheck& unmountedMountCheck() const { return m_unmountedMount; }

Q_SIGNALS:
    // A job has finished while the completion notification is switched on; emitted one
    // second after the end.
    void syncCompleted(const SyncCompletedNotice& notice);
    // The Run action started its job: the ui closes the topmost dialog over `context` and
    // shows `message` for 3 s.
    void snackBarRequested(const ViewHandle& context, const QString& message);

private:
    struct Run;
    using RunPtr = std::shared_ptr<Run>;

    QCoro::Task<void> startRun(RunPtr run);
    // Hands rclone's job `jobId` of `run` to the job monitor, whose end runs finishRun.
    QCoro::Task<void> handOver(RunPtr run, qint64 jobId);
    // Writes the run's history row "running", with its record when claims are kept; the
    // row's id, -1 when it could not be written.
    QCoro::Task<qint64> recordStart(RunPtr run, StartedRun started);
    // The one gate of every run before its request is sent: the claim (another window's run
    // in its way) and the mount guard. Why it may not start; none when it may (it then counts
    // as running for the other windows until endRun).
    QCoro::Task<std::optional<QString>> admitRun(RunPtr run);
    // The reason another window's run keeps `run` from starting; none when it may start.
    QCoro::Task<std::optional<QString>> otherWindowInTheWay(RunPtr run);
    // A run whose start failed, in the history as "error" with the reason.
    static QCoro::Task<void> recordFailedStart(RunPtr run, QString reason);
    void endRun(const RunPtr& run);
    QCoro::Task<void> finishRun(RunPtr run, JobGroupInfoPtr group);
    QCoro::Task<void> collectBisyncErrors(RunPtr run, History history);
    void postCompletionNotice(const RunPtr& run, const JobGroupInfoPtr& group);

    SettingsController& m_settings;
    JobStatusNotifier& m_jobStatus;
    JobGroupManager& m_jobGroups;
    AlertNotifier& m_alerts;
    const FetchRemoteList& m_remotes;
    UsageDataCollector& m_usage;
    UnmountedMountCheck m_unmountedMount;
    OtherWindowRuns m_otherWindows;
    // The runs' ends the database refused, written again once it takes them.
    UnwrittenRunEnds m_unwrittenEnds;
    // The runs started and not yet ended, in start order.
    QList<RunPtr> m_active;
    quint64 m_nextRunNumber = 1;
};
