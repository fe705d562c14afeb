#pragma once

#include "compare/compareitem.h"
#include "compare/comparerun.h"

#include <QList>
#include <QObject>
#include <QPair>
#include <QSet>

#include <optional>

// What the comparison window shows of a run's rows and what the user has selected there:
// the visible rows in order, the selection as positions among them (in the order they were
// selected) with its anchor, the display toggles and the folder navigation and finder
// searches over the visible rows. The window draws it; the file operations read it.
class CompareDisplay : public QObject {
    Q_OBJECT
public:
    // Rows are 25 pixels high plus a 1-pixel divider.
    static constexpr int kRowHeight = 26;

    explicit CompareDisplay(CompareRun& run, QObject* parent = nullptr);

    CompareRun& run() const { return m_run; }
    const QList<CompareItemPtr>& displayItems() const { return m_displayItems; }
    int size() const { return int(m_displayItems.size()); }
    // The visible row at `position`, or nullptr outside the list.
    CompareItemPtr at(int position) const;

    // The visible rows taken again from the run's rows.
    void rebuild();

    // Sets the toggles, recomputes every row's visibility (the type rule, then folder rows
    // shown exactly when a shown file lies directly in them), saves the toggles and empties
    // the selection: kept positions would now mark other rows.
    void toggleDisplay(const CompareDisplayToggles& toggles);
    // The parent path of an entry path as the folder rule compares it ("" for the root).
    static QString parentOf(const QString& path);

    // --- Selection ----------------------------------------------------------------------
    const QList<int>& selectedIndices() const { return m_selected; }
    bool isSelected(int position) const { return m_selectedSet.contains(position); }
    std::optional<int> lastSelectedIndex() const { return m_anchor; }
    // A click on a shown row with the keys held at that moment.
    void handleItemTap(int position, bool ctrl, bool shift);
    // The drag box between two vertical coordinates of the list's viewport: exactly the rows
    // that reach into it (edges included) become selected; the anchor stays.
    void selectItemsInDragBox(double y1, double y2, double scrollOffset);
    // One position alone, which becomes the anchor.
    void selectedOneItem(int position);
    void clearSelection();

    // --- Folder navigation ----------------------------------------------------------------
    // Lower Folder: the first folder row after the anchor (without a selection or anchor:
    // the first of the list); Upper Folder: the nearest before it (without: the last).
    std::optional<int> lowerFolder() const;
    std::optional<int> upperFolder() const;

    // --- Folder finder ----------------------------------------------------------------------
    using Ranking = QList<QPair<int, qint64>>;
    // The visible position of the row at all-rows position `rowPosition`, or none when that
    // row is hidden or gone.
    std::optional<int> visiblePositionOf(int rowPosition) const;
    // The all-rows position of the visible row at `position`, or none.
    std::optional<int> rowPositionOf(int position) const;
    // The row position of the first / last ranked folder that is shown, or none. Entries
    // that no longer name a folder row are skipped.
    std::optional<int> findVisibleFolderIndex(const Ranking& ranking) const;
    std::optional<int> findLastVisibleFolderIndex(const Ranking& ranking) const;
    std::optional<int> findNextVisibleFolderIndex(const Ranking& ranking, int index) const;
    std::optional<int> findPreviousVisibleFolderIndex(const Ranking& ranking, int index) const;
    // The ranking index of the entry of the visible row at `position`, or none.
    std::optional<int> findIndexInRanking(const Ranking& ranking, int position) const;
    // The visible position the slider value (0 to 1) points at among the shown ranked
    // folders, or none.
    std::optional<int> positionBySlider(const Ranking& ranking, double value) const;

Q_SIGNALS:
    // The visible rows were replaced.
    void displayReset();
    // Visible rows [first, first + count) were appended.
    void displayAppended(int first, int count);
    void selectionChanged();

private:
    void onRowsAppended(int first, int count);
    bool isRankedFolder(const QPair<int, qint64>& entry) const;
    void setSelection(QList<int> positions);

    CompareRun& m_run;
    QList<CompareItemPtr> m_displayItems;
    QList<int> m_selected;
    QSet<int> m_selectedSet;
    std::optional<int> m_anchor;
};
