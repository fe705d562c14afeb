#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <nlohmann/json.hpp>

// The one writer for JSON whose key order is fixed (request bodies, stored job documents,
// export files): keys come out in the order they were inserted, without blanks.
using OrderedJson = nlohmann::ordered_json;

namespace orderedjson {

inline std::string str(const QString& text)
{
    return text.toStdString();
}

inline QString qstr(const std::string& text)
{
    return QString::fromStdString(text);
}

// Compact text, "\uXXXX"-free UTF-8; invalid UTF-8 in strings is replaced rather than thrown.
inline QByteArray compact(const OrderedJson& value)
{
    const std::string text = value.dump(-1, ' ', false, OrderedJson::error_handler_t::replace);
    return QByteArray(text.data(), qsizetype(text.size()));
}

inline QString compactString(const OrderedJson& value)
{
    return QString::fromUtf8(compact(value));
}

// Converts a Qt JSON value; object keys keep QJsonObject's (sorted) order.
OrderedJson fromQt(const QJsonValue& value);
// Converts back to Qt's JSON types (which sort object keys).
QJsonValue toQt(const OrderedJson& value);

// Parses text; a malformed text gives a discarded value (`is_discarded()`), never throws.
OrderedJson parse(const QByteArray& text);

} // namespace orderedjson
