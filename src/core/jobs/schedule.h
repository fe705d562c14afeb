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

// The bounds of the five fields, in the order the job document names them.
struct FieldBounds {
    int min;
    int max;
};
inline constexpr FieldBounds kMinutes{0, 59};
inline constexpr FieldBounds kHours{0, 23};
inline constexpr FieldBounds kDaysOfWeek{0, 6};
inline constexpr FieldBounds kDaysOfMonth{1, 31};
inline constexpr FieldBounds kMonths{1, 12};
inline constexpr FieldBounds kFieldBounds[5] = {kMinutes, kHours, kDaysOfWeek, kDaysOfMonth, kMonths};

// The rule of a schedule field, the one that typing, cleaning, saving, the preview and the
// scheduler all apply: a field is empty (every value) or a comma-separated list of items,
// each a number, a range a-b or a stepped range a-b/s, where a and b lie within min..max,
// a is not above b, and s is at least 1 and written without a leading zero. Numbers have at
// most four digits; nothing else (no blank, no "*") stands in a field. False and `error`
// (why, in English) for a field the rule refuses.
bool checkField(const QString& field, int min, int max, QString* error = nullptr);

// The one cleaning of a schedule field, applied before the rule wherever a field is read or
// written (the job document, the job dialog): its blanks removed, everything else kept as it
// stands, so that "1, 2" means "1,2" in every path.
QString cleanField(const QString& field);

// How the rule takes a text while the user types it: `acceptable` as checkField accepts it,
// `intermediate` while it is the beginning of an acceptable text that still lacks its end
// ("1-", "10-1" on the way to "10-15", "1-10/", "5,"), `invalid` when no more typing can make
// it acceptable.
enum class TypedField { acceptable, intermediate, invalid };
TypedField checkTypedField(const QString& text, int min, int max);

// The first of the five fields (in document order: minutes, hours, days of the week, days of
// the month, months) that the rule refuses: its index in that order, its text and why.
struct FieldFault {
    int index = 0;
    QString value;
    QString reason;
};
std::optional<FieldFault> firstFieldFault(const QString& minutes, const QString& hours, const QString& daysOfWeek,
                                          const QString& daysOfMonth, const QString& months);

// The field's values as a sorted list of distinct ints: every value from min to max for an
// empty field, else the values the field's items name. A field the rule (checkField)
// refuses gives no value and `error`.
std::optional<QList<int>> parseField(const QString& field, int min, int max, QString* error = nullptr);

// The five fields in the order the job document names them, each within its bounds. An
// empty days-of-month field means any day.
std::optional<CronSchedule> parseSchedule(const QString& minutes, const QString& hours, const QString& daysOfWeek,
                                          const QString& daysOfMonth, const QString& months,
                                          QString* error = nullptr);

// Cron text: minute, hour, day of month, month and day of week joined by single blanks;
// a field is "*" (every value) or a list the rule accepts. An empty field is refused.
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
