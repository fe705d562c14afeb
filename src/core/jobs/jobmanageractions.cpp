/*
 * Copies, deletes, reschedules and stops jobs for the job manager. The three stored-job operations
 * each wrap their reads and writes in one Database::transaction, so a throw halfway leaves no
 * half-made copy or deletion. Duplicating stores the child jobs first, because the parent row
 * holds their new ids, and links them back afterwards. Stopping touches no table: it sends the
 * stops to rclone, then polls the status until the jobs report an end or the limit passes.
 */
#include "jobs/jobmanageractions.h"

#include "db/database.h"
#include "db/databaseerror.h"
#include "db/dbformat.h"
#include "db/history.h"
#include "jobs/jobmanagerlist.h"
#include "jobs/schedule.h"
#include "rclone/api.h"
#include "rclone/jobstatus.h"
#include "util/applog.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>

#include <vector>

#include <qcoro/qcorotimer.h>

namespace jobmanageractions {

namespace {

// A new row copied from `source`: its kind, places and document; never run.
Job copyOf(const Job& source, const QString& title, const QString& time, const std::optional<QString>& connectionName,
           bool child)
{
    // The id and the child list stay unset here. The source's list names the source's own
    // children, so the caller must give a parent copy a new list.
    Job job;
    job.title = title;
    job.type = source.type;
    job.srcRemote = source.srcRemote;
    job.srcPath = source.srcPath;
    job.dstRemote = source.dstRemote;
    job.dstPath = source.dstPath;
    job.configJson = source.configJson;
    job.lastExecution = QString();
    job.created = time;
    job.lastUpdated = time;
    job.isChildJob = dbformat::boolText(child);
    if (connectionName)
        job.connectionName = *connectionName;
    else
        job.connectionName.setNull();
    return job;
}

Duplicated duplicateInTransaction(SqliteConnection& connection, qint64 sourceId,
                                  const std::optional<QString>& connectionName, const QString& time)
{
    const Job source = Job::get(connection, sourceId);
    if (source.isEmpty())
        throw DatabaseError(QStringLiteral("the job %1 is not stored").arg(sourceId));
    // Titles are gathered from the jobs of every connection and from child jobs too, so the new
    // title is unique in the whole table.
    QSet<QString> titles;
    for (const Job& job : Job::getAll(connection)) {
        if (job.title.hasValue())
            titles.insert(job.title.value());
    }
    Duplicated result;
    result.title = jobmanagerlist::duplicateName(source.title.value(), titles);
    for (qint64 id : jobmanagerlist::childIds(source)) {
        const Job child = Job::get(connection, id);
        // With the list [4,9,12] and job 9 deleted, two children are copied and the new parent
        // lists two ids.
        if (child.isEmpty())
            continue;
        result.childIds.append(Job::insert(connection, copyOf(child, result.title, time, connectionName, true)));
    }
    Job parent = copyOf(source, result.title, time, connectionName, false);
    QJsonArray ids;
    for (qint64 id : std::as_const(result.childIds))
        ids.append(id);
    // Written even without children, as "[]", which childIds() reads as no child.
    parent.anotherAddTargetList = QString::fromUtf8(QJsonDocument(ids).toJson(QJsonDocument::Compact));
    result.parentId = Job::insert(connection, parent);
    for (qint64 id : std::as_const(result.childIds))
        Job::updateParentId(connection, id, result.parentId);
    return result;
}

} // namespace

QCoro::Task<Duplicated> duplicateJob(qint64 sourceId, std::optional<QString> connectionName, QDateTime now)
{
    // Taken once, so the parent and its children carry the same creation time.
    const QString time = dbformat::jobDateText(now);
    auto store = Database::transaction([sourceId, connectionName, time](SqliteConnection& connection) {
        return duplicateInTransaction(connection, sourceId, connectionName, time);
    });
    co_return co_await std::move(store);
}

QCoro::Task<void> deleteJob(qint64 id)
{
    auto remove = Database::transaction([id](SqliteConnection& connection) {
        const Job job = Job::get(connection, id);
        // Goes one level deep: the child lists of the children themselves are not followed.
        for (qint64 childId : jobmanagerlist::childIds(job)) {
            Job::remove(connection, childId);
            History::deleteAll(connection, childId);
        }
        Job::remove(connection, id);
        History::deleteAll(connection, id);
    });
    co_await std::move(remove);
}

QCoro::Task<SchedulingChange> setScheduling(qint64 id, bool enabled)
{
    auto change = Database::transaction([id, enabled](SqliteConnection& connection) {
        const Job stored = Job::get(connection, id);
        if (stored.isEmpty())
            return SchedulingChange::missing;
        // Each early return below comes before the update, so a refused change writes nothing.
        const QString document = stored.configJson.valueOr(QString());
        const std::optional<QString> changed = jobmanagerlist::withScheduling(document, enabled);
        if (!changed)
            return SchedulingChange::unreadableDocument;
        if (enabled) {
            // Read from the document as stored; withScheduling() changes only the switch, so the
            // five fields are the same in both. Switching off skips these checks, so a faulty
            // schedule can still be turned off.
            const jobmanagerlist::ScheduleFields fields = jobmanagerlist::scheduleFields(document);
            if (fields.isEmpty())
                return SchedulingChange::noScheduleValues;
            if (schedule::firstFieldFault(fields.minutes, fields.hours, fields.daysOfWeek, fields.daysOfMonth,
                                          fields.months))
                return SchedulingChange::invalidScheduleValues;
        }
        // Only the id and the document are set, which leaves the other columns of the row as they
        // are.
        Job update;
        update.id = id;
        update.configJson = *changed;
        Job::update(connection, update);
        return SchedulingChange::changed;
    });
    co_return co_await std::move(change);
}

QCoro::Task<StopOutcome> stopJobsAndWait(QList<int> jobIds, StopOptions options)
{
    // Every stop is sent before any reply is awaited.
    std::vector<QCoro::Task<bool>> stops;
    for (int jobId : std::as_const(jobIds))
        stops.push_back(API::cancelJob(jobId));
    bool refused = false;
    for (QCoro::Task<bool>& stop : stops) {
        // The remaining replies are still awaited after a refusal; the outcome is decided once all
        // are in.
        if (!co_await std::move(stop))
            refused = true;
    }
    if (refused) {
        appLogError(QStringLiteral("A running job was not stopped; no new run is started"));
        co_return StopOutcome::refused;
    }
    QElapsedTimer clock;
    clock.start();
    // With no ids the loop is skipped and the result is `stopped`.
    QList<int> waiting = jobIds;
    while (!waiting.isEmpty()) {
        QList<int> still;
        for (int jobId : std::as_const(waiting)) {
            auto request = API::getJobStatus(jobId);
            const JobStatus status = co_await std::move(request);
            // A status that does not say whether the job finished counts as still running, so the
            // job is asked again.
            if (status.finished() != true)
                still.append(jobId);
        }
        waiting = still;
        if (waiting.isEmpty())
            break;
        // Checked after a full round of questions, so each job is asked at least once even with a
        // limit of zero, and the time the answers take can carry the wait past the limit.
        if (clock.elapsed() >= options.limit.count()) {
            appLogError(QStringLiteral("Stopped jobs did not finish in time; no new run is started"));
            co_return StopOutcome::timedOut;
        }
        co_await QCoro::sleepFor(options.pollInterval);
    }
    co_return StopOutcome::stopped;
}

} // namespace jobmanageractions
