/*
 * Tells whether a folder is a FUSE mount and whether that mount has lost its connection, and
 * unmounts it with the fusermount helper. The mount table is the authority: isOrphaned consults it
 * before touching the folder, and unmount judges success by it, not by the helper's exit code
 * alone. Helper runs are limited in time, and a failed one is logged and reported as false.
 */
#include "platform/fusemounts.h"

#include "util/applog.h"
#include "util/boundedprocess.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <cerrno>
#include <sys/stat.h>

namespace fusemounts {

namespace {

constexpr int kHelperWaitMs = 10000;

// The mount table writes blanks, tabs, line feeds and backslashes of a path as octal escapes.
QString unescaped(const QByteArray& field)
{
    QByteArray path;
    path.reserve(field.size());
    for (qsizetype i = 0; i < field.size(); ++i) {
        // My\040Disk becomes "My Disk", as octal 040 is 32, the blank. A backslash that starts no
        // octal number is kept as it stands.
        if (field.at(i) == '\\' && i + 3 < field.size()) {
            bool ok = false;
            const int code = field.mid(i + 1, 3).toInt(&ok, 8);
            if (ok) {
                path.append(char(code));
                i += 3;
                continue;
            }
        }
        path.append(field.at(i));
    }
    // Decoded only once all bytes are together, so a multi-byte character is not split.
    return QString::fromLocal8Bit(path);
}

QString helper()
{
    for (const QString& name : {QStringLiteral("fusermount3"), QStringLiteral("fusermount")}) {
        const QString found = QStandardPaths::findExecutable(name);
        if (!found.isEmpty())
            return found;
    }
    return {};
}

QCoro::Task<bool> runHelper(QString program, QStringList arguments)
{
    boundedprocess::Options options;
    options.timeout = std::chrono::milliseconds(kHelperWaitMs);
    options.mergeChannels = true;
    auto run = boundedprocess::run(program, arguments, options);
    const boundedprocess::Result result = co_await std::move(run);
    if (!result.ran) {
        appLogInfo(program + QStringLiteral(" ") + arguments.join(u' ') + QStringLiteral(": ") + result.errorText);
        co_return false;
    }
    if (result.exitCode != 0) {
        appLogInfo(program + QStringLiteral(" ") + arguments.join(u' ') + QStringLiteral(": ")
                   + QString::fromLocal8Bit(result.out).trimmed());
        co_return false;
    }
    co_return true;
}

} // namespace

bool isMountPoint(const QString& folder, const QString& mountInfo)
{
    QFile table(mountInfo);
    if (!table.open(QIODevice::ReadOnly))
        return false;
    // Drops a trailing slash, which the table does not have: /mnt/x/ is looked up as /mnt/x. Links
    // are not resolved.
    const QString wanted = QDir::cleanPath(folder);
    // "id parent major:minor root mount-point options [optional fields] - type source options"
    for (const QByteArray& line : table.readAll().split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        // The number of optional fields varies, so the type is found from the "-" separator; the
        // mount point is field 4, counting from 0.
        const qsizetype separator = fields.indexOf(QByteArrayLiteral("-"));
        if (fields.size() < 5 || separator < 5 || separator + 1 >= fields.size())
            continue;
        const QByteArray& type = fields.at(separator + 1);
        if (!type.startsWith("fuse"))
            continue;
        if (unescaped(fields.at(4)) == wanted)
            return true;
    }
    return false;
}

bool isOrphaned(const QString& folder)
{
    if (!isMountPoint(folder))
        return false;
    struct stat info {};
    // errno is read only after stat failed, when it is meaningful; ENOTCONN is what a FUSE mount
    // gives once its serving process is gone.
    return ::stat(QFile::encodeName(folder).constData(), &info) != 0 && errno == ENOTCONN;
}

QCoro::Task<bool> unmount(QString folder)
{
    const QString program = helper();
    if (program.isEmpty()) {
        appLogWarning(QStringLiteral("Cannot unmount ") + folder + QStringLiteral(": neither fusermount3 nor fusermount is installed"));
        // Without a helper nothing can be undone, yet a folder that is not mounted already counts
        // as done.
        co_return !isMountPoint(folder);
    }
    auto plain = runHelper(program, {QStringLiteral("-u"), folder});
    if (co_await std::move(plain) && !isMountPoint(folder))
        co_return true;
    // Still in use (a shell whose working folder is inside, an open file): detached now, freed
    // once the last user lets go.
    auto lazy = runHelper(program, {QStringLiteral("-u"), QStringLiteral("-z"), folder});
    // The helper's answer is ignored, as the table decides below.
    co_await std::move(lazy);
    co_return !isMountPoint(folder);
}

} // namespace fusemounts
