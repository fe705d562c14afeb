#pragma once

#include "explorer/explorerpanelview.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

// The explorer-panel operations that the main page and the tray carry out on the panels they
// show. Each member calls the panel's operation of the same name; tests replace members (in
// the set the application context owns) to watch what the page asks of its panels.
struct PanelOperations {
    std::function<void(ExplorerPanelView*, int index, bool save)> removeTabByIndex;
    std::function<void(ExplorerPanelView*, QList<RemoteItem> rootItems, QString tabLabel, std::optional<int> atIndex)>
        addTabWithRootItems;
    std::function<QCoro::Task<void>(ExplorerPanelView*)> saveTabs;
    std::function<void(ExplorerPanelView*)> resetTabs;
    std::function<void(ExplorerPanelView*)> reloadTabs;
    std::function<void(ExplorerPanelView*, QString location)> selectOrAddTabUsingRemoteName;
    std::function<bool(ExplorerPanelView*, QString remoteName)> isRemoteTabOpen;
    std::function<void(ExplorerPanelView*, QString remoteName)> addTab;
    std::function<void(ExplorerPanelView*)> showMountDialog;

    // Every operation calling the panel's own.
    static PanelOperations defaults();
};
