#include "db/database.h"

#include "db/databaseschema.h"
#include "db/databaseworker.h"
#include "util/applog.h"
#include "util/asyncmutex.h"
#include "util/global.h"
#include "settings/preferences.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QStandardPaths>

#include <cerrno>
#include <cstring>

namespace {

QString noWorkerText()
{
    return QStringLiteral("The database was used with no DatabaseWorker alive");
}

// The worker that is alive. A use with none alive (a task that outlived its core context)
// fails as a failing statement does: its caller gets DatabaseError and the process goes on.
DatabaseWorker& worker()
{
    if (DatabaseWorker* active = DatabaseWorker::active())
        return *active;
    throw DatabaseError(noWorkerText());
}

// The stored database folder. The settings controller owns every other "kvora." key; this
// one is read and written here directly.
QString readDatabaseFolderSetting()
{
    return Preferences::store().value(Database::folderSettingKey()).toString();
}

void writeDatabaseFolderSetting(const QString& folder)
{
    Preferences::store().setValue(Database::folderSettingKey(), folder);
    Preferences::sync();
}

// Makes sure `folder` is an existing folder; false with the reason otherwise.
// `errorNumber` (when given) receives the system's error number of a failed creation (0 when
// none is known).
bool ensureFolder(const QString& folder, QString* error, int* errorNumber = nullptr)
{
    if (errorNumber)
        *errorNumber = 0;
    const QFileInfo info(folder);
    if (info.exists()) {
        if (info.isDir())
            return true;
        *error = QStringLiteral("Not a folder: ") + folder;
        return false;
    }
    errno = 0;
    if (QDir().mkpath(folder))
        return true;
    const int code = errno;
    if (errorNumber)
        *errorNumber = code;
    *error = QStringLiteral("Cannot create folder: ") + folder;
    if (code != 0)
        *error += QStringLiteral(" (") + QString::fromLocal8Bit(std::strerror(code)) + u')';
    return false;
}

// A refused access, as the system reports it.
bool isPermissionError(int errorNumber)
{
    return errorNumber == EACCES || errorNumber == EPERM;
}

// The user's documents folder, created when missing.
QString documentsFolder()
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (folder.isEmpty())
        folder = QDir::homePath() + QStringLiteral("/Documents");
    QDir().mkpath(folder);
    return folder;
}

// SQLite's companions of a database file (write-ahead journal, its index, rollback journal).
QStringList sideFiles(const QString& path)
{
    return {path + QStringLiteral("-wal"), path + QStringLiteral("-shm"), path + QStringLiteral("-journal")};
}

// Moves `source` (and any side files) to `destination`: a rename, or a copy followed by
// deleting the source. The source is removed only after every copy succeeded.
bool moveDatabaseFile(const QString& source, const QString& destination, QString* error)
{
    QStringList from{source};
    QStringList to{destination};
    const QStringList sourceSides = sideFiles(source);
    const QStringList destinationSides = sideFiles(destination);
    for (int i = 0; i < sourceSides.size(); ++i) {
        if (QFileInfo::exists(sourceSides.at(i))) {
            from.append(sourceSides.at(i));
            to.append(destinationSides.at(i));
        }
    }
    bool renamed = true;
    for (int i = 0; i < from.size() && renamed; ++i)
        renamed = QFile::rename(from.at(i), to.at(i));
    if (renamed)
        return true;
    // Put back what was renamed, then copy everything.
    for (int i = 0; i < from.size(); ++i) {
        if (QFileInfo::exists(to.at(i)) && !QFileInfo::exists(from.at(i)))
            QFile::rename(to.at(i), from.at(i));
    }
    for (int i = 0; i < from.size(); ++i) {
        QFile file(from.at(i));
        if (!file.copy(to.at(i))) {
            *error = file.errorString();
            for (int j = 0; j < i; ++j)
                QFile::remove(to.at(j));
            return false;
        }
    }
    for (const QString& path : from)
        QFile::remove(path);
    return true;
}

QString relocationErrorCode(const QString& error)
{
    // Windows and SQLite word a refused access differently from Linux.
    if (error.contains(QLatin1String("Access is denied")) || error.contains(QLatin1String("errno = 5"))
        || error.contains(QLatin1String("Permission denied"), Qt::CaseInsensitive))
        return QStringLiteral("permission_denied");
    return QStringLiteral("unknown_error");
}

QString normalisedFolder(const QString& folder)
{
    const QFileInfo info(folder);
    const QString canonical = info.canonicalFilePath();
    return QDir::cleanPath(canonical.isEmpty() ? info.absoluteFilePath() : canonical);
}

