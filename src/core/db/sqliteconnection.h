#pragma once

#include "util/applog.h"

#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <functional>

struct sqlite3;
struct sqlite3_stmt;

// One SQLite connection. Used only on the database worker thread (see Database); every
// failure throws DatabaseError with SQLite's message. Values are always bound, never
// spliced into the SQL text. Log lines written here are handed to the application log on
// the event loop once the work item is done.
class SqliteConnection {
public:
    struct Outcome {
        qint64 changes = 0;
        qint64 lastInsertId = 0;
    };

    // How long a statement waits for another process's write lock before failing.
    static constexpr int kBusyTimeoutMs = 10000;

    SqliteConnection() = default;
    ~SqliteConnection();
    SqliteConnection(const SqliteConnection&) = delete;
    SqliteConnection& operator=(const SqliteConnection&) = delete;

    // Opens (creating when missing) the file read-write with the busy time-out set.
    void open(const QString& path);
    // Closes; a failure to close throws, and the connection counts as closed either way.
    void close();
    bool isOpen() const { return m_db != nullptr; }
    QString path() const { return m_path; }

    // Runs SQL text without arguments (one or more statements).
    void exec(const QString& sql);
    // Runs one statement with bound arguments; returns its rows keyed by column name.
    QList<QVariantMap> query(const QString& sql, const QVariantList& args = {});
    // Runs one statement with bound arguments and hands over its column names once, then
    // each row's values in column order (one list, refilled for every row): long results
    // are read without a keyed map per row.
    void forEachRow(const QString& sql, const QVariantList& args,
                    const std::function<void(const QStringList& columns)>& onColumns,
                    const std::function<void(const QVariantList& values)>& onRow);
    // Runs one statement with bound arguments; returns the changed rows and the last row id.
    Outcome execute(const QString& sql, const QVariantList& args = {});

    // Whether closing folds the write-ahead journal into the file and removes it (SQLite's
    // default). Off, closing leaves the file and its journal as they are.
    void setCheckpointOnClose(bool enabled);
    // SQLite's quick structural check of every page ("PRAGMA quick_check"): a damaged file
    // throws DatabaseError with isDamagedFile() and the first problem SQLite names.
    void checkIntegrity();

    int userVersion();
    void setUserVersion(int version);
    // The column names of `table` (from "PRAGMA table_info"); `table` is one of our names.
    QStringList columnNames(const QString& table);

    void log(LogLevel level, const QString& message) { m_log.append({level, message}); }
    QList<QPair<LogLevel, QString>> takeLog() { return std::exchange(m_log, {}); }

private:
    sqlite3_stmt* prepare(const QString& sql);
    void bind(sqlite3_stmt* statement, const QVariantList& args);
    [[noreturn]] void fail(const QString& what) const;
    void finalizeAll();

    sqlite3* m_db = nullptr;
    QString m_path;
    QHash<QString, sqlite3_stmt*> m_statements;
    QList<QPair<LogLevel, QString>> m_log;
};

// BEGIN IMMEDIATE on construction (the write lock is taken at once, so two processes wait
// on the busy time-out instead of failing midway), ROLLBACK on destruction unless committed.
class SqliteTransaction {
public:
    explicit SqliteTransaction(SqliteConnection& connection);
    ~SqliteTransaction();
    SqliteTransaction(const SqliteTransaction&) = delete;
    SqliteTransaction& operator=(const SqliteTransaction&) = delete;
    void commit();

private:
    SqliteConnection& m_connection;
    bool m_done = false;
};
