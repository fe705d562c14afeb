#pragma once

#include "databaseerror.h"
#include "sqliteconnection.h"

#include <QFuture>
#include <QString>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <exception>
#include <memory>
#include <optional>
#include <type_traits>

#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotask.h>

// The local database "nimbara.db": one process-wide handle, opened lazily by `database()`
// and kept until the file is moved, reset or recreated. All SQLite work runs on one worker
// thread (a one-thread pool that never expires) that owns the connection; callers on the
// event loop await it as tasks, so the loop keeps running while statements execute.
//
// Failures: every operation here and in the table records throws DatabaseError out of its
// task when it fails (co_await rethrows it), unless the record's header says the operation
// catches and gives a neutral result (the mounts table, History::insert). A failure to open
// the database always reaches the caller; the next operation tries to open again.
//
// The folder is the setting "kvora.databaseFolder"; this layer writes it itself when it falls
// back to the documents folder and when it moves the file.
class Database : public std::enable_shared_from_this<Database> {
public:
    static constexpr int kVersion = 11;
    static QString fileName() { return QStringLiteral("nimbara.db"); }
    static QString folderSettingKey() { return QStringLiteral("kvora.databaseFolder"); }

    explicit Database(QString filePath);
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // The folder that holds the file: the setting when it can be used (created when
    // missing), otherwise the documents folder (created when missing).
    static QCoro::Task<QString> getDatabasePath();
    // The open process-wide handle; opens it on first use. Concurrent first calls share
    // one open.
    static QCoro::Task<std::shared_ptr<Database>> database();
    // A newly opened handle on getDatabasePath()/nimbara.db, configured and brought to the
    // current version. A file written by a newer version is renamed aside
    // ("nimbara.db.newer-<yyyyMMdd-HHmmss>") and a new file created.
    static QCoro::Task<std::shared_ptr<Database>> initDatabase();
    // Moves the file into `folder` and switches the handle and the setting to it. False on
    // failure, with lastRelocationErrorCode() "permission_denied" or "unknown_error" and
    // lastRelocationErrorMessage() the logged text.
    static QCoro::Task<bool> relocateDatabaseTo(QString folder);
    static QString lastRelocationErrorCode();
    static QString lastRelocationErrorMessage();
    // Empties every table, closes the handle and deletes the file. A failure to empty the
    // tables is thrown; a failure to delete the file is only logged.
    static QCoro::Task<void> deleteDatabase();

    // Runs `work(connection)` on the database worker and returns its result; an exception
    // thrown by the work is rethrown here. Log lines the work wrote reach the application
    // log before this returns.
    template <typename F>
    auto run(F work) -> QCoro::Task<std::invoke_result_t<F&, SqliteConnection&>>;
    // `run` on the process-wide handle (opening it when needed).
    template <typename F>
    static auto perform(F work) -> QCoro::Task<std::invoke_result_t<F&, SqliteConnection&>>;
    // `perform` for operations that never fail for a failing statement: a failure of the work
    // is logged ("<operation> failed: <error>") and gives `fallback`; a failure to open the
    // database is still thrown.
    template <typename F, typename R = std::invoke_result_t<F&, SqliteConnection&>>
    static QCoro::Task<R> performOr(QString operation, R fallback, F work);
    template <typename F>
    static QCoro::Task<void> performOrLog(QString operation, F work);
    // `perform` inside one transaction: everything `work` does is committed together or not
    // at all.
    template <typename F>
    static auto transaction(F work) -> QCoro::Task<std::invoke_result_t<F&, SqliteConnection&>>;

    QString filePath() const { return m_filePath; }
    // The handle now kept, without opening one.
    static std::shared_ptr<Database> current();
    // Closes and forgets the kept handle (tests).
    static QCoro::Task<void> forgetForTests();
    // The worker: one thread, never expiring.
    static QThreadPool* workerPool();

private:
    template <typename R>
    struct Result {
        std::optional<std::conditional_t<std::is_void_v<R>, bool, R>> value;
        std::exception_ptr error;
        QList<QPair<LogLevel, QString>> log;
    };
    template <typename R, typename F>
    static QCoro::Task<R> dispatch(F work, std::shared_ptr<Database> owner);
    // Runs `work()` on the worker thread (file work that must not block the event loop).
    template <typename F>
    static auto onWorker(F work) -> QCoro::Task<std::invoke_result_t<F&>>;
    static void writeLog(const QList<QPair<LogLevel, QString>>& lines);

    QString m_filePath;
    SqliteConnection m_connection;
};

template <typename R, typename F>
QCoro::Task<R> Database::dispatch(F work, std::shared_ptr<Database> owner)
{
    QFuture<Result<R>> future = QtConcurrent::run(workerPool(), [owner, work]() mutable {
        Result<R> result;
        try {
            if constexpr (std::is_void_v<R>) {
                work();
                result.value = true;
            } else {
                result.value = work();
            }
        } catch (...) {
            result.error = std::current_exception();
        }
        if (owner)
            result.log = owner->m_connection.takeLog();
        return result;
    });
    Result<R> result = co_await future;
    writeLog(result.log);
    if (result.error)
        std::rethrow_exception(result.error);
    if constexpr (!std::is_void_v<R>)
        co_return std::move(*result.value);
}

template <typename F>
auto Database::onWorker(F work) -> QCoro::Task<std::invoke_result_t<F&>>
{
    return dispatch<std::invoke_result_t<F&>>(std::move(work), nullptr);
}

template <typename F>
auto Database::run(F work) -> QCoro::Task<std::invoke_result_t<F&, SqliteConnection&>>
{
    using R = std::invoke_result_t<F&, SqliteConnection&>;
    std::shared_ptr<Database> self = shared_from_this();
    return dispatch<R>([self, work]() mutable -> R { return work(self->m_connection); }, self);
}

template <typename F>
auto Database::perform(F work) -> QCoro::Task<std::invoke_result_t<F&, SqliteConnection&>>
{
    std::shared_ptr<Database> db = co_await database();
    co_return co_await db->run(std::move(work));
}

template <typename F>
auto Database::transaction(F work) -> QCoro::Task<std::invoke_result_t<F&, SqliteConnection&>>
{
    using R = std::invoke_result_t<F&, SqliteConnection&>;
    std::shared_ptr<Database> db = co_await database();
    co_return co_await db->run([work](SqliteConnection& connection) mutable -> R {
        SqliteTransaction transaction(connection);
        if constexpr (std::is_void_v<R>) {
            work(connection);
            transaction.commit();
        } else {
            R value = work(connection);
            transaction.commit();
            return value;
        }
    });
}

template <typename F, typename R>
QCoro::Task<R> Database::performOr(QString operation, R fallback, F work)
{
    std::shared_ptr<Database> db = co_await database();
    try {
        co_return co_await db->run(std::move(work));
    } catch (const std::exception& e) {
        appLogError(operation + QStringLiteral(" failed: ") + QString::fromUtf8(e.what()));
    }
    co_return fallback;
}

template <typename F>
QCoro::Task<void> Database::performOrLog(QString operation, F work)
{
    std::shared_ptr<Database> db = co_await database();
    try {
        co_await db->run(std::move(work));
    } catch (const std::exception& e) {
        appLogError(operation + QStringLiteral(" failed: ") + QString::fromUtf8(e.what()));
    }
}