// The database files are readable by their owner only: the file is created so when missing
// and set so (with any side file) when it exists. The folder keeps its mode: it is the
// user's documents folder or one the user chose.
void makePrivate(const QString& path)
{
    constexpr QFileDevice::Permissions ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    if (!QFileInfo::exists(path)) {
        // An empty file is an empty database to SQLite.
        QFile file(path);
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly, ownerOnly))
            file.close();
    }
    for (const QString& file : QStringList{path} + sideFiles(path)) {
        if (QFileInfo(file).isFile())
            QFile::setPermissions(file, ownerOnly);
    }
}

// Renames the file at `path` (with its side files) to `path` + `suffix` + "-<yyyyMMdd-HHmmss>",
// numbered when that name is taken; returns the new name. Throws DatabaseError when it
// cannot be moved: the file is never deleted.
QString moveAside(const QString& path, const QString& suffix)
{
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString aside = path + suffix + stamp;
    for (int n = 1; QFileInfo::exists(aside); ++n)
        aside = path + suffix + stamp + QLatin1Char('-') + QString::number(n);
    QString error;
    if (!moveDatabaseFile(path, aside, &error))
        throw DatabaseError(QStringLiteral("Failed to move the database file '%1' aside: %2").arg(path, error));
    return aside;
}

// Opens the file with its owner-only mode and foreign keys on, and returns its stored
// version; a file that SQLite cannot read as a database throws DatabaseError with
// isDamagedFile(). A file of this version or older is checked page by page, which finds a
// truncated or overwritten file that reading its header alone does not. Until the file has
// passed, closing the connection leaves it and its journal untouched, so a file that is
// moved aside is moved as it was found.
int openChecked(SqliteConnection& connection, const QString& path)
{
    makePrivate(path);
    connection.open(path);
    connection.setCheckpointOnClose(false);
    databaseschema::configure(connection);
    const int version = connection.userVersion();
    if (version <= Database::kVersion) {
        connection.checkIntegrity();
        connection.setCheckpointOnClose(true);
    }
    return version;
}

// Opens the file, and creates, upgrades or replaces it as its stored version asks. A file
// written by a newer version, or one that is damaged, is moved aside and a new file created;
// the move is returned. Runs on the worker.
std::optional<DatabaseMovedAside> openFile(SqliteConnection& connection, const QString& path)
{
    std::optional<DatabaseMovedAside> moved;
    int version = 0;
    try {
        version = openChecked(connection, path);
        if (version > Database::kVersion) {
            moved = DatabaseMovedAside{.reason = DatabaseMovedAside::Reason::NewerVersion,
                                       .path = path,
                                       .asidePath = {},
                                       .detail = QString::number(version)};
        }
    } catch (const DatabaseError& e) {
        if (!e.isDamagedFile())
            throw;
        moved = DatabaseMovedAside{
            .reason = DatabaseMovedAside::Reason::Damaged, .path = path, .asidePath = {}, .detail = e.message()};
    }
    if (moved) {
        try {
            connection.close();
        } catch (const DatabaseError&) {
            // Closed either way; the file is moved next.
        }
        const bool newer = moved->reason == DatabaseMovedAside::Reason::NewerVersion;
        moved->asidePath = moveAside(path, newer ? QStringLiteral(".newer-") : QStringLiteral(".damaged-"));
        if (newer) {
            connection.log(LogLevel::Warning,
                           QStringLiteral("database onDowngrade: the file has version %1, newer than %2; "
                                          "moved it to '%3' and created a new database")
                               .arg(moved->detail)
                               .arg(Database::kVersion)
                               .arg(moved->asidePath));
        } else {
            connection.log(LogLevel::Error, QStringLiteral("The database file is damaged (%1); moved it to '%2' and "
                                                           "created a new database")
                                                .arg(moved->detail, moved->asidePath));
        }
        version = openChecked(connection, path);
    }
    // A write-ahead journal: a commit costs an append instead of rewriting pages and
    // syncing twice, and readers in other windows do not block the writer.
    connection.exec(QStringLiteral("PRAGMA journal_mode = WAL"));
    connection.exec(QStringLiteral("PRAGMA synchronous = NORMAL"));
    // The journal's files now exist; they are the owner's only, like the file.
    makePrivate(path);
    if (version == 0)
        databaseschema::create(connection);
    else if (version < Database::kVersion)
        databaseschema::upgrade(connection, version);
    databaseschema::ensureIndexes(connection);
    databaseschema::ensureRunClaimTable(connection);
    return moved;
}

} // namespace

Database::Database(QString filePath)
    : m_filePath(std::move(filePath))
{
}

Database::~Database() = default;

QThreadPool* Database::workerPool()
{
    return worker().pool();
}

void Database::closeConnection()
{
    try {
        m_connection.close();
    } catch (const std::exception&) {
        // Closed either way; the worker's owner is going away.
    }
}

void Database::writeLog(const QList<QPair<LogLevel, QString>>& lines)
{
    for (const auto& [level, message] : lines)
        Global::logger()->add(level, message);
}

