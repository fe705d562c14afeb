/*
 * Finds the documents folder and tries to create it.
 */
#include "util/defaultfolders.h"

#include "util/applog.h"

#include <QDir>
#include <QStandardPaths>

QString getDefaultLogFolderPath()
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (folder.isEmpty())
        folder = QDir::homePath() + QStringLiteral("/Documents");
    // A failure is only logged: the path is returned anyway, so callers may get a folder that does
    // not exist.
    if (!QDir().mkpath(folder))
        appLogWarning(QStringLiteral("Failed to create the default log folder: ") + folder);
    return folder;
}
