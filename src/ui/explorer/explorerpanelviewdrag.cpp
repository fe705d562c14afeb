// Dragging tabs within a panel and between the panels.
#include "explorer/explorerpanelview.h"

#include "context/corecontext.h"
#include "explorer/explorersession.h"
#include "remotes/fetchremotelist.h"
#include "shell/appcontext.h"
#include "util/detachedtask.h"

#include <QApplication>
#include <QDrag>
#include <QDragMoveEvent>
#include <QHBoxLayout>
#include <QMimeData>
#include <QMouseEvent>
#include <QPointer>
#include <QTimer>
#include <QToolButton>

namespace {

// This format only marks a drag as a tab drag. The tab itself travels in the explorer session's
// draggedTab(), which startTabDrag fills and eventFilter reads, so the bytes stored under the
// format are not parsed here.
const QString kTabMimeType = QStringLiteral("application/x-nimbara-explorer-tab");

} // namespace

// The panel index recorded at the start of the drag decides the route. A tab from panel 1 dropped
// on panel 0 goes to the callback, or is ignored if none was set.
void ExplorerPanelView::handleTabDrop(const TabDragData& data, int targetIndex)
{
    if (data.panelIndex == m_panelIndex)
        reorderTab(data.tabIndex, targetIndex);
    else if (m_onTabDroppedFromOtherPanel)
        m_onTabDroppedFromOtherPanel(data, targetIndex);
}

void ExplorerPanelView::moveTabBetweenPanels(const TabDragData& data, ExplorerPanelView* source,
                                             ExplorerPanelView* target, int targetIndex)
{
    // Passing false holds back the save until the tab has also been opened in the target. Either
    // panel may be null, and its steps are then skipped.
    if (source)
        source->removeTabByIndex(data.tabIndex, false);
    if (target)
        target->addTabWithRootItems(data.content.rootItems, data.content.tabLabel, targetIndex);
    if (source) {
        runDetached(source->saveTabs(), QStringLiteral("Saving the explorer tabs"));
    }
    if (target) {
        runDetached(target->saveTabs(), QStringLiteral("Saving the explorer tabs"));
    }
}

void ExplorerPanelView::startTabDrag(int index)
{
    if (index < 0 || index >= m_tabs.size())
        return;
    QWidget* tab = m_tabRow->itemAt(index) ? m_tabRow->itemAt(index)->widget() : nullptr;
    std::optional<TabDragData>& draggedTab = m_context.explorerSession().draggedTab();
    // The content is copied, so the payload stays valid when the tab lists change after the drop.
    draggedTab = TabDragData{m_tabs.at(index), m_panelIndex, index};
    auto* mime = new QMimeData;
    mime->setData(kTabMimeType, QByteArray::number(m_panelIndex) + ':' + QByteArray::number(index));
    QPointer<QDrag> drag = new QDrag(this);
    drag->setMimeData(mime);
    if (tab)
        drag->setPixmap(tab->grab());
    // exec() returns only once the drag has ended. The drag and drop events reach eventFilter in
    // the meantime, so draggedTab must be set before this call and cleared after it.
    drag->exec(Qt::MoveAction);
    draggedTab.reset();
    m_dropMarker->hide();
}

// The add button stands for the position after the last tab: with three tabs it gives 3. Other
// widgets need a "tabIndex" property, and without one the result is -1, which eventFilter takes as
// not being a drop target.
int ExplorerPanelView::dropIndexOf(QObject* watched) const
{
    if (watched == m_addButton)
        return int(m_tabs.size());
    const QVariant index = watched->property("tabIndex");
    return index.isValid() ? index.toInt() : -1;
}

bool ExplorerPanelView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_addButton && event->type() == QEvent::Enter) {
        runDetached(m_context.core().remotes().fetchAllRemoteDetails(), QStringLiteral("Loading the remotes"));
    }
    const int index = dropIndexOf(watched);
    if (index < 0)
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        // The press is only remembered, not consumed, so the widget still handles it as a normal
        // click.
        if (mouse->button() == Qt::LeftButton && watched != m_addButton) {
            m_pressPosition = mouse->position().toPoint();
            m_pressIndex = index;
        }
        break;
    }
    case QEvent::MouseMove: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if ((mouse->buttons() & Qt::LeftButton) && m_pressIndex == index
            && (mouse->position().toPoint() - m_pressPosition).manhattanLength() >= QApplication::startDragDistance()) {
            // Cleared before the blocking call, so that further mouse moves cannot start a second
            // drag from the same press.
            m_pressIndex = -1;
            startTabDrag(index);
            return true;
        }
        break;
    }
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        auto* drag = static_cast<QDragMoveEvent*>(event);
        const std::optional<TabDragData>& data = m_context.explorerSession().draggedTab();
        // A tab is refused only over itself: tab 2 of panel 0 is ignored at index 2 of panel 0 but
        // accepted at index 2 of panel 1.
        if (!drag->mimeData()->hasFormat(kTabMimeType) || !data
            || (data->panelIndex == m_panelIndex && data->tabIndex == index)) {
            drag->ignore();
            m_dropMarker->hide();
            return true;
        }
        drag->acceptProposedAction();
        auto* target = static_cast<QWidget*>(watched);
        m_dropMarker->move(target->x(), 0);
        m_dropMarker->show();
        m_dropMarker->raise();
        return true;
    }
    case QEvent::DragLeave:
        m_dropMarker->hide();
        return true;
    case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        m_dropMarker->hide();
        // Copied rather than referenced, because startTabDrag resets the session's value when
        // exec() returns, which can be before the deferred handler runs.
        const std::optional<TabDragData> data = m_context.explorerSession().draggedTab();
        if (!data || !drop->mimeData()->hasFormat(kTabMimeType))
            return true;
        drop->acceptProposedAction();
        // Handled after the drag has ended, so that the tab bar is not rebuilt under it.
        QPointer<ExplorerPanelView> self(this);
        const TabDragData dropped = *data;
        QTimer::singleShot(0, this, [self, dropped, index] {
            if (self)
                self->handleTabDrop(dropped, index);
        });
        return true;
    }
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}
