/*
 * Turns calendar days into a range of local times, and a history preset into its first and last
 * day.
 */
#include "jobs/daterange.h"

#include <QTime>

DateRange DateRange::ofDays(QDate first, QDate last)
{
    return DateRange{QDateTime(first, QTime(0, 0, 0)), QDateTime(last, QTime(23, 59, 59))};
}

DaySpan presetDays(HistoryPreset preset, const QDateTime& now)
{
    const QDate today = now.toLocalTime().date();
    switch (preset) {
    case HistoryPreset::today:
        return {today, today};
    case HistoryPreset::yesterday:
        return {today.addDays(-1), today.addDays(-1)};
    case HistoryPreset::lastWeek:
        // Both ends count, so on 10 March this is 3 to 10 March, eight days.
        return {today.addDays(-7), today};
    case HistoryPreset::lastMonth:
        return {today.addDays(-30), today};
    }
    return {today, today};
}
