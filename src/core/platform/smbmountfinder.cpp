/*
 * Turns mount listing text into SmbMount values: parseOutput cuts it into lines and keeps, in
 * order, what parseLine accepts. findAllMounts does not go through this parser. No state is
 * shared, so the calls need no order.
 */
#include "platform/smbmountfinder.h"

#include "util/applog.h"


QString SmbMount::toString() const
{
    return QStringLiteral("SmbMount(remote: ") + remote + QStringLiteral(", local: ") + local
           + QStringLiteral(", mountedBy: ") + mountedBy + QStringLiteral(", options: [")
           + options.join(QStringLiteral(", ")) + QStringLiteral("])");
}

QCoro::Task<QList<SmbMount>> SmbMountFinder::findAllMounts()
{
    // Shares mounted here are not offered as local roots, so nothing is asked of the system.
    co_return QList<SmbMount>();
}

QList<SmbMount> SmbMountFinder::parseOutput(const QString& output)
{
    QList<SmbMount> mounts;
    for (const QString& line : output.trimmed().split(u'\n')) {
        // Splitting empty output still gives one empty string, which is dropped here.
        if (line.isEmpty())
            continue;
        if (std::optional<SmbMount> mount = parseLine(line))
            mounts.append(std::move(*mount));
    }
    return mounts;
}

std::optional<SmbMount> SmbMountFinder::parseLine(const QString& line)
{
    const QStringList parts = line.split(QStringLiteral(" on "));
    if (parts.size() < 2)
        return std::nullopt;
    const QString& rest = parts.at(1);
    const qsizetype open = rest.indexOf(QStringLiteral(" ("));
    if (open < 0)
        return std::nullopt;
    const qsizetype close = rest.lastIndexOf(u')');
    if (close < 0)
        return std::nullopt;
    // The options start two past `open`, after the space and the bracket; a last ')' before that
    // point would make the length below negative.
    if (close < open + 2) {
        appLogDebug(QStringLiteral("Error parsing line: ") + line + QStringLiteral(" - the options do not close"));
        return std::nullopt;
    }
    SmbMount mount;
    mount.remote = parts.at(0).trimmed();
    mount.local = rest.left(open).trimmed();
    const QString mountedBy = QStringLiteral("mounted by ");
    // For "/Volumes/s (smbfs, mounted by ann)", `open` is 10 and `close` 33, so 21 characters from
    // 12 give option "smbfs" and user "ann".
    for (const QString& item : rest.mid(open + 2, close - open - 2).split(QStringLiteral(", "))) {
        if (item.startsWith(mountedBy))
            mount.mountedBy = item.mid(mountedBy.size());
        else
            mount.options.append(item);
    }
    return mount;
}
