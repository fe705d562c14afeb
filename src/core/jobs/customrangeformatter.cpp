#include "jobs/customrangeformatter.h"

#include <QRegularExpression>
#include <QStringList>

CustomRangeFormatter::CustomRangeFormatter(int min, int max)
    : m_min(min)
    , m_max(max)
{
}

QString CustomRangeFormatter::formatEditUpdate(const QString& oldValue, const QString& newValue) const
{
    return accepts(newValue) ? newValue : oldValue;
}

bool CustomRangeFormatter::hasOnlyFieldCharacters(const QString& text)
{
    for (const QChar c : text) {
        const bool digit = c >= QLatin1Char('0') && c <= QLatin1Char('9');
        if (!digit && c != QLatin1Char(',') && c != QLatin1Char('-') && c != QLatin1Char('/'))
            return false;
    }
    return true;
}

bool CustomRangeFormatter::accepts(const QString& text) const
{
    if (text.isEmpty())
        return true;
    if (!hasOnlyFieldCharacters(text))
        return false;
    if (text.endsWith(QLatin1Char('-')) || text.endsWith(QLatin1Char(',')) || text.endsWith(QLatin1Char('/')))
        return true;
    // A list of numbers, ranges and stepped ranges, in any mix.
    static const QRegularExpression list(QStringLiteral("^\\d+(-\\d+(/\\d+)?)?(,\\d+(-\\d+(/\\d+)?)?)*$"));
    if (!list.match(text).hasMatch())
        return false;
    const QStringList parts = text.split(QLatin1Char(','));
    for (const QString& part : parts) {
        if (!partInBounds(part))
            return false;
    }
    return true;
}

bool CustomRangeFormatter::partInBounds(const QString& part) const
{
    if (!part.contains(QLatin1Char('-')))
        return inBounds(part);
    const QStringList bounds = part.split(QLatin1Char('-'));
    if (bounds.size() != 2 || !inBounds(bounds[0]))
        return false;
    const QStringList endAndStep = bounds[1].split(QLatin1Char('/'));
    if (!inBounds(endAndStep[0]) || bounds[0].toInt() > endAndStep[0].toInt())
        return false;
    return endAndStep.size() == 1 || endAndStep[1].toInt() >= 1;
}

bool CustomRangeFormatter::inBounds(const QString& number) const
{
    bool ok = false;
    const int value = number.toInt(&ok);
    return ok && value >= m_min && value <= m_max;
}
