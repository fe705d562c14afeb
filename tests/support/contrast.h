#pragma once

// How well the texts of a window stand out from what is painted behind them: WCAG's contrast
// ratio between each text's colour and the colour that covers most of the text's box in a
// rendering of the whole window (ui tests only).

#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QCheckBox>
#include <QColor>
#include <QHash>
#include <QImage>
#include <QLabel>
#include <QList>
#include <QLineEdit>
#include <QMenu>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QRubberBand>
#include <QScrollBar>
#include <QSplitterHandle>
#include <QStyle>
#include <QStyleOptionButton>
#include <QToolButton>
#include <QString>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <vector>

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
            .arg(text.left(60), objectName, foreground.isValid() ? foreground.name() : QStringLiteral("drawn"),
                 background.name())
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

// The colours a rich text names for parts of itself (`color:` in a style, a font's colour),
// and whether it holds a link without a colour of its own (drawn in the palette's link colour).
inline QList<QColor> richTextColours(const QString& text, bool* plainLink)
{
    QList<QColor> colours;
    static const QRegularExpression named(QStringLiteral("(?:[^-]color\\s*:\\s*|color\\s*=\\s*[\"']?)(#[0-9a-fA-F]{3,8}|[a-zA-Z]+)"),
                                          QRegularExpression::CaseInsensitiveOption);
    for (auto match = named.globalMatch(text); match.hasNext();) {
        const QColor colour = QColor::fromString(match.next().captured(1));
        if (colour.isValid())
            colours.append(colour);
    }
    static const QRegularExpression anchor(QStringLiteral("<a\\s[^>]*>"), QRegularExpression::CaseInsensitiveOption);
    *plainLink = false;
    for (auto match = anchor.globalMatch(text); match.hasNext();) {
        if (!match.next().captured(0).contains(QLatin1String("color"), Qt::CaseInsensitive))
            *plainLink = true;
    }
    return colours;
}

// The part of `widget` that shows in `window` (what its parents let show), in `window`'s
// coordinates.
inline QRect shownIn(const QWidget* widget, const QWidget* window)
{
    QRect rect(widget->mapTo(window, QPoint(0, 0)), widget->size());
    for (const QWidget* up = widget->parentWidget(); up && up != window; up = up->parentWidget())
        rect &= QRect(up->mapTo(window, QPoint(0, 0)), up->size());
    return rect;
}

// How far the pixels of `area` stand out from the colour most of it has: the contrast of its
// most distinct pixel, and that colour.
inline double standsOut(const QImage& image, const QRect& area, QColor* background)
{
    *background = dominant(image, area);
    return graphicRatio(image, area, *background);
}

// Whether `widget` only holds or frames others (it draws no text or sign of its own).
inline bool holdsOthers(const QWidget* widget)
{
    for (const QObject* child : widget->children()) {
        if (child->isWidgetType() && static_cast<const QWidget*>(child)->isVisibleTo(widget))
            return true;
    }
    return false;
}

// A drawing (an icon, a sign, a letter): a group of touching pixels that stand out from the
// colour around them, and the contrast of its most distinct pixel against that colour.
struct Drawing {
    QRect box;
    double ratio = 1;
};

