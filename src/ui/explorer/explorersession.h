#pragma once

#include "explorer/explorerpanelview.h"

#include <QPointer>

#include <array>
#include <optional>

class DragFeedback;

// What the explorer views of one window share while it runs: the panels the main page shows
// by index, the tab being dragged between panels, the feedback box of the entry drag in
// progress, and the counter that gives every tab its key. The application context owns it.
class ExplorerSession {
public:
    ExplorerSession() = default;
    ExplorerSession(const ExplorerSession&) = delete;
    ExplorerSession& operator=(const ExplorerSession&) = delete;

    // The main page's panels by index (0 the left panel, 1 the right one, 2 given to no
    // panel). An entry whose panel is not shown is empty.
    std::array<QPointer<ExplorerPanelView>, 3>& panels() { return m_panels; }
    // The panel at `index`, or nullptr (out of range or not shown).
    ExplorerPanelView* panel(int index) const;
    // How many panels the main page shows (1 or 2); code that walks the panels stops at it.
    int panelCount() const { return m_panelCount; }
    void setPanelCount(int count) { m_panelCount = count; }

    // The tab being dragged, from whichever panel it left; none outside a tab drag.
    std::optional<TabDragData>& draggedTab() { return m_draggedTab; }

    // The feedback box of the entry drag in progress, if any (drop targets move it and feed
    // it the Ctrl state of each drag event).
    DragFeedback* dragFeedback() const;
    void setDragFeedback(DragFeedback* feedback);

    // A key no tab of this window had before.
    quint64 nextTabKey() { return ++m_lastTabKey; }

private:
    std::array<QPointer<ExplorerPanelView>, 3> m_panels;
    int m_panelCount = 1;
    std::optional<TabDragData> m_draggedTab;
    QPointer<DragFeedback> m_dragFeedback;
    quint64 m_lastTabKey = 0;
};
