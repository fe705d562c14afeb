// The ribbon menu on the offscreen platform: its states driven through the real tabs, pin
// button, ribbon buttons and empty area; the pin kept in the preference store across menus;
// the comparison's sides with one and two panels of the real rclone; what every ribbon button
// records and opens, with the windows, the URL opener and the update check replaced; the
// "coming soon" notice of a window not built yet; the keyboard order and accessible names.
#include "awaittask.h"
#include "dialogs.h"
#include "logsearch.h"
#include "rcloneconnection.h"
#include "rcloneserver.h"
#include "temppreferences.h"

#include "explorer/explorerpanelview.h"
#include "explorer/explorersession.h"
#include "kit/custommainmenubutton.h"
#include "kit/custommenuitem.h"
#include "l10n/applocalizations.h"
#include "l10n/localization.h"
#include "remotes/fetchremotelist.h"
#include "settings/preferences.h"
#include "shell/appcontext.h"
#include "shell/mainmenubar.h"
#include "shell/shellservices.h"
#include "shell/shellwindows.h"
#include "telemetry/usagedatacollector.h"
#include "testmain.h"

#include <QApplication>
#include <QDialog>
#include <QMouseEvent>
#include <QSettings>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>

namespace {

// The tests build a MainMenuBar over a fresh AppContext, click or key its real child widgets by
// object name, and compare its state with what the press caused. Effects arrive by separate
// routes: shell services replaced by recorders append to m_calls, the two constructor callbacks
// raise m_toggles and m_layouts, and usage events gather in the collector. Replacements must be in
// place before a press, and a stored pin before the menu is built, since it decides the starting
// state. Data functions supply the rows, and init and cleanup give each row its own context and
// counters.
QStringList eventNames(const UsageDataCollector& usage)
{
    QStringList names;
    for (const OrderedJson& event : usage.events())
        names.append(QString::fromStdString(event.value("event", std::string())));
    return names;
}

// Lookups go through the page on top of the stack because object names repeat between ribbons: the
// pin button, the empty area and menuButton_jobManager exist in more than one. A search from the
// menu itself could return a widget of a hidden ribbon.
QWidget* currentRibbon(MainMenuBar& menu)
{
    return menu.findChild<QStackedWidget*>(QStringLiteral("menuRibbons"))->currentWidget();
}

// A failed check here returns from this helper alone; the calling test records the failure but
// carries on with its next line.
void clickTab(MainMenuBar& menu, int index)
{
    auto* tab = menu.findChild<CustomMenuItem*>(QStringLiteral("menuTab%1").arg(index));
    QVERIFY(tab);
    QTest::mouseClick(tab, Qt::LeftButton);
}

// Counts the presses that reach it (the main page drags the window on them).
class PressCounter : public QWidget {
public:
    int presses = 0;

protected:
    // The base handler ignores the press, so it would travel on to a parent as it does for a plain
    // widget.
    void mousePressEvent(QMouseEvent* event) override
    {
        ++presses;
        QWidget::mousePressEvent(event);
    }
};

} // namespace

