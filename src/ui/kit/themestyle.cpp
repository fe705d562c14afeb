/*
 * Paints check boxes, radio buttons and size grips itself and leaves the other elements to a
 * Fusion base style. drawPrimitive() and drawControl() first pass on what is not theirs, then draw
 * from the option's palette and state, with the painter saved before and restored after. Two
 * colour helpers derive the fainter and blended shades they use. installOnApplication() puts the
 * style in place and needs an existing QApplication.
 */
#include "kit/themestyle.h"

#include "kit/apptheme.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QPainter>
#include <QPainterPath>
#include <QStyleFactory>
#include <QStyleOption>

namespace {

// Scales the alpha the colour already has instead of replacing it: 0.5 scaled by 0.7 gives 0.35.
QColor withAlphaF(QColor colour, double alpha)
{
    colour.setAlphaF(float(colour.alphaF() * alpha));
    return colour;
}

// `share` is the weight of `b`, from 0 to 1: white mixed with black at 0.25 gives 0.75 in each
// channel. The result is opaque, whatever the alpha of the two.
QColor mixed(const QColor& a, const QColor& b, double share)
{
    return QColor::fromRgbF(float(a.redF() * (1 - share) + b.redF() * share),
                            float(a.greenF() * (1 - share) + b.greenF() * share),
                            float(a.blueF() * (1 - share) + b.blueF() * share));
}

} // namespace

// The proxy takes ownership of the Fusion style made here.
ThemeStyle::ThemeStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion")))
{
    setObjectName(QStringLiteral("themeStyle"));
}

QIcon ThemeStyle::standardIcon(StandardPixmap icon, const QStyleOption* option, const QWidget* widget) const
{
    return readableIcon(QProxyStyle::standardIcon(icon, option, widget));
}

void ThemeStyle::installOnApplication()
{
    // Widget styles need a QApplication; under a plain core or gui application, or none, nothing
    // is installed.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return;
    // A ThemeStyle counts as installed when it is the current style or a child of it, as when
    // another style wraps it.
    if (QApplication::style()->findChild<ThemeStyle*>() || qobject_cast<ThemeStyle*>(QApplication::style()))
        return;
    QApplication::setStyle(new ThemeStyle);
}

void ThemeStyle::drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                             const QWidget* widget) const
{
    if (element != CE_SizeGrip) {
        QProxyStyle::drawControl(element, option, painter, widget);
        return;
    }
    // A triangle of dots in the corner the grip sits in, in the colour of the window's text.
    const auto* grip = qstyleoption_cast<const QStyleOptionSizeGrip*>(option);
    // Without a size-grip option the corner is taken to be the bottom right.
    const Qt::Corner corner = grip ? grip->corner : Qt::BottomRightCorner;
    const bool left = corner == Qt::TopLeftCorner || corner == Qt::BottomLeftCorner;
    const bool top = corner == Qt::TopLeftCorner || corner == Qt::TopRightCorner;
    const QRect& area = option->rect;
    constexpr int kStep = 4;
    constexpr int kInset = 3;
    constexpr qreal kRadius = 1.1;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->setPen(Qt::NoPen);
    painter->setBrush(withAlphaF(option->palette.color(QPalette::WindowText), 0.7));
    // The condition on across + down leaves rows of 3, 2 and 1, six dots with the full rows
    // nearest the corner. For a right-hand grip whose area ends at x = 15, the columns start from
    // 12, 8 and 4.
    for (int across = 0; across < 3; ++across) {
        for (int down = 0; across + down < 3; ++down) {
            const qreal x = left ? area.left() + kInset + across * kStep : area.right() - kInset - across * kStep;
            const qreal y = top ? area.top() + kInset + down * kStep : area.bottom() - kInset - down * kStep;
            painter->drawEllipse(QPointF(x + 0.5, y + 0.5), kRadius, kRadius);
        }
    }
    painter->restore();
}

void ThemeStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                               const QWidget* widget) const
{
    if (element != PE_IndicatorCheckBox && element != PE_IndicatorRadioButton) {
        QProxyStyle::drawPrimitive(element, option, painter, widget);
        return;
    }
    const QPalette& palette = option->palette;
    const bool enabled = option->state & State_Enabled;
    // The text beside the box: the view's text in an item view, the widget's own elsewhere.
    const QColor ink = palette.color(qobject_cast<const QAbstractItemView*>(widget) ? QPalette::Text : QPalette::WindowText);
    QColor outline = withAlphaF(ink, enabled ? 0.75 : 0.4);
    // The highlight outline appears only when the focus was moved by keyboard; a box focused by a
    // click keeps the ordinary one.
    if ((option->state & State_HasFocus) && (option->state & State_KeyboardFocusChange))
        outline = palette.color(QPalette::Highlight);
    const QColor base = palette.color(QPalette::Base);
    // While pressed, the fill moves a quarter of the way from the base to the text colour.
    const QColor fill = (option->state & State_Sunken) ? mixed(base, palette.color(QPalette::Text), 0.25) : base;
    const QColor mark = withAlphaF(palette.color(QPalette::Text), enabled ? 1.0 : 0.4);

    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);
    // A square in the middle of the space given, its edges on whole pixels.
    const int side = qMin(option->rect.width(), option->rect.height());
    QRect square(0, 0, side, side);
    square.moveCenter(option->rect.center());
    // The half-pixel inset puts the one-pixel outline exactly over a row of pixels, so that it is
    // not smeared across two: a square of 16 at 0 gives a box from 0.5 to 15.5, 15 wide.
    const QRectF box = QRectF(square).adjusted(0.5, 0.5, -0.5, -0.5);
    painter->setPen(QPen(outline, 1));
    painter->setBrush(fill);
    if (element == PE_IndicatorRadioButton) {
        painter->drawEllipse(box);
        if (option->state & State_On) {
            const qreal radius = side * 0.25;
            painter->setPen(Qt::NoPen);
            painter->setBrush(mark);
            painter->drawEllipse(box.center(), radius, radius);
        }
    } else {
        painter->drawRoundedRect(box, 2, 2);
        // Tested before State_On, so a partly checked box gets the bar and not the tick. In a box
        // 15 wide the bar is 15 - 6 = 9 wide.
        if (option->state & State_NoChange) {
            painter->fillRect(QRectF(box.left() + 3, box.center().y() - 1, box.width() - 6, 2), mark);
        } else if (option->state & State_On) {
            QPainterPath check;
            // The tick's points are fractions of the box, so it scales with it: in a box 15 wide
            // that starts at 0.5, the first x is 0.5 + 3.75 = 4.25.
            check.moveTo(box.left() + 0.25 * box.width(), box.top() + 0.52 * box.height());
            check.lineTo(box.left() + 0.43 * box.width(), box.top() + 0.70 * box.height());
            check.lineTo(box.left() + 0.76 * box.width(), box.top() + 0.30 * box.height());
            // The stroke grows with the box within limits: a side of 16 gives 2.24, while a side
            // of 10 would give 1.4 and is raised to 1.5.
            painter->setPen(QPen(mark, qBound(1.5, side * 0.14, 3.0), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            painter->setBrush(Qt::NoBrush);
            painter->drawPath(check);
        }
    }
    painter->restore();
}
