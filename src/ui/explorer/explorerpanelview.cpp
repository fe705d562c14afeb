/*
 * Runs the tabs of one explorer panel. Two lists kept in step hold the tabs' descriptions and the
 * widgets that show them, and the tab bar and the visible page are redrawn from them after a
 * change. At the start the panel waits for the embedded rclone if need be, opens the local tab
 * when it has one, then restores the saved remote tabs. Callbacks find their tab by its key,
 * because indexes shift as tabs move or close. With no tabs left, the panel offers the configured
 * remotes instead.
 */
#include "explorer/explorerpanelview.h"

#include "explorer/addyourstoragecard.h"
#include "explorer/explorerservices.h"
#include "explorer/explorersession.h"
#include "explorer/explorertabviewcontentstate.h"
#include "explorer/explorertreeview.h"
#include "explorer/explorerview.h"

#include "rclone/api.h"
#include "remotes/fetchremotelist.h"
#include "l10n/applocalizations.h"
#include "util/applog.h"
#include "util/global.h"
#include "explorer/localroots.h"
#include "settings/preferences.h"
#include "util/remotepath.h"
#include "kit/retranslate.h"
#include "telemetry/usagedatacollector.h"
#include "kit/apptheme.h"
#include "kit/customtabitem.h"
#include "explorer/remotepanel.h"
#include "shell/appcontext.h"
#include "shell/shellservices.h"
#include "util/detachedtask.h"

#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QGridLayout>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QProgressBar>
#include <QScrollArea>
#include <QStackedLayout>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

constexpr int kTabBarHeight = 32;
constexpr int kAddButtonWidth = 32;
constexpr int kTabWidth = 150;

std::optional<QString> providerOf(const QString& provider)
{
    // saveTabs writes the word "null" for a remote without a provider, so reading it back must
    // give no provider and not one of that name.
    if (provider.isEmpty() || provider == QLatin1String("null"))
        return std::nullopt;
    return provider;
}

QString localRootName(const RemoteItem& root)
{
    return AppLocalizations::of().localDisk() + QStringLiteral(" (") + root.remoteName + u')';
}

} // namespace

ExplorerPanelView::ExplorerPanelView(AppContext& context, bool hasLocalTab, int panelIndex,
                                     TabDroppedCallback onTabDroppedFromOtherPanel, QWidget* parent)
    : QWidget(parent),
      m_context(context),
      m_hasLocalTab(hasLocalTab),
      m_panelIndex(panelIndex),
      m_onTabDroppedFromOtherPanel(std::move(onTabDroppedFromOtherPanel))
{
    setObjectName(QStringLiteral("explorerPanelView%1").arg(panelIndex));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_tabBar = new QWidget;
    m_tabBar->setObjectName(QStringLiteral("explorerTabBar"));
    m_tabBar->setFixedHeight(kTabBarHeight);
    m_tabRow = new QHBoxLayout(m_tabBar);
    m_tabRow->setContentsMargins(0, 0, 0, 0);
    m_tabRow->setSpacing(0);
    m_addButton = new QToolButton;
    m_addButton->setObjectName(QStringLiteral("addTabButton"));
    m_addButton->setText(QStringLiteral("+"));
    m_addButton->setAutoRaise(true);
    m_addButton->setFixedSize(kAddButtonWidth, kTabBarHeight);
    m_addButton->setAcceptDrops(true);
    m_addButton->installEventFilter(this);
    connect(m_addButton, &QToolButton::clicked, this, [this] {
        QMenu* menu = buildAddMenu();
        menu->popup(m_addButton->mapToGlobal(QPoint(0, m_addButton->height())));
    });
    // The marker is a child of the tab bar but not in its layout, so clearing the row in
    // rebuildTabBar leaves it alone.
    m_dropMarker = new QWidget(m_tabBar);
    m_dropMarker->setObjectName(QStringLiteral("tabDropMarker"));
    m_dropMarker->setStyleSheet(QStringLiteral("background: palette(highlight);"));
    m_dropMarker->setFixedSize(2, kTabBarHeight);
    m_dropMarker->hide();
    column->addWidget(m_tabBar);

    auto* pages = new QWidget;
    m_pages = new QStackedLayout(pages);
    m_empty = new QScrollArea;
    m_empty->setObjectName(QStringLiteral("emptyPanelView"));
    m_empty->setWidgetResizable(true);
    m_empty->setFrameShape(QFrame::NoFrame);
    m_stack = new QStackedWidget;
    m_stack->setObjectName(QStringLiteral("explorerTabStack"));
    m_pages->addWidget(m_empty);
    m_pages->addWidget(m_stack);
    column->addWidget(pages, 1);

    // With tabs open the empty view is hidden, and rebuild() makes it anew when the last tab goes.
    connect(&m_context.core().remotes(), &FetchRemoteList::changed, this, [this] {
        if (m_tabs.isEmpty())
            rebuildEmptyView();
    });
    // The texts of the tab bar and of the empty panel follow the language.
    retranslate::bind(m_context.core().localization(), this, [this] {
        m_addButton->setToolTip(AppLocalizations::of().newRemote());
        // Only the local tabs carry a translated label; the others keep the label they were opened
        // with.
        for (ExplorerTabViewContent& tab : m_tabs) {
            if (tab.localTab)
                tab.tabLabel = AppLocalizations::of().localDisk();
        }
        renameLocalRoots();
        rebuild();
    });

    // With a local tab the start waits for the next turn of the event loop, when the constructor
    // has returned. Without one it begins right here.
    if (m_hasLocalTab)
        QTimer::singleShot(0, this, [this] { runDetached(startUp(), QStringLiteral("Opening the explorer tabs")); });
    else
        runDetached(startUp(), QStringLiteral("Restoring the explorer tabs"));
}

