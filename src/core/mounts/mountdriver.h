#pragma once

#include <QString>
#include <QStringList>

// Whether the driver that mounts need is installed on this machine, for the host system the
// selected rclone reports (the check only means something for the embedded rclone, whose
// host is this machine).
namespace mountdriver {

enum class Check {
    installed,
    winFspMissing,   // a Windows host without WinFsp
    macFuseMissing,  // a macOS host without macFUSE or FUSE-T
    fuseMissing,     // a Linux host without fusermount3 or fusermount
    unsupported,     // a host system that cannot mount
};

// `os` is the selected connection's system ("windows", "macos", "linux", ...). On Linux the
// FUSE helpers are looked up in `searchPaths`, or on PATH when none are given.
Check checkDriver(const QString& os, const QStringList& searchPaths = {});

// Whether fusermount3 or fusermount can be found.
bool isFuseInstalled(const QStringList& searchPaths = {});

} // namespace mountdriver
