#pragma once

#include <QString>

class QSettings;

// The launch settings of the embedded rclone as stored in the preference store.
struct RcloneSettings {
    bool logEnabled = false;
    // Only while logging: the log folder joined with the log file name; empty otherwise.
    QString logFilePath;
    // Only while logging: the stored title of the level ("NOTICE"); empty otherwise.
    QString logLevel;
    QString globalFlags = QStringLiteral("--s3-directory-markers");
    QString configPath;
    QString rclonePath;

    bool operator==(const RcloneSettings&) const = default;
};

// Reads the launch settings; a missing value takes its default, a malformed one too (with a
// log line).
RcloneSettings loadRcloneSettings(QSettings& store);
