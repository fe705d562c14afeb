#include "kit/apptheme.h"

#include "kit/themecolorscheme.h"
#include "kit/themestyle.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QHash>
#include <QIconEngine>
#include <QTextCharFormat>
#include <QToolButton>
#include <QFontDatabase>
#include <QPainter>
#include <QPixmap>
#include <QPixmapCache>
#include <QSet>
#include <QSvgRenderer>

#include <array>
#include <cmath>
#include <utility>
#include <vector>

namespace {
QColor withAlpha(QColor colour, int alpha)
{
    colour.setAlpha(alpha);
    return colour;
}

QString rgba(const QColor& c)
{
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alpha());
}

// The name of the application object's property that holds the installed theme.
constexpr char kThemeProperty[] = "nimbaraTheme";

AppTheme defaultTheme()
{
    return AppTheme::createTheme(QColor::fromRgba(materialcolors::blue500), Brightness::Light,
                                 QLocale(QLocale::English, QLocale::UnitedStates));
}
} // namespace

QString getFontFamilyForLocale(const QLocale&)
{
    return QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
}

AppTheme AppTheme::createTheme(const QColor& colour, Brightness brightness, const QLocale& locale)
{
    using namespace materialcolors;
    const ThemeColorScheme& scheme = ThemeColorScheme::forColor(colour.rgba());
    const bool dark = brightness == Brightness::Dark;
    AppTheme theme;
    theme.brightness = brightness;
    theme.primary = dark ? scheme.darkPrimary : scheme.lightPrimary;
    theme.onPrimary = dark ? scheme.darkOnPrimary : scheme.lightOnPrimary;
    theme.secondary = dark ? scheme.darkSecondary : scheme.lightSecondary;
    theme.onSecondary = dark ? scheme.darkOnSecondary : scheme.lightOnSecondary;
    theme.error = QColor::fromRgba(redAccent);
    theme.onError = QColor::fromRgba(redAccent);
    // The accent red stands out from neither theme's dialog surfaces by 4.5:1: a deeper red on
    // the light ones, a paler one on the dark greys.
    theme.errorText = QColor::fromRgba(dark ? red200 : red800);
    theme.surface = dark ? QColor::fromRgba(grey800) : scheme.lightSurface;
    theme.onSurface = dark ? QColor::fromRgba(grey300) : QColor(Qt::black);
    theme.onSecondaryFixed = dark ? scheme.darkAccent : scheme.lightAccent;
    // In the dark theme the areas that hold text (cards, tables, the settings' boxes) are a
    // dark grey: the text colour (grey 300) and white stand out from it by far more than
    // 4.5:1, as they do from the light theme's white and grey 50.
    theme.surfaceBright = dark ? QColor::fromRgba(grey850) : withAlpha(Qt::white, 178);
    theme.surfaceContainer = dark ? QColor::fromRgba(grey850) : QColor::fromRgba(grey50);
    theme.background = dark ? QColor::fromRgba(0xFF121212) : QColor(Qt::white);
    theme.onBackground = dark ? QColor(Qt::white) : QColor(Qt::black);
    theme.divider = QColor::fromRgba(grey400);
    theme.dialogBackground = dark ? QColor::fromRgba(grey800) : scheme.lightSurface;
    theme.badgeText = dark ? QColor::fromRgba(0xFFECECEC) : QColor(Qt::white);
    theme.caption = dark ? QColor::fromRgba(grey400) : QColor::fromRgba(grey700);
    // The accent, as far toward white (dark) or black (light) as it needs to go to be read as
    // text on every surface of the theme.
    theme.link = theme.accent();
    for (const QColor& surface : {theme.background, theme.dialogBackground, theme.surface, theme.surfaceContainer,
                                  QColor(theme.surfaceBright.rgb())})
        theme.link = readableOn(theme.link, surface);
    theme.icon = dark ? QColor::fromRgba(grey400) : QColor::fromRgba(grey700);
    theme.fontFamily = getFontFamilyForLocale(locale);
    return theme;
}

