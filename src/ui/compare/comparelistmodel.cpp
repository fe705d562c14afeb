/*
 * Passes row counts and lookups straight to the display and turns its signals into model
 * notifications, so no rows are stored here. The one thing kept is the selection last announced,
 * which a selection change needs in order to repaint rows that lose their mark as well as rows
 * that gain one.
 */
#include "compare/comparelistmodel.h"

#include "compare/comparedisplay.h"

#include <algorithm>

CompareListModel::CompareListModel(CompareDisplay& display, QObject* parent)
    : QAbstractListModel(parent), m_display(display)
{
    connect(&display, &CompareDisplay::displayReset, this, [this] {
        beginResetModel();
        endResetModel();
        m_shownSelection = m_display.selectedIndices();
    });
    connect(&display, &CompareDisplay::displayAppended, this, [this](int first, int count) {
        // The last row is inclusive: first 10 with count 5 announces rows 10 to 14.
        beginInsertRows(QModelIndex(), first, first + count - 1);
        endInsertRows();
    });
    connect(&display, &CompareDisplay::selectionChanged, this, &CompareListModel::onSelectionChanged);
}

int CompareListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_display.size();
}

const CompareItem* CompareListModel::rowAt(const QModelIndex& index) const
{
    return index.isValid() ? m_display.at(index.row()).get() : nullptr;
}

QVariant CompareListModel::data(const QModelIndex& index, int role) const
{
    const CompareItem* row = rowAt(index);
    if (!row)
        return {};
    switch (role) {
    case Qt::DisplayRole: {
        // A row present on the right only is named from that side.
        const std::optional<CompactFileItem>& side = row->left ? row->left : row->right;
        return side ? side->name : QString();
    }
    case RowRole:
        return QVariant::fromValue(quintptr(row));
    case SelectedRole:
        return m_display.isSelected(index.row());
    default:
        return {};
    }
}

// Only the rows whose mark changed are repainted: the span from the first to the last of
// the positions that were or are selected.
void CompareListModel::onSelectionChanged()
{
    // With 2 and 5 selected before and 3 now, rows 2 to 5 are repainted.
    QList<int> touched = m_shownSelection;
    touched.append(m_display.selectedIndices());
    m_shownSelection = m_display.selectedIndices();
    const int rows = rowCount();
    if (touched.isEmpty() || rows == 0)
        return;
    const auto [low, high] = std::minmax_element(touched.cbegin(), touched.cend());
    // Remembered positions can lie past the end of a list that has since become shorter, so both
    // ends are clamped to existing rows.
    const int first = std::clamp(*low, 0, rows - 1);
    const int last = std::clamp(*high, 0, rows - 1);
    Q_EMIT dataChanged(index(first), index(last), {SelectedRole});
}

void CompareListModel::refreshRows()
{
    if (rowCount() > 0)
        Q_EMIT dataChanged(index(0), index(rowCount() - 1));
}
