/*
 * Wraps SQLite's C interface: statements are compiled once per SQL text, run with bound values,
 * and failures become DatabaseError. query, forEachRow and execute share one path: prepare fetches
 * the cached statement, bind fills it, the caller steps it to the end and resets it for the next
 * use. The cached statements belong to the connection and must be finalized before it closes. The
 * file is opened without SQLite's own mutexes, so one connection must not be used by two threads
 * at once. SqliteTransaction brackets such calls with BEGIN and COMMIT or ROLLBACK.
 */
#include "db/sqliteconnection.h"

#include "db/databaseerror.h"

#include <sqlite3.h>

// Does not go through close(), which can throw; a destructor must not. The result of closing is
// ignored here.
SqliteConnection::~SqliteConnection()
{
    finalizeAll();
    if (m_db)
        sqlite3_close_v2(m_db);
}

void SqliteConnection::open(const QString& path)
{
    // Opening again closes the old file first. m_db is set after success, so a failed open leaves
    // the object closed.
    if (m_db)
        close();
    sqlite3* db = nullptr;
    const int rc = sqlite3_open_v2(path.toUtf8().constData(), &db,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        // SQLite usually hands out a handle even when opening fails; it holds the message and
        // still has to be closed. It is null when memory ran out, and closing null does nothing.
        const QString error = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString::fromUtf8(sqlite3_errstr(rc));
        sqlite3_close_v2(db);
        throw DatabaseError(QStringLiteral("Failed to open database '%1': %2").arg(path, error), rc);
    }
    m_db = db;
    m_path = path;
    sqlite3_extended_result_codes(m_db, 1);
    sqlite3_busy_timeout(m_db, kBusyTimeoutMs);
}

void SqliteConnection::close()
{
    if (!m_db)
        return;
    // sqlite3_close refuses with SQLITE_BUSY while a prepared statement is alive, so the cache
    // goes first.
    finalizeAll();
    sqlite3* db = std::exchange(m_db, nullptr);
    const int rc = sqlite3_close(db);
    if (rc != SQLITE_OK) {
        const QString error = QString::fromUtf8(sqlite3_errmsg(db));
        // After a refused close the handle is still valid, which is why its message could be read;
        // this call releases it.
        sqlite3_close_v2(db);
        throw DatabaseError(QStringLiteral("Failed to close database: ") + error, rc);
    }
}

void SqliteConnection::finalizeAll()
{
    for (sqlite3_stmt* statement : std::as_const(m_statements))
        sqlite3_finalize(statement);
    // Without this, prepare would hand out pointers to statements that have been freed.
    m_statements.clear();
}

// Reads the connection's latest error, so it must be called before another SQLite call can replace
// it. A closed connection gives code 0.
void SqliteConnection::fail(const QString& what) const
{
    const QString error = m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QStringLiteral("database is closed");
    throw DatabaseError(what + QStringLiteral(": ") + error, m_db ? sqlite3_extended_errcode(m_db) : 0);
}

void SqliteConnection::exec(const QString& sql)
{
    if (!m_db)
        fail(QStringLiteral("Failed to run statement"));
    char* message = nullptr;
    const int rc = sqlite3_exec(m_db, sql.toUtf8().constData(), nullptr, nullptr, &message);
    if (rc != SQLITE_OK) {
        const QString error = message ? QString::fromUtf8(message) : QString::fromUtf8(sqlite3_errstr(rc));
        // SQLite allocated the message; it is freed after its text was copied and before the
        // throw.
        sqlite3_free(message);
        throw DatabaseError(QStringLiteral("Failed to run statement: ") + error, rc);
    }
}

// The returned statement stays owned by the cache, keyed by the exact SQL text; callers reset it
// but must not finalize it.
sqlite3_stmt* SqliteConnection::prepare(const QString& sql)
{
    if (!m_db)
        fail(QStringLiteral("Failed to prepare statement"));
    if (sqlite3_stmt* cached = m_statements.value(sql)) {
        // A statement that has been stepped takes no new bindings until it is reset, and a reset
        // alone keeps the old values.
        sqlite3_reset(cached);
        sqlite3_clear_bindings(cached);
        return cached;
    }
    sqlite3_stmt* statement = nullptr;
    const QByteArray text = sql.toUtf8();
    if (sqlite3_prepare_v2(m_db, text.constData(), int(text.size()), &statement, nullptr) != SQLITE_OK)
        fail(QStringLiteral("Failed to prepare statement"));
    // Blank text or a lone comment compiles without an error but gives no statement, so SQLite has
    // no message to pass on.
    if (!statement)
        throw DatabaseError(QStringLiteral("Failed to prepare statement: empty statement"));
    m_statements.insert(sql, statement);
    return statement;
}