QPalette AppTheme::palette() const
{
    QPalette p;
    p.setColor(QPalette::Window, background);
    p.setColor(QPalette::WindowText, onBackground);
    p.setColor(QPalette::Base, isDark() ? surface : QColor(Qt::white));
    p.setColor(QPalette::AlternateBase, isDark() ? background.lighter(130) : surfaceContainer);
    p.setColor(QPalette::Text, onSurface);
    p.setColor(QPalette::Button, surface);
    // A button's text reads on its fill in every state, the fill the style tints when the button
    // has the focus or the pointer included: black in the light theme, white in the dark one.
    p.setColor(QPalette::ButtonText, onBackground);
    p.setColor(QPalette::BrightText, error);
    p.setColor(QPalette::Highlight, accent());
    // What is selected (a list's row, a calendar's month bar) reads on the accent.
    p.setColor(QPalette::HighlightedText, readableOn(isDark() ? onSecondary : onPrimary, accent()));
    p.setColor(QPalette::ToolTipBase, surface);
    p.setColor(QPalette::ToolTipText, onSurface);
    p.setColor(QPalette::PlaceholderText, withAlpha(onSurface, 150));
    p.setColor(QPalette::Link, link);
    p.setColor(QPalette::LinkVisited, link);
    p.setColor(QPalette::Mid, divider);
    p.setColor(QPalette::Disabled, QPalette::Text, withAlpha(onSurface, 100));
    p.setColor(QPalette::Disabled, QPalette::ButtonText, withAlpha(onSurface, 100));
    p.setColor(QPalette::Disabled, QPalette::WindowText, withAlpha(onBackground, 100));
    return p;
}

QString AppTheme::styleSheet() const
{
    // A focused field's border stands out from the surfaces as a link does.
    const QString focus = rgba(link);
    const QString thumb = rgba(withAlpha(secondary, 150));
    const QString text = rgba(onSurface);
    const QString hint = rgba(withAlpha(onSurface, 150));
    // A field's border stands out from the surfaces fields are on by 3:1 in both themes.
    const QString fieldBorder = rgba(withAlpha(onSurface, 140));
    // A field that takes no typing now (its setting switched off) looks it: faded.
    const QString fadedBorder = rgba(withAlpha(onSurface, 50));
    const QString fadedText = rgba(withAlpha(onSurface, 100));
    return QStringLiteral(
               "QDialog { background: %1; }"
               "QLineEdit, QPlainTextEdit, QTextEdit, QSpinBox, QComboBox {"
               "  border: 1px solid %2; border-radius: 4px; padding: 4px 6px; color: %3; }"
               "QLineEdit:focus, QPlainTextEdit:focus, QTextEdit:focus, QSpinBox:focus, QComboBox:focus {"
               "  border: 2px solid %4; }"
               "QLineEdit:disabled, QPlainTextEdit:disabled, QTextEdit:disabled, QSpinBox:disabled, QComboBox:disabled {"
               "  border-color: %9; color: %10; }"
               "QScrollBar:vertical { width: 10px; background: transparent; margin: 0; }"
               "QScrollBar:horizontal { height: 10px; background: transparent; margin: 0; }"
               "QScrollBar::handle { background: %5; border-radius: 4px; min-height: 24px; min-width: 24px; }"
               "QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; }"
               "QScrollBar::add-page, QScrollBar::sub-page { background: transparent; }"
               "QToolTip { color: %3; background: %6; border: 1px solid %2; }"
               "QLabel[hint=\"true\"] { color: %7; }"
               "QLabel[caption=\"true\"] { color: %8; }")
        .arg(rgba(dialogBackground), fieldBorder, text, focus, thumb, rgba(surface), hint, rgba(caption), fadedBorder,
             fadedText);
}

AppTheme AppTheme::current()
{
    if (const QCoreApplication* app = QCoreApplication::instance()) {
        const QVariant installed = app->property(kThemeProperty);
        if (installed.canConvert<AppTheme>())
            return installed.value<AppTheme>();
    }
    return defaultTheme();
}

void AppTheme::install(const AppTheme& theme)
{
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (!app)
        return;
    app->setProperty(kThemeProperty, QVariant::fromValue(theme));
    ThemeStyle::installOnApplication();
    QFont font = QApplication::font();
    font.setFamily(theme.fontFamily);
    QApplication::setFont(font);
    QApplication::setPalette(theme.palette());
    app->setStyleSheet(theme.styleSheet());
}

