// Explorer panels against the real rclone: saved and restored tabs, closing and reordering
// with the selection, tabs moved between panels, the add menu, the empty panel's cards and
// the remote panel's deletion (the alias rule, every tab of the remote closed).
#include "logsearch.h"
#include "dialogs.h"
#include "rclone/apicalllognotifier.h"

#include "awaittask.h"
#include "rcloneconnection.h"
#include "rcloneserver.h"
#include "temppreferences.h"

#include "remotes/fetchremotelist.h"
#include "remotes/remoteicons.h"
#include "kit/dlgutil.h"
#include "shell/shellservices.h"
#include "util/completionlatch.h"
#include "util/global.h"
#include "settings/preferences.h"
#include "kit/apptheme.h"
#include "explorer/explorerpanelview.h"
#include "explorer/explorertabviewcontentstate.h"
#include "explorer/explorertreeview.h"
#include "explorer/explorerview.h"
#include "l10n/applocalizations.h"
#include "l10n/localization.h"
#include "explorer/explorerservices.h"
#include "explorer/explorersession.h"
#include "explorer/remotepanel.h"
#include "shell/appcontext.h"
#include "testmain.h"

#include <QAbstractButton>
#include <QAction>
#include <QDialog>
#include <QIcon>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>

#include <memory>

namespace {

// Labels come in tab bar order, so one comparison with a list checks which tabs are open and where
// they stand.
QStringList labels(const ExplorerPanelView& panel)
{
    QStringList result;
    for (const ExplorerTabViewContent& tab : panel.tabs())
        result.append(tab.tabLabel);
    return result;
}

// Reads the preference store directly instead of asking a panel, so a comparison shows what was
// really written. A key that was not written gives an empty list, the same as a panel saved
// without tabs.
QStringList saved(int panel)
{
    return Preferences::store().value(Global::panelTabsKey(panel, 0)).toStringList();
}

// Searches the last of the open dialogs and returns null both when no dialog is open and when no
// button has exactly this text. That makes it fit for polling with QTRY_VERIFY while a dialog is
// still on its way. The text is the displayed one, so it depends on the current language.
QAbstractButton* dialogButton(const QString& text)
{
    const QList<QDialog*> dialogs = dlgutil::openDialogs();
    if (dialogs.isEmpty())
        return nullptr;
    for (QAbstractButton* button : dialogs.last()->findChildren<QAbstractButton*>()) {
        if (button->text() == text)
            return button;
    }
    return nullptr;
}

} // namespace

// Each test gets its own preferences and AppContext from init() and loses them in cleanup(), while
// the rclone server is started once for the whole run. Panels are local variables of the tests, so
// they are destroyed before cleanup() takes the context they refer to.
class TestExplorerPanels : public QObject {
    Q_OBJECT

private:
    // Declared before the context, so that even without cleanup() the members' reverse destruction
    // order would end the context first and the preferences after it.
    std::unique_ptr<TempPreferences> m_preferences;
    std::unique_ptr<AppContext> m_context;
    // One "title|name" entry for each request to show the remote dialog. The hook set in init()
    // fills it in place of opening a dialog.
    QStringList m_remoteDialogs;

    // A panel as the main page makes it, registered among the panel handles.
    std::unique_ptr<ExplorerPanelView> makePanel(int index)
    {
        // The drop callback looks both panels up in the session at the time of the drop, not now.
        // A panel can therefore be made before the one it will exchange tabs with. The source is
        // the panel index carried in the drag data, the target is this panel.
        ExplorerSession& session = m_context->explorerSession();
        auto panel = std::make_unique<ExplorerPanelView>(
            *m_context, index == 0, index, [&session, index](const TabDragData& data, int target) {
                ExplorerPanelView::moveTabBetweenPanels(data, session.panel(data.panelIndex), session.panel(index),
                                                        target);
            });
        panel->resize(900, 600);
        // The caller owns the panel and the session is only given its address. at() checks the
        // range, so index must be below the panel count set in init(), which means 0 or 1.
        session.panels().at(std::size_t(index)) = panel.get();
        return panel;
    }

    // Builds the tabs from RemoteItems of type "drive" instead of looking the names up, so the
    // tests can use short names that rclone has no remote for. Such a tab is saved as, for
    // example, "a/drive/null".
    void addRemoteTabs(ExplorerPanelView& panel, const QStringList& names)
    {
        for (const QString& name : names)
            panel.addTabWithRootItems({RemoteItem(name, QStringLiteral("drive"))});
    }

private Q_SLOTS:
    void initTestCase()
    {
        // The server is shared by all tests of the class. If it does not start, the run fails here
        // rather than in each test with a less clear message.
        QVERIFY(RcloneServer::shared().start());
    }

