#pragma once

#include "rclone/fileitem.h"
#include "remotes/remoteitem.h"

#include <QPair>
#include <QPointer>
#include <QVariantMap>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class AppContext;
class ExplorerTabViewContentState;
class QHBoxLayout;
class QMenu;
class QScrollArea;
class QStackedLayout;
class QStackedWidget;
class QToolButton;

// One tab of an explorer panel.
struct ExplorerTabViewContent {
    QString tabLabel;
    int panelIndex = 0;
    int tabIndex = 0;
    QList<RemoteItem> rootItems;
    // Closes this tab (the panel's removeTab).
    std::function<void()> onRemove;
    // Reaches the tab's state and its folder tree; fresh for every tab made.
    quint64 key = 0;
    // Made as the local-disk tab (also when the host reported no disks).
    bool localTab = false;

    // From the first root item: whether it is local, its type, its provider.
    bool isLocal() const { return localTab || (!rootItems.isEmpty() && rootItems.first().isLocal); }
    QString remoteType() const { return rootItems.isEmpty() ? QString() : rootItems.first().remoteType; }
    std::optional<QString> provider() const
    {
        return rootItems.isEmpty() ? std::nullopt : rootItems.first().provider;
    }
};

// The payload of a tab dragged to the other panel.
struct TabDragData {
    ExplorerTabViewContent content;
    int panelIndex = 0;
    int tabIndex = 0;
};

// An explorer panel: a row of tabs above the selected tab's explorer view. Panel 0 begins
// with the pinned local-disk tab; the remote tabs are saved under Global::panelTabsKey and
// restored at the next start. Without any tab the panel shows the remotes as cards.
class ExplorerPanelView : public QWidget {
    Q_OBJECT
public:
    using TabDroppedCallback = std::function<void(const TabDragData& data, int targetIndex)>;

    ExplorerPanelView(AppContext& context, bool hasLocalTab, int panelIndex,
                      TabDroppedCallback onTabDroppedFromOtherPanel, QWidget* parent = nullptr);
    ~ExplorerPanelView() override;

    bool hasLocalTab() const { return m_hasLocalTab; }
    int panelIndex() const { return m_panelIndex; }
    int selectedIndex() const { return m_selectedIndex; }
    QList<RemoteItem> localRootItems() const { return m_localRootItems; }

    void addTab(const QString& remoteName, const QString& remoteType = {}, const QString& provider = {},
                bool save = true);
    void addTabWithRootItems(const QList<RemoteItem>& rootItems, const QString& tabLabel = {},
                             std::optional<int> atIndex = std::nullopt);
    void removeTab(const ExplorerTabViewContent& content);
    void removeTabByIndex(int index, bool save = true);
    void removeTabByRemoteName(const QString& remoteName);
    QVariantMap selectTab(int index);
    void selectOrAddTabUsingRemoteName(const QString& fsAndPath);
    bool isRemoteTabOpen(const QString& remoteName) const;
    QPair<QString, QString> getCurrentRemoteAndPath(int tabIndex = -1) const;
    QCoro::Task<void> saveTabs();
    QCoro::Task<void> loadTabs();
    void resetTabs();
    void reorderTab(int from, int to);
    QCoro::Task<void> refreshLocalTab();
    // Every tab lists the folder it shows anew (its server was started again); the tabs
    // and the saved list stay as they are.
    void reloadTabs();
    void showMountDialog();
    // Builds the local roots for the selected connection's host and opens the local tab.
    QCoro::Task<void> addLocalDiskTab();

    // The width of every tab for a panel `width` wide (32 is the add button).
    int calculateTabWidth(int width) const;

    // The tabs in display order, and the state (explorer view) of each.
    const QList<ExplorerTabViewContent>& tabs() const { return m_tabs; }
    ExplorerTabViewContentState* tabState(int index) const;
    // The tab content last dropped here: a tab of this panel is reordered, a tab of the
    // other panel goes to onTabDroppedFromOtherPanel.
    void handleTabDrop(const TabDragData& data, int targetIndex);
    // Moves a dropped tab from `source` to `target` (the main page's answer to a tab dropped
    // from the other panel): closed in the source without saving, opened at the index in
    // the target, and both panels saved. The pinned local tab stays in its panel.
    static void moveTabBetweenPanels(const TabDragData& data, ExplorerPanelView* source, ExplorerPanelView* target,
                                     int targetIndex);
    // The add button's menu: the registry's remotes (aliases first) and "New Remote".
    QMenu* buildAddMenu();
    // The area shown while the panel has no tab.
    QWidget* emptyView() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QList<RemoteItem> namedLocalRoots(QList<RemoteItem> roots);
    void renameLocalRoots();
    QCoro::Task<void> startUp();
    void rebuild();
    void rebuildTabBar();
    void rebuildEmptyView();
    int emptyViewColumns() const;
    ExplorerTabViewContent makeContent(const QList<RemoteItem>& rootItems, const QString& label, int tabIndex,
                                       bool localTab);
    void insertTab(int position, ExplorerTabViewContent content);
    int indexOfKey(quint64 key) const;
    QString firstRootName(int index) const;
    void startTabDrag(int index);
    int dropIndexOf(QObject* watched) const;

    AppContext& m_context;
    bool m_hasLocalTab = false;
    int m_panelIndex = 0;
    TabDroppedCallback m_onTabDroppedFromOtherPanel;
    int m_selectedIndex = 0;
    QList<RemoteItem> m_localRootItems;
    // The local roots named "Local Disk (<root>)" here (not by a name of their own): they are
    // named again when the language changes.
    QSet<QString> m_namedLocalRoots;

    QList<ExplorerTabViewContent> m_tabs;
    QList<QPointer<ExplorerTabViewContentState>> m_tabStates;

    QWidget* m_tabBar = nullptr;
    QHBoxLayout* m_tabRow = nullptr;
    QToolButton* m_addButton = nullptr;
    QWidget* m_dropMarker = nullptr;
    QStackedLayout* m_pages = nullptr;
    QStackedWidget* m_stack = nullptr;
    QScrollArea* m_empty = nullptr;
    int m_emptyColumns = 0;
    QPoint m_pressPosition;
    int m_pressIndex = -1;
};
