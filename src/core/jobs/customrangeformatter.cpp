/*
 * Keeps or refuses each edit of a schedule field as a whole: the edit rule asks the acceptance
 * check, which turns away only text the schedule parser calls invalid for the bounds.
 */
#include "jobs/customrangeformatter.h"

#include "jobs/schedule.h"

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
        // An explicit range, because QChar::isDigit would also accept digits of other scripts.
        const bool digit = c >= QLatin1Char('0') && c <= QLatin1Char('9');
        if (!digit && c != QLatin1Char(',') && c != QLatin1Char('-') && c != QLatin1Char('/'))
            return false;
    }
    return true;
}

bool CustomRangeFormatter::accepts(const QString& text) const
{
    return schedule::checkTypedField(text, m_min, m_max) != schedule::TypedField::invalid;
}
