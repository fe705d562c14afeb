#pragma once

#include <QDate>
#include <QDateTime>

#include <optional>

// The start times a run history shows. Both ends empty means every run. A span of days
// runs from 00:00:00 of its first day to 23:59:59 (no fraction) of its last day, local time;
// the database compares these ends with the stored start times as ISO 8601 texts.
struct DateRange {
    std::optional<QDateTime> from;
    std::optional<QDateTime> to;

    bool isAll() const { return !from && !to; }
    bool operator==(const DateRange& other) const = default;

    static DateRange ofDays(QDate first, QDate last);
};

// The quick choices of the history window.
enum class HistoryPreset { today, yesterday, lastWeek, lastMonth };

// A first and a last calendar day, both included.
struct DaySpan {
    QDate first;
    QDate last;
    bool operator==(const DaySpan& other) const = default;
};

// The days a preset stands for, counted back from the local calendar day of `now` in whole
// calendar days (never in 24-hour steps, which miss or repeat a day next to a change to or
// from summer time): today; yesterday; seven days ago through today; thirty days ago through
// today.
DaySpan presetDays(HistoryPreset preset, const QDateTime& now);
