/*
 * Finds the drive letters of a Windows rclone host and their free space, and reads the same facts
 * from text listings. The live probe asks the server about A: to Z: one after another, while the
 * parsers work on output already in hand. An empty drive letter marks a line that did not parse,
 * and absent free bytes mean the number is not known.
 */
#include "platform/windowsdrive.h"

#include "rclone/api.h"
#include "util/applog.h"

#include <QPointer>
#include <QRegularExpression>

namespace {

QString unquoted(QString field)
{
    return field.remove(u'"').trimmed();
}

QCoro::Task<QList<WindowsDrive>> probeRemoteHost()
{
    QList<WindowsDrive> drives;
    for (char16_t letter = u'A'; letter <= u'Z'; ++letter) {
        const QString name = QString(QChar(letter)) + u':';
        auto ask = API::fetchDiskUsage(name);
        const API::DiskUsageResult result = co_await std::move(ask);
        if (result.methodMissing) {
            appLogDebug(QStringLiteral("The rclone server has no disk usage method; no drive letters are known."));
            break;
        }
        // A letter without usage is no drive to report, but later letters may still exist, so the
        // probe goes on.
        if (!result.usage)
            continue;
        WindowsDrive drive;
        drive.driveLetter = name;
        // A drive that answers without a "Free" entry is still listed, with its free space unset.
        const auto free = result.usage->info().constFind(QStringLiteral("Free"));
        if (free != result.usage->info().constEnd())
            drive.freeSpace = *free;
        drives.append(drive);
    }
    co_return drives;
}

} // namespace

QString WindowsDrive::toString() const
{
    return QStringLiteral("DriveLetter: ") + driveLetter + QStringLiteral(", FreeSpace: ")
           + (freeSpace ? QString::number(*freeSpace) : QStringLiteral("null"));
}

// The line "C:","123","456" gives C: with 123 bytes free. The third field must be there but is not
// read; a free field that is no number leaves only freeSpace unset.
WindowsDrive WindowsDrive::parse(const QString& line)
{
    const QStringList fields = line.split(u',');
    WindowsDrive drive;
    if (fields.size() < 3)
        return drive;
    drive.driveLetter = unquoted(fields.at(0));
    bool ok = false;
    const qint64 free = unquoted(fields.at(1)).toLongLong(&ok);
    if (ok)
        drive.freeSpace = free;
    return drive;
}

QList<WindowsDrive> WindowsDrive::parseReport(const QString& output)
{
    QStringList lines;
    for (const QString& line : output.split(u'\n')) {
        if (const QString trimmed = line.trimmed(); !trimmed.isEmpty())
            lines.append(trimmed);
    }
    QList<WindowsDrive> drives;
    // Blank lines are already gone, so index 0 is the header even when the output starts with
    // empty lines.
    for (qsizetype i = 1; i < lines.size(); ++i) {
        WindowsDrive drive = parse(lines.at(i));
        if (!drive.driveLetter.isEmpty())
            drives.append(std::move(drive));
    }
    return drives;
}

std::optional<qint64> WindowsDrive::parseDirFreeBytes(const QString& output)
{
    static const QRegularExpression count(QStringLiteral("([\\d,]+)\\s+bytes free"));
    const QStringList lines = output.split(u'\n');
    // Searched from the end, as the total stands last: "2 Dir(s)  12,345 bytes free" gives 12345.
    // A number too large for 64 bits gives none instead of an earlier line's count.
    for (auto line = lines.crbegin(); line != lines.crend(); ++line) {
        if (!line->contains(QStringLiteral("bytes free")))
            continue;
        const QRegularExpressionMatch match = count.match(*line);
        if (!match.hasMatch())
            continue;
        bool ok = false;
        const qint64 free = match.captured(1).remove(u',').toLongLong(&ok);
        return ok ? std::optional<qint64>(free) : std::nullopt;
    }
    return std::nullopt;
}

QCoro::Task<QList<WindowsDrive>> WindowsDrive::getDrives(bool isThisMachine)
{
    if (isThisMachine)
        co_return QList<WindowsDrive>();  // this machine's disks all lie below "/"
    auto probe = probeRemoteHost();
    co_return co_await std::move(probe);
}
