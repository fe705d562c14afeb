// The tray menu as its keyed model: fixed entries, the order of the menu, the saved-mount
// entries with their labels and check marks (drawn, and asked of the real mounts against a
// folder the kernel holds), what a chosen entry does, the installed QMenu, and the
// notification fallback through the tray icon's message.
#include "awaittask.h"
#include "rcloneconnection.h"
#include "rcloneserver.h"
#include "recordedshellactions.h"
#include "stubhttpserver.h"
#include "temppreferences.h"

#include "connections/connectioncontroller.h"
#include "db/database.h"
#include "db/mount.h"
#include "platform/fusemounts.h"
#include "settings/preferences.h"
#include "shell/compositionroot.h"

#include "context/corecontext.h"
#include "l10n/localization.h"
#include "platform/desktopnotifications.h"
#include "settings/applock.h"
#include "shell/appcontext.h"
#include "shell/shellservices.h"
#include "shell/shellwindows.h"
#include "shell/traymenu.h"
#include "testmain.h"

#include <QAction>
#include <QMenu>
#include <QProxyStyle>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QStyleFactory>
#include <QStyleOptionMenuItem>
#include <QSystemTrayIcon>
#include <QTest>
#include <QWidget>

namespace {

using Type = TrayMenuItem::Type;

// "type:key:label" of each entry, submenus in brackets.
QStringList outline(const QList<TrayMenuItem>& items)
{
    // Builds the lines depth first, so the entries of a submenu follow it at once, indented by two
    // spaces for each level. An entry with no key or label keeps its colons: a separator reads
    // "separator::" and a submenu without a key reads "submenu::Open".
    QStringList lines;
    for (const TrayMenuItem& item : items) {
        QString line = item.typeName() + QStringLiteral(":") + item.key + QStringLiteral(":") + item.label;
        // The check state is written for checkboxes alone, so a comparison does not notice a
        // checked flag set on an entry of another type.
        if (item.type == Type::checkbox)
            line += item.checked ? QStringLiteral(":checked") : QStringLiteral(":unchecked");
        lines.append(line);
        if (item.type == Type::submenu) {
            for (const QString& sub : outline(item.submenu))
                lines.append(QStringLiteral("  ") + sub);
        }
    }
    return lines;
}

// The counterpart of outline for the real QMenu: it reads back the installed actions, which shows
// that the model reached the widget. It holds labels and check marks but no keys, ids or types.
QStringList menuOutline(const QMenu* menu)
{
    QStringList lines;
    // A const local copy keeps the list alive for the loop and stops the range-for from detaching
    // it.
    const auto actions = menu->actions();
    for (const QAction* action : actions) {
        // Separators are asked for first; otherwise one would fall through to the last branch and
        // be listed by its text alone.
        if (action->isSeparator()) {
            lines.append(QStringLiteral("-"));
        } else if (action->menu()) {
            // The recursion goes through the submenu's own actions, so "Open >" is followed by
            // lines such as "  drive".
            lines.append(action->text() + QStringLiteral(" >"));
            for (const QString& sub : menuOutline(action->menu()))
                lines.append(QStringLiteral("  ") + sub);
        } else {
            // Three outcomes: a plain entry gives its text alone, a checkable one adds " [x]" or "
            // [ ]". An entry that lost its checkable flag therefore fails the comparison even if
            // its state is right.
            lines.append(action->text() + (action->isCheckable() ? (action->isChecked() ? QStringLiteral(" [x]") : QStringLiteral(" [ ]")) : QString()));
        }
    }
    return lines;
}

// A style that records, for each check entry it draws, whether it drew the entry's mark
// ticked ("<label> on") or clear ("<label> off").
class MarkRecorder : public QProxyStyle {
public:
    // Naming a base style keeps the primitives drawn for a mark independent of the desktop's
    // default style. QProxyStyle takes ownership of the style it is given.
    MarkRecorder() : QProxyStyle(QStyleFactory::create(QStringLiteral("fusion"))) {}

