#include "jobs/jobhistoryformat.h"

#include "db/dbformat.h"
#include "l10n/applocalizations.h"
#include "util/filesizeformatter.h"

#include <QStringList>

namespace jobhistoryformat {

QString notAvailable()
{
    return QStringLiteral("N/A");
}

namespace {

// The number of `count` digits from `at`, or -1 when any of them is no digit.
int digitsAt(QStringView text, qsizetype at, int count)
{
    int value = 0;
    for (int i = 0; i < count; ++i) {
        const QChar c = text.at(at + i);
        if (c < u'0' || c > u'9')
            return -1;
        value = value * 10 + (c.unicode() - u'0');
    }
    return value;
}

// The cell text of a start time in the form the job runner writes ("yyyy-MM-ddTHH:mm:ss"
// with an optional fraction and no zone): its date and time as written, once both are
// checked. None for any other form. Parsing a date-time costs microseconds, which a sort of
// 100,000 runs by start time would feel.
std::optional<QString> runnerStartTimeText(const QString& text)
{
    if (text.size() < 19 || text.at(4) != u'-' || text.at(7) != u'-' || (text.at(10) != u'T' && text.at(10) != u' ')
        || text.at(13) != u':' || text.at(16) != u':')
        return std::nullopt;
    if (text.size() > 19) {
        if (text.at(19) != u'.' || text.size() == 20)
            return std::nullopt;
        for (qsizetype i = 20; i < text.size(); ++i) {
            if (text.at(i) < u'0' || text.at(i) > u'9')
                return std::nullopt;
        }
    }
    const int year = digitsAt(text, 0, 4);
    const int month = digitsAt(text, 5, 2);
    const int day = digitsAt(text, 8, 2);
    const int hour = digitsAt(text, 11, 2);
    const int minute = digitsAt(text, 14, 2);
    const int second = digitsAt(text, 17, 2);
    if (year < 0 || month < 0 || day < 0 || hour < 0 || minute < 0 || second < 0 || !QDate::isValid(year, month, day)
        || !QTime::isValid(hour, minute, second))
        return std::nullopt;
    QString cell = text.left(19);
    cell[10] = u' ';
    return cell;
}

} // namespace

QString startTimeText(const DbField<QString>& startTime)
{
    if (std::optional<QString> fast = runnerStartTimeText(startTime.value()))
        return *fast;
    const std::optional<QDateTime> parsed = dbformat::parseIsoText(startTime.value());
    if (!parsed)
        return notAvailable();
    return parsed->toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

QString formatDuration(qint64 seconds)
{
    if (seconds < 0)
        return notAvailable();
    const auto twoDigits = [](qint64 value) { return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0')); };
    return twoDigits(seconds / 3600) + u':' + twoDigits((seconds / 60) % 60) + u':' + twoDigits(seconds % 60);
}

QString timeSpentText(const DbField<qint64>& elapsedTime)
{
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
    if (elapsed == 0 && bytes == 0)
        return QStringLiteral("0");
    const double perSecond = elapsed == 0 ? double(bytes) : double(bytes) / double(elapsed);
    return FileSizeFormatter::readableFileSize(perSecond) + QStringLiteral("/s");
}

QString executionTypeText(const DbField<qint64>& executionType)
{
    const AppLocalizations& texts = AppLocalizations::of();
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

QList<ErrorDetail> errorDetails(const QString& failureDetails)
{
    QList<ErrorDetail> rows;
    for (const QString& line : failureDetails.split(u'\n')) {
        const qsizetype colon = line.indexOf(u':');
        if (colon < 0)
            continue;
        rows.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
    }
    return rows;
}

} // namespace jobhistoryformat