// The drawings in `area` of `image`, seen against `background`: the groups of pixels that differ
// from it by 1.5:1 or more, what the eye takes for something drawn, a pixel counting with those
// up to two pixels away (the strokes of one sign, a gap its smoothing left). Left out: a group
// that reaches two edges of `area` (a frame, a shape's corner or a fill the area cuts), a line
// along an edge or across the area (a shape's edge, a divider) and specks of fewer than four
// pixels.
inline QList<Drawing> drawingsIn(const QImage& image, const QRect& area, const QColor& background)
{
    const QRect inside = area.intersected(image.rect());
    const int width = inside.width();
    const int height = inside.height();
    if (width <= 0 || height <= 0)
        return {};
    std::vector<double> ratios(std::size_t(width) * std::size_t(height));
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x)
            ratios[std::size_t(y) * std::size_t(width) + std::size_t(x)] =
                ratio(QColor::fromRgb(image.pixel(inside.left() + x, inside.top() + y)), background);
    }
    constexpr double kDrawn = 1.5;
    std::vector<bool> seen(ratios.size(), false);
    QList<Drawing> found;
    QList<QPoint> stack;
    for (int start = 0; start < int(ratios.size()); ++start) {
        if (seen[std::size_t(start)] || ratios[std::size_t(start)] < kDrawn)
            continue;
        seen[std::size_t(start)] = true;
        stack = {QPoint(start % width, start / width)};
        QRect box(stack.first(), QSize(1, 1));
        double best = 1;
        int pixels = 0;
        while (!stack.isEmpty()) {
            const QPoint at = stack.takeLast();
            ++pixels;
            best = std::max(best, ratios[std::size_t(at.y()) * std::size_t(width) + std::size_t(at.x())]);
            box = box.united(QRect(at, QSize(1, 1)));
            for (int dy = -2; dy <= 2; ++dy) {
                for (int dx = -2; dx <= 2; ++dx) {
                    const QPoint next(at.x() + dx, at.y() + dy);
                    if (next.x() < 0 || next.y() < 0 || next.x() >= width || next.y() >= height)
                        continue;
                    const std::size_t index = std::size_t(next.y()) * std::size_t(width) + std::size_t(next.x());
                    if (!seen[index] && ratios[index] >= kDrawn) {
                        seen[index] = true;
                        stack.append(next);
                    }
                }
            }
        }
        // Two pixels at the image's scale: how thin a line is, and how near an edge counts as on it.
        const int near = 2 * int(std::ceil(image.devicePixelRatio()));
        const bool left = box.left() < near;
        const bool top = box.top() < near;
        const bool right = box.right() >= width - near;
        const bool bottom = box.bottom() >= height - near;
        const bool flat = box.height() <= near;
        const bool narrow = box.width() <= near;
        const bool line = (flat && (box.width() * 2 >= width || top || bottom)) ||
                          (narrow && (box.height() * 2 >= height || left || right));
        if (pixels >= 4 && left + top + right + bottom < 2 && !line)
            found.append({box.translated(inside.topLeft()), best});
    }
    // A detail inside a larger drawing (a dot of a logo, what a sign's outline holds) is seen
    // with it: the drawing stands out as far as its most distinct part.
    QList<Drawing> whole;
    for (const Drawing& drawing : std::as_const(found)) {
        const bool detail = std::any_of(found.cbegin(), found.cend(), [&drawing](const Drawing& other) {
            return other.box != drawing.box && other.box.contains(drawing.box);
        });
        if (detail)
            continue;
        Drawing seen = drawing;
        for (const Drawing& other : std::as_const(found)) {
            if (drawing.box.contains(other.box))
                seen.ratio = std::max(seen.ratio, other.ratio);
        }
        whole.append(seen);
    }
    return whole;
}

// The drawings of `area` of `image` that stand out from the colour most of it has by less than
// 3:1 (an icon, a sign: WCAG's contrast for graphics), described for a finding.
inline QList<Finding> faintDrawings(const QImage& image, const QRect& area, const QString& what, const QString& name)
{
    QList<Finding> found;
    const QColor background = dominant(image, area);
    for (const Drawing& drawing : drawingsIn(image, area, background)) {
        if (drawing.ratio < 3.0)
            found.append({QStringLiteral("%1 (its drawing at %2,%3, %4 x %5 px)")
                              .arg(what)
                              .arg(drawing.box.x())
                              .arg(drawing.box.y())
                              .arg(drawing.box.width())
                              .arg(drawing.box.height()),
                          name, QColor(), background, drawing.ratio});
    }
    return found;
}

// The drawings of every entry of `menu`, shown as it opens from `button`.
inline QList<Finding> faintMenuDrawings(QMenu* menu, QWidget* button)
{
    menu->popup(button->mapToGlobal(QPoint(0, button->height())));
    QList<Finding> found;
    if (menu->isVisible()) {
        const QImage image = menu->grab().toImage();
        for (QAction* action : menu->actions()) {
            if (!action->isVisible() || !action->isEnabled() || action->isSeparator())
                continue;
            const QRect entry = inPixels(menu->actionGeometry(action).adjusted(1, 1, -1, -1), image);
            found += faintDrawings(image, entry, action->text() + QStringLiteral(" (a menu entry)"), menu->objectName());
        }
    }
    menu->hide();
    return found;
}

