/*
 * Converts between ISO 8601 style texts and points in time. Parsing goes from the pattern through
 * range checks and the zone to whole seconds, and adds the fraction last, because QDateTime holds
 * only milliseconds. A text that fails at any step gives nullopt.
 */
#include "util/isodatetime.h"

#include <QRegularExpression>
#include <QTimeZone>

namespace isodatetime {

std::optional<qint64> toEpochMicros(const QString& text)
{
    static const QRegularExpression pattern(QStringLiteral(
        "^(\\d{4})-(\\d{2})-(\\d{2})[T ](\\d{2}):(\\d{2}):(\\d{2})(?:[.,](\\d+))?"
        "(Z|z|[+-]\\d{2}(?::?\\d{2})?)?$"));
    const auto match = pattern.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    const QDate date(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt());
    const QTime time(match.captured(4).toInt(), match.captured(5).toInt(), match.captured(6).toInt());
    // The pattern checks only the digits' layout; this refuses values such as 2024-02-30 or
    // 25:00:00.
    if (!date.isValid() || !time.isValid())
        return std::nullopt;

    QDateTime dateTime;
    const QString zone = match.captured(8);
    if (zone.isEmpty()) {
        // Without a zone the text is taken as local time, so its result depends on the system's
        // time zone.
        dateTime = QDateTime(date, time);
    } else if (zone.compare(QLatin1String("z"), Qt::CaseInsensitive) == 0) {
        dateTime = QDateTime(date, time, QTimeZone::utc());
    } else {
        // "+05:30", "+0530" and "+05" all fit: the first gives "0530", so 5 * 3600 + 30 * 60 =
        // 19800 seconds.
        const QString digits = zone.mid(1).remove(QLatin1Char(':'));
        const int hours = digits.left(2).toInt();
        const int minutes = digits.size() > 2 ? digits.mid(2, 2).toInt() : 0;
        if (hours > 23 || minutes > 59)
            return std::nullopt;
        const int sign = zone.startsWith(QLatin1Char('-')) ? -1 : 1;
        dateTime = QDateTime(date, time, QTimeZone(sign * (hours * 3600 + minutes * 60)));
    }
    if (!dateTime.isValid())
        return std::nullopt;

    qint64 micros = 0;
    const QString fraction = match.captured(7);
    // Padded or cut to six digits: "5" becomes 500000, "1234567" becomes 123456 without rounding.
    if (!fraction.isEmpty())
        micros = QString(fraction.left(6) + QString(6 - qMin(6, int(fraction.size())), QLatin1Char('0'))).toLongLong();
    // dateTime has whole seconds, so adding the fraction is also right before 1970, where the
    // count is negative.
    return dateTime.toMSecsSinceEpoch() * 1000 + micros;
}

QString localText(const QDateTime& time)
{
    // The text carries no offset, which toEpochMicros reads as local time again.
    return time.toLocalTime().toString(Qt::ISODateWithMs);
}

} // namespace isodatetime