std::shared_ptr<Database> Database::current()
{
    const DatabaseWorker* active = DatabaseWorker::active();
    return active ? active->m_handle : nullptr;
}

QString Database::lastRelocationErrorCode()
{
    const DatabaseWorker* active = DatabaseWorker::active();
    return active ? active->m_lastRelocationErrorCode : QStringLiteral("unknown_error");
}

QString Database::lastRelocationErrorMessage()
{
    const DatabaseWorker* active = DatabaseWorker::active();
    return active ? active->m_lastRelocationErrorMessage : noWorkerText();
}

QCoro::Task<QString> Database::getDatabasePath()
{
    const QString folder = readDatabaseFolderSetting().trimmed();
    if (folder.isEmpty()) {
        const QString documents = documentsFolder();
        appLogDebug(QStringLiteral("Database storage path (default): ") + documents);
        writeDatabaseFolderSetting(documents);
        co_return documents;
    }
    QString error;
    if (ensureFolder(folder, &error)) {
        appLogDebug(QStringLiteral("Database storage path (user): ") + folder);
        co_return folder;
    }
    appLogError(QStringLiteral("Failed to access/create database folder '%1': %2").arg(folder, error));
    const QString documents = documentsFolder();
    appLogDebug(QStringLiteral("Database storage path (fallback): ") + documents);
    co_return documents;
}

QCoro::Task<std::shared_ptr<Database>> Database::initDatabase()
{
    const QPointer<DatabaseWorker> owner(&worker());
    const QString folder = co_await getDatabasePath();
    const QString path = QDir(folder).filePath(fileName());
    appLogDebug(QStringLiteral("Database file path: ") + path);
    auto handle = std::make_shared<Database>(path);
    auto open = handle->run([path](SqliteConnection& connection) { return openFile(connection, path); });
    const std::optional<DatabaseMovedAside> moved = co_await std::move(open);
    if (moved && owner)
        owner->recordMovedAside(*moved);
    co_return handle;
}

namespace {
// The worker a coroutine began with was destroyed (its core context ended) while the
// coroutine waited: whatever it opened belongs to no one, and a later worker is not its.
QString workerEndedText()
{
    return QStringLiteral("The database was closed while it was in use");
}

[[noreturn]] void throwWorkerEnded()
{
    throw DatabaseError(workerEndedText());
}
} // namespace

QCoro::Task<std::shared_ptr<Database>> Database::database()
{
    DatabaseWorker& current = worker();
    // A copy: QCoro's task moves from a non-const lvalue given to co_return.
    if (std::shared_ptr<Database> handle = current.m_handle)
        co_return handle;
    const QPointer<DatabaseWorker> owner(&current);
    auto guard = co_await current.m_handleMutex.lock();
    if (!owner)
        throwWorkerEnded();
    if (!owner->m_handle) {
        std::shared_ptr<Database> opened = co_await initDatabase();
        if (!owner)
            throwWorkerEnded();
        owner->m_handle = opened;
    }
    co_return std::shared_ptr<Database>(owner->m_handle);
}

