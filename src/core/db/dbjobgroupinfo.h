#pragma once

#include "db/dbfield.h"
#include "db/dbrecord.h"
#include "db/dbtransferreditem.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>

#include <qcoro/qcorotask.h>

class SqliteConnection;

// One finished job group (table `JobGroupInfo`). `sessionId` is Global::sessionId() of the run
// that stored it; `jobGroupIdString` is "job/<rclone job id>", unique over the whole table (a
// later run's group with the same number replaces the earlier row and its items);
// `jobGroupType` the type's display label; `startTime` ISO 8601; `isCancelJob` and `visible`
// are stored as 1 and 0.
//
// No operation catches: every failure reaches the caller as a DatabaseError thrown out of the
// task.
class DbJobGroupInfo {
public:
    static QString table() { return QStringLiteral("JobGroupInfo"); }
    // The display labels of the job-group types, in the enumeration's order from `copy` on
    // (index 0 is `none`, whose label matches nothing here).
    static QStringList jobGroupTypeLabels();

    DbField<qint64> id;
    DbField<QString> sessionId;
    DbField<QString> jobGroupIdString;
    DbField<QString> srcRemote;
    DbField<QString> srcPath;
    DbField<QString> dstRemote;
    DbField<QString> dstPath;
    DbField<QString> jobGroupType;
    DbField<QString> startTime;
    DbField<qint64> bytes;
    DbField<qint64> totalBytes;
    DbField<double> speed;
    DbField<qint64> transfers;
    DbField<qint64> totalTransfers;
    DbField<double> transferTime;
    DbField<qint64> errors;
    DbField<bool> isCancelJob;
    DbField<bool> visible;

    template <typename Self, typename F>
    static void visit(Self& self, F f)
    {
        f("id", self.id);
        f("sessionId", self.sessionId);
        f("jobGroupIdString", self.jobGroupIdString);
        f("srcRemote", self.srcRemote);
        f("srcPath", self.srcPath);
        f("dstRemote", self.dstRemote);
        f("dstPath", self.dstPath);
        f("jobGroupType", self.jobGroupType);
        f("startTime", self.startTime);
        f("bytes", self.bytes);
        f("totalBytes", self.totalBytes);
        f("speed", self.speed);
        f("transfers", self.transfers);
        f("totalTransfers", self.totalTransfers);
        f("transferTime", self.transferTime);
        f("errors", self.errors);
        f("isCancelJob", self.isCancelJob);
        f("visible", self.visible);
    }

    static DbJobGroupInfo fromMap(const QVariantMap& map) { return dbrecord::fromMap(map, DbJobGroupInfo()); }
    DbRow toMap() const { return dbrecord::toRow(*this); }
    bool operator==(const DbJobGroupInfo& other) const = default;

    // startTime as a date (none when unset or no date); the setter writes ISO 8601 text.
    std::optional<QDateTime> startTimeAsDateTime() const;
    void setStartTimeAsDateTime(const QDateTime& time);
    // Index into JobGroupType (none = 0, copy, move, download, delete, sync, newFolder, rename,
    // upload) of the stored label: none when jobGroupType is unset or null, 0 when the text
    // matches no label. `jobGroupTypeEnum<JobGroupType>()` gives the enumeration value.
    std::optional<int> jobGroupTypeIndex() const;
    template <typename E>
    std::optional<E> jobGroupTypeEnum() const
    {
        const auto index = jobGroupTypeIndex();
        return index ? std::optional<E>(static_cast<E>(*index)) : std::nullopt;
    }
    // Stores the display label of the type at `index` (see jobGroupTypeIndex).
    void setJobGroupTypeIndex(int index, const QString& noneLabel = QString());

    // The new row id (INSERT OR REPLACE: a row with the same id or jobGroupIdString is replaced).
    static QCoro::Task<qint64> insert(DbJobGroupInfo group);
    // Returns the number of rows changed.
    static QCoro::Task<qint64> update(DbJobGroupInfo group);
    // The row of this process run (Global::sessionId()) with that id text, or none.
    static QCoro::Task<std::optional<DbJobGroupInfo>> getByJobGroupIdString(QString idString);
    // Newest first.
    static QCoro::Task<QList<DbJobGroupInfo>> getAll();
    // Empties JobGroupInfo and TransferredItem (one transaction).
    static QCoro::Task<void> deleteAll();
    // The items of this group (empty when its id is unset).
    QCoro::Task<QList<DbTransferredItem>> getTransferredItems() const;
    // Stores a finished group with its files in one transaction: the row of this run with the
    // same jobGroupIdString is updated and its items replaced, otherwise a row is inserted;
    // each item gets jobGroupInfoId = the row's id. Returns the row id.
    static QCoro::Task<qint64> storeWithItems(DbJobGroupInfo group, QList<DbTransferredItem> items);

    // Synchronous forms for Database::transaction.
    static qint64 insert(SqliteConnection& connection, const DbJobGroupInfo& group);
    static qint64 update(SqliteConnection& connection, const DbJobGroupInfo& group);
    static std::optional<DbJobGroupInfo> getByJobGroupIdString(SqliteConnection& connection, const QString& idString,
                                                               const QString& sessionId);
    static QList<DbJobGroupInfo> getAll(SqliteConnection& connection);
    static void deleteAll(SqliteConnection& connection);
    static qint64 storeWithItems(SqliteConnection& connection, DbJobGroupInfo group,
                                 const QList<DbTransferredItem>& items, const QString& sessionId);

private:
    // toMap() with the booleans as 1 and 0.
    static DbRow mapForDb(const DbJobGroupInfo& group);
};
