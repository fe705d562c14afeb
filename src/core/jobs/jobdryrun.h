#pragma once

#include "db/job.h"
#include "jobs/jobrunner.h"
#include "rclone/syncoptions.h"
#include "rclone/viewhandle.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>

#include <qcoro/qcorotask.h>

class FetchRemoteList;
class UsageDataCollector;

// What a dry run sends rclone for one destination: the two file systems and the job's
// settings, with the dry run's own defaults for keys its document lacks.
struct DryRunSetup {
    QString srcFs;
    QString dstFs;
    bool isCopy = false;
    bool isBisync = false;
    bool createEmptyDir = false;
    bool resync = false;
    bool checkSum = false;
    bool forceSync = false;
    int transfers = 4;
    int multiThreadStreams = 4;
    int checkers = 8;
    int retries = 1;
    QStringList excludeRules;
    // Present only while their switch is on and they hold a value; as typed (commandOptions
    // judges them).
    std::optional<QString> maxAge;
    std::optional<QString> maxDepth;
    std::optional<QString> maxSize;

    bool operator==(const DryRunSetup&) const = default;
};

// What rclone's log of one dry run says: the counts of the last statistics it printed, every
// message (for the coloured notice) and one "object:message" text per entry with a message
// (for the details table).
struct DryRunResult {
    bool error = false;
    qint64 bytes = 0;
    qint64 transfers = 0;
    qint64 totalFiles = 0;
    qint64 deletedDirs = 0;
    qint64 deletes = 0;
    qint64 totalChecks = 0;
    double speed = 0;
    double elapsedTime = 0;
    QStringList logDetails;
    QStringList messages;

    bool operator==(const DryRunResult&) const = default;
};

// Why a dry run ended early: rclone reported an error (its messages, the error among them),
// or the run could not be prepared, sent or read (`errorText`).
struct DryRunFailure {
    QStringList messages;
    std::optional<QString> errorText;
};

// Dry-runs a job and then each of its child jobs, one after another, with rclone's own
// command (copy, sync or bisync with --dry-run) run inside the server, and reads what each
// would change from rclone's JSON log. It writes nothing to the database, starts no monitored
// job and creates no job group. Core work only: the dry run dialog shows what it tells.
//
// The first destination that fails ends the run: failed() with what to tell the user, and
// no further destination is started. cancel() drops the reply under way and starts nothing
// more; after it, nothing is emitted.
class JobDryRun : public QObject {
    Q_OBJECT
public:
    // `unmountedMount` is the runner's mount guard: a destination whose places it refuses is
    // refused with its reason, as a run of it would be.
    JobDryRun(Job job, QList<Job> childJobs, ViewHandle ref, UsageDataCollector& usage,
              const FetchRemoteList& remotes, JobRunner::UnmountedMountCheck unmountedMount,
              QObject* parent = nullptr);
    ~JobDryRun() override;

    // Starts the run (once); it goes on by itself.
    void start();
    void cancel();
    bool isStarted() const { return m_started; }
    bool isCancelled() const { return m_cancelled; }
    bool isFinished() const { return m_finished; }

    // One entry per destination dry-run so far, in order: its setup and its result.
    const QList<DryRunSetup>& setups() const { return m_setups; }
    const QList<DryRunResult>& results() const { return m_results; }

    // The setup of one job. None, with `error`, when the document holds a value of another
    // kind than the setting needs.
    static std::optional<DryRunSetup> prepareSyncSetup(const Job& job, QString* error = nullptr);
    // The settings of the command rclone runs for a setup. `bisyncEmptyDirs` says whether
    // the running rclone's bisync knows "--create-empty-src-dirs" (left out where it does
    // not). None, with `error`, for a limit rclone does not take (joblimits::apply).
    static std::optional<SyncOptions> commandOptions(const DryRunSetup& setup, bool bisyncEmptyDirs,
                                                     QString* error = nullptr);
    // Reads one reply: the top-level JSON objects of rclone's log. An entry at level "error",
    // or a piece that is not JSON, marks the result as an error; the last "stats" object gives
    // the counts.
    static DryRunResult collectDryRunResult(const QString& text);
    // Whether bisync of the rclone of this version text ("v1.60.1-DEV") takes
    // "--create-empty-src-dirs"; false for a text that names no version.
    static bool bisyncKnowsCreateEmptySrcDirs(const QString& rcloneVersion);

Q_SIGNALS:
    // Every destination has been dry-run without error.
    void finished();
    void failed(const DryRunFailure& failure);

private:
    QCoro::Task<void> run();
    // One destination; none when the run ended (cancelled, failed or gone).
    QCoro::Task<bool> dryRunSingleJob(Job job);
    QCoro::Task<bool> bisyncEmptyDirsSupported();
    void fail(DryRunFailure failure);

    Job m_job;
    QList<Job> m_childJobs;
    ViewHandle m_ref;
    UsageDataCollector& m_usage;
    const FetchRemoteList& m_remotes;
    JobRunner::UnmountedMountCheck m_unmountedMount;
    bool m_started = false;
    bool m_cancelled = false;
    bool m_finished = false;
    std::optional<bool> m_bisyncEmptyDirs;
    QList<DryRunSetup> m_setups;
    QList<DryRunResult> m_results;
};
