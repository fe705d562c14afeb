/*
 * Converts JSON values between Qt's types and the insertion-ordered ones, and parses text into the
 * latter. Both conversions walk the value recursively and build a new tree, so the result shares
 * nothing with its source. Going through Qt's types and back loses the insertion order, since
 * QJsonObject sorts its keys.
 */
#include "util/orderedjson.h"

#include <limits>

namespace orderedjson {

OrderedJson fromQt(const QJsonValue& value)
{
    switch (value.type()) {
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        return nullptr;
    case QJsonValue::Bool:
        return value.toBool();
    case QJsonValue::Double: {
        const double d = value.toDouble();
        const qint64 i = value.toInteger();
        // toInteger() gives 0 for a number that is not whole or does not fit, so 2.5 compares 0.0
        // with 2.5 and stays a double, while 2.0 becomes the integer 2 and is written without a
        // fraction.
        if (double(i) == d)
            return i;
        return d;
    }
    case QJsonValue::String:
        return str(value.toString());
    case QJsonValue::Array: {
        OrderedJson array = OrderedJson::array();
        for (const QJsonValue& item : value.toArray())
            array.push_back(fromQt(item));
        return array;
    }
    case QJsonValue::Object: {
        OrderedJson object = OrderedJson::object();
        const QJsonObject source = value.toObject();
        for (auto it = source.begin(); it != source.end(); ++it)
            object[str(it.key())] = fromQt(it.value());
        return object;
    }
    }
    return nullptr;
}

QJsonValue toQt(const OrderedJson& value)
{
    switch (value.type()) {
    case OrderedJson::value_t::null:
    case OrderedJson::value_t::discarded:
        // A discarded value from a failed parse() becomes a plain null here, so is_discarded() has
        // to be checked before converting.
        return QJsonValue::Null;
    case OrderedJson::value_t::boolean:
        return value.get<bool>();
    case OrderedJson::value_t::number_integer:
        // The cast picks the qint64 constructor even where std::int64_t is another type of the
        // same width, which would make the call ambiguous.
        return qint64(value.get<std::int64_t>());
    case OrderedJson::value_t::number_unsigned: {
        // Beyond qint64 a number keeps its size as a double rather than wrapping round.
        const std::uint64_t number = value.get<std::uint64_t>();
        // 9223372036854775808, one above the largest qint64, takes the double path.
        if (number > std::uint64_t(std::numeric_limits<qint64>::max()))
            return double(number);
        return qint64(number);
    }
    case OrderedJson::value_t::number_float:
        return value.get<double>();
    case OrderedJson::value_t::string:
        return qstr(value.get<std::string>());
    case OrderedJson::value_t::array: {
        QJsonArray array;
        for (const auto& item : value)
            array.append(toQt(item));
        return array;
    }
    case OrderedJson::value_t::object: {
        QJsonObject object;
        for (auto it = value.begin(); it != value.end(); ++it)
            object.insert(qstr(it.key()), toQt(it.value()));
        return object;
    }
    case OrderedJson::value_t::binary:
        return QJsonValue::Null;
    }
    return QJsonValue::Null;
}

OrderedJson parse(const QByteArray& text)
{
    // The nullptr means no parser callback, and the false turns exceptions off. Empty text and
    // extra characters after the value count as malformed too.
    return OrderedJson::parse(text.begin(), text.end(), nullptr, false);
}

} // namespace orderedjson
