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
constexpr int kHorizonMonths = 1200;
constexpr qint64 kSecondsPerDay = 24 * 60 * 60;

std::optional<int> number(const QString& text)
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

bool setError(QString* error, const QString& message)
{
    if (error)
        *error = message;
    return false;
}

bool contains(const QList<int>& sorted, int value)
{
    return std::binary_search(sorted.begin(), sorted.end(), value);
}

bool allows(const QList<int>& sorted, int value)
{
    return sorted.isEmpty() || contains(sorted, value);
}

int monthKey(const QDate& day)
{
    return day.year() * 12 + day.month() - 1;
}

// The date-time of `day` and `time` in the time zone (or UTC offset) of `reference`.
QDateTime inZoneOf(const QDateTime& reference, const QDate& day, const QTime& time)
{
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
    if (!at.isValid() || at.date() != day || at.time() != time)
        return std::nullopt;
    const int shift = at.addSecs(-kSecondsPerDay).offsetFromUtc() - at.offsetFromUtc();
    if (shift > 0) {
        const QDateTime earlier = at.addSecs(-shift);
        if (earlier.date() == day && earlier.time() == time)
            return earlier;
    }
    return at;
}

} // namespace

std::optional<QList<int>> parseField(const QString& field, int min, int max, QString* error)
{
    QList<int> result;
    if (field.isEmpty()) {
        for (int value = min; value <= max; ++value)
            result.append(value);
        return result;
    }
    std::set<int> values;
    const QStringList parts = field.split(QLatin1Char(','));
    for (const QString& part : parts) {
        const auto invalid = [&](const QString& why) {
            setError(error, QStringLiteral("Invalid schedule field \"%1\": %2").arg(field, why));
            return std::nullopt;
        };
        if (!part.contains(QLatin1Char('-'))) {
            const auto value = number(part);
            if (!value)
                return invalid(QStringLiteral("\"%1\" is not a number").arg(part));
            values.insert(*value);
            continue;
        }
        const QStringList rangeAndStep = part.split(QLatin1Char('/'));
        const QStringList bounds = rangeAndStep.first().split(QLatin1Char('-'));
        if (rangeAndStep.size() > 2 || bounds.size() != 2)
            return invalid(QStringLiteral("\"%1\" is not a range").arg(part));
        const auto start = number(bounds[0]);
        const auto end = number(bounds[1]);
        const auto step = rangeAndStep.size() == 2 ? number(rangeAndStep[1]) : std::optional<int>(1);
        if (!start || !end || !step)
            return invalid(QStringLiteral("\"%1\" is not a range of numbers").arg(part));
        if (*step < 1)
            return invalid(QStringLiteral("the step of \"%1\" is below 1").arg(part));
        for (int value = *start; value <= *end; value += *step)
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
    const auto parsedMinutes = parseField(minutes, 0, 59, error);
    const auto parsedHours = parsedMinutes ? parseField(hours, 0, 23, error) : std::nullopt;
    const auto parsedMonths = parsedHours ? parseField(months, 1, 12, error) : std::nullopt;
    const auto parsedWeekdays = parsedMonths ? parseField(daysOfWeek, 0, 6, error) : std::nullopt;
    // An empty days-of-month field puts no restriction on the day.
    const auto parsedDays = !parsedWeekdays ? std::nullopt
                            : daysOfMonth.isEmpty() ? std::optional<QList<int>>(QList<int>())
                                                    : parseField(daysOfMonth, 1, 31, error);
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
    for (const QString& field : fields) {
        if (field.isEmpty()) {
            setError(error, QStringLiteral("Invalid cron text \"%1\": empty field").arg(text));
            return std::nullopt;
        }
    }
    // "*" is every value, which is what an empty field means to parseSchedule.
    const auto field = [&](int index) { return fields[index] == QLatin1String("*") ? QString() : fields[index]; };
    return parseSchedule(field(0), field(1), field(4), field(2), field(3), error);
}

QString expandRange(const QString& field)
{
    static const QRegularExpression stepped(QStringLiteral("^(\\d+)-(\\d+)/(\\d+)$"));
    const QRegularExpressionMatch match = stepped.match(field);
    if (!match.hasMatch())
        return field;
    const auto start = number(match.captured(1));
    const auto end = number(match.captured(2));
    const auto step = number(match.captured(3));
    if (!start || !end || !step || *step <= 0)
        return field;
    QStringList values;
    for (int value = *start; value <= *end; value += *step)
        values.append(QString::number(value));
    return values.join(QLatin1Char(','));
}

bool dayMatches(const CronSchedule& schedule, const QDate& day)
{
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
    if (!parsed) {
        appLogWarning(QStringLiteral("Next run times not computed: %1").arg(error));
        return {};
    }
    return nextRunTimes(*parsed, now, wantedMonths, limit);
}

} // namespace schedule
