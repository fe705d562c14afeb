#pragma once

#include "rclone/modtime.h"

#include <QString>

#include <optional>

// The part of one listing entry that a folder comparison keeps: a comparison of large
// trees holds one per entry on each side.
struct CompactFileItem {
    QString id;          // the listing ID, else the entry's path
    QString name;        // in a folder row: the folder's path below the compared root
    bool isDir = false;
    qint64 Size = -1;    // as listed (folders: -1)
    ModTime modTime;
    QString path;        // from the remote's root
    QString parentPath;  // the folder whose listing gave the entry, as it was asked for
    std::optional<QString> hash;  // the first value of the entry's hashes, if it had any

    bool operator==(const CompactFileItem&) const = default;
};
