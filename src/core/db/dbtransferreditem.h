#pragma once

#include "db/dbfield.h"
#include "db/dbrecord.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariantMap>

#include <optional>

#include <qcoro/qcorotask.h>

class SqliteConnection;

// One file of a stored job group (table `TransferredItem`). `checked` is stored as 1 or 0;
// `started_at` and `completed_at` are ISO 8601 texts; `original_group_field` is rclone's group
// of the entry ("job/<n>" or "global_stats"). Rows go with their group: deleting the group
// deletes them.
//
// No operation catches: every failure reaches the caller as a DatabaseError thrown out of the
// task.
class DbTransferredItem {
public:
    static QString table() { return QStringLiteral("TransferredItem"); }

    DbField<qint64> id;
    DbField<qint64> jobGroupInfoId;
    DbField<QString> error;
    DbField<QString> name;
    DbField<qint64> size;
    DbField<qint64> bytes;
    DbField<bool> checked;
    DbField<QString> started_at;
    DbField<QString> completed_at;
    DbField<QString> original_group_field;

    template <typename Self, typename F>
    static void visit(Self& self, F f)
    {
        f("id", self.id);
        f("jobGroupInfoId", self.jobGroupInfoId);
        f("error", self.error);
        f("name", self.name);
        f("size", self.size);
        f("bytes", self.bytes);
        f("checked", self.checked);
        f("started_at", self.started_at);
        f("completed_at", self.completed_at);
        f("original_group_field", self.original_group_field);
    }

    static DbTransferredItem fromMap(const QVariantMap& map) { return dbrecord::fromMap(map, DbTransferredItem()); }
    DbRow toMap() const { return dbrecord::toRow(*this); }
    bool operator==(const DbTransferredItem& other) const = default;

    // None when unset or no date.
    std::optional<QDateTime> startedAtAsDateTime() const;
    std::optional<QDateTime> completedAtAsDateTime() const;

    // The new row id (a row with the same id is replaced).
    static QCoro::Task<qint64> insert(DbTransferredItem item);
    // The items of one group, in ascending started_at text order.
    static QCoro::Task<QList<DbTransferredItem>> getAllByJobGroupInfoDbId(qint64 id);
    // Returns the number of rows deleted.
    static QCoro::Task<qint64> deleteAllByJobGroupInfoDbId(qint64 id);
    static QCoro::Task<qint64> deleteAll();

    // Synchronous forms for Database::transaction.
    static qint64 insert(SqliteConnection& connection, const DbTransferredItem& item);
    static QList<DbTransferredItem> getAllByJobGroupInfoDbId(SqliteConnection& connection, qint64 id);
    static qint64 deleteAllByJobGroupInfoDbId(SqliteConnection& connection, qint64 id);
    static qint64 deleteAll(SqliteConnection& connection);
};
