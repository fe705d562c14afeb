#pragma once

#include <QString>

// One active mount as rclone's mount list reports it ("Fs", "MountPoint").
struct MountPoint {
    QString fs;
    QString mountPoint;

    QString toString() const
    {
        return QStringLiteral("MountPoint(fs: ") + fs + QStringLiteral(", mountPoint: ") + mountPoint + u')';
    }
    bool operator==(const MountPoint&) const = default;
};
