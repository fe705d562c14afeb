/*
 * Finds the hardware address that belongs to an IP address, by running the arp program or, where
 * that is not installed, by reading the kernel's table as text. Both ways end in macFromText, so
 * the address keeps the spelling it was printed with. Every lookup that finds nothing gives
 * nullopt instead of raising.
 */
#include "remotes/networkutils.h"

#include "util/boundedprocess.h"

#include <QFile>
#include <QRegularExpression>
#include <QStandardPaths>

namespace {
constexpr int kArpTimeoutMs = 5000;
}

namespace NetworkUtils {

std::optional<QString> macFromText(const QString& text)
{
    static const QRegularExpression mac(QStringLiteral("([0-9A-Fa-f]{2}[:-]){5}([0-9A-Fa-f]{2})"));
    const QRegularExpressionMatch match = mac.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    return match.captured(0);
}

std::optional<QString> macFromProcArp(const QString& table, const QString& ip)
{
    // IP address, HW type, Flags, HW address, Mask, Device; the first line is the heading.
    const QStringList lines = table.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        // simplified() squeezes the column padding to single blanks, so that field 0 is the IP
        // address and field 3 the hardware address however wide the columns are.
        const QStringList fields = lines.at(i).simplified().split(QLatin1Char(' '));
        if (fields.size() < 4 || fields.at(0) != ip)
            continue;
        // An incomplete entry (flags 0x0) holds only zeros.
        if (fields.at(3) == QLatin1String("00:00:00:00:00:00"))
            return std::nullopt;
        return macFromText(fields.at(3));
    }
    return std::nullopt;
}

QCoro::Task<std::optional<QString>> getMacFromArp(QString ip)
{
    const QString arp = QStandardPaths::findExecutable(QStringLiteral("arp"));
    if (arp.isEmpty()) {
        QFile table(QStringLiteral("/proc/net/arp"));
        if (!table.open(QIODevice::ReadOnly))
            co_return std::nullopt;
        co_return macFromProcArp(QString::fromLatin1(table.readAll()), ip);
    }
    boundedprocess::Options options;
    options.timeout = std::chrono::milliseconds(kArpTimeoutMs);
    auto run = boundedprocess::run(arp, {QStringLiteral("-a"), ip}, options);
    const boundedprocess::Result result = co_await std::move(run);
    // The kernel's table is read only when the program is not installed; a run that did not
    // succeed ends here with none.
    if (!result.succeeded())
        co_return std::nullopt;
    co_return macFromText(QString::fromLocal8Bit(result.out));
}

} // namespace NetworkUtils
