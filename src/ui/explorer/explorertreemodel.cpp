/*
 * Serves the folder tree to a view from nodes that mirror a cache of folder listings. When the
 * view expands a folder that has no listing, fetchMore() passes the request to onFetchMore, and
 * the rows appear once setListing() is called with the result. That call updates the cache first
 * and then brings each node of that folder in line with it. Model indexes carry raw node pointers,
 * so nodes may be added, moved or destroyed only between the matching begin and end calls of the
 * model.
 */
#include "explorer/explorertreemodel.h"

#include "explorer/explorerglyphs.h"
#include "remotes/remoteitem.h"
#include "kit/apptheme.h"

#include <QApplication>
#include <QIcon>
#include <QStyle>

#include <deque>

ExplorerTreeModel::ExplorerTreeModel(QObject* parent) : QAbstractItemModel(parent) { }

ExplorerTreeModel::~ExplorerTreeModel() = default;

// A folder without a remote gets the same key as one with an empty remote: both are just the path.
QString ExplorerTreeModel::cacheKey(const FileItem& folder)
{
    return folder.remote().value_or(QString()) + folder.path();
}

// An invalid index stands for the invisible parent of the roots and gives nullptr, so callers must
// handle that case.
ExplorerTreeModel::Node* ExplorerTreeModel::nodeOf(const QModelIndex& index) const
{
    return index.isValid() ? static_cast<Node*>(index.internalPointer()) : nullptr;
}

// The remembered row is tried first, and siblings are scanned only when it is out of date. A node
// remembered at row 2 whose sibling at row 0 was removed is found at row 1, and 1 is stored. A
// null node gives the invalid index, which is how parent() answers for a root.
QModelIndex ExplorerTreeModel::indexOf(const Node* node) const
{
    if (!node)
        return {};
    const auto& siblings = node->parent ? node->parent->children : m_roots;
    if (node->row < siblings.size() && siblings[node->row].get() == node)
        return createIndex(int(node->row), 0, const_cast<Node*>(node));
    // Rows moved since: the node's place is looked up once and remembered.
    for (size_t i = 0; i < siblings.size(); ++i) {
        if (siblings[i].get() == node) {
            node->row = i;
            return createIndex(int(i), 0, const_cast<Node*>(node));
        }
    }
    return {};
}

QModelIndex ExplorerTreeModel::index(int row, int column, const QModelIndex& parent) const
{
    if (column != 0 || row < 0)
        return {};
    const auto& children = parent.isValid() ? nodeOf(parent)->children : m_roots;
    if (size_t(row) >= children.size())
        return {};
    Node* node = children[size_t(row)].get();
    // Remembering the row here spares indexOf() the scan when the view later asks for this node's
    // parent or place.
    node->row = size_t(row);
    return createIndex(row, 0, node);
}

QModelIndex ExplorerTreeModel::parent(const QModelIndex& child) const
{
    const Node* node = nodeOf(child);
    return node ? indexOf(node->parent) : QModelIndex();
}

int ExplorerTreeModel::rowCount(const QModelIndex& parent) const
{
    // Only column 0 has children, as is usual for Qt tree models.
    if (parent.column() > 0)
        return 0;
    return int(parent.isValid() ? nodeOf(parent)->children.size() : m_roots.size());
}

int ExplorerTreeModel::columnCount(const QModelIndex&) const
{
    return 1;
}

bool ExplorerTreeModel::hasChildren(const QModelIndex& parent) const
{
    if (!parent.isValid())
        return !m_roots.empty();
    const Node* node = nodeOf(parent);
    // Never listed: it may have subfolders; listed: only when the listing found some.
    return !m_cache.contains(cacheKey(node->item)) || !node->children.empty();
}

// False while the folder is being listed, so the view does not ask for the same listing again. The
// invisible parent cannot fetch either: roots come only from setRoots().
bool ExplorerTreeModel::canFetchMore(const QModelIndex& parent) const
{
    const Node* node = nodeOf(parent);
    return node && !m_cache.contains(cacheKey(node->item)) && !m_loadingPaths.contains(node->item.path());
}

// No rows are inserted here. The listing may arrive much later, and setListing() then adds them.
void ExplorerTreeModel::fetchMore(const QModelIndex& parent)
{
    if (const Node* node = nodeOf(parent); node && onFetchMore)
        onFetchMore(node->item);
}