double contrastRatio(const QColor& a, const QColor& b)
{
    auto luminance = [](const QColor& colour) {
        auto channel = [](double value) {
            return value <= 0.03928 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * channel(colour.redF()) + 0.7152 * channel(colour.greenF()) + 0.0722 * channel(colour.blueF());
    };
    double lighter = luminance(a);
    double darker = luminance(b);
    if (lighter < darker)
        std::swap(lighter, darker);
    return (lighter + 0.05) / (darker + 0.05);
}

QColor readableOn(const QColor& wanted, const QColor& background, double minimum)
{
    const double kReadable = minimum;
    const QColor toward = contrastRatio(background, Qt::black) > contrastRatio(background, Qt::white) ? QColor(Qt::black)
                                                                                                       : QColor(Qt::white);
    QColor colour = wanted;
    colour.setAlpha(255);
    for (int step = 1; step <= 20 && contrastRatio(colour, background) < kReadable; ++step) {
        const double mix = step / 20.0;
        colour = QColor::fromRgbF(float(wanted.redF() * (1 - mix) + toward.redF() * mix),
                                  float(wanted.greenF() * (1 - mix) + toward.greenF() * mix),
                                  float(wanted.blueF() * (1 - mix) + toward.blueF() * mix));
    }
    return colour;
}

void followTheme(ThemeNotifier& theme, QObject* owner, std::function<void()> apply)
{
    apply();
    QObject::connect(&theme, &ThemeNotifier::themeChanged, owner, std::move(apply));
}

void ThemeNotifier::apply(const AppTheme& theme)
{
    AppTheme::install(theme);
    Q_EMIT themeChanged();
}

namespace {

// `svgPath` drawn at `size` device pixels.
QImage renderedSvg(const QString& svgPath, const QSize& size)
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QSvgRenderer renderer(svgPath);
    QPainter painter(&image);
    renderer.render(&painter);
    painter.end();
    return image;
}

// `image` in `colour`, its coverage kept.
void tint(QImage& image, const QColor& colour)
{
    QPainter painter(&image);
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(image.rect(), colour);
}

// 3:1 for graphics, aimed at as text's 4.5:1: the thin strokes of a small icon blend with what
// is behind them and still reach 3:1.
constexpr double kGraphic = 4.5;

QColor readableGraphic(QColor colour, const QList<QColor>& behind)
{
    for (const QColor& surface : behind)
        colour = readableOn(colour, surface, kGraphic);
    return colour;
}

// WCAG's relative luminance of an 8-bit channel value, linearised once for every value.
const std::array<double, 256> kLinearChannel = [] {
    std::array<double, 256> table{};
    for (int value = 0; value < 256; ++value) {
        const double channel = value / 255.0;
        table[std::size_t(value)] = channel <= 0.03928 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
    }
    return table;
}();

double luminance(QRgb colour)
{
    return 0.2126 * kLinearChannel[std::size_t(qRed(colour))] + 0.7152 * kLinearChannel[std::size_t(qGreen(colour))]
           + 0.0722 * kLinearChannel[std::size_t(qBlue(colour))];
}

// `image`'s colours kept where its most distinct one stands out by 3:1 from every colour of
// `behind`; otherwise every drawn colour moved as far as it must, its coverage kept. An icon
// is mostly a few colours: each is judged once, and the first that stands out settles it.
void makeReadable(QImage& image, const QList<QColor>& behind)
{
    std::vector<double> surfaces;
    for (const QColor& surface : behind)
        surfaces.push_back(luminance(surface.rgb()));
    const auto standsOut = [&surfaces](QRgb colour) {
        const double drawn = luminance(colour);
        for (const double surface : surfaces) {
            const double ratio = drawn > surface ? (drawn + 0.05) / (surface + 0.05) : (surface + 0.05) / (drawn + 0.05);
            if (ratio < kGraphic)
                return false;
        }
        return true;
    };
    QSet<QRgb> judged;
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(line[x]) < 200)
                continue;
            const QRgb opaque = line[x] | 0xFF000000u;
            if (judged.contains(opaque))
                continue;
            if (standsOut(opaque))
                return;
            judged.insert(opaque);
        }
    }
    QHash<QRgb, QRgb> moved;
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = line[x];
            if (qAlpha(pixel) == 0)
                continue;
            const QRgb opaque = pixel | 0xFF000000u;
            auto found = moved.find(opaque);
            if (found == moved.end())
                found = moved.insert(opaque, readableGraphic(QColor::fromRgb(opaque), behind).rgb());
            line[x] = (*found & 0x00FFFFFFu) | (pixel & 0xFF000000u);
        }
    }
}

