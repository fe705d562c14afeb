#pragma once

#include <QString>

#include <stdexcept>

// A failure of the local database: opening the file, a failing statement, a broken stored
// value. Operations that pass their failures to the caller throw it out of their task
// (co_await rethrows it); the message names what failed and ends with SQLite's own text.
class DatabaseError : public std::runtime_error {
public:
    explicit DatabaseError(const QString& message)
        : std::runtime_error(message.toStdString())
    {
    }
    QString message() const { return QString::fromStdString(what()); }
};
