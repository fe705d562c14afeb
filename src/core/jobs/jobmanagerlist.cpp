/*
 * Works out the rows, cell texts and running state of the job manager from lists of jobs handed
 * in, without reading the database. Parent and child jobs come in one flat list; a parent names
 * its children by id in its own list, and the functions here resolve those ids through a hash of
 * pointers into that list. Schedule questions go through the job's document, with the current time
 * passed in, so one call uses one moment throughout. Text that cannot be decoded gives an empty
 * result instead of an exception.
 */
#include "jobs/jobmanagerlist.h"

#include "jobs/exportedjob.h"
#include "jobs/jobconfig.h"
#include "jobs/jobgroupinfo.h"
#include "jobs/jobgroupmanager.h"
#include "jobs/schedule.h"
#include "jobs/taskschedule.h"
#include "util/orderedjson.h"
#include "util/storedjson.h"

#include <QHash>
#include <QRegularExpression>

#include <algorithm>

namespace jobmanagerlist {

namespace {

const QString kTrue = QStringLiteral("true");

// The pointers lead into `allJobs`, which must outlive the hash and stay unchanged while it is
// used. Jobs without an id are left out.
QHash<qint64, const Job*> jobsById(const QList<Job>& allJobs)
{
    QHash<qint64, const Job*> byId;
    byId.reserve(allJobs.size());
    // The first job of an id wins, as a lookup from the front would find it.
    for (auto it = allJobs.crbegin(); it != allJobs.crend(); ++it) {
        // insert() replaces an earlier entry, so walking from the back leaves the frontmost job of
        // a repeated id.
        if (it->id.hasValue())
            byId.insert(it->id.value(), &*it);
    }
    return byId;
}

// Gives "remote:path", as in "store:docs" for the remote "store" and the path "docs". Without a
// remote the result is empty, even if a path is stored.
QString location(const Job& job, bool source)
{
    const DbField<QString>& remote = source ? job.srcRemote : job.dstRemote;
    if (!remote.hasValue())
        return {};
    return remote.value() + u':' + (source ? job.srcPath : job.dstPath).valueOr(QString());
}

// The value a parent is sorted by in `column`.
QVariant sortKey(const Job& job, SortColumn column, const QDateTime& now)
{
    // The job type gives a whole number and the other columns give text; lessThan() chooses its
    // comparison by that type.
    switch (column) {
    case SortColumn::jobName:
        return job.title.valueOr(QString());
    case SortColumn::jobType:
        return job.type.valueOr(0);
    case SortColumn::src:
        return location(job, true);
    case SortColumn::dst:
        return location(job, false);
    case SortColumn::upcomingSchedule: {
        // Unscheduled jobs and schedules without a run sort after every time.
        const NextRun next = nextRun(job.configJson.valueOr(QString()), now);
        return next.text.isEmpty() ? QStringLiteral("~") : next.text;
    }
    case SortColumn::lastExecution:
        return job.lastExecution.valueOr(QString());
    case SortColumn::created:
        return job.created.valueOr(QString());
    case SortColumn::none:
        break;
    }
    return {};
}

// Numbers compare as numbers, so 9 comes before 10. Everything else compares as text without
// regard to case; the stored dates have a fixed width with the year first, so their text order is
// their time order.
bool lessThan(const QVariant& a, const QVariant& b)
{
    if (a.typeId() == QMetaType::LongLong && b.typeId() == QMetaType::LongLong)
        return a.toLongLong() < b.toLongLong();
    return QString::compare(a.toString(), b.toString(), Qt::CaseInsensitive) < 0;
}

} // namespace

bool isParentJob(const Job& job)
{
    // A job with no stored value counts as a parent; only the exact text "true" makes a child.
    return job.isChildJob.valueOr(QString()) != kTrue;
}

bool isParentJobInConnection(const Job& job, const std::optional<QString>& connectionName)
{
    if (!isParentJob(job))
        return false;
    // A missing name and an empty name stay different: a job without a name matches only when no
    // connection is given.
    const std::optional<QString> own =
        job.connectionName.hasValue() ? std::optional<QString>(job.connectionName.value()) : std::nullopt;
    return own == connectionName;
}

QList<qint64> childIds(const Job& job)
{
    const QString text = job.anotherAddTargetList.valueOr(QString());
    if (text.isEmpty())
        return {};
    return ExportedJob::targetIds(text).value_or(QList<qint64>());
}

bool hasChildList(const Job& job)
{
    return !childIds(job).isEmpty();
}

QList<Job> childJobs(const Job& parent, const QList<Job>& allJobs)
{
    const QList<qint64> ids = childIds(parent);
    if (ids.isEmpty())
        return {};
    const QHash<qint64, const Job*> byId = jobsById(allJobs);
    QList<Job> children;
    for (qint64 id : ids) {
        // An unknown id gives a null pointer and is skipped. An id listed twice gives the child
        // twice.
        if (const Job* child = byId.value(id))
            children.append(*child);
    }
    return children;
}

QList<Job> filteredJobs(const QList<Job>& allJobs, const std::optional<QString>& connectionName,
                        const QSet<qint64>& expandedIds, SortColumn sort, bool descending, const QDateTime& now)
{
    QList<const Job*> parents;
    for (const Job& job : allJobs) {
        if (isParentJobInConnection(job, connectionName))
            parents.append(&job);
    }
    if (sort != SortColumn::none) {
        // Each key is worked out once per parent before sorting, because the schedule column has
        // to parse the document and search for the next run.
        QList<QPair<QVariant, const Job*>> keyed;
        keyed.reserve(parents.size());
        for (const Job* job : std::as_const(parents))
            keyed.append({sortKey(*job, sort, now), job});
        std::stable_sort(keyed.begin(), keyed.end(), [descending](const auto& a, const auto& b) {
            // Descending swaps the arguments instead of negating the result. Negation would make
            // equal rows each come before the other, which std::stable_sort does not allow, and
            // would lose their stored order.
            return descending ? lessThan(b.first, a.first) : lessThan(a.first, b.first);
        });
        for (qsizetype i = 0; i < keyed.size(); ++i)
            parents[i] = keyed.at(i).second;
    }
    const QHash<qint64, const Job*> byId = expandedIds.isEmpty() ? QHash<qint64, const Job*>() : jobsById(allJobs);
    QList<Job> rows;
    rows.reserve(parents.size());
    for (const Job* parent : std::as_const(parents)) {
        rows.append(*parent);
        if (!parent->id.hasValue() || !expandedIds.contains(parent->id.value()))
            continue;
        // Children follow the parent's list order whatever the sort column, and their own
        // connection name is not looked at.
        for (qint64 id : childIds(*parent)) {
            if (const Job* child = byId.value(id))
                rows.append(*child);
        }
    }
    return rows;
}

QString shortDate(const QString& stored)
{
    // A full date has 19 characters, so 11 are kept from position 5. With 8 characters the count
    // would be 0 and the cell empty; with 7 it would be -1, which mid() takes as everything up to
    // the end.
    if (stored.size() < 9)
        return stored;
    return stored.mid(5, stored.size() - 8);
}

bool ScheduleFields::isEmpty() const
{
    return minutes.isEmpty() && hours.isEmpty() && daysOfWeek.isEmpty() && daysOfMonth.isEmpty() && months.isEmpty();
}

ScheduleFields scheduleFields(const QString& configJson)
{
    const JobConfig config = JobConfig::fromJson(configJson);
    return {config.minutes, config.hours, config.daysOfWeek, config.daysOfMonth, config.months};
}

bool schedulingEnabled(const QString& configJson)
{
    // As the scheduler reads it: a document whose schedule cannot be used is not scheduled.
    const std::optional<TaskSchedule> task = TaskSchedule::fromConfigJson(configJson);
    return task && task->enableScheduling;
}

NextRun nextRun(const QString& configJson, const QDateTime& now)
{
    if (!schedulingEnabled(configJson))
        return {};
    const ScheduleFields fields = scheduleFields(configJson);
    const QList<QDateTime> times = schedule::getNextRunTimes(fields.minutes, fields.hours, fields.daysOfWeek,
                                                             fields.daysOfMonth, fields.months, 1, 1, now);
    NextRun next;
    // Set before looking at the times, so a schedule that never matches differs from an
    // unscheduled job.
    next.scheduled = true;
    if (!times.isEmpty())
        next.text = times.first().toString(QStringLiteral("yyyy-MM-dd HH:mm"));
    return next;
}

std::optional<QString> withScheduling(const QString& configJson, bool enabled, QString* error)
{
    std::optional<OrderedJson> document = storedjson::parse(configJson.toUtf8(), error);
    if (!document)
        return std::nullopt;
    // Valid JSON such as [] or 5 gets this far but has no keys to set.
    if (!document->is_object()) {
        if (error)
            *error = QStringLiteral("the JSON is not an object");
        return std::nullopt;
    }
    (*document)["enableScheduling"] = enabled;
    return orderedjson::compactString(*document);
}

QString duplicateName(const QString& title, const QSet<QString>& takenTitles)
{
    static const QRegularExpression numbered(QStringLiteral("\\((\\d+)\\)$"));
    const QRegularExpressionMatch match = numbered.match(title);
    bool numberOk = false;
    // A number too large for 64 bits leaves numberOk false, and the title is then treated like one
    // without a number.
    const qint64 number = match.hasMatch() ? match.captured(1).toLongLong(&numberOk) : 0;
    for (qint64 step = 1;; ++step) {
        // "Backup (2)" gives "Backup (3)", or "Backup (4)" when that is taken; "Backup" gives
        // "Backup (1)". The search ends because the taken titles are finite.
        QString candidate;
        if (numberOk)
            candidate = title.left(match.capturedStart(0)) + u'(' + QString::number(number + step) + u')';
        else
            candidate = title + QStringLiteral(" (") + QString::number(step) + u')';
        if (!takenTitles.contains(candidate))
            return candidate;
    }
}

RunningState runningState(const std::optional<Job>& selected, const QList<Job>& allJobs,
                          const QList<JobStatsItemJobId>& stats, const JobGroupManager& jobGroups)
{
    RunningState state;
    if (!selected || !selected->id.hasValue() || stats.isEmpty())
        return state;
    QSet<qint64> ids{selected->id.value()};
    // childJobs() finds children by id, so each one here has an id.
    for (const Job& child : childJobs(*selected, allJobs))
        ids.insert(child.id.value());
    for (const JobStatsItemJobId& entry : stats) {
        // rclone job 7 is looked up as "job/7". An entry whose group is not known, or has no saved
        // job id yet, does not count as running.
        const JobGroupInfoPtr group = jobGroups.getJobGroupInfoNoWait(QStringLiteral("job/") + QString::number(entry.jobId));
        if (group && group->savedJobId() && ids.contains(*group->savedJobId())) {
            state.running = true;
            state.jobIds.append(entry.jobId);
        }
    }
    return state;
}

HistoryTabs historyTabs(const Job& row, const Job& parent, const QList<Job>& allJobs)
{
    HistoryTabs tabs;
    tabs.jobs.append(parent);
    const QList<Job> children = childJobs(parent, allJobs);
    for (qsizetype i = 0; i < children.size(); ++i) {
        const Job& child = children.at(i);
        tabs.jobs.append(child);
        // There is no break, so the last matching child wins. Tab 0 is the parent, hence i + 1.
        if (child.dstRemote.value() == row.dstRemote.value() && child.dstPath.value() == row.dstPath.value())
            tabs.initialIndex = int(i + 1);
    }
    return tabs;
}

} // namespace jobmanagerlist
