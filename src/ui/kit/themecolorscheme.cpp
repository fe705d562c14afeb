/*
 * Builds the table of colour schemes once and finds a scheme in it by exact ARGB value. Each entry
 * pairs a selectable base colour with four shades passed to scheme(), which adds the colours
 * common to all entries.
 */
#include "kit/themecolorscheme.h"

namespace {
ThemeColorScheme scheme(QRgb lightPrimary, QRgb lightSecondary, QRgb darkPrimary, QRgb darkSecondary)
{
    using namespace materialcolors;
    // Filled by position: the order must follow the struct's fields, or colours land in the wrong
    // roles without a compile error.
    return ThemeColorScheme{
        QColor::fromRgba(lightPrimary), QColor(Qt::white), QColor::fromRgba(lightSecondary), QColor(Qt::black),
        QColor::fromRgba(0xFFECECEC),   QColor::fromRgba(grey400), QColor::fromRgba(darkPrimary),
        QColor::fromRgba(0xFFECECEC),   QColor::fromRgba(darkSecondary), QColor(Qt::white),
        QColor::fromRgba(grey400),
    };
}
} // namespace

const QList<QPair<QRgb, ThemeColorScheme>>& ThemeColorScheme::themeColorSchemes()
{
    using namespace materialcolors;
    // Kept until the program ends, so references returned from it stay valid.
    static const QList<QPair<QRgb, ThemeColorScheme>> schemes{
        {orange500, scheme(0xFFFF9012, 0xFFF5BE43, orange700, orange400)},
        {blue500, scheme(blue400, blue200, blue700, blue400)},
        {red500, scheme(red400, red200, red700, red400)},
        {purple500, scheme(purple400, purple200, purple700, purple400)},
        {cyan500, scheme(cyan400, cyan200, cyan700, cyan400)},
        {green500, scheme(green500, green200, green700, green400)},
        {yellow500, scheme(yellow700, yellow500, yellow900, yellow700)},
    };
    return schemes;
}

const ThemeColorScheme& ThemeColorScheme::forColor(QRgb argb)
{
    const auto& schemes = themeColorSchemes();
    for (const auto& entry : schemes) {
        if (entry.first == argb)
            return entry.second;
    }
    // Index 1 is the blue entry, so reordering the table changes the fallback.
    return schemes.at(1).second;
}