QVariant ExplorerTreeModel::data(const QModelIndex& index, int role) const
{
    const Node* node = nodeOf(index);
    if (!node)
        return {};
    const FileItem& item = node->item;
    const bool selected = item.remote() == m_selectedFolder.remote() && item.path() == m_selectedFolder.path();
    switch (role) {
    // The tip names the folder also where a narrow tree shows only the start of its name.
    case Qt::DisplayRole:
    // A missing display name and an empty one are treated alike: both fall back to the item's
    // name.
    case Qt::ToolTipRole: return item.displayName().value_or(QString()).isEmpty() ? item.name : *item.displayName();
    case Qt::DecorationRole:
        // Loading comes before the other icons, so the spinner replaces the folder or remote icon
        // until the path leaves the loading set.
        if (m_loadingPaths.contains(item.path())) {
            if (m_loadingIcon.isNull())
                m_loadingIcon = QApplication::style()->standardIcon(QStyle::SP_BrowserReload);
            return m_loadingIcon;
        }
        // In colours that stand out from the row: the selected one's colour, or the surfaces.
        if (!item.mimeType.isEmpty() && item.mimeType != QLatin1String("inode/directory")) {
            // The selected variant is drawn against another colour and needs its own key: type x
            // is stored as x, and as x@#112233 when selected with that secondary colour.
            const QString key = item.mimeType + (selected ? u'@' + AppTheme::current().secondary.name() : QString());
            auto it = m_remoteIcons.constFind(key);
            if (it == m_remoteIcons.constEnd())
                it = m_remoteIcons.insert(key, readableIcon(RemoteItem::getIcon(item.mimeType),
                                                            selected ? AppTheme::current().secondary : QColor()));
            return *it;
        }
        {
            // Drawn once per theme (its colours are taken when drawn).
            const AppTheme theme = AppTheme::current();
            // With background #101010 the plain key is folder@#101010, and with secondary #112233
            // the selected one is folder#112233@#101010. A theme with another background therefore
            // gets new drawings.
            const QString key = QStringLiteral("folder") + (selected ? theme.secondary.name() : QString()) + u'@' +
                                theme.background.name();
            auto it = m_remoteIcons.constFind(key);
            if (it == m_remoteIcons.constEnd())
                it = m_remoteIcons.insert(key, QIcon(explorerglyphs::glyphPixmap(filetypes::Glyph::folder,
                                                                                 QColor(0xFF, 0xC1, 0x07), 20,
                                                                                 selected ? theme.secondary : QColor())));
            return *it;
        }
    case Qt::BackgroundRole:
        if (selected)
            return AppTheme::current().secondary;
        return {};
    case Qt::ForegroundRole:
        if (selected)
            return readableOn(AppTheme::current().onSecondary, AppTheme::current().secondary);
        return {};
    case PathRole: return item.path();
    case ListedRole: return m_cache.contains(cacheKey(item));
    case LoadingRole: return m_loadingPaths.contains(item.path());
    default: return {};
    }
}

Qt::ItemFlags ExplorerTreeModel::flags(const QModelIndex& index) const
{
    // Rows are not selectable for Qt: the selected folder is tracked in m_selectedFolder and
    // painted through the colour roles of data().
    return index.isValid() ? Qt::ItemIsEnabled : Qt::NoItemFlags;
}

const FileItem& ExplorerTreeModel::item(const QModelIndex& index) const
{
    // The function returns a reference, so an invalid index needs an object that outlives the
    // call.
    static const FileItem none;
    const Node* node = nodeOf(index);
    return node ? node->item : none;
}

// Walks level by level from the roots until `visit` returns false. The queue holds raw pointers,
// so `visit` must not add or remove nodes; callers collect what they need and make changes
// afterwards.
template <typename Visit>
void ExplorerTreeModel::breadthFirst(Visit visit) const
{
    std::deque<const Node*> queue;
    for (const auto& root : m_roots)
        queue.push_back(root.get());
    while (!queue.empty()) {
        const Node* node = queue.front();
        queue.pop_front();
        if (!visit(node))
            return;
        for (const auto& child : node->children)
            queue.push_back(child.get());
    }
}

// The remote is compared as an optional, so a missing remote does not match an empty one, unlike
// in cacheKey(). Without a match `found` stays null and the result is an invalid index.
QModelIndex ExplorerTreeModel::findNode(const std::optional<QString>& remote, const QString& path) const
{
    const Node* found = nullptr;
    breadthFirst([&](const Node* node) {
        if (node->item.remote() == remote && node->item.path() == path)
            found = node;
        return !found;
    });
    return indexOf(found);
}

QModelIndex ExplorerTreeModel::findNodeByPath(const QString& path) const
{
    const Node* found = nullptr;
    breadthFirst([&](const Node* node) {
        if (node->item.path() == path)
            found = node;
        return !found;
    });
    return indexOf(found);
}

