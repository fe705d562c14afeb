/*
 * Wraps one child widget in a frameless modal dialog that moves with the pointer. A left press
 * stores the pointer's global position, moves shift the window by the distance since the last one,
 * and a release ends the drag. CustomDialog paints the frame, as the window has neither a system
 * frame nor an opaque background.
 */
#include "kit/draggabledialog.h"

#include "kit/customdialog.h"

#include <QMouseEvent>
#include <QVBoxLayout>

DraggableDialog::DraggableDialog(QWidget* child, int width, int height, QWidget* parent)
    : QDialog(parent), m_child(child)
{
    setWindowFlag(Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(child);
    resize(width, height);
    // Moves of the whole dialog start from any press that its child does not consume.
    child->setAttribute(Qt::WA_NoMousePropagation, false);
}

void DraggableDialog::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        m_dragging = true;
        m_lastGlobal = event->globalPosition().toPoint();
    }
    QDialog::mousePressEvent(event);
}

void DraggableDialog::mouseMoveEvent(QMouseEvent* event)
{
    if (m_dragging) {
        // Measured in global coordinates, as the dialog itself moves and positions relative to it
        // would shift along.
        const QPoint now = event->globalPosition().toPoint();
        move(pos() + (now - m_lastGlobal));
        m_lastGlobal = now;
    }
    QDialog::mouseMoveEvent(event);
}

void DraggableDialog::mouseReleaseEvent(QMouseEvent* event)
{
    m_dragging = false;
    QDialog::mouseReleaseEvent(event);
}

void DraggableDialog::paintEvent(QPaintEvent*)
{
    CustomDialog::paintFrame(this);
}