void SqliteConnection::bind(sqlite3_stmt* statement, const QVariantList& args)
{
    // SQLite would treat a parameter left unbound as NULL without complaint, so a wrong count is
    // refused: "a = ? AND b = ?" with one value reports that it takes 2, 1 given.
    if (sqlite3_bind_parameter_count(statement) != args.size())
        throw DatabaseError(QStringLiteral("Failed to bind arguments: the statement takes %1, %2 given")
                                .arg(sqlite3_bind_parameter_count(statement))
                                .arg(args.size()));
    for (int i = 0; i < args.size(); ++i) {
        const QVariant& value = args.at(i);
        const int index = i + 1;
        int rc = SQLITE_OK;
        // In Qt 6 a variant holding a null QString does not count as null; it reaches the default
        // case and is bound as empty text. NULL needs an invalid or typeless variant such as
        // QVariant().
        if (!value.isValid() || value.isNull()) {
            rc = sqlite3_bind_null(statement, index);
        } else {
            switch (value.typeId()) {
            case QMetaType::Bool:
                rc = sqlite3_bind_int64(statement, index, value.toBool() ? 1 : 0);
                break;
            case QMetaType::Int: case QMetaType::UInt: case QMetaType::LongLong: case QMetaType::ULongLong:
                rc = sqlite3_bind_int64(statement, index, value.toLongLong());
                break;
            case QMetaType::Double: case QMetaType::Float:
                rc = sqlite3_bind_double(statement, index, value.toDouble());
                break;
            case QMetaType::QByteArray: {
                const QByteArray bytes = value.toByteArray();
                // SQLITE_TRANSIENT makes SQLite copy the bytes, as the local buffer is gone before
                // the statement is stepped.
                rc = sqlite3_bind_blob64(statement, index, bytes.constData(), sqlite3_uint64(bytes.size()),
                                         SQLITE_TRANSIENT);
                break;
            }
            default: {
                const QByteArray text = value.toString().toUtf8();
                rc = sqlite3_bind_text64(statement, index, text.constData(), sqlite3_uint64(text.size()),
                                         SQLITE_TRANSIENT, SQLITE_UTF8);
                break;
            }
            }
        }
        if (rc != SQLITE_OK)
            fail(QStringLiteral("Failed to bind argument %1").arg(index));
    }
}

QList<QVariantMap> SqliteConnection::query(const QString& sql, const QVariantList& args)
{
    QList<QVariantMap> rows;
    QStringList names;
    forEachRow(
        sql, args, [&names](const QStringList& columns) { names = columns; },
        [&rows, &names](const QVariantList& values) {
            QVariantMap row;
            // Two columns of the same name share one key, and the later one wins.
            for (qsizetype c = 0; c < values.size(); ++c)
                row.insert(names.at(c), values.at(c));
            rows.append(row);
        });
    return rows;
}

