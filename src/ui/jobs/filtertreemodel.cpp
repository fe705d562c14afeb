/*
 * Presents a two-level list of filter nodes to Qt views. Indexes carry no pointers, only a number
 * telling the level and the group, and node() and pathOf() turn them back into a node or a path.
 * The rules for ticking and for typed patterns live in the filtertree functions; this class wraps
 * them in the signals a view needs. After a tick every box is announced as changed, while added
 * and removed patterns are announced row by row.
 */
#include "jobs/filtertreemodel.h"

#include "kit/apptheme.h"

#include <QSet>

FilterTreeModel::FilterTreeModel(QObject* parent)
    : QAbstractItemModel(parent),
      m_filterIcon(onSurfaceIcon(QStringLiteral(":/icons/job_dialog/filter.svg"))),
      m_removeIcon(readableIcon(QStringLiteral(":/icons/job_dialog/remove_pattern.svg")))
{
}

// The reset makes views drop every index they hold, which is needed because the ids encode
// positions in the old tree.
void FilterTreeModel::setTree(QList<FilterTreeNode> roots)
{
    beginResetModel();
    m_roots = std::move(roots);
    endResetModel();
}

// Searches from the end, so the last match wins, and gives -1 when no group has the label.
int FilterTreeModel::othersRow() const
{
    for (int row = int(m_roots.size()) - 1; row >= 0; --row) {
        if (m_roots.at(row).label == QStringView(filtertree::kOthersLabel))
            return row;
    }
    return -1;
}

QModelIndex FilterTreeModel::othersIndex() const
{
    const int row = othersRow();
    return row < 0 ? QModelIndex() : index(row, LabelColumn);
}

bool FilterTreeModel::addUserPattern(const QString& typed)
{
    const int row = othersRow();
    if (row < 0)
        return false;
    FilterTreeNode& others = m_roots[row];
    // Asked first because beginInsertRows() may only be called when a row really follows. The row
    // is announced after the last child (with three children, as row 3), so the helper has to
    // append exactly one.
    if (!filtertree::userPatternLabel(others, typed))
        return false;
    const int at = int(others.children.size());
    beginInsertRows(index(row, LabelColumn), at, at);
    filtertree::addUserPattern(others, typed);
    endInsertRows();
    return true;
}

bool FilterTreeModel::removeUserPattern(const QModelIndex& index)
{
    const FilterTreeNode* target = node(index);
    // Refuses fixed patterns and anything at the top level, even if marked removable. The target
    // pointer must not be used after the removal below.
    if (!target || !target->isRemovable || !index.parent().isValid())
        return false;
    const int group = index.parent().row();
    beginRemoveRows(index.parent(), index.row(), index.row());
    m_roots[group].children.removeAt(index.row());
    endRemoveRows();
    return true;
}

bool FilterTreeModel::toggle(const QModelIndex& index)
{
    if (!filtertree::toggle(m_roots, pathOf(index)))
        return false;
    // One tap can change the boxes of other nodes as well, so all are announced, not just the
    // tapped one.
    emitAllChecksChanged();
    return true;
}

void FilterTreeModel::checkEnabledPatterns(const QStringList& enabled)
{
    const QSet<QString> wanted(enabled.cbegin(), enabled.cend());
    for (FilterTreeNode& group : m_roots) {
        group.isChecked = wanted.contains(group.label);
        for (FilterTreeNode& pattern : group.children)
            pattern.isChecked = wanted.contains(pattern.label);
    }
    // Has to follow the loop, since the partial state of a group is worked out from the ticks just
    // set.
    filtertree::updateIndeterminateState(m_roots);
    emitAllChecksChanged();
}

QStringList FilterTreeModel::userPatterns() const
{
    QStringList labels;
    if (const int row = othersRow(); row >= 0) {
        for (const FilterTreeNode& child : m_roots.at(row).children)
            labels.append(child.label);
    }
    return labels;
}

QStringList FilterTreeModel::checkedPatterns() const
{
    return filtertree::checkedPatterns(m_roots);
}

void FilterTreeModel::emitAllChecksChanged()
{
    if (m_roots.isEmpty())
        return;
    const QList<int> roles{Qt::CheckStateRole};
    Q_EMIT dataChanged(index(0, LabelColumn), index(int(m_roots.size()) - 1, LabelColumn), roles);
    for (int row = 0; row < m_roots.size(); ++row) {
        const int count = int(m_roots.at(row).children.size());
        // A dataChanged range must lie under a single parent, so each group's patterns need a
        // signal of their own. Groups with 2, 0 and 4 patterns give three signals: one for the
        // groups and two for patterns. An empty group is skipped because it has no last row to
        // name.
        if (count > 0) {
            const QModelIndex group = index(row, LabelColumn);
            Q_EMIT dataChanged(index(0, LabelColumn, group), index(count - 1, LabelColumn, group), roles);
        }
    }
}

