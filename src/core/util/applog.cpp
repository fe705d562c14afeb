/*
 * Keeps the application's messages in a bounded in-memory queue and tells listeners about each
 * change by signal. The free functions all go through the one logger from Global::logger(); appLog
 * first turns a level name into a LogLevel, the others pass theirs directly. Nothing here locks,
 * so calls must not overlap across threads.
 */
#include "util/applog.h"

#include "util/global.h"

QString logLevelName(LogLevel level)
{
    switch (level) {
    case LogLevel::Debug: return QStringLiteral("debug");
    case LogLevel::Info: return QStringLiteral("info");
    case LogLevel::Warning: return QStringLiteral("warning");
    case LogLevel::Error: return QStringLiteral("error");
    case LogLevel::Verbose: return QStringLiteral("verbose");
    case LogLevel::Critical: return QStringLiteral("critical");
    }
    // Reached only by a value outside the enum, such as one cast from a number; it then counts as
    // an error.
    return QStringLiteral("error");
}

AppLogger::AppLogger(QObject* parent)
    : QObject(parent)
{
}

void AppLogger::add(LogLevel level, const QString& message)
{
    // In UTC: the local time would read the time zone again for every line.
    LogEntry entry{level, QDateTime::currentDateTimeUtc(), message};
    // Making room before the append keeps the queue at kCapacity at most: the 1001st message
    // pushes out the first.
    if (int(m_entries.size()) >= kCapacity)
        m_entries.pop_front();
    m_entries.push_back(entry);
    // Sent after the entry is stored, so a directly connected slot that reads entries() already
    // finds it there.
    Q_EMIT entryAdded(entry);
}

QList<LogEntry> AppLogger::entries() const
{
    // A copy, oldest first; later add() or clear() calls do not change it.
    return QList<LogEntry>(m_entries.begin(), m_entries.end());
}

void AppLogger::clear()
{
    m_entries.clear();
    Q_EMIT cleared();
}

static std::optional<LogLevel> parseLevel(const QString& level)
{
    // Built once, on the first call. The lookup is exact and case-sensitive, so "Error" or "warn"
    // gives nullopt.
    static const QHash<QString, LogLevel> levels{
        {QStringLiteral("debug"), LogLevel::Debug},     {QStringLiteral("info"), LogLevel::Info},
        {QStringLiteral("warning"), LogLevel::Warning}, {QStringLiteral("error"), LogLevel::Error},
        {QStringLiteral("verbose"), LogLevel::Verbose}, {QStringLiteral("critical"), LogLevel::Critical},
    };
    auto it = levels.constFind(level);
    if (it == levels.constEnd())
        return std::nullopt;
    return *it;
}

bool appLog(const QString& level, const QString& message)
{
    const auto parsed = parseLevel(level);
    if (!parsed) {
        Q_ASSERT_X(false, "appLog", qPrintable(QStringLiteral("Invalid log level: ") + level));
        Global::logger()->add(LogLevel::Error, QStringLiteral("Invalid log level: ") + level);
        return false;
    }
    Global::logger()->add(*parsed, message);
    return true;
}

void appLogDebug(const QString& message) { Global::logger()->add(LogLevel::Debug, message); }
void appLogInfo(const QString& message) { Global::logger()->add(LogLevel::Info, message); }
void appLogWarning(const QString& message) { Global::logger()->add(LogLevel::Warning, message); }
void appLogError(const QString& message) { Global::logger()->add(LogLevel::Error, message); }
