#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

// How dates and booleans are written into the database.
namespace dbformat {

// Job dates: "yyyy-MM-dd HH:mm:ss" in local time.
QString jobDateText(const QDateTime& time);
// History, job-group and transferred-item times: ISO 8601 local time with milliseconds
// ("2025-03-01T14:05:09.123").
QString isoText(const QDateTime& time);
// Parses an ISO 8601 text (with or without milliseconds or an offset); none when the text
// is empty or no date.
std::optional<QDateTime> parseIsoText(const QString& text);
// Booleans of job rows are the texts "true" and "false".
QString boolText(bool value);

} // namespace dbformat
