/*
 * Holds the run's visible rows as a list of their own, with a selection and an anchor that are
 * positions in that list. New rows arrive through onRowsAppended, which extends the list; rebuild
 * fills it afresh from all rows. Two numberings meet here: positions count visible rows, while
 * folder rankings name rows by their place in the run's full list, and visiblePositionOf and
 * rowPositionOf translate between them. The selection is kept both as a list and as a set, which
 * have to change together.
 */
#include "compare/comparedisplay.h"

#include <QSet>

#include <algorithm>
#include <cmath>

CompareDisplay::CompareDisplay(CompareRun& run, QObject* parent) : QObject(parent), m_run(run)
{
    connect(&m_run, &CompareRun::rowsAppended, this, &CompareDisplay::onRowsAppended);
}

CompareItemPtr CompareDisplay::at(int position) const
{
    if (position < 0 || position >= m_displayItems.size())
        return nullptr;
    return m_displayItems.at(position);
}

void CompareDisplay::rebuild()
{
    m_displayItems.clear();
    for (const CompareItemPtr& row : m_run.compareItems()) {
        if (row->visible)
            m_displayItems.append(row);
    }
    // Positions past the end stand for nothing any more.
    QList<int> kept;
    for (int position : std::as_const(m_selected)) {
        if (position < m_displayItems.size())
            kept.append(position);
    }
    if (m_anchor && *m_anchor >= m_displayItems.size())
        m_anchor.reset();
    Q_EMIT displayReset();
    // Filtering can only drop positions, so equal sizes mean an unchanged selection. The signal
    // comes after displayReset, when the new rows are already announced.
    if (kept.size() != m_selected.size())
        setSelection(std::move(kept));
}

void CompareDisplay::onRowsAppended(int first, int count)
{
    const QList<CompareItemPtr>& rows = m_run.compareItems();
    // Rows are only added at the end, so positions already selected keep their meaning and the old
    // size is the first new position.
    const int start = int(m_displayItems.size());
    for (int p = first; p < first + count && p < rows.size(); ++p) {
        if (rows.at(p)->visible)
            m_displayItems.append(rows.at(p));
    }
    if (m_displayItems.size() > start)
        Q_EMIT displayAppended(start, int(m_displayItems.size()) - start);
}

QString CompareDisplay::parentOf(const QString& path)
{
    QString trimmed = path;
    // Trailing slashes go first, or "a/b/" would give "a/b" as its parent instead of "a".
    while (trimmed.size() > 1 && trimmed.endsWith(u'/'))
        trimmed.chop(1);
    const qsizetype slash = trimmed.lastIndexOf(u'/');
    if (slash < 0)
        return QString();
    QString parent = slash == 0 ? QStringLiteral("/") : trimmed.left(slash);
    if (parent == QLatin1String("/") || parent == QLatin1String("."))
        return QString();
    return parent;
}

void CompareDisplay::toggleDisplay(const CompareDisplayToggles& toggles)
{
    m_run.setToggles(toggles);
    const QList<CompareItemPtr>& rows = m_run.compareItems();
    QSet<QString> parents;
    // File rows are settled first: each visible one records the folder it lies in, taken from its
    // left path when it has both sides.
    for (const CompareItemPtr& row : rows) {
        toggles.applyTo(*row);
        if (row->visible && !row->isDir) {
            const std::optional<CompactFileItem>& side = row->left ? row->left : row->right;
            if (side)
                parents.insert(parentOf(side->path));
        }
    }
    // Folders need a second pass, because a folder row can stand before the files that decide
    // about it. Only the direct parent counts: a visible "docs/sub/a.txt" shows "docs/sub" but
    // does not by itself show "docs".
    for (const CompareItemPtr& row : rows) {
        if (!row->isDir)
            continue;
        row->visible = (row->left && parents.contains(row->left->path))
            || (row->right && parents.contains(row->right->path));
    }
    toggles.save();
    // Emptied directly rather than through setSelection, so rebuild has nothing to trim and
    // selectionChanged is emitted once, after displayReset.
    m_selected.clear();
    m_selectedSet.clear();
    m_anchor.reset();
    rebuild();
    Q_EMIT selectionChanged();
}

// --- Selection ---------------------------------------------------------------------------

void CompareDisplay::setSelection(QList<int> positions)
{
    m_selected = std::move(positions);
    m_selectedSet = QSet<int>(m_selected.cbegin(), m_selected.cend());
    Q_EMIT selectionChanged();
}

void CompareDisplay::handleItemTap(int position, bool ctrl, bool shift)
{
    if (position < 0 || position >= m_displayItems.size())
        return;
    // Extends from the anchor in either direction: anchor 5 and a tap on 2 select 2 to 5, added to
    // the present selection if ctrl is held. Without an anchor, shift is ignored and the branches
    // below decide.
    if (shift && m_anchor) {
        const int from = std::min(*m_anchor, position);
        const int to = std::max(*m_anchor, position);
        QList<int> next = ctrl ? m_selected : QList<int>();
        QSet<int> present(next.cbegin(), next.cend());
        for (int p = from; p <= to; ++p) {
            if (!present.contains(p)) {
                next.append(p);
                present.insert(p);
            }
        }
        setSelection(std::move(next));
    } else if (ctrl) {
        QList<int> next = m_selected;
        if (m_selectedSet.contains(position))
            next.removeAll(position);
        else
            next.append(position);
        setSelection(std::move(next));
    } else if (m_selected.size() == 1 && m_selected.first() == position) {
        // Tapping the only selected row deselects it; the early return keeps the anchor from being
        // set again below.
        m_anchor.reset();
        setSelection({});
        return;
    } else {
        setSelection({position});
    }
    m_anchor = position;
}