    // The order matters: the preferences exist before the context is built, the connection source
    // is set before the remotes are fetched, and the remotes are known before a test makes a panel
    // that restores or lists them.
    void init()
    {
        m_preferences = std::make_unique<TempPreferences>();
        m_context = std::make_unique<AppContext>(
            CoreContext::Options{.loadStoredJobGroups = false, .sessionBusNotifications = false});
        ConnectionInfo::Fields fields;
        fields.remoteAddress = RcloneServer::shared().url().chopped(1);
        fields.userName = RcloneServer::shared().user();
        fields.password = RcloneServer::shared().password();
        fields.os = QStringLiteral("linux");
        selectSharedRclone();
        const ConnectionInfoPtr connection = ConnectionInfo::create(fields);
        // The lambda holds its own copy of the pointer, so the connection stays valid after init()
        // returns and its local variable is gone.
        API::setConnectionSource([connection] { return connection; });
        QVERIFY(awaitTask(m_context->core().remotes().fetchAllRemoteDetails()));
        m_remoteDialogs.clear();
        // Replaces the real dialog with a record of the request. The callback passed as the last
        // argument is ignored, so nothing that would follow a finished dialog runs in these tests.
        m_context->explorerServices().showRemoteAddDialog = [this](QWidget*, QString title, QString name,
                                                                   std::function<void()>) {
            m_remoteDialogs.append(title + u'|' + name);
        };
        // Makes room for the two handles that makePanel() writes by index; without it at() would
        // have no slot to return.
        m_context->explorerSession().setPanelCount(2);
    }

    // Dialogs are closed first, while the context they were opened with still exists; a test such
    // as aRemoteWithAliasesIsNotDeleted leaves one open on purpose. The context then goes before
    // the preferences.
    void cleanup()
    {
        rejectOpenDialogs();
        checkNoPasswordLogged();
        // A failed check returns from the test at once, so a test that switched to German may not
        // have reached its own switch back. English is restored here for the tests that compare
        // displayed texts.
        m_context->core().localization().apply(UILanguage::english);
        m_context.reset();
        m_preferences.reset();
    }

    void tabsAreSavedAndRestored()
    {
        {
            // The inner scope destroys this panel before the second half of the test makes a new
            // panel 1, which then has to get its tabs from the saved list.
            auto panel = makePanel(1);
            QTRY_VERIFY(panel->tabs().isEmpty());
            panel->addTab(QStringLiteral("left"));
            panel->addTab(QStringLiteral("right"));
            // An entry is name, type and a third part separated by slashes. The third part is
            // empty for these tabs opened by name, but "null" for tabs made by addRemoteTabs().
            QCOMPARE(saved(1), QStringList({QStringLiteral("left/alias/"), QStringLiteral("right/alias/")}));
            // Adding a tab selects it, so the second of the two is the current one.
            QCOMPARE(panel->selectedIndex(), 1);
        }
        // The left panel: the local tab first and selected, the saved remote behind it, and
        // the remote that no longer exists skipped with a warning.
        Preferences::store().setValue(Global::panelTabsKey(0, 0),
                                      QStringList{QStringLiteral("gone/drive/null"), QStringLiteral("right/alias/")});
        // The saved list had to be written before this line, since the new panel starts loading it
        // by itself. Loading is asynchronous, hence the QTRY checks that follow.
        auto left = makePanel(0);
        QTRY_COMPARE(left->tabs().size(), 2);
        QTRY_COMPARE(labels(*left), QStringList({QStringLiteral("Local Disk"), QStringLiteral("right")}));
        QVERIFY(left->tabs().first().isLocal());
        QCOMPARE(left->tabs().first().rootItems.first().remoteName, QStringLiteral("/"));
        QCOMPARE(*left->tabs().first().rootItems.first().displayName, QStringLiteral("Local Disk (/)"));
        QTRY_COMPARE(left->selectedIndex(), 0);
        QVERIFY(logContains(QStringLiteral("loadTabs: remote 'gone' not found, skipping.")));
        // The pinned tab cannot be closed; restoring rewrites nothing, the next save drops
        // the skipped entry, and local tabs are never saved.
        left->removeTabByIndex(0);
        QCOMPARE(labels(*left), QStringList({QStringLiteral("Local Disk"), QStringLiteral("right")}));
        // Still two entries: the list written above with "gone" in it is untouched, although only
        // one of its remotes became a tab.
        QCOMPARE(saved(0).size(), 2);
        awaitTask(left->saveTabs());
        QCOMPARE(saved(0), QStringList({QStringLiteral("right/alias/")}));

        auto right = makePanel(1);
        QTRY_COMPARE(labels(*right), QStringList({QStringLiteral("left"), QStringLiteral("right")}));
        // Without a pinned tab the last restored tab ends up selected, where the left panel went
        // back to its local tab at index 0.
        QCOMPARE(right->selectedIndex(), 1);
    }

