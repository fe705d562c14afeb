#pragma once

// Why the application ends the embedded rclone while jobs may run on it: a restart (from the
// settings, the restart after a self-update, a window's request) starts another one at
// once; a quit leaves none. A job that had not ended by then ends with the reason.
enum class RcloneEnding { none, restart, quit };
