#pragma once

#include "util/orderedjson.h"

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QLocale>
#include <QString>
#include <QStringList>

#include <optional>

// Shared pieces of the value records read from rclone: their text form ("Name(field: value,
// ...)", unset printed as null), their JSON values (unset written as null) and hashes that
// agree with their equality.
namespace recordfields {

inline QString text(qint64 value)
{
    return QString::number(value);
}

// Shortest text that reads back as the same real, always with a fraction or exponent so it
// reads as a real: 3 prints as 3.0.
inline QString text(double value)
{
    QString result = QString::number(value, 'g', QLocale::FloatingPointShortest);
    if (!result.contains(QLatin1Char('.')) && !result.contains(QLatin1Char('e')) && !result.contains(QLatin1Char('n')))
        result += QStringLiteral(".0");
    return result;
}

inline QString text(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

inline QString text(const QString& value)
{
    return value;
}

inline QString text(const QJsonObject& value)
{
    return orderedjson::compactString(orderedjson::fromQt(value));
}

template <typename T>
QString text(const QList<T>& values)
{
    QStringList parts;
    for (const T& value : values)
        parts.append(value.toString());
    return QLatin1Char('[') + parts.join(QStringLiteral(", ")) + QLatin1Char(']');
}

template <typename T>
QString text(const std::optional<T>& value)
{
    return value ? text(*value) : QStringLiteral("null");
}

// "Name(a: 1, b: null)" from (name, value text) pairs in field order.
inline QString recordText(const QString& recordName, const QList<std::pair<QString, QString>>& fields)
{
    QStringList parts;
    for (const auto& [name, value] : fields)
        parts.append(name + QStringLiteral(": ") + value);
    return recordName + QLatin1Char('(') + parts.join(QStringLiteral(", ")) + QLatin1Char(')');
}

inline OrderedJson json(qint64 value) { return value; }
inline OrderedJson json(double value) { return value; }
inline OrderedJson json(bool value) { return value; }
inline OrderedJson json(const QString& value) { return orderedjson::str(value); }
inline OrderedJson json(const QJsonObject& value) { return orderedjson::fromQt(value); }

template <typename T>
OrderedJson json(const QList<T>& values)
{
    OrderedJson array = OrderedJson::array();
    for (const T& value : values)
        array.push_back(value.toJson());
    return array;
}

template <typename T>
OrderedJson json(const std::optional<T>& value)
{
    return value ? json(*value) : OrderedJson(nullptr);
}

// Unset hashes apart from every set value; set values hash as themselves.
template <typename T>
size_t hash(const std::optional<T>& value, size_t seed)
{
    return value ? qHashMulti(seed, true, *value) : qHash(false, seed);
}

} // namespace recordfields
