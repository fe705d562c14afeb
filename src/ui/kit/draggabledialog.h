#pragma once

#include <QDialog>

// A dialog the user moves by dragging it anywhere on its body. It opens centred over the
// window it belongs to, at most as large as the screen's available area and wholly inside it.
class DraggableDialog : public QDialog {
    Q_OBJECT
public:
    DraggableDialog(QWidget* child, int width, int height, QWidget* parent = nullptr);

    QWidget* child() const { return m_child; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* m_child;
    bool m_dragging = false;
    QPoint m_lastGlobal;
};