QCoro::Task<bool> Database::relocateDatabaseTo(QString folder)
{
    const QPointer<DatabaseWorker> owner(&worker());
    auto guard = co_await owner->m_handleMutex.lock();
    auto fail = [owner](const QString& code, const QString& message) {
        if (owner) {
            owner->m_lastRelocationErrorCode = code;
            owner->m_lastRelocationErrorMessage = message;
        }
        appLogError(message);
        return false;
    };
    if (!owner)
        co_return fail(QStringLiteral("unknown_error"), QStringLiteral("Failed to relocate database: ") + workerEndedText());
    owner->m_lastRelocationErrorCode.clear();
    owner->m_lastRelocationErrorMessage.clear();
    try {
        QString current;
        const std::shared_ptr<Database> kept = owner->m_handle;
        if (kept && !kept->filePath().isEmpty() && QFileInfo(kept->filePath()).absoluteDir().exists())
            current = QFileInfo(kept->filePath()).absolutePath();
        else
            current = co_await getDatabasePath();
        const QString target = folder.trimmed();
        if (target.isEmpty() || normalisedFolder(target) == normalisedFolder(current))
            co_return true;

        struct Step {
            QString code;
            QString message;
            bool handleClosed = false;
            QList<QPair<LogLevel, QString>> log;
        };
        std::shared_ptr<Database> handle = kept;
        auto moveFile = onWorker([handle, current, target]() {
            Step result;
            QString error;
            int errorNumber = 0;
            if (!ensureFolder(target, &error, &errorNumber)) {
                if (!isPermissionError(errorNumber))
                    throw DatabaseError(error);
                result.code = QStringLiteral("permission_denied");
                result.message = error;
                return result;
            }
            const QString probePath = QDir(target).filePath(
                QStringLiteral(".nimbara_write_test_%1.tmp").arg(QDateTime::currentMSecsSinceEpoch()));
            QFile probe(probePath);
            const bool written = probe.open(QIODevice::WriteOnly) && probe.write("test") == 4 && probe.flush();
            probe.close();
            if (!written || !QFile::remove(probePath)) {
                result.code = QStringLiteral("permission_denied");
                result.message = QStringLiteral("Destination folder is not writable: ") + target;
                return result;
            }
            result.handleClosed = true;
            if (handle) {
                try {
                    handle->m_connection.close();
                } catch (const std::exception& e) {
                    result.log.append({LogLevel::Error,
                                       QStringLiteral("Failed closing DB before relocation: ") + QString::fromUtf8(e.what())});
                }
            }
            const QString source = QDir(current).filePath(fileName());
            const QString destination = QDir(target).filePath(fileName());
            if (QFileInfo::exists(destination)) {
                result.log.append({LogLevel::Info, QStringLiteral("Destination DB already exists; skipping file move.")});
            } else if (QFileInfo::exists(source)) {
                if (!moveDatabaseFile(source, destination, &error)) {
                    result.code = relocationErrorCode(error);
                    result.message = QStringLiteral("Failed to move database file: ") + error;
                    return result;
                }
                result.log.append({LogLevel::Info, QStringLiteral("Database relocated to '%1'").arg(target)});
            } else {
                result.log.append({LogLevel::Info, QStringLiteral("No existing database file to relocate.")});
            }
            return result;
        });
        Step step = co_await std::move(moveFile);
        writeLog(step.log);
        if (!owner)
            throwWorkerEnded();
        if (step.handleClosed)
            owner->m_handle.reset();
        if (!step.code.isEmpty())
            co_return fail(step.code, step.message);
        writeDatabaseFolderSetting(target);
        std::shared_ptr<Database> reopened = co_await initDatabase();
        if (!owner)
            throwWorkerEnded();
        owner->m_handle = reopened;
        co_return true;
    } catch (const std::exception& e) {
        const QString error = QString::fromUtf8(e.what());
        co_return fail(relocationErrorCode(error), QStringLiteral("Failed to relocate database: ") + error);
    }
}

QCoro::Task<void> Database::deleteDatabase()
{
    const QPointer<DatabaseWorker> owner(&worker());
    auto guard = co_await owner->m_handleMutex.lock();
    if (!owner)
        throwWorkerEnded();
    QString path;
    if (std::shared_ptr<Database> handle = owner->m_handle) {
        // A failure to empty the tables ends the reset with that error.
        auto empty = handle->run([](SqliteConnection& connection) {
            connection.exec(QStringLiteral("PRAGMA foreign_keys = OFF"));
            {
                SqliteTransaction transaction(connection);
                for (const char* table : {"job", "history", "mounts", "JobGroupInfo", "TransferredItem"})
                    connection.exec(QStringLiteral("DELETE FROM ") + QString::fromLatin1(table));
                transaction.commit();
            }
            connection.exec(QStringLiteral("PRAGMA foreign_keys = ON"));
        });
        co_await std::move(empty);
        if (!owner)
            co_return;
        try {
            auto close = handle->run([](SqliteConnection& connection) { connection.close(); });
            co_await std::move(close);
        } catch (const std::exception& e) {
            appLogError(QStringLiteral("Failed to close database before reset: ") + QString::fromUtf8(e.what()));
        }
        if (!owner)
            co_return;
        owner->m_handle.reset();
        // The file in use, wherever the setting now points.
        path = handle->filePath();
    }
    try {
        if (path.isEmpty())
            path = QDir(co_await getDatabasePath()).filePath(fileName());
        auto removeFile = onWorker([path]() {
            if (!QFileInfo::exists(path))
                return false;
            QFile file(path);
            if (!file.remove())
                throw DatabaseError(file.errorString());
            for (const QString& side : sideFiles(path))
                QFile::remove(side);
            return true;
        });
        const bool existed = co_await std::move(removeFile);
        if (existed)
            appLogInfo(QStringLiteral("Database reset: removed ") + path);
        else
            appLogDebug(QStringLiteral("Database reset skipped: no file at ") + path);
    } catch (const std::exception& e) {
        appLogError(QStringLiteral("Failed to reset database: ") + QString::fromUtf8(e.what()));
    }
}

QCoro::Task<void> Database::performOrLogImpl(QString operation, std::function<void(SqliteConnection&)> work)
{
    std::shared_ptr<Database> db = co_await database();
    try {
        auto task = db->run(std::move(work));
        co_await std::move(task);
    } catch (const std::exception& e) {
        appLogError(operation + QStringLiteral(" failed: ") + QString::fromUtf8(e.what()));
    }
}