// No change is signalled, because data() does not show the mark.
void ExplorerTreeModel::setDirty(const QModelIndex& index, bool dirty)
{
    if (Node* node = nodeOf(index))
        node->item.dirty = dirty;
}

QList<QModelIndex> ExplorerTreeModel::dirtyNodes() const
{
    QList<QModelIndex> nodes;
    breadthFirst([&](const Node* node) {
        if (node->item.dirty)
            nodes.append(indexOf(node));
        return true;
    });
    return nodes;
}

void ExplorerTreeModel::setLoadingPaths(const QSet<QString>& paths)
{
    if (paths == m_loadingPaths)
        return;
    // Only rows whose state flips need a repaint: going from {a, b} to {b, c} leaves {a, c}.
    const QSet<QString> changed = (paths - m_loadingPaths) + (m_loadingPaths - paths);
    m_loadingPaths = paths;
    QList<QModelIndex> rows;
    breadthFirst([&](const Node* node) {
        if (changed.contains(node->item.path()))
            rows.append(indexOf(node));
        return true;
    });
    // The signals go out after the new set is stored, so data() already answers with it, and after
    // the walk, so no slot runs in the middle of it.
    for (const QModelIndex& row : rows)
        Q_EMIT dataChanged(row, row);
}

void ExplorerTreeModel::setSelectedFolder(const FileItem& folder)
{
    m_selectedFolder = folder;
    // Rows read it when they are drawn; the view repaints.
    if (!m_roots.empty())
        Q_EMIT dataChanged(index(0, 0), index(int(m_roots.size()) - 1, 0));
}

// Adds the cached subfolders below `node`, recursively, ending at folders that have no cache
// entry. It only appends and signals nothing, so the node must be childless and either not yet in
// the model or inside a reset.
void ExplorerTreeModel::buildFromCache(Node* node)
{
    const auto it = m_cache.constFind(cacheKey(node->item));
    if (it == m_cache.constEnd())
        return;
    for (const FileItem& child : *it) {
        auto childNode = std::make_unique<Node>();
        childNode->item = child;
        childNode->parent = node;
        buildFromCache(childNode.get());
        node->children.push_back(std::move(childNode));
    }
}

// The old nodes are destroyed, and their dirty marks go with them, since setDirty() writes to the
// node and not to the cache. The reset tells views to drop all indexes.
void ExplorerTreeModel::setRoots(const QList<FileItem>& roots)
{
    beginResetModel();
    m_roots.clear();
    for (const FileItem& root : roots) {
        auto node = std::make_unique<Node>();
        node->item = root;
        buildFromCache(node.get());
        m_roots.push_back(std::move(node));
    }
    endResetModel();
}

void ExplorerTreeModel::renameRoots(const QString& remote, const QString& displayName)
{
    for (const std::unique_ptr<Node>& root : m_roots) {
        if (root->item.remote().value_or(QString()) != remote)
            continue;
        root->item.setDisplayName(displayName);
        const QModelIndex index = indexOf(root.get());
        Q_EMIT dataChanged(index, index, {Qt::DisplayRole});
    }
}

// Touches the cache only; existing nodes stay and count as never listed, so expanding one asks for
// a listing again. An empty prefix matches every key.
void ExplorerTreeModel::forgetKeysStartingWith(const QString& prefix)
{
    m_cache.removeIf([&](const QHash<QString, QList<FileItem>>::iterator it) { return it.key().startsWith(prefix); });
}

