#pragma once

#include <QString>

#include <stdexcept>

// A failure of the local database: opening the file, a failing statement, a broken stored
// value. Operations that pass their failures to the caller throw it out of their task
// (co_await rethrows it); the message names what failed and ends with SQLite's own text.
class DatabaseError : public std::runtime_error {
public:
    // `sqliteCode`: SQLite's extended result code when SQLite reported the failure, else 0.
    explicit DatabaseError(const QString& message, int sqliteCode = 0)
        : std::runtime_error(message.toStdString()), m_sqliteCode(sqliteCode)
    {
    }
    QString message() const { return QString::fromStdString(what()); }
    int sqliteCode() const { return m_sqliteCode; }
    // SQLite found the file not to be a database, or its content damaged.
    bool isDamagedFile() const;

private:
    int m_sqliteCode;
};
