/*
 * Stores finished job groups together with their transferred items and converts the type label and
 * start time to and from usable values. The synchronous forms run their SQL through dbsql on the
 * connection they are given. The task forms wrap them in Database::perform, or in
 * Database::transaction where several statements must succeed or fail together. Rows are tied to a
 * run by the session id, which the task forms read before queuing the work.
 */
#include "db/dbjobgroupinfo.h"

#include "db/database.h"
#include "db/dbformat.h"
#include "db/dbsql.h"
#include "util/global.h"

// The position in this list plus one is the type index, so reordering the labels changes what
// jobGroupTypeIndex returns for stored rows.
QStringList DbJobGroupInfo::jobGroupTypeLabels()
{
    return {QStringLiteral("Copy"),   QStringLiteral("Move"),       QStringLiteral("Download"),
            QStringLiteral("Delete"), QStringLiteral("Sync"),       QStringLiteral("New Folder"),
            QStringLiteral("Rename"), QStringLiteral("Upload")};
}

std::optional<QDateTime> DbJobGroupInfo::startTimeAsDateTime() const
{
    return startTime.hasValue() ? dbformat::parseIsoText(startTime.value()) : std::nullopt;
}

void DbJobGroupInfo::setStartTimeAsDateTime(const QDateTime& time)
{
    startTime = dbformat::isoText(time);
}

std::optional<int> DbJobGroupInfo::jobGroupTypeIndex() const
{
    if (!jobGroupType.hasValue())
        return std::nullopt;
    const qsizetype index = jobGroupTypeLabels().indexOf(jobGroupType.value());
    // "Copy" at position 0 gives 1 and "Upload" at position 7 gives 8; an unknown label (-1) gives
    // 0.
    return index < 0 ? 0 : int(index) + 1;
}

void DbJobGroupInfo::setJobGroupTypeIndex(int index, const QString& noneLabel)
{
    const QStringList labels = jobGroupTypeLabels();
    // The inverse mapping: 1 stores "Copy", 8 stores "Upload", and 0, 9 or a negative index stores
    // noneLabel.
    jobGroupType = index >= 1 && index <= labels.size() ? labels.at(index - 1) : noneLabel;
}

DbRow DbJobGroupInfo::mapForDb(const DbJobGroupInfo& group)
{
    DbRow row = group.toMap();
    for (auto& [column, value] : row) {
        // A null boolean field arrives as an invalid QVariant, not as a Bool, so it stays null
        // instead of turning into 0.
        if (value.typeId() == QMetaType::Bool)
            value = value.toBool() ? 1 : 0;
    }
    return row;
}

qint64 DbJobGroupInfo::insert(SqliteConnection& connection, const DbJobGroupInfo& group)
{
    return dbsql::insertOrReplace(connection, table(), mapForDb(group));
}

qint64 DbJobGroupInfo::update(SqliteConnection& connection, const DbJobGroupInfo& group)
{
    // Unset fields are missing from the row and keep their stored values. An unset id binds null,
    // and "id = ?" is never true for null, so no row changes.
    return dbsql::update(connection, table(), dbrecord::withoutId(mapForDb(group)), QStringLiteral("id = ?"),
                         {group.id.toVariant()});
}

std::optional<DbJobGroupInfo> DbJobGroupInfo::getByJobGroupIdString(SqliteConnection& connection,
                                                                    const QString& idString, const QString& sessionId)
{
    const auto rows = dbsql::select(connection, table(), QStringLiteral("jobGroupIdString = ? AND sessionId = ?"),
                                    {idString, sessionId});
    if (rows.isEmpty())
        return std::nullopt;
    return fromMap(rows.first());
}

QList<DbJobGroupInfo> DbJobGroupInfo::getAll(SqliteConnection& connection)
{
    QList<DbJobGroupInfo> groups;
    for (const QVariantMap& row : dbsql::select(connection, table(), {}, {}, QStringLiteral("id DESC")))
        groups.append(fromMap(row));
    return groups;
}

// Two statements without a transaction of their own; the task form supplies one, and a direct
// caller needs one to keep both tables in step.
void DbJobGroupInfo::deleteAll(SqliteConnection& connection)
{
    dbsql::remove(connection, table());
    DbTransferredItem::deleteAll(connection);
}

qint64 DbJobGroupInfo::storeWithItems(SqliteConnection& connection, DbJobGroupInfo group,
                                      const QList<DbTransferredItem>& items, const QString& sessionId)
{
    qint64 rowId;
    if (const auto stored = getByJobGroupIdString(connection, group.jobGroupIdString.value(), sessionId)) {
        rowId = stored->id.value();
        // The caller's group may carry no id or another one; update finds its row by this field.
        group.id = rowId;
        update(connection, group);
        // The old items go before the new ones are inserted, so storing a group twice does not
        // leave two sets.
        DbTransferredItem::deleteAllByJobGroupInfoDbId(connection, rowId);
    } else {
        rowId = insert(connection, group);
    }
    for (DbTransferredItem item : items) {
        // The loop variable is a copy, so the caller's list keeps its own jobGroupInfoId values.
        item.jobGroupInfoId = rowId;
        DbTransferredItem::insert(connection, item);
    }
    return rowId;
}

QCoro::Task<qint64> DbJobGroupInfo::insert(DbJobGroupInfo group)
{
    return Database::perform([group](SqliteConnection& c) { return insert(c, group); });
}

QCoro::Task<qint64> DbJobGroupInfo::update(DbJobGroupInfo group)
{
    return Database::perform([group](SqliteConnection& c) { return update(c, group); });
}

QCoro::Task<std::optional<DbJobGroupInfo>> DbJobGroupInfo::getByJobGroupIdString(QString idString)
{
    const QString session = Global::sessionId();
    return Database::perform(
        [idString, session](SqliteConnection& c) { return getByJobGroupIdString(c, idString, session); });
}

QCoro::Task<QList<DbJobGroupInfo>> DbJobGroupInfo::getAll()
{
    return Database::perform([](SqliteConnection& c) { return getAll(c); });
}

QCoro::Task<void> DbJobGroupInfo::deleteAll()
{
    return Database::transaction([](SqliteConnection& c) { deleteAll(c); });
}

QCoro::Task<QList<DbTransferredItem>> DbJobGroupInfo::getTransferredItems() const
{
    // Without an id there is no row to refer to, so the result is empty and the database is not
    // queried.
    if (!id.hasValue())
        co_return QList<DbTransferredItem>();
    auto items = DbTransferredItem::getAllByJobGroupInfoDbId(id.value());
    co_return co_await std::move(items);
}

QCoro::Task<qint64> DbJobGroupInfo::storeWithItems(DbJobGroupInfo group, QList<DbTransferredItem> items)
{
    const QString session = Global::sessionId();
    return Database::transaction(
        [group, items, session](SqliteConnection& c) { return storeWithItems(c, group, items, session); });
}