// onColumns runs once even when there are no rows. onRow must not run the same SQL text on this
// connection, because prepare would reset the statement being stepped here.
void SqliteConnection::forEachRow(const QString& sql, const QVariantList& args,
                                  const std::function<void(const QStringList& columns)>& onColumns,
                                  const std::function<void(const QVariantList& values)>& onRow)
{
    sqlite3_stmt* statement = prepare(sql);
    bind(statement, args);
    const int columns = sqlite3_column_count(statement);
    QStringList names;
    names.reserve(columns);
    for (int c = 0; c < columns; ++c)
        names.append(QString::fromUtf8(sqlite3_column_name(statement, c)));
    onColumns(names);
    QVariantList values(columns);
    int rc;
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
        for (int c = 0; c < columns; ++c) {
            QVariant& value = values[c];
            switch (sqlite3_column_type(statement, c)) {
            case SQLITE_INTEGER: value = qint64(sqlite3_column_int64(statement, c)); break;
            case SQLITE_FLOAT: value = sqlite3_column_double(statement, c); break;
            case SQLITE_TEXT:
                // The byte count is passed along, so text with an embedded NUL is not cut short.
                value = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, c)),
                                          sqlite3_column_bytes(statement, c));
                break;
            case SQLITE_BLOB:
                value = QByteArray(static_cast<const char*>(sqlite3_column_blob(statement, c)),
                                   sqlite3_column_bytes(statement, c));
                break;
            // Covers NULL, and wipes what the previous row left in this slot.
            default: value = QVariant(); break;
            }
        }
        try {
            onRow(values);
        } catch (...) {
            // A cached statement left in the middle of its rows would keep its read lock.
            sqlite3_reset(statement);
            throw;
        }
    }
    if (rc != SQLITE_DONE) {
        // Resetting after a failed step reports the same error again, so fail() still finds the
        // right message.
        sqlite3_reset(statement);
        fail(QStringLiteral("Failed to run query"));
    }
    sqlite3_reset(statement);
}

// Rows the statement returns are stepped over, so it runs to its end. Both numbers describe the
// connection's latest change: after a statement that changes no rows by design, such as CREATE
// TABLE, they still hold earlier values.
SqliteConnection::Outcome SqliteConnection::execute(const QString& sql, const QVariantList& args)
{
    sqlite3_stmt* statement = prepare(sql);
    bind(statement, args);
    int rc;
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
    }
    if (rc != SQLITE_DONE) {
        sqlite3_reset(statement);
        fail(QStringLiteral("Failed to run statement"));
    }
    sqlite3_reset(statement);
    return Outcome{sqlite3_changes64(m_db), sqlite3_last_insert_rowid(m_db)};
}

void SqliteConnection::setCheckpointOnClose(bool enabled)
{
    if (!m_db)
        fail(QStringLiteral("Failed to configure closing"));
    // SQLite's switch is the negative one, so enabled passes 0.
    if (sqlite3_db_config(m_db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, enabled ? 0 : 1, nullptr) != SQLITE_OK)
        fail(QStringLiteral("Failed to configure closing"));
}

void SqliteConnection::checkIntegrity()
{
    // The argument 1 stops at the first problem. A sound file gives one row, "ok"; no row at all
    // counts as damage.
    const auto rows = query(QStringLiteral("PRAGMA quick_check(1)"));
    const QString result = rows.isEmpty() ? QString() : rows.first().value(QStringLiteral("quick_check")).toString();
    if (result != QLatin1String("ok"))
        throw DatabaseError(QStringLiteral("The database file is damaged: ") + result, SQLITE_CORRUPT);
}

int SqliteConnection::userVersion()
{
    const auto rows = query(QStringLiteral("PRAGMA user_version"));
    return rows.isEmpty() ? 0 : rows.first().value(QStringLiteral("user_version")).toInt();
}

void SqliteConnection::setUserVersion(int version)
{
    // PRAGMA takes no bound arguments; the version is our own integer.
    exec(QStringLiteral("PRAGMA user_version = %1").arg(version));
}

// A table that does not exist gives an empty list, not an error.
QStringList SqliteConnection::columnNames(const QString& table)
{
    QStringList names;
    for (const QVariantMap& row : query(QStringLiteral("PRAGMA table_info(%1)").arg(table)))
        names.append(row.value(QStringLiteral("name")).toString());
    return names;
}

SqliteTransaction::SqliteTransaction(SqliteConnection& connection)
    : m_connection(connection)
{
    // If this throws, the object was never constructed, so its destructor sends no ROLLBACK.
    m_connection.exec(QStringLiteral("BEGIN IMMEDIATE"));
}

SqliteTransaction::~SqliteTransaction()
{
    if (!m_done) {
        try {
            m_connection.exec(QStringLiteral("ROLLBACK"));
        } catch (const std::exception&) {
            // The failure that got us here is the one worth reporting.
        }
    }
}

void SqliteTransaction::commit()
{
    m_connection.exec(QStringLiteral("COMMIT"));
    // Set after COMMIT succeeded; when it throws, the destructor still rolls back.
    m_done = true;
}
