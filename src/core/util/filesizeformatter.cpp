/*
 * Formats byte counts in two ways: readableFileSize rounds for display, while exactSize never
 * rounds and falls back to a smaller unit instead.
 */
#include "util/filesizeformatter.h"

#include <QLocale>

#include <cmath>

namespace FileSizeFormatter {

QString readableFileSize(double value)
{
    // Negative, infinite and NaN values have no sensible unit and skip the scaling.
    if (value < 0 || !std::isfinite(value))
        return QString::number(value, 'g', QLocale::FloatingPointShortest);
    if (value == 0)
        return QStringLiteral("0 B");
    static const char* const units[] = {"B", "KB", "MB", "GB", "TB"};
    constexpr int lastUnit = 4;
    // The whole power of 1024 below the value, by division so that exact powers land on
    // their unit; below one byte stays at bytes.
    int group = 0;
    double number = value;
    // 1572864 is divided twice, to 1536 and then 1.5, and shows as "1.5 MB".
    while (number >= 1024.0 && group < lastUnit) {
        number /= 1024.0;
        ++group;
    }
    QString digits;
    if (group > 1) {
        // Rounding to tenths first lets 1.96 become 20 tenths, shown as "2" and not "2.0".
        const double tenths = std::round(number * 10.0);
        digits = std::fmod(tenths, 10.0) == 0 ? QString::number(tenths / 10.0, 'f', 0) : QString::number(tenths / 10.0, 'f', 1);
    } else {
        // The unit is already fixed here, so 1048575 bytes round to "1024 KB", not "1 MB".
        digits = QString::number(std::round(number), 'f', 0);
    }
    return digits + QLatin1Char(' ') + QLatin1String(units[group]);
}

QString exactSize(qint64 bytes)
{
    constexpr qint64 kib = 1024;
    constexpr qint64 mib = kib * 1024;
    // 1536 is no multiple of 1024 and stays "1536 bytes"; 1572864 becomes "1536 KiB".
    if (bytes >= mib && bytes % mib == 0)
        return QStringLiteral("%1 MiB").arg(bytes / mib);
    if (bytes >= kib && bytes % kib == 0)
        return QStringLiteral("%1 KiB").arg(bytes / kib);
    return QStringLiteral("%1 bytes").arg(bytes);
}

} // namespace FileSizeFormatter
