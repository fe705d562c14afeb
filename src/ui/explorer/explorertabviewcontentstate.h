#pragma once

#include "explorer/explorerpanelview.h"

#include <QWidget>

#include <optional>

class AppContext;
class ExplorerTreeView;
class ExplorerView;

// The state of one explorer tab: its content and the folder last selected in it. It stays
// alive while another tab is shown, so the tab keeps its folder, tree and table.
class ExplorerTabViewContentState : public QWidget {
    Q_OBJECT
public:
    ExplorerTabViewContentState(AppContext& context, ExplorerTabViewContent content, QWidget* parent = nullptr);

    const ExplorerTabViewContent& content() const { return m_content; }
    // The folder last selected in the tab's tree or table; none at first.
    const std::optional<FileItem>& selectedFolder() const { return m_selectedFolder; }
    ExplorerView* explorerView() const { return m_view; }
    ExplorerTreeView* treeView() const;

    // Records the folder the tab's explorer view shows.
    void handleSelectedItemChanged(const FileItem& folder);

private:
    ExplorerTabViewContent m_content;
    std::optional<FileItem> m_selectedFolder;
    ExplorerView* m_view = nullptr;
};
