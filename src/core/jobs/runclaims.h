#pragma once

#include "jobs/jobrunner.h"

#include <QHash>
#include <QObject>
#include <QString>

#include <chrono>
#include <optional>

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
// fingerprints: the table holds no path or remote. A claim goes when its run ends. One in the
// way of another run is judged by what can be known of it:
// - its rclone job, asked on the server it runs on (when that is the selected connection's):
//   ended, or no longer known to rclone, frees it, whether or not its owner still runs (a
//   window that hangs or stopped holds nothing past its job's end); so does an rclone of this
//   machine that no longer takes connections (the embedded rclone started again elsewhere);
// - without rclone's answer, its owner: a claim whose process has ended is freed;
// - a claim that never got its rclone job is freed once its owner has ended, or after
//   kPendingLimit (the owner hung between the claim and the request).
// The runner's own runs are not judged here: the job manager and the scheduler judge those.
class RunClaims : public QObject {
    Q_OBJECT
public:
    // Who holds a claim: the process (its id and the mark of its start, which tells it from
    // a later process given the same id) and the claimer in it.
    struct Owner {
        qint64 pid = 0;
        QString mark;
        QString token;
    };

    static constexpr std::chrono::milliseconds kPendingLimit{std::chrono::minutes(2)};
    // How long rclone is given to say whether a claim's job has ended.
    static constexpr std::chrono::milliseconds kFollowWait{5000};
    // Titles are cut to this length.
    static constexpr qsizetype kMaxTitleLength = 200;

    // This process, with a new claimer token.
    static Owner thisProcess();

    explicit RunClaims(Owner owner = thisProcess(), QObject* parent = nullptr);
    ~RunClaims() override;

    // The claims as the job runner asks for them (JobRunner::setOtherWindowRuns).
    JobRunner::OtherWindowRuns forRunner();

    // Claims run `run` of this claimer on `places`: none once claimed; otherwise the reason it
    // may not start (the title of the run in its way, or that the claims could not be read).
    QCoro::Task<std::optional<QString>> claim(quint64 run, JobRunner::RunPlaces places);
    // The rclone job (on the selected connection) that carries claimed run `run`.
    void started(quint64 run, qint64 rcloneJobId);
    // Run `run` has ended: its claim goes.
    void ended(quint64 run);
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

    Owner m_owner;
    // The claim row of each run of this claimer.
    QHash<quint64, qint64> m_rows;
};
