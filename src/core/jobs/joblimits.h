#pragma once

#include "rclone/syncoptions.h"

#include <QString>

#include <optional>

// The limits of a job (the largest file, the oldest file, the deepest folder) as rclone takes
// them. A job stores each limit as typed; one that is switched on reaches rclone only in a
// form rclone takes, otherwise the run is refused with the reason before anything is sent.
namespace joblimits {

// The largest file size as it goes to rclone, which gets it with "M" added (megabytes): the
// text without its surrounding blanks when it is a number, digits with an optional fractional
// part ("500", "1.5", ".5"); none for anything else (a unit, a sign, a pattern, nothing).
std::optional<QString> megabytes(const QString& text);

// Why `text` is refused as the largest file size, naming the field as the job dialog shows it.
QString sizeRefusal(const QString& text);

// Sets the limits of `options` from a job's texts (none: the limit is off). None when every
// limit given is one rclone takes; otherwise why not, naming the limit.
std::optional<QString> apply(SyncOptions& options, const std::optional<QString>& maxAge,
                             const std::optional<QString>& maxDepth, const std::optional<QString>& maxSize);

} // namespace joblimits
