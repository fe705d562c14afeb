#pragma once

#include "db/databaseerror.h"
#include "db/sqliteconnection.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QString>
#include <QThreadPool>

#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>

#include <qcoro/qcorotask.h>

// The local database "nimbara.db": one process-wide handle, opened lazily by `database()`
// and kept (by the DatabaseWorker that is alive) until the file is moved, reset or
// recreated, or the worker goes. All SQLite work runs on one worker
// thread (a one-thread pool that never expires) that owns the connection; callers on the
// event loop await it as tasks, so the loop keeps running while statements execute.
//
// Failures: every operation here and in the table records throws DatabaseError out of its
// task when it fails (co_await rethrows it), unless the record's header says the operation
// catches and gives a neutral result (the mounts table, History::insert). A failure to open
// the database always reaches the caller; the next operation tries to open again. So does a
// use while no DatabaseWorker is alive (a task that outlived its core context).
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
    // current version. A file written by a newer version, or one that SQLite finds is not a
    // database or is damaged, is renamed aside with its -wal and -shm
    // ("nimbara.db.newer-<yyyyMMdd-HHmmss>", "nimbara.db.damaged-<yyyyMMdd-HHmmss>"), never
    // deleted; a new file is created and the active DatabaseWorker announces the move. The
    // file and its side files are the owner's only (0600); the folder keeps its mode.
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
    // The handle now kept, without opening one; none while no DatabaseWorker is alive.
    static std::shared_ptr<Database> current();
    // The worker of the active DatabaseWorker: one thread, never expiring. Throws
    // DatabaseError when no DatabaseWorker is alive.
    static QThreadPool* workerPool();

private:
    friend class DatabaseWorker;
    // Closes the connection on the calling thread (the worker), ignoring a failure.
    void closeConnection();

    template <typename R>
    struct Result {
        std::optional<std::conditional_t<std::is_void_v<R>, bool, R>> value;
        std::exception_ptr error;
        QList<QPair<LogLevel, QString>> log;
    };
    template <typename T>
    class WorkerAwaitable;
    // Coroutines take std::function, never a lambda, by value: GCC 12 destroys a closure
    // parameter of a coroutine twice.
    template <typename R>
    static QCoro::Task<R> dispatch(std::function<R()> work, std::shared_ptr<Database> owner);
    template <typename R>
    static QCoro::Task<R> performOn(std::function<R(SqliteConnection&)> work);
    template <typename R>
    static QCoro::Task<R> performOrImpl(QString operation, R fallback, std::function<R(SqliteConnection&)> work);
    static QCoro::Task<void> performOrLogImpl(QString operation, std::function<void(SqliteConnection&)> work);
    // Runs `work()` on the worker thread (file work that must not block the event loop).
    template <typename F>
    static auto onWorker(F work) -> QCoro::Task<std::invoke_result_t<F&>>;
    static void writeLog(const QList<QPair<LogLevel, QString>>& lines);

    QString m_filePath;
    SqliteConnection m_connection;
};

// Suspends the awaiting coroutine while `work` runs on the worker, and resumes it on the
// event loop of the application's thread once the work is done.
template <typename T>
class Database::WorkerAwaitable {
public:
    WorkerAwaitable(QThreadPool* pool, std::function<T()> work) : m_pool(pool), m_work(std::move(work)) {}
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> awaiting)
    {
        m_pool->start([this, awaiting] {
            m_result = m_work();
            QMetaObject::invokeMethod(QCoreApplication::instance(), [awaiting] { awaiting.resume(); },
                                      Qt::QueuedConnection);
        });
    }
    T await_resume() { return std::move(m_result); }

private:
    QThreadPool* m_pool;
    std::function<T()> m_work;
    T m_result{};
};

template <typename R>
QCoro::Task<R> Database::dispatch(std::function<R()> work, std::shared_ptr<Database> owner)
{
    // GCC 12 destroys the temporaries of a co_await expression twice (arguments passed by
    // value included): whatever a co_await needs is made in a statement of its own. With no
    // worker alive, workerPool() throws DatabaseError before anything is queued.
    QThreadPool* pool = workerPool();
    WorkerAwaitable<Result<R>> onWorkerThread(pool, [owner, work]() {
        Result<R> outcome;
        try {
            if constexpr (std::is_void_v<R>) {
                work();
                outcome.value = true;
            } else {
                outcome.value = work();
            }
        } catch (...) {
            outcome.error = std::current_exception();
        }
        if (owner)
            outcome.log = owner->m_connection.takeLog();
        return outcome;
    });
    Result<R> result = co_await onWorkerThread;
    writeLog(result.log);
    if (result.error)
        std::rethrow_exception(result.error);
    if constexpr (!std::is_void_v<R>)
        co_return std::move(*result.value);
}

template <typename F>
auto Database::onWorker(F work) -> QCoro::Task<std::invoke_result_t<F&>>
{
    using R = std::invoke_result_t<F&>;
    return dispatch<R>(std::function<R()>(std::move(work)), nullptr);
}

template <typename F>
auto Database::run(F work) -> QCoro::Task<std::invoke_result_t<F&, SqliteConnection&>>
{
    using R = std::invoke_result_t<F&, SqliteConnection&>;
    std::shared_ptr<Database> self = shared_from_this();
    return dispatch<R>(std::function<R()>([self, work]() mutable -> R { return work(self->m_connection); }), self);
}

template <typename R>
QCoro::Task<R> Database::performOn(std::function<R(SqliteConnection&)> work)
{
    std::shared_ptr<Database> db = co_await database();
    auto task = db->run(std::move(work));
    co_return co_await std::move(task);
}

template <typename F>
auto Database::perform(F work) -> QCoro::Task<std::invoke_result_t<F&, SqliteConnection&>>
{
    using R = std::invoke_result_t<F&, SqliteConnection&>;
    return performOn<R>(std::function<R(SqliteConnection&)>(std::move(work)));
}

template <typename F>
auto Database::transaction(F work) -> QCoro::Task<std::invoke_result_t<F&, SqliteConnection&>>
{
    using R = std::invoke_result_t<F&, SqliteConnection&>;
    return performOn<R>(std::function<R(SqliteConnection&)>([work](SqliteConnection& connection) mutable -> R {
        SqliteTransaction transaction(connection);
        if constexpr (std::is_void_v<R>) {
            work(connection);
            transaction.commit();
        } else {
            R value = work(connection);
            transaction.commit();
            return value;
        }
    }));
}

template <typename R>
QCoro::Task<R> Database::performOrImpl(QString operation, R fallback, std::function<R(SqliteConnection&)> work)
{
    std::shared_ptr<Database> db = co_await database();
    try {
        auto task = db->run(std::move(work));
        co_return co_await std::move(task);
    } catch (const std::exception& e) {
        appLogError(operation + QStringLiteral(" failed: ") + QString::fromUtf8(e.what()));
    }
    co_return fallback;
}

template <typename F, typename R>
QCoro::Task<R> Database::performOr(QString operation, R fallback, F work)
{
    return performOrImpl<R>(std::move(operation), std::move(fallback),
                            std::function<R(SqliteConnection&)>(std::move(work)));
}

template <typename F>
QCoro::Task<void> Database::performOrLog(QString operation, F work)
{
    return performOrLogImpl(std::move(operation), std::function<void(SqliteConnection&)>(std::move(work)));
}
