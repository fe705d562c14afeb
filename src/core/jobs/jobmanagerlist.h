#pragma once

#include "db/job.h"
#include "jobs/jobstatsitemjobid.h"

#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>

#include <optional>

class JobGroupManager;

// What the job manager lists and how its cells read, apart from drawing: the rows of the
// selected connection's parent jobs with the child jobs of the expanded parents under them,
// the texts of the date and schedule cells, the running state of the selected job, the jobs
// the history opens with, and the name of a duplicate.
namespace jobmanagerlist {

// A parent job is one whose `isChildJob` is not "true".
bool isParentJob(const Job& job);
// A parent job that belongs to the connection of that display name (no connection: the jobs
// without a connection name). Names are compared exactly.
bool isParentJobInConnection(const Job& job, const std::optional<QString>& connectionName);

// The ids of a job's `anotherAddTargetList`, in order; empty when the text is absent, empty,
// not JSON or not a list of whole numbers.
QList<qint64> childIds(const Job& job);
// Whether the row offers expand and collapse: its child list decodes to a non-empty list.
bool hasChildList(const Job& job);
// The stored child jobs of `parent` in list order; ids that name no job of `allJobs` are
// skipped.
QList<Job> childJobs(const Job& parent, const QList<Job>& allJobs);

// The sortable columns, as the table names them.
enum class SortColumn { none, jobName, jobType, src, dst, upcomingSchedule, lastExecution, created };

// The rows in display order: each parent of the connection in the order of `allJobs`, and,
// when its id is in `expandedIds`, its stored child jobs right after it. With a sort column
// the parents are ordered by that column's value (stable; descending when asked) and each
// keeps its children under it. `nextRun` gives the upcoming-schedule sort its values.
QList<Job> filteredJobs(const QList<Job>& allJobs, const std::optional<QString>& connectionName,
                        const QSet<qint64>& expandedIds, SortColumn sort = SortColumn::none, bool descending = false,
                        const QDateTime& now = QDateTime::currentDateTime());

// A stored job date "yyyy-MM-dd HH:mm:ss" as "MM-dd HH:mm" (without its first five and last
// three characters). A text too short for that (or empty) shows as it is stored.
QString shortDate(const QString& stored);

// The upcoming-schedule cell: "Unscheduled" (`scheduled` false) while the job's document does
// not switch scheduling on (also for a document that cannot be read); otherwise the next run
// from `now` as "yyyy-MM-dd HH:mm", or an empty text when the schedule never matches.
struct NextRun {
    bool scheduled = false;
    QString text;
    bool operator==(const NextRun&) const = default;
};
NextRun nextRun(const QString& configJson, const QDateTime& now = QDateTime::currentDateTime());

// The five schedule fields of a job document (empty texts when absent or unreadable).
struct ScheduleFields {
    QString minutes;
    QString hours;
    QString daysOfWeek;
    QString daysOfMonth;
    QString months;
    bool isEmpty() const;
};
ScheduleFields scheduleFields(const QString& configJson);
bool schedulingEnabled(const QString& configJson);

// The document with "enableScheduling" set to `enabled` and every other key kept as stored,
// in its order; none and `error` when the text is not a JSON object that the one reader of
// stored documents accepts.
std::optional<QString> withScheduling(const QString& configJson, bool enabled, QString* error = nullptr);

// The title of a duplicate of `title` that no text of `takenTitles` equals: for a title ending
// in a bracketed number "(n)" the number raised by 1, 2, ...; otherwise " (1)", " (2)", ...
// appended.
QString duplicateName(const QString& title, const QSet<QString>& takenTitles);

// The running state of the selected job: the rclone job ids of the monitored runs (one per
// statistics entry, in order) whose group belongs to the job or to one of its child jobs.
struct RunningState {
    bool running = false;
    QList<int> jobIds;
    bool operator==(const RunningState&) const = default;
};
RunningState runningState(const std::optional<Job>& selected, const QList<Job>& allJobs,
                          const QList<JobStatsItemJobId>& stats, const JobGroupManager& jobGroups);

// The jobs the history opens with for the clicked `row`: the parent (`parent`: the row itself
// for a parent row, else the parent read by id), then its stored child jobs; and the tab shown
// first: 0, or the position of the last child whose destination equals the row's.
struct HistoryTabs {
    QList<Job> jobs;
    int initialIndex = 0;
};
HistoryTabs historyTabs(const Job& row, const Job& parent, const QList<Job>& allJobs);

} // namespace jobmanagerlist
