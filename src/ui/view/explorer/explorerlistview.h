#pragma once

#include "explorerviewcallbacks.h"
#include "model/remoteitem.h"

#include <QWidget>

// The file table of an explorer tab: the entries of one folder with their columns.
class ExplorerListView : public QWidget {
    Q_OBJECT
public:
    ExplorerListView(QList<RemoteItem> rootItems, RemoteItem remoteItem, FileItem selectedFolder, int panelIndex,
                     int tabIndex, ExplorerViewCallbacks callbacks, QWidget* parent = nullptr);

    // The view's selected folder changed: the table shows it.
    void setSelectedFolder(const FileItem& folder, const RemoteItem& remoteItem);
    // Lists the folder at `path` again (a reload, a finished job).
    void reloadRequired(const QString& path);
    // Shows the spinner until the next listing ends.
    void setLoading();
    bool isLoading() const { return m_isLoading; }

private:
    QList<RemoteItem> m_rootItems;
    RemoteItem m_currentRemoteItem;
    FileItem m_currentFolder;
    int m_panelIndex = 0;
    int m_tabIndex = 0;
    ExplorerViewCallbacks m_callbacks;
    bool m_isLoading = true;
};
