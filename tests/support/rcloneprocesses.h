#pragma once

// The rclone processes a test looks for in /proc: those of a HOME (the application run as a
// process of its own with a fresh HOME starts its rclone there), and those this test process
// started itself. Zombies do not count.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QList>
#include <QString>

#include <functional>

#include <unistd.h>

namespace rcloneprocesses {

// The rclone processes (not zombies) for which `wanted` holds, given their pid, the fields of
// /proc/<pid>/stat after the command name, and their environment.
inline QList<qint64> find(const std::function<bool(qint64 pid, const QList<QByteArray>& stat,
                                                   const QList<QByteArray>& environment)>& wanted)
{
    QList<qint64> found;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        bool numeric = false;
        const qint64 pid = entry.toLongLong(&numeric);
        if (!numeric)
            continue;
        QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
        if (!comm.open(QIODevice::ReadOnly) || comm.readAll().trimmed() != "rclone")
            continue;
        QFile statFile(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!statFile.open(QIODevice::ReadOnly))
            continue;
        const QByteArray text = statFile.readAll();
        const qsizetype close = text.lastIndexOf(')');
        if (close < 0)
            continue;
        // State, parent, ...
        const QList<QByteArray> stat = text.mid(close + 2).split(' ');
        if (stat.value(0) == "Z" || stat.value(0) == "X")
            continue;
        QFile environ(QStringLiteral("/proc/%1/environ").arg(pid));
        const QList<QByteArray> environment =
            environ.open(QIODevice::ReadOnly) ? environ.readAll().split('\0') : QList<QByteArray>();
        if (wanted(pid, stat, environment))
            found.append(pid);
    }
    return found;
}

// The rclone processes whose environment holds HOME=`home`.
inline QList<qint64> ofHome(const QString& home)
{
    const QByteArray needle = "HOME=" + home.toUtf8();
    return find([&needle](qint64, const QList<QByteArray>&, const QList<QByteArray>& environment) {
        return environment.contains(needle);
    });
}

// The rclone processes this test process started (its children).
inline QList<qint64> children()
{
    const QByteArray self = QByteArray::number(qint64(::getpid()));
    return find([&self](qint64, const QList<QByteArray>& stat, const QList<QByteArray>&) { return stat.value(1) == self; });
}

} // namespace rcloneprocesses