    // Works as a pair with drawPrimitive: the label is kept while the base style draws the entry,
    // and the base style's calls for the parts come back through this proxy, where the mark is
    // matched to that label.
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override
    {
        // The cast gives null when the option is of another kind, so item is tested before its
        // check type is read.
        const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
        m_drawing = element == CE_MenuItem && item && item->checkType != QStyleOptionMenuItem::NotCheckable
                        ? item->text
                        : QString();
        QProxyStyle::drawControl(element, option, painter, widget);
        // Cleared after the entry is drawn, so that an indicator painted later for something else
        // is not recorded under this label.
        m_drawing.clear();
    }

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override
    {
        // Either primitive counts as the mark, and State_On decides between on and off. An entry
        // whose mark is not drawn at all adds no line, which is how a missing mark differs from a
        // clear one.
        if (!m_drawing.isEmpty() && (element == PE_IndicatorCheckBox || element == PE_IndicatorMenuCheckMark))
            marks.append(m_drawing + ((option->state & State_On) ? QStringLiteral(" on") : QStringLiteral(" off")));
        QProxyStyle::drawPrimitive(element, option, painter, widget);
    }

    // In the order of drawing. Mutable because the draw functions that fill it are const in
    // QStyle.
    mutable QStringList marks;

private:
    // The label of the check entry being drawn, empty at any other time; drawPrimitive takes empty
    // as "not inside a check entry".
    mutable QString m_drawing;
};

} // namespace

