#pragma once

#include <QString>

#include <optional>
#include <utility>

// The outcome of reading a record from outside data (an rclone reply, a stored text):
// either the value, or a message that says what did not fit. Never throws.
//
//     const auto stats = StatsItem::fromJson(object);
//     if (!stats)
//         appLogError(stats.error());
//     else
//         use(*stats);
template <typename T>
class ParseResult {
public:
    static ParseResult success(T value)
    {
        ParseResult result;
        result.m_value = std::move(value);
        return result;
    }
    static ParseResult failure(QString error)
    {
        ParseResult result;
        result.m_error = std::move(error);
        return result;
    }

    bool ok() const { return m_value.has_value(); }
    explicit operator bool() const { return ok(); }

    // Only valid when ok().
    const T& value() const { return *m_value; }
    const T& operator*() const { return *m_value; }
    const T* operator->() const { return &*m_value; }
    T valueOr(T fallback) const { return m_value ? *m_value : std::move(fallback); }

    // Empty when ok().
    const QString& error() const { return m_error; }

private:
    ParseResult() = default;

    std::optional<T> m_value;
    QString m_error;
};
