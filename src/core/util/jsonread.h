/*
 * Turns JSON fields into C++ values and throws at the first one that does not fit, so a record
 * read through it never ends up half filled with defaults. The to... helpers check the kind of a
 * value and convert it; the required and optional readers look the key up and hand the value to
 * them. A missing key arrives as Undefined, which none of the kind checks accepts, so the required
 * readers need no test for it. Kind mismatches end in fail(), which uses the key only for its
 * message.
 */
#pragma once

#include "util/jsontypeerror.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QMap>
#include <QStringList>

#include <cmath>
#include <optional>

// Strict readers over decoded JSON for the records' fromJson functions. "required" readers
// raise JsonTypeError when the key is absent or of another kind; "optional" readers give
// nothing for an absent or null key and raise on any other kind.
namespace jsonread {

inline QString kindName(const QJsonValue& value)
{
    switch (value.type()) {
    case QJsonValue::Null: return QStringLiteral("null");
    case QJsonValue::Bool: return QStringLiteral("bool");
    case QJsonValue::Double: return QStringLiteral("number");
    case QJsonValue::String: return QStringLiteral("string");
    case QJsonValue::Array: return QStringLiteral("array");
    case QJsonValue::Object: return QStringLiteral("object");
    case QJsonValue::Undefined: break;
    }
    return QStringLiteral("absent");
}

// Never returns, so the helpers can convert right after their check without an else. A text under
// "size" where a whole number is wanted gives: type 'string' is not a subtype of type 'int' for
// key "size".
[[noreturn]] inline void fail(const QString& key, const QString& expected, const QJsonValue& value)
{
    throw JsonTypeError(QStringLiteral("type '%1' is not a subtype of type '%2' for key \"%3\"")
                            .arg(kindName(value), expected, key));
}

// Makes a missing key and an explicit null the same for the optional readers. The required ones
// reject both, and the message then says 'absent' or 'null'.
inline bool isAbsent(const QJsonValue& value)
{
    return value.isUndefined() || value.isNull();
}

// JSON has one number type, so wholeness is judged by value: 3.0 passes and 3.5 does not. The
// bound is 2^53, up to which a double holds every whole number exactly; larger values are refused
// rather than read with lost digits.
inline bool isInteger(const QJsonValue& value)
{
    if (!value.isDouble())
        return false;
    const double d = value.toDouble();
    return std::isfinite(d) && std::floor(d) == d && std::fabs(d) <= 9007199254740992.0;
}

inline QString toText(const QString& key, const QJsonValue& value)
{
    if (!value.isString())
        fail(key, QStringLiteral("String"), value);
    return value.toString();
}

inline bool toBool(const QString& key, const QJsonValue& value)
{
    if (!value.isBool())
        fail(key, QStringLiteral("bool"), value);
    return value.toBool();
}

inline qint64 toInteger(const QString& key, const QJsonValue& value)
{
    if (!isInteger(value))
        fail(key, QStringLiteral("int"), value);
    return value.toInteger();
}

inline QJsonObject toObject(const QString& key, const QJsonValue& value)
{
    if (!value.isObject())
        fail(key, QStringLiteral("Map"), value);
    return value.toObject();
}

inline QStringList toTextList(const QString& key, const QJsonValue& value)
{
    if (!value.isArray())
        fail(key, QStringLiteral("List"), value);
    QStringList list;
    // One item that is not a text, null included, rejects the whole list. The message names the
    // key of the list, not the position of the item.
    for (const QJsonValue& item : value.toArray())
        list.append(toText(key, item));
    return list;
}

inline QString requiredText(const QJsonObject& o, const QString& key) { return toText(key, o.value(key)); }
inline bool requiredBool(const QJsonObject& o, const QString& key) { return toBool(key, o.value(key)); }
inline qint64 requiredInteger(const QJsonObject& o, const QString& key) { return toInteger(key, o.value(key)); }
inline QJsonObject requiredObject(const QJsonObject& o, const QString& key) { return toObject(key, o.value(key)); }

inline std::optional<QString> optionalText(const QJsonObject& o, const QString& key)
{
    const QJsonValue v = o.value(key);
    if (isAbsent(v))
        return std::nullopt;
    return toText(key, v);
}

inline std::optional<bool> optionalBool(const QJsonObject& o, const QString& key)
{
    const QJsonValue v = o.value(key);
    if (isAbsent(v))
        return std::nullopt;
    return toBool(key, v);
}

inline std::optional<qint64> optionalInteger(const QJsonObject& o, const QString& key)
{
    const QJsonValue v = o.value(key);
    if (isAbsent(v))
        return std::nullopt;
    return toInteger(key, v);
}

inline std::optional<QJsonObject> optionalObject(const QJsonObject& o, const QString& key)
{
    const QJsonValue v = o.value(key);
    if (isAbsent(v))
        return std::nullopt;
    return toObject(key, v);
}

// Decodes a reply that must be a JSON object; anything else raises JsonTypeError.
inline QJsonObject decodeObject(const QByteArray& body)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError)
        throw JsonTypeError(QStringLiteral("FormatException: ") + error.errorString());
    // A top-level list such as [1,2] parses without an error, so the kind of the document needs
    // its own test.
    if (!document.isObject())
        throw JsonTypeError(QStringLiteral("the reply is not a JSON object"));
    return document.object();
}

} // namespace jsonread
