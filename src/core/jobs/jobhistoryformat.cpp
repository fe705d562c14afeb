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

QString startTimeText(const DbField<QString>& startTime)
{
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
