#pragma once

#include "db/job.h"
#include "model/jobgrouptype.h"
#include "model/syncoptions.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <optional>

// Runs saved and one-time jobs on rclone and sees them through: one asynchronous sync,
// bisync or copy request per job, a history row from "running" to its end, the job's last
// execution, the hand-over to the job monitor and the completion notification. The job
// dialog, the job manager and the scheduler start jobs only through here.
namespace jobrunner {

// Job kinds of the job table's `type`.
inline constexpr qint64 kTypeSync = 7;
inline constexpr qint64 kTypeBisync = 8;
inline constexpr qint64 kTypeCopy = 9;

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

// The transfer settings of a job's `configJson` as the runner (and the dry run) sends them.
// A missing key takes the runner's default: 4 transfers, 8 checkers, 3 retries, no
// multi-thread streams, no empty folders, no limits, no exclusions. A limit is sent only
// while its switch is on. A document that is not a JSON object, a value of the wrong kind
// or a maximum depth that is no whole number gives none and `error`: running such a job
// with defaults could lose its exclusions and delete what they protect.
std::optional<SyncOptions> syncOptionsFromConfig(const QString& configJson, QString* error = nullptr);

// Starts the job's request and returns at once: false for no job, a type other than 7, 8
// and 9, or an unusable configuration; true once the request has been sent. `ref` is the
// caller's view (the main page's view context for scheduled runs).
bool runJob(std::optional<Job> job, QPointer<QObject> ref, RunJobOptions options = {});

// The job manager's Run action: a usage event, the job and then each child job, and, when
// the job was started, the topmost dialog closed and "Job <title> started." shown.
void runSyncAndShowSnackBar(QPointer<QObject> context, QPointer<QObject> ref, std::optional<Job> job,
                            QList<Job> childJobs, bool withResync = false);

// The error lines of a streamed rclone run (its JSON log): every entry whose "level" is
// "error" adds its "msg"; a piece that is not JSON marks the run failed and ends the scan.
RunResult collectRunResult(const QString& text);

} // namespace jobrunner
