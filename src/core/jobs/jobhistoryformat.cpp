/*
 * Turns the stored fields of history runs into the texts of table cells, sorts runs by column and
 * splits stored failure text into rows. Sorting doesn't compare the cell texts: it computes one
 * key per run that follows the same rules for missing and negative values as the text functions,
 * and returns positions instead of moving the runs. A change to how a cell treats such values
 * therefore needs the same change in its sort key.
 */
#include "jobs/jobhistoryformat.h"

#include "db/dbformat.h"
#include "db/history.h"
#include "l10n/applocalizations.h"
#include "util/filesizeformatter.h"

#include <QStringList>

#include <algorithm>
#include <limits>
#include <numeric>
#include <vector>

namespace jobhistoryformat {

QString notAvailable()
{
    return QStringLiteral("N/A");
}

namespace {

// The number of `count` digits from `at`, or -1 when any of them is no digit.
int digitsAt(QStringView text, qsizetype at, int count)
{
    // The caller must make sure that at + count lies within the text; no bounds are checked here.
    int value = 0;
    for (int i = 0; i < count; ++i) {
        const QChar c = text.at(at + i);
        if (c < u'0' || c > u'9')
            return -1;
        value = value * 10 + (c.unicode() - u'0');
    }
    return value;
}

// A start time as its local date and time to the second.
struct WallClock {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};

// A start time in the form the job runner writes ("yyyy-MM-ddTHH:mm:ss" with an optional
// fraction and no zone), once its date and time are checked; none for any other form.
// Parsing a date-time costs microseconds, which 100,000 runs would feel.
std::optional<WallClock> runnerStartTime(const QString& text)
{
    // The length is tested first, so the fixed positions read after it exist.
    if (text.size() < 19 || text.at(4) != u'-' || text.at(7) != u'-' || (text.at(10) != u'T' && text.at(10) != u' ')
        || text.at(13) != u':' || text.at(16) != u':')
        return std::nullopt;
    if (text.size() > 19) {
        // A point needs at least one digit after it, so a text of exactly 20 characters is
        // refused.
        if (text.at(19) != u'.' || text.size() == 20)
            return std::nullopt;
        for (qsizetype i = 20; i < text.size(); ++i) {
            if (text.at(i) < u'0' || text.at(i) > u'9')
                return std::nullopt;
        }
    }
    const WallClock clock{digitsAt(text, 0, 4),  digitsAt(text, 5, 2),  digitsAt(text, 8, 2),
                          digitsAt(text, 11, 2), digitsAt(text, 14, 2), digitsAt(text, 17, 2)};
    // A -1 from digitsAt marks a part that held a non-digit. Impossible dates such as 30 February
    // fail as well, and the callers then try the general parser.
    if (clock.year < 0 || clock.month < 0 || clock.day < 0 || clock.hour < 0 || clock.minute < 0 || clock.second < 0
        || !QDate::isValid(clock.year, clock.month, clock.day) || !QTime::isValid(clock.hour, clock.minute, clock.second))
        return std::nullopt;
    return clock;
}

// The start time as the cell shows it, read as local time; none when it shows "N/A".
std::optional<WallClock> shownStartTime(const DbField<QString>& startTime)
{
    const QString text = startTime.value();
    if (std::optional<WallClock> fast = runnerStartTime(text))
        return fast;
    // Other forms take the slower parser and are converted to local time, so their keys compare
    // with those of the runner's own form.
    const std::optional<QDateTime> parsed = dbformat::parseIsoText(text);
    if (!parsed)
        return std::nullopt;
    const QDateTime local = parsed->toLocalTime();
    const QDate date = local.date();
    const QTime time = local.time();
    return WallClock{date.year(), date.month(), date.day(), time.hour(), time.minute(), time.second()};
}

} // namespace

QString startTimeText(const DbField<QString>& startTime)
{
    // The parsed clock serves only as a check; the cell is cut from the text itself.
    // "2024-05-01T10:20:30.125" loses its fraction and becomes "2024-05-01 10:20:30".
    if (std::optional<WallClock> fast = runnerStartTime(startTime.value())) {
        QString cell = startTime.value().left(19);
        cell[10] = u' ';
        return cell;
    }
    const std::optional<QDateTime> parsed = dbformat::parseIsoText(startTime.value());
    if (!parsed)
        return notAvailable();
    return parsed->toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

QString formatDuration(qint64 seconds)
{
    if (seconds < 0)
        return notAvailable();
    // Pads to at least two digits without cutting longer numbers, so hours can pass 99: 3725
    // seconds give "01:02:05" and 360000 give "100:00:00".
    const auto twoDigits = [](qint64 value) { return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0')); };
    return twoDigits(seconds / 3600) + u':' + twoDigits((seconds / 60) % 60) + u':' + twoDigits(seconds % 60);
}

QString timeSpentText(const DbField<qint64>& elapsedTime)
{
    // A missing time shows a bare "0", unlike a stored zero, which shows "00:00:00".
    return elapsedTime.hasValue() ? formatDuration(elapsedTime.value()) : QStringLiteral("0");
}

QString totalSizeText(const DbField<qint64>& numBytes)
{
    return FileSizeFormatter::readableFileSize(double(numBytes.valueOr(0)));
}

QString speedText(const DbField<qint64>& numBytes, const DbField<qint64>& elapsedTime)
{
    if (!elapsedTime.hasValue())
        return QStringLiteral("0");
    const qint64 bytes = numBytes.valueOr(0);
    const qint64 elapsed = elapsedTime.value();
    if (elapsed < 0)
        return notAvailable();
    // Only zero bytes in zero seconds gives a bare "0"; zero bytes over a longer time still goes
    // through the size formatter and gets "/s".
    if (elapsed == 0 && bytes == 0)
        return QStringLiteral("0");
    // Zero seconds counts as one to avoid dividing by zero: 500 bytes in 0 seconds gives 500 per
    // second.
    const double perSecond = elapsed == 0 ? double(bytes) : double(bytes) / double(elapsed);
    return FileSizeFormatter::readableFileSize(perSecond) + QStringLiteral("/s");
}

QString executionTypeText(const DbField<qint64>& executionType)
{
    const AppLocalizations& texts = AppLocalizations::of();
    // A missing execution type counts as 0 and so reads as manual.
    return executionType.valueOr(0) == 0 ? texts.manual() : texts.scheduled();
}

QString jobTypeText(qint64 jobType)
{
    if (jobType == 9)
        return QStringLiteral("Copy");
    if (jobType == 7)
        return QStringLiteral("Sync");
    return QStringLiteral("Bisync");
}

QString filesText(const DbField<qint64>& numFiles)
{
    return QString::number(numFiles.valueOr(0));
}

namespace {

// Positions 0..n-1 ordered by keys[position], stable, ascending or descending.
template <typename Key>
QList<int> orderBy(const std::vector<Key>& keys, bool descending)
{
    QList<int> order(qsizetype(keys.size()));
    std::iota(order.begin(), order.end(), 0);
    // Descending swaps the operands instead of reversing the result, so equal keys keep their
    // original order both ways: keys 5, 3, 5 give positions 1, 0, 2 ascending and 0, 2, 1
    // descending.
    std::stable_sort(order.begin(), order.end(), [&keys, descending](int a, int b) {
        return descending ? keys[size_t(b)] < keys[size_t(a)] : keys[size_t(a)] < keys[size_t(b)];
    });
    return order;
}

// Computes each key once before sorting, so a costly one such as a parsed start time isn't worked
// out again at each comparison. Keys are pushed in the order of the runs, which makes a key's
// position the run's position.
template <typename Key, typename KeyOf>
QList<int> orderByKeys(const QList<History>& runs, bool descending, KeyOf keyOf)
{
    std::vector<Key> keys;
    keys.reserve(size_t(runs.size()));
    for (const History& run : runs)
        keys.push_back(keyOf(run));
    return orderBy(keys, descending);
}

// Placeholders sort after every value, as "N/A" after the digits of the texts.
constexpr qint64 kPlaceholder = std::numeric_limits<qint64>::max();

} // namespace

QList<int> sortedOrder(const QList<History>& runs, SortColumn column, bool descending, bool manualFirst)
{
    switch (column) {
    case SortColumn::executionType:
        return orderByKeys<int>(runs, descending, [manualFirst](const History& run) {
            const bool manual = run.executionType.valueOr(0) == 0;
            // With manualFirst, manual runs get 0 and the others 1, so they lead when ascending
            // and trail when descending; without it the two values swap.
            return manual == manualFirst ? 0 : 1;
        });
    case SortColumn::startTime:
        return orderByKeys<qint64>(runs, descending, [](const History& run) {
            const std::optional<WallClock> c = shownStartTime(run.startTime);
            if (!c)
                return kPlaceholder;
            // Packs the parts into one decimal number that compares chronologically: 2024-05-01
            // 10:20:30 becomes 20240501102030.
            return ((((qint64(c->year) * 100 + c->month) * 100 + c->day) * 100 + c->hour) * 100 + c->minute) * 100
                   + c->second;
        });
    case SortColumn::timeSpent:
        return orderByKeys<qint64>(runs, descending, [](const History& run) {
            // A missing time gets -1 and sorts before a stored 0, while a negative one, shown as
            // "N/A", takes the placeholder and sorts after every real duration.
            if (!run.elapsedTime.hasValue())
                return qint64(-1);
            return run.elapsedTime.value() < 0 ? kPlaceholder : run.elapsedTime.value();
        });
    case SortColumn::status:
        return orderByKeys<QString>(runs, descending, [](const History& run) { return run.status.value(); });
    case SortColumn::totalSize:
        return orderByKeys<qint64>(runs, descending, [](const History& run) { return run.numBytes.valueOr(0); });
    case SortColumn::speed:
        return orderByKeys<double>(runs, descending, [](const History& run) {
            if (!run.elapsedTime.hasValue())
                return 0.0;
            const double bytes = double(run.numBytes.valueOr(0));
            const qint64 elapsed = run.elapsedTime.value();
            // Infinity plays the placeholder's part for doubles: the runs whose speed shows "N/A"
            // come last when ascending and first when descending.
            if (elapsed < 0)
                return std::numeric_limits<double>::infinity();
            return elapsed == 0 ? bytes : bytes / double(elapsed);
        });
    case SortColumn::files:
        return orderByKeys<qint64>(runs, descending, [](const History& run) { return run.numFiles.valueOr(0); });
    case SortColumn::jobType:
        break;
    }
    // One text on every row: the order stays.
    QList<int> order(runs.size());
    std::iota(order.begin(), order.end(), 0);
    return order;
}

QList<ErrorDetail> errorDetails(const QString& failureDetails)
{
    QList<ErrorDetail> rows;
    for (const QString& line : failureDetails.split(u'\n')) {
        // Only the first colon divides a line, so "a.txt : open: denied" becomes "a.txt" and
        // "open: denied". Lines without a colon are dropped, and an empty text therefore gives no
        // rows.
        const qsizetype colon = line.indexOf(u':');
        if (colon < 0)
            continue;
        rows.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
    }
    return rows;
}

} // namespace jobhistoryformat
