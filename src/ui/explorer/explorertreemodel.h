#pragma once

#include "rclone/fileitem.h"

#include <QAbstractItemModel>
#include <QHash>
#include <QIcon>
#include <QList>
#include <QSet>

#include <functional>
#include <memory>
#include <vector>

// The folder tree's nodes over its children cache: the roots, and below each listed folder
// the folders of its last listing. A folder that was never listed shows an expander; one
// listed without subfolders shows none. A new listing keeps the nodes (and so their
// expansion) of the folders that are still there, drops those that went away, and adds the
// new ones in listing order.
class ExplorerTreeModel : public QAbstractItemModel {
    Q_OBJECT
public:
    enum Role { PathRole = Qt::UserRole + 1, ListedRole, LoadingRole };

    explicit ExplorerTreeModel(QObject* parent = nullptr);
    ~ExplorerTreeModel() override;

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    bool hasChildren(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;

    // The cache key of a folder: its remote followed directly by its path.
    static QString cacheKey(const FileItem& folder);

    // Replaces the roots (their cached subfolders come back with them).
    void setRoots(const QList<FileItem>& roots);
    // Gives the roots of remote `remote` the name `displayName` (the language changed).
    void renameRoots(const QString& remote, const QString& displayName);
    // Stores a listing of `folder` in the cache and shows it under every node of that key.
    // Subfolders that went away lose their cache entries and those of everything below them.
    void setListing(const FileItem& folder, const QList<FileItem>& list);
    // Removes every cache entry whose key starts with `prefix`.
    void forgetKeysStartingWith(const QString& prefix);

    const QHash<QString, QList<FileItem>>& childrenCache() const { return m_cache; }
    bool isListed(const FileItem& folder) const { return m_cache.contains(cacheKey(folder)); }
    // The cached subfolders of a folder; empty when it was never listed.
    QList<FileItem> childrenProvider(const FileItem& folder) const { return m_cache.value(cacheKey(folder)); }

    const FileItem& item(const QModelIndex& index) const;
    // The first node, breadth first, with that remote and path.
    QModelIndex findNode(const std::optional<QString>& remote, const QString& path) const;
    // The first node, breadth first, whose path is `path` (any remote).
    QModelIndex findNodeByPath(const QString& path) const;
    void setDirty(const QModelIndex& index, bool dirty);
    // Every node marked dirty, breadth first.
    QList<QModelIndex> dirtyNodes() const;

    // Paths of folders being listed (their rows show a spinner).
    void setLoadingPaths(const QSet<QString>& paths);
    const QSet<QString>& loadingPaths() const { return m_loadingPaths; }
    void setSelectedFolder(const FileItem& folder);

    // Asked to list a never-listed folder that the view expands.
    std::function<void(const FileItem& folder)> onFetchMore;

private:
    struct Node {
        FileItem item;
        Node* parent = nullptr;
        std::vector<std::unique_ptr<Node>> children;
        // Where the node last stood among its siblings; checked before use.
        mutable size_t row = 0;
    };

    QModelIndex indexOf(const Node* node) const;
    Node* nodeOf(const QModelIndex& index) const;
    void syncChildren(Node* node, const QList<FileItem>& list);
    void buildFromCache(Node* node);
    template <typename Visit>
    void breadthFirst(Visit visit) const;

    std::vector<std::unique_ptr<Node>> m_roots;
    QHash<QString, QList<FileItem>> m_cache;
    QSet<QString> m_loadingPaths;
    FileItem m_selectedFolder;
    // Icons drawn once: the spinner, and the folder glyph and the remotes' icons by type, each
    // for the rows and for the selected row.
    mutable QIcon m_loadingIcon;
    mutable QHash<QString, QIcon> m_remoteIcons;
};
