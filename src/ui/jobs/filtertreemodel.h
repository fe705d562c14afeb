#pragma once

#include "jobs/filtertree.h"

#include <QAbstractItemModel>
#include <QIcon>
#include <QStringList>

// The exclusion pattern tree as an item model: the groups at the top level, their patterns
// below. Column 0 carries the label, a tri-state check box (an indeterminate group shows as
// partially checked) and the label as its tooltip; column 1 is the remove control of the
// user's own patterns. The model owns the tree; every tick goes through the tree's toggle rule.
class FilterTreeModel : public QAbstractItemModel {
    Q_OBJECT
public:
    enum Column { LabelColumn = 0, RemoveColumn = 1, ColumnCount = 2 };
    // Whether a node is one of the user's patterns (bool).
    static constexpr int RemovableRole = Qt::UserRole + 1;

    explicit FilterTreeModel(QObject* parent = nullptr);

    // Replaces the whole tree.
    void setTree(QList<FilterTreeNode> roots);
    const QList<FilterTreeNode>& tree() const { return m_roots; }

    // The group that holds the user's patterns (the last group labelled "Others").
    QModelIndex othersIndex() const;
    // Adds a typed pattern under "Others" as filtertree::addUserPattern does (trimmed; a blank
    // text or a label it already holds adds nothing).
    bool addUserPattern(const QString& typed);
    // Removes a user's pattern; other nodes are kept. The group states are not recomputed.
    bool removeUserPattern(const QModelIndex& index);
    // A tap on the node's box (the tree's toggle rule).
    bool toggle(const QModelIndex& index);
    // The stored ticks: every node is unticked, then every node whose label is in `enabled`
    // is ticked, wherever it stands, and the group states are recomputed.
    void checkEnabledPatterns(const QStringList& enabled);

    // The labels of the user's patterns in order, and every ticked pattern breadth-first.
    QStringList userPatterns() const;
    QStringList checkedPatterns() const;

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    // Internal ids: 0 for a group, group row + 1 for a pattern of that group.
    const FilterTreeNode* node(const QModelIndex& index) const;
    QList<int> pathOf(const QModelIndex& index) const;
    int othersRow() const;
    // Every row's box may have changed.
    void emitAllChecksChanged();

    QList<FilterTreeNode> m_roots;
    // A node's sign and the remove control, in colours that stand out in either theme.
    QIcon m_filterIcon;
    QIcon m_removeIcon;
};
