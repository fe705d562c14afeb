/*
 * Turns two corner points into a rectangle and paints it as a band.
 */
#include "explorer/dragselectionpainter.h"

#include <QPainter>

DragSelectionPainter::DragSelectionPainter(QPoint start, QPoint current, QColor primary)
    : m_start(start), m_current(current), m_primary(std::move(primary))
{
}

QRect DragSelectionPainter::rect() const
{
    // Dragging up or left gives a negative size, which this turns round.
    return QRect(m_start, m_current).normalized();
}

void DragSelectionPainter::paint(QPainter& painter) const
{
    QColor fill = m_primary;
    fill.setAlpha(50);
    const QRect band = rect();
    painter.save();
    painter.fillRect(band, fill);
    painter.setPen(QPen(m_primary, 1));
    painter.setBrush(Qt::NoBrush);
    // A one-pixel outline reaches one pixel past its rectangle, so it is drawn one smaller.
    painter.drawRect(band.adjusted(0, 0, -1, -1));
    painter.restore();
}
