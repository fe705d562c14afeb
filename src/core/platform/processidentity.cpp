/*
 * Tells a process from a later one that was given the same id, by joining the boot id to the start
 * time the kernel reports. The caller keeps the mark from startMark() and later hands it to
 * runs(), which computes it again and compares. carrying() searches environments and uses the same
 * mark to leave out processes that have ended.
 */
#include "platform/processidentity.h"

#include <QDir>
#include <QFile>

#include <algorithm>

#include <unistd.h>

namespace processidentity {

namespace {

// Gives empty bytes when the file cannot be opened, which startMark() turns into an empty mark.
QByteArray readSmall(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.read(4096);
}

} // namespace

QString startMark(qint64 pid, const QString& processFolder)
{
    if (pid <= 0)
        return {};
    const QByteArray boot = readSmall(processFolder + QStringLiteral("/sys/kernel/random/boot_id")).trimmed();
    const QByteArray stat = readSmall(processFolder + u'/' + QString::number(pid) + QStringLiteral("/stat"));
    // "pid (name) state ppid ...": the name may hold blanks and parentheses, so the fields
    // are counted from the last ")". The state is the first of them, the start time the 20th.
    const qsizetype close = stat.lastIndexOf(')');
    if (boot.isEmpty() || close < 0)
        return {};
    const QList<QByteArray> fields = stat.mid(close + 1).simplified().split(' ');
    constexpr qsizetype kState = 0;
    // Counted from zero after the name: in "42 (a) b) S 1 ..." the field 0 is "S" and the field 1
    // is the parent's id.
    constexpr qsizetype kStartTime = 19;
    if (fields.size() <= kStartTime)
        return {};
    const QByteArray state = fields.at(kState);
    // Ended, only its exit status left for its parent to collect.
    if (state == "Z" || state == "X" || state == "x")
        return {};
    bool ok = false;
    const qulonglong started = fields.at(kStartTime).toULongLong(&ok);
    if (!ok)
        return {};
    return QString::fromLatin1(boot) + u'/' + QString::number(started);
}

bool runs(qint64 pid, const QString& mark, const QString& processFolder)
{
    // An ended process yields an empty mark, so without the first test an empty `mark` would count
    // as running.
    return !mark.isEmpty() && startMark(pid, processFolder) == mark;
}

QList<qint64> carrying(const QList<QByteArray>& entries, const std::optional<QList<qint64>>& candidates,
                       const QString& processFolder)
{
    QList<qint64> pids;
    // With no entries the all_of below would hold for every process.
    if (entries.isEmpty())
        return pids;
    if (candidates) {
        pids = *candidates;
    } else {
        // The folder also holds entries that are no processes, such as "sys"; only numeric names
        // count.
        for (const QString& entry : QDir(processFolder).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            bool numeric = false;
            const qint64 pid = entry.toLongLong(&numeric);
            if (numeric && pid > 0)
                pids.append(pid);
        }
    }
    QList<qint64> found;
    for (const qint64 pid : std::as_const(pids)) {
        QFile file(processFolder + u'/' + QString::number(pid) + QStringLiteral("/environ"));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        // Entries are separated by null bytes and compared whole, so "A=1" does not match "A=12".
        const QList<QByteArray> environment = file.readAll().split('\0');
        if (std::all_of(entries.cbegin(), entries.cend(),
                        [&environment](const QByteArray& wanted) { return environment.contains(wanted); })
            && !startMark(pid, processFolder).isEmpty())
            found.append(pid);
    }
    return found;
}

qint64 currentPid()
{
    return qint64(::getpid());
}

} // namespace processidentity
