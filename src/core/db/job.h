#pragma once

#include "db/dbfield.h"
#include "db/dbrecord.h"
#include "util/orderedjson.h"

#include <QList>
#include <QString>
#include <QVariantMap>

#include <qcoro/qcorotask.h>

class SqliteConnection;

// One saved job (table `job`). Dates are "yyyy-MM-dd HH:mm:ss" local time
// (dbformat::jobDateText); `isChildJob` is the text "true" or "false"; `parentId` the parent's
// id as decimal text; `anotherAddTargetList` a JSON array of the child jobs' ids.
//
// Every operation passes any failure (opening the database, a failing statement) to its
// caller as a DatabaseError thrown out of its task. Each has a synchronous form taking the
// worker's connection, for use inside Database::transaction when several statements belong
// together (a job and its child jobs).
class Job {
public:
    static QString table() { return QStringLiteral("job"); }

    DbField<qint64> id;
    DbField<QString> title;
    DbField<qint64> type; // 7 one-way sync, 8 bidirectional sync, 9 copy
    DbField<QString> lastUpdated;
    DbField<QString> lastExecution;
    DbField<QString> created;
    DbField<QString> srcRemote;
    DbField<QString> srcPath;
    DbField<QString> dstRemote;
    DbField<QString> dstPath;
    DbField<QString> configJson;
    DbField<QString> anotherAddTargetList;
    DbField<QString> isChildJob;
    DbField<QString> parentId;
    DbField<QString> connectionName;

    template <typename Self, typename F>
    static void visit(Self& self, F f)
    {
        f("id", self.id);
        f("title", self.title);
        f("type", self.type);
        f("lastUpdated", self.lastUpdated);
        f("lastExecution", self.lastExecution);
        f("created", self.created);
        f("srcRemote", self.srcRemote);
        f("srcPath", self.srcPath);
        f("dstRemote", self.dstRemote);
        f("dstPath", self.dstPath);
        f("configJson", self.configJson);
        f("anotherAddTargetList", self.anotherAddTargetList);
        f("isChildJob", self.isChildJob);
        f("parentId", self.parentId);
        f("connectionName", self.connectionName);
    }

    static Job fromMap(const QVariantMap& map) { return dbrecord::fromMap(map, Job()); }
    DbRow toMap() const { return dbrecord::toRow(*this); }
    // The fifteen columns in column order, null where unset (one object of the export file).
    OrderedJson toJson() const;
    // Every field unset.
    bool isEmpty() const;
    bool operator==(const Job& other) const = default;

    static QCoro::Task<QList<Job>> getAll();
    // The job, or an empty Job when there is no such row.
    static QCoro::Task<Job> get(qint64 id);
    // Replaces a row with the same id; returns the new row id.
    static QCoro::Task<qint64> insert(Job job);
    // Sets the job's set fields on the row with its id.
    static QCoro::Task<void> update(Job job);
    static QCoro::Task<void> updateParentId(qint64 id, qint64 parentId);
    static QCoro::Task<void> remove(qint64 id);
    // Deletes the rows with isChildJob "true" and parentId = parentId.
    static QCoro::Task<void> deleteChildJobs(qint64 parentId);
    // The jobs listed in job's anotherAddTargetList, in its order (an empty Job for an id
    // without a row). An element that is no integer, or a failing fetch, gives an empty list;
    // a text that is not JSON throws.
    static QCoro::Task<QList<Job>> getChildJobs(std::optional<Job> job);
    // True when no job other than those in excludeIds has this title.
    static QCoro::Task<bool> isJobNameUnique(QString title, QList<qint64> excludeIds = {});
    static QCoro::Task<void> updateConnectionName(QString oldName, QString newName);
    // Deletes the jobs of a connection; their history rows stay.
    static QCoro::Task<void> deleteJobByConnectionName(QString name);
    // How many jobs the connection of that name has (what deleting it deletes).
    static QCoro::Task<qint64> countByConnectionName(QString name);

    static QList<Job> getAll(SqliteConnection& connection);
    static qint64 countByConnectionName(SqliteConnection& connection, const QString& name);
    static Job get(SqliteConnection& connection, qint64 id);
    static qint64 insert(SqliteConnection& connection, const Job& job);
    static void update(SqliteConnection& connection, const Job& job);
    static void updateParentId(SqliteConnection& connection, qint64 id, qint64 parentId);
    static void remove(SqliteConnection& connection, qint64 id);
    static void deleteChildJobs(SqliteConnection& connection, qint64 parentId);
    static bool isJobNameUnique(SqliteConnection& connection, const QString& title, const QList<qint64>& excludeIds);
    static void updateConnectionName(SqliteConnection& connection, const QString& oldName, const QString& newName);
    static void deleteJobByConnectionName(SqliteConnection& connection, const QString& name);
};