ExplorerPanelView::~ExplorerPanelView() = default;

QCoro::Task<void> ExplorerPanelView::startUp()
{
    // The panel can be destroyed while a coroutine waits. After a wait this pointer is tested
    // before any member is touched.
    QPointer<ExplorerPanelView> self(this);
    // The window is shown while the embedded rclone starts: the local disk's roots and the
    // remotes of the saved tabs are those of the connection selected once it has started.
    ShellServices& services = m_context.shellServices();
    if (services.embeddedRcloneStarting()) {
        auto started = services.embeddedRcloneStarted();
        co_await std::move(started);
        if (!self)
            co_return;
    }
    if (!m_hasLocalTab) {
        auto load = loadTabs();
        co_await std::move(load);
        co_return;
    }
    // The local tab is awaited before the saved ones are loaded, so it is in place when they are
    // appended behind it.
    auto local = addLocalDiskTab();
    co_await std::move(local);
    if (!self)
        co_return;
    auto load = loadTabs();
    co_await std::move(load);
    if (!self)
        co_return;
    // Inserting a tab also selects it, so after restoring the last one would be in front. This
    // brings the first tab back; a panel without a local tab stays on the last restored one.
    selectTab(0);
}

// ---------------------------------------------------------------------------------------
// Tabs

ExplorerTabViewContent ExplorerPanelView::makeContent(const QList<RemoteItem>& rootItems, const QString& label,
                                                      int tabIndex, bool localTab)
{
    ExplorerTabViewContent content;
    content.tabLabel = label;
    content.panelIndex = m_panelIndex;
    content.tabIndex = tabIndex;
    content.rootItems = rootItems;
    // The key stays with the tab while its index changes through moves and closings, so whatever
    // outlives the current layout should remember the key.
    content.key = m_context.explorerSession().nextTabKey();
    content.localTab = localTab;
    QPointer<ExplorerPanelView> self(this);
    const quint64 key = content.key;
    content.onRemove = [self, key] {
        if (!self)
            return;
        // The index is looked up when the callback runs. A tab that is already gone gives -1 and
        // nothing happens.
        const int index = self->indexOfKey(key);
        if (index >= 0)
            self->removeTab(self->m_tabs.at(index));
    };
    return content;
}

void ExplorerPanelView::insertTab(int position, ExplorerTabViewContent content)
{
    // The widget is built before `content` is moved into the list, as it would be empty
    // afterwards.
    auto* state = new ExplorerTabViewContentState(m_context, content);
    m_tabs.insert(position, std::move(content));
    // Both lists must get their entry at the same position, since the rest of the class uses one
    // index for both.
    m_tabStates.insert(position, state);
    // The stack's pages are in order of creation, not of the tabs. A page is therefore picked by
    // its widget and not by the tab's index.
    m_stack->addWidget(state);
    m_selectedIndex = position;
    rebuild();
}

