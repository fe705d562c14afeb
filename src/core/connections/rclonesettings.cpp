/*
 * Fills a RcloneSettings from the preference store through two small readers, one for switches and
 * one for texts. The log keys are looked at only while the log switch is on, which leaves the log
 * path and level empty otherwise.
 */
#include "connections/rclonesettings.h"

#include "util/applog.h"
#include "util/defaultfolders.h"

#include <QDir>
#include <QSettings>

namespace {

bool readBool(QSettings& store, const QString& key, bool fallback)
{
    const QVariant stored = store.value(key);
    if (!stored.isValid())
        return fallback;
    // Comparing as trimmed lower-case text accepts a stored boolean as well as a string: " TRUE "
    // and "1" give true, "0" gives false, and "yes" falls through to the warning.
    const QString text = stored.toString().trimmed().toLower();
    if (text == QLatin1String("true") || text == QLatin1String("1"))
        return true;
    if (text == QLatin1String("false") || text == QLatin1String("0"))
        return false;
    appLogWarning(QStringLiteral("Ignoring the malformed stored setting ") + key + QStringLiteral("; using its default"));
    return fallback;
}

QString readText(QSettings& store, const QString& key, const QString& fallback = {})
{
    const QVariant stored = store.value(key);
    // Only a missing value gives way to the fallback; a stored empty text comes back empty.
    return stored.isValid() ? stored.toString() : fallback;
}

} // namespace

RcloneSettings loadRcloneSettings(QSettings& store)
{
    RcloneSettings settings;
    settings.logEnabled = readBool(store, QStringLiteral("kvora.rcloneLogEnabled"), false);
    if (settings.logEnabled) {
        QString folder = readText(store, QStringLiteral("kvora.rcloneLogFolder"));
        // This covers a folder stored as an empty text as well as a missing one.
        if (folder.isEmpty())
            folder = getDefaultLogFolderPath();
        const QString fileName = readText(store, QStringLiteral("kvora.rcloneLogFileName"), QStringLiteral("rclone.log"));
        settings.logFilePath = QDir(folder).filePath(fileName);
        settings.logLevel = readText(store, QStringLiteral("kvora.rcloneLogLevel"));
    }
    settings.globalFlags = readText(store, QStringLiteral("kvora.rcloneGlobalFlags"), settings.globalFlags);
    settings.configPath = readText(store, QStringLiteral("kvora.rcloneConfigLocation"));
    settings.rclonePath = readText(store, QStringLiteral("kvora.rcloneLocation"));
    return settings;
}
