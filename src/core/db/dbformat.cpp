/*
 * Writes dates and booleans as stored text and reads dates back; the written texts carry no
 * offset, so parsing takes them as local time.
 */
#include "db/dbformat.h"

namespace dbformat {

QString jobDateText(const QDateTime& time)
{
    return time.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

QString isoText(const QDateTime& time)
{
    return time.toLocalTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
}

std::optional<QDateTime> parseIsoText(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    QDateTime parsed = QDateTime::fromString(trimmed, Qt::ISODateWithMs);
    // When the first reading fails, a text in jobDateText's form, "2025-03-01 14:05:09", is tried
    // again as "2025-03-01T14:05:09".
    if (!parsed.isValid())
        parsed = QDateTime::fromString(QString(trimmed).replace(QLatin1Char(' '), QLatin1Char('T')),
                                       Qt::ISODateWithMs);
    if (!parsed.isValid())
        return std::nullopt;
    return parsed;
}

QString boolText(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

} // namespace dbformat
