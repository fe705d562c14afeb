/*
 * Keeps the folder tree's data for one panel: the root items, their folders and the selected
 * folder. The constructor moves its arguments in, and later calls replace the selection or the
 * roots.
 */
#include "explorertreeview.h"

ExplorerTreeView::ExplorerTreeView(QList<RemoteItem> rootItems, QList<FileItem> rootFolders, FileItem selectedFolder,
                                   int panelIndex, ExplorerViewCallbacks callbacks, QWidget* parent)
    : QWidget(parent),
      m_rootItems(std::move(rootItems)),
      m_rootFolders(std::move(rootFolders)),
      m_selectedFolder(std::move(selectedFolder)),
      m_panelIndex(panelIndex),
      m_callbacks(std::move(callbacks))
{
    setObjectName(QStringLiteral("explorerTreeView"));
}

void ExplorerTreeView::setSelectedFolder(const FileItem& folder)
{
    m_selectedFolder = folder;
}

void ExplorerTreeView::folderSelected(const FileItem& folder)
{
    // Stores the folder just as setSelectedFolder does.
    m_selectedFolder = folder;
}

void ExplorerTreeView::reloadRequired(const QString& path)
{
    Q_UNUSED(path);
}

void ExplorerTreeView::refreshTreeView(const QList<RemoteItem>& rootItems, const QList<FileItem>& rootFolders)
{
    // Both lists are replaced in one call, while the selected folder is kept even if the new roots
    // do not contain it.
    m_rootItems = rootItems;
    m_rootFolders = rootFolders;
}