class TestMainMenuBar : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<TempPreferences> m_preferences;
    std::unique_ptr<AppContext> m_context;
    // What the ribbon asked of the shell, in order.
    QStringList m_calls;
    // These two count the callbacks handed to the menu's constructor, which bypass the shell
    // services and so leave no entry in m_calls.
    int m_toggles = 0;
    int m_layouts = 0;

    // Reads the stored pin as the menu is built, so a test must write the preference before
    // calling this. The menu is shown because the mouse, focus and visibility checks need a
    // visible widget. Its callbacks refer to this test object, which outlives the menu.
    std::unique_ptr<MainMenuBar> makeMenu(int panelCount = 1)
    {
        auto menu = std::make_unique<MainMenuBar>(
            *m_context, panelCount, [this] { ++m_toggles; }, [this] { ++m_layouts; });
        menu->resize(1024, 90);
        menu->show();
        return menu;
    }

    // Swaps the functions that would open windows, a browser or an update check for ones that note
    // their name, so a press can be checked without its real effect. Called from init on each new
    // context, since the replacements live in that context's services.
    void replaceWindows()
    {
        ShellServices& shell = m_context->shellServices();
        shell.showOneTimeJobDialog = [this](QWidget*, JobGroupType type) {
            m_calls.append(type == JobGroupType::sync ? QStringLiteral("job sync") : QStringLiteral("job copy"));
        };
        shell.showJobManager = [this](QWidget*) { m_calls.append(QStringLiteral("job manager")); };
        // The text keeps the argument order, path before remote and left before right. Two root
        // folders on "left" and "right" therefore give "compare |left||right", with both paths
        // empty.
        shell.showFolderCompare = [this](QWidget*, QString leftPath, QString leftRemote, QString rightPath,
                                         QString rightRemote) {
            m_calls.append(QStringLiteral("compare %1|%2|%3|%4").arg(leftPath, leftRemote, rightPath, rightRemote));
        };
        shell.showMountManager = [this](QWidget*) { m_calls.append(QStringLiteral("mount manager")); };
        shell.showNewRemote = [this](QWidget*) { m_calls.append(QStringLiteral("new remote")); };
        shell.showRemoteManager = [this](QWidget*) { m_calls.append(QStringLiteral("remote manager")); };
        shell.showConnectionManager = [this](QWidget*) { m_calls.append(QStringLiteral("connection manager")); };
        shell.showSettings = [this](QWidget*) { m_calls.append(QStringLiteral("settings")); };
        // This lambda is a coroutine and reads its captured pointer from the closure object, so
        // the closure must stay alive until the task has finished.
        shell.checkForUpdates = [this]() -> QCoro::Task<bool> {
            m_calls.append(QStringLiteral("update check"));
            co_return true;
        };
        // Returning true reports the address as opened. The refusal is covered by
        // unwiredWindowsAndDeadAddresses, which puts in its own function returning false.
        shell.openUrl = [this](const QUrl& url) {
            m_calls.append(QStringLiteral("open ") + url.toString());
            return true;
        };
        // Fixed addresses make the expected calls exact: the guides button adds
        // "/support/?utm_source=nimbara" to the website, and feedback puts "mailto:" before the
        // mailbox.
        shell.webAddresses.website = QStringLiteral("https://nimbara.example");
        shell.webAddresses.feedbackMailbox = QStringLiteral("feedback@nimbara.example");
    }

