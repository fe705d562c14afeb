#pragma once

#include <QColor>
#include <QPoint>
#include <QRect>

class QPainter;

// The rubber band of a drag selection: the rectangle spanned by the start point and the
// pointer, filled with the theme's primary colour at alpha 50 and outlined in it.
class DragSelectionPainter {
public:
    DragSelectionPainter(QPoint start, QPoint current, QColor primary);

    QRect rect() const;
    void paint(QPainter& painter) const;

private:
    QPoint m_start;
    QPoint m_current;
    QColor m_primary;
};
