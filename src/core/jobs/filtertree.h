#pragma once

#include <QList>
#include <QString>

#include <optional>

// The exclusion pattern tree shared by the job dialog and the comparison's
// filter settings: two levels, groups at the roots and glob patterns ("*.mp3")
// as their children. A ticked pattern is one the operation leaves out. Views
// own their nodes and mutate them in place.
struct FilterTreeNode {
    QString label;
    bool isChecked = false;
    bool isRemovable = false;
    bool isIndeterminate = false;
    QList<FilterTreeNode> children;

    // A new node with the same label, tick and removability, not indeterminate,
    // and deep copies of the children in order.
    FilterTreeNode deepCopy() const;
};

namespace filtertree {

// The label of the group that holds the user's own patterns. It is not part of
// the built-in table: every view appends its own.
inline constexpr char16_t kOthersLabel[] = u"Others";

// The six built-in groups (Music, Video, Image, Document, Google Docs, Box
// Docs): 187 patterns, the two document-service groups ticked. Built once;
// never mutate it, copy it.
const QList<FilterTreeNode>& defaultFilters();

// Deep copies of the built-in groups followed by an "Others" group (unticked,
// not removable, empty); when the built-in list already has an "Others" group,
// that copy serves as it. The group states are recomputed.
QList<FilterTreeNode> defaultTreeWithOthers();

// The group states: breadth-first over the tree, every node with children
// becomes ticked when all its direct children are, unticked when none is, else
// unticked and indeterminate. A node without children keeps its own tick.
void updateIndeterminateState(QList<FilterTreeNode>& roots);

// A tap on a node's check box: inverts the node's tick (an indeterminate group
// becomes ticked), sets every direct child to the new tick, then recomputes the
// group states of the whole tree. `path` holds the node's index at each level
// from the roots. Out-of-range paths change nothing and give false.
bool toggle(QList<FilterTreeNode>& roots, const QList<int>& path);

// The label a pattern the user typed adds under the "Others" group: the text
// trimmed. None for a text that is empty once trimmed (a blank pattern leaves
// nothing out) or a label a child of the group already has exactly.
std::optional<QString> userPatternLabel(const FilterTreeNode& others, const QString& typed);

// Adds a pattern the user typed under the "Others" group as userPatternLabel
// gives it (false when it gives none). The new node is unticked and removable
// and goes last.
bool addUserPattern(FilterTreeNode& others, const QString& typed);

// The node at `path`, or nullptr.
FilterTreeNode* nodeAt(QList<FilterTreeNode>& roots, const QList<int>& path);

// Every ticked pattern node (a child of a group; a group itself never counts),
// breadth-first in the tree's order: the job document's "excludeRulesEnabled".
QStringList checkedPatterns(const QList<FilterTreeNode>& roots);

} // namespace filtertree
