#pragma once

#include "connections/windowprocess.h"
#include "util/global.h"

#include <QColor>
#include <QIcon>
#include <QLocale>
#include <QObject>
#include <QPalette>
#include <QString>

#include <functional>

// The colour roles and type of one built theme (light or dark) for a chosen theme colour.
struct AppTheme {
    Brightness brightness = Brightness::Light;
    QColor primary;
    QColor onPrimary;
    QColor secondary;
    QColor onSecondary;
    QColor error;
    QColor onError;
    QColor errorText;          // an error or a destructive action written as text, readable on the theme's surfaces
    QColor surface;
    QColor onSurface;          // the text colour
    QColor onSecondaryFixed;
    QColor surfaceBright;
    QColor surfaceContainer;
    QColor background;
    QColor onBackground;
    QColor divider;
    QColor dialogBackground;
    QColor badgeText;
    QColor caption;            // the small explaining texts under rows and boxes
    QColor link;               // links, readable on every surface of the theme
    QColor icon;               // the theme's grey icons, standing out from every surface of the theme
    QString fontFamily;

    bool isDark() const { return brightness == Brightness::Dark; }
    // Colour of the selected tab chip and of focused outlines: primary in light themes,
    // secondary in dark ones.
    QColor accent() const { return isDark() ? secondary : primary; }

    static AppTheme createTheme(const QColor& colour, Brightness brightness, const QLocale& locale);

    QPalette palette() const;
    QString styleSheet() const;

    // The theme the application shows now: the one installed on the application object
    // beside its palette and style sheet, or the default light theme before any.
    static AppTheme current();
    // Installs a theme on the application: palette, style sheet, font, and the theme itself
    // for current().
    static void install(const AppTheme& theme);
};

Q_DECLARE_METATYPE(AppTheme)

// Family of the text font for a locale. The same family serves every language: the
// desktop's own sans-serif font, which covers the scripts of all eight languages.
QString getFontFamilyForLocale(const QLocale& locale);

// The icons below are SVG drawings painted in the colours of the theme in force when they are
// painted (a window shown across a change of theme follows it), at whatever size they are shown.
// An SVG icon in the theme's on-surface (text) colour.
QIcon onSurfaceIcon(const QString& svgPath);
// An SVG icon in `colour`, drawn once for screens of twice the density; `logicalSize` is its edge
// in device-independent pixels.
QIcon tintedIcon(const QString& svgPath, const QColor& colour, int logicalSize);
// An SVG icon in its own colours where it stands out from `background` (an invalid colour: from
// every surface of the theme) enough that its thinnest strokes reach 3:1 (it aims at 4.5:1);
// otherwise its colours mixed toward black (on light surfaces) or white (on dark ones) just far
// enough that it does.
QIcon readableIcon(const QString& svgPath, const QColor& background = QColor());
// The same for any icon (the style's own, a file's): its image at the size asked for.
QIcon readableIcon(const QIcon& icon, const QColor& background = QColor());
// An icon that `draw` draws at the size asked for, in the colours of the theme in force when it is
// painted (drawn again after a change of theme): a glyph drawn in code.
QIcon themeDrawnIcon(std::function<QImage(const QSize& size)> draw);
// `wanted` as the colour of an icon or a sign: kept where it stands out from every surface of the
// theme (or from `background`) as readableIcon asks, otherwise mixed toward black or white just
// far enough that it does.
QColor readableGraphic(const QColor& wanted, const QColor& background = QColor());

// WCAG's contrast ratio of two opaque colours (1 to 21).
double contrastRatio(const QColor& a, const QColor& b);
// `wanted` as text on `background`: kept when it stands out by `minimum` (4.5:1 for text, 3:1
// for an icon or an outline), otherwise mixed toward black (on a light background) or white
// (on a dark one) just far enough that it does.
QColor readableOn(const QColor& wanted, const QColor& background, double minimum = 4.5);
// The surfaces of the current theme that texts and icons are put on.
QList<QColor> themeSurfaces();

class QCalendarWidget;
// A calendar in the current theme's colours: the arrows of its month bar in the bar's text
// colour, its weekend and the days of the months beside the one shown in colours that stand
// out from its cells.
void applyThemeTo(QCalendarWidget* calendar);

// The theme of the window process: applies the one the settings ask for and tells the views
// that follow it (`themeChanged`). The application context owns it.
class ThemeNotifier : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Installs `theme` on the application (AppTheme::install) and emits themeChanged.
    void apply(const AppTheme& theme);

Q_SIGNALS:
    void themeChanged();
};

// Keeping a view's own colours in the current theme: `apply` runs at once and again after
// every theme that `theme` installs, for as long as `owner` lives.
void followTheme(ThemeNotifier& theme, QObject* owner, std::function<void()> apply);