// An icon (an SVG drawing, or another icon's image) drawn in the colours of the theme in force
// when it is painted, so that a window shown across a change of theme follows it: in the text
// colour, or in its own colours made to stand out from the theme's surfaces (or from one given
// background; a selected item's icon from the selection's colour). A disabled icon is faded.
class ThemedIconEngine : public QIconEngine {
public:
    // In the text colour, made readable, or as a drawing function draws it in the theme.
    enum class Colours { onSurface, readable, drawn };

    ThemedIconEngine(QString svgPath, Colours colours, QColor background)
        : m_path(std::move(svgPath)), m_colours(colours), m_background(std::move(background))
    {
    }
    ThemedIconEngine(QIcon source, QColor background)
        : m_source(std::move(source)), m_colours(Colours::readable), m_background(std::move(background))
    {
    }
    explicit ThemedIconEngine(std::function<QImage(const QSize&)> draw)
        : m_draw(std::move(draw)), m_colours(Colours::drawn)
    {
    }

    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override { return size; }
    QIconEngine* clone() const override { return new ThemedIconEngine(*this); }
    QString key() const override { return QStringLiteral("themedIcon"); }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State) override
    {
        return QPixmap::fromImage(image(size, mode));
    }

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override
    {
        const qreal scale = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        QImage drawn = image(rect.size() * scale, mode);
        drawn.setDevicePixelRatio(scale);
        painter->drawImage(rect, drawn);
    }

private:
    QImage image(const QSize& size, QIcon::Mode mode)
    {
        if (size.isEmpty())
            return {};
        const AppTheme theme = AppTheme::current();
        // A selected item's icon is drawn on the selection's colour.
        const bool selected = mode == QIcon::Selected && !m_background.isValid();
        const QList<QColor> behind = m_background.isValid() ? QList<QColor>{m_background}
                                     : selected              ? QList<QColor>{theme.accent()}
                                                             : themeSurfaces();
        QString cacheKey = QString::number(size.width()) + u'x' + QString::number(size.height()) + u'/' +
                           QString::number(int(mode)) + u'/' + theme.onSurface.name(QColor::HexArgb);
        for (const QColor& surface : behind)
            cacheKey += surface.name(QColor::HexArgb);
        if (const auto found = m_cache.constFind(cacheKey); found != m_cache.constEnd())
            return *found;
        // The drawings of one SVG file are shared by every icon made from it (a provider's
        // icon in two tabs, in each opening of a dialog) through the application's pixmap
        // cache, as Qt's own SVG icons share theirs.
        const QString sharedKey = m_path.isEmpty() ? QString()
                                                   : QStringLiteral("themedIcon/") + QString::number(int(m_colours))
                                                         + u'/' + m_path + u'/' + cacheKey;
        if (QPixmap shared; !sharedKey.isEmpty() && QPixmapCache::find(sharedKey, &shared)) {
            keep(cacheKey, shared.toImage());
            return m_cache.value(cacheKey);
        }
        QImage drawn = m_draw ? m_draw(size).convertToFormat(QImage::Format_ARGB32)
                       : m_path.isEmpty() ? sourceImage(size)
                                          : renderedSvg(m_path, size);
        if (drawn.isNull())
            return drawn;
        if (m_colours == Colours::onSurface)
            tint(drawn, selected ? theme.palette().color(QPalette::HighlightedText) : theme.onSurface);
        else if (m_colours == Colours::readable)
            makeReadable(drawn, behind);
        if (mode == QIcon::Disabled) {
            QPainter painter(&drawn);
            painter.setCompositionMode(QPainter::CompositionMode_DestinationIn);
            painter.fillRect(drawn.rect(), QColor(0, 0, 0, 100));
        }
        if (!sharedKey.isEmpty())
            QPixmapCache::insert(sharedKey, QPixmap::fromImage(drawn));
        keep(cacheKey, drawn);
        return drawn;
    }

    void keep(const QString& key, const QImage& drawn)
    {
        // A few sizes and themes at most: a change of theme replaces what was kept.
        if (m_cache.size() > 16)
            m_cache.clear();
        m_cache.insert(key, drawn);
    }

    // The source icon's own image at `size` (the nearest it has, scaled).
    QImage sourceImage(const QSize& size) const
    {
        QImage drawn = m_source.pixmap(size, 1.0).toImage().convertToFormat(QImage::Format_ARGB32);
        if (!drawn.isNull() && drawn.size() != size)
            drawn = drawn.scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        return drawn;
    }

    QString m_path;
    QIcon m_source;
    std::function<QImage(const QSize&)> m_draw;
    Colours m_colours;
    QColor m_background;
    QHash<QString, QImage> m_cache;
};

} // namespace

