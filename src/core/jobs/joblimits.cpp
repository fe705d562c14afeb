#include "jobs/joblimits.h"

#include "l10n/applocalizations.h"

#include <QRegularExpression>

namespace joblimits {

std::optional<QString> megabytes(const QString& text)
{
    // What rclone reads as a size once "M" follows, short of its exponents, signs and
    // infinities: ASCII digits only (rclone refuses other scripts' digits and blanks).
    static const QRegularExpression number(QStringLiteral("^(?:[0-9]+(?:\\.[0-9]*)?|\\.[0-9]+)$"));
    const QString trimmed = text.trimmed();
    if (!number.match(trimmed).hasMatch())
        return std::nullopt;
    return trimmed;
}

QString sizeRefusal(const QString& text)
{
    const AppLocalizations& texts = AppLocalizations::of();
    // The field's label without its closing colon.
    static const QRegularExpression closingColon(QStringLiteral("\\s*[:：]\\s*$"));
    QString field = texts.dontSyncFilesOver();
    field.remove(closingColon);
    return texts.jobSizeLimitNotASize(field, text);
}

std::optional<QString> apply(SyncOptions& options, const std::optional<QString>& maxAge,
                             const std::optional<QString>& maxDepth, const std::optional<QString>& maxSize)
{
    options.maxAge = maxAge;
    options.maxDepth.reset();
    options.maxSize.reset();
    if (maxDepth) {
        bool ok = false;
        const int depth = maxDepth->trimmed().toInt(&ok);
        if (!ok || depth < 0)
            return QStringLiteral("the maximum depth is no whole number: ") + *maxDepth;
        options.maxDepth = depth;
    }
    if (maxSize) {
        options.maxSize = megabytes(*maxSize);
        if (!options.maxSize)
            return sizeRefusal(*maxSize);
    }
    return std::nullopt;
}

} // namespace joblimits
