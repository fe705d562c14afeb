#pragma once

#include <QList>

// A schedule with its five fields parsed into sorted lists of distinct values. The
// day-level lists (days of the month, months, days of the week) allow every day when
// empty; an empty list of hours or minutes never fires. Days of the week count Sunday 0
// to Saturday 6. A day qualifies when its day of the month, its month and its weekday all
// match. Built by `schedule::parseSchedule` and `schedule::parseCronText`.
struct CronSchedule {
    QList<int> minutes;
    QList<int> hours;
    QList<int> daysOfMonth;
    QList<int> months;
    QList<int> daysOfWeek;

    bool operator==(const CronSchedule&) const = default;
};
