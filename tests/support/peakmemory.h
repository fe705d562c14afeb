#pragma once

#include <QByteArray>
#include <QFile>

// The most memory this process has held in RAM, from the kernel's account (Linux): reset
// the mark, do the work, read the mark. A test compares it with the resident size before.
namespace peakmemory {

// Bytes of one "<name>: <n> kB" line of /proc/self/status; -1 when absent.
inline qint64 statusValue(const QByteArray& name)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray prefix = name + ':';
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(prefix))
            return line.mid(name.size() + 1).trimmed().split(' ').value(0).toLongLong() * 1024;
    }
    return -1;
}

// Sets the high-water mark back to the resident size now; false when the kernel refused.
inline bool reset()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    return clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
}

inline qint64 resident() { return statusValue("VmRSS"); }
inline qint64 peak() { return statusValue("VmHWM"); }

} // namespace peakmemory