int ExplorerPanelView::indexOfKey(quint64 key) const
{
    for (int i = 0; i < m_tabs.size(); ++i) {
        if (m_tabs.at(i).key == key)
            return i;
    }
    return -1;
}

QString ExplorerPanelView::firstRootName(int index) const
{
    const ExplorerTabViewContent& tab = m_tabs.at(index);
    // Remote tabs are recognised by the name of their first root; a tab without roots has an empty
    // name.
    return tab.rootItems.isEmpty() ? QString() : tab.rootItems.first().remoteName;
}

ExplorerTabViewContentState* ExplorerPanelView::tabState(int index) const
{
    // Null both for an index outside the list and for a widget that has been destroyed.
    return index >= 0 && index < m_tabStates.size() ? m_tabStates.at(index).data() : nullptr;
}

void ExplorerPanelView::addTab(const QString& remoteName, const QString& remoteType, const QString& provider,
                               bool save)
{
    appLogDebug(QStringLiteral("addTab: ") + remoteName);
    RemoteItem::Extras extras;
    extras.provider = providerOf(provider);
    RemoteItem item(remoteName, remoteType, extras);
    // A remote in the registry replaces the item built from the arguments, so type and provider
    // matter only for a name the registry does not know.
    if (const auto known = m_context.core().remotes().getRemoteItem(remoteName))
        item = *known;
    m_context.core().usage().logEvent(QStringLiteral("open_remote_add_tab"),
                                      UsageParameters{{QStringLiteral("type"), remoteType},
                                                      {QStringLiteral("provider"), provider}});
    addTabWithRootItems({item});
    // loadTabs passes false: saving after each restored tab would overwrite the stored list with
    // the part restored so far.
    if (save) {
        runDetached(saveTabs(), QStringLiteral("Saving the explorer tabs"));
    }
}

void ExplorerPanelView::addTabWithRootItems(const QList<RemoteItem>& rootItems, const QString& tabLabel,
                                            std::optional<int> atIndex)
{
    // An empty label is replaced by the first root's name. Without roots there is nothing to take,
    // and the label stays empty.
    const QString label = !tabLabel.isEmpty() || rootItems.isEmpty() ? tabLabel : rootItems.first().remoteName;
    QList<RemoteItem> roots = rootItems;
    for (RemoteItem& root : roots) {
        // Names already set are kept. A local root becomes the translated disk label with its name
        // in brackets, a remote just its own name.
        if (!root.displayName) {
            root.displayName = root.isLocal
                ? QString(AppLocalizations::of().localDisk() + QStringLiteral(" (") + root.remoteName + u')')
                : root.remoteName;
        }
        appLogDebug(QStringLiteral("addTabWithRootItems: ") + label + QStringLiteral(", atIndex: ")
                    + (atIndex ? QString::number(*atIndex) : QStringLiteral("null")) + QStringLiteral(", remoteItem: ")
                    + root.toString());
    }
    // An index equal to the number of tabs is valid and means the end. With 3 tabs, 3 is taken as
    // given, while 4, a negative number or no index append at 3 as well.
    const int position = atIndex && *atIndex >= 0 && *atIndex <= m_tabs.size() ? *atIndex : int(m_tabs.size());
    insertTab(position, makeContent(roots, label, position, false));
}

void ExplorerPanelView::removeTab(const ExplorerTabViewContent& content)
{
    // `content` may refer to an element of m_tabs, as it does when called from onRemove. Only its
    // key is read, before the tab is taken out.
    const int index = indexOfKey(content.key);
    if (index < 0)
        return;
    if (m_hasLocalTab && index == 0 && m_tabs.at(0).isLocal())
        return;
    removeTabByIndex(index);
}

void ExplorerPanelView::removeTabByIndex(int index, bool save)
{
    // The pinned local tab is guarded here again, because the close button and
    // removeTabByRemoteName come here without passing through removeTab.
    if (m_hasLocalTab && index == 0 && !m_tabs.isEmpty() && m_tabs.at(0).isLocal())
        return;
    if (index >= 0 && index < m_tabs.size()) {
        m_tabs.removeAt(index);
        // deleteLater leaves the widget alive until the running event is done, in case the request
        // came from inside that tab.
        if (QPointer<ExplorerTabViewContentState> state = m_tabStates.takeAt(index))
            state->deleteLater();
        // Closing tab 1 while 3 is selected gives 2, which is the same tab. Closing the selected
        // tab selects its left neighbour, and closing a selected tab 0 stays at 0.
        if (m_selectedIndex >= index)
            m_selectedIndex = std::max(0, m_selectedIndex - 1);
        rebuild();
    }
    if (save) {
        runDetached(saveTabs(), QStringLiteral("Saving the explorer tabs"));
    }
}

