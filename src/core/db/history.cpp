/*
 * Records the runs of saved jobs and finds them again by id, job, date range or status. The
 * synchronous forms hold the SQL and can be combined on one connection; the task forms copy their
 * arguments into a lambda and run the matching synchronous form through Database. A run's row is
 * inserted and later rewritten by id, and the status text "running" decides both what getRunning()
 * finds and whether updateWhileRunning() may still write. The SQL conditions and these status
 * texts must therefore stay in step.
 */
#include "db/history.h"

#include "db/database.h"
#include "db/dbformat.h"
#include "db/dbsql.h"

namespace {

const QString kById = QStringLiteral("id = ?");
const QString kByJob = QStringLiteral("jobId = ?");

} // namespace

qint64 History::insert(SqliteConnection& connection, const History& history)
{
    return dbsql::insertOrReplace(connection, table(), history.toMap());
}

// The id is taken out of the SET list and serves only to find the row. The change count is
// dropped, so an id without a row passes unnoticed.
void History::update(SqliteConnection& connection, const History& history)
{
    dbsql::update(connection, table(), dbrecord::withoutId(history.toMap()), kById, {history.id.toVariant()});
}

void History::updateWhileRunning(SqliteConnection& connection, const History& history)
{
    // The status condition tests the stored row, not the status being written. Check and write are
    // one statement, so no other write can slip in between. If the row already reads "completed",
    // nothing matches and nothing changes, and the caller is not told.
    dbsql::update(connection, table(), dbrecord::withoutId(history.toMap()), QStringLiteral("id = ? AND status = ?"),
                  {history.id.toVariant(), QStringLiteral("running")});
}

std::optional<History> History::getHistory(SqliteConnection& connection, qint64 id)
{
    const auto rows = dbsql::select(connection, table(), kById, {id});
    if (rows.isEmpty())
        return std::nullopt;
    return fromMap(rows.first());
}

QList<History> History::getHistoryOfJob(SqliteConnection& connection, qint64 jobId)
{
    // No order is given, so SQL promises none; a caller that needs one must sort.
    return dbsql::selectRecords<History>(connection, table(), kByJob, {jobId});
}

QList<History> History::getHistoryOfJobWithDateRange(SqliteConnection& connection, qint64 jobId,
                                                     std::optional<QDateTime> from, std::optional<QDateTime> to)
{
    // This path also returns runs that the range query would drop, such as those with a NULL
    // startTime, for which BETWEEN is not true.
    if (!from && !to)
        return getHistoryOfJob(connection, jobId);
    const QDateTime lower = from.value_or(QDateTime(QDate(2000, 1, 1), QTime(0, 0)));
    const QDateTime upper = to.value_or(QDateTime(QDate(2100, 1, 1), QTime(0, 0)));
    // BETWEEN compares texts, which follows time only while the bounds and the stored startTime
    // are written in the same format; hence isoText for both bounds. A lower bound after the upper
    // one matches nothing.
    return dbsql::selectRecords<History>(connection, table(), QStringLiteral("jobId = ? AND startTime BETWEEN ? AND ?"),
                                         {jobId, dbformat::isoText(lower), dbformat::isoText(upper)});
}

History History::getLatestHistoryOfJob(SqliteConnection& connection, qint64 jobId)
{
    // Latest means the highest id; startTime plays no part.
    const auto rows = dbsql::select(connection, table(), kByJob, {jobId}, QStringLiteral("id DESC"), 1);
    return rows.isEmpty() ? History() : fromMap(rows.first());
}

QList<History> History::getRunning(SqliteConnection& connection)
{
    return dbsql::selectRecords<History>(connection, table(), QStringLiteral("status = ?"), {QStringLiteral("running")},
                                         QStringLiteral("id"));
}

void History::remove(SqliteConnection& connection, qint64 id)
{
    dbsql::remove(connection, table(), kById, {id});
}

void History::deleteAll(SqliteConnection& connection, qint64 jobId)
{
    dbsql::remove(connection, table(), kByJob, {jobId});
}

void History::updateJobId(SqliteConnection& connection, qint64 oldJobId, qint64 newJobId)
{
    // Moves all runs of the old job in one statement. For old 4 and new 9 the bound values are 9,
    // then 4, as SET comes before WHERE.
    dbsql::update(connection, table(), {{QStringLiteral("jobId"), newJobId}}, kByJob, {oldJobId});
}

QCoro::Task<qint64> History::insert(History history)
{
    // Uses performOr, where the other task forms use perform, so a failing statement shows up only
    // as -1 and callers have to check for it. Inside a transaction the synchronous form throws
    // instead.
    return Database::performOr(QStringLiteral("History.insert"), qint64(-1),
                                           [history](SqliteConnection& c) { return insert(c, history); });
}

QCoro::Task<void> History::update(History history)
{
    return Database::perform([history](SqliteConnection& c) { update(c, history); });
}

QCoro::Task<void> History::updateWhileRunning(History history)
{
    return Database::perform([history](SqliteConnection& c) { updateWhileRunning(c, history); });
}

QCoro::Task<std::optional<History>> History::getHistory(qint64 id)
{
    return Database::perform([id](SqliteConnection& c) { return getHistory(c, id); });
}

QCoro::Task<QList<History>> History::getHistoryOfJob(qint64 jobId)
{
    return Database::perform([jobId](SqliteConnection& c) { return getHistoryOfJob(c, jobId); });
}

QCoro::Task<QList<History>> History::getHistoryOfJobWithDateRange(qint64 jobId, std::optional<QDateTime> from,
                                                                  std::optional<QDateTime> to)
{
    // The bounds are copied as optionals, so the choice of defaults is made in the synchronous
    // form and is the same for both forms.
    return Database::perform(
        [jobId, from, to](SqliteConnection& c) { return getHistoryOfJobWithDateRange(c, jobId, from, to); });
}

QCoro::Task<History> History::getLatestHistoryOfJob(qint64 jobId)
{
    return Database::perform([jobId](SqliteConnection& c) { return getLatestHistoryOfJob(c, jobId); });
}

QCoro::Task<QList<History>> History::getRunning()
{
    return Database::perform([](SqliteConnection& c) { return getRunning(c); });
}

QCoro::Task<void> History::remove(qint64 id)
{
    return Database::perform([id](SqliteConnection& c) { remove(c, id); });
}

QCoro::Task<void> History::deleteAll(qint64 jobId)
{
    // Matches on jobId, whereas remove() takes the id of a single run; both are plain qint64, so
    // the compiler won't notice a mix-up.
    return Database::perform([jobId](SqliteConnection& c) { deleteAll(c, jobId); });
}

QCoro::Task<void> History::updateJobId(qint64 oldJobId, qint64 newJobId)
{
    return Database::perform([oldJobId, newJobId](SqliteConnection& c) { updateJobId(c, oldJobId, newJobId); });
}
