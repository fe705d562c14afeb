/*
 * Decides whether the driver that mounting needs is present, by looking for files on disk without
 * loading or running them. checkDriver picks the probe from the given system name and turns its
 * yes or no into a Check value.
 */
#include "mounts/mountdriver.h"

#include "util/applog.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace mountdriver {

namespace {

// macFUSE's library in /usr/local/lib, else FUSE-T's support folder.
bool isMacFuseInstalled()
{
    const QDir libraries(QStringLiteral("/usr/local/lib"));
    if (!libraries.exists()) {
        appLogDebug(QStringLiteral("Error checking macfuse installation: /usr/local/lib cannot be listed"));
    } else {
        // QDir::System also lists symlinks whose target is gone, so a dangling
        // "libosxfuse.2.dylib" still counts.
        for (const QString& name : libraries.entryList(QDir::Files | QDir::System)) {
            if (name.contains(QLatin1String("libosxfuse")) && name.endsWith(QLatin1String(".dylib")))
                return true;
        }
    }
    // Reached even when /usr/local/lib is absent, so FUSE-T alone is enough.
    return QFileInfo(QStringLiteral("/Library/Application Support/fuse-t")).isDir();
}

} // namespace

bool isFuseInstalled(const QStringList& searchPaths)
{
    // Either helper will do; with empty searchPaths, Qt looks in PATH.
    for (const QString& helper : {QStringLiteral("fusermount3"), QStringLiteral("fusermount")}) {
        if (!QStandardPaths::findExecutable(helper, searchPaths).isEmpty())
            return true;
    }
    return false;
}

Check checkDriver(const QString& os, const QStringList& searchPaths)
{
    if (os == QLatin1String("windows")) {
        // This machine has no Windows registry to hold WinFsp's launcher service.
        appLogDebug(QStringLiteral("Error checking WinFSP installation: no Windows registry on this machine"));
        return Check::winFspMissing;
    }
    if (os == QLatin1String("macos"))
        return isMacFuseInstalled() ? Check::installed : Check::macFuseMissing;
    if (os == QLatin1String("linux"))
        return isFuseInstalled(searchPaths) ? Check::installed : Check::fuseMissing;
    // Names compare case-sensitively, so "Linux" ends here too.
    return Check::unsupported;
}

} // namespace mountdriver
