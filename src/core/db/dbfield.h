#pragma once

#include <QMetaType>
#include <QString>
#include <QVariant>

#include <cmath>
#include <optional>
#include <type_traits>
#include <utility>

// One typed column value of a row record: unset (left out of inserts and updates), null,
// or a value. Reading converts what SQLite hands back to the field's type.
template <typename T>
class DbField {
    static_assert(std::is_same_v<T, qint64> || std::is_same_v<T, double> || std::is_same_v<T, bool>
                  || std::is_same_v<T, QString>);

public:
    DbField() = default;
    DbField(T value) : m_state(State::Value), m_value(std::move(value)) {}
    DbField& operator=(T value)
    {
        m_state = State::Value;
        m_value = std::move(value);
        return *this;
    }
    static DbField null()
    {
        DbField field;
        field.m_state = State::Null;
        return field;
    }

    bool isSet() const { return m_state != State::Unset; }
    bool isNull() const { return m_state == State::Null; }
    bool hasValue() const { return m_state == State::Value; }
    // The value; T's default when the field is unset or null.
    T value() const { return hasValue() ? m_value : T(); }
    T valueOr(T fallback) const { return hasValue() ? m_value : fallback; }
    void setNull() { *this = null(); }
    void unset() { *this = DbField(); }

    // A null QVariant for a null or unset field.
    QVariant toVariant() const { return hasValue() ? QVariant::fromValue(m_value) : QVariant(); }

    // Sets the field from a stored value: a null value sets null; a value that cannot be
    // taken as T (text that is no number for a number field) also gives null.
    void setFromVariant(const QVariant& stored)
    {
        if (!stored.isValid() || stored.isNull()) {
            setNull();
            return;
        }
        std::optional<T> converted = convert(stored);
        if (converted)
            *this = std::move(*converted);
        else
            setNull();
    }

    bool operator==(const DbField& other) const
    {
        return m_state == other.m_state && (m_state != State::Value || m_value == other.m_value);
    }

private:
    enum class State { Unset, Null, Value };

    static bool isInteger(const QVariant& v)
    {
        switch (v.typeId()) {
        case QMetaType::Int: case QMetaType::UInt: case QMetaType::LongLong: case QMetaType::ULongLong:
            return true;
        default:
            return false;
        }
    }
    static bool isReal(const QVariant& v)
    {
        return v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float;
    }
    static std::optional<double> number(const QVariant& v)
    {
        if (isInteger(v) || isReal(v))
            return v.toDouble();
        if (v.typeId() == QMetaType::Bool)
            return v.toBool() ? 1.0 : 0.0;
        bool ok = false;
        const double parsed = v.toString().trimmed().toDouble(&ok);
        return ok && std::isfinite(parsed) ? std::optional<double>(parsed) : std::nullopt;
    }

    static std::optional<T> convert(const QVariant& v)
    {
        if constexpr (std::is_same_v<T, QString>) {
            return v.toString();
        } else if constexpr (std::is_same_v<T, qint64>) {
            if (isInteger(v))
                return v.toLongLong();
            bool ok = false;
            const qint64 parsed = v.toString().trimmed().toLongLong(&ok);
            if (ok && !isReal(v))
                return parsed;
            const auto n = number(v);
            return n ? std::optional<qint64>(std::llround(*n)) : std::nullopt;
        } else if constexpr (std::is_same_v<T, bool>) {
            if (v.typeId() == QMetaType::Bool)
                return v.toBool();
            if (!isInteger(v) && !isReal(v)) {
                const QString text = v.toString().trimmed().toLower();
                if (text == QLatin1String("true"))
                    return true;
                if (text == QLatin1String("false"))
                    return false;
            }
            const auto n = number(v);
            return n ? std::optional<bool>(*n != 0.0) : std::nullopt;
        } else {
            return number(v);
        }
    }

    State m_state = State::Unset;
    T m_value{};
};
