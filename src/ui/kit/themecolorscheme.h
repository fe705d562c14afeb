#pragma once

#include <QColor>
#include <QList>
#include <QRgb>

// The fixed light and dark colours of one selectable theme colour.
struct ThemeColorScheme {
    QColor lightPrimary;
    QColor lightOnPrimary;
    QColor lightSecondary;
    QColor lightOnSecondary;
    QColor lightSurface;
    QColor lightAccent;
    QColor darkPrimary;
    QColor darkOnPrimary;
    QColor darkSecondary;
    QColor darkOnSecondary;
    QColor darkAccent;

    // The selectable base colours, in their fixed order, each with its scheme.
    static const QList<QPair<QRgb, ThemeColorScheme>>& themeColorSchemes();
    // The scheme of a base colour; a colour that is not one of the seven gives the blue scheme.
    static const ThemeColorScheme& forColor(QRgb argb);
};

// Shades of the Material Design palette used by the themes.
namespace materialcolors {
constexpr QRgb orange400 = 0xFFFFA726, orange500 = 0xFFFF9800, orange700 = 0xFFF57C00;
constexpr QRgb blue200 = 0xFF90CAF9, blue400 = 0xFF42A5F5, blue500 = 0xFF2196F3, blue700 = 0xFF1976D2;
constexpr QRgb red200 = 0xFFEF9A9A, red400 = 0xFFEF5350, red500 = 0xFFF44336, red700 = 0xFFD32F2F,
               red800 = 0xFFC62828;
constexpr QRgb purple200 = 0xFFCE93D8, purple400 = 0xFFAB47BC, purple500 = 0xFF9C27B0, purple700 = 0xFF7B1FA2;
constexpr QRgb cyan200 = 0xFF80DEEA, cyan400 = 0xFF26C6DA, cyan500 = 0xFF00BCD4, cyan700 = 0xFF0097A7;
constexpr QRgb green200 = 0xFFA5D6A7, green400 = 0xFF66BB6A, green500 = 0xFF4CAF50, green700 = 0xFF388E3C;
constexpr QRgb yellow500 = 0xFFFFEB3B, yellow700 = 0xFFFBC02D, yellow900 = 0xFFF57F17;
constexpr QRgb grey50 = 0xFFFAFAFA, grey300 = 0xFFE0E0E0, grey400 = 0xFFBDBDBD, grey600 = 0xFF757575,
               grey700 = 0xFF616161, grey800 = 0xFF424242, grey850 = 0xFF303030;
constexpr QRgb redAccent = 0xFFFF5252;
} // namespace materialcolors