QIcon tintedIcon(const QString& svgPath, const QColor& colour, int logicalSize)
{
    QImage image = renderedSvg(svgPath, QSize(2 * logicalSize, 2 * logicalSize));
    tint(image, colour);
    QPixmap pixmap = QPixmap::fromImage(std::move(image));
    pixmap.setDevicePixelRatio(2.0);
    return QIcon(pixmap);
}

QIcon onSurfaceIcon(const QString& svgPath)
{
    return QIcon(new ThemedIconEngine(svgPath, ThemedIconEngine::Colours::onSurface, QColor()));
}

QList<QColor> themeSurfaces()
{
    const AppTheme theme = AppTheme::current();
    return {theme.background, theme.dialogBackground, theme.surface, theme.surfaceContainer,
            QColor(theme.surfaceBright.rgb())};
}

QColor readableGraphic(const QColor& wanted, const QColor& background)
{
    return readableGraphic(wanted, background.isValid() ? QList<QColor>{background} : themeSurfaces());
}

QIcon readableIcon(const QString& svgPath, const QColor& background)
{
    return QIcon(new ThemedIconEngine(svgPath, ThemedIconEngine::Colours::readable, background));
}

QIcon themeDrawnIcon(std::function<QImage(const QSize& size)> draw)
{
    return QIcon(new ThemedIconEngine(std::move(draw)));
}

QIcon readableIcon(const QIcon& icon, const QColor& background)
{
    if (icon.isNull())
        return icon;
    return QIcon(new ThemedIconEngine(icon, background));
}

void applyThemeTo(QCalendarWidget* calendar)
{
    const AppTheme theme = AppTheme::current();
    // The month bar: the theme's selection colours, which read on each other.
    const QColor onBar = calendar->palette().color(QPalette::HighlightedText);
    // The days of the months beside the one shown, on the days' view: it took its colours when
    // the calendar was built.
    QPalette palette = calendar->palette();
    if (auto* view = calendar->findChild<QWidget*>(QStringLiteral("qt_calendar_calendarview"))) {
        QPalette days = view->palette();
        days.setColor(QPalette::Disabled, QPalette::Text, theme.caption);
        view->setPalette(days);
    }
    QTextCharFormat weekend;
    QColor red = theme.errorText;
    for (const QColor& surface : {palette.color(QPalette::Base), palette.color(QPalette::AlternateBase)})
        red = readableOn(red, surface);
    weekend.setForeground(red);
    calendar->setWeekdayTextFormat(Qt::Saturday, weekend);
    calendar->setWeekdayTextFormat(Qt::Sunday, weekend);
    // The arrows of the month bar: our own line drawings in the bar's text colour. The style's
    // arrows are drawn on a disc, which the bar's colour would fill whole.
    const std::pair<const char*, const char*> arrows[] = {
        {"qt_calendar_prevmonth", ":/icons/kit/month_previous.svg"},
        {"qt_calendar_nextmonth", ":/icons/kit/month_next.svg"}};
    for (const auto& [name, drawing] : arrows) {
        if (auto* button = calendar->findChild<QToolButton*>(QLatin1String(name)))
            button->setIcon(tintedIcon(QLatin1String(drawing), onBar, button->iconSize().height()));
    }
    // The month button's menu arrow, which the style draws in the window-text colour faded:
    // black or white, whichever stands out more from the bar, so that it reads faded too. Set
    // on the button and on the bar, whose colours the button takes again after a hover.
    const QColor fill = calendar->palette().color(QPalette::Highlight);
    const QColor arrow = contrastRatio(fill, Qt::black) > contrastRatio(fill, Qt::white) ? QColor(Qt::black) : QColor(Qt::white);
    for (const char* name : {"qt_calendar_navigationbar", "qt_calendar_monthbutton"}) {
        if (auto* widget = calendar->findChild<QWidget*>(QLatin1String(name))) {
            QPalette colours = widget->palette();
            colours.setColor(QPalette::WindowText, arrow);
            widget->setPalette(colours);
        }
    }
}
