#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

// ISO-8601 date-times as rclone and the job groups write them, to microsecond resolution.
namespace isodatetime {

// Microseconds since the epoch of "yyyy-MM-ddTHH:mm:ss" with an optional fraction of any
// length (digits beyond the sixth are dropped) and an optional zone ("Z", "+hh:mm", "+hhmm",
// "+hh"); without a zone the time is local. A space may stand for the "T". Anything else
// gives nothing.
std::optional<qint64> toEpochMicros(const QString& text);

// The local time as ISO-8601 text with milliseconds and without a zone.
QString localText(const QDateTime& time);

} // namespace isodatetime