// Each test gets a new AppContext from init, replaces the service hooks it needs, and only then
// builds a TrayMenu and awaits setupTray, which makes the entries and the icon from those hooks.
// The tray is a local of the test because it works on references into the context, so it must be
// gone before cleanup destroys that.
class TestTrayMenu : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init()
    {
        CoreContext::Options options{.loadStoredJobGroups = false, .sessionBusNotifications = false};
        options.process.serverPort = 0;
        m_context = std::make_unique<AppContext>(options);
        // The expected labels are English text, so the language is fixed before any menu is built.
        m_context->core().localization().apply(UILanguage::english);
    }
    // Qt Test calls this after a failed test too, so no context is carried into the next one.
    void cleanup() { m_context.reset(); }

    void emptyMenu()
    {
        TrayMenu tray(m_context->shellServices(), m_context->core(), m_context->windows());
        awaitTask(tray.setupTray());
        // With no remotes and no saved mounts the Open submenu is still there but empty, and Mount
        // holds just "New mount": "Unmount all" and its separator are left out.
        QCOMPARE(outline(tray.items()), (QStringList{
                                            QStringLiteral("normal:show-window:Show Window"),
                                            QStringLiteral("separator::"),
                                            QStringLiteral("submenu::Open"),
                                            QStringLiteral("submenu::Mount"),
                                            QStringLiteral("  normal:mount-remote-new-mount:New mount"),
                                            QStringLiteral("separator::"),
                                            QStringLiteral("normal:exit-app:Exit"),
                                        }));
        // Index 1 is the separator under "Show Window".
        QVERIFY(tray.items().at(1).disabled);
        QVERIFY(tray.trayIcon());
        QVERIFY(tray.contextMenu());
        QCOMPARE(tray.trayIcon()->contextMenu(), tray.contextMenu());
    }

    void fixedEntriesAreKeyedWithFreshIds()
    {
        TrayMenu tray(m_context->shellServices(), m_context->core(), m_context->windows());
        awaitTask(tray.setupTray());
        // A copy, so it still holds the old ids after the second setupTray below.
        const QMap<QString, TrayMenuItem> first = tray.trayMenuItems();
        // QMap returns its keys sorted, so this is alphabetical and not the order of the menu.
        // "unmountAll" is in the map even with no saved mounts, when the menu itself does not list
        // it.
        QCOMPARE(first.keys(), (QStringList{QStringLiteral("exit-app"), QStringLiteral("newMount"),
                                            QStringLiteral("show-window"), QStringLiteral("unmountAll")}));
        // The name in the map and the key of the entry are two different things: "unmountAll"
        // leads to "mount-remote-unmount-all". Clicks are told apart by the latter.
        QCOMPARE(first.value(QStringLiteral("unmountAll")).key, QStringLiteral("mount-remote-unmount-all"));
        QCOMPARE(first.value(QStringLiteral("unmountAll")).label, QStringLiteral("Unmount all"));
        QCOMPARE(first.value(QStringLiteral("newMount")).key, QStringLiteral("mount-remote-new-mount"));
        QSet<int> ids;
        for (const TrayMenuItem& item : first)
            ids.insert(item.id);
        // A set drops duplicates, so a size of 4 proves that the four entries have distinct ids.
        QCOMPARE(ids.size(), 4);

        // Setting up the same tray again rebuilds the menu and must give each fixed entry a new
        // id.
        awaitTask(tray.setupTray());
        for (const QString& name : first.keys())
            QVERIFY(tray.trayMenuItems().value(name).id != first.value(name).id);
        // Every id of the menu is found again, submenus included.
        const int newMountId = tray.trayMenuItems().value(QStringLiteral("newMount")).id;
        QCOMPARE(tray.findItem(newMountId)->key, QStringLiteral("mount-remote-new-mount"));
        // An id from the replaced menu must find nothing, so a late click on an old entry cannot
        // reach a new one.
        QVERIFY(!tray.findItem(first.value(QStringLiteral("newMount")).id));
    }

    void remotesAndSavedMounts()
    {
        ShellServices& services = m_context->shellServices();
        // The hooks are replaced before setupTray, which reads them to build the entries.
        services.remoteNames = [] { return QStringList{QStringLiteral("drive"), QStringLiteral("s3")}; };
        // The lambda is a coroutine and captures nothing, so its frame does not depend on the
        // closure object still being there if it is resumed later.
        services.configuredMounts = []() -> QCoro::Task<QList<Mount>> {
            co_return QList<Mount>{
                savedMount(7, QStringLiteral("drive"), QStringLiteral("photos"), QStringLiteral("/mnt/photos"), QStringLiteral("mounted")),
                savedMount(9, QStringLiteral("s3"), QString(), QStringLiteral("/mnt/s3"), QStringLiteral("unmounted")),
                savedMount(11, QStringLiteral("s3"), QStringLiteral("logs"), QString(), QStringLiteral("configured")),
            };
        };
        TrayMenu tray(m_context->shellServices(), m_context->core(), m_context->windows());
        awaitTask(tray.setupTray());
        // Three mounts are saved but two are listed: number 11, with an empty mount point, gets no
        // entry. The label is remote, colon, path and mount point in brackets, so number 9 with
        // its empty path reads "s3: (/mnt/s3)".
        QCOMPARE(outline(tray.items()), (QStringList{
                                            QStringLiteral("normal:show-window:Show Window"),
                                            QStringLiteral("separator::"),
                                            QStringLiteral("submenu::Open"),
                                            QStringLiteral("  normal:open-remote-drive:drive"),
                                            QStringLiteral("  normal:open-remote-s3:s3"),
                                            QStringLiteral("submenu::Mount"),
                                            QStringLiteral("  checkbox:mount-remote-7:drive:photos (/mnt/photos):checked"),
                                            QStringLiteral("  checkbox:mount-remote-9:s3: (/mnt/s3):unchecked"),
                                            QStringLiteral("  separator::"),
                                            QStringLiteral("  normal:mount-remote-unmount-all:Unmount all"),
                                            QStringLiteral("  normal:mount-remote-new-mount:New mount"),
                                            QStringLiteral("separator::"),
                                            QStringLiteral("normal:exit-app:Exit"),
                                        }));
        QVERIFY(!tray.findItemByKey(QStringLiteral("mount-remote-7"))->iconPath.isEmpty());

        // The installed menu shows the same entries and check marks.
        QCOMPARE(menuOutline(tray.contextMenu()), (QStringList{
                                                      QStringLiteral("Show Window"),
                                                      QStringLiteral("-"),
                                                      QStringLiteral("Open >"),
                                                      QStringLiteral("  drive"),
                                                      QStringLiteral("  s3"),
                                                      QStringLiteral("Mount >"),
                                                      QStringLiteral("  drive:photos (/mnt/photos) [x]"),
                                                      QStringLiteral("  s3: (/mnt/s3) [ ]"),
                                                      QStringLiteral("  -"),
                                                      QStringLiteral("  Unmount all"),
                                                      QStringLiteral("  New mount"),
                                                      QStringLiteral("-"),
                                                      QStringLiteral("Exit"),
                                                  }));
    }

    // The application's style draws an entry's icon in place of its check mark: the entry of a
    // mounted folder is drawn with the mark ticked, that of an unmounted one without.
    void aMountedEntryShowsItsMark()
    {
        // Both mounts have the same remote and an empty path, so the mount point is what tells
        // their labels apart in the recorded marks.
        m_context->shellServices().configuredMounts = []() -> QCoro::Task<QList<Mount>> {
            co_return QList<Mount>{
                savedMount(7, QStringLiteral("drive"), QString(), QStringLiteral("/mnt/a"), QStringLiteral("mounted")),
                savedMount(9, QStringLiteral("drive"), QString(), QStringLiteral("/mnt/b"), QStringLiteral("unmounted")),
            };
        };
        // Declared before the tray so that it outlives the tray's menu: QWidget::setStyle does not
        // take ownership of the style.
        MarkRecorder style;
        TrayMenu tray(m_context->shellServices(), m_context->core(), m_context->windows());
        awaitTask(tray.setupTray());
        // Index 3 counts the separator: Show Window, separator, Open, Mount.
        QMenu* mounts = tray.contextMenu()->actions().at(3)->menu();
        QVERIFY(mounts);
        mounts->setStyle(&style);
        // The menu is never shown, so it is given its size here; the grab on the next line then
        // paints it off screen, which is what makes the style record.
        mounts->adjustSize();
        (void)mounts->grab();
        // The whole list is compared, so a mark that is missing, drawn twice or in the wrong order
        // fails as well as a wrong state.
        QCOMPARE(style.marks, (QStringList{QStringLiteral("drive: (/mnt/a) on"), QStringLiteral("drive: (/mnt/b) off")}));
    }

    // rclone's list names no mount at a folder the kernel holds (as when rclone has lost track
    // of a mount made again at once), and its saved row reads unmounted: the entry, asked of
    // the mounts as Unmount all asks, is ticked and a click unmounts it rather than mounting
    // over it.
    void aFolderTheKernelHoldsOffersUnmount()
    {
        // A real rclone makes the mount while the app is connected to a stub that reports none.
        // That is how the kernel and rclone's list are made to disagree.
        QVERIFY(startSharedRclone());
        QTemporaryDir database;
        // Set before the services are wired and the row is inserted, so that the row goes into the
        // temporary folder.
        Preferences::store().setValue(Database::folderSettingKey(), database.path());
        // The other tests put their own lambdas in the hooks; here the real services are wired,
        // because the check mark has to come from asking the mounts.
        compositionroot::wireServices(*m_context);
        StubHttpServer stub;
        QVERIFY(stub.listen());
        stub.setReply("/core/version", StubReply::json(R"({"os":"linux","version":"v1.60.1"})"));
        stub.setReply("/mount/listmounts", StubReply::json(R"({"mountPoints":[]})"));
        ConnectionInfo::Fields fields;
        fields.displayName = QStringLiteral("Here");
        fields.remoteAddress = stub.url().chopped(1);
        const ConnectionInfoPtr here = ConnectionInfo::create(fields);
        here->setOsDirect(ConnectionController::thisMachineOs());
        ConnectionController& connections = m_context->core().connections();
        connections.setSelectedConnection(here);

        QTemporaryDir folder;
        // Declared after the folder and before the mount is made. Locals are destroyed in reverse,
        // so the unmount runs before the folder is removed, also when a failed check returns
        // early.
        auto unmountAll = qScopeGuard([] { RcloneServer::shared().call(QStringLiteral("mount/unmountall")); });
        RcloneServer::shared().call(QStringLiteral("mount/mount"), {{QStringLiteral("fs"), QStringLiteral("left:")},
                                                                    {QStringLiteral("mountPoint"), folder.path()}});
        // The mount may take a moment to appear in the kernel, so this polls for up to 10 seconds
        // before going on.
        QTRY_VERIFY_WITH_TIMEOUT(fusemounts::isMountPoint(folder.path()), 10000);
        Mount row;
        row.rcloneInfo = connections.selectedConnectionInfo();
        row.remoteName = QStringLiteral("left");
        row.remotePath = QString();
        row.mountPoint = folder.path();
        row.mountCmdType = QStringLiteral("mount");
        const qint64 id = awaitTask(Mount::insert(row));
        // The saved status now contradicts the kernel on purpose: an entry that trusted the row
        // would be unchecked, and a click would mount again.
        awaitTask(Mount::updateStatus(id, QStringLiteral("unmounted")));

        TrayMenu tray(m_context->shellServices(), m_context->core(), m_context->windows());
        awaitTask(tray.setupTray());
        // The row's id is given by the insert, so the key is put together here from the prefix and
        // that id.
        const std::optional<TrayMenuItem> entry = tray.findItemByKey(TrayMenu::kMountPrefix + QString::number(id));
        QVERIFY(entry);
        QVERIFY(entry->checked);
        // Drops what setupTray requested, leaving only the requests made by the click.
        stub.clearRequests();
        awaitTask(tray.onTrayMenuItemClick(entry->id));
        QStringList sent;
        for (const RecordedRequest& request : stub.requests())
            sent.append(QString::fromUtf8(request.path));
        // Both halves matter: an unmount was sent and no mount was. On failure the paths that were
        // sent are printed.
        QVERIFY2(sent.contains(QStringLiteral("/mount/unmount")) && !sent.contains(QStringLiteral("/mount/mount")),
                 qPrintable(sent.join(u' ')));
    }

    void chosenEntriesActByKey()
    {
        ShellServices& services = m_context->shellServices();
        QStringList calls;
        // From here the services' actions add a line to calls in place of acting, so the list
        // shows what the clicks did and in which order.
        recordActions(services, calls);
        // The test itself never shows this window, so if it is visible the tray has shown it. It
        // is hidden again between clicks to make each check count.
        QWidget window;
        m_context->windows().setMainWindow(&window);
        TrayMenu tray(m_context->shellServices(), m_context->core(), m_context->windows());
        awaitTask(tray.setupTray());
        // The id is looked up by key at each click, since a rebuilt menu has new ids. The key must
        // exist, as the result is dereferenced without a test.
        auto click = [&tray](const QString& key) { awaitTask(tray.onTrayMenuItemClick(tray.findItemByKey(key)->id)); };

        click(QStringLiteral("open-remote-drive"));
        QVERIFY(window.isVisible());
        window.hide();
        click(QStringLiteral("mount-remote-new-mount"));
        QVERIFY(window.isVisible());
        window.hide();
        click(QStringLiteral("show-window"));
        QVERIFY(window.isVisible());
        // The same kind of key leads to opposite actions: 7 is mounted and is unmounted, 9 is not
        // and is mounted.
        click(QStringLiteral("mount-remote-7"));
        click(QStringLiteral("mount-remote-9"));
        click(QStringLiteral("mount-remote-unmount-all"));
        click(QStringLiteral("exit-app"));
        // An unknown id does nothing.
        awaitTask(tray.onTrayMenuItemClick(-5));
        // Eight clicks give six lines: "show-window" only shows the window, and the unknown id -5
        // adds nothing.
        QCOMPARE(calls, (QStringList{QStringLiteral("open drive"), QStringLiteral("mount dialog"),
                                     QStringLiteral("unmount 7"), QStringLiteral("mount 9"),
                                     QStringLiteral("unmount all"), QStringLiteral("quit")}));

        // A click on a mount entry toggles its action's check mark; the menu is put back.
        QSignalSpy installed(&tray, &TrayMenu::menuInstalled);
        QMenu* mountMenu = tray.contextMenu()->actions().at(3)->menu();
        QAction* mounted = mountMenu->actions().at(0);
        // Triggering a checkable action flips its mark at once, before the tray has done anything,
        // so the entry of the mounted folder is briefly clear.
        mounted->trigger();
        // The handling runs on after trigger returns, so the test waits for the signal. The spy
        // was made before the trigger and cannot miss it.
        QTRY_VERIFY(installed.size() >= 1);
        // The actions are fetched again from the tray because the earlier pointers belong to the
        // replaced menu. The recorder unmounted nothing, so number 7 must be ticked again.
        QVERIFY(tray.contextMenu()->actions().at(3)->menu()->actions().at(0)->isChecked());
    }

    // While the app is locked, an entry does nothing until the unlock prompt succeeds: refused,
    // no window, dialog, tab, mount or quit.
    void lockedAppActsOnlyAfterTheUnlock_data()
    {
        // Qt Test runs the test once for each row, with its own init and cleanup. An empty action,
        // as for "show window", means that no service call is expected.
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("action");   // what the entry does once unlocked
        QTest::addColumn<bool>("shows");       // and whether it shows the main window
        QTest::newRow("show window") << "show-window" << "" << true;
        QTest::newRow("open") << "open-remote-drive" << "open drive" << true;
        QTest::newRow("new mount") << "mount-remote-new-mount" << "mount dialog" << true;
        QTest::newRow("mount") << "mount-remote-9" << "mount 9" << false;
        QTest::newRow("unmount") << "mount-remote-7" << "unmount 7" << false;
        QTest::newRow("unmount all") << "mount-remote-unmount-all" << "unmount all" << false;
        QTest::newRow("exit") << "exit-app" << "quit" << false;
    }
    void lockedAppActsOnlyAfterTheUnlock()
    {
        QFETCH(QString, key);
        QFETCH(QString, action);
        QFETCH(bool, shows);
        ShellServices& services = m_context->shellServices();
        QStringList calls;
        recordActions(services, calls);
        QWidget window;
        m_context->windows().setMainWindow(&window);
        AppLock& lock = m_context->core().appLock();
        lock.start(true);
        int prompts = 0;
        bool answer = false;
        // The prompt captures both locals by reference: changing answer later changes what the
        // next prompt returns, and prompts counts how often it was asked.
        lock.setPrompt([&prompts, &answer] {
            ++prompts;
            return ready(answer);
        });
        TrayMenu tray(services, m_context->core(), m_context->windows());
        awaitTask(tray.setupTray());
        // One id serves both clicks, so a refused click must leave the entry in place under the
        // same id.
        const int id = tray.findItemByKey(key)->id;

        // The prompt refuses this time: it was asked once, and nothing was called, shown or
        // unlocked.
        awaitTask(tray.onTrayMenuItemClick(id));
        QCOMPARE(prompts, 1);
        QCOMPARE(calls, QStringList());
        QVERIFY(!window.isVisible());
        QVERIFY(lock.isLocked());

        // Unlocked, the same entry acts, asking nothing more of the prompt than the unlock.
        answer = true;
        awaitTask(tray.onTrayMenuItemClick(id));
        // One more than before: the second click asks exactly once, for the unlock, and then acts
        // without a further question.
        QCOMPARE(prompts, 2);
        // An empty action has to become an empty list; a list holding one empty string would not
        // equal it.
        QCOMPARE(calls, action.isEmpty() ? QStringList() : QStringList{action});
        QCOMPARE(window.isVisible(), shows);
        QVERIFY(!lock.isLocked());
        // The lock belongs to the context and outlives this function, while the prompt refers to
        // its locals, so it is taken away before they go.
        lock.setPrompt(nullptr);
    }

    void notificationFallbackUsesTheTrayMessage()
    {
        TrayMenu tray(m_context->shellServices(), m_context->core(), m_context->windows());
        // A bus connection that was never made: the notification service cannot be reached.
        DesktopNotifications notifications(QDBusConnection(QStringLiteral("nimbara-no-bus")));
        // Installed before setupTray, so the fallback has to look for the icon each time it shows
        // a message and not once at installation.
        tray.installNotificationFallback(&notifications);
        // No icon yet: the fallback cannot show anything.
        QCOMPARE(awaitTask(notifications.showNotificationSyncCompleted(
                     QStringLiteral("Job"), QStringLiteral("body"), QString(), QString(), QString(), QString(),
                     QStringLiteral("job/1"))),
                 false);

        // Creates the icon. The fallback is not installed again, yet the same call now returns
        // true.
        awaitTask(tray.setupTray());
        QCOMPARE(awaitTask(notifications.showNotificationSyncCompleted(
                     QStringLiteral("Job"), QStringLiteral("body"), QString(), QString(), QString(), QString(),
                     QStringLiteral("job/42"))),
                 true);
        // Made after the message was shown, so it counts only what the click on the message
        // causes.
        QSignalSpy responses(&notifications, &DesktopNotifications::notificationResponse);
        // The signal is emitted by hand in place of a user's click. It carries no argument, so the
        // payload has to be remembered from the last message shown.
        Q_EMIT tray.trayIcon()->messageClicked();
        QCOMPARE(responses.size(), 1);
        // The two calls used different payloads, so "job/42" proves that the response belongs to
        // the message that was shown, not to the earlier "job/1" that could not be.
        QCOMPARE(responses.at(0).at(0).value<NotificationResponse>().payload, QStringLiteral("job/42"));
    }

private:
    // Made with the test object, before the first init, and kept for the whole run, unlike the
    // context. Members are destroyed in reverse order, so it also outlasts m_context.
    std::unique_ptr<TempPreferences> m_prefs = std::make_unique<TempPreferences>();
    std::unique_ptr<AppContext> m_context;
};

NIMBARA_TEST_MAIN(TestTrayMenu)
#include "tst_traymenu.moc"
