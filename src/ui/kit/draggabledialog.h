#pragma once

#include <QDialog>

// A dialog the user moves by dragging it anywhere on its body. Its first position is
// computed once from the window it opens over: left = (W - (width + 140)) / 2,
// top = (H - (height + 220)) / 2, relative to that window. It is never bounded.
class DraggableDialog : public QDialog {
    Q_OBJECT
public:
    DraggableDialog(QWidget* child, int width, int height, QWidget* parent = nullptr);

    QWidget* child() const { return m_child; }
    // The first position relative to a window of the given size.
    static QPoint initialPosition(QSize window, int width, int height);

protected:
    void showEvent(QShowEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* m_child;
    bool m_initialised = false;
    bool m_dragging = false;
    QPoint m_lastGlobal;
};
