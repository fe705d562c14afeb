/*
 * Holds what one explorer tab's table is to show: root items, remote, folder and a loading flag.
 * The constructor takes its arguments by value and moves them into the fields; later calls replace
 * the folder and the remote.
 */
#include "explorerlistview.h"

ExplorerListView::ExplorerListView(QList<RemoteItem> rootItems, RemoteItem remoteItem, FileItem selectedFolder,
                                   int panelIndex, int tabIndex, ExplorerViewCallbacks callbacks, QWidget* parent)
    : QWidget(parent),
      m_rootItems(std::move(rootItems)),
      m_currentRemoteItem(std::move(remoteItem)),
      m_currentFolder(std::move(selectedFolder)),
      m_panelIndex(panelIndex),
      m_tabIndex(tabIndex),
      m_callbacks(std::move(callbacks))
{
    setObjectName(QStringLiteral("explorerListView"));
}

void ExplorerListView::setSelectedFolder(const FileItem& folder, const RemoteItem& remoteItem)
{
    // Folder and remote change together, so they keep describing the same place.
    m_currentFolder = folder;
    m_currentRemoteItem = remoteItem;
}

void ExplorerListView::reloadRequired(const QString& path)
{
    // Only the path is replaced; the folder's other fields and the remote stay.
    m_currentFolder.path = path;
}

void ExplorerListView::setLoading()
{
    m_isLoading = true;
}
