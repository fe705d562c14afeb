/*
 * Gives the views of a window guarded access to shared panels and the drag box; both are held as
 * QPointer, so a destroyed widget reads as nullptr.
 */
#include "explorer/explorersession.h"

#include "explorer/dragfeedback.h"

ExplorerPanelView* ExplorerSession::panel(int index) const
{
    if (index < 0 || index >= int(m_panels.size()))
        return nullptr;
    return m_panels.at(std::size_t(index)).data();
}

DragFeedback* ExplorerSession::dragFeedback() const
{
    return m_dragFeedback.data();
}

void ExplorerSession::setDragFeedback(DragFeedback* feedback)
{
    m_dragFeedback = feedback;
}