    // While the embedded rclone starts (the window is shown first), the second panel waits
    // for the start before it lists the remotes of its saved tabs: a listing sent before
    // would fail and drop every saved tab.
    void theSecondPanelRestoresItsTabsAfterTheEmbeddedStart()
    {
        Preferences::store().setValue(Global::panelTabsKey(1, 0), QStringList{QStringLiteral("left/alias/")});
        // This connection does not lead to the shared server, so a listing sent too early could
        // not bring back the "left" remote.
        ConnectionInfo::Fields dead;
        dead.remoteAddress = QStringLiteral("http://127.0.0.1:9");
        dead.os = QStringLiteral("linux");
        const ConnectionInfoPtr notYetStarted = ConnectionInfo::create(dead);
        API::setConnectionSource([notYetStarted] { return notYetStarted; });
        // The latch stands in for the embedded start: "starting" stays true until markDone(), and
        // "started" is the wait on it. The hooks hold it by reference, so it is declared before
        // the panel, which is thereby destroyed first.
        CompletionLatch started;
        m_context->shellServices().embeddedRcloneStarting = [&started] { return !started.isDone(); };
        m_context->shellServices().embeddedRcloneStarted = [&started] { return started.wait(); };

        auto panel = makePanel(1);
        // Restoring is asynchronous, so an immediate check for no tabs would pass even if the
        // panel did not wait. The pause gives a premature load the time to show itself.
        QTest::qWait(300);
        QVERIFY(panel->tabs().isEmpty());
        selectSharedRclone();
        ConnectionInfo::Fields fields;
        fields.remoteAddress = RcloneServer::shared().url().chopped(1);
        fields.userName = RcloneServer::shared().user();
        fields.password = RcloneServer::shared().password();
        fields.os = QStringLiteral("linux");
        const ConnectionInfoPtr live = ConnectionInfo::create(fields);
        // The live connection must be in place before markDone(), because releasing the latch lets
        // the waiting panel send its listing at once.
        API::setConnectionSource([live] { return live; });
        started.markDone();
        QTRY_COMPARE(labels(*panel), QStringList{QStringLiteral("left")});
        // The entry survived the wait. Had the listing failed, the tab would have been skipped and
        // a later save would have dropped it.
        QCOMPARE(saved(1), QStringList{QStringLiteral("left/alias/")});
    }

    void openingATabLogsNoOptions()
    {
        // The alias target carries a distinctive text that should not turn up in the log when a
        // tab on this remote is opened.
        RcloneServer::shared().call(QStringLiteral("config/create"),
                                    {{QStringLiteral("name"), QStringLiteral("vault")},
                                     {QStringLiteral("type"), QStringLiteral("alias")},
                                     {QStringLiteral("parameters"),
                                      QJsonObject{{QStringLiteral("remote"), QStringLiteral("left:Option-Value-4711")}}}});
        QVERIFY(awaitTask(m_context->core().remotes().fetchAllRemoteDetails()));
        // Cleared after the remote was created and fetched, so that the checks below judge only
        // what opening the tab writes.
        Global::logger()->clear();
        auto panel = makePanel(1);
        panel->addTab(QStringLiteral("vault"));
        // Shows that opening the tab was logged at all. Without this check the next one would also
        // pass on an empty log.
        QVERIFY(logContains(QStringLiteral("addTabWithRootItems: vault")));
        QVERIFY(!logContains(QStringLiteral("Option-Value-4711")));
    }

