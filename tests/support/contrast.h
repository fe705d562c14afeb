#pragma once

// How well the texts of a window stand out from what is painted behind them: WCAG's contrast
// ratio between each text's colour and the colour that covers most of the text's box in a
// rendering of the whole window (ui tests only).

#include <QCheckBox>
#include <QColor>
#include <QHash>
#include <QImage>
#include <QLabel>
#include <QList>
#include <QPixmap>
#include <QRadioButton>
#include <QString>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace contrast {

inline double luminance(const QColor& colour)
{
    auto channel = [](int value) {
        const double v = value / 255.0;
        return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(colour.red()) + 0.7152 * channel(colour.green()) + 0.0722 * channel(colour.blue());
}

inline double ratio(const QColor& a, const QColor& b)
{
    double lighter = luminance(a);
    double darker = luminance(b);
    if (lighter < darker)
        std::swap(lighter, darker);
    return (lighter + 0.05) / (darker + 0.05);
}

// `top` painted over the opaque `below`.
inline QColor over(const QColor& top, const QColor& below)
{
    const double a = top.alphaF();
    auto mix = [a](int t, int b) { return int(std::lround(t * a + b * (1 - a))); };
    return QColor(mix(top.red(), below.red()), mix(top.green(), below.green()), mix(top.blue(), below.blue()));
}

// The colour counted most often (opaque colours, by their count of pixels).
inline QColor mostFrequent(const QHash<QRgb, int>& counts)
{
    QRgb best = 0;
    int most = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.value() > most) {
            most = it.value();
            best = it.key();
        }
    }
    return QColor::fromRgb(best);
}

// The colour of most pixels of `area`: what a text there is read against.
inline QColor dominant(const QImage& image, const QRect& area)
{
    QHash<QRgb, int> counts;
    const QRect inside = area.intersected(image.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x)
            ++counts[image.pixel(x, y) | 0xFF000000u];
    }
    return mostFrequent(counts);
}

// The colour of most pixels in a band `width` pixels wide around `area`: what a graphic in
// `area` (a check box's outline, an icon) is seen against.
inline QColor dominantAround(const QImage& image, const QRect& area, int width = 3)
{
    QHash<QRgb, int> counts;
    const QRect band = area.adjusted(-width, -width, width, width).intersected(image.rect());
    for (int y = band.top(); y <= band.bottom(); ++y) {
        for (int x = band.left(); x <= band.right(); ++x) {
            if (!area.contains(x, y))
                ++counts[image.pixel(x, y) | 0xFF000000u];
        }
    }
    return mostFrequent(counts);
}

// How well a graphic drawn in `area` (an outline, an icon) stands out from `background`: the
// contrast of its most distinct pixel.
inline double graphicRatio(const QImage& image, const QRect& area, const QColor& background)
{
    double best = 1;
    const QRect inside = area.intersected(image.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x)
            best = std::max(best, ratio(QColor::fromRgb(image.pixel(x, y)), background));
    }
    return best;
}

// `rect` in logical pixels as the pixels of an image grabbed at `image`'s pixel ratio.
inline QRect inPixels(const QRect& rect, const QImage& image)
{
    const double scale = image.devicePixelRatio();
    return QRect(QPoint(int(rect.left() * scale), int(rect.top() * scale)),
                 QSize(int(rect.width() * scale), int(rect.height() * scale)));
}

struct Finding {
    QString text;
    QString objectName;
    QColor foreground;
    QColor background;
    double ratio = 0;

    QString describe() const
    {
        return QStringLiteral("\"%1\" (%2): %3 on %4, %5:1")
            .arg(text.left(60), objectName, foreground.name(), background.name())
            .arg(ratio, 0, 'f', 2);
    }
};

// Every text of a visible, enabled label, check box or radio button of `window` (itself
// shown) that stands out from its background by less than `minimum`.
inline QList<Finding> lowContrastTexts(QWidget* window, double minimum = 4.5)
{
    const QImage image = window->grab().toImage();
    QList<Finding> found;
    for (QWidget* widget : window->findChildren<QWidget*>()) {
        // Dialogs over the window are windows of their own.
        if (widget->window() != window || !widget->isVisibleTo(window) || !widget->isEnabled())
            continue;
        QString text;
        QPalette::ColorRole role = widget->foregroundRole();
        if (auto* label = qobject_cast<QLabel*>(widget)) {
            text = label->text();
        } else if (qobject_cast<QCheckBox*>(widget) || qobject_cast<QRadioButton*>(widget)) {
            text = static_cast<QAbstractButton*>(widget)->text();
            role = QPalette::WindowText;
        }
        if (text.trimmed().isEmpty())
            continue;
        // Only the part that is on screen: a scroll area clips the rest.
        const QRect shown = widget->visibleRegion().boundingRect().intersected(widget->contentsRect());
        if (shown.isEmpty())
            continue;
        const QRect inWindow(widget->mapTo(window, shown.topLeft()), shown.size());
        const QColor background = dominant(image, inPixels(inWindow, image));
        const QColor foreground = over(widget->palette().color(QPalette::Active, role), background);
        const double measured = ratio(foreground, background);
        if (measured < minimum)
            found.append({text, widget->objectName(), foreground, background, measured});
    }
    return found;
}

// The findings, one a line, for a failure message.
inline QString report(const QList<Finding>& findings)
{
    QStringList lines;
    for (const Finding& finding : findings)
        lines.append(finding.describe());
    return lines.join(u'\n');
}

} // namespace contrast
