#pragma once

#include "explorer/explorerinputcontroller.h"
#include "explorer/explorerviewcallbacks.h"
#include "explorer/menuaction.h"
#include "remotes/remoteitem.h"

#include <QHash>
#include <QPoint>
#include <QSet>
#include <QWidget>

#include <optional>

#include <qcoro/qcorotask.h>

class AppContext;
class ExplorerTreeModel;
class QMenu;
class QTreeView;

// The folder tree of an explorer tab: the folders under the tab's roots, listed lazily and
// kept in a cache keyed by remote and path. A click lists a folder again and hands it to
// the view; the view asks the tree to scroll to folders opened elsewhere and marks folders
// to list again. Each folder has a context menu, can be dragged and takes drops; the keys
// act on the tab's selected folder while the tree has the focus (arrows move the current row,
// Enter opens it). Keys, menu actions and drags go through the input controller it shares
// with the file table.
class ExplorerTreeView : public QWidget, private ExplorerInputController::Host {
    Q_OBJECT
public:
    ExplorerTreeView(AppContext& context, QList<RemoteItem> rootItems, QList<FileItem> rootFolders,
                     FileItem selectedFolder, int panelIndex, ExplorerViewCallbacks callbacks,
                     QWidget* parent = nullptr);
    ~ExplorerTreeView() override;

    // The view's selected folder changed (highlighted row).
    void setSelectedFolder(const FileItem& folder);
    // After the next frame, expands to the folder and selects it.
    void folderSelected(const FileItem& folder);
    // Marks the first node (breadth first) whose path equals `path` for listing again.
    void reloadRequired(const QString& path);
    // Forgets the listings of the local disks and takes over the current roots.
    void refreshTreeView(const QList<RemoteItem>& rootItems, const QList<FileItem>& rootFolders);
    // The roots of `remote` show `displayName` from now on.
    void renameRoots(const QString& remote, const QString& displayName);

    // Lists a folder's subfolders into the cache; a folder already listed is left alone
    // unless forced.
    QCoro::Task<void> loadTreeChildren(FileItem node, bool expand = true, bool force = false, bool updateState = true);
    // Expands the way to a folder (listing what was never listed) and scrolls so that the
    // row above it is at the top.
    QCoro::Task<void> expandToFolder(FileItem folder);
    // The node's context menu at a point of the screen.
    QMenu* showPopupMenu(const QPoint& globalPos, const FileItem& node);

    const QHash<QString, QList<FileItem>>& childrenCache() const;
    const QSet<QString>& loadingPaths() const { return m_loadingPaths; }
    const FileItem& selectedFolder() const { return m_selectedFolder; }
    QTreeView* treeView() const { return m_tree; }
    ExplorerTreeModel* treeModel() const { return m_model; }
    ExplorerInputController* input() const { return m_input; }
    // "none", "accept" (green) or "refuse" (red): the frame of the tree.
    QString borderState() const { return m_input->borderState(); }
    bool isExpanded(const FileItem& folder) const;

Q_SIGNALS:
    // A listing of the folder with this cache key ended.
    void nodeListed(const QString& key);
    // expandToFolder finished its scroll (or found nothing to scroll to).
    void scrolledToFolder();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QCoro::Task<void> listRootsAtStart();
    void openNode(const FileItem& node);
    void setLoading(const QString& path, bool loading);
    void listDirtyNodesOnScreen();
    void queueColumnFit();
    void fitColumn();
    void scrollToRowAbove(const FileItem& folder);

    // ExplorerInputController::Host
    ChosenItems keyItems() const override { return QList<FileItem>{m_selectedFolder}; }
    FileItem keyPasteTarget() const override { return m_selectedFolder; }
    std::optional<FileItem> keyRenameTarget() const override;
    FileItem keyReloadTarget() const override { return m_selectedFolder; }
    std::optional<FileItem> dropTargetAt(const QPoint& viewportPos) const override;
    void openIndex(const QModelIndex& index) override;
    void currentMovedByKey(const QModelIndex&, Qt::KeyboardModifiers) override {}
    bool otherDragEvent(QEvent* event) override;
    void paintBorder(const QString& state) override;

    AppContext& m_context;
    QList<RemoteItem> m_rootItems;
    QList<FileItem> m_rootFolders;
    FileItem m_selectedFolder;
    int m_panelIndex = 0;

    ExplorerTreeModel* m_model;
    QTreeView* m_tree;
    QSet<QString> m_loadingPaths;
    std::optional<QPoint> m_pressPos;
    FileItem m_pressNode;
    bool m_dirtyCheckQueued = false;
    bool m_columnFitQueued = false;
    ExplorerInputController* m_input = nullptr;
};
