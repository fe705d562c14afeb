#pragma once

#include "db/dbfield.h"

#include <QList>
#include <QString>

class History;

// The cell texts of the run history table. Stored values that are empty, malformed or out of
// range give a placeholder, never a failure.
namespace jobhistoryformat {

// The placeholder of a start time that is empty or no date, and of a negative duration.
QString notAvailable();

// "yyyy-MM-dd HH:mm:ss" of the stored ISO 8601 start time read as local time; notAvailable()
// when it is empty or does not parse as a date-time.
QString startTimeText(const DbField<QString>& startTime);
// Hours, minutes and seconds with at least two digits each, joined by ":"; hours go past 24
// ("25:00:00", "100:00:00"). A negative count gives notAvailable().
QString formatDuration(qint64 seconds);
// "0" while the run has no elapsed time; else formatDuration of it.
QString timeSpentText(const DbField<qint64>& elapsedTime);
// The readable size of the run's bytes; "0 B" while it has none.
QString totalSizeText(const DbField<qint64>& numBytes);
// Bytes per second over the elapsed time, with "/s"; "0" while there is no elapsed time or
// nothing was moved in none; the whole size per second when the run took no time. A rate
// below one byte shows in B; a negative elapsed time gives notAvailable().
QString speedText(const DbField<qint64>& numBytes, const DbField<qint64>& elapsedTime);
// "Manual" for 0 (and for rows stored before the column existed), "Scheduled" otherwise.
QString executionTypeText(const DbField<qint64>& executionType);
// "Copy" for a copy job (9), "Sync" for a one-way sync (7), "Bisync" for anything else.
QString jobTypeText(qint64 jobType);
// The number of files, 0 while there is none.
QString filesText(const DbField<qint64>& numFiles);

// The columns of the history table that sort, in the table's order.
enum class SortColumn { executionType, startTime, timeSpent, status, totalSize, speed, files, jobType };

// The order in which `runs` show when sorted by `column`: positions into `runs`. Start times
// sort by the date and time the cell shows, durations, sizes, speeds and file counts by their
// numbers, the execution type and status by their texts; a placeholder ("N/A") sorts after
// every value and a run still going ("0") before every duration. Runs of equal value keep
// their order, in either direction. `manualFirst`: "Manual" sorts before "Scheduled" in the
// language in use. Safe to call on any thread.
QList<int> sortedOrder(const QList<History>& runs, SortColumn column, bool descending, bool manualFirst);

// One failed item of a run's failure details.
struct ErrorDetail {
    QString fileName;
    QString message;
    bool operator==(const ErrorDetail& other) const = default;
};

// The lines of the failure text that hold a ":", each cut at its first ":" into the file name
// and the message, both trimmed. Lines without ":" are left out.
QList<ErrorDetail> errorDetails(const QString& failureDetails);

} // namespace jobhistoryformat