// Turns the children into `list` with as few row changes as it can, so surviving nodes keep their
// identity. Vanished paths go first, then the list is walked so that after step i the rows 0 to i
// match it. From a, b, c to c, a, d: b is removed, c moves to row 0, a is already in place at row
// 1, and d is inserted at row 2.
void ExplorerTreeModel::syncChildren(Node* node, const QList<FileItem>& list)
{
    const QModelIndex parentIndex = indexOf(node);
    QSet<QString> newPaths;
    for (const FileItem& entry : list)
        newPaths.insert(entry.path());
    auto& children = node->children;
    // Going backwards keeps the numbers of the rows still to be checked unchanged after a removal.
    for (int i = int(children.size()) - 1; i >= 0; --i) {
        if (newPaths.contains(children[size_t(i)]->item.path()))
            continue;
        beginRemoveRows(parentIndex, i, i);
        children.erase(children.begin() + i);
        endRemoveRows();
    }
    // The paths that have a node already.
    QSet<QString> present;
    present.reserve(qsizetype(children.size()));
    for (const auto& child : children)
        present.insert(child->item.path());
    for (int i = 0; i < list.size(); ++i) {
        const FileItem& entry = list.at(i);
        if (size_t(i) < children.size() && children[size_t(i)]->item.path() == entry.path()) {
            // The mark belongs to the node, and assigning the new entry would overwrite it, so it
            // is carried across.
            const bool dirty = children[size_t(i)]->item.dirty;
            children[size_t(i)]->item = entry;
            children[size_t(i)]->item.dirty = dirty;
            const QModelIndex changed = index(i, 0, parentIndex);
            Q_EMIT dataChanged(changed, changed);
            continue;
        }
        size_t found = children.size();
        // Rows before i are settled and row i was just ruled out, so the search starts after it.
        for (size_t j = size_t(i) + 1; j < children.size(); ++j) {
            if (children[j]->item.path() == entry.path()) {
                found = j;
                break;
            }
        }
        if (found < children.size()) {
            // Here `found` is greater than i, so this is a real move upwards, as beginMoveRows()
            // requires, and erasing the old place does not shift the target row.
            beginMoveRows(parentIndex, int(found), int(found), parentIndex, i);
            auto moved = std::move(children[found]);
            children.erase(children.begin() + qsizetype(found));
            children.insert(children.begin() + i, std::move(moved));
            endMoveRows();
            const bool dirty = children[size_t(i)]->item.dirty;
            children[size_t(i)]->item = entry;
            children[size_t(i)]->item.dirty = dirty;
            continue;
        }
        // New folders that follow each other go in as one insertion: a first listing is one.
        std::vector<std::unique_ptr<Node>> added;
        // The run ends at the first path that has a node. With a and b present, the list a, x, y,
        // b inserts x and y together as rows 1 and 2.
        for (int j = i; j < list.size() && !present.contains(list.at(j).path()); ++j) {
            auto child = std::make_unique<Node>();
            child->item = list.at(j);
            child->parent = node;
            buildFromCache(child.get());
            added.push_back(std::move(child));
        }
        if (added.empty()) {
            // An entry of a path listed twice: a node of its own, as it has one in the cache.
            auto child = std::make_unique<Node>();
            child->item = entry;
            child->parent = node;
            buildFromCache(child.get());
            added.push_back(std::move(child));
        }
        const int last = i + int(added.size()) - 1;
        beginInsertRows(parentIndex, i, last);
        children.insert(children.begin() + i, std::make_move_iterator(added.begin()), std::make_move_iterator(added.end()));
        endInsertRows();
        for (const FileItem& inserted : list.mid(i, last - i + 1))
            present.insert(inserted.path());
        // The loop's own increment then continues with the entry after the inserted run.
        i = last;
    }
    // Entries of the same path more than once leave extra nodes at the end.
    if (children.size() > size_t(list.size())) {
        beginRemoveRows(parentIndex, int(list.size()), int(children.size()) - 1);
        children.erase(children.begin() + list.size(), children.end());
        endRemoveRows();
    }
}

void ExplorerTreeModel::setListing(const FileItem& folder, const QList<FileItem>& list)
{
    const QString key = cacheKey(folder);
    const auto old = m_cache.constFind(key);
    if (old != m_cache.constEnd()) {
        QSet<QString> newPaths;
        for (const FileItem& entry : list)
            newPaths.insert(entry.path());
        // The keys are collected before anything is removed, because changing the hash may
        // invalidate `old`.
        QStringList gone;
        for (const FileItem& child : *old) {
            if (!newPaths.contains(child.path()))
                gone.append(cacheKey(child));
        }
        // Without this, a folder that vanished and later came back under the same path would
        // reappear with its old subfolders.
        for (const QString& childKey : std::as_const(gone)) {
            m_cache.remove(childKey);
            // The slash limits the match to what lies below the folder: removing a/b takes a/b/c
            // along but leaves a/bc.
            forgetKeysStartingWith(childKey + u'/');
        }
    }
    // The cache is updated before the rows, because views react to row signals by calling
    // hasChildren() and canFetchMore(), which read it.
    m_cache.insert(key, list);
    // Several nodes can share one key. They are gathered first because syncChildren() changes the
    // tree that the walk is reading.
    QList<Node*> targets;
    breadthFirst([&](const Node* node) {
        if (cacheKey(node->item) == key)
            targets.append(const_cast<Node*>(node));
        return true;
    });
    for (Node* node : std::as_const(targets)) {
        syncChildren(node, list);
        // The folder's own row is signalled even when no child row changed: after an empty first
        // listing hasChildren() turns from true to false.
        const QModelIndex changed = indexOf(node);
        Q_EMIT dataChanged(changed, changed);
    }
}