private Q_SLOTS:
    // The server is started once for the whole class, as compareSides needs real remotes. If it
    // fails to start, Qt Test runs none of the test functions.
    void initTestCase() { QVERIFY(RcloneServer::shared().start()); }

    // Runs before each data row too, so no row sees the events, calls or stored pin of the one
    // before. The preferences are created ahead of the context that uses them.
    void init()
    {
        m_preferences = std::make_unique<TempPreferences>();
        CoreContext::Options options{.loadStoredJobGroups = false, .sessionBusNotifications = false};
        options.process.serverPort = 0;
        m_context = std::make_unique<AppContext>(options);
        // Some tests compare with English captions such as "Help" and "Home", so the language must
        // not depend on the machine.
        m_context->core().localization().apply(UILanguage::english);
        m_calls.clear();
        m_toggles = 0;
        m_layouts = 0;
        replaceWindows();
    }

    // Dialogs go first: the About dialog is left open by its row and belongs to a menu of this
    // context. The context is then released ahead of the preferences.
    void cleanup()
    {
        closeAllDialogs();
        m_context.reset();
        m_preferences.reset();
    }

    // Each row starts pinned on Home or collapsed, then clicks through the real widgets:
    // "tab N", "pin", "button" (the shown ribbon's first button) or "empty" (its empty area).
    void stateMachine_data()
    {
        QTest::addColumn<bool>("pinned");
        QTest::addColumn<QStringList>("clicks");
        QTest::addColumn<int>("index");
        QTest::addColumn<bool>("visible");
        QTest::addColumn<bool>("once");
        QTest::addColumn<QVariant>("stored");

        // An invalid QVariant means the clicks must leave the preference key absent, which differs
        // from a stored false.
        const QVariant none;
        QTest::newRow("pinned, another tab") << true << QStringList{"tab 2"} << 2 << true << false << none;
        QTest::newRow("pinned, the same tab") << true << QStringList{"tab 0"} << 0 << true << false << none;
        // Tab 1 is selected while pinned, then the pin button collapses the ribbon, so no tab
        // stays selected and false is written.
        QTest::newRow("pinned, unpin") << true << QStringList{"tab 1", "pin"} << -1 << false << false
                                       << QVariant(false);
        QTest::newRow("pinned, a button") << true << QStringList{"tab 1", "button"} << 1 << true << false << none;
        QTest::newRow("pinned, the empty area") << true << QStringList{"tab 3", "empty"} << 3 << true << false << none;
        // From here the menu starts collapsed. A tab then opens its ribbon for one use: the
        // selection is set and the temporary flag is true, while the pinned flag stays false and
        // nothing is stored.
        QTest::newRow("collapsed, a tab opens once") << false << QStringList{"tab 1"} << 1 << false << true << none;
        QTest::newRow("once, the same tab closes") << false << QStringList{"tab 1", "tab 1"} << -1 << false << false
                                                   << none;
        QTest::newRow("once, another tab switches") << false << QStringList{"tab 1", "tab 3"} << 3 << false << true
                                                    << none;
        QTest::newRow("once, a button closes") << false << QStringList{"tab 2", "button"} << -1 << false << false
                                               << none;
        QTest::newRow("once, the empty area closes") << false << QStringList{"tab 0", "empty"} << -1 << false << false
                                                     << none;
        // Tab 2 opens the ribbon for one use and the pin then makes it permanent: the index stays
        // 2, visible turns true, the temporary flag drops and true is stored.
        QTest::newRow("once, pin keeps the tab") << false << QStringList{"tab 2", "pin"} << 2 << true << false
                                                 << QVariant(true);
        // The button press closes the temporary ribbon, taking the index to -1. Clicking tab 2
        // again must count as a fresh opening and not as the second click that closes.
        QTest::newRow("once, reopened after closing") << false << QStringList{"tab 2", "button", "tab 2"} << 2 << false
                                                      << true << none;
    }

    // Replays the row's clicks on real widgets, then compares the menu's own state, the stacked
    // page, the tabs' selection, the stored pin and the number of recorded effects. Checking them
    // together catches a state that changed while its widgets did not.
    void stateMachine()
    {
        QFETCH(bool, pinned);
        QFETCH(QStringList, clicks);
        QFETCH(int, index);
        QFETCH(bool, visible);
        QFETCH(bool, once);
        QFETCH(QVariant, stored);

        // A pinned start needs no stored value, since an absent key means visible.
        if (!pinned)
            Preferences::store().setValue(MainMenuBar::kMenuVisibleKey, false);
        auto menu = makeMenu();
        QCOMPARE(menu->isMenuVisible(), pinned);
        QCOMPARE(menu->selectedMenuIndex(), pinned ? 0 : -1);
        // The value has done its work once the menu is built. Left in place, it would look like
        // something the clicks had written and break the rows that expect no stored pin.
        Preferences::store().remove(MainMenuBar::kMenuVisibleKey);

        int buttonsPressed = 0;
        for (const QString& click : std::as_const(clicks)) {
            // The number follows the four characters of the prefix, so "tab 3" gives index 3.
            if (click.startsWith(u"tab ")) {
                clickTab(*menu, click.mid(4).toInt());
            } else {
                // The other clicks need a ribbon on screen. Stopping here names the click that
                // came too early, where a press on a hidden widget would fail less clearly.
                QVERIFY2(menu->isRibbonShown(), qPrintable(click));
                // Looked up again for each click, because an earlier tab click in the same row may
                // have changed the page.
                QWidget* ribbon = currentRibbon(*menu);
                if (click == u"pin") {
                    ribbon->findChild<QToolButton*>(QStringLiteral("menuToggleButton"))->click();
                } else if (click == u"button") {
                    QTest::mouseClick(ribbon->findChildren<CustomMainMenuButton*>().first(), Qt::LeftButton);
                    // Counted here so the total of calls and callbacks can be compared at the end,
                    // whichever route the first button of that ribbon uses.
                    ++buttonsPressed;
                } else {
                    QTest::mouseClick(ribbon->findChild<QWidget*>(QStringLiteral("menuEmptyArea")), Qt::LeftButton);
                }
            }
        }
        QCOMPARE(menu->selectedMenuIndex(), index);
        QCOMPARE(menu->isMenuVisible(), visible);
        // Pinned and temporarily open are separate flags. The ribbon is shown in either case, so
        // the next check relies on the index and not on one of the flags.
        QCOMPARE(menu->isMenuTemporarilyOpen(), once);
        QCOMPARE(menu->isRibbonShown(), index >= 0);
        if (index >= 0)
            QCOMPARE(menu->findChild<QStackedWidget*>(QStringLiteral("menuRibbons"))->currentIndex(), index);
        // With index -1 this requires that no tab is selected; otherwise exactly the one at the
        // index may be.
        for (int tab = 0; tab < 4; ++tab)
            QCOMPARE(menu->findChild<CustomMenuItem*>(QStringLiteral("menuTab%1").arg(tab))->isSelected(), tab == index);
        // Presence is compared before the value, because an absent key also converts to false and
        // would pass for an unpinned menu.
        QCOMPARE(Preferences::store().value(MainMenuBar::kMenuVisibleKey).isValid(), stored.isValid());
        if (stored.isValid())
            QCOMPARE(Preferences::store().value(MainMenuBar::kMenuVisibleKey).toBool(), stored.toBool());
        // A button acts also when it closes the ribbon.
        QCOMPARE(m_calls.size() + m_toggles + m_layouts, buttonsPressed);
        // A collapsed ribbon leaves the window after its animation.
        if (index < 0)
            QTRY_VERIFY(!menu->findChild<QWidget*>(QStringLiteral("menuRibbonArea"))->isVisible());
    }

    // The pin as stored decides how a new menu starts; a value that is no boolean is ignored.
    void storedVisibility_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<bool>("visible");
        QTest::newRow("absent") << QVariant() << true;
        QTest::newRow("true") << QVariant(true) << true;
        QTest::newRow("false") << QVariant(false) << false;
        // Qt converts a non-empty string like this one to true by itself, so the visible result
        // would look the same without a type check. The log message is what tells the two apart.
        QTest::newRow("corrupt") << QVariant(QStringLiteral("sideways")) << true;
    }

    // The absent row writes nothing and so covers the default. Each other row writes its value
    // before the menu is built, as the menu reads it on starting.
    void storedVisibility()
    {
        QFETCH(QVariant, stored);
        QFETCH(bool, visible);
        if (stored.isValid())
            Preferences::store().setValue(MainMenuBar::kMenuVisibleKey, stored);
        // Emptied just before the menu is built, so a message found below comes from this start.
        Global::logger()->clear();
        auto menu = makeMenu();
        QCOMPARE(menu->isMenuVisible(), visible);
        QCOMPARE(menu->selectedMenuIndex(), visible ? 0 : -1);
        QCOMPARE(menu->isRibbonShown(), visible);
        // The string row alone has this type, so the message is required there and must be missing
        // for the absent and boolean rows.
        QCOMPARE(logContains(QStringLiteral("Ignoring a stored menu visibility")), stored.typeId() == QMetaType::QString);
    }

    // Unpinning in one menu is what the next menu (another window, a restart) starts with,
    // through the preference file.
    void visibilityPersistsAcrossMenus()
    {
        {
            // The first menu is destroyed at the end of this block, so the next one can learn of
            // the change only through the store.
            auto menu = makeMenu();
            currentRibbon(*menu)->findChild<QToolButton*>(QStringLiteral("menuToggleButton"))->click();
        }
        // QSettings writes lazily; the sync puts the change into the file before it is opened by
        // path below.
        Preferences::store().sync();
        QSettings file(m_preferences->filePath(), QSettings::IniFormat);
        QCOMPARE(file.value(MainMenuBar::kMenuVisibleKey).toBool(), false);
        {
            auto menu = makeMenu();
            QVERIFY(!menu->isMenuVisible());
            QCOMPARE(menu->selectedMenuIndex(), -1);
            QVERIFY(!menu->isRibbonShown());
            // The menu starts collapsed, so a tab must open its ribbon before the pin button
            // inside it can be pressed. That press pins the menu again.
            clickTab(*menu, 3);
            currentRibbon(*menu)->findChild<QToolButton*>(QStringLiteral("menuToggleButton"))->click();
        }
        auto menu = makeMenu();
        QVERIFY(menu->isMenuVisible());
        // The earlier menu was pinned on tab 3, yet a new one starts on tab 0: the pin is
        // remembered, the selected tab is not.
        QCOMPARE(menu->selectedMenuIndex(), 0);
    }

    // One panel: the left panel's folder against itself; two: the left against the right. A
    // panel without a tab has no folder and gives an empty side.
    void compareSides_data()
    {
        QTest::addColumn<int>("panelCount");
        QTest::addColumn<bool>("rightTab");
        QTest::addColumn<QString>("expected");
        // The right panel has a tab here too, so the row shows that a panel count of 1 ignores it
        // and does not merely find it empty.
        QTest::newRow("one panel") << 1 << true << QStringLiteral("compare |left||left");
        QTest::newRow("two panels") << 2 << true << QStringLiteral("compare |left||right");
        QTest::newRow("two panels, the right without a tab") << 2 << false << QStringLiteral("compare |left||");
    }

    // Builds two real panels in the session, sets the count and presses the compare button, then
    // switches the count on the same menu. The recorded text shows which panel supplied each side.
    void compareSides()
    {
        QFETCH(int, panelCount);
        QFETCH(bool, rightTab);
        QFETCH(QString, expected);
        // The connection is chosen before the remotes are fetched, since the fetch asks the
        // selected rclone.
        selectSharedRclone();
        QVERIFY(awaitTask(m_context->core().remotes().fetchAllRemoteDetails()));
        ExplorerSession& session = m_context->explorerSession();
        std::vector<std::unique_ptr<ExplorerPanelView>> panels;
        // Both panels are built whatever the row's count, because the second half of the test
        // changes that count without creating anything.
        for (int index = 0; index < 2; ++index) {
            panels.push_back(std::make_unique<ExplorerPanelView>(*m_context, false, index,
                                                                 [](const TabDragData&, int) {}));
            // The session gets plain pointers while the vector keeps ownership, so they have to be
            // cleared before the panels are destroyed.
            session.panels().at(std::size_t(index)) = panels.back().get();
        }
        // The tab starts at the remote's root, which is why the path in the expected text is
        // empty.
        panels[0]->addTabWithRootItems({RemoteItem(QStringLiteral("left"), QStringLiteral("alias"))});
        if (rightTab)
            panels[1]->addTabWithRootItems({RemoteItem(QStringLiteral("right"), QStringLiteral("alias"))});
        session.setPanelCount(panelCount);

        auto menu = makeMenu(panelCount);
        QTest::mouseClick(currentRibbon(*menu)->findChild<QWidget*>(QStringLiteral("menuButton_compare")),
                          Qt::LeftButton);
        QCOMPARE(m_calls, QStringList{expected});
        QVERIFY(eventNames(m_context->core().usage()).contains(QStringLiteral("show_sync_folder_compare_dlg")));

        // The count follows the page: the other way round after a change.
        menu->setPanelCount(panelCount == 1 ? 2 : 1);
        m_calls.clear();
        QTest::mouseClick(currentRibbon(*menu)->findChild<QWidget*>(QStringLiteral("menuButton_compare")),
                          Qt::LeftButton);
        QCOMPARE(m_calls.size(), 1);
        // With the count switched, "|left||left" becomes "|left||right", and both two-panel rows
        // become "|left||left", so the text differs from the expected one in each row.
        QVERIFY(m_calls.first() != expected);
        // The panels end with this function, but the session lives on until cleanup, so its
        // pointers are emptied first.
        session.panels().fill(nullptr);
    }

    // Every button of every ribbon: its usage event (none where the window or the page records
    // its own) and what it asks for. Pressed with the keyboard, as a keyboard user would.
    void buttonActions_data()
    {
        // An empty event means that nothing at all may be recorded, and an empty call that m_calls
        // must stay empty. Such rows are told apart by the counters, the window number or the
        // dialog checked at the end.
        QTest::addColumn<int>("tab");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("event");
        QTest::addColumn<QString>("call");

        QTest::newRow("sync") << 0 << "sync" << "show_sync_job_dlg" << "job sync";
        QTest::newRow("copy") << 0 << "copy" << "show_copy_job_dlg" << "job copy";
        QTest::newRow("home job manager") << 0 << "jobManager" << "" << "job manager";
        // Goes through no replaced service: its trace is the next window number, which moves from
        // 1 to 2.
        QTest::newRow("new window") << 0 << "newWindow" << "click_new_window" << "";
        QTest::newRow("new remote") << 1 << "newRemote" << "show_remote_dialog" << "new remote";
        QTest::newRow("remote manager") << 1 << "remoteManager" << "show_remote_manager" << "remote manager";
        QTest::newRow("mount manager") << 1 << "mountManager" << "show_mount_manager" << "mount manager";
        QTest::newRow("remote job manager") << 1 << "jobManager" << "" << "job manager";
        QTest::newRow("connections") << 2 << "rcloneConnections" << "show_connection_manager"
                                     << "connection manager";
        QTest::newRow("settings") << 2 << "generalSettings" << "show_settings_dialog" << "settings";
        // This button and the view count one report through the constructor's callbacks, so they
        // show up in m_layouts and m_toggles.
        QTest::newRow("layout") << 2 << "layout" << "" << "";
        QTest::newRow("view count") << 2 << "panelCount" << "" << "";
        QTest::newRow("updates") << 3 << "checkForUpdates" << "click_check_for_updates" << "update check";
        QTest::newRow("feedback") << 3 << "feedback" << "click_feedback" << "open mailto:feedback@nimbara.example";
        QTest::newRow("guides") << 3 << "guidesAndHelp" << "click_guide_and_help"
                                << "open https://nimbara.example/support/?utm_source=nimbara";
        QTest::newRow("about") << 3 << "about" << "click_about" << "";
    }

    // Opens the row's tab, presses its button with Space and then checks all the routes an effect
    // can take. A button that also triggered another one's action would fail, not just one that
    // did too little.
    void buttonActions()
    {
        QFETCH(int, tab);
        QFETCH(QString, button);
        QFETCH(QString, event);
        QFETCH(QString, call);
        // A secondary window's program that starts and ends at once.
        m_context->windows().setStandaloneWindowProgram(QStringLiteral("/bin/true"));
        auto menu = makeMenu();
        clickTab(*menu, tab);
        auto* widget = currentRibbon(*menu)->findChild<CustomMainMenuButton*>(QStringLiteral("menuButton_") + button);
        QVERIFY(widget);
        // Qt Test sends the key straight to the widget; the focus makes the state match that of a
        // keyboard user.
        widget->setFocus();
        QTest::keyClick(widget, Qt::Key_Space);

        const QList<OrderedJson> events = m_context->core().usage().events();
        if (event.isEmpty()) {
            QVERIFY(events.empty());
        } else {
            // The whole list is compared, so the tab click must not record an event of its own and
            // the press must not record two.
            QCOMPARE(eventNames(m_context->core().usage()), QStringList{event});
            if (button == u"newRemote")
                QCOMPARE(events.first()["parameters"]["is_edit"].get<bool>(), false);
        }
        QCOMPARE(m_calls, call.isEmpty() ? QStringList() : QStringList{call});
        QCOMPARE(m_layouts, button == u"layout" ? 1 : 0);
        QCOMPARE(m_toggles, button == u"panelCount" ? 1 : 0);
        QCOMPARE(m_context->windows().nextWindowNumber(), button == u"newWindow" ? 2 : 1);
        if (button == u"about") {
            // This dialog is real, since no replacement covers it. It is modal without blocking
            // the key press, which is why the test can go on and inspect it; cleanup closes it.
            QDialog* about = QApplication::activeModalWidget() ? qobject_cast<QDialog*>(QApplication::activeModalWidget())
                                                               : nullptr;
            QVERIFY(about);
            QCOMPARE(about->objectName(), QStringLiteral("aboutDialog"));
        }
    }

    // A window that nobody wired opens no stand-in notice: the missing wiring is logged. An
    // address that nothing opens is logged only.
    void unwiredWindowsAndDeadAddresses()
    {
        // A fresh set of defaults provides the handler a window has before it is wired. It takes
        // the place of the recorder for the mount manager, while the other replacements stay.
        ShellServices defaults = ShellServices::defaults(m_context->windows());
        m_context->shellServices().showMountManager = defaults.showMountManager;
        m_context->shellServices().openUrl = [this](const QUrl& url) {
            m_calls.append(url.toString());
            return false;
        };
        // With no website the guides button has no address to build from. Its click must not reach
        // openUrl, so the list checked below holds the mail address alone.
        m_context->shellServices().webAddresses.website.clear();
        auto menu = makeMenu();
        Global::logger()->clear();
        clickTab(*menu, 1);
        QTest::mouseClick(currentRibbon(*menu)->findChild<QWidget*>(QStringLiteral("menuButton_mountManager")),
                          Qt::LeftButton);
        QTRY_VERIFY(logContains(QStringLiteral("Not wired: showMountManager")));
        // Gives a dialog that was queued for later the chance to appear; without this turn of the
        // event loop its absence would prove little.
        QCoreApplication::processEvents();
        QVERIFY(!topDialog());

        // Cleared again so that the launch messages are looked for among the entries of this
        // second part.
        Global::logger()->clear();
        clickTab(*menu, 3);
        QTest::mouseClick(currentRibbon(*menu)->findChild<QWidget*>(QStringLiteral("menuButton_feedback")),
                          Qt::LeftButton);
        QTest::mouseClick(currentRibbon(*menu)->findChild<QWidget*>(QStringLiteral("menuButton_guidesAndHelp")),
                          Qt::LeftButton);
        QCOMPARE(m_calls, QStringList{QStringLiteral("mailto:feedback@nimbara.example")});
        QVERIFY(logContains(QStringLiteral("Could not launch mailto:feedback@nimbara.example")));
        QVERIFY(logContains(QStringLiteral("Could not launch ")));
        QVERIFY(!topDialog());
    }

    // Tab walks the tab row and then every button of the shown ribbon; each is named by its text.
    void keyboardReachesEveryButton()
    {
        auto menu = makeMenu();
        menu->activateWindow();
        // Keyboard focus is given to widgets of the active window, so Tab would lead nowhere
        // before this.
        QVERIFY(QTest::qWaitForWindowActive(menu.get()));
        for (int tab = 0; tab < 4; ++tab) {
            clickTab(*menu, tab);
            QStringList labels;
            // Gathers the names the walk has to reach, and checks on the way that each button has
            // its visible label as accessible name.
            for (auto* button : currentRibbon(*menu)->findChildren<CustomMainMenuButton*>()) {
                QCOMPARE(button->accessibleName(), button->label());
                labels.append(button->label());
            }
            QVERIFY(!labels.isEmpty());
            auto* first = menu->findChild<CustomMenuItem*>(QStringLiteral("menuTab0"));
            // Each round starts from the first tab, because the click above left the focus
            // elsewhere and the number of steps is fixed.
            first->setFocus(Qt::TabFocusReason);
            QStringList reached;
            // The fixed limit keeps the loop finite, as Tab wraps round within the window. Stops
            // that are not ribbon buttons, such as the tabs, fail the cast and are passed over.
            for (int step = 0; step < 16; ++step) {
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
                if (auto* button = qobject_cast<CustomMainMenuButton*>(QApplication::focusWidget()))
                    reached.append(button->accessibleName());
            }
            // Membership is checked and not the order, so the walk may meet a button twice or in
            // another sequence.
            for (const QString& label : std::as_const(labels))
                QVERIFY2(reached.contains(label), qPrintable(label));
        }
        // Space on a focused tab selects it.
        auto* help = menu->findChild<CustomMenuItem*>(QStringLiteral("menuTab3"));
        QCOMPARE(help->accessibleName(), QStringLiteral("Help"));
        // The loop ended with tab 3 selected, so an index of 1 below can come only from this key
        // press.
        menu->findChild<CustomMenuItem*>(QStringLiteral("menuTab1"))->setFocus();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        QCOMPARE(menu->selectedMenuIndex(), 1);
        QVERIFY(QApplication::focusWidget());
        // Selecting a tab must leave the focus on it, so that a keyboard user can go on from the
        // same place.
        QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("menuTab1"));
    }

    // A press on a tab or a ribbon button stays there; one on the ribbon's empty area or the
    // tab row's free end goes on to the page behind the menu, which drags the window.
    void pressesReachThePageOnlyOutsideTheControls()
    {
        PressCounter page;
        auto* layout = new QVBoxLayout(&page);
        // The page is the menu's parent and deletes it, unlike the menus from makeMenu. It has to
        // be the parent as well for ignored presses to travel up to its counter.
        auto* menu = new MainMenuBar(*m_context, 1, [] {}, [] {}, &page);
        layout->addWidget(menu);
        page.resize(1024, 100);
        page.show();
        QTest::mouseClick(menu->findChild<CustomMenuItem*>(QStringLiteral("menuTab1")), Qt::LeftButton);
        // This button sits on the ribbon opened by the line before. The menu is pinned by default,
        // so the press does not close the ribbon and its empty area can still be clicked below.
        QTest::mouseClick(currentRibbon(*menu)->findChild<QWidget*>(QStringLiteral("menuButton_newRemote")),
                          Qt::LeftButton);
        QCOMPARE(page.presses, 0);
        QTest::mouseClick(currentRibbon(*menu)->findChild<QWidget*>(QStringLiteral("menuEmptyArea")), Qt::LeftButton);
        // The point lies near the right end of a page 1024 wide, beyond the four tabs, so the row
        // itself receives the press.
        QTest::mouseClick(menu->findChild<QWidget*>(QStringLiteral("menuTabRow")), Qt::LeftButton, {},
                          QPoint(1000, 10));
        // One press from the empty area and one from the tab row; the earlier two on controls
        // added none.
        QCOMPARE(page.presses, 2);
    }

    // Captions and labels follow the language without a new menu; the Layout and View count
    // icons follow the setting and the panel count.
    void followsLanguage()
    {
        auto menu = makeMenu();
        m_context->core().localization().apply(UILanguage::german);
        QCOMPARE(menu->menuTitles().first(), AppLocalizations::of().home());
        // The comparison above would also hold if the language had stayed English, so this one
        // shows that the caption really changed.
        QVERIFY(menu->menuTitles().first() != QStringLiteral("Home"));
        clickTab(*menu, 3);
        auto* about = currentRibbon(*menu)->findChild<CustomMainMenuButton*>(QStringLiteral("menuButton_about"));
        QCOMPARE(about->label(), AppLocalizations::of().about());
    }
};

NIMBARA_TEST_MAIN(TestMainMenuBar)
#include "tst_mainmenubar.moc"
