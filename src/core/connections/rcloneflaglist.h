#pragma once

#include "connections/rclonelaunchflags.h"

#include <QString>

#include <qcoro/qcorotask.h>

// Which flags an rclone executable takes, as its `rclone help flags` says, kept between runs.
//
// Running the list costs rclone's start-up, about half a second of processor time, on every
// start of the embedded rclone: the list read is kept for the executable's path, size and
// time in a file of its own beside the preference file (the owner's only), never in the
// preference file, which every run rewrites. Only a list of rclone's size is kept (at most
// kMostKeptFlags flags, kMostKeptSize bytes): a larger one serves the start that read it and
// the next start reads the list again.
namespace rcloneflaglist {

// rclone lists some 640 flags, some 22 KB in the kept form.
inline constexpr qsizetype kMostKeptFlags = 5000;
inline constexpr qsizetype kMostKeptSize = 256 * 1024;

struct Reading {
    RcloneFlagKinds kinds;  // empty: no plausible list could be read
    // The kinds come from the kept list, not from running the executable now: a list that a
    // program printed once may not be what it prints now (the same file can start another
    // program), so an outcome that rests on it is checked by reading the list again.
    bool kept = false;
};

// The file beside the preference file that keeps the list.
QString filePath();

// The kinds of `executable`'s flags: the kept list when it is the one of this executable's
// path, size and time and `again` is false, otherwise the list read by running the
// executable (bounded in time and size; believed only as RcloneFlagKinds::fromHelp says),
// which is then kept, or forgotten when it is no plausible list.
QCoro::Task<Reading> read(QString executable, bool again = false);

} // namespace rcloneflaglist
