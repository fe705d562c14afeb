#pragma once

#include "db/job.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

// What the job manager's actions store and send, apart from the questions it asks: a
// duplicate of a job with its child jobs, the deletion of a job with its child jobs and their
// runs, scheduling switched on or off, and the stop of running rclone jobs before a run starts
// again. The database operations throw a DatabaseError when they fail; each is one
// transaction, so a failure leaves the stored jobs as they were.
namespace jobmanageractions {

struct Duplicated {
    qint64 parentId = -1;
    QList<qint64> childIds;
    QString title;
};

// Stores a copy of the stored job `sourceId` and of its stored child jobs (ids that name no
// job are skipped) under a title no stored job has (jobmanagerlist::duplicateName), all
// created at `now`, belonging to `connectionName`, never run; the children linked to the new
// parent in the order of the source's list. Throws when the source is not stored.
QCoro::Task<Duplicated> duplicateJob(qint64 sourceId, std::optional<QString> connectionName,
                                     QDateTime now = QDateTime::currentDateTime());

// Deletes the job and the jobs its child list names, with the run history of each.
QCoro::Task<void> deleteJob(qint64 id);

enum class SchedulingChange {
    changed,
    // The job is no longer stored.
    missing,
    // The job's document is not a JSON object; it is left as it is.
    unreadableDocument,
    // Switching on a schedule whose five fields are all empty (it would run every minute).
    noScheduleValues,
    // Switching on a schedule with a field the schedule rule refuses; it is left off.
    invalidScheduleValues,
};
// Sets "enableScheduling" in the stored job's document, keeping everything else.
QCoro::Task<SchedulingChange> setScheduling(qint64 id, bool enabled);

// Stopping running rclone jobs before the same job runs again.
enum class StopOutcome { stopped, refused, timedOut };
struct StopOptions {
    // How long the stopped jobs may take to report that they have finished.
    std::chrono::milliseconds limit{std::chrono::seconds(20)};
    std::chrono::milliseconds pollInterval{std::chrono::milliseconds(250)};
};
// Sends job/stop for every id, then asks job/status until each reports finished. `refused`
// as soon as one stop is refused or unanswered; `timedOut` when a job has not finished
// within the limit.
QCoro::Task<StopOutcome> stopJobsAndWait(QList<int> jobIds, StopOptions options = {});

} // namespace jobmanageractions