// Gives null for an invalid index, one of another model or one beyond the current rows. The
// pointer leads into the model's own lists, so it holds only until the tree changes.
const FilterTreeNode* FilterTreeModel::node(const QModelIndex& index) const
{
    if (!index.isValid() || index.model() != this)
        return nullptr;
    const quintptr group = index.internalId();
    if (group == 0)
        return index.row() < m_roots.size() ? &m_roots.at(index.row()) : nullptr;
    const int groupRow = int(group) - 1;
    if (groupRow >= m_roots.size() || index.row() >= m_roots.at(groupRow).children.size())
        return nullptr;
    return &m_roots.at(groupRow).children.at(index.row());
}

// The third pattern of the second group has row 2 and id 2, which gives the path {1, 2}. An index
// without a node gives {-1}, a position no group can have.
QList<int> FilterTreeModel::pathOf(const QModelIndex& index) const
{
    if (!node(index))
        return {-1};
    if (index.internalId() == 0)
        return {index.row()};
    return {int(index.internalId()) - 1, index.row()};
}

QModelIndex FilterTreeModel::index(int row, int column, const QModelIndex& parent) const
{
    if (row < 0 || column < 0 || column >= ColumnCount)
        return {};
    if (!parent.isValid())
        return row < m_roots.size() ? createIndex(row, column, quintptr(0)) : QModelIndex();
    if (parent.internalId() != 0 || parent.row() >= m_roots.size())
        return {};
    if (row >= m_roots.at(parent.row()).children.size())
        return {};
    // Adding one keeps the first group's patterns apart from the groups themselves, whose id is 0.
    return createIndex(row, column, quintptr(parent.row() + 1));
}

QModelIndex FilterTreeModel::parent(const QModelIndex& child) const
{
    if (!child.isValid() || child.internalId() == 0)
        return {};
    // The parent is always given in the label column, the only one for which rowCount() reports
    // children.
    return createIndex(int(child.internalId()) - 1, LabelColumn, quintptr(0));
}

int FilterTreeModel::rowCount(const QModelIndex& parent) const
{
    if (!parent.isValid())
        return int(m_roots.size());
    if (parent.column() != LabelColumn || parent.internalId() != 0 || parent.row() >= m_roots.size())
        return 0;
    return int(m_roots.at(parent.row()).children.size());
}

int FilterTreeModel::columnCount(const QModelIndex&) const
{
    return ColumnCount;
}

QVariant FilterTreeModel::data(const QModelIndex& index, int role) const
{
    const FilterTreeNode* item = node(index);
    if (!item)
        return {};
    if (index.column() == RemoveColumn) {
        if (!item->isRemovable)
            return {};
        if (role == Qt::DecorationRole)
            return m_removeIcon;
        if (role == RemovableRole)
            return true;
        return {};
    }
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
        return item->label;
    case Qt::CheckStateRole:
        // The partial state is tested before the tick, so it shows whatever isChecked says.
        // setData() works out the shown state in the same order, and the two must stay alike.
        if (item->isIndeterminate)
            return Qt::PartiallyChecked;
        return item->isChecked ? Qt::Checked : Qt::Unchecked;
    case Qt::DecorationRole:
        return m_filterIcon;
    case RemovableRole:
        return item->isRemovable;
    default:
        return {};
    }
}

// The requested value is only compared, never stored: on a difference toggle() decides the new
// state and sends the signals.
bool FilterTreeModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    const FilterTreeNode* item = node(index);
    if (!item || role != Qt::CheckStateRole || index.column() != LabelColumn)
        return false;
    // Views ask for the state after a tap; the tree's own rule decides what a tap does, so
    // a request for the state the box shows already changes nothing.
    const auto wanted = static_cast<Qt::CheckState>(value.toInt());
    const Qt::CheckState shown = item->isIndeterminate ? Qt::PartiallyChecked
                                 : item->isChecked    ? Qt::Checked
                                                      : Qt::Unchecked;
    if (wanted == shown)
        return false;
    return toggle(index);
}

Qt::ItemFlags FilterTreeModel::flags(const QModelIndex& index) const
{
    if (!node(index))
        return Qt::NoItemFlags;
    if (index.column() == RemoveColumn)
        return Qt::ItemIsEnabled;
    // Automatic tri-state is not requested, as the group states come from the tree and not from
    // Qt.
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable;
}
