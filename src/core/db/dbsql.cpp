/*
 * Turns a table name, clause fragments and bound values into SQLite statements and runs them on
 * the connection the caller passes in. Both ways of reading share one SELECT builder, so the same
 * clauses give the same statement whether rows arrive as maps or through callbacks. The functions
 * that write a row walk it once and collect names and values in the same order, because each ?
 * takes its value by position. No transaction is opened and no error is caught here; both are left
 * to the caller.
 */
#include "db/dbsql.h"

#include "db/sqliteconnection.h"

namespace dbsql {

// An n of 0 gives an empty string, so callers handle that case first: insertOrReplace() branches
// off for an empty row, and Job::isJobNameUnique() leaves its clause out.
QString placeholders(qsizetype n)
{
    QStringList marks;
    for (qsizetype i = 0; i < n; ++i)
        marks.append(QStringLiteral("?"));
    return marks.join(QStringLiteral(", "));
}

namespace {

// For table "history", where "jobId = ?", orderBy "id DESC" and limit 1 the result is SELECT *
// FROM history WHERE jobId = ? ORDER BY id DESC LIMIT 1.
QString selectSql(const QString& table, const QString& where, const QString& orderBy, int limit)
{
    QString sql = QStringLiteral("SELECT * FROM ") + table;
    if (!where.isEmpty())
        sql += QStringLiteral(" WHERE ") + where;
    if (!orderBy.isEmpty())
        sql += QStringLiteral(" ORDER BY ") + orderBy;
    // Only a negative limit means no limit; 0 is written out and yields no rows.
    if (limit >= 0)
        sql += QStringLiteral(" LIMIT ") + QString::number(limit);
    return sql;
}

} // namespace

QList<QVariantMap> select(SqliteConnection& connection, const QString& table, const QString& where,
                          const QVariantList& args, const QString& orderBy, int limit)
{
    return connection.query(selectSql(table, where, orderBy, limit), args);
}

void selectEach(SqliteConnection& connection, const QString& table, const QString& where, const QVariantList& args,
                const QString& orderBy, int limit, const std::function<void(const QStringList& columns)>& onColumns,
                const std::function<void(const QVariantList& values)>& onRow)
{
    connection.forEachRow(selectSql(table, where, orderBy, limit), args, onColumns, onRow);
}

qint64 insertOrReplace(SqliteConnection& connection, const QString& table, const DbRow& row)
{
    // SQLite has no form with empty column and value lists, so an empty row needs DEFAULT VALUES.
    if (row.isEmpty())
        return connection.execute(QStringLiteral("INSERT OR REPLACE INTO ") + table + QStringLiteral(" DEFAULT VALUES"))
            .lastInsertId;
    QStringList columns;
    QVariantList values;
    for (const auto& [column, value] : row) {
        columns.append(column);
        values.append(value);
    }
    // A conflicting row is deleted before the new one goes in, so columns missing from row get
    // their defaults, not their old values.
    const QString sql = QStringLiteral("INSERT OR REPLACE INTO ") + table + QStringLiteral(" (")
        + columns.join(QStringLiteral(", ")) + QStringLiteral(") VALUES (") + placeholders(values.size())
        + QStringLiteral(")");
    return connection.execute(sql, values).lastInsertId;
}

qint64 update(SqliteConnection& connection, const QString& table, const DbRow& row, const QString& where,
              const QVariantList& args)
{
    // An empty SET list would be a syntax error.
    if (row.isEmpty())
        return 0;
    QStringList assignments;
    QVariantList values;
    for (const auto& [column, value] : row) {
        assignments.append(column + QStringLiteral(" = ?"));
        values.append(value);
    }
    // The marks of SET stand before those of WHERE, so args must follow the row's values.
    values.append(args);
    // WHERE is written unconditionally, so where must not be empty here, unlike in remove().
    const QString sql = QStringLiteral("UPDATE ") + table + QStringLiteral(" SET ")
        + assignments.join(QStringLiteral(", ")) + QStringLiteral(" WHERE ") + where;
    return connection.execute(sql, values).changes;
}

qint64 remove(SqliteConnection& connection, const QString& table, const QString& where, const QVariantList& args)
{
    QString sql = QStringLiteral("DELETE FROM ") + table;
    // With an empty where the statement clears the whole table; DbTransferredItem::deleteAll()
    // relies on that.
    if (!where.isEmpty())
        sql += QStringLiteral(" WHERE ") + where;
    return connection.execute(sql, args).changes;
}

} // namespace dbsql