void ExplorerPanelView::removeTabByRemoteName(const QString& remoteName)
{
    for (int i = 0; i < m_tabs.size(); ++i) {
        if (firstRootName(i) == remoteName) {
            // Only the first match is closed. The loop must end here, as the removal has shifted
            // the indexes behind it.
            removeTabByIndex(i);
            return;
        }
    }
}

QVariantMap ExplorerPanelView::selectTab(int index)
{
    // A wrong index leaves the selection untouched and returns an empty map.
    if (index < 0 || index >= m_tabs.size())
        return {};
    m_selectedIndex = index;
    rebuild();
    const QPair<QString, QString> place = getCurrentRemoteAndPath(index);
    QVariantMap result;
    result.insert(QStringLiteral("currentRemoteName"), firstRootName(index));
    result.insert(QStringLiteral("path"), place.second);
    return result;
}

void ExplorerPanelView::selectOrAddTabUsingRemoteName(const QString& fsAndPath)
{
    const QString fs = remotepath::getFsAndPath(fsAndPath).fs;
    // A local path goes to the first local tab. When none is open nothing is selected or created.
    if (remotepath::isLocalFs(fs)) {
        for (int i = 0; i < m_tabs.size(); ++i) {
            if (m_tabs.at(i).isLocal()) {
                selectTab(i);
                return;
            }
        }
        return;
    }
    for (int i = 0; i < m_tabs.size(); ++i) {
        if (!m_tabs.at(i).isLocal() && firstRootName(i) == fs) {
            selectTab(i);
            return;
        }
    }
    addTabWithRootItems({RemoteItem(fs, QStringLiteral("remote"))});
    // addTabWithRootItems does not save by itself, unlike addTab, so the new tab is stored from
    // here.
    runDetached(saveTabs(), QStringLiteral("Saving the explorer tabs"));
}

bool ExplorerPanelView::isRemoteTabOpen(const QString& remoteName) const
{
    for (int i = 0; i < m_tabs.size(); ++i) {
        if (!m_tabs.at(i).isLocal() && firstRootName(i) == remoteName)
            return true;
    }
    return false;
}

QPair<QString, QString> ExplorerPanelView::getCurrentRemoteAndPath(int tabIndex) const
{
    // A negative index asks for the selected tab.
    const int index = tabIndex < 0 ? m_selectedIndex : tabIndex;
    if (index < 0 || index >= m_tabs.size())
        return {};
    const ExplorerTabViewContent& tab = m_tabs.at(index);
    // The widget may be gone, or may not have a folder yet. Name and path then come from the tab's
    // first root, or are empty without one.
    const std::optional<FileItem> folder = m_tabStates.at(index) ? m_tabStates.at(index)->selectedFolder()
                                                                 : std::optional<FileItem>();
    QString remote = folder && folder->remoteItem() ? folder->remoteItem()->remoteName : firstRootName(index);
    QString path = folder ? folder->path() : (tab.rootItems.isEmpty() ? QString() : tab.rootItems.first().path);
    return {remote, path};
}

QCoro::Task<void> ExplorerPanelView::saveTabs()
{
    // Nothing is awaited in this coroutine, so the list has been written by the time the call
    // returns and needs no guard for the panel.
    QStringList entries;
    for (const ExplorerTabViewContent& tab : std::as_const(m_tabs)) {
        // Local tabs are left out, since a panel that has one builds it afresh at each start.
        if (tab.isLocal() || tab.rootItems.isEmpty())
            continue;
        const RemoteItem& first = tab.rootItems.first();
        // An entry reads label/type/provider, for example "photos/drive/null". loadTabs splits it
        // at the slashes and takes the first part as the remote's name.
        entries.append(tab.tabLabel + u'/' + first.remoteType + u'/' + first.provider.value_or(QStringLiteral("null")));
    }
    // The key contains panel and window, so two panels, or the same panel in two windows, do not
    // overwrite each other's tabs.
    Preferences::store().setValue(Global::panelTabsKey(m_panelIndex, m_context.core().windowProcess().windowId), entries);
    co_return;
}

