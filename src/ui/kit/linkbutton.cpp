/*
 * Turns a push button into underlined text by replacing its size hint and painting, while pressing
 * and focus stay those of QPushButton. The text sits inside a small margin, which leaves room for
 * the dotted focus frame.
 */
#include "kit/linkbutton.h"

#include <QPainter>

namespace {
constexpr int kFocusMargin = 2;
}

LinkButton::LinkButton(const QString& text, QWidget* parent) : QPushButton(text, parent)
{
    setFlat(true);
    // Otherwise a button in a dialog could become its default and take Enter meant for another.
    setAutoDefault(false);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(text);
    QFont underlined = font();
    underlined.setUnderline(true);
    setFont(underlined);
}

void LinkButton::setColour(const QColor& colour)
{
    m_colour = colour;
    update();
}

QColor LinkButton::colour() const
{
    return m_colour.isValid() ? m_colour : palette().color(QPalette::Link);
}

QSize LinkButton::sizeHint() const
{
    const QFontMetrics metrics(font());
    return {metrics.horizontalAdvance(text()) + 2 * kFocusMargin, metrics.height() + 2 * kFocusMargin};
}

void LinkButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setFont(font());
    painter.setPen(colour());
    const QRect box = rect().adjusted(kFocusMargin, kFocusMargin, -kFocusMargin, -kFocusMargin);
    painter.drawText(box, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text());
    if (hasFocus()) {
        QPen dotted(colour(), 1, Qt::DotLine);
        painter.setPen(dotted);
        // A one-pixel outline extends one pixel past the rectangle's size, so it is shrunk to stay
        // inside the widget.
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
    }
}
