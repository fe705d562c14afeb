#pragma once

#include "db/dbrecord.h"

#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <functional>

class SqliteConnection;

// Statements built from a table name, a where clause with its arguments, an order and a
// limit. Table names, column names, where clauses and orders are our own constants; every
// value is a bound argument.
namespace dbsql {

QList<QVariantMap> select(SqliteConnection& connection, const QString& table, const QString& where = {},
                          const QVariantList& args = {}, const QString& orderBy = {}, int limit = -1);
// The same SELECT with the column names handed over once and then each row's values in
// column order (SqliteConnection::forEachRow).
void selectEach(SqliteConnection& connection, const QString& table, const QString& where, const QVariantList& args,
                const QString& orderBy, int limit, const std::function<void(const QStringList& columns)>& onColumns,
                const std::function<void(const QVariantList& values)>& onRow);

// The rows of select() as records of R, each read from its values without a keyed map.
template <typename R>
QList<R> selectRecords(SqliteConnection& connection, const QString& table, const QString& where = {},
                       const QVariantList& args = {}, const QString& orderBy = {}, int limit = -1)
{
    QList<R> records;
    QList<int> indices;
    selectEach(
        connection, table, where, args, orderBy, limit,
        [&indices](const QStringList& columns) { indices = dbrecord::columnIndices<R>(columns); },
        [&records, &indices](const QVariantList& values) { records.append(dbrecord::fromValues<R>(indices, values)); });
    return records;
}
// INSERT OR REPLACE of one row; returns the new row id.
qint64 insertOrReplace(SqliteConnection& connection, const QString& table, const DbRow& row);
// UPDATE table SET the row's columns WHERE ...; returns the number of rows changed
// (0 without running anything when the row is empty).
qint64 update(SqliteConnection& connection, const QString& table, const DbRow& row, const QString& where,
              const QVariantList& args);
// DELETE FROM table [WHERE ...]; returns the number of rows deleted.
qint64 remove(SqliteConnection& connection, const QString& table, const QString& where = {},
              const QVariantList& args = {});
// "?, ?, ?" for n arguments.
QString placeholders(qsizetype n);

} // namespace dbsql
