#pragma once

#include "explorerpanelview.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

// The explorer-panel operations that the main page and the tray carry out on a panel they
// reach through explorerPanelKeys(). Each member calls the panel's operation of the same name;
// tests replace members to watch what the page asks of its panels.
struct PanelOperations {
    std::function<void(ExplorerPanelView*, int index, bool save)> removeTabByIndex;
    std::function<void(ExplorerPanelView*, QList<RemoteItem> rootItems, QString tabLabel, std::optional<int> atIndex)>
        addTabWithRootItems;
    std::function<QCoro::Task<void>(ExplorerPanelView*)> saveTabs;
    std::function<void(ExplorerPanelView*)> resetTabs;
    std::function<void(ExplorerPanelView*, QString location)> selectOrAddTabUsingRemoteName;
    std::function<bool(ExplorerPanelView*, QString remoteName)> isRemoteTabOpen;
    std::function<void(ExplorerPanelView*, QString remoteName)> addTab;
    std::function<void(ExplorerPanelView*)> showMountDialog;

    // The process's set, calling the panels' own operations until a member is replaced.
    static PanelOperations& instance();
    // Puts every member back to the panels' own operation (tests only).
    static void resetForTests();
};
