#pragma once

#include "rclone/fileitem.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QTreeWidget>

#include <optional>

#include <qcoro/qcorotask.h>

class FolderListing;
namespace localroots {
struct Sources;
}

// The lazily listed folder tree of the two folder pickers: one root folder entry, each
// folder listed (folders only) the first time it is opened, its children kept by path until
// the root changes. A row shows a folder glyph and the name cut to `nameWidth`; the selected
// folder's row is drawn in the theme's secondary colour. Listings of the user's profile
// folder on a local disk gain the desktop cloud-sync folders (as the explorer's do).
class FolderPickerTree : public QTreeWidget {
    Q_OBJECT
public:
    FolderPickerTree(FolderListing& listing, const localroots::Sources& sources, int indentation, int nameWidth,
                     QWidget* parent = nullptr);

    // Starts over with `root` as the only top row: empties the children cache and the
    // selection.
    void setRoot(const FileItem& root);
    const FileItem& root() const { return m_root; }

    // Lists `folder`'s child folders unless they are cached, then expands it. True when its
    // children are cached afterwards. A failed listing caches nothing (the chevron stays, so
    // opening the folder again retries) and emits listingFailed.
    QCoro::Task<bool> loadChildren(FileItem folder);

    // The cached child folders of the folder at `path`, or none while it was never listed.
    std::optional<QList<FileItem>> cachedChildren(const QString& path) const;
    const QHash<QString, QList<FileItem>>& childrenCache() const { return m_cache; }
    bool isLoading(const QString& path) const { return m_loading.contains(path); }
    bool isFolderExpanded(const QString& path) const;
    // The row of the folder at `path`, or nullptr while it is not in the tree.
    QTreeWidgetItem* rowOf(const QString& path) const { return m_rows.value(path); }
    // The path of the folder whose row is marked as selected, if any.
    const std::optional<QString>& selectedPath() const { return m_selectedPath; }

    // Marks the row of the folder at `path` as selected (none: no row) and shows it.
    void setSelectedPath(const std::optional<QString>& path);

Q_SIGNALS:
    // The user clicked a folder's row.
    void folderClicked(const FileItem& folder);
    // A listing failed after its attempt; `error` says why.
    void listingFailed(const QString& error);

private:
    QTreeWidgetItem* addRow(QTreeWidgetItem* parent, const FileItem& folder);
    void updateIndicator(const QString& path);
    void onItemExpanded(QTreeWidgetItem* item);

    FolderListing& m_listing;
    const localroots::Sources& m_sources;
    int m_nameWidth;
    FileItem m_root;
    // Bumped on every new root; a listing started for an older root is dropped.
    quint64 m_generation = 0;
    QHash<QString, QList<FileItem>> m_cache;
    QSet<QString> m_loading;
    QHash<QString, QTreeWidgetItem*> m_rows;
    QHash<const QTreeWidgetItem*, FileItem> m_folders;
    std::optional<QString> m_selectedPath;
};
