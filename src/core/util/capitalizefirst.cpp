/*
 * Upper-cases the first UTF-16 unit only, so the length never changes.
 */
#include "util/capitalizefirst.h"

QString capitalizeFirst(QString text)
{
    if (!text.isEmpty())
        text[0] = text.at(0).toUpper();
    return text;
}
