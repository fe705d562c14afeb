/*
 * Reads typed fields out of one JSON object and remembers only the first thing that did not fit.
 * The optional readers look a key up through present(), check its kind and convert it; the
 * required ones build on them and add the missing-key failure. The error text doubles as the
 * failed flag and present() consults it, so one failure turns all later reads into unset values. A
 * caller can therefore read its fields in a row and check failed() once, before using any of them.
 */
#include "util/jsonfieldreader.h"

#include <QVariant>

#include <cmath>
#include <limits>

namespace {
QString kindName(const QJsonValue& value)
{
    switch (value.type()) {
    case QJsonValue::Null: return QStringLiteral("null");
    case QJsonValue::Bool: return QStringLiteral("a boolean");
    case QJsonValue::Double: return QStringLiteral("a number");
    case QJsonValue::String: return QStringLiteral("a text");
    case QJsonValue::Array: return QStringLiteral("a list");
    case QJsonValue::Object: return QStringLiteral("an object");
    case QJsonValue::Undefined: break;
    }
    return QStringLiteral("undefined");
}

// Any JSON number as a whole number, the fraction cut off towards zero. Integers keep their
// full 64-bit precision; reals beyond the 64-bit range are clamped to it.
qint64 integerPart(const QJsonValue& value)
{
    // A value held as an integer gives a LongLong here, so 9007199254740993 comes back exactly;
    // through a double it would turn into 9007199254740992.
    const QVariant variant = value.toVariant();
    if (variant.typeId() == QMetaType::LongLong)
        return variant.toLongLong();
    const double number = std::trunc(value.toDouble());
    constexpr double lowest = double(std::numeric_limits<qint64>::min());
    constexpr double highest = double(std::numeric_limits<qint64>::max());
    if (number <= lowest)
        return std::numeric_limits<qint64>::min();
    // double(max) rounds up to 2^63, one past the largest qint64, so the test must be >=: casting
    // such a double is undefined behaviour. -2.7 was cut to -2.0 above, passes both bounds and
    // gives -2.
    if (number >= highest)
        return std::numeric_limits<qint64>::max();
    return qint64(number);
}
} // namespace

// Only a reference to the object is kept, so the object must outlive the reader.
JsonFieldReader::JsonFieldReader(const QJsonObject& object, QString recordName)
    : m_object(object), m_recordName(std::move(recordName))
{
}

std::optional<QJsonValue> JsonFieldReader::present(const QString& key)
{
    if (failed())
        return std::nullopt;
    const QJsonValue value = m_object.value(key);
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    return value;
}

void JsonFieldReader::fail(const QString& message)
{
    // The first message stays. The added ": " keeps the error non-empty even when both texts are
    // empty, which failed() relies on.
    if (!failed())
        m_error = m_recordName + QStringLiteral(": ") + message;
}

void JsonFieldReader::wrongKind(const QString& key, const char* expected, const QJsonValue& value)
{
    // The multi-argument arg() fills all places in one pass, so a key that itself holds "%2" is
    // not expanded again.
    fail(QStringLiteral("\"%1\" must be %2, not %3").arg(key, QLatin1String(expected), kindName(value)));
}

void JsonFieldReader::missing(const QString& key)
{
    fail(QStringLiteral("\"%1\" is missing").arg(key));
}

std::optional<qint64> JsonFieldReader::optionalInt(const QString& key)
{
    const auto value = present(key);
    if (!value)
        return std::nullopt;
    if (!value->isDouble()) {
        wrongKind(key, "a number", *value);
        return std::nullopt;
    }
    return integerPart(*value);
}

std::optional<QJsonValue> JsonFieldReader::presentOfKind(const QString& key, bool (QJsonValue::*isKind)() const,
                                                         const char* expected)
{
    const auto value = present(key);
    if (!value)
        return std::nullopt;
    if (!((*value).*isKind)()) {
        wrongKind(key, expected, *value);
        return std::nullopt;
    }
    return value;
}

std::optional<double> JsonFieldReader::optionalReal(const QString& key)
{
    const auto value = presentOfKind(key, &QJsonValue::isDouble, "a number");
    if (!value)
        return std::nullopt;
    return value->toDouble();
}

std::optional<bool> JsonFieldReader::optionalBool(const QString& key)
{
    const auto value = presentOfKind(key, &QJsonValue::isBool, "a boolean");
    if (!value)
        return std::nullopt;
    return value->toBool();
}

std::optional<QString> JsonFieldReader::optionalText(const QString& key)
{
    const auto value = presentOfKind(key, &QJsonValue::isString, "a text");
    if (!value)
        return std::nullopt;
    return value->toString();
}

std::optional<QJsonObject> JsonFieldReader::optionalObject(const QString& key)
{
    const auto value = presentOfKind(key, &QJsonValue::isObject, "an object");
    if (!value)
        return std::nullopt;
    return value->toObject();
}

std::optional<QJsonArray> JsonFieldReader::optionalArray(const QString& key)
{
    const auto value = presentOfKind(key, &QJsonValue::isArray, "a list");
    if (!value)
        return std::nullopt;
    return value->toArray();
}

qint64 JsonFieldReader::requiredInt(const QString& key)
{
    const bool wasFailed = failed();
    const auto value = optionalInt(key);
    // An unset value has three causes: an earlier failure, a wrong kind just reported, or no value
    // under the key. Only the last is reported as missing.
    if (!value && !wasFailed && !failed())
        missing(key);
    // The 0 given on failure looks like a real 0; only failed() tells them apart.
    return value.value_or(0);
}

QString JsonFieldReader::requiredText(const QString& key)
{
    const bool wasFailed = failed();
    const auto value = optionalText(key);
    if (!value && !wasFailed && !failed())
        missing(key);
    // As in requiredInt, an empty text may be a real value or a failure.
    return value.value_or(QString());
}