QCoro::Task<void> ExplorerPanelView::loadTabs()
{
    QPointer<ExplorerPanelView> self(this);
    // Read before the wait, so a save that happens meanwhile does not change what is restored.
    const QStringList saved = Preferences::store().value(Global::panelTabsKey(m_panelIndex, m_context.core().windowProcess().windowId)).toStringList();
    auto listing = API::fetchRemoteItems();
    const QStringList names = co_await std::move(listing);
    if (!self || saved.isEmpty())
        co_return;
    for (const QString& entry : saved) {
        const QStringList parts = entry.split(u'/');
        const QString name = parts.value(0);
        // An entry with the local disk's label in the current language is not opened as a remote.
        if (name == AppLocalizations::of().localDisk())
            continue;
        // The remote may have been deleted or renamed since the list was saved. Its entry is
        // skipped and the remaining ones are still restored.
        if (!names.contains(name)) {
            appLogWarning(QStringLiteral("loadTabs: remote '") + name + QStringLiteral("' not found, skipping."));
            continue;
        }
        // A part missing from the entry reads as an empty string, which providerOf turns into no
        // provider.
        addTab(name, parts.value(1), parts.value(2), false);
    }
}

void ExplorerPanelView::resetTabs()
{
    while (!m_tabStates.isEmpty()) {
        if (QPointer<ExplorerTabViewContentState> state = m_tabStates.takeLast())
            state->deleteLater();
    }
    m_tabs.clear();
    if (m_hasLocalTab) {
        // The local tab appears once its roots have been fetched. The lists are emptied before
        // this, so it finds no old tabs to stand in front of.
        runDetached(addLocalDiskTab(), QStringLiteral("Opening the local tab"));
    }
    m_selectedIndex = 0;
    rebuild();
    // Local tabs are not saved, so this stores an empty list and the former remote tabs do not
    // return at the next start.
    runDetached(saveTabs(), QStringLiteral("Saving the explorer tabs"));
}

void ExplorerPanelView::reorderTab(int from, int to)
{
    // `to` names a gap between tabs, not a tab, so the number of tabs is allowed and means behind
    // the last one.
    if (from == to || from < 0 || from >= m_tabs.size() || to < 0 || to > m_tabs.size())
        return;
    if (m_hasLocalTab && !m_tabs.isEmpty() && m_tabs.at(0).isLocal()) {
        // The pinned local tab does not move, and the check below keeps a remote tab from taking
        // the place in front of it.
        if (from == 0)
            return;
        if (to == 0 && !m_tabs.at(from).isLocal())
            return;
    }
    // The selection stays with the tab that was selected, wherever the move puts it.
    const quint64 selectedKey = m_selectedIndex < m_tabs.size() ? m_tabs.at(m_selectedIndex).key : 0;
    // Taking the tab out moves the gaps behind it down by one: tab 1 dropped at gap 3 lands at
    // position 2, while tab 3 dropped at gap 1 lands at 1.
    const int position = from < to ? to - 1 : to;
    ExplorerTabViewContent tab = m_tabs.takeAt(from);
    QPointer<ExplorerTabViewContentState> state = m_tabStates.takeAt(from);
    m_tabs.insert(position, std::move(tab));
    m_tabStates.insert(position, state);
    const int selected = indexOfKey(selectedKey);
    if (selected >= 0)
        m_selectedIndex = selected;
    rebuild();
    runDetached(saveTabs(), QStringLiteral("Saving the explorer tabs"));
}

QCoro::Task<void> ExplorerPanelView::addLocalDiskTab()
{
    QPointer<ExplorerPanelView> self(this);
    auto build = localroots::localRootsForSelectedConnection(m_context.core().localRootSources());
    const std::optional<QList<RemoteItem>> roots = co_await std::move(build);
    // Without an answer about the roots no local tab is made, and the list held so far stays.
    if (!self || !roots)
        co_return;
    m_localRootItems = namedLocalRoots(*roots);
    // The pinned local tab always stands first.
    insertTab(0, makeContent(m_localRootItems, AppLocalizations::of().localDisk(), 0, true));
}

