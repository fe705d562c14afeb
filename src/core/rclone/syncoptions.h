#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// The transfer settings of rclone's copy, sync, bisync and move jobs and of the command runs
// that mirror them. The defaults are those of an explorer copy; the job runner fills every
// field from the saved job. Limits that are not given are left out of the request.
struct SyncOptions {
    int transfers = 4;
    int checkers = 8;
    int multiThreadStreams = 4;
    int retries = 3;
    bool checkSum = false;
    std::optional<int> maxDepth;          // folder levels below the source
    std::optional<QString> maxAge;        // rclone's duration text, such as "2d"
    std::optional<QString> maxSize;       // megabytes, as typed; "M" is added when sent
    std::optional<QStringList> excludeRule;
    // One-way sync, bisync and their command runs only (a copy always creates empty folders).
    bool createEmptySrcDirs = true;
    // bisync only.
    bool force = false;
    bool resync = false;

    bool operator==(const SyncOptions&) const = default;
};