void CompareDisplay::selectItemsInDragBox(double y1, double y2, double scrollOffset)
{
    const double top = std::min(y1, y2);
    const double bottom = std::max(y1, y2);
    // Row i spans [i * 26 - offset, i * 26 - offset + 25].
    const int first = std::max(0, int(std::ceil((top + scrollOffset - 25) / kRowHeight)));
    // With no scrolling, a box from 30 to 60 gives ceil(5 / 26) = 1 and floor(60 / 26) = 2, so
    // rows 1 and 2. For a box below the last row, first exceeds last and nothing is selected.
    const int last = std::min(int(m_displayItems.size()) - 1, int(std::floor((bottom + scrollOffset) / kRowHeight)));
    QList<int> next;
    for (int i = first; i <= last; ++i)
        next.append(i);
    if (next != m_selected)
        setSelection(std::move(next));
}

void CompareDisplay::selectedOneItem(int position)
{
    setSelection({position});
    m_anchor = position;
}

void CompareDisplay::clearSelection()
{
    m_anchor.reset();
    if (!m_selected.isEmpty())
        setSelection({});
}

// --- Folder navigation -------------------------------------------------------------------

std::optional<int> CompareDisplay::lowerFolder() const
{
    // The anchor counts only while something is selected, since ctrl-tapping the last selected row
    // away leaves an anchor behind.
    const int start = !m_selected.isEmpty() && m_anchor ? *m_anchor + 1 : 0;
    for (int p = std::max(0, start); p < m_displayItems.size(); ++p) {
        if (m_displayItems.at(p)->isDir)
            return p;
    }
    return std::nullopt;
}

std::optional<int> CompareDisplay::upperFolder() const
{
    const int start = !m_selected.isEmpty() && m_anchor ? *m_anchor - 1 : int(m_displayItems.size()) - 1;
    for (int p = std::min(start, int(m_displayItems.size()) - 1); p >= 0; --p) {
        if (m_displayItems.at(p)->isDir)
            return p;
    }
    return std::nullopt;
}

// --- Folder finder -------------------------------------------------------------------------

std::optional<int> CompareDisplay::visiblePositionOf(int rowPosition) const
{
    const QList<CompareItemPtr>& rows = m_run.compareItems();
    if (rowPosition < 0 || rowPosition >= rows.size() || !rows.at(rowPosition)->visible)
        return std::nullopt;
    int count = 0;
    for (int p = 0; p <= rowPosition; ++p) {
        if (rows.at(p)->visible)
            ++count;
    }
    // The row counts itself: with rows shown, hidden, shown, row 2 has count 2 and so position 1.
    return count - 1;
}

std::optional<int> CompareDisplay::rowPositionOf(int position) const
{
    const QList<CompareItemPtr>& rows = m_run.compareItems();
    int seen = -1;
    for (int p = 0; p < rows.size(); ++p) {
        if (rows.at(p)->visible && ++seen == position)
            return p;
    }
    return std::nullopt;
}

bool CompareDisplay::isRankedFolder(const QPair<int, qint64>& entry) const
{
    const QList<CompareItemPtr>& rows = m_run.compareItems();
    return entry.first >= 0 && entry.first < rows.size() && rows.at(entry.first)->isDir
        && rows.at(entry.first)->visible;
}

std::optional<int> CompareDisplay::findVisibleFolderIndex(const Ranking& ranking) const
{
    for (const auto& entry : ranking) {
        if (isRankedFolder(entry))
            return entry.first;
    }
    return std::nullopt;
}

std::optional<int> CompareDisplay::findLastVisibleFolderIndex(const Ranking& ranking) const
{
    for (auto it = ranking.crbegin(); it != ranking.crend(); ++it) {
        if (isRankedFolder(*it))
            return it->first;
    }
    return std::nullopt;
}

// `index` is a place in the ranking, but the result is a row position in the run's list; -1 starts
// the search at the first entry.
std::optional<int> CompareDisplay::findNextVisibleFolderIndex(const Ranking& ranking, int index) const
{
    for (int i = index + 1; i < ranking.size(); ++i) {
        if (isRankedFolder(ranking.at(i)))
            return ranking.at(i).first;
    }
    return std::nullopt;
}

std::optional<int> CompareDisplay::findPreviousVisibleFolderIndex(const Ranking& ranking, int index) const
{
    // An index past the end starts the search at the last entry.
    for (int i = std::min(index, int(ranking.size())) - 1; i >= 0; --i) {
        if (isRankedFolder(ranking.at(i)))
            return ranking.at(i).first;
    }
    return std::nullopt;
}

std::optional<int> CompareDisplay::findIndexInRanking(const Ranking& ranking, int position) const
{
    const std::optional<int> row = rowPositionOf(position);
    if (!row)
        return std::nullopt;
    for (int i = 0; i < ranking.size(); ++i) {
        if (ranking.at(i).first == *row)
            return i;
    }
    return std::nullopt;
}

std::optional<int> CompareDisplay::positionBySlider(const Ranking& ranking, double value) const
{
    QList<int> kept;
    for (const auto& entry : ranking) {
        if (isRankedFolder(entry))
            kept.append(entry.first);
    }
    if (kept.isEmpty())
        return std::nullopt;
    // Spreads the slider over the shown folders only: with five of them, 0.6 gives round(0.6 * 4)
    // = 2, the third. Values outside 0 to 1 are clamped to the ends.
    const int j = int(std::round(std::clamp(value, 0.0, 1.0) * double(kept.size() - 1)));
    return visiblePositionOf(kept.at(j));
}
