#pragma once

#include <QList>
#include <QString>

// One command of rclone's own help listing.
struct RcloneCommand {
    QString name;
    QString description;

    // The commands between the line "Available commands:" (any case) and the closing line
    // that starts with: Use "rclone
    static QList<RcloneCommand> parseHelp(const QString& helpOutput);
    bool operator==(const RcloneCommand&) const = default;
};
