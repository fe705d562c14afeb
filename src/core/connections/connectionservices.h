#pragma once

#include "telemetry/usagedatacollector.h"

#include <QString>

#include <functional>

#include <qcoro/qcorotask.h>

// What selecting a connection sets in motion in services outside the connection controller.
// The composition root registers the real services; each member left empty keeps its
// harmless default (see ConnectionController::setServices).
struct ConnectionServices {
    // Reloads the remote registry from the selected connection; true when the reload
    // completed (a server that does not answer still completes it, with an empty registry).
    // Default: completes at once with true.
    std::function<QCoro::Task<bool>()> reloadRemotes;
    // Re-registers the schedules of the selected connection's jobs. Default: nothing.
    std::function<QCoro::Task<void>()> rescheduleTasks;
    // Reloads rclone's provider list; started, never waited for. Default: nothing.
    std::function<void()> reloadProviders;
    // Reloads the mount options; started, never waited for. Default: nothing.
    std::function<void()> reloadMountOptions;
    // Records a usage event. Default: nothing.
    std::function<void(QString event, UsageParameters parameters)> logUsageEvent;
};
