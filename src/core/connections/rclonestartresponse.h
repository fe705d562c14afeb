#pragma once

#include <QString>

// The outcome of starting the embedded rclone: whether its server runs, and a text for the user.
struct RcloneStartResponse {
    bool success = false;
    QString message;

    bool operator==(const RcloneStartResponse&) const = default;
};