// The local roots named as the local tab shows them: "Local Disk (/)" where the root has no
// name of its own.
QList<RemoteItem> ExplorerPanelView::namedLocalRoots(QList<RemoteItem> roots)
{
    // Remembers which roots got their name from this panel. Only those are renamed after a
    // language change; a root that came with its own name keeps it.
    m_namedLocalRoots.clear();
    for (RemoteItem& root : roots) {
        if (!root.displayName) {
            root.displayName = localRootName(root);
            m_namedLocalRoots.insert(root.remoteName);
        }
    }
    return roots;
}

// After a language change: the roots this panel named, in its list and in the trees of its
// local tabs.
void ExplorerPanelView::renameLocalRoots()
{
    for (RemoteItem& root : m_localRootItems) {
        if (!m_namedLocalRoots.contains(root.remoteName))
            continue;
        root.displayName = localRootName(root);
        for (int i = 0; i < m_tabs.size(); ++i) {
            if (!m_tabs.at(i).isLocal())
                continue;
            // The tab's description holds its own copy of the roots, so it is updated separately
            // from m_localRootItems. The tree below is told as well, since it is already on
            // screen.
            for (RemoteItem& tabRoot : m_tabs[i].rootItems) {
                if (tabRoot.remoteName == root.remoteName && tabRoot.isLocal)
                    tabRoot.displayName = root.displayName;
            }
            if (QPointer<ExplorerTabViewContentState> state = m_tabStates.at(i); state && state->treeView())
                state->treeView()->renameRoots(root.remoteName, *root.displayName);
        }
    }
}

QCoro::Task<void> ExplorerPanelView::refreshLocalTab()
{
    QPointer<ExplorerPanelView> self(this);
    auto build = localroots::localRootsForSelectedConnection(m_context.core().localRootSources());
    const std::optional<QList<RemoteItem>> roots = co_await std::move(build);
    if (!self)
        co_return;
    // No answer counts as an empty list here, unlike in addLocalDiskTab. The names are filled in
    // before the comparison below, because the tabs' roots were stored with theirs.
    m_localRootItems = namedLocalRoots(roots.value_or(QList<RemoteItem>()));
    const int selected = m_selectedIndex;
    for (int i = 0; i < m_tabs.size(); ++i) {
        if (!m_tabs.at(i).isLocal())
            continue;
        // The same roots (a mount on this machine adds none): the tab keeps its folder, its
        // table and its tree as the user left them.
        if (m_tabs.at(i).rootItems == m_localRootItems && m_tabStates.at(i))
            continue;
        // The tab is replaced in place, since insertTab would add another one and select it. The
        // replacement has a new key, so callbacks made for the old one no longer find a tab.
        ExplorerTabViewContent content = makeContent(m_localRootItems, m_tabs.at(i).tabLabel, i, true);
        if (QPointer<ExplorerTabViewContentState> old = m_tabStates.at(i))
            old->deleteLater();
        auto* state = new ExplorerTabViewContentState(m_context, content);
        m_stack->addWidget(state);
        m_tabs[i] = std::move(content);
        m_tabStates[i] = state;
        QPointer<ExplorerTabViewContentState> guard(state);
        // The new tree gets its roots half a second later. With the widget as the timer's context,
        // the call is dropped if the tab is replaced or closed before that.
        QTimer::singleShot(500, state, [guard] {
            if (guard && guard->treeView())
                guard->treeView()->refreshTreeView(guard->content().rootItems, guard->explorerView()->rootFolders());
        });
    }
    m_selectedIndex = selected;
    // The old page stays in the stack until its deferred deletion, so the new one has to be made
    // the current page here. The tab bar also picks up the new keys.
    rebuild();
}

void ExplorerPanelView::reloadTabs()
{
    for (const QPointer<ExplorerTabViewContentState>& state : std::as_const(m_tabStates)) {
        // A tab whose widget or explorer view does not exist is passed over.
        if (state && state->explorerView())
            state->explorerView()->reloadShownFolder();
    }
}

void ExplorerPanelView::showMountDialog()
{
    m_context.explorerServices().showMountDialog(this, -1);
}

int ExplorerPanelView::calculateTabWidth(int width) const
{
    const int count = int(m_tabs.size());
    // In 800 px, 5 tabs need 5 * 150 + 32 = 782 and keep their full width. 6 would need 932, so
    // each gets (800 - 32) / 6 = 128. Testing for no tabs first also avoids a division by zero.
    if (count == 0 || count * kTabWidth + kAddButtonWidth <= width)
        return kTabWidth;
    return (width - kAddButtonWidth) / count;
}

