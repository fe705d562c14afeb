/*
 * An event filter on the handle turns a left press, the moves after it and the release into moves
 * of the handle's window. Those events are consumed; the others go on to the handle.
 */
#include "kit/windowdrag.h"

#include <QMouseEvent>
#include <QWidget>

namespace windowdrag {

namespace {

class WindowDrag : public QObject {
public:
    explicit WindowDrag(QWidget* handle) : QObject(handle), m_handle(handle) { handle->installEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != m_handle)
            return false;
        switch (event->type()) {
        case QEvent::MouseButtonPress: {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() == Qt::LeftButton) {
                m_dragging = true;
                // The offset keeps the grabbed point under the pointer: pressed at (310, 215) with
                // the window at (300, 200) it is (10, 15), and a pointer at (350, 225) then puts
                // the window at (340, 210).
                m_offset = mouse->globalPosition().toPoint() - m_handle->window()->pos();
                return true;
            }
            break;
        }
        case QEvent::MouseMove:
            if (m_dragging) {
                m_handle->window()->move(static_cast<QMouseEvent*>(event)->globalPosition().toPoint() - m_offset);
                return true;
            }
            break;
        case QEvent::MouseButtonRelease:
            if (m_dragging) {
                m_dragging = false;
                return true;
            }
            break;
        default: break;
        }
        return false;
    }

private:
    QWidget* m_handle;
    bool m_dragging = false;
    QPoint m_offset;
};

} // namespace

void movesItsWindow(QWidget* handle)
{
    // The filter is a child of the handle and is deleted with it.
    if (handle)
        new WindowDrag(handle);
}

} // namespace windowdrag
