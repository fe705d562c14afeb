/*
 * Declares an explorer panel and the data that moves between two of them. A tab is described by
 * ExplorerTabViewContent, a dragged one by TabDragData, and the panel is given a callback that
 * takes the drag data and a target index. The getters read private fields, and saving, loading and
 * refreshing are coroutines that a caller can await.
 */
#pragma once

#include "model/fileitem.h"
#include "model/remoteitem.h"

#include <QPair>
#include <QVariantMap>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

// One tab of an explorer panel.
struct ExplorerTabViewContent {
    QString tabLabel;
    // Zero is also a real index, so an unfilled value looks like the first tab of the left panel.
    int panelIndex = 0;
    int tabIndex = 0;
    QList<RemoteItem> rootItems;
};

// The payload of a tab dragged to the other panel.
struct TabDragData {
    // The content has a panel and a tab index of its own; nothing ties them to the two below, so
    // code that fills this must set both pairs.
    ExplorerTabViewContent content;
    int panelIndex = 0;
    int tabIndex = 0;
};

// An explorer panel: a row of tabs above the selected tab's explorer view.
class ExplorerPanelView : public QWidget {
    Q_OBJECT
public:
    using TabDroppedCallback = std::function<void(const TabDragData& data, int targetIndex)>;

    ExplorerPanelView(bool hasLocalTab, int panelIndex, TabDroppedCallback onTabDroppedFromOtherPanel,
                      QWidget* parent = nullptr);

    bool hasLocalTab() const { return m_hasLocalTab; }
    int panelIndex() const { return m_panelIndex; }
    int selectedIndex() const { return m_selectedIndex; }
    // Returns a copy, so changing the list does not affect the panel.
    QList<RemoteItem> localRootItems() const { return m_localRootItems; }

    void addTab(const QString& remoteName, const QString& remoteType = {}, const QString& provider = {},
                bool save = true);
    void addTabWithRootItems(const QList<RemoteItem>& rootItems, const QString& tabLabel = {},
                             std::optional<int> atIndex = std::nullopt);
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
    void showMountDialog();

private:
    bool m_hasLocalTab = false;
    int m_panelIndex = 0;
    TabDroppedCallback m_onTabDroppedFromOtherPanel;
    int m_selectedIndex = 0;
    QList<RemoteItem> m_localRootItems;
};
