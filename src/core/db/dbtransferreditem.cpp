/*
 * Stores, lists and deletes the transferred files of job groups, with each database operation in
 * two forms. The forms taking a SqliteConnection build their statements through dbsql; the task
 * forms pass a lambda to Database::perform, which calls the synchronous form with the connection
 * it is given. Listing and deleting by group share one where clause, so both select the same rows
 * for an id. The date helpers read only the item's own text fields.
 */
#include "db/dbtransferreditem.h"

#include "db/database.h"
#include "db/dbformat.h"
#include "db/dbsql.h"

namespace {
const QString kByGroup = QStringLiteral("jobGroupInfoId = ?");
}

std::optional<QDateTime> DbTransferredItem::startedAtAsDateTime() const
{
    // hasValue() is tested first so that an unset field never reaches the parser.
    return started_at.hasValue() ? dbformat::parseIsoText(started_at.value()) : std::nullopt;
}

std::optional<QDateTime> DbTransferredItem::completedAtAsDateTime() const
{
    return completed_at.hasValue() ? dbformat::parseIsoText(completed_at.value()) : std::nullopt;
}

qint64 DbTransferredItem::insert(SqliteConnection& connection, const DbTransferredItem& item)
{
    // toMap's booleans are bound as 1 and 0.
    return dbsql::insertOrReplace(connection, table(), item.toMap());
}

QList<DbTransferredItem> DbTransferredItem::getAllByJobGroupInfoDbId(SqliteConnection& connection, qint64 id)
{
    QList<DbTransferredItem> items;
    // SQLite sorts NULL first in ascending order, so items without a started_at lead the list.
    for (const QVariantMap& row : dbsql::select(connection, table(), kByGroup, {id}, QStringLiteral("started_at ASC")))
        items.append(fromMap(row));
    return items;
}

qint64 DbTransferredItem::deleteAllByJobGroupInfoDbId(SqliteConnection& connection, qint64 id)
{
    return dbsql::remove(connection, table(), kByGroup, {id});
}

qint64 DbTransferredItem::deleteAll(SqliteConnection& connection)
{
    return dbsql::remove(connection, table());
}

QCoro::Task<qint64> DbTransferredItem::insert(DbTransferredItem item)
{
    // The item is captured by value because the lambda may run after this function has returned,
    // when its parameter is gone. The first argument c selects the synchronous overload.
    return Database::perform([item](SqliteConnection& c) { return insert(c, item); });
}

QCoro::Task<QList<DbTransferredItem>> DbTransferredItem::getAllByJobGroupInfoDbId(qint64 id)
{
    return Database::perform([id](SqliteConnection& c) { return getAllByJobGroupInfoDbId(c, id); });
}

QCoro::Task<qint64> DbTransferredItem::deleteAllByJobGroupInfoDbId(qint64 id)
{
    return Database::perform([id](SqliteConnection& c) { return deleteAllByJobGroupInfoDbId(c, id); });
}

QCoro::Task<qint64> DbTransferredItem::deleteAll()
{
    // Clears the table across all groups, since no where clause is passed on.
    return Database::perform([](SqliteConnection& c) { return deleteAll(c); });
}