// ---------------------------------------------------------------------------------------
// Drawing

void ExplorerPanelView::rebuild()
{
    // Callers may leave the index past the end. It is pulled back to the last tab, and to 0
    // without tabs, where tabState() gives null.
    if (m_selectedIndex >= m_tabs.size())
        m_selectedIndex = std::max(0, int(m_tabs.size()) - 1);
    rebuildTabBar();
    if (m_tabs.isEmpty()) {
        m_pages->setCurrentWidget(m_empty);
        rebuildEmptyView();
    } else {
        m_pages->setCurrentWidget(m_stack);
        if (ExplorerTabViewContentState* state = tabState(m_selectedIndex))
            m_stack->setCurrentWidget(state);
    }
}

void ExplorerPanelView::rebuildTabBar()
{
    m_dropMarker->hide();
    // The tabs are made anew each time, but the add button is a member used again, so it is only
    // taken out of the row. Old tabs go through deleteLater, because the click being handled may
    // come from one of them.
    while (QLayoutItem* item = m_tabRow->takeAt(0)) {
        if (QWidget* widget = item->widget(); widget && widget != m_addButton)
            widget->deleteLater();
        delete item;
    }
    // A width of 0 is replaced by 800 so that the calculation has something to share out;
    // resizeEvent repeats it with the real width.
    const int width = calculateTabWidth(this->width() > 0 ? this->width() : 800);
    for (int i = 0; i < m_tabs.size(); ++i) {
        const ExplorerTabViewContent& tab = m_tabs.at(i);
        CustomTabItem::Options options;
        options.label = tab.tabLabel;
        options.index = i;
        options.selectedIndex = m_selectedIndex;
        options.isSelected = i == m_selectedIndex;
        // Matches the guard in removeTabByIndex: the pinned tab gets no way to close it.
        options.closable = !(m_hasLocalTab && i == 0 && tab.isLocal());
        // The callbacks hold the key and look the index up when clicked, so they do not act on
        // whichever tab has since moved to this position.
        const quint64 key = tab.key;
        QPointer<ExplorerPanelView> self(this);
        options.onTap = [self, key] {
            if (self && self->indexOfKey(key) >= 0)
                self->selectTab(self->indexOfKey(key));
        };
        options.onClose = [self, key] {
            if (self && self->indexOfKey(key) >= 0)
                self->removeTabByIndex(self->indexOfKey(key));
        };
        options.width = width;
        options.icon = readableIcon(tab.rootItems.isEmpty() ? RemoteItem::getLocalIconPath()
                                                            : tab.rootItems.first().getIconPath());
        auto* item = new CustomTabItem(options);
        item->setObjectName(QStringLiteral("explorerTab%1").arg(i));
        item->setProperty("tabIndex", i);
        item->setAcceptDrops(true);
        item->installEventFilter(this);
        m_tabRow->addWidget(item);
    }
    m_tabRow->addWidget(m_addButton);
    m_tabRow->addStretch(1);
}

int ExplorerPanelView::emptyViewColumns() const
{
    const int width = this->width();
    // 499 px gives 2 columns, 500 to 699 gives 3, and from 700 on there are 4.
    return width < 500 ? 2 : (width < 700 ? 3 : 4);
}

