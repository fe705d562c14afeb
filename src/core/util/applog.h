#pragma once

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>

#include <deque>

// The application log: the latest entries, kept in memory for the log viewer.
enum class LogLevel { Debug, Info, Warning, Error, Verbose, Critical };

struct LogEntry {
    LogLevel level = LogLevel::Info;
    // When it was logged, in UTC.
    QDateTime time;
    QString message;
};

QString logLevelName(LogLevel level);

class AppLogger : public QObject {
    Q_OBJECT
public:
    static constexpr int kCapacity = 1000;

    explicit AppLogger(QObject* parent = nullptr);

    void add(LogLevel level, const QString& message);
    QList<LogEntry> entries() const;
    int size() const { return int(m_entries.size()); }
    void clear();

Q_SIGNALS:
    void entryAdded(const LogEntry& entry);
    void cleared();

private:
    std::deque<LogEntry> m_entries;
};

// Appends a message at the level named by `level` ("debug", "error", "warning", "info",
// "verbose", "critical"). Any other level is a programming error: it asserts in debug
// builds; otherwise an error line "Invalid log level: <level>" is written instead and
// false returned.
bool appLog(const QString& level, const QString& message);
void appLogDebug(const QString& message);
void appLogInfo(const QString& message);
void appLogWarning(const QString& message);
void appLogError(const QString& message);
