/*
 * Fills the default set of panel operations, in which each entry forwards its arguments to the
 * ExplorerPanelView method of the same name. The lambdas capture nothing and take the panel at
 * each call, so one set serves several panels. The pointer must not be null, as no lambda checks
 * it.
 */
#include "explorer/paneloperations.h"

PanelOperations PanelOperations::defaults()
{
    PanelOperations ops;
    ops.removeTabByIndex = [](ExplorerPanelView* panel, int index, bool save) { panel->removeTabByIndex(index, save); };
    ops.addTabWithRootItems = [](ExplorerPanelView* panel, QList<RemoteItem> rootItems, QString tabLabel,
                                 std::optional<int> atIndex) {
        panel->addTabWithRootItems(rootItems, tabLabel, atIndex);
    };
    // Hands the panel's task back, so the caller can await it.
    ops.saveTabs = [](ExplorerPanelView* panel) { return panel->saveTabs(); };
    ops.resetTabs = [](ExplorerPanelView* panel) { panel->resetTabs(); };
    ops.reloadTabs = [](ExplorerPanelView* panel) { panel->reloadTabs(); };
    ops.selectOrAddTabUsingRemoteName = [](ExplorerPanelView* panel, QString location) {
        panel->selectOrAddTabUsingRemoteName(location);
    };
    ops.isRemoteTabOpen = [](ExplorerPanelView* panel, QString remoteName) { return panel->isRemoteTabOpen(remoteName); };
    ops.addTab = [](ExplorerPanelView* panel, QString remoteName) { panel->addTab(remoteName); };
    ops.showMountDialog = [](ExplorerPanelView* panel) { panel->showMountDialog(); };
    return ops;
}
