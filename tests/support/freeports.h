#pragma once

#include "connections/embeddedrclonelauncher.h"

#include <QRandomGenerator>

// A start of a port range that nothing else is likely to use, with its first ports free: the
// embedded rclone of a test starts there, away from the default port and from other tests.
inline int freshPortRange()
{
    for (;;) {
        const int base = 20000 + int(QRandomGenerator::system()->bounded(30000));
        bool free = true;
        for (int port = base; port < base + 6 && free; ++port)
            free = !EmbeddedRcloneLauncher::isPortInUse(port);
        if (free)
            return base;
    }
}
