#pragma once

#include "explorerviewcallbacks.h"
#include "model/remoteitem.h"

#include <QWidget>

// The folder tree of an explorer tab: the folders under the tab's roots, listed lazily.
class ExplorerTreeView : public QWidget {
    Q_OBJECT
public:
    ExplorerTreeView(QList<RemoteItem> rootItems, QList<FileItem> rootFolders, FileItem selectedFolder,
                     int panelIndex, ExplorerViewCallbacks callbacks, QWidget* parent = nullptr);

    // The view's selected folder changed (highlighted row).
    void setSelectedFolder(const FileItem& folder);
    // After the next frame, expands to the folder and selects it.
    void folderSelected(const FileItem& folder);
    // Marks the first node (breadth first) whose path equals `path` for listing again.
    void reloadRequired(const QString& path);
    // Forgets the listings of the local disks and takes over the current roots.
    void refreshTreeView(const QList<RemoteItem>& rootItems, const QList<FileItem>& rootFolders);

private:
    QList<RemoteItem> m_rootItems;
    QList<FileItem> m_rootFolders;
    FileItem m_selectedFolder;
    int m_panelIndex = 0;
    ExplorerViewCallbacks m_callbacks;
};