    void closingKeepsTheSelection()
    {
        auto panel = makePanel(1);
        addRemoteTabs(*panel, {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d")});
        panel->selectTab(2);
        // Closing the selected tab selects its left neighbour: with a b c d and c selected at 2,
        // index 1 (b) becomes current.
        panel->removeTabByIndex(2);
        QCOMPARE(panel->selectedIndex(), 1);
        QCOMPARE(labels(*panel), QStringList({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("d")}));
        panel->selectTab(2);
        // Closing a tab left of the selected one moves the index along with the tab: d was at 2 of
        // a b d and is now at 1 of b d. The check goes by label because the index has to change.
        panel->removeTabByIndex(0);
        QCOMPARE(panel->tabs().at(panel->selectedIndex()).tabLabel, QStringLiteral("d"));
        // An index beyond the last tab is ignored; both remaining tabs stay.
        panel->removeTabByIndex(7);
        QCOMPARE(panel->tabs().size(), 2);
        // Nothing here calls saveTabs(), so closing a tab has to write the new list by itself.
        QCOMPARE(saved(1), QStringList({QStringLiteral("b/drive/null"), QStringLiteral("d/drive/null")}));
    }

    // "to" is a gap in the old order: the tab lands before the tab that stood at this index, and
    // 4, the number of tabs, means the end. Moving to the right, the tab's own removal shifts the
    // gap by one. From 0 to 2, a leaves b c d and goes in at 1, giving b a c d. From 3 to 1
    // nothing shifts, giving a d b c.
    void reorderKeepsTheSelectedTab_data()
    {
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::addColumn<int>("selected");
        QTest::addColumn<QString>("order");
        QTest::addColumn<QString>("selectedLabel");
        QTest::newRow("onto the selected tab") << 0 << 2 << 2 << "b a c d" << "c";
        QTest::newRow("past the selected tab") << 0 << 3 << 2 << "b c a d" << "c";
        QTest::newRow("onto the add button") << 0 << 4 << 0 << "b c d a" << "a";
        QTest::newRow("the selected tab moved") << 1 << 4 << 1 << "a c d b" << "b";
        QTest::newRow("from the right before it") << 3 << 1 << 1 << "a d b c" << "b";
        // The gap before the right neighbour is where the tab already stands: b is taken from 1
        // and put back at 2 - 1 = 1, so the order stays the same.
        QTest::newRow("onto its right neighbour") << 1 << 2 << 3 << "a b c d" << "d";
    }

    // The selection has to follow the tab and not the index. In "past the selected tab", c is
    // selected at 2 and stands at 1 afterwards, so the label is compared.
    void reorderKeepsTheSelectedTab()
    {
        QFETCH(int, from);
        QFETCH(int, to);
        QFETCH(int, selected);
        QFETCH(QString, order);
        QFETCH(QString, selectedLabel);
        auto panel = makePanel(1);
        addRemoteTabs(*panel, {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d")});
        panel->selectTab(selected);
        // A tab dropped on the tab bar of its own panel is reordered.
        panel->handleTabDrop(TabDragData{panel->tabs().at(from), 1, from}, to);
        QCOMPARE(labels(*panel).join(u' '), order);
        QCOMPARE(panel->tabs().at(panel->selectedIndex()).tabLabel, selectedLabel);
        // The expected list is derived from the order column, "b a c d" becoming "b/drive/null",
        // "a/drive/null" and so on, which shows that a reorder is saved without a separate call.
        QStringList expectedSaved;
        for (const QString& label : order.split(u' '))
            expectedSaved.append(label + QStringLiteral("/drive/null"));
        QCOMPARE(saved(1), expectedSaved);
    }

    void thePinnedLocalTabStaysFirst()
    {
        auto panel = makePanel(0);
        // The local tab arrives asynchronously. Waiting for it makes sure that it holds index 0
        // and that a and b follow at 1 and 2.
        QTRY_COMPARE(panel->tabs().size(), 1);
        addRemoteTabs(*panel, {QStringLiteral("a"), QStringLiteral("b")});
        // Both directions are refused: the pinned tab cannot be moved away from 0, and no other
        // tab can be moved in front of it.
        panel->reorderTab(0, 2);
        panel->reorderTab(2, 0);
        QCOMPARE(labels(*panel), QStringList({QStringLiteral("Local Disk"), QStringLiteral("a"), QStringLiteral("b")}));
        // Index 1 is the first place open to other tabs, so b may move there and pass a.
        panel->reorderTab(2, 1);
        QCOMPARE(labels(*panel), QStringList({QStringLiteral("Local Disk"), QStringLiteral("b"), QStringLiteral("a")}));
    }

    // A language switch renames the pinned local tab and the root of its folder tree, which
    // the panel named itself.
    void theLocalTabFollowsTheLanguage()
    {
        auto panel = makePanel(0);
        panel->show();
        QTRY_COMPARE(panel->tabs().size(), 1);
        // The tab's state and its tree may both still be missing at first, so each is tested
        // before the next line goes through them.
        QTRY_VERIFY(panel->tabState(0) && panel->tabState(0)->treeView());
        QTreeView* tree = panel->tabState(0)->treeView()->treeView();
        const QModelIndex root = tree->model()->index(0, 0);
        QCOMPARE(root.data().toString(), QStringLiteral("Local Disk (/)"));

        m_context->core().localization().apply(UILanguage::german);
        // The expected text is taken from the localization after the switch, so the test does not
        // repeat the German wording.
        QCOMPARE(labels(*panel).first(), AppLocalizations::of().localDisk());
        // The index is fetched again instead of using root, because a QModelIndex must not be
        // relied on after the model may have changed.
        QCOMPARE(tree->model()->index(0, 0).data().toString(), AppLocalizations::of().localDisk() + QStringLiteral(" (/)"));
        QCOMPARE(panel->localRootItems().first().displayName, AppLocalizations::of().localDisk() + QStringLiteral(" (/)"));
        m_context->core().localization().apply(UILanguage::english);
        QCOMPARE(labels(*panel).first(), QStringLiteral("Local Disk"));
    }

    // After a mount or an unmount the local roots are built again; where they are the same
    // (a mount on this machine adds none), the local tab keeps its folder, table and tree.
    void theLocalTabKeepsItsFolderAfterAMount()
    {
        auto panel = makePanel(0);
        panel->show();
        QTRY_VERIFY(panel->tabState(0) && panel->tabState(0)->explorerView());
        // A QPointer turns null when its object is deleted. If the refresh rebuilt the tab, the
        // check after it would notice, even if a new state happened to get the same address.
        QPointer<ExplorerTabViewContentState> state = panel->tabState(0);
        ExplorerView* view = state->explorerView();
        QTemporaryDir folder;
        QVERIFY(QDir(folder.path()).mkpath(QStringLiteral("inner")));
        // The local root is "/", and paths inside a tab are relative to the root, so the leading
        // slash is cut: "/tmp/x" becomes "tmp/x/inner".
        const QString path = folder.path().mid(1) + QStringLiteral("/inner");
        awaitTask(view->handlePathChange(path));
        QCOMPARE(view->selectedFolder().path(), path);

        // Awaited, so the comparisons below see the finished refresh and not the state before it.
        awaitTask(panel->refreshLocalTab());
        QCOMPARE(panel->tabState(0), state.data());
        QVERIFY(state);
        QCOMPARE(state->explorerView()->selectedFolder().path(), path);
    }

    void aTabMovesBetweenPanels()
    {
        auto left = makePanel(0);
        auto right = makePanel(1);
        // The left panel's local tab has to be there first, so that the tab added next gets index
        // 1, the index used in the drag data.
        QTRY_COMPARE(left->tabs().size(), 1);
        left->addTab(QStringLiteral("left"));
        right->addTab(QStringLiteral("right"));

        // The drag data holds the tab, its panel and its index there. Panel 0 differs from the
        // receiving panel 1, so this is a move: the tab leaves the left panel, goes in at 0 on the
        // right and is selected. Both saved lists follow.
        right->handleTabDrop(TabDragData{left->tabs().at(1), 0, 1}, 0);
        QCOMPARE(labels(*left), QStringList({QStringLiteral("Local Disk")}));
        QCOMPARE(labels(*right), QStringList({QStringLiteral("left"), QStringLiteral("right")}));
        QCOMPARE(right->selectedIndex(), 0);
        QCOMPARE(saved(0), QStringList());
        QCOMPARE(saved(1), QStringList({QStringLiteral("left/alias/"), QStringLiteral("right/alias/")}));

        // The pinned local tab stays where it is; the other panel gets a local tab over its roots.
        right->handleTabDrop(TabDragData{left->tabs().at(0), 0, 0}, 2);
        QCOMPARE(labels(*left), QStringList({QStringLiteral("Local Disk")}));
        QCOMPARE(labels(*right),
                 QStringList({QStringLiteral("left"), QStringLiteral("right"), QStringLiteral("Local Disk")}));
        QCOMPARE(right->tabs().at(2).rootItems, left->tabs().at(0).rootItems);
        // Three tabs are open but two are saved, since the copied local tab is left out of the
        // list.
        QCOMPARE(saved(1).size(), 2);
    }

    void selectOrAddUsesOnlyTheFs()
    {
        auto panel = makePanel(1);
        panel->addTab(QStringLiteral("left"));
        panel->addTab(QStringLiteral("right"));
        // Only the part before the colon picks the tab. The existing "left" tab is selected and
        // its path stays empty, so "Docs/Work" is not opened.
        panel->selectOrAddTabUsingRemoteName(QStringLiteral("left:Docs/Work"));
        QCOMPARE(panel->selectedIndex(), 0);
        QCOMPARE(panel->getCurrentRemoteAndPath(), qMakePair(QStringLiteral("left"), QString()));
        // No tab has this name, so one is added, although rclone lists no such remote. Its type is
        // then saved as "remote".
        panel->selectOrAddTabUsingRemoteName(QStringLiteral("elsewhere:x/y"));
        QCOMPARE(labels(*panel).last(), QStringLiteral("elsewhere"));
        QCOMPARE(saved(1).last(), QStringLiteral("elsewhere/remote/null"));
        // A local fs in a panel without a local tab opens nothing.
        panel->selectOrAddTabUsingRemoteName(QStringLiteral("/:home"));
        QCOMPARE(panel->tabs().size(), 3);
        QVERIFY(panel->isRemoteTabOpen(QStringLiteral("right")));
        // "Docs" occurred only in the path of an fs string, so it must not count as an open
        // remote.
        QVERIFY(!panel->isRemoteTabOpen(QStringLiteral("Docs")));
    }

    void tabWidths()
    {
        auto panel = makePanel(1);
        addRemoteTabs(*panel, {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
        // An equal share of the room would be (600 - 32) / 3 = 189, so the upper limit of 150
        // applies.
        QCOMPARE(panel->calculateTabWidth(600), 150);
        addRemoteTabs(*panel, {QStringLiteral("d"), QStringLiteral("e")});
        // With five tabs the share is 568 / 5 = 113 in whole pixels, below the limit, so the tabs
        // shrink to fit.
        QCOMPARE(panel->calculateTabWidth(600), (600 - 32) / 5);
    }

    void theAddMenuTellsEntriesApartByIdentity()
    {
        // A remote named like the menu's last entry.
        int status = 0;
        // The call's status is checked below, because without this remote the menu would have no
        // second "New Remote" and the test would lose its point.
        RcloneServer::shared().call(QStringLiteral("config/create"),
                                    {{QStringLiteral("name"), QStringLiteral("New Remote")},
                                     {QStringLiteral("type"), QStringLiteral("local")},
                                     {QStringLiteral("parameters"), QJsonObject()}},
                                    &status);
        QCOMPARE(status, 200);
        QVERIFY(awaitTask(m_context->core().remotes().fetchAllRemoteDetails()));
        auto panel = makePanel(1);
        // The caller owns the menu that buildAddMenu() returns, so it is held in a unique_ptr.
        std::unique_ptr<QMenu> menu(panel->buildAddMenu());
        QStringList entries;
        for (QAction* action : menu->actions())
            entries.append(action->isSeparator() ? QStringLiteral("-") : action->text());
        // Aliases first, a divider before the other remotes, a divider, then "New Remote".
        QCOMPARE(entries, QStringList({QStringLiteral("left"), QStringLiteral("right"), QStringLiteral("-"),
                                       QStringLiteral("New Remote"), QStringLiteral("-"), QStringLiteral("New Remote")}));
        // Entry 3 is the remote and entry 5 the command, both with the text "New Remote". The
        // first opens a tab and asks for no dialog; the second asks for a dialog and opens no tab.
        menu->actions().at(3)->trigger();
        QCOMPARE(labels(*panel), QStringList({QStringLiteral("New Remote")}));
        QVERIFY(m_remoteDialogs.isEmpty());
        menu->actions().at(5)->trigger();
        // Title and name are both empty in this request, which leaves just the separator that the
        // hook in init() puts between them.
        QCOMPARE(m_remoteDialogs, QStringList({QStringLiteral("|")}));
        QCOMPARE(panel->tabs().size(), 1);
    }

    // The icon file does not follow from the provider's name by a rule: LyveCloud uses
    // Seagate.svg, and the case of the letters differs in several rows. The last row covers the
    // fallback to S3.svg for a provider without an icon of its own.
    void s3ProvidersShowTheirOwnIcons_data()
    {
        QTest::addColumn<QString>("provider");
        QTest::addColumn<QString>("icon");
        QTest::newRow("AWS") << "AWS" << "AWS.svg";
        QTest::newRow("Tencent COS") << "TencentCOS" << "Tencent.svg";
        QTest::newRow("IDrive") << "IDrive" << "idrive.svg";
        QTest::newRow("Synology") << "Synology" << "Synology.svg";
        QTest::newRow("Cloudflare") << "Cloudflare" << "cloudflare.svg";
        QTest::newRow("Huawei OBS") << "HuaweiOBS" << "Huawei.svg";
        QTest::newRow("IBM COS") << "IBMCOS" << "ibmcos.svg";
        QTest::newRow("China Mobile") << "ChinaMobile" << "ChinaMobile.svg";
        QTest::newRow("ArvanCloud") << "ArvanCloud" << "arvancloud.svg";
        QTest::newRow("Lyve Cloud") << "LyveCloud" << "Seagate.svg";
        QTest::newRow("Storj") << "Storj" << "Storj.svg";
        QTest::newRow("Rclone") << "Rclone" << "Rclone.svg";
        QTest::newRow("another provider") << "Other" << "S3.svg";
    }

    // An s3 remote configured in rclone shows its provider's icon in the add menu.
    void s3ProvidersShowTheirOwnIcons()
    {
        QFETCH(QString, provider);
        QFETCH(QString, icon);
        int status = 0;
        RcloneServer::shared().call(QStringLiteral("config/create"),
                                    {{QStringLiteral("name"), QStringLiteral("store")},
                                     {QStringLiteral("type"), QStringLiteral("s3")},
                                     {QStringLiteral("parameters"), QJsonObject{{QStringLiteral("provider"), provider}}}},
                                    &status);
        QCOMPARE(status, 200);
        QVERIFY(awaitTask(m_context->core().remotes().fetchAllRemoteDetails()));
        auto panel = makePanel(1);
        std::unique_ptr<QMenu> menu(panel->buildAddMenu());
        // Stays null if the menu has no entry for the remote; the check after the loop then ends
        // the test before the pointer is used.
        QAction* store = nullptr;
        for (QAction* action : menu->actions()) {
            if (action->text() == QLatin1String("store"))
                store = action;
        }
        QVERIFY(store);
        // Icons cannot be compared directly, so both are drawn at the same size and compared as
        // images. The expected one goes through readableIcon() as well, as the raw asset could
        // differ in colour.
        const QSize size(32, 32);
        // Drawn as every remote's icon is, in colours that stand out from the menu.
        QCOMPARE(store->icon().pixmap(size).toImage(), readableIcon(remoteicons::assetPath(icon)).pixmap(size).toImage());
    }

    void anEmptyPanelShowsTheRemotes()
    {
        auto panel = makePanel(1);
        // One card for each of the two remotes. The empty view and its cards appear
        // asynchronously, and the view may still be null, so it is tested first.
        QTRY_VERIFY(panel->emptyView() && panel->emptyView()->findChildren<RemotePanel*>().size() == 2);
        const QList<RemotePanel*> cards = panel->emptyView()->findChildren<RemotePanel*>();
        QVERIFY(cards.first()->inExplorerPanel());
        QCOMPARE(cards.first()->viewMode(), RemoteViewMode::grid);
        // Cards inside an explorer panel offer no deletion.
        QVERIFY(!cards.first()->findChild<QAbstractButton*>(QStringLiteral("deleteButton")));
        QTRY_VERIFY(cards.first()->usageLoaded());
        // Open opens the remote in this panel.
        cards.first()->findChild<QAbstractButton*>(QStringLiteral("openButton"))->click();
        QCOMPARE(labels(*panel), QStringList({QStringLiteral("left")}));

        // Without remotes the panel offers to add storage; its menu holds one disabled entry.
        for (const char* name : RcloneServer::kRemotes)
            RcloneServer::shared().call(QStringLiteral("config/delete"), {{QStringLiteral("name"), QString::fromLatin1(name)}});
        // The remotes were deleted on the server behind the application's back, so its own list
        // has to be fetched again before the panel is emptied and shows its empty view.
        QVERIFY(awaitTask(m_context->core().remotes().fetchAllRemoteDetails()));
        panel->removeTabByIndex(0);
        QTRY_VERIFY(panel->emptyView()->findChild<QWidget*>(QStringLiteral("addYourStorageCard")));
        std::unique_ptr<QMenu> menu(panel->buildAddMenu());
        QCOMPARE(menu->actions().size(), 1);
        QVERIFY(!menu->actions().first()->isEnabled());
    }

    void deletingARemoteClosesItsTabsInBothPanels()
    {
        auto left = makePanel(0);
        auto right = makePanel(1);
        // Waiting for the local tab keeps the order of the left panel fixed: Local Disk, left,
        // right, left. The remote is open twice there, so closing just the first match would not
        // be enough.
        QTRY_COMPARE(left->tabs().size(), 1);
        left->addTab(QStringLiteral("left"));
        left->addTab(QStringLiteral("right"));
        left->addTab(QStringLiteral("left"));
        right->addTab(QStringLiteral("left"));

        RemoteItem item = *m_context->core().remotes().getRemoteItem(QStringLiteral("left"));
        int changed = 0;
        RemotePanel row(*m_context, item, [&changed] { ++changed; }, false, 0, RemoteViewMode::list);
        // The task is kept and not awaited, because it stops at the confirmation dialog and the
        // click that lets it go on comes from this function.
        auto task = row.deleteRemote();
        QTRY_VERIFY(dialogButton(QStringLiteral("Delete")));
        dialogButton(QStringLiteral("Delete"))->click();
        // The callback marks the end of the deletion, so the tabs are compared after it has been
        // counted.
        QTRY_COMPARE(changed, 1);
        QCOMPARE(labels(*left), QStringList({QStringLiteral("Local Disk"), QStringLiteral("right")}));
        QCOMPARE(labels(*right), QStringList());
        // Asks the server itself, so the remote must be gone from rclone's configuration and not
        // just from the application's list.
        QVERIFY(!RcloneServer::shared().call(QStringLiteral("config/listremotes"))
                     .value(QStringLiteral("remotes")).toArray().contains(QStringLiteral("left")));
        QCOMPARE(saved(0), QStringList({QStringLiteral("right/alias/")}));
    }

    // Two aliases are added: "pictures" points into "right", while "other" points to "left2" and
    // has nothing to do with it. Just the first may block the deletion and appear in the warning.
    void aRemoteWithAliasesIsNotDeleted()
    {
        RcloneServer::shared().call(QStringLiteral("config/create"),
                                    {{QStringLiteral("name"), QStringLiteral("pictures")},
                                     {QStringLiteral("type"), QStringLiteral("alias")},
                                     {QStringLiteral("parameters"),
                                      QJsonObject{{QStringLiteral("remote"), QStringLiteral("right:Pictures")}}}});
        RcloneServer::shared().call(QStringLiteral("config/create"),
                                    {{QStringLiteral("name"), QStringLiteral("other")},
                                     {QStringLiteral("type"), QStringLiteral("alias")},
                                     {QStringLiteral("parameters"),
                                      QJsonObject{{QStringLiteral("remote"), QStringLiteral("left2:x")}}}});
        QVERIFY(awaitTask(m_context->core().remotes().fetchAllRemoteDetails()));
        auto panel = makePanel(1);
        panel->addTab(QStringLiteral("right"));

        RemotePanel card(*m_context, *m_context->core().remotes().getRemoteItem(QStringLiteral("right")), {}, false,
                         1, RemoteViewMode::grid);
        // Can be awaited here, unlike in the test above: the refusal finishes without an answer to
        // its dialog, which is still open when the dialogs are counted.
        awaitTask(card.deleteRemote());
        const QList<QDialog*> dialogs = dlgutil::openDialogs();
        QCOMPARE(dialogs.size(), 1);
        // The searched text ends with a full stop right after "pictures", so a warning that also
        // listed "other" behind it would not match.
        bool warned = false;
        for (QLabel* label : dialogs.first()->findChildren<QLabel*>())
            warned = warned || label->text().contains(QStringLiteral("Alias remote(s): pictures."));
        QVERIFY(warned);
        QVERIFY(m_context->core().remotes().getRemoteItem(QStringLiteral("right")));
        QCOMPARE(labels(*panel), QStringList({QStringLiteral("right")}));
    }

    // -1 stands for a value the remote did not report, 0 for a reported zero. An unknown "other"
    // gets no pie section, while a known one does, even at zero. An unknown "free" still counts as
    // 0.0% in the pie and is listed in the row legend, but the card legend leaves it out.
    void usageOfACard_data()
    {
        QTest::addColumn<qint64>("used");
        QTest::addColumn<qint64>("free");
        QTest::addColumn<qint64>("other");
        QTest::addColumn<QString>("pie");
        QTest::addColumn<QString>("cardLegend");
        QTest::addColumn<QString>("rowLegend");
        // Typed as qint64 because the products need it: 70 GiB is far beyond the range of a 32-bit
        // int.
        const qint64 gib = qint64(1) << 30;
        QTest::newRow("used and free") << 30 * gib << 70 * gib << qint64(-1) << "30.0% 70.0%" << "Used Free"
                                       << "Used Free";
        QTest::newRow("free unknown") << 5 * gib << qint64(-1) << qint64(-1) << "100.0% 0.0%" << "Used"
                                      << "Used Free";
        QTest::newRow("used unknown") << qint64(-1) << 5 * gib << qint64(-1) << "0.0% 100.0%" << "Free" << "";
        // The sum of the parts is zero here, so the percentages must come out as 0.0% instead of
        // the result of a division by zero.
        QTest::newRow("all zero") << qint64(0) << qint64(0) << qint64(0) << "0.0% 0.0% 0.0%" << "Used Free Other"
                                  << "Used Free Other";
    }

    void usageOfACard()
    {
        QFETCH(qint64, used);
        QFETCH(qint64, free);
        QFETCH(qint64, other);
        QFETCH(QString, pie);
        QFETCH(QString, cardLegend);
        QFETCH(QString, rowLegend);
        // The fields are set by position in the order free, other, used, which differs from the
        // order of the columns. All three have the same type, so the compiler would not notice a
        // swap.
        const RemoteAbout about{free, other, used};
        QStringList titles;
        // The title of a pie section is its percentage: 30 GiB used and 70 GiB free give "30.0%"
        // and "70.0%".
        for (const RemotePanel::PieSection& section : RemotePanel::pieSections(about))
            titles.append(section.title);
        QCOMPARE(titles.join(u' '), pie);
        QStringList card;
        for (const RemotePanel::UsageLine& line : RemotePanel::cardLegend(about))
            card.append(line.label);
        QCOMPARE(card.join(u' '), cardLegend);
        QStringList row;
        for (const RemotePanel::UsageLine& line : RemotePanel::rowLegend(about))
            row.append(line.label);
        QCOMPARE(row.join(u' '), rowLegend);
    }

    // 150 and 160 lie on both sides of the width where a card changes to its compact form, and 160
    // already counts as wide. The compact icon of 19.2 is 24 at the scale of 0.8. QCOMPARE allows
    // doubles a small rounding error, so such products can be compared with plain literals.
    void cardMeasures()
    {
        const RemotePanel::CardMetrics narrow = RemotePanel::cardMetrics(150, true);
        QCOMPARE(narrow.base, 11.0);
        QCOMPARE(narrow.scale, 0.8);
        QCOMPARE(narrow.inset, 1.0);
        QCOMPARE(narrow.iconSize, 19.2);
        const RemotePanel::CardMetrics wide = RemotePanel::cardMetrics(160, true);
        QCOMPARE(wide.scale, 1.0);
        QCOMPARE(wide.inset, 4.0);
        // The same width with false as the second argument gives the larger icon, so the icon size
        // depends on this flag as well as on the width.
        QCOMPARE(RemotePanel::cardMetrics(160, false).iconSize, 32.0);
    }
};

// The class with Q_OBJECT is defined in this source file and not in a header, so the moc output
// has to be included after it.
NIMBARA_TEST_MAIN(TestExplorerPanels)
#include "tst_explorerpanels.moc"
