#pragma once

#include "connections/embeddedrclonelauncher.h"

#include <QFile>
#include <QRandomGenerator>

#include <algorithm>

// The lowest port of the kernel's range for the local end of outgoing connections (and of
// listeners on port 0): a port in it can be taken by any connection at any moment.
inline int ephemeralPortsFrom()
{
    QFile range(QStringLiteral("/proc/sys/net/ipv4/ip_local_port_range"));
    bool read = false;
    int low = 0;
    if (range.open(QIODevice::ReadOnly))
        low = QString::fromLatin1(range.readAll()).simplified().section(u' ', 0, 0).toInt(&read);
    return read && low > 0 ? low : 32768;
}

// A start of a port range that nothing else is likely to use, with its first ports free: the
// embedded rclone of a test starts there, away from the default ports (rclone's 5572, the
// inter-window 13542), from other tests and below the kernel's range for outgoing connections.
inline int freshPortRange()
{
    constexpr int kLowest = 14000;
    constexpr int kSpan = 6;
    const int top = std::max(kLowest + 1000, ephemeralPortsFrom()) - kSpan;
    for (;;) {
        const int base = kLowest + int(QRandomGenerator::system()->bounded(top - kLowest));
        bool free = true;
        for (int port = base; port < base + kSpan && free; ++port)
            free = !EmbeddedRcloneLauncher::isPortInUse(port);
        if (free)
            return base;
    }
}
