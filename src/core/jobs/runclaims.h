#pragma once

#include "jobs/jobrunner.h"
#include "jobs/runrecord.h"

#include <QHash>
#include <QObject>
#include <QString>

#include <chrono>
#include <optional>

class ConnectionController;

// The runs under way in every window of the app, whichever process runs the window: the main
// window, its secondary windows, or a second main window of the same configuration (started
// with "--password-command", which does not hand over to the first). Each window is a
// process with a job runner of its own; what all of them share is the configuration's
// database, so a run is claimed there, in one transaction that looks for a run in its way and
// records the claim, before its request is sent. Two runs of one job, or on places one of
// them writes, never overlap across windows.
//
// A claim names its owner (the process, by its id and its start, and the runner in it), the
// rclone server and job that carry the run once rclone has named it, and the run's places as
// fingerprints: the table holds no path or remote. It is also the one record of a run of the
// history under way: the run's row is written "running" in the transaction that records its
// rclone job in the claim, so whoever finds the row running finds where its job runs and who
// follows it (openruns ends the runs whose owner has gone). A claim goes when its run ends.
// One in the way of another run is judged by what can be known of it:
// - its rclone job, asked on the server it runs on (when that is the selected connection's):
//   ended, or no longer known to rclone, frees it, whether or not its owner still runs (a
//   window that hangs or stopped holds nothing past its job's end); the run's row then gets
//   rclone's end. An rclone of this machine that no longer takes connections (the embedded
//   rclone started again elsewhere) frees it too; whether it runs on this machine is what its
//   saved connection says (a loopback port may be a tunnel to another host);
// - without rclone's answer, its owner: a claim whose process has ended is freed;
// - a claim that never got its rclone job is freed once its owner has ended, or after
//   kPendingLimit (the owner hung between the claim and the request).
// A freed claim whose run's end is not written yet stays as the run's record, in the way of
// no run. The runner's own runs are not judged here: the job manager and the scheduler judge
// those.
class RunClaims : public QObject {
    Q_OBJECT
public:
    using Owner = RunOwner;

    static constexpr std::chrono::milliseconds kPendingLimit{std::chrono::minutes(2)};
    // How long rclone is given to say whether a claim's job has ended.
    static constexpr std::chrono::milliseconds kFollowWait{5000};
    // Titles are cut to this length.
    static constexpr qsizetype kMaxTitleLength = 200;

    // This process, with a new claimer token.
    static Owner thisProcess();

    // `connections` tells where the rclone at a claim's address runs.
    explicit RunClaims(const ConnectionController& connections, Owner owner = thisProcess(), QObject* parent = nullptr);
    ~RunClaims() override;

    // The claims as the job runner asks for them (JobRunner::setOtherWindowRuns).
    JobRunner::OtherWindowRuns forRunner();

    // Claims run `run` of this claimer on `places`: none once claimed; otherwise the reason it
    // may not start (the title of the run in its way, or that the claims could not be read).
    QCoro::Task<std::optional<QString>> claim(quint64 run, JobRunner::RunPlaces places);
    // Records the rclone job that carries claimed run `run` and, in the same transaction, writes
    // its history row when `started` has one: the row's id, -1 without one. A run without a
    // claim only gets its row.
    QCoro::Task<qint64> started(quint64 run, JobRunner::StartedRun started);
    // Run `run` has ended: its claim goes.
    void ended(quint64 run);
    // Takes over the run of `record` as run `run` of this claimer, unless its owner as recorded
    // is no longer the one in the table (another took it first): true once taken.
    QCoro::Task<bool> adopt(quint64 run, RunRecord record);

    // The records of the runs of the history under way, whoever owns them, in claim order.
    static QCoro::Task<QList<RunRecord>> records();
    // Writes `end` into the run's history row while it still reads "running", and removes the
    // run's record, in one transaction.
    static QCoro::Task<void> writeEnd(qint64 claimId, History end);
    // Removes a record whose run has its end written.
    static QCoro::Task<void> forget(qint64 claimId);
    // Records a run of the history that an ended process ran (as an earlier version kept it
    // elsewhere), unless its row has a record already: it blocks no run, and its owner is no
    // process.
    static QCoro::Task<void> recordOrphan(RunRecord record);
    // The reason a run on `places` may not start now because of another claimer's run; none
    // when it may. Nothing is claimed.
    QCoro::Task<std::optional<QString>> inTheWay(JobRunner::RunPlaces places);

    // The runs of this claimer that hold a claim.
    int heldCount() const { return int(m_rows.size()); }
    const Owner& owner() const { return m_owner; }

    // The places as they are stored: each place replaced by its fingerprint, the title cut.
    static JobRunner::RunPlaces fingerprinted(JobRunner::RunPlaces places);

private:
    // Claims `run` when given, or only judges, for runs on `places`.
    QCoro::Task<std::optional<QString>> judge(std::optional<quint64> run, JobRunner::RunPlaces places);

    const ConnectionController& m_connections;
    Owner m_owner;
    // The claim row of each run of this claimer.
    QHash<quint64, qint64> m_rows;
};