void ExplorerPanelView::rebuildEmptyView()
{
    // Kept so that resizeEvent rebuilds the cards only when the number of columns changes, not at
    // every pixel.
    m_emptyColumns = emptyViewColumns();
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("emptyPanelContent"));
    auto* column = new QVBoxLayout(content);
    const FetchRemoteList& registry = m_context.core().remotes();
    const RemoteListState state = registry.state();
    const QList<FetchRemoteList::RemoteItemPtr> remotes = registry.remoteItemList();
    // The state is tested before the list, so an empty list that is still loading or has failed is
    // not shown as having no remotes.
    if (state == RemoteListState::initial || state == RemoteListState::loading) {
        auto* progress = new QProgressBar;
        progress->setObjectName(QStringLiteral("remoteListProgress"));
        // An empty range makes the bar a busy indicator without a percentage.
        progress->setRange(0, 0);
        progress->setTextVisible(false);
        progress->setMaximumWidth(200);
        column->addWidget(progress, 0, Qt::AlignCenter);
    } else if (state == RemoteListState::error) {
        auto* label = new QLabel(AppLocalizations::of().failedToLoadRemoteList());
        label->setObjectName(QStringLiteral("remoteListError"));
        label->setStyleSheet(QStringLiteral("color: red;"));
        column->addWidget(label, 0, Qt::AlignCenter);
    } else if (!remotes.isEmpty()) {
        auto* grid = new QGridLayout;
        grid->setSpacing(10);
        QPointer<ExplorerPanelView> self(this);
        for (int i = 0; i < remotes.size(); ++i) {
            auto* card = new RemotePanel(m_context, *remotes.at(i), [self] {
                // Rebuilding discards the card that is calling, so it waits for the next turn of
                // the event loop. With tabs open there is no empty view to renew.
                if (self && self->m_tabs.isEmpty())
                    QTimer::singleShot(0, self, [self] { self->rebuildEmptyView(); });
            }, true, m_panelIndex, RemoteViewMode::grid);
            // Cards fill the rows from left to right: with 4 columns, card 5 goes to row 1, column
            // 1.
            grid->addWidget(card, i / m_emptyColumns, i % m_emptyColumns);
        }
        for (int c = 0; c < m_emptyColumns; ++c)
            grid->setColumnStretch(c, 1);
        column->addLayout(grid);
        column->addStretch(1);
    } else {
        QPointer<ExplorerPanelView> self(this);
        auto* card = new AddYourStorageCard([self] {
            if (self)
                self->m_context.explorerServices().showRemoteAddDialog(self, QString(), QString(), {});
        });
        followTheme(m_context.theme(), card, [card] { card->applyTheme(); });
        column->addWidget(card, 0, Qt::AlignCenter);
    }
    // takeWidget hands the old content over to this code, which then deletes it later. Left in
    // place, setWidget would delete it at once, possibly while one of its cards is still handling
    // an event.
    if (QWidget* old = m_empty->takeWidget())
        old->deleteLater();
    m_empty->setWidget(content);
}

QWidget* ExplorerPanelView::emptyView() const
{
    return m_empty->widget();
}

void ExplorerPanelView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The tabs have a fixed width computed from the panel's, so they must be made again at each
    // new size.
    rebuildTabBar();
    if (m_tabs.isEmpty() && emptyViewColumns() != m_emptyColumns)
        rebuildEmptyView();
}

QMenu* ExplorerPanelView::buildAddMenu()
{
    // A new menu is built for each click and deletes itself on closing, so it shows the remotes
    // known at that moment.
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("addRemoteMenu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const QList<FetchRemoteList::RemoteItemPtr> remotes = m_context.core().remotes().remoteItemList();
    QPointer<ExplorerPanelView> self(this);
    auto* newRemote = new QAction(AppLocalizations::of().newRemote(), menu);
    newRemote->setObjectName(QStringLiteral("newRemoteAction"));
    connect(newRemote, &QAction::triggered, this, [self] {
        if (self)
            self->m_context.explorerServices().showRemoteAddDialog(self, QString(), QString(), {});
    });
    if (remotes.isEmpty()) {
        newRemote->setEnabled(false);
        menu->addAction(newRemote);
        return menu;
    }
    bool previousAlias = false;
    for (int i = 0; i < remotes.size(); ++i) {
        const RemoteItem& remote = *remotes.at(i);
        const bool alias = remote.remoteType.toLower() == QLatin1String("alias");
        // A line is drawn where an alias is followed by another type. For alias, alias, drive
        // there is one line, before drive; the order of the list is not changed, so aliases
        // further down start a group of their own.
        if (i > 0 && previousAlias && !alias)
            menu->addSeparator();
        previousAlias = alias;
        QAction* action = menu->addAction(readableIcon(remote.getIconPath()), remote.remoteName);
        action->setObjectName(QStringLiteral("remoteAction"));
        // The name is copied for the action, because `remote` refers to an item of a list that is
        // local to this method.
        const QString name = remote.remoteName;
        connect(action, &QAction::triggered, this, [self, name] {
            if (self)
                self->addTab(name);
        });
    }
    menu->addSeparator();
    menu->addAction(newRemote);
    return menu;
}
