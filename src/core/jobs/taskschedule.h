#pragma once

#include <QString>

#include <optional>

// The schedule of one saved job as the scheduler registers it: whether it is on, and the
// five cron fields with an empty field as "*" and a whole-field stepped range written out.
struct TaskSchedule {
    bool enableScheduling = false;
    QString minutes;
    QString hours;
    QString daysOfWeek;
    QString daysOfMonth;
    QString months;

    bool operator==(const TaskSchedule&) const = default;

    // The schedule of a job's `configJson`; none when the text is empty, and none (with a
    // warning in the application log) when the document or one of its schedule values is
    // unusable or a field the schedule rule refuses, so that a damaged document never turns
    // into "every minute".
    static std::optional<TaskSchedule> fromConfigJson(const QString& configJson);

    // Minute, hour, day of month, month and day of week joined by single blanks, as
    // `schedule::parseCronText` reads it.
    QString cronText() const;
};
