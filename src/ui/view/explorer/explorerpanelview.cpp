/*
 * Sets up a panel from its constructor arguments and answers the tab calls with empty results. The
 * tab calls leave the stored fields as they are, so the getters keep giving the constructor's
 * values and the fields' defaults.
 */
#include "explorerpanelview.h"

ExplorerPanelView::ExplorerPanelView(bool hasLocalTab, int panelIndex, TabDroppedCallback onTabDroppedFromOtherPanel,
                                     QWidget* parent)
    : QWidget(parent),
      m_hasLocalTab(hasLocalTab),
      m_panelIndex(panelIndex),
      m_onTabDroppedFromOtherPanel(std::move(onTabDroppedFromOtherPanel))
{
    // The index is part of the name, so two panels can be told apart by object name: panel 1 is
    // "explorerPanelView1".
    setObjectName(QStringLiteral("explorerPanelView%1").arg(panelIndex));
}

void ExplorerPanelView::addTab(const QString&, const QString&, const QString&, bool) {}
void ExplorerPanelView::addTabWithRootItems(const QList<RemoteItem>&, const QString&, std::optional<int>) {}
void ExplorerPanelView::removeTabByIndex(int, bool) {}
void ExplorerPanelView::removeTabByRemoteName(const QString&) {}
QVariantMap ExplorerPanelView::selectTab(int)
{
    return {};
}
void ExplorerPanelView::selectOrAddTabUsingRemoteName(const QString&) {}
bool ExplorerPanelView::isRemoteTabOpen(const QString&) const
{
    return false;
}
QPair<QString, QString> ExplorerPanelView::getCurrentRemoteAndPath(int) const
{
    return {};
}
QCoro::Task<void> ExplorerPanelView::saveTabs()
{
    // QCoro tasks start at once, so this one has finished by the time the caller gets it and
    // awaiting it does not suspend.
    co_return;
}
QCoro::Task<void> ExplorerPanelView::loadTabs()
{
    co_return;
}
void ExplorerPanelView::resetTabs() {}
void ExplorerPanelView::reorderTab(int, int) {}
QCoro::Task<void> ExplorerPanelView::refreshLocalTab()
{
    co_return;
}
void ExplorerPanelView::showMountDialog() {}
