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

// One run of a saved job (table `history`). `startTime` is ISO 8601 local time
// (dbformat::isoText); `status` "running", "completed", "error", or "unknown" for a run whose
// end rclone no longer reports (its process ended before writing it); `executionType` 0 when
// the user started the run, 1 when the scheduler did.
//
// insert() catches a failing statement and gives -1 (a failure to open the database still
// throws). Every other operation passes any failure to its caller as a DatabaseError thrown
// out of its task.
class History {
public:
    static QString table() { return QStringLiteral("history"); }

    DbField<qint64> id;
    DbField<qint64> jobId;
    DbField<QString> startTime;
    DbField<qint64> elapsedTime;
    DbField<QString> status;
    DbField<qint64> numFiles;
    DbField<qint64> numBytes;
    DbField<qint64> executionType;
    DbField<QString> failureDetails;

    template <typename Self, typename F>
    static void visit(Self& self, F f)
    {
        f("id", self.id);
        f("jobId", self.jobId);
        f("startTime", self.startTime);
        f("elapsedTime", self.elapsedTime);
        f("status", self.status);
        f("numFiles", self.numFiles);
        f("numBytes", self.numBytes);
        f("executionType", self.executionType);
        f("failureDetails", self.failureDetails);
    }

    static History fromMap(const QVariantMap& map) { return dbrecord::fromMap(map, History()); }
    DbRow toMap() const { return dbrecord::toRow(*this); }
    bool isEmpty() const { return *this == History(); }
    bool operator==(const History& other) const = default;

    // The new row id (a row with the same id is replaced); -1 when the statement fails.
    static QCoro::Task<qint64> insert(History history);
    static QCoro::Task<void> update(History history);
    // Writes the run's end only while its row still reads "running": an end its own window
    // wrote meanwhile stays.
    static QCoro::Task<void> updateWhileRunning(History history);
    // The run, or none.
    static QCoro::Task<std::optional<History>> getHistory(qint64 id);
    static QCoro::Task<QList<History>> getHistoryOfJob(qint64 jobId);
    // The runs whose startTime text lies between the bounds, both included. A missing from is
    // 1 January 2000, a missing to 1 January 2100 (local midnight); with neither given, every
    // run of the job.
    static QCoro::Task<QList<History>> getHistoryOfJobWithDateRange(qint64 jobId, std::optional<QDateTime> from,
                                                                    std::optional<QDateTime> to);
    // The run with the highest id, or an empty History when the job has none.
    static QCoro::Task<History> getLatestHistoryOfJob(qint64 jobId);
    // The runs of every job whose status is "running", in id order.
    static QCoro::Task<QList<History>> getRunning();
    static QCoro::Task<void> remove(qint64 id);
    // Deletes every run of the job.
    static QCoro::Task<void> deleteAll(qint64 jobId);
    static QCoro::Task<void> updateJobId(qint64 oldJobId, qint64 newJobId);

    // Synchronous forms for Database::transaction; they all throw on failure.
    static qint64 insert(SqliteConnection& connection, const History& history);
    static void update(SqliteConnection& connection, const History& history);
    static void updateWhileRunning(SqliteConnection& connection, const History& history);
    static std::optional<History> getHistory(SqliteConnection& connection, qint64 id);
    static QList<History> getHistoryOfJob(SqliteConnection& connection, qint64 jobId);
    static QList<History> getHistoryOfJobWithDateRange(SqliteConnection& connection, qint64 jobId,
                                                       std::optional<QDateTime> from, std::optional<QDateTime> to);
    static History getLatestHistoryOfJob(SqliteConnection& connection, qint64 jobId);
    static QList<History> getRunning(SqliteConnection& connection);
    static void remove(SqliteConnection& connection, qint64 id);
    static void deleteAll(SqliteConnection& connection, qint64 jobId);
    static void updateJobId(SqliteConnection& connection, qint64 oldJobId, qint64 newJobId);
};

// Its fields move as plain bytes: a long list of runs grows without copying each run.
Q_DECLARE_TYPEINFO(History, Q_RELOCATABLE_TYPE);
