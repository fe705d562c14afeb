/*
 * Draws a horizontal arrow as a thick line plus a filled head. The widget's paintEvent() first
 * shifts the origin down by the overhang, so the head's negative y coordinates still fall inside
 * the widget; other callers of paint() must leave that room themselves.
 */
#include "jobs/arrowpainter.h"

#include <QPainter>
#include <QPainterPath>

ArrowPainter::ArrowPainter(const QColor& color, QSize canvas, QWidget* parent)
    : QWidget(parent)
    , m_color(color)
    , m_canvas(canvas)
{
    setFixedSize(canvas.width(), canvas.height() + 2 * kHeadOverhang);
    setAttribute(Qt::WA_TranslucentBackground);
}

void ArrowPainter::paint(QPainter& painter, const QSizeF& size, const QColor& color)
{
    const qreal w = size.width();
    const qreal h = size.height();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(color, h);
    pen.setCapStyle(Qt::FlatCap);
    painter.setPen(pen);
    painter.drawLine(QPointF(0, h / 2), QPointF(w - 10, h / 2));
    QPainterPath head;
    // On a 100 by 4 canvas the shaft ends at x 90, in the notch of a head with corners (80, -5),
    // (100, 2) and (80, 9).
    head.moveTo(w - 10, h / 2);
    head.lineTo(w - 20, -5);
    head.lineTo(w, h / 2);
    head.lineTo(w - 20, h + 5);
    head.closeSubpath();
    painter.setPen(Qt::NoPen);
    painter.fillPath(head, color);
    painter.restore();
}

void ArrowPainter::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.translate(0, kHeadOverhang);
    paint(painter, QSizeF(m_canvas), m_color);
}
