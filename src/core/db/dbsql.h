#pragma once

#include "db/dbrecord.h"

#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantMap>

class SqliteConnection;

// Statements built from a table name, a where clause with its arguments, an order and a
// limit. Table names, column names, where clauses and orders are our own constants; every
// value is a bound argument.
namespace dbsql {

QList<QVariantMap> select(SqliteConnection& connection, const QString& table, const QString& where = {},
                          const QVariantList& args = {}, const QString& orderBy = {}, int limit = -1);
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
