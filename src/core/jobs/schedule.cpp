/*
 * Turns the five text fields of a schedule into sorted lists of numbers and walks the calendar
 * against them. A field is split at its commas and each piece goes through parseItem, on which
 * checkField, checkTypedField and parseField all rest, so what one accepts the others accept too.
 * parseSchedule and parseCronText gather the lists into a CronSchedule, which dayMatches, matches
 * and nextRunTimes then read. The last two settle clock changes through wallClockMinute, which
 * keeps their answers in step. A refusal travels back as false or an empty optional, with its
 * reason in the caller's error text if one was given.
 */
#include "jobs/schedule.h"

#include "util/applog.h"

#include <QRegularExpression>
#include <QSet>
#include <QStringList>
#include <QTimeZone>

#include <algorithm>
#include <set>

namespace schedule {

namespace {

// Numbers in schedule fields are small; a cap keeps a hostile range from growing a huge list.
constexpr int kMaxNumber = 9999;
// Bounds the day walk of nextRunTimes, so that a schedule no day can meet, such as 31 February,
// still comes to an end.
constexpr int kHorizonMonths = 1200;
constexpr qint64 kSecondsPerDay = 24 * 60 * 60;

// Takes plain digits only, so a sign, a blank or a digit of another script is refused before toInt
// sees it. Leading zeros pass: "007" gives 7. The limit of four characters also rules out an
// overflow in toInt.
std::optional<int> number(QStringView text)
{
    if (text.isEmpty() || text.size() > 4)
        return std::nullopt;
    for (const QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
    }
    const int value = text.toInt();
    if (value > kMaxNumber)
        return std::nullopt;
    return value;
}

// A null `error` means that the caller does not want the reason, as when checkTypedField parses
// the finished items.
bool setError(QString* error, const QString& message)
{
    if (error)
        *error = message;
    return false;
}

// The list must be ascending, because a binary search can miss values in an unsorted one. Nothing
// is contained in an empty list.
bool contains(const QList<int>& sorted, int value)
{
    return std::binary_search(sorted.begin(), sorted.end(), value);
}

// Here an empty list means no restriction, the opposite of contains(). parseSchedule leaves
// daysOfMonth empty in that sense.
bool allows(const QList<int>& sorted, int value)
{
    return sorted.isEmpty() || contains(sorted, value);
}

// One item of a field: a number (start == end, step 1), a range or a stepped range.
struct Item {
    int start = 0;
    int end = 0;
    int step = 1;
};

// A missing value counts as out of bounds, so the result of number() can be passed in unchecked.
bool inBounds(const std::optional<int>& value, int min, int max)
{
    return value && *value >= min && *value <= max;
}

// A step: digits without a leading zero, so at least 1.
std::optional<int> step(QStringView text)
{
    // This refuses "0" as well as "05". A step of zero would keep the loop in parseField from
    // advancing.
    if (text.startsWith(QLatin1Char('0')))
        return std::nullopt;
    return number(text);
}

// Cuts at the first slash, then at the first dash before it: "10-30/5" gives start 10, end 30,
// step 5, and "7" gives 7, 7, 1. A surplus dash or slash, as in "1-2-3", stays inside one of the
// number texts and is refused there.
std::optional<Item> parseItem(QStringView part, int min, int max, QString* why)
{
    const auto refuse = [&](const QString& reason) {
        setError(why, reason);
        return std::nullopt;
    };
    const qsizetype slash = part.indexOf(QLatin1Char('/'));
    const QStringView range = slash < 0 ? part : part.left(slash);
    const qsizetype dash = range.indexOf(QLatin1Char('-'));
    const QString text = part.toString();
    if (dash < 0) {
        if (slash >= 0)
            return refuse(QStringLiteral("\"%1\" has a step but no range").arg(text));
        const auto value = number(part);
        if (!inBounds(value, min, max))
            return refuse(QStringLiteral("\"%1\" is not a number from %2 to %3").arg(text).arg(min).arg(max));
        return Item{*value, *value, 1};
    }
    // A missing side, as in "-5" or "5-", is an empty text and so no number.
    const auto start = number(range.left(dash));
    const auto end = number(range.mid(dash + 1));
    if (!start || !end)
        return refuse(QStringLiteral("\"%1\" is not a number, a range or a stepped range").arg(text));
    if (!inBounds(start, min, max) || !inBounds(end, min, max))
        return refuse(QStringLiteral("the range \"%1\" goes beyond %2 to %3").arg(text).arg(min).arg(max));
    if (*start > *end)
        return refuse(QStringLiteral("the range \"%1\" starts above its end").arg(text));
    Item item{*start, *end, 1};
    if (slash >= 0) {
        // The field's bounds do not limit the step: "1-10/50" is accepted and names only 1.
        const auto every = step(part.mid(slash + 1));
        if (!every)
            return refuse(QStringLiteral("the step of \"%1\" is not a whole number from 1 without a leading zero")
                              .arg(text));
        item.step = *every;
    }
    return item;
}

// One refused item refuses the whole field, so no partial list leaves here. An empty field splits
// into one empty part, which is no number; callers that take empty as every value must test for it
// first.
std::optional<QList<Item>> parseItems(const QString& field, int min, int max, QString* error)
{
    QList<Item> items;
    for (const QStringView part : QStringView(field).split(QLatin1Char(','))) {
        QString why;
        const auto item = parseItem(part, min, max, &why);
        if (!item) {
            setError(error, QStringLiteral("Invalid schedule field \"%1\": %2").arg(field, why));
            return std::nullopt;
        }
        items.append(*item);
    }
    return items;
}

// Whether digits still being typed can become a number from lo to hi (of at most four digits).
bool canBecome(QStringView digits, int lo, int hi)
{
    if (!number(digits))
        return false;
    const int value = digits.toInt();
    int scale = 1;
    // Each pass stands for one more digit typed: "1" covers 1, then 10 to 19, then 100 to 199.
    // With bounds 5 to 23 the second pass meets them, so "1" can still become a valid number. A
    // leading zero works alike: "0" next covers 0 to 9.
    for (qsizetype length = digits.size(); length <= 4; ++length, scale *= 10) {
        const int first = value * scale;
        const int last = first + scale - 1;
        if (first <= hi && last >= lo)
            return true;
    }
    return false;
}

// Whether the last item of a field being typed can still become an item the rule accepts.
bool canBecomeItem(QStringView part, int min, int max)
{
    const qsizetype dash = part.indexOf(QLatin1Char('-'));
    if (dash < 0)
        return canBecome(part, min, max);
    const auto start = number(part.left(dash));
    // Once the dash is typed the start can no longer grow, so it must already be within bounds.
    if (!inBounds(start, min, max))
        return false;
    const QStringView rest = part.mid(dash + 1);
    const qsizetype slash = rest.indexOf(QLatin1Char('/'));
    // The end has to reach the start: with hours, "10-1" stays open since 1 can grow into 10 to
    // 19, while "10-3" is closed since neither 3 nor 30 to 39 lies within 10 to 23.
    if (slash < 0)
        return rest.isEmpty() || canBecome(rest, *start, max);
    const auto end = number(rest.left(slash));
    if (!inBounds(end, *start, max))
        return false;
    const QStringView every = rest.mid(slash + 1);
    // No further digit can mend a step that begins with zero, so "1-10/0" is closed at once.
    return every.isEmpty() || step(every).has_value();
}

// Numbers the months without a break across years, so the same month of two years gets two keys:
// December 2024 is 24299, January 2025 is 24300.
int monthKey(const QDate& day)
{
    return day.year() * 12 + day.month() - 1;
}

// The date-time of `day` and `time` in the time zone (or UTC offset) of `reference`.
QDateTime inZoneOf(const QDateTime& reference, const QDate& day, const QTime& time)
{
    // The time spec alone does not say which zone or which offset is meant, so these two cases
    // pass it along; local time and UTC need nothing more.
    switch (reference.timeSpec()) {
    case Qt::TimeZone:
        return QDateTime(day, time, reference.timeZone());
    case Qt::OffsetFromUTC:
        return QDateTime(day, time, Qt::OffsetFromUTC, reference.offsetFromUtc());
    default:
        return QDateTime(day, time, reference.timeSpec());
    }
}

// The instant at which the wall clock of `reference`'s zone shows `day`, `hour`:`minute`;
// none when that minute does not exist on the day (clocks set forward over it). When it
// occurs twice (clocks set back), the first occurrence.
std::optional<QDateTime> wallClockMinute(const QDateTime& reference, const QDate& day, int hour, int minute)
{
    const QTime time(hour, minute);
    if (!time.isValid())
        return std::nullopt;
    const QDateTime at = inZoneOf(reference, day, time);
    // For a time inside a gap Qt may return a valid date-time moved to another wall-clock time,
    // hence the comparison with what was asked for.
    if (!at.isValid() || at.date() != day || at.time() != time)
        return std::nullopt;
    // A positive shift means the clocks went back within the past day. From +2 h to +1 h it is
    // 3600: if `at` is the second 02:30, 3600 seconds earlier the clock also shows 02:30, and that
    // instant is returned. For 12:00 on the same day the earlier instant shows 11:00, so `at`
    // stands.
    const int shift = at.addSecs(-kSecondsPerDay).offsetFromUtc() - at.offsetFromUtc();
    if (shift > 0) {
        const QDateTime earlier = at.addSecs(-shift);
        if (earlier.date() == day && earlier.time() == time)
            return earlier;
    }
    return at;
}

} // namespace

// An empty field must pass before parsing, since parseItems would refuse it.
bool checkField(const QString& field, int min, int max, QString* error)
{
    return field.isEmpty() || parseItems(field, min, max, error).has_value();
}

TypedField checkTypedField(const QString& text, int min, int max)
{
    if (checkField(text, min, max))
        return TypedField::acceptable;
    const QList<QStringView> parts = QStringView(text).split(QLatin1Char(','));
    // Items before the last comma are finished, as typing goes on at the end, so each must already
    // parse in full.
    for (qsizetype index = 0; index + 1 < parts.size(); ++index) {
        if (!parseItem(parts[index], min, max, nullptr))
            return TypedField::invalid;
    }
    const QStringView last = parts.last();
    // An empty last part stays open only after a comma, as in "5,".
    const bool open = last.isEmpty() ? parts.size() > 1 : canBecomeItem(last, min, max);
    return open ? TypedField::intermediate : TypedField::invalid;
}

std::optional<FieldFault> firstFieldFault(const QString& minutes, const QString& hours, const QString& daysOfWeek,
                                          const QString& daysOfMonth, const QString& months)
{
    // The order must be that of kFieldBounds, because one index picks both the text and its bounds
    // and is also handed to the caller.
    const QString fields[5] = {minutes, hours, daysOfWeek, daysOfMonth, months};
    for (int index = 0; index < 5; ++index) {
        QString reason;
        if (!checkField(fields[index], kFieldBounds[index].min, kFieldBounds[index].max, &reason))
            return FieldFault{index, fields[index], reason};
    }
    return std::nullopt;
}

std::optional<QList<int>> parseField(const QString& field, int min, int max, QString* error)
{
    QList<int> result;
    // The values are written out in full because contains() finds nothing in an empty list.
    if (field.isEmpty()) {
        for (int value = min; value <= max; ++value)
            result.append(value);
        return result;
    }
    const std::optional<QList<Item>> items = parseItems(field, min, max, error);
    if (!items)
        return std::nullopt;
    // The set sorts the values and drops those that overlapping items repeat: "5,1-3,2-4" gives 1,
    // 2, 3, 4, 5.
    std::set<int> values;
    for (const Item& item : *items) {
        // The end is included only when a step lands on it: "1-10/4" gives 1, 5, 9.
        for (int value = item.start; value <= item.end; value += item.step)
            values.insert(value);
    }
    result.reserve(qsizetype(values.size()));
    for (const int value : values)
        result.append(value);
    return result;
}

std::optional<CronSchedule> parseSchedule(const QString& minutes, const QString& hours, const QString& daysOfWeek,
                                          const QString& daysOfMonth, const QString& months, QString* error)
{
    CronSchedule schedule;
    // Each field is parsed only if the one before it succeeded, so `error` keeps the reason of the
    // first refusal, in the order minutes, hours, months, weekdays, days of the month.
    const auto parsedMinutes = parseField(minutes, kMinutes.min, kMinutes.max, error);
    const auto parsedHours = parsedMinutes ? parseField(hours, kHours.min, kHours.max, error) : std::nullopt;
    const auto parsedMonths = parsedHours ? parseField(months, kMonths.min, kMonths.max, error) : std::nullopt;
    const auto parsedWeekdays =
        parsedMonths ? parseField(daysOfWeek, kDaysOfWeek.min, kDaysOfWeek.max, error) : std::nullopt;
    // An empty days-of-month field puts no restriction on the day.
    const auto parsedDays = !parsedWeekdays ? std::nullopt
                            : daysOfMonth.isEmpty() ? std::optional<QList<int>>(QList<int>())
                                                    : parseField(daysOfMonth, kDaysOfMonth.min, kDaysOfMonth.max, error);
    if (!parsedDays)
        return std::nullopt;
    schedule.minutes = *parsedMinutes;
    schedule.hours = *parsedHours;
    schedule.months = *parsedMonths;
    schedule.daysOfWeek = *parsedWeekdays;
    schedule.daysOfMonth = *parsedDays;
    return schedule;
}

std::optional<CronSchedule> parseCronText(const QString& text, QString* error)
{
    const QStringList fields = text.split(QLatin1Char(' '));
    if (fields.size() != 5) {
        setError(error, QStringLiteral("Invalid cron text \"%1\": five fields expected").arg(text));
        return std::nullopt;
    }
    // The count can be right with an empty part among the five, as in "0 12 * 1 " with its
    // trailing blank. Let through, that part would mean every value to parseSchedule.
    for (const QString& field : fields) {
        if (field.isEmpty()) {
            setError(error, QStringLiteral("Invalid cron text \"%1\": empty field").arg(text));
            return std::nullopt;
        }
    }
    // "*" is every value, which is what an empty field means to parseSchedule.
    const auto field = [&](int index) { return fields[index] == QLatin1String("*") ? QString() : fields[index]; };
    // Cron text has the weekday last, while parseSchedule takes it third, hence the index order 0,
    // 1, 4, 2, 3.
    return parseSchedule(field(0), field(1), field(4), field(2), field(3), error);
}

// Works on the text without knowing the field's bounds: "10-30/10" becomes "10,20,30". The pattern
// covers the whole text, so a list such as "1-5/2,9" comes back as it is.
QString expandRange(const QString& field)
{
    static const QRegularExpression stepped(QStringLiteral("^(\\d+)-(\\d+)/(\\d+)$"));
    const QRegularExpressionMatch match = stepped.match(field);
    if (!match.hasMatch())
        return field;
    const auto start = number(match.captured(1));
    const auto end = number(match.captured(2));
    const auto step = number(match.captured(3));
    // A step of zero would make the loop below endless.
    if (!start || !end || !step || *step <= 0)
        return field;
    QStringList values;
    for (int value = *start; value <= *end; value += *step)
        values.append(QString::number(value));
    return values.join(QLatin1Char(','));
}

// All three conditions must hold together: day 13 with weekday 5 means Friday the 13th, not every
// 13th and every Friday.
bool dayMatches(const CronSchedule& schedule, const QDate& day)
{
    // Qt numbers Monday 1 to Sunday 7; the remainder turns Sunday into 0 and leaves the others
    // alone.
    return allows(schedule.months, day.month()) && allows(schedule.daysOfMonth, day.day())
           && allows(schedule.daysOfWeek, day.dayOfWeek() % 7);
}

bool matches(const CronSchedule& schedule, const QDateTime& time)
{
    const QDate day = time.date();
    const QTime clock = time.time();
    if (!time.isValid() || !dayMatches(schedule, day) || !contains(schedule.hours, clock.hour())
        || !contains(schedule.minutes, clock.minute()))
        return false;
    // In a repeated hour the second 02:30 lies 3600 seconds after the first, so the instants
    // differ and it does not match.
    const auto first = wallClockMinute(time, day, clock.hour(), clock.minute());
    return first && first->toSecsSinceEpoch() == time.toSecsSinceEpoch() - clock.second();
}

QList<QDateTime> nextRunTimes(const CronSchedule& schedule, const QDateTime& now, int wantedMonths, int limit)
{
    QList<QDateTime> times;
    if (!now.isValid())
        return times;
    // Local date-times built through the system zone cost a tenth of those built as local time.
    const QTimeZone systemZone = QTimeZone::systemTimeZone();
    const QDateTime reference =
        now.timeSpec() == Qt::LocalTime && systemZone.isValid() ? now.toTimeZone(systemZone) : now;
    QSet<int> coveredMonths;
    const QDate end = now.date().addMonths(kHorizonMonths);
    for (QDate day = now.date(); day < end; day = day.addDays(1)) {
        if (dayMatches(schedule, day)) {
            for (const int hour : schedule.hours) {
                for (const int minute : schedule.minutes) {
                    const auto time = wallClockMinute(reference, day, hour, minute);
                    // Drops what has already passed on the first day. Seconds count: at 10:00:30
                    // the run of 10:00 is left out.
                    if (!time || *time < reference)
                        continue;
                    times.append(*time);
                    coveredMonths.insert(monthKey(day));
                    if (limit > 0 && times.size() >= limit) {
                        std::sort(times.begin(), times.end());
                        return times;
                    }
                }
            }
        }
        // Tested only on the last day of a month, so the month that completes the count is listed
        // in full. Months without a run do not count: with two wanted and runs in January and
        // March only, the walk ends on 31 March.
        if (coveredMonths.size() == wantedMonths && day.addDays(1).month() != day.month())
            break;
    }
    std::sort(times.begin(), times.end());
    return times;
}

QList<QDateTime> getNextRunTimes(const QString& minutes, const QString& hours, const QString& daysOfWeek,
                                 const QString& daysOfMonth, const QString& months, int wantedMonths, int limit,
                                 const QDateTime& now)
{
    QString error;
    const auto parsed = parseSchedule(minutes, hours, daysOfWeek, daysOfMonth, months, &error);
    // An empty result can also mean that no run lies within the horizon; only a refused field is
    // logged.
    if (!parsed) {
        appLogWarning(QStringLiteral("Next run times not computed: %1").arg(error));
        return {};
    }
    return nextRunTimes(*parsed, now, wantedMonths, limit);
}

// Blanks go wherever they stand, even between digits: "1 2" becomes "12".
QString cleanField(const QString& field)
{
    static const QRegularExpression blanks(QStringLiteral("\\s"));
    return QString(field).remove(blanks);
}

} // namespace schedule
