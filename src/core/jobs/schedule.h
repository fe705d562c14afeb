#pragma once

#include "jobs/cronschedule.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

// Schedule calculations: the run times a job's five schedule fields yield, and whether a
// given minute is one of them. The run-time walk and the minute matcher share one rule, so
// what the preview lists is what fires. Both work in the time zone of the date-time they are
// given: pass "now" in the zone to compute for (the local zone in the application).
namespace schedule {

// The field's values as a sorted list of distinct ints. An empty field gives every value
// from min to max; otherwise the field is a comma-separated list of numbers, ranges a-b and
// stepped ranges a-b/s (values are not compared with min and max). A part that is not such
// a number or range, a step below 1, or a number above 9999 gives no value and `error`.
std::optional<QList<int>> parseField(const QString& field, int min, int max, QString* error = nullptr);

// The five fields in the order the job document names them. An empty days-of-month field
// means any day.
std::optional<CronSchedule> parseSchedule(const QString& minutes, const QString& hours, const QString& daysOfWeek,
                                          const QString& daysOfMonth, const QString& months,
                                          QString* error = nullptr);

// Cron text: minute, hour, day of month, month and day of week joined by single blanks;
// a field is "*" (every value) or a list as parseField reads it. An empty field is refused.
std::optional<CronSchedule> parseCronText(const QString& text, QString* error = nullptr);

// The field with a whole-field stepped range (a-b/c, c > 0) written out as a list; any
// other field comes back unchanged. "10-5/2" gives an empty text.
QString expandRange(const QString& field);

// Whether the day qualifies: its day of the month, month and weekday all match.
bool dayMatches(const CronSchedule& schedule, const QDate& day);

// Whether the minute of `time` (seconds ignored) is a run time of the schedule. A wall-clock
// minute that occurs twice when the clocks are set back fires on its first occurrence only.
bool matches(const CronSchedule& schedule, const QDateTime& time);

// The run times from `now` on, ascending, in `now`'s time zone: whole calendar days are
// walked (at most 1200 months ahead), so a clock change neither skips nor repeats a day; a
// wall-clock time that does not exist on a day (clocks set forward) is left out. The walk
// ends when the times cover `wantedMonths` distinct months, each complete, or as soon as
// `limit` times (when above 0) are listed.
QList<QDateTime> nextRunTimes(const CronSchedule& schedule, const QDateTime& now, int wantedMonths, int limit = 0);

// nextRunTimes over the five field texts. A field that is not a valid list gives an empty
// result and a warning in the application log.
QList<QDateTime> getNextRunTimes(const QString& minutes, const QString& hours, const QString& daysOfWeek,
                                 const QString& daysOfMonth, const QString& months, int wantedMonths,
                                 int limit = 0, const QDateTime& now = QDateTime::currentDateTime());

} // namespace schedule
