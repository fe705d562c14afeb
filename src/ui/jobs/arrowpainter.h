#pragma once

#include <QColor>
#include <QSizeF>
#include <QWidget>

class QPainter;

// A right-pointing arrow: a stroke as thick as the canvas is high and a filled head whose tip
// touches the right edge. The head reaches 5 px above and below the canvas, so the widget
// keeps that margin around the canvas it paints on.
class ArrowPainter : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeadOverhang = 5;

    ArrowPainter(const QColor& color, QSize canvas, QWidget* parent = nullptr);

    QColor color() const { return m_color; }
    QSize canvasSize() const { return m_canvas; }

    // Paints the arrow on a canvas of `size` whose top left corner is the painter's origin.
    static void paint(QPainter& painter, const QSizeF& size, const QColor& color);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_color;
    QSize m_canvas;
};