// Every text, icon and control outline that `window` (itself shown) shows and that stands out
// from what is around it by less than it must: a text 4.5:1, an icon or an outline 3:1. A
// label's or a choice's text is taken in its palette's colour (and the colours its rich text
// names); what a button, a list's cell, a label's image, a menu a button opens or a widget that
// draws itself shows is taken from the rendering: its most distinct pixel against the colour
// most of it has, and every drawing in it (an icon beside a text, a menu's arrow) on its own.
// Lines, scroll bars and what only holds other widgets are left out.
inline QList<Finding> lowContrastIn(QWidget* window)
{
    QList<Finding> found = lowContrastTexts(window);
    const QImage image = window->grab().toImage();
    const auto check = [&found](const QString& what, const QString& name, double measured, const QColor& background,
                                double minimum) {
        if (measured < minimum)
            found.append({what, name, QColor(), background, measured});
    };
    for (QWidget* widget : window->findChildren<QWidget*>()) {
        // A control greyed out by its own state (it keeps its tip) counts as disabled.
        if (widget->window() != window || !widget->isVisibleTo(window) || !widget->isEnabled() ||
            widget->property("disabled").toBool())
            continue;
        const QRect shown = shownIn(widget, window);
        if (shown.width() < 6 || shown.height() < 6)
            continue;  // a line, or next to nothing in view
        if (qobject_cast<QScrollBar*>(widget) || qobject_cast<QAbstractScrollArea*>(widget->parentWidget()) ||
            qobject_cast<QSplitterHandle*>(widget) || qobject_cast<QProgressBar*>(widget) ||
            qobject_cast<QRubberBand*>(widget))
            continue;  // a scroll bar, or the viewport of an area (its content is measured)
        const QRect pixels = inPixels(shown, image);
        QColor background;
        if (auto* label = qobject_cast<QLabel*>(widget)) {
            bool plainLink = false;
            const QList<QColor> named = richTextColours(label->text(), &plainLink);
            const QColor behind = dominant(image, pixels);
            for (const QColor& colour : named)
                check(label->text().left(60) + QStringLiteral(" (its ") + colour.name() + u')', label->objectName(),
                      ratio(over(colour, behind), behind), behind, 4.5);
            if (plainLink)
                check(label->text().left(60) + QStringLiteral(" (its link)"), label->objectName(),
                      ratio(over(label->palette().color(QPalette::Link), behind), behind), behind, 4.5);
            // An image: against what is around it, the label drawing nothing else.
            if (!label->pixmap().isNull())
                found += faintDrawings(image, inPixels(shown.adjusted(-3, -3, 3, 3), image),
                                       QStringLiteral("(an image)"), label->objectName());
            continue;
        }
        if (qobject_cast<QCheckBox*>(widget) || qobject_cast<QRadioButton*>(widget)) {
            auto* box = static_cast<QAbstractButton*>(widget);
            QStyleOptionButton option;
            option.initFrom(box);
            const QStyle::SubElement indicator =
                qobject_cast<QRadioButton*>(box) ? QStyle::SE_RadioButtonIndicator : QStyle::SE_CheckBoxIndicator;
            const QRect inBox = box->style()->subElementRect(indicator, &option, box);
            const QRect area = inPixels(QRect(box->mapTo(window, inBox.topLeft()), inBox.size()), image);
            const QColor around = dominantAround(image, area);
            check(box->text() + QStringLiteral(" (its box)"), box->objectName(), graphicRatio(image, area, around),
                  around, 3.0);
            continue;
        }
        if (auto* field = qobject_cast<QLineEdit*>(widget)) {
            // Its border: its top edge away from the rounded corners, against what is around it.
            const QColor around = dominantAround(image, pixels);
            const QColor border = dominant(image, QRect(pixels.left() + 8, pixels.top(), pixels.width() - 16, 1));
            if (shown == QRect(field->mapTo(window, QPoint(0, 0)), field->size()) && field->hasFrame())
                check(field->objectName() + QStringLiteral(" (its border)"), field->objectName(), ratio(border, around),
                      around, 3.0);
            continue;
        }
        if (auto* view = qobject_cast<QAbstractItemView*>(widget)) {
            // Each cell in view: a text 4.5:1, a sign drawn without text 3:1.
            QAbstractItemModel* model = view->model();
            QWidget* viewport = view->viewport();
            const QRect inView = shownIn(viewport, window);
            for (int row = 0; model && row < model->rowCount(view->rootIndex()) && row < 200; ++row) {
                for (int column = 0; column < model->columnCount(view->rootIndex()); ++column) {
                    const QModelIndex index = model->index(row, column, view->rootIndex());
                    QRect cell = view->visualRect(index);
                    cell = QRect(viewport->mapTo(window, cell.topLeft()), cell.size()).intersected(inView);
                    if (cell.width() < 8 || cell.height() < 8)
                        continue;
                    const double measured = standsOut(image, inPixels(cell.adjusted(2, 2, -2, -2), image), &background);
                    if (measured < 1.2)
                        continue;  // an empty cell
                    const QString text = index.data().toString();
                    const QString what =
                        text.isEmpty() ? QStringLiteral("(sign in row %1, column %2)").arg(row).arg(column) : text.left(60);
                    check(what, view->objectName(), measured, background, text.isEmpty() ? 3.0 : 4.5);
                    found += faintDrawings(image, inPixels(cell.adjusted(1, 1, -1, -1), image), what, view->objectName());
                }
            }
            continue;
        }
        if (holdsOthers(widget) && !qobject_cast<QAbstractButton*>(widget))
            continue;
        // A button, or a widget that draws itself: what it draws, inside its own outline.
        auto* button = qobject_cast<QAbstractButton*>(widget);
        const QString text = button ? button->text() : widget->accessibleName();
        const double measured = standsOut(image, inPixels(shown.adjusted(4, 4, -4, -4), image), &background);
        if (measured < 1.2 && !(button && !button->text().isEmpty()))
            continue;  // draws nothing there
        // A text of letters or digits; a lone symbol ("☆", "+") is a sign, as an icon is.
        const bool hasText = button && button->text().contains(QRegularExpression(QStringLiteral("[\\p{L}\\p{N}]")));
        const QString what = (text.isEmpty() ? QString::fromLatin1(widget->metaObject()->className()) : text.left(60)) +
                             (hasText ? QString() : QStringLiteral(" (a sign)"));
        check(what, widget->objectName(), measured, background, hasText ? 4.5 : 3.0);
        // Its icons and signs on their own: a button's text (measured above as a text) is taken
        // away while it is drawn again. A button that opens a menu draws an arrow beside its
        // icon, close enough to count as one drawing with it: each is drawn again without the
        // other.
        auto* tool = qobject_cast<QToolButton*>(widget);
        if (tool && tool->menu() && !tool->icon().isNull()) {
            const QString label = tool->text();
            const QIcon icon = tool->icon();
            QMenu* own = tool->menu();
            tool->setText(QString());
            tool->setIcon(QIcon());
            const QImage arrow = window->grab(shown).toImage();
            tool->setIcon(icon);
            tool->setMenu(nullptr);
            const QImage iconOnly = window->grab(shown).toImage();
            tool->setMenu(own);
            tool->setText(label);
            const QRect inside = inPixels(QRect(QPoint(1, 1), shown.size() - QSize(2, 2)), arrow);
            found += faintDrawings(arrow, inside, what + QStringLiteral(" (its menu arrow)"), widget->objectName());
            found += faintDrawings(iconOnly, inside, what + QStringLiteral(" (its icon)"), widget->objectName());
        } else if (hasText) {
            const QString label = button->text();
            button->setText(QString());
            const QImage bare = window->grab(shown).toImage();
            button->setText(label);
            found += faintDrawings(bare, inPixels(QRect(QPoint(1, 1), shown.size() - QSize(2, 2)), bare), what,
                                   widget->objectName());
        } else {
            found += faintDrawings(image, inPixels(shown.adjusted(1, 1, -1, -1), image), what, widget->objectName());
        }
        QMenu* menu = nullptr;
        if (tool)
            menu = tool->menu();
        else if (auto* push = qobject_cast<QPushButton*>(widget))
            menu = push->menu();
        if (menu)
            found += faintMenuDrawings(menu, widget);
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
