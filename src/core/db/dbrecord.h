#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QVariant>
#include <QVariantMap>

// A row as written: one (column, value) pair per set field, in column order.
using DbRow = QList<QPair<QString, QVariant>>;

// The generic part of the row records. A record type R lists its fields, in column order,
// through `template <typename Self, typename F> static void visit(Self& self, F f)`,
// which calls f(columnName, field) for each; the column names are the record's own
// constants and are the only names that ever reach SQL text.
namespace dbrecord {

template <typename R>
DbRow toRow(const R& record)
{
    DbRow row;
    R::visit(record, [&row](const char* column, const auto& field) {
        if (field.isSet())
            row.append({QString::fromLatin1(column), field.toVariant()});
    });
    return row;
}

// Sets every field whose column is a key of `map`; the others stay as they are in `record`.
template <typename R>
R fromMap(const QVariantMap& map, R record)
{
    R::visit(record, [&map](const char* column, auto& field) {
        const auto it = map.constFind(QString::fromLatin1(column));
        if (it != map.constEnd())
            field.setFromVariant(*it);
    });
    return record;
}

// Where each of R's columns stands among a result's `names`, in R's column order; -1 for a
// column the result lacks.
template <typename R>
QList<int> columnIndices(const QStringList& names)
{
    QList<int> indices;
    R record;
    R::visit(record, [&indices, &names](const char* column, auto&) {
        indices.append(int(names.indexOf(QLatin1String(column))));
    });
    return indices;
}

// A record from one result row's values, as fromMap would make it from the row keyed by
// column: a column the result lacks leaves its field unset.
template <typename R>
R fromValues(const QList<int>& indices, const QVariantList& values)
{
    R record;
    qsizetype field = 0;
    R::visit(record, [&indices, &values, &field](const char*, auto& value) {
        const int at = indices.at(field++);
        if (at >= 0)
            value.setFromVariant(values.at(at));
    });
    return record;
}

template <typename R>
QStringList columns()
{
    QStringList names;
    R record;
    R::visit(record, [&names](const char* column, auto&) { names.append(QString::fromLatin1(column)); });
    return names;
}

// The row without its "id" entry (what an update sets).
inline DbRow withoutId(DbRow row)
{
    row.removeIf([](const QPair<QString, QVariant>& entry) { return entry.first == QLatin1String("id"); });
    return row;
}

} // namespace dbrecord
