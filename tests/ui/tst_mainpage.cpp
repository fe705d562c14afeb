// The main page on the offscreen platform: start-up against the real rclone (connection test,
// loads, status bar), the no-connection page and dialog, the panel count with the published
// handles, the reactions to a changed connection and to the global alert, the keyboard, the
// information panel's resize clamp, moving tabs between panels, the tray's open-remote action,
// the delayed steps of the main window, and the job-group details opened from a notification.
// The quit sequence has tests of its own (tst_quitsequence).
#include "awaittask.h"
#include "freeports.h"
#include "logsearch.h"
#include "dialogs.h"
#include "rclone/apicalllognotifier.h"
#include "rcloneconnection.h"
#include "rcloneserver.h"
#include "stubhttpserver.h"
#include "temppreferences.h"

#include "connections/connectioncontroller.h"
#include "connections/embeddedrclonemanager.h"
#include "explorer/explorerlisttable.h"
#include "explorer/explorerlistview.h"
#include "explorer/explorerlisttablemodel.h"
#include "explorer/explorerservices.h"
#include "explorer/explorertableservices.h"
#include "settings/applock.h"
#include "settings/securesharedpreferences.h"
#include "settings/preferences.h"
#include "jobs/alertnotifier.h"
#include "explorer/copycutpastestatenotifier.h"
#include "jobs/corestatsnotifier.h"
#include "context/corecontext.h"
#include "explorer/fileoperation.h"
#include "jobs/jobgroupmanager.h"
#include "jobs/jobstatusnotifier.h"
#include "db/database.h"
#include "db/databaseworker.h"
#include "db/dbjobgroupinfo.h"
#include "db/mount.h"
#include "mounts/mountcontroller.h"
#include "mounts/mountmanagerdlg.h"
#include "platform/fusemounts.h"
#include "l10n/applocalizations.h"
#include "l10n/localization.h"
#include "explorer/cutcopypaste.h"
#include "platform/desktopnotifications.h"
#include "kit/dlgutil.h"
#include "util/completionlatch.h"
#include "util/global.h"
#include "explorer/explorersession.h"
#include "shell/appcontext.h"
#include "shell/compositionroot.h"
#include "settings/settingscontroller.h"
#include "shell/shellservices.h"
#include "shell/shellwindows.h"
#include "telemetry/usagedatacollector.h"
#include "explorer/paneloperations.h"
#include "info/infoview.h"
#include "shell/jobgroupinfodialog.h"
#include "shell/mainpage.h"
#include "shell/traymenu.h"
#include "testmain.h"

#include <QAbstractButton>
#include <QJsonArray>
#include <QTemporaryDir>
#include <QApplication>
#include <QPointer>
#include <QWindow>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QVBoxLayout>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include <signal.h>

using namespace std::chrono_literals;

namespace {

// Upper bound in milliseconds for the waits on servers, processes and mounts. The waits that take
// it return as soon as their condition holds, so it costs time only when something fails; a QTRY
// check without it uses Qt Test's own shorter default.
constexpr int kWaitMs = 15000;

// A top-level frame around the page that counts close requests (the root view hides itself
// to the tray there).
class Frame : public QWidget {
public:
    // Goes up once for each close event, so a test can tell one request from two; read by
    // keyboard().
    int closeRequests = 0;

protected:
    // Ignoring the event keeps the frame open. An accepted close would hide the window, and the
    // second request that keyboard() makes through the close button needs a window that is still
    // shown.
    void closeEvent(QCloseEvent* event) override
    {
        ++closeRequests;
        event->ignore();
    }
};

// Records what the page asks of its panels, by panel index.
QStringList& panelCalls()
{
    // One list for the whole test process: the recorders write to it without capturing anything of
    // the test that installed them. It keeps its entries until someone clears it, so init()
    // empties it before each run and tests clear it between steps whose calls they compare
    // separately.
    static QStringList calls;
    return calls;
}

// Replaces the panel operations of a context with recorders, so no real tab is added, removed or
// reset. It acts on the given context's operations: call it after the last buildContext(), which
// makes a new context without them, and before the page that should be observed. `tabOpen` decides
// what isRemoteTabOpen answers.
void watchPanelOperations(PanelOperations& ops, std::function<bool(int panel, const QString& remote)> tabOpen = {})
{
    // Panels are recorded by index and not by pointer, which lets the expected lists be written as
    // plain text.
    auto name = [](ExplorerPanelView* panel) { return QString::number(panel->panelIndex()); };
    // The flag prints as 0 or 1: removing tab 2 of panel 1 without saving is recorded as "remove 1
    // at 2 save 0".
    ops.removeTabByIndex = [name](ExplorerPanelView* panel, int index, bool save) {
        panelCalls().append(QStringLiteral("remove %1 at %2 save %3").arg(name(panel)).arg(index).arg(save));
    };
    // An absent position is recorded as "end", which keeps it apart from an index of -1 that the
    // page hands through; that one reads "at -1".
    ops.addTabWithRootItems = [name](ExplorerPanelView* panel, QList<RemoteItem> items, QString label,
                                     std::optional<int> at) {
        panelCalls().append(QStringLiteral("add %1 '%2' items %3 at %4")
                                .arg(name(panel), label)
                                .arg(items.size())
                                .arg(at ? QString::number(*at) : QStringLiteral("end")));
    };
    // The coroutine has no suspension point and QCoro tasks start at once, so the entry is written
    // during the call. The "save" entries therefore keep their true place among the "remove" and
    // "add" entries of a tab move.
    ops.saveTabs = [name](ExplorerPanelView* panel) -> QCoro::Task<void> {
        panelCalls().append(QStringLiteral("save ") + name(panel));
        co_return;
    };
    ops.resetTabs = [name](ExplorerPanelView* panel) { panelCalls().append(QStringLiteral("reset ") + name(panel)); };
    ops.reloadTabs = [name](ExplorerPanelView* panel) { panelCalls().append(QStringLiteral("reload ") + name(panel)); };
    ops.selectOrAddTabUsingRemoteName = [name](ExplorerPanelView* panel, QString location) {
        panelCalls().append(QStringLiteral("select %1 %2").arg(name(panel), location));
    };
    // Without a predicate the answer is false for every panel, as if the remote were open nowhere.
    ops.isRemoteTabOpen = [tabOpen](ExplorerPanelView* panel, QString remote) {
        return tabOpen && tabOpen(panel->panelIndex(), remote);
    };
    ops.addTab = [name](ExplorerPanelView* panel, QString remote) {
        panelCalls().append(QStringLiteral("addTab %1 %2").arg(name(panel), remote));
    };
}

// Gives the names in the order the events were collected. An event without an "event" key yields
// an empty name instead of an exception.
QStringList usageEventNames(const UsageDataCollector& usage)
{
    QStringList names;
    for (const OrderedJson& event : usage.events())
        names.append(QString::fromStdString(event.value("event", std::string())));
    return names;
}

// A connection to the test binary's real rclone server, started when it is not running.
ConnectionInfoPtr liveConnection()
{
    RcloneServer::shared().reset();
    return rcloneConnection();
}

// The unlock prompt's answer, given at once.
QCoro::Task<bool> promptAnswer(bool unlocked)
{
    // A function and not a coroutine lambda: the parameter is copied into the coroutine's frame,
    // so the answer does not depend on how long the prompt's closure lives.
    co_return unlocked;
}

// The embedded connection's record as the main window stores it, for `server`.
ConnectionInfoPtr embeddedRecord(const RcloneServer& server)
{
    // Starts from the server's ordinary connection to keep its address and credentials, then
    // changes only the name and the internal flag. Two servers thus give two records of the same
    // embedded connection that differ in where and how to connect, which is what a restart looks
    // like to the page.
    ConnectionInfo::Fields fields = connectionTo(server)->fields();
    fields.displayName = ConnectionInfo::kEmbeddedName;
    fields.isInternal = true;
    return ConnectionInfo::create(fields);
}

// The main view, as shown once a connection is adopted (tests of the layout without one).
void showMainView(MainPage* page)
{
    // Switches the stack by position, without any connection being set. Widgets on a page of the
    // stack that is not current stay hidden, so checks of visibility, width or height in the main
    // view need this first.
    page->findChild<QStackedWidget*>()->setCurrentIndex(0);
}

// Compares the whole text and returns the first match, or null when there is none. The texts
// passed in are English, which holds because each context has the English localization applied.
QPushButton* buttonWithText(QWidget* parent, const QString& text)
{
    for (QPushButton* button : parent->findChildren<QPushButton*>()) {
        if (button->text() == text)
            return button;
    }
    return nullptr;
}

// Looks up the row by object name, then the label named "value" inside it; the label name repeats
// in each row, so searching the dialog for it directly would find just one of them. An absent row
// gives "<missing>" so that a comparison fails with a readable text instead of a null access.
QString rowValue(QDialog* dialog, const QString& row)
{
    auto* widget = dialog->findChild<QWidget*>(row);
    auto* value = widget ? widget->findChild<QLabel*>(QStringLiteral("value")) : nullptr;
    return value ? value->text() : QStringLiteral("<missing>");
}

} // namespace

// Runs each test, and each data row of it, between init() and cleanup() with its own preferences,
// database folder and application context. What a test installs on m_context or changes in
// m_timing must be set before makePage(), since the page takes them from there.
class TestMainPage : public QObject {
    Q_OBJECT
private:
    // Declared before the context so that it is destroyed after it: the context and its pages read
    // and write these preferences for as long as they live.
    std::unique_ptr<TempPreferences> m_prefs;
    std::unique_ptr<QTemporaryDir> m_dbDir;
    std::unique_ptr<AppContext> m_context;
    // The delays handed to each page by makePage(). A change made after the page exists has no
    // effect on it, because setTiming() is called just once there.
    MainPage::Timing m_timing;


    // A page inside a 1000 x 800 frame, shown.
    std::unique_ptr<Frame> makePage(MainPage** page)
    {
        // The frame owns the page through its layout, so `*page` is valid only while the returned
        // frame lives. Keep the frame in a local of the test: it then goes before cleanup()
        // destroys the context that the page refers to.
        auto frame = std::make_unique<Frame>();
        auto* layout = new QVBoxLayout(frame.get());
        layout->setContentsMargins(0, 0, 0, 0);
        *page = new MainPage(*m_context);
        (*page)->setTiming(m_timing);
        layout->addWidget(*page);
        // The height matters to other tests: the bounds expected by infoPanelResizeClamp() are 800
        // - 200 = 600 and 800 - 400 = 400.
        frame->resize(1000, 800);
        frame->show();
        return frame;
    }

    // Puts the four delayed steps an hour away (3600 * 1000 ms), so none of them runs inside a
    // test that does not ask for it. The gap between auto-mounts keeps its default. Tests of the
    // delayed steps lower the values they need before they make their page.
    void quietTiming()
    {
        m_timing = MainPage::Timing();
        m_timing.trayMs = m_timing.autoMountMs = m_timing.nasOfferMs = m_timing.updateCheckMs = 3600 * 1000;
    }

    CoreContext& core() const { return m_context->core(); }
    ExplorerSession& session() const { return m_context->explorerSession(); }

    // A fresh context for window `windowId` (0: the main window), its server on a free port.
    void buildContext(int windowId = 0)
    {
        // The old context goes before the new one is made, so the two never exist side by side.
        // Services, recorders and selections set on the old one go with it; a test that calls this
        // again has to install its own afterwards.
        m_context.reset();
        // Stored job groups and the session bus are left out, which keeps the start independent of
        // earlier runs and of the desktop the tests run on.
        CoreContext::Options options{.loadStoredJobGroups = false, .sessionBusNotifications = false};
        options.process.windowId = windowId;
        options.process.serverPort = 0;
        m_context = std::make_unique<AppContext>(options);
        m_context->core().localization().apply(UILanguage::english);
        // An exit request must not end the test process, so the handler drops the exit code and
        // does nothing.
        m_context->windows().setExitHandler([](int) {});
    }

private Q_SLOTS:
    void initTestCase()
    {
        // The expected texts write dates in the US form, such as "3/5/2024"; the default locale is
        // fixed so that the machine's own setting does not change them.
        QLocale::setDefault(QLocale(QStringLiteral("en_US")));
    }

    void init()
    {
        // The order counts: the preferences come first because the database folder is stored in
        // them, and both must be in place before the context is built and can open a database. The
        // log and the recorded panel calls belong to the whole process, so they are emptied here.
        m_prefs = std::make_unique<TempPreferences>();
        m_dbDir = std::make_unique<QTemporaryDir>();
        Preferences::store().setValue(Database::folderSettingKey(), m_dbDir->path());
        Global::logger()->clear();
        panelCalls().clear();
        buildContext();
        quietTiming();
    }

    void cleanup()
    {
        // Takes things down in the reverse order of init(). Dialogs go while the context they use
        // still exists, then the context, and only then the database folder, which QTemporaryDir
        // deletes from disk, and the preferences.
        closeAllDialogs();
        m_context.reset();
        m_dbDir.reset();
        m_prefs.reset();
    }

    // ---- Start-up, status bar and handles ---------------------------------------------------

    void startsAgainstTheSelectedRclone()
    {
        // The connection is selected before the page is made, so the page finds it at start-up and
        // goes straight to its connection test.
        ConnectionInfoPtr connection = liveConnection();
        core().connections().setSelectedConnection(connection);
        MainPage* page = nullptr;
        auto frame = makePage(&page);
        // wait() counts only an emission that arrives after it is called. The spy is therefore
        // attached and waited on before anything else turns the event loop.
        QSignalSpy loaded(page, &MainPage::controllersLoaded);
        const bool wasLoaded = loaded.wait(kWaitMs);
        // The result is kept instead of being checked at once: a failed QVERIFY leaves the
        // function, and the application's log, which tells why the loading stopped, has to be
        // printed before that.
        if (!wasLoaded) {
            for (const LogEntry& entry : Global::logger()->entries())
                qWarning("%s", qPrintable(entry.message));
        }
        QVERIFY(wasLoaded);

        auto* pages = page->findChild<QStackedWidget*>();
        QCOMPARE(pages->currentWidget()->objectName(), QStringLiteral("mainView"));
        QTRY_VERIFY(connection->rcloneVersion.startsWith(QStringLiteral("v1.")));
        // Both sides are evaluated again on each try. That matters because the expected text is
        // built from fields of the connection that are filled in by its probe.
        QTRY_COMPARE(page->findChild<QLabel*>(QStringLiteral("connectionInfo"))->text(),
                     QStringLiteral("Connected to rclone %1 (%2, %3)")
                         .arg(connection->rcloneVersion, connection->remoteAddress, connection->os()));
        QCOMPARE(page->findChild<QLabel*>(QStringLiteral("productVersion"))->text(),
                 QStringLiteral("Nimbara ") + core().windowProcess().appVersion);
        // The main window's title bar carries the main-window mark.
        QVERIFY(page->findChild<QLabel*>(QStringLiteral("mainWindowMark")));
        // A start that succeeds opens no dialog at all, neither the no-connection one nor a
        // notice.
        QVERIFY(dlgutil::openDialogs().isEmpty());
        RcloneServer::shared().printOutputIfFailed();
    }

    // The status bar says "Connected" only once the probe of the selection has answered: a
    // server that holds the probe is still being connected to, and one that answers it with
    // something other than rclone's version is not reachable.
    void statusSaysConnectedOnlyAfterTheProbe_data()
    {
        // The two rows differ only in how the server treats the probe. The address is left out of
        // the column because the stub's port is known only once it listens.
        QTest::addColumn<bool>("probeHeld");
        QTest::addColumn<QString>("status");  // before the address
        QTest::newRow("probe held") << true << QStringLiteral("Connecting to rclone");
        QTest::newRow("probe refused by a server error") << false << QStringLiteral("rclone is not reachable");
    }
    void statusSaysConnectedOnlyAfterTheProbe()
    {
        QFETCH(bool, probeHeld);
        QFETCH(QString, status);
        StubHttpServer server;
        QVERIFY(server.listen());
        // Holding the reply keeps the probe open for the whole test. The other reply does arrive
        // and is valid JSON, but with status 500, so a server that merely answers is told apart
        // from a working rclone.
        server.setDefaultReply(probeHeld ? StubReply::hanging() : StubReply::json("{}", 500));
        const ConnectionInfoPtr connection = connectionTo(server.url());
        core().connections().setSelectedConnection(connection);
        MainPage* page = nullptr;
        auto frame = makePage(&page);
        auto* label = page->findChild<QLabel*>(QStringLiteral("connectionInfo"));
        // Waits until the probe has reached the server. In the held row the label is then read
        // while a request is really unanswered, not before one was sent.
        QVERIFY(server.waitForRequests(1, kWaitMs));
        QTRY_COMPARE(label->text(), status + QStringLiteral(" (") + connection->remoteAddress + u')');
        // A failed connection may have opened the no-connection dialog; it is closed before the
        // frame it belongs to goes out of scope.
        rejectOpenDialogs();
    }

    // The window is shown while the embedded rclone starts: the page tests the connection
    // selected once that start has ended, and only then tells that there is none.
    void connectionTestWaitsForTheEmbeddedStart_data()
    {
        QTest::addColumn<bool>("selectedDuringStart");
        QTest::newRow("a connection selected during the start") << true;
        QTest::newRow("none selected") << false;
    }

    void connectionTestWaitsForTheEmbeddedStart()
    {
        QFETCH(bool, selectedDuringStart);
        watchPanelOperations(m_context->panelOperations());
        // One latch plays the embedded start for both questions the page can ask: whether it is
        // still running, and a task that completes when it ends. It stays closed until markDone(),
        // so the test decides when the start is over.
        CompletionLatch started;
        m_context->shellServices().embeddedRcloneStarting = [&started] { return !started.isDone(); };
        m_context->shellServices().embeddedRcloneStarted = [&started] { return started.wait(); };
        // A remote tab of the second panel, saved by an earlier run.
        Preferences::store().setValue(Global::panelTabsKey(1, 0), QStringList{QStringLiteral("left/alias/null")});
        MainPage* page = nullptr;
        auto frame = makePage(&page);
        QSignalSpy loaded(page, &MainPage::controllersLoaded);
        QSignalSpy noConnection(page, &MainPage::noConnectionDialogShown);
        auto* pages = page->findChild<QStackedWidget*>();
        auto* status = page->findChild<QLabel*>(QStringLiteral("connectionInfo"));
        // The selection is made while the latch is closed. Waiting for the probe rules out that
        // the page stays unchanged merely because the answer has not arrived yet.
        if (selectedDuringStart) {
            // Its probe ends during the start and leaves the page as it is.
            QSignalSpy probed(&core().connections(), &ConnectionController::selectionProbed);
            core().connections().setSelectedConnection(liveConnection());
            QVERIFY(probed.wait(kWaitMs));
        }
        // The checks that follow are about things that must not happen. Twenty turns give queued
        // calls, including those queued by other queued calls, the chance to run first.
        for (int turn = 0; turn < 20; ++turn)
            QCoreApplication::processEvents();
        QCOMPARE(loaded.count(), 0);
        QCOMPARE(noConnection.count(), 0);
        QVERIFY(dlgutil::openDialogs().isEmpty());
        QCOMPARE(pages->currentWidget()->objectName(), QStringLiteral("noConnectionView"));
        QVERIFY(status->text().isEmpty());

        // Ends the start. The waiting page resumes through the event loop, so the waits below can
        // still see the signals it then emits.
        started.markDone();
        if (selectedDuringStart) {
            QVERIFY(loaded.wait(kWaitMs));
            QCOMPARE(noConnection.count(), 0);
            QCOMPARE(pages->currentWidget()->objectName(), QStringLiteral("mainView"));
            QTRY_VERIFY(status->text().startsWith(QStringLiteral("Connected to rclone v")));
            // Adopting the first connection is not a change of connection, so no panel is told to
            // reset its tabs.
            QVERIFY(panelCalls().filter(QStringLiteral("reset")).isEmpty());
            // The local tab is built for the host of the connection selected by the start.
            auto* left = page->findChildren<ExplorerPanelView*>().value(0);
            QVERIFY(left);
            // The tab is counted by its root item: one item, named "/", in the first panel. Had it
            // been built before a connection was known, there would have been no host to build it
            // for.
            QTRY_COMPARE_WITH_TIMEOUT(left->localRootItems().size(), 1, kWaitMs);
            QCOMPARE(left->localRootItems().first().remoteName, QStringLiteral("/"));
            // The saved tab is restored once the remotes can be listed.
            auto* right = page->findChildren<ExplorerPanelView*>().value(1);
            QVERIFY(right);
            QTRY_COMPARE_WITH_TIMEOUT(right->tabs().size(), 1, kWaitMs);
            QCOMPARE(right->tabs().first().tabLabel, QStringLiteral("left"));
        } else {
            // With nothing selected at the end of the start, the page reports that there is no
            // connection and the controllers are never loaded.
            QVERIFY(noConnection.wait(kWaitMs));
            QCOMPARE(loaded.count(), 0);
        }
        RcloneServer::shared().printOutputIfFailed();
    }

    // A user-defined connection selected when the page is made keeps the selection whatever
    // the embedded start does: the page tests it at once instead of waiting for that start.
    void userConnectionIsTestedWithoutWaitingForTheEmbeddedStart()
    {
        // Declared before the frame, so it is destroyed after the page that may be waiting on it.
        CompletionLatch started;  // the embedded start does not end during this test
        m_context->shellServices().embeddedRcloneStarting = [&started] { return !started.isDone(); };
        m_context->shellServices().embeddedRcloneStarted = [&started] { return started.wait(); };
        core().connections().setSelectedConnection(liveConnection());
        MainPage* page = nullptr;
        auto frame = makePage(&page);
        QSignalSpy loaded(page, &MainPage::controllersLoaded);
        // The latch is still closed here, so the loading can only have happened without waiting
        // for it.
        QVERIFY(loaded.wait(kWaitMs));
        QCOMPARE(page->findChild<QStackedWidget*>()->currentWidget()->objectName(), QStringLiteral("mainView"));
        QTRY_VERIFY(page->findChild<QLabel*>(QStringLiteral("connectionInfo"))->text().startsWith(
            QStringLiteral("Connected to rclone v")));
        started.markDone();
        // The waiters resume through queued calls that die with the latch: deliver them first.
        QCoreApplication::sendPostedEvents();
    }

    // A stored number is brought into the range 1 to 2: 0 and -3 become 1, and 3 becomes 2. With
    // nothing stored, or a text that is no number, the count is the default of 2.
    void panelCountAndHandles_data()
    {
        // A QVariant column can hold an invalid value for "nothing stored" as well as text,
        // neither of which an int column could express.
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<int>("count");
        QTest::newRow("absent") << QVariant() << 2;
        QTest::newRow("one") << QVariant(1) << 1;
        QTest::newRow("zero") << QVariant(0) << 1;
        QTest::newRow("negative") << QVariant(-3) << 1;
        QTest::newRow("two") << QVariant(2) << 2;
        QTest::newRow("three") << QVariant(3) << 2;
        QTest::newRow("not a number") << QVariant(QStringLiteral("many")) << 2;
    }
    void panelCountAndHandles()
    {
        QFETCH(QVariant, stored);
        QFETCH(int, count);
        // For the "absent" row the key is not written at all, which is a different case from
        // storing an empty value.
        if (stored.isValid())
            Preferences::store().setValue(QStringLiteral("panelCount"), stored);
        MainPage* page = nullptr;
        auto frame = makePage(&page);
        // Until the stored count is read, one panel.
        QCOMPARE(page->viewCount(), 1);
        // The count is read from the preferences asynchronously, so the page has to work with one
        // panel first; panelCountLoaded marks the end of that phase.
        QCOMPARE(page->findChildren<ExplorerPanelView*>().size(), 1);
        QSignalSpy read(page, &MainPage::panelCountLoaded);
        QVERIFY(read.wait(kWaitMs));

        showMainView(page);
        QCOMPARE(page->viewCount(), count);
        QCOMPARE(session().panelCount(), count);
        const auto panels = page->findChildren<ExplorerPanelView*>();
        QCOMPARE(panels.size(), count);
        // The session publishes its panels in fixed slots. A slot without a panel is null, so with
        // one panel slot 1 is empty, and slot 2 is empty in each row here.
        auto& keys = session().panels();
        QVERIFY(keys[0]);
        QCOMPARE(keys[0]->panelIndex(), 0);
        // Only the first panel carries the local tab; the second one, when shown, has none.
        QVERIFY(keys[0]->hasLocalTab());
        QCOMPARE(bool(keys[1]), count == 2);
        if (count == 2) {
            QCOMPARE(keys[1]->panelIndex(), 1);
            QVERIFY(!keys[1]->hasLocalTab());
            QCOMPARE(page->findChildren<QWidget*>(QStringLiteral("panelDivider")).size(), 1);
            // Side by side, equal widths.
            QTRY_VERIFY(keys[0]->width() > 100);
            // One pixel of difference is allowed: when the width left beside the divider is odd,
            // it cannot be halved evenly.
            QVERIFY(std::abs(keys[0]->width() - keys[1]->width()) <= 1);
            QTRY_VERIFY(keys[0]->x() < keys[1]->x());
        }
        QVERIFY(!keys[2]);
    }

    void togglePanelCountStoresIt()
    {
        MainPage* page = nullptr;
        auto frame = makePage(&page);
        QSignalSpy read(page, &MainPage::panelCountLoaded);
        QVERIFY(read.wait(kWaitMs));
        QCOMPARE(page->viewCount(), 2);
        // A QPointer turns null when its object is destroyed, so it can show that the panel was
        // deleted and not just hidden.
        QPointer<ExplorerPanelView> second = session().panels()[1];

        // The results are compared without turning the event loop: the count, the published
        // handles, the stored value and the deletion of the second panel are all done when the
        // call returns.
        page->togglePanelCount();
        QCOMPARE(page->viewCount(), 1);
        QCOMPARE(session().panelCount(), 1);
        QCOMPARE(Preferences::store().value(QStringLiteral("panelCount")).toInt(), 1);
        QVERIFY(!session().panels()[1]);
        QVERIFY(second.isNull());  // a hidden panel loses its state
        QVERIFY(usageEventNames(core().usage()).contains(QStringLiteral("on_toggle_view_count")));

        page->togglePanelCount();
        QCOMPARE(page->viewCount(), 2);
        QVERIFY(session().panels()[1]);
        QCOMPARE(Preferences::store().value(QStringLiteral("panelCount")).toInt(), 2);
    }

    // Every window the shell and the explorer open is wired by the composition root. An entry
    // left unwired opens no stand-in notice: it logs the missing wiring.
    void everyWindowIsWired()
    {
        // These defaults are a separate set with nothing wired. They prove that the check can
        // fail: unless unwired entries are listed here, the empty lists at the end would mean
        // nothing.
        const ShellServices defaults = ShellServices::defaults(m_context->windows());
        QVERIFY(defaults.unwiredEntries().contains(QStringLiteral("showSettings")));
        // Emptied so that the messages found below come from the two calls that follow.
        Global::logger()->clear();
        defaults.showSettings(nullptr);
        ExplorerTableServices::defaults().showMountDialog(nullptr, 0);
        // Delivers queued calls, so that a dialog opened with a delay would be caught by the next
        // check.
        QCoreApplication::processEvents();
        QVERIFY(dlgutil::openDialogs().isEmpty());
        QStringList errors;
        for (const LogEntry& entry : Global::logger()->entries())
            errors.append(entry.message);
        QVERIFY(errors.contains(QStringLiteral("Not wired: showSettings")));
        QVERIFY(errors.contains(QStringLiteral("Not wired: showMountDialog")));

        compositionroot::wireServices(*m_context);
        // Comparing with an empty list instead of checking for emptiness makes a failure print the
        // first entry that was left unwired.
        QCOMPARE(m_context->shellServices().unwiredEntries(), QStringList());
        QCOMPARE(m_context->explorerServices().unwiredEntries(), QStringList());
        QCOMPARE(m_context->explorerTableServices().unwiredEntries(), QStringList());
    }

    // The wired services show the core's notices over the main page the root view made, and the
    // scheduler logs its runs as that page's.
    void coreNoticesOpenOverTheMainPage()
    {
        // Wiring comes first, because the page has to be created through the wired service for the
        // notices to know it. That is also why makePage(), which constructs the page directly, is
        // not used here.
        compositionroot::wireServices(*m_context);
        Frame frame;
        auto* layout = new QVBoxLayout(&frame);
        layout->setContentsMargins(0, 0, 0, 0);
        QWidget* page = m_context->shellServices().createMainPage(&frame);
        QVERIFY(qobject_cast<MainPage*>(page));
        qobject_cast<MainPage*>(page)->setTiming(m_timing);
        layout->addWidget(page);
        frame.resize(1000, 800);
        frame.show();
        QVERIFY(QTest::qWaitForWindowExposed(&frame));
        auto dialogNamed = [](const QString& name) -> QDialog* {
            for (QDialog* dialog : dlgutil::openDialogs()) {
                if (dialog->objectName() == name)
                    return dialog;
            }
            return nullptr;
        };

        // The notice depends on this setting, so it is switched on explicitly and does not rely on
        // a default.
        core().settings().updateShowNetworkErrorDialog(true);
        // The signal is emitted by hand in place of a failing request. The dialog is looked up
        // right after it, without a wait, so it has to open during the emission.
        Q_EMIT core().callLog().networkErrorRaised(APICallLog{QDateTime::currentDateTime(), QStringLiteral("ERROR"),
                                                               QStringLiteral("Copy"), OperationStatus::failed,
                                                               QStringLiteral("boom")});
        QDialog* error = dialogNamed(QStringLiteral("networkErrorDialog"));
        QVERIFY(error);
        // The parent is the top-level frame and not the page inside it.
        QCOMPARE(error->parentWidget(), &frame);

        // Checked before the signal, so the later true can only come from it.
        QVERIFY(!dlgutil::isTooManyOpenFilesDialogOpen());
        Q_EMIT core().callLog().tooManyOpenFilesRaised();
        QVERIFY(dlgutil::isTooManyOpenFilesDialogOpen());
        QCOMPARE(dlgutil::openDialogs().last()->parentWidget(), &frame);
    }

    // The embedded rclone killed under a running window: the status bar says rclone is not
    // reachable, rclone is started again on its own, and the panels list their folders again.
    // A wired context whose embedded rclone (on the shared server's config, with its
    // local-folder remotes) runs under a main page in `frame`, registered and selected.
    MainPage* pageOnEmbeddedRclone(Frame& frame)
    {
        // Returns null when any step fails: QVERIFY returns without a value, so it cannot be used
        // in a function that returns a pointer. Callers check the result, and they install a guard
        // that kills rclone before they call, since a later step can fail after the process was
        // started.
        m_context.reset();
        CoreContext::Options options{.loadStoredJobGroups = false, .sessionBusNotifications = false};
        options.process.serverPort = 0;
        // The embedded rclone gets ports of its own to try, apart from those the other servers of
        // this test binary use.
        options.embeddedRclone.startingPort = freshPortRange();
        m_context = std::make_unique<AppContext>(options);
        m_context->core().localization().apply(UILanguage::english);
        if (!RcloneServer::shared().start())
            return nullptr;
        // Stored before the start, so that the embedded rclone comes up with the shared server's
        // config and finds the remotes "left" and "right".
        Preferences::store().setValue(QStringLiteral("kvora.rcloneConfigLocation"), RcloneServer::shared().configPath());
        compositionroot::wireServices(*m_context);
        // The page is made before the start and waits for it, as the application's page does.
        auto latch = std::make_shared<CompletionLatch>();
        // Both entries are replaced after the wiring, which would otherwise overwrite them. The
        // latch is held by shared pointer because the two lambdas stay in the services after this
        // function has returned.
        ShellServices& services = m_context->shellServices();
        services.embeddedRcloneStarting = [latch] { return !latch->isDone(); };
        services.embeddedRcloneStarted = [latch] { return latch->wait(); };
        auto* layout = new QVBoxLayout(&frame);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* page = qobject_cast<MainPage*>(m_context->shellServices().createMainPage(&frame));
        if (!page)
            return nullptr;
        page->setTiming(m_timing);
        layout->addWidget(page);
        frame.resize(1000, 800);
        frame.show();
        // The start and the registration both run to their end before the latch opens. The waiting
        // page therefore finds the embedded connection already selected and does not report that
        // there is none.
        const EmbeddedRcloneStart started = awaitTask(m_context->shellServices().startEmbeddedRclone());
        if (!started.success)
            return nullptr;
        awaitTask(core().embeddedRclone().registerInternalConnection());
        latch->markDone();
        auto* status = page->findChild<QLabel*>(QStringLiteral("connectionInfo"));
        // Callers rely on a page that is fully connected, so the helper waits for the probe's
        // answer and not just for the selection.
        if (!QTest::qWaitFor([status] { return status->text().startsWith(QStringLiteral("Connected to rclone v")); },
                             kWaitMs))
            return nullptr;
        rejectOpenDialogs();
        return page;
    }

    void killedEmbeddedRcloneIsStartedAgain()
    {
        Frame frame;
        // Runs on each way out, including a failed check, so that no rclone process outlives the
        // test. It is declared after the frame and so runs while the page still exists.
        const auto endRclone = qScopeGuard([this] {
            if (m_context)
                awaitTask(core().embeddedRclone().kill());
        });
        MainPage* page = pageOnEmbeddedRclone(frame);
        QVERIFY(page);
        EmbeddedRcloneManager& embedded = core().embeddedRclone();
        auto* status = page->findChild<QLabel*>(QStringLiteral("connectionInfo"));
        const qint64 first = embedded.processId();
        QVERIFY(first > 0);

        QSignalSpy stopped(&embedded, &EmbeddedRcloneManager::exitedUnexpectedly);
        // SIGKILL cannot be caught, so rclone gets no chance to shut down in order, and the
        // manager learns of it only from the end of the process.
        QVERIFY(::kill(pid_t(first), SIGKILL) == 0);
        QVERIFY(stopped.wait(kWaitMs));
        // Compared without a retry, right after the signal was seen: the status has to change with
        // the stop, and a later look could already find the restarted rclone.
        QVERIFY2(status->text().startsWith(QStringLiteral("rclone is not reachable (http://127.0.0.1:")), qPrintable(status->text()));

        // The process id is 0 while nothing runs, so both conditions are needed: above 0 means a
        // process exists, and a value other than the first means it is a new one.
        QTRY_VERIFY_WITH_TIMEOUT(embedded.processId() > 0 && embedded.processId() != first, 15000);
        QTRY_VERIFY_WITH_TIMEOUT(status->text().startsWith(QStringLiteral("Connected to rclone v")), kWaitMs);
        // The panels list again: the local tab shows the root's folders.
        auto listed = [page] {
            // A list counts once it is visible, no longer loading and has more than one row. A
            // list that is hidden or still waiting for its answer does not satisfy the check.
            for (ExplorerListView* list : page->findChildren<ExplorerListView*>()) {
                if (list->isVisible() && !list->isLoading() && list->tableModel()->rowCount() > 1)
                    return true;
            }
            return false;
        };
        QTRY_VERIFY_WITH_TIMEOUT(listed(), kWaitMs);
        QVERIFY(logContains(QStringLiteral("The embedded rclone stopped unexpectedly: it was ended by a signal")));

        // A second stop: nothing starts until the user asks for it.
        const qint64 second = embedded.processId();
        QVERIFY(::kill(pid_t(second), SIGKILL) == 0);
        // The spy already holds the first stop, but wait() returns only for a further emission, so
        // this is the second one.
        QVERIFY(stopped.wait(kWaitMs));
        QTRY_VERIFY(topDialog());
        auto* restart = topDialog()->findChild<QAbstractButton*>(QStringLiteral("choiceButton"));
        QVERIFY(restart);
        QCOMPARE(restart->text(), QStringLiteral("Restart Embedded Rclone"));
        // The offer is made instead of a start, in the same turn that saw the stop.
        QCOMPARE(embedded.processId(), 0);
        QVERIFY(status->text().startsWith(QStringLiteral("rclone is not reachable")));
        // The offer appeared on its own: the window manager may leave the activation with the
        // window it blocks. It takes the keyboard back, and Enter, typed where the platform
        // sends keys, restarts.
        QPointer<QDialog> offer(topDialog());
        QSignalSpy focusWindows(qApp, &QGuiApplication::focusWindowChanged);
        // Activating the blocked window plays a window manager that leaves the focus with it. The
        // spy was set up before, so the change of focus window cannot be missed.
        frame.windowHandle()->requestActivate();
        QTRY_VERIFY(!focusWindows.isEmpty());
        QTRY_COMPARE(QApplication::activeWindow(), static_cast<QWidget*>(offer.data()));
        QTRY_VERIFY(restart->hasFocus());
        // The key goes to whatever window holds the focus and not to the button directly. If the
        // dialog had not taken the keyboard back, the key would end elsewhere and rclone would not
        // start.
        QTest::keyClick(QGuiApplication::focusWindow(), Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(embedded.processId() > 0, 15000);
        QTRY_VERIFY_WITH_TIMEOUT(status->text().startsWith(QStringLiteral("Connected to rclone v")), kWaitMs);
    }

    // A restart of the embedded rclone is not another connection: whichever way it comes (the
    // settings' restart, the start after rclone was killed, or a secondary window following
    // the main window's new server), every tab stays open and the saved tab lists stay as
    // they were, and the status bar says where it is connected.
    void restartKeepsTheTabs_data()
    {
        QTest::addColumn<QString>("route");
        QTest::newRow("Restart Embedded Rclone") << "settings";
        QTest::newRow("started again after rclone was killed") << "killed";
        QTest::newRow("a secondary window follows the main window") << "secondary";
    }
    void restartKeepsTheTabs()
    {
        QFETCH(QString, route);
        // The window id is part of the key under which tab lists are stored, so the secondary
        // window is given lists of its own.
        const int windowId = route == QLatin1String("secondary") ? 1 : 0;
        // One saved remote tab for each panel, written before the page exists so that it restores
        // them. A reset would lose these tabs, which is what makes it visible.
        const QList<QStringList> saved{{QStringLiteral("left/alias/null")}, {QStringLiteral("right/alias/null")}};
        for (int panel = 0; panel < 2; ++panel)
            Preferences::store().setValue(Global::panelTabsKey(panel, windowId), saved.at(panel));
        // Reads the lists from the preferences on each call, so the comparisons see what is stored
        // at that moment and not an earlier copy.
        const auto storedTabs = [windowId] {
            QList<QStringList> lists;
            for (int panel = 0; panel < 2; ++panel)
                lists.append(Preferences::store().value(Global::panelTabsKey(panel, windowId)).toStringList());
            return lists;
        };

        Frame frame;
        const auto endRclone = qScopeGuard([this] {
            if (m_context)
                awaitTask(core().embeddedRclone().kill());
        });
        RcloneServer restarted;   // the secondary window's "new" embedded rclone
        MainPage* page = nullptr;
        std::unique_ptr<Frame> secondaryFrame;
        if (windowId == 0) {
            page = pageOnEmbeddedRclone(frame);
        } else {
            // The secondary window starts no rclone of its own: it is given the shared server as
            // if the main window had started it. Its context is built before the connection is
            // set, since the selection lives in the context.
            QVERIFY(startSharedRclone());
            buildContext(1);
            awaitTask(core().connections().setInternalConnection(embeddedRecord(RcloneServer::shared())));
            secondaryFrame = makePage(&page);
        }
        QVERIFY(page);
        const auto panels = [page] { return page->findChildren<ExplorerPanelView*>(); };
        // Each tab becomes "panel:label", such as "1:right". The list is sorted because neither
        // the order of the panels found nor that of the tabs is of interest here.
        const auto labels = [&panels] {
            QStringList shown;
            for (ExplorerPanelView* panel : panels()) {
                for (const ExplorerTabViewContent& tab : panel->tabs())
                    shown.append(QStringLiteral("%1:%2").arg(panel->panelIndex()).arg(tab.tabLabel));
            }
            shown.sort();
            return shown;
        };
        // Three tabs from two saved ones: the local tab is part of the first panel without
        // appearing in the stored lists.
        const QStringList opened{QStringLiteral("0:Local Disk"), QStringLiteral("0:left"), QStringLiteral("1:right")};
        QTRY_COMPARE_WITH_TIMEOUT(labels(), opened, kWaitMs);
        QCOMPARE(storedTabs(), saved);
        auto* status = page->findChild<QLabel*>(QStringLiteral("connectionInfo"));
        // A restarted server gets a new credential, so the password shows whether the page holds
        // the old record or the new one; the name stays the same in both.
        const QString before = core().connections().selectedConnection()->password;

        QSignalSpy changed(&core().connections(), &ConnectionController::changed);
        if (route == QLatin1String("settings")) {
            // The restart is asked for with the same config location, so the remotes behind the
            // open tabs still exist afterwards.
            SettingsState settings;
            settings.rcloneGlobalFlags = QString();
            settings.localRcloneConfigLocation = RcloneServer::shared().configPath();
            QVERIFY(awaitTask(core().embeddedRclone().handleProceedRestart(settings)).success);
        } else if (route == QLatin1String("killed")) {
            const qint64 first = core().embeddedRclone().processId();
            QVERIFY(::kill(pid_t(first), SIGKILL) == 0);
            QTRY_VERIFY_WITH_TIMEOUT(core().embeddedRclone().processId() > 0
                                         && core().embeddedRclone().processId() != first, kWaitMs);
        } else {
            // The main window stored its new server; the notice makes this window follow it.
            QVERIFY(restarted.start());
            // As the main window stores it: the credential in the encrypted store, the record
            // without it.
            const ConnectionInfoPtr record = embeddedRecord(restarted);
            // The encrypted store is filled before the record and before the window is told to
            // follow: by then it must be able to put the new address and its password together.
            QVERIFY(core().securePreferences().setString(ConnectionController::kPasswordPrefix + record->displayName,
                                                         record->password));
            Preferences::store().setValue(ConnectionController::kInternalConnectionKey,
                                          core().connections().saveRecord(record));
            QVERIFY(core().connections().followStoredInternalConnection());
        }
        // The page has taken the new record of the same connection.
        QTRY_VERIFY_WITH_TIMEOUT(!changed.isEmpty() && page->currentConnection()->password != before, kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(status->text().startsWith(QStringLiteral("Connected to rclone v")), kWaitMs);
        QVERIFY(status->text().contains(core().connections().selectedConnection()->remoteAddress));
        // A reset of the tabs might come late through queued calls. Turning the loop first keeps
        // the two comparisons below from passing too early.
        for (int turn = 0; turn < 20; ++turn)
            QCoreApplication::processEvents();
        QCOMPARE(labels(), opened);
        QCOMPARE(storedTabs(), saved);
        rejectOpenDialogs();
        RcloneServer::shared().printOutputIfFailed();
    }

    // The embedded rclone killed while it serves a mount: the folder is unmounted (not left
    // dead: "Transport endpoint is not connected"), its saved mount reads "unmounted", and
    // with rclone started again the mount is still the embedded connection's own.
    void killedEmbeddedRcloneReleasesItsMount()
    {
        Frame frame;
        const auto endRclone = qScopeGuard([this] {
            if (m_context)
                awaitTask(core().embeddedRclone().kill());
        });
        MainPage* page = pageOnEmbeddedRclone(frame);
        QVERIFY(page);
        EmbeddedRcloneManager& embedded = core().embeddedRclone();
        RcloneServer::shared().writeFile("left", "docs/a.txt", "through the mount");
        QTemporaryDir point;
        QVERIFY(point.isValid());
        Mount saved;
        // Ties the saved mount to the embedded connection. The key has to match again after the
        // restart for the mount to be listed as this connection's own.
        saved.rcloneInfo = core().connections().selectedConnectionInfo();
        saved.remoteName = QStringLiteral("left");
        saved.remotePath = QStringLiteral("/docs");
        saved.mountPoint = point.path();
        saved.mountCmdType = QStringLiteral("mount");
        saved.readOnly = qint64(1);
        // The row is inserted before mounting, since its id is what the status is later stored and
        // looked up under.
        saved.id = awaitTask(Mount::insert(saved));
        QVERIFY(awaitTask(core().mounts().mountRemote(saved, ViewHandle::alwaysShown())));
        // A saved auto-mount beside it: mounted again once rclone is back.
        QTemporaryDir autoPoint;
        QVERIFY(autoPoint.isValid());
        Mount automatic = saved;
        // The copy carries the id of the first row; without it the insert makes a second row.
        automatic.id.unset();
        automatic.mountPoint = autoPoint.path();
        automatic.autoMount = qint64(1);
        automatic.id = awaitTask(Mount::insert(automatic));
        QVERIFY(awaitTask(core().mounts().mountRemote(automatic, ViewHandle::alwaysShown())));
        // Declared after the temporary folder and the rclone guard, so it runs before both: the
        // folder is unmounted before it is deleted and before rclone is ended.
        const auto unmountAutomatic = qScopeGuard([&autoPoint] { awaitTask(fusemounts::unmount(autoPoint.path())); });
        QFile file(point.path() + QStringLiteral("/a.txt"));
        // The file is reached through the mount point, so its existence shows that the mount
        // really serves the remote and not only that the call succeeded.
        QTRY_VERIFY_WITH_TIMEOUT(file.exists(), kWaitMs);
        QCOMPARE(awaitTask(core().mounts().configuredMounts()).value(0).status.value(), QStringLiteral("mounted"));

        // The Mount Manager is open when rclone ends: its row follows.
        m_context->shellServices().showMountManager(page);
        MountManagerDlg* manager = nullptr;
        // The assignment inside the condition is intended: each try looks for the manager again
        // and keeps the pointer once it is found.
        QTRY_VERIFY((manager = frame.findChild<MountManagerDlg*>()));
        auto rowStatus = [manager] {
            auto* label = manager->findChild<QLabel*>(QStringLiteral("rowStatus"));
            return label ? label->text() : QString();
        };
        QTRY_COMPARE_WITH_TIMEOUT(rowStatus(), QStringLiteral("Status: mounted"), kWaitMs);
        // With two mounts there are two rows, so this one is picked by its "mountId" property;
        // rowStatus() above simply takes the first label it finds.
        auto rowStatusOf = [manager](qint64 id) {
            for (QWidget* row : manager->findChildren<QWidget*>(QStringLiteral("mountRow"))) {
                if (row->property("mountId").toLongLong() == id)
                    return row->findChild<QLabel*>(QStringLiteral("rowStatus"))->text();
            }
            return QString();
        };

        const qint64 first = embedded.processId();
        QVERIFY(::kill(pid_t(first), SIGKILL) == 0);
        // The expression is evaluated again on each try, so the database is read anew until the
        // stored status has changed.
        QTRY_COMPARE_WITH_TIMEOUT(awaitTask(Mount::getMount(saved.id.value()))->status.value(),
                                  QStringLiteral("unmounted"), kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(!fusemounts::isMountPoint(point.path()), kWaitMs);
        // The folder must still be usable: on a dead FUSE mount even this simple look would fail.
        // The file, which came only through the mount, must be gone.
        QVERIFY(QDir(point.path()).exists());
        QVERIFY(!file.exists());
        QTRY_COMPARE_WITH_TIMEOUT(rowStatusOf(saved.id.value()), QStringLiteral("Status: unmounted"), kWaitMs);
        // The manager tells which folders are no longer mounted.
        auto notice = [] {
            // Gives the first open dialog that has a message label, together with its text.
            // Without one the pointer is null and the text empty, so the text has to be compared
            // before the dialog is used.
            for (QDialog* dialog : dlgutil::openDialogs()) {
                if (auto* label = dialog->findChild<QLabel*>(QStringLiteral("dialogMessage")))
                    return std::pair<QDialog*, QString>{dialog, label->text()};
            }
            return std::pair<QDialog*, QString>{nullptr, QString()};
        };
        QStringList both{point.path(), autoPoint.path()};
        // The notice names both folders in one message, sorted and one to a line. The temporary
        // names are random, so the expected order has to be made here.
        both.sort();
        QTRY_COMPARE_WITH_TIMEOUT(notice().second, AppLocalizations::of().mountsUnmountedAfterStop(both.join(u'\n')),
                                  kWaitMs);
        // Both dialogs are closed before the restart is awaited, so that they do not stand over
        // the page.
        notice().first->accept();
        manager->reject();

        QTRY_VERIFY_WITH_TIMEOUT(embedded.processId() > 0 && embedded.processId() != first, 15000);
        // The auto-mount is mounted again by the restart; the other stays unmounted.
        QTRY_COMPARE_WITH_TIMEOUT(awaitTask(Mount::getMount(automatic.id.value()))->status.value(),
                                  QStringLiteral("mounted"), kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(autoPoint.path() + QStringLiteral("/a.txt")), kWaitMs);
        // The rows come in the order they were inserted: first the plain mount, which nothing
        // mounts again, then the auto-mount.
        const QList<Mount> listed = awaitTask(core().mounts().configuredMounts());
        QCOMPARE(listed.size(), 2);
        QCOMPARE(listed.first().id.value(), saved.id.value());
        QCOMPARE(listed.first().status.value(), QStringLiteral("unmounted"));
        QCOMPARE(listed.last().status.value(), QStringLiteral("mounted"));
    }

    // A selected rclone other than the embedded one goes away: the next request that finds no
    // server turns the status bar to "rclone is not reachable".
    void goneExternalRcloneShowsInTheStatusBar()
    {
        // A server of its own, because this test stops it; the shared one is used by other tests.
        RcloneServer server;
        QString error;
        QVERIFY2(server.start(&error), qPrintable(error));
        const ConnectionInfoPtr connection = connectionTo(server);
        core().connections().setSelectedConnection(connection);
        MainPage* page = nullptr;
        auto frame = makePage(&page);
        auto* status = page->findChild<QLabel*>(QStringLiteral("connectionInfo"));
        QTRY_VERIFY_WITH_TIMEOUT(status->text().startsWith(QStringLiteral("Connected to rclone v")), kWaitMs);
        server.stop();
        // The page learns of the loss from a request that fails. The status is compared right
        // after it without a retry, so it must have changed by the time the request has ended.
        awaitTask(API::fetchRemoteItems());
        QCOMPARE(status->text(), QStringLiteral("rclone is not reachable (") + connection->remoteAddress + u')');
    }

    // A database file moved aside is shown over the main page with where it went: a move made
    // before the page existed once it does, a later one at once.
    void databaseFileMovedAsideIsShownOverTheMainPage()
    {
        const QString path = m_dbDir->filePath(QStringLiteral("nimbara.db"));
        {
            // Written before the database is first opened. The content is 8192 times the letter x,
            // which is no database header, so opening the file finds it damaged.
            QFile damaged(path);
            QVERIFY(damaged.open(QIODevice::WriteOnly));
            damaged.write(QByteArray(8192, 'x'));
        }
        // Opening the database is what moves the file aside. There is no page yet, so the notice
        // has to wait for one.
        awaitTask(Database::database());
        QCOMPARE(core().databaseWorker().movedAside().size(), 1);
        const QString aside = core().databaseWorker().movedAside().first().asidePath;
        QVERIFY(QFileInfo::exists(aside));

        compositionroot::wireServices(*m_context);
        Frame frame;
        auto* layout = new QVBoxLayout(&frame);
        layout->setContentsMargins(0, 0, 0, 0);
        QWidget* page = m_context->shellServices().createMainPage(&frame);
        qobject_cast<MainPage*>(page)->setTiming(m_timing);
        layout->addWidget(page);
        frame.resize(1000, 800);
        frame.show();
        QVERIFY(QTest::qWaitForWindowExposed(&frame));
        // Joins all labels of the top dialog, so the check does not depend on which label holds
        // the path. With no dialog open the text is empty and the retry goes on.
        const auto shownText = [] {
            QDialog* dialog = topDialog();
            QStringList texts;
            for (QLabel* label : dialog ? dialog->findChildren<QLabel*>() : QList<QLabel*>())
                texts.append(label->text());
            return texts.join(u'\n');
        };
        QTRY_VERIFY2(shownText().contains(AppLocalizations::of().databaseDamagedMovedAside(aside)),
                     qPrintable(shownText()));
        QCOMPARE(topDialog()->parentWidget(), &frame);
        closeAllDialogs();

        // The second move is only announced, not carried out: the signal is emitted by hand with a
        // made-up path, and no file needs to exist there.
        const QString newer = path + QStringLiteral(".newer-20250101-000000");
        Q_EMIT core().databaseWorker().fileMovedAside(DatabaseMovedAside{.reason = DatabaseMovedAside::Reason::NewerVersion,
                                                                         .path = path,
                                                                         .asidePath = newer,
                                                                         .detail = QStringLiteral("12")});
        // No retry here, unlike for the first move: with the page present the notice opens during
        // the emission.
        QVERIFY2(shownText().contains(AppLocalizations::of().databaseNewerMovedAside(newer)), qPrintable(shownText()));
        QCOMPARE(topDialog()->parentWidget(), &frame);
    }

    // ---- No connection, connection changes, alert ------------------------------------------

    void noConnectionThenAdoptsTheSelection()
    {
        watchPanelOperations(m_context->panelOperations());
        MainPage* page = nullptr;
        auto frame = makePage(&page);
        QSignalSpy shown(page, &MainPage::noConnectionDialogShown);
        QVERIFY(shown.wait(kWaitMs));
        // The signal carries the dialog as its first argument, so the test gets exactly the one
        // that was shown.
        auto* dialog = shown.first().first().value<QDialog*>();
        QVERIFY(dialog);
        QCOMPARE(buttonWithText(dialog, QStringLiteral("Rclone Connections")) != nullptr, true);
        QVERIFY(buttonWithText(dialog, QStringLiteral("Application Log")));
        QVERIFY(usageEventNames(core().usage()).contains(QStringLiteral("show_no_connection_dialog")));
        auto* pages = page->findChild<QStackedWidget*>();
        QCOMPARE(pages->currentWidget()->objectName(), QStringLiteral("noConnectionView"));
        QVERIFY(page->findChild<QLabel*>(QStringLiteral("connectionInfo"))->text().isEmpty());

        // "Rclone Connections" closes the dialog and opens the connection manager.
        int managerOpened = 0;
        // Replaced after the page was made, which works because the service is looked up at the
        // click and not copied earlier.
        m_context->shellServices().showConnectionManager = [&managerOpened](QWidget*) { ++managerOpened; };
        buttonWithText(dialog, QStringLiteral("Rclone Connections"))->click();
        QCOMPARE(managerOpened, 1);
        QVERIFY(usageEventNames(core().usage()).contains(QStringLiteral("click_connection_manager")));

        // A connection selected afterwards is adopted without a tab reset.
        core().connections().setSelectedConnection(liveConnection());
        QTRY_COMPARE(pages->currentWidget()->objectName(), QStringLiteral("mainView"));
        QVERIFY(page->currentConnection());
        // The page had no connection before, so this adoption only shows the main view and leaves
        // the tabs alone.
        QVERIFY(panelCalls().filter(QStringLiteral("reset")).isEmpty());
        RcloneServer::shared().printOutputIfFailed();
    }

    // The embedded rclone's start failed: without a connection of the user's, the dialog says
    // why; a failing connection of the user's is not explained by it.
    void noConnectionDialogSaysWhyTheEmbeddedStartFailed_data()
    {
        QTest::addColumn<bool>("userConnection");
        QTest::newRow("no connection selected") << false;
        QTest::newRow("a failing connection of the user's") << true;
    }

    void noConnectionDialogSaysWhyTheEmbeddedStartFailed()
    {
        QFETCH(bool, userConnection);
        const QString why = QStringLiteral("Failed to start rclone: other programs took every port tried for it, "
                                           "from 5582 to 5592.");
        // The reason is set in both rows. What decides whether the dialog shows it is the selected
        // connection, not whether there is a reason.
        m_context->shellServices().embeddedRcloneStartError = [why] { return why; };
        if (userConnection) {
            ConnectionInfo::Fields fields;
            fields.displayName = QStringLiteral("Office");
            // An address at which no rclone is expected, so that the connection test of the user's
            // own connection fails.
            fields.remoteAddress = QStringLiteral("http://127.0.0.1:9");
            core().connections().setSelectedConnection(ConnectionInfo::create(fields));
        }
        MainPage* page = nullptr;
        auto frame = makePage(&page);
        QSignalSpy shown(page, &MainPage::noConnectionDialogShown);
        QVERIFY(shown.wait(kWaitMs));
        auto* dialog = shown.first().first().value<QDialog*>();
        auto* reason = dialog->findChild<QLabel*>(QStringLiteral("embeddedStartError"));
        // The label does not exist at all when the reason is not to be shown; an empty or hidden
        // one would fail here.
        QCOMPARE(reason != nullptr, !userConnection);
        if (reason) {
            QCOMPARE(reason->text(), why);
            QVERIFY(reason->isVisible());
        }
    }

    void anotherConnectionResetsBothPanels()
    {
        ConnectionInfoPtr first = liveConnection();
        core().connections().setSelectedConnection(first);
        // Installed before the page is made. The page then runs with recorders from the start, and
        // the lists compared below hold what the connection changes caused.
        watchPanelOperations(m_context->panelOperations());
        MainPage* page = nullptr;
        auto frame = makePage(&page);
        QSignalSpy loaded(page, &MainPage::controllersLoaded);
        QVERIFY(loaded.wait(kWaitMs));
        QCOMPARE(page->viewCount(), 2);
        // Probed: a copy made now carries the same version and operating system.
        QTRY_VERIFY(!first->rcloneVersion.isEmpty());

        // The same connection again, also with a new credential (as a restarted server gets):
        // the tabs stay and list their folders anew.
        const QStringList reloaded{QStringLiteral("reload 0"), QStringLiteral("reload 1")};
        // A different object with the same values: the page has to compare what the connection is
        // and not its pointer, or this would count as another connection.
        core().connections().setSelectedConnection(ConnectionInfo::copy(*first));
        Q_EMIT core().connections().changed();
        // Exactly one round of reloads: selecting the connection and then announcing the change
        // must not list the folders twice.
        QCOMPARE(panelCalls(), reloaded);
        panelCalls().clear();
        ConnectionInfo::Fields renewed = first->fields();
        renewed.password = QStringLiteral("fresh");
        core().connections().setSelectedConnection(ConnectionInfo::create(renewed));
        Q_EMIT core().connections().changed();
        QCOMPARE(panelCalls(), reloaded);
        panelCalls().clear();
        // Nothing new selected: nothing to list again.
        Q_EMIT core().connections().changed();
        QVERIFY(panelCalls().isEmpty());

        ConnectionInfo::Fields other = first->fields();
        // Only the address differs from the first connection. That makes it another rclone, whose
        // remotes need not match the open tabs, so both panels are reset instead of reloaded.
        other.remoteAddress = QStringLiteral("http://127.0.0.1:1");
        core().connections().setSelectedConnection(ConnectionInfo::create(other));
        Q_EMIT core().connections().changed();
        QCOMPARE(panelCalls(), (QStringList{QStringLiteral("reset 0"), QStringLiteral("reset 1")}));
        QCOMPARE(page->currentConnection()->remoteAddress, other.remoteAddress);

        // No selection changes nothing.
        panelCalls().clear();
        // With nothing selected the page keeps its last connection and its tabs, so losing the
        // selection for a moment costs the user nothing.
        core().connections().setSelectedConnection(nullptr);
        QVERIFY(panelCalls().isEmpty());
        QCOMPARE(page->currentConnection()->remoteAddress, other.remoteAddress);
    }

    void globalAlertOpensOneDialogEach()
    {
        MainPage* page = nullptr;
        auto frame = makePage(&page);
        // Counts the visible top-level dialogs. The no-connection dialog is left out because it
        // can open at any moment in a page without a connection and would disturb the count.
        auto richDialogs = [] {
            int count = 0;
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                if (qobject_cast<QDialog*>(widget) && widget->isVisible() && widget->objectName() != QStringLiteral("noConnectionDialog"))
                    ++count;
            }
            return count;
        };
        // The text carries terminal colour codes around "failed", as the output of a command line
        // program can.
        core().alerts().showAlert(QStringLiteral("\x1b[31mfailed\x1b[0m to mount"));
        QTRY_COMPARE(richDialogs(), 1);
        // The alert's state is back to not visible while its dialog is still open. The next alert
        // is therefore a new change from hidden to visible and gets a dialog of its own.
        QCOMPARE(core().alerts().state().visible, false);
        core().alerts().showAlert(QStringLiteral("second"));
        QTRY_COMPARE(richDialogs(), 2);
    }

    // ---- Keyboard ---------------------------------------------------------------------------

    void keyboard()
    {
        MainPage* page = nullptr;
        auto frame = makePage(&page);
        // The no-connection dialog would block the window's input.
        QSignalSpy dialogShown(page, &MainPage::noConnectionDialogShown);
        QVERIFY(dialogShown.wait(kWaitMs));
        closeAllDialogs();
        QVERIFY(QTest::qWaitForWindowExposed(frame.get()));
        // Keys sent to the window pass through the focus and shortcut handling as typed ones do;
        // sent to a widget, they would presuppose who gets them.
        QWindow* window = frame->windowHandle();
        CopyCutPasteStateNotifier& clipboard = core().copyCutPaste();
        clipboard.resetState();

        // Copy, cut and paste belong to the explorer view with the focus: at the window they
        // mark nothing, with Control or without.
        QTest::keyPress(window, Qt::Key_Control);
        QCOMPARE(clipboard.state(), CopyCutPasteState{});
        for (Qt::Key key : {Qt::Key_C, Qt::Key_X, Qt::Key_V})
            QTest::keyClick(window, key, Qt::ControlModifier);
        QCOMPARE(clipboard.state(), CopyCutPasteState{});
        QTest::keyRelease(window, Qt::Key_Control);
        QTest::keyClick(window, Qt::Key_C);
        QCOMPARE(clipboard.state(), CopyCutPasteState{});

        // Escape empties the item clipboard.
        FileItem item;
        item.setPath(QStringLiteral("a.txt"));
        core().clipboard().copyItem(item);
        // Two things are set, the items on the clipboard and the state that marks a copy as
        // waiting, and Escape has to clear both.
        clipboard.setCopyWaiting();
        QTest::keyClick(window, Qt::Key_Escape);
        QVERIFY(!core().clipboard().hasItems());
        QCOMPARE(clipboard.state(), CopyCutPasteState{});

        // Shift is no shortcut modifier.
        QTest::keyClick(window, Qt::Key_V, Qt::ShiftModifier);
        QCOMPARE(clipboard.state(), CopyCutPasteState{});

        // Control+W closes the window as its close button does.
        QTest::keyPress(window, Qt::Key_Control);
        QTest::keyClick(window, Qt::Key_W, Qt::ControlModifier);
        QTest::keyRelease(window, Qt::Key_Control);
        QTRY_COMPARE(frame->closeRequests, 1);
        // The click is handled during the call, so the second count is compared without a retry,
        // while the shortcut above was given time.
        qobject_cast<QAbstractButton*>(page->findChild<QWidget*>(QStringLiteral("closeButton")))->click();
        QCOMPARE(frame->closeRequests, 2);
    }

    // ---- Layout actions -----------------------------------------------------------------------

    void infoPanelResizeClamp_data()
    {
        // Each number is one drag, positive for down, and the panel starts at 240: 30 down gives
        // 210. The window is 800 high, so the limits are 100 and 800 - 200 = 600.
        QTest::addColumn<QList<double>>("drags");
        QTest::addColumn<double>("height");
        QTest::newRow("up enlarges") << QList<double>{-50} << 290.0;
        QTest::newRow("down shrinks") << QList<double>{30} << 210.0;
        QTest::newRow("never below 100") << QList<double>{1000} << 100.0;
        // The first drag brings 240 to 110. At 110 or less a further drag down does nothing, so
        // the 5 is dropped; the next row drags 40 up from the same place and gets 150.
        QTest::newRow("at 110 or less down is ignored") << QList<double>{130, 5} << 110.0;
        QTest::newRow("at 110 up still works") << QList<double>{130, -40} << 150.0;
        QTest::newRow("never above window - 200") << QList<double>{-1000} << 600.0;
        // The bound is tested against the height before the drag: from 240 one drag of 1000 up
        // reaches 600, but once the panel stands at 800 - 400 = 400 a further drag up is ignored.
        // Down still works there: 400 - 20 = 380.
        QTest::newRow("at window - 400 up is ignored") << QList<double>{-160, -10} << 400.0;
        QTest::newRow("at window - 400 down works") << QList<double>{-160, 20} << 380.0;
    }
    void infoPanelResizeClamp()
    {
        QFETCH(QList<double>, drags);
        QFETCH(double, height);
        MainPage* page = nullptr;
        auto frame = makePage(&page);
        QCOMPARE(page->window()->height(), 800);
        QCOMPARE(page->infoViewHeight(), 240.0);
        for (double dy : drags)
            page->dragInfoViewHandle(dy);
        // The page's own value changes at once; the widget follows with the next layout, so its
        // height is compared with a retry.
        QCOMPARE(page->infoViewHeight(), height);
        QTRY_COMPARE(page->infoView()->height(), int(height));
    }

    // On a low window (a 1400 x 900 screen at scale 2) the panel leaves the file tables most
    // of the height until the user drags its edge, which starts from the height shown and
    // is kept from then on.
    void infoPanelLeavesRoomOnALowWindow()
    {
        MainPage* page = nullptr;
        auto frame = makePage(&page);
        showMainView(page);
        frame->resize(700, 450);
        auto* panels = page->findChild<QWidget*>(QStringLiteral("explorerPanels"));
        QTRY_VERIFY_WITH_TIMEOUT(page->findChild<ExplorerListTable*>() && page->findChild<ExplorerListTable*>()->isVisible(),
                                 kWaitMs);
        // The file panels fill in after their table shows (its path and status rows), which
        // changes their least height and with it the room the information panel gives up:
        // the heights are read once they hold still.
        const auto heights = [&] {
            // The four heights that depend on one another while the panels fill in. Comparing them
            // as one list means that a change in any of them starts the count again.
            return QList<int>{frame->height(), panels->minimumSizeHint().height(), panels->height(),
                              page->infoView()->height()};
        };
        QList<int> settled = heights();
        int stillPolls = 0;
        // Ten polls in a row have to give the same heights. One changed value sets the counter
        // back to 0, so a short pause between two layout steps is not taken for the end.
        QVERIFY(QTest::qWaitFor(
            [&] {
                const QList<int> now = heights();
                stillPolls = now == settled ? stillPolls + 1 : 0;
                settled = now;
                return stillPolls >= 10;
            },
            kWaitMs));
        // A third of the height plus one pixel for rounding: with a frame 450 high, at most 151.
        QVERIFY(page->infoView()->height() <= frame->height() / 3 + 1);
        QVERIFY(panels->height() > page->infoView()->height());
        // Dragged up from there, within the drag's bounds.
        const int dragged = std::max(100, page->infoView()->height() + 30);
        page->dragInfoViewHandle(-30);
        QTRY_COMPARE(page->infoView()->height(), dragged);
        // Making the window higher again would give room for 240, but the height the user has
        // chosen stays.
        frame->resize(1000, 800);
        QTRY_COMPARE(page->infoView()->height(), dragged);
    }

    void shellMaximizedFillsTheContent()
    {
        MainPage* page = nullptr;
        auto frame = makePage(&page);
        showMainView(page);
        auto* panels = page->findChild<QWidget*>(QStringLiteral("explorerPanels"));
        QVERIFY(panels->isVisible());
        // Turns null if the panel is destroyed, so the comparison further down fails if maximizing
        // had replaced it with a new one.
        QPointer<InfoView> info = page->infoView();
        page->_toggleShellMaximized();
        QVERIFY(page->isShellMaximized());
        QVERIFY(info->isMaximized());
        QVERIFY(!panels->isVisible());
        // Over half of the 800 pixels, which the panel at its normal 240 does not reach; the exact
        // height is left open because the status bar and margins take their share.
        QTRY_VERIFY(info->height() > 400);
        page->_toggleShellMaximized();
        QVERIFY(panels->isVisible());
        QCOMPARE(page->infoView(), info.data());  // the same panel, its state kept
        QTRY_COMPARE(info->height(), 240);
    }

    void moveTabBetweenPanels_data()
    {
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::addColumn<int>("atIndex");
        QTest::addColumn<QStringList>("calls");
        // The order is part of the expectation: the tab is removed without saving, added to the
        // other panel, and then both panels are saved, the source first. Thus no list is stored
        // while the tab is in neither panel.
        QTest::newRow("right to left, on a tab")
            << 1 << 0 << 1
            << QStringList{QStringLiteral("remove 1 at 2 save 0"), QStringLiteral("add 0 'docs' items 2 at 1"),
                           QStringLiteral("save 1"), QStringLiteral("save 0")};
        QTest::newRow("left to right, on the add button")
            << 0 << 1 << -1
            << QStringList{QStringLiteral("remove 0 at 2 save 0"), QStringLiteral("add 1 'docs' items 2 at -1"),
                           QStringLiteral("save 0"), QStringLiteral("save 1")};
        // Only panels 0 and 1 are shown. The drop is refused before the tab is removed, so it is
        // not lost.
        QTest::newRow("to a panel not shown") << 0 << 2 << 0 << QStringList();
    }
    void moveTabBetweenPanels()
    {
        QFETCH(int, from);
        QFETCH(int, to);
        QFETCH(int, atIndex);
        QFETCH(QStringList, calls);
        watchPanelOperations(m_context->panelOperations());
        MainPage* page = nullptr;
        auto frame = makePage(&page);
        QSignalSpy read(page, &MainPage::panelCountLoaded);
        QVERIFY(read.wait(kWaitMs));
        QCOMPARE(page->viewCount(), 2);

        TabDragData drag;
        drag.panelIndex = from;
        // The panels need no third tab: the operations are recorders, which only note the index
        // they are given.
        drag.tabIndex = 2;
        drag.content.tabLabel = QStringLiteral("docs");
        drag.content.rootItems = {RemoteItem(QStringLiteral("left"), QStringLiteral("alias")), RemoteItem(QStringLiteral("right"), QStringLiteral("alias"))};
        page->moveTabBetweenPanels(drag, to, atIndex);
        QCOMPARE(panelCalls(), calls);
    }

    void openSourceAndDestinationShowsTwoPanels()
    {
        watchPanelOperations(m_context->panelOperations());
        // Stored before the page is made, so that it starts with a single panel and the second one
        // has to be opened by the call under test.
        Preferences::store().setValue(QStringLiteral("panelCount"), 1);
        MainPage* page = nullptr;
        auto frame = makePage(&page);
        QSignalSpy read(page, &MainPage::panelCountLoaded);
        QVERIFY(read.wait(kWaitMs));
        QCOMPARE(page->viewCount(), 1);

        page->openSourceAndDestinationRemote(QStringLiteral("left:photos/2024"), QStringLiteral("right:backup"));
        QCOMPARE(page->viewCount(), 2);
        // Compared with a retry, since the second panel has only just been created when the call
        // returns. For the later call it exists already and the result is compared at once.
        QTRY_COMPARE(panelCalls(), (QStringList{QStringLiteral("select 0 left:photos/2024"),
                                                QStringLiteral("select 1 right:backup")}));
        // The stored count and the published count stay.
        QCOMPARE(Preferences::store().value(QStringLiteral("panelCount")).toInt(), 1);
        QCOMPARE(session().panelCount(), 1);

        panelCalls().clear();
        // An empty source leaves the first panel as it is; just the destination is selected.
        page->openSourceAndDestinationRemote(QString(), QStringLiteral("right:other"));
        QCOMPARE(panelCalls(), QStringList{QStringLiteral("select 1 right:other")});
    }

    void trayOpensRemoteInThePanelThatHasIt()
    {
        // Plays a "drive" tab open in the second panel only, and no other remote open anywhere.
        watchPanelOperations(m_context->panelOperations(), [](int panel, const QString& remote) { return panel == 1 && remote == QStringLiteral("drive"); });
        MainPage* page = nullptr;
        auto frame = makePage(&page);
        QSignalSpy read(page, &MainPage::panelCountLoaded);
        QVERIFY(read.wait(kWaitMs));

        page->_handleOpenRemote(QStringLiteral("drive"));
        // A remote that is open in neither panel gets a new tab in the second one, while "drive"
        // above only had its tab selected.
        page->_handleOpenRemote(QStringLiteral("box"));
        QCOMPARE(panelCalls(), (QStringList{QStringLiteral("select 1 drive"), QStringLiteral("addTab 1 box")}));
    }

    // ---- Delayed steps ----------------------------------------------------------------------

    void delayedSteps_data()
    {
        QTest::addColumn<int>("windowId");
        QTest::newRow("main window") << 0;
        QTest::newRow("secondary window") << 2;
    }
    void delayedSteps()
    {
        QFETCH(int, windowId);
        // init() has built a context for the main window; this one replaces it with the window id
        // of the row. The services below are therefore set on the new context.
        buildContext(windowId);
        ConnectionInfoPtr connection = liveConnection();
        // Set by hand, so the steps do not depend on when the probe reports the operating system.
        connection->setOsDirect(QStringLiteral("linux"));
        core().connections().setSelectedConnection(connection);
        // Which saved mounts are mounted is the mount controller's (tst_jobsonmounts).
        QStringList steps;
        ShellServices& shell = m_context->shellServices();
        shell.autoMount = [&steps](int stepMs) -> QCoro::Task<void> {
            steps.append(QStringLiteral("auto-mount, %1 ms apart").arg(stepMs));
            co_return;
        };
        shell.nasDevicesFound = [&steps] {
            steps.append(QStringLiteral("nas"));
            return false;
        };
        shell.checkForUpdates = [&steps]() -> QCoro::Task<bool> {
            steps.append(QStringLiteral("update"));
            co_return true;
        };
        m_timing.trayMs = 10;
        m_timing.autoMountMs = 20;
        m_timing.autoMountStepMs = 30;
        // The steps are set far enough apart (20, 1500 and 1600 ms) that the list is expected in
        // exactly this order, and the last is over within two seconds.
        m_timing.nasOfferMs = 1500;
        m_timing.updateCheckMs = 1600;

        MainPage* page = nullptr;
        auto frame = makePage(&page);
        if (windowId == 0) {
            QTRY_COMPARE_WITH_TIMEOUT(steps.size(), 3, kWaitMs);
            QCOMPARE(steps, (QStringList{QStringLiteral("auto-mount, 30 ms apart"), QStringLiteral("nas"),
                                         QStringLiteral("update")}));
            QVERIFY(page->isTrayListener());
            // The preferences are new, so no check was ever recorded and one is due; the date is
            // stored because the replaced check reports success.
            QVERIFY(!Preferences::store().value(QStringLiteral("lastUpdateCheck")).toString().isEmpty());
        } else {
            // Nothing must happen here, so there is no condition to wait for: 2000 ms is longer
            // than the latest delay of 1600 ms.
            QTest::qWait(2000);
            QVERIFY(steps.isEmpty());
            QVERIFY(!page->isTrayListener());
            QVERIFY(!page->findChild<QLabel*>(QStringLiteral("mainWindowMark")));
        }
        RcloneServer::shared().printOutputIfFailed();
    }

    // The automatic mounts at start through real FUSE: the selected connection's row is
    // mounted and readable, the row saved for another host is not, and the tray rebuilt after
    // the mount shows it ticked with "mounted" stored.
    void automaticMountsAtStart()
    {
        compositionroot::wireServices(*m_context);
        auto& rclone = RcloneServer::shared();
        ConnectionInfoPtr connection = liveConnection();
        // Fixes the operating system before the key of the connection is read below; the key ends
        // in it, as the other host's "_(linux)" shows.
        connection->setOsDirect(QStringLiteral("linux"));
        core().connections().setSelectedConnection(connection);
        rclone.writeFile("left", "inside/auto.txt", "mounted at start");
        rclone.call(QStringLiteral("config/create"), QJsonObject{{QStringLiteral("name"), QStringLiteral("disk")},
                                                                 {QStringLiteral("type"), QStringLiteral("local")},
                                                                 {QStringLiteral("parameters"), QJsonObject()}});
        QTemporaryDir here;
        QTemporaryDir elsewhere;
        QVERIFY(here.isValid() && elsewhere.isValid());
        // Unmounted before the folders go, so that they can be removed.
        auto unmountAll = qScopeGuard([] { RcloneServer::shared().call(QStringLiteral("mount/unmountall")); });
        QList<qint64> ids;
        // Two rows that differ only in host and mount point. Afterwards ids.at(0) is the selected
        // connection's mount and ids.at(1) the one for a host that is not selected.
        for (const auto& [key, point] : {std::pair{core().connections().selectedConnectionInfo(), here.path()},
                                         std::pair{QStringLiteral("http://127.0.0.1:9_(linux)"), elsewhere.path()}}) {
            Mount mount;
            mount.rcloneInfo = key;
            // A remote of type "local": rclone lists its mounts under its own name.
            mount.remoteName = QStringLiteral("disk");
            // For a remote of type "local" the path is the absolute one on disk, so it starts with
            // the folder behind "left".
            mount.remotePath = rclone.folder("left") + QStringLiteral("/inside");
            mount.mountPoint = point;
            mount.mountCmdType = QStringLiteral("mount");
            mount.autoMount = qint64(1);
            ids.append(awaitTask(Mount::insert(mount)));
        }
        Preferences::store().setValue(QStringLiteral("tray_already_warned"), true);
        m_timing.trayMs = 10;
        m_timing.autoMountMs = 50;
        m_timing.autoMountStepMs = 10;
        MainPage* page = nullptr;
        auto frame = makePage(&page);

        QTRY_COMPARE_WITH_TIMEOUT(awaitTask(Mount::getMount(ids.at(0)))->status.value(), QStringLiteral("mounted"), kWaitMs);
        QFile through(here.path() + QStringLiteral("/auto.txt"));
        QVERIFY(through.open(QIODevice::ReadOnly));
        QCOMPARE(through.readAll(), QByteArray("mounted at start"));
        const QJsonArray listed = rclone.call(QStringLiteral("mount/listmounts")).value(QStringLiteral("mountPoints")).toArray();
        QCOMPARE(listed.size(), 1);
        // Still the status it was saved with: the row of the other host was not tried at all,
        // which a failed attempt could not be told from by the mount list alone.
        QCOMPARE(awaitTask(Mount::getMount(ids.at(1)))->status.value(), QStringLiteral("configured"));
        // The tray is rebuilt a moment after the mount.
        const QString key = QStringLiteral("mount-remote-") + QString::number(ids.at(0));
        // The item is looked up again on each try because the rebuilt tray has new items, and
        // checked for null before its tick is read.
        QTRY_VERIFY_WITH_TIMEOUT(m_context->tray().findItemByKey(key) && m_context->tray().findItemByKey(key)->checked,
                                 kWaitMs);
        rclone.printOutputIfFailed();
    }

    void updateCheckDue_data()
    {
        QTest::addColumn<qint64>("minutesAgo");
        QTest::addColumn<bool>("due");
        // The limit of 30 days is inclusive: 29 days and 23 hours are 43140 minutes and not yet
        // due, 43200 minutes are. A date in the future, as after a clock was set back, is not due
        // either.
        QTest::newRow("29 days 23 hours") << qint64((29 * 24 + 23) * 60) << false;
        QTest::newRow("30 days") << qint64(30 * 24 * 60) << true;
        QTest::newRow("a year") << qint64(365 * 24 * 60) << true;
        QTest::newRow("in the future") << qint64(-10 * 24 * 60) << false;
    }
    void updateCheckDue()
    {
        QFETCH(qint64, minutesAgo);
        QFETCH(bool, due);
        const QDateTime now = QDateTime::currentDateTime();
        // The present time is passed in, so the limit can be tested to the minute without the real
        // clock moving in between.
        QCOMPARE(MainPage::isUpdateCheckDue(now.addSecs(-minutesAgo * 60), now), due);
    }

    void updateCheckStoresTheDateOnlyAfterASuccess_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("succeeds");
        QTest::addColumn<bool>("checked");
        // A stored text that is no date counts like no date at all: the check runs, and its
        // success replaces the text. A failed check leaves the stored value, so the next start
        // tries again.
        QTest::newRow("never checked") << QString() << true << true;
        QTest::newRow("not a date") << QStringLiteral("yesterday") << true << true;
        QTest::newRow("check fails") << QString() << false << true;
        QTest::newRow("checked last week") << QDateTime::currentDateTime().addDays(-7).toString(Qt::ISODateWithMs) << true << false;
    }
    void updateCheckStoresTheDateOnlyAfterASuccess()
    {
        QFETCH(QString, stored);
        QFETCH(bool, succeeds);
        QFETCH(bool, checked);
        if (!stored.isEmpty())
            Preferences::store().setValue(QStringLiteral("lastUpdateCheck"), stored);
        int calls = 0;
        m_context->shellServices().checkForUpdates = [&calls, succeeds]() -> QCoro::Task<bool> {
            ++calls;
            co_return succeeds;
        };
        MainPage* page = nullptr;
        auto frame = makePage(&page);
        // Called directly. The page's own delayed check is an hour away, so the counter holds this
        // one call only.
        awaitTask(page->checkForMonthlyUpdate());
        QCOMPARE(calls, checked ? 1 : 0);
        const QString after = Preferences::store().value(QStringLiteral("lastUpdateCheck")).toString();
        // A success stores the present time, which is checked to lie less than 60 seconds back. In
        // the other rows the stored value has to be exactly what it was, including nothing.
        if (checked && succeeds)
            QVERIFY(QDateTime::fromString(after, Qt::ISODateWithMs).secsTo(QDateTime::currentDateTime()) < 60);
        else
            QCOMPARE(after, stored);
        if (stored == QStringLiteral("yesterday"))
            QVERIFY(logContains(QStringLiteral("Failed to parse last update check date: ")));
    }

    // ---- Notifications and details --------------------------------------------------------

    void formatBytes_data()
    {
        QTest::addColumn<qint64>("count");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << qint64(0) << QStringLiteral("0 B");
        QTest::newRow("one") << qint64(1) << QStringLiteral("1.00 B");
        QTest::newRow("512") << qint64(512) << QStringLiteral("512.00 B");
        QTest::newRow("1024") << qint64(1024) << QStringLiteral("1.00 KB");
        QTest::newRow("1536") << qint64(1536) << QStringLiteral("1.50 KB");
        // The unit is chosen before rounding: 1048575 is below 1024 * 1024, so it stays in KB, and
        // 1023.999 then rounds to 1024.00.
        QTest::newRow("just below a MB") << qint64(1048575) << QStringLiteral("1024.00 KB");
        QTest::newRow("1 MB") << qint64(1048576) << QStringLiteral("1.00 MB");
        // 10^12 divided by 1024^3 is 931.32, so the steps are of 1024 and not of 1000.
        QTest::newRow("10^12") << qint64(1000000000000) << QStringLiteral("931.32 GB");
        // TB is the largest unit, so from here on the number grows instead: 2^50 bytes are 1024
        // TB.
        QTest::newRow("1 PiB stays in TB") << (qint64(1) << 50) << QStringLiteral("1024.00 TB");
        // The unit goes by the size without its sign: 1536 / 1024 = 1.5, and the minus is put in
        // front.
        QTest::newRow("negative") << qint64(-1536) << QStringLiteral("-1.50 KB");
    }
    void formatBytes()
    {
        QFETCH(qint64, count);
        QFETCH(QString, text);
        QCOMPARE(MainPage::formatBytes(count), text);
    }

    void notificationActionOpensDetails_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("payload");
        QTest::addColumn<QString>("expected");  // "details", "not found" or "nothing"
        QTest::addColumn<QString>("lock");      // "" (not locked), "refused" or "unlocked"
        QTest::newRow("see details") << QStringLiteral("syncDetails") << QStringLiteral("job/5") << QStringLiteral("details") << QString();
        // A notification's button can send the group's id itself as the action; action and payload
        // are then equal and lead to the same details.
        QTest::newRow("action named by the group") << QStringLiteral("job/5") << QStringLiteral("job/5") << QStringLiteral("details") << QString();
        QTest::newRow("body click") << QStringLiteral("default") << QStringLiteral("job/5") << QStringLiteral("nothing") << QString();
        QTest::newRow("no action") << QString() << QStringLiteral("job/5") << QStringLiteral("nothing") << QString();
        QTest::newRow("no payload") << QStringLiteral("syncDetails") << QString() << QStringLiteral("nothing") << QString();
        // The group job/6 is in the database but under another session, so it must not be found;
        // job/99 has no row at all. Both show the same message.
        QTest::newRow("group of an earlier run") << QStringLiteral("syncDetails") << QStringLiteral("job/6") << QStringLiteral("not found") << QString();
        QTest::newRow("unknown group") << QStringLiteral("syncDetails") << QStringLiteral("job/99") << QStringLiteral("not found") << QString();
        // A locked app shows nothing before the unlock prompt succeeded.
        QTest::newRow("locked, tray message, unlock refused") << QStringLiteral("syncDetails") << QStringLiteral("job/5") << QStringLiteral("nothing") << QStringLiteral("refused");
        QTest::newRow("locked, notification, unlock refused") << QStringLiteral("job/5") << QStringLiteral("job/5") << QStringLiteral("nothing") << QStringLiteral("refused");
        QTest::newRow("locked, unlocked") << QStringLiteral("syncDetails") << QStringLiteral("job/5") << QStringLiteral("details") << QStringLiteral("unlocked");
    }
    void notificationActionOpensDetails()
    {
        QFETCH(QString, action);
        QFETCH(QString, payload);
        QFETCH(QString, expected);
        QFETCH(QString, lock);

        // Belongs to the running session, which makes it findable. The destination path is left
        // out on purpose: it is shown as "right:" with nothing after the colon.
        DbJobGroupInfo group;
        group.sessionId = Global::sessionId();
        group.jobGroupIdString = QStringLiteral("job/5");
        group.srcRemote = QStringLiteral("left");
        group.srcPath = QStringLiteral("photos");
        group.dstRemote = QStringLiteral("right");
        group.jobGroupType = QStringLiteral("Copy");
        group.startTime = QStringLiteral("2024-03-05T14:07:09.250");
        group.totalBytes = qint64(1536);
        group.transfers = qint64(2);
        group.totalTransfers = qint64(3);
        group.transferTime = 1.5;
        group.errors = qint64(1);
        DbTransferredItem ok;
        ok.name = QStringLiteral("a.jpg");
        ok.size = qint64(1048576);
        // The two times are written in different zones: 16:07:10 at +02:00 is 14:07:10 in UTC, one
        // second after the start at 14:07:09.
        ok.started_at = QStringLiteral("2024-03-05T14:07:09Z");
        ok.completed_at = QStringLiteral("2024-03-05T16:07:10+02:00");
        // The failed item has neither a size nor an end time; the table shows "0 B" and "N/A" for
        // them.
        DbTransferredItem failed;
        failed.name = QStringLiteral("b.jpg");
        failed.error = QStringLiteral("permission denied");
        failed.started_at = QStringLiteral("2024-03-05T14:07:11Z");
        awaitTask(DbJobGroupInfo::storeWithItems(group, {ok, failed}));
        // A copy that differs in session and id only, so nothing but the session can be the reason
        // that it is not found.
        DbJobGroupInfo earlier = group;
        earlier.sessionId = QStringLiteral("earlier1");
        earlier.jobGroupIdString = QStringLiteral("job/6");
        awaitTask(DbJobGroupInfo::insert(earlier));

        MainPage* page = nullptr;
        auto frame = makePage(&page);
        int prompts = 0;
        if (!lock.isEmpty()) {
            // Locked after the page is made and before the action arrives. The counter shows that
            // the prompt is asked once, and not at all when the app is not locked.
            core().appLock().start(true);
            core().appLock().setPrompt([&prompts, unlock = lock == QLatin1String("unlocked")] {
                ++prompts;
                return promptAnswer(unlock);
            });
        }
        // Two ways lead to the same reaction: a click on the tray message, which carries only the
        // payload, and a notification's response with payload and action. The row without a
        // payload takes the second way.
        if (action == QStringLiteral("syncDetails") && !payload.isEmpty())
            core().notifications().deliverFallbackClick(payload);  // the tray message's click
        else
            Q_EMIT core().notifications().notificationResponse({payload, action});

        auto detailsDialog = []() -> QDialog* {
            for (QDialog* dialog : dlgutil::openDialogs()) {
                if (dialog->objectName() == QStringLiteral("jobGroupInfoDialog"))
                    return dialog;
            }
            return nullptr;
        };
        if (expected == QStringLiteral("nothing")) {
            // Nothing must open, so there is nothing to wait for; 300 ms give a wrongly opened
            // dialog time to appear. A refused unlock still counts one prompt.
            QTest::qWait(300);
            QVERIFY(!detailsDialog());
            QCOMPARE(prompts, lock.isEmpty() ? 0 : 1);
            return;
        }
        QTRY_VERIFY_WITH_TIMEOUT(detailsDialog(), kWaitMs);
        QCOMPARE(prompts, lock.isEmpty() ? 0 : 1);
        QDialog* dialog = detailsDialog();
        if (expected == QStringLiteral("not found")) {
            QVERIFY(buttonWithText(dialog, QStringLiteral("Close")));
            QVERIFY(!dialog->findChild<QWidget*>(QStringLiteral("jobGroupDetails")));
            // Any label may carry the message, so the results are combined; the details widget
            // must be absent at the same time.
            bool saysNotFound = false;
            for (QLabel* label : dialog->findChildren<QLabel*>())
                saysNotFound |= label->text() == QStringLiteral("Job group information not found");
            QVERIFY(saysNotFound);
            return;
        }
        QCOMPARE(rowValue(dialog, QStringLiteral("jobGroupID")), QStringLiteral("job/5"));
        QCOMPARE(rowValue(dialog, QStringLiteral("jobType")), QStringLiteral("Copy"));
        QCOMPARE(rowValue(dialog, QStringLiteral("source")), QStringLiteral("left:photos"));
        QCOMPARE(rowValue(dialog, QStringLiteral("destination")), QStringLiteral("right:"));
        QCOMPARE(rowValue(dialog, QStringLiteral("startTime")), QStringLiteral("3/5/2024 14:07:09"));
        // 1536 bytes in the form that formatBytes() is tested for.
        QCOMPARE(rowValue(dialog, QStringLiteral("totalSize")), QStringLiteral("1.50 KB"));
        QCOMPARE(rowValue(dialog, QStringLiteral("filesTransferred")), QStringLiteral("2 / 3"));
        QCOMPARE(rowValue(dialog, QStringLiteral("transferTime")), QStringLiteral("1.50s"));
        QCOMPARE(rowValue(dialog, QStringLiteral("errors")), QStringLiteral("1"));
        // A number of errors above zero is shown in red; detailsWithoutItemsOrValues() checks that
        // zero is not.
        QVERIFY(dialog->findChild<QWidget*>(QStringLiteral("errors"))->findChild<QLabel*>(QStringLiteral("value"))->styleSheet().contains(QStringLiteral("red")));

        QCOMPARE(dialog->findChild<QLabel*>(QStringLiteral("transferredItemsHeading"))->text(), QStringLiteral("Transferred Items (2)"));
        auto* table = dialog->findChild<QTableWidget*>(QStringLiteral("transferredItemsTable"));
        QCOMPARE(table->rowCount(), 2);
        QCOMPARE(table->item(0, 0)->text(), QStringLiteral("a.jpg"));
        QCOMPARE(table->item(0, 1)->text(), QStringLiteral("1.00 MB"));
        // Times with a zone show in UTC.
        QCOMPARE(table->item(0, 2)->text(), QStringLiteral("3/5/2024 14:07:09"));
        QCOMPARE(table->item(0, 3)->text(), QStringLiteral("3/5/2024 14:07:10"));
        // The tooltip is the bare name for an item that went well and has the error on a second
        // line for one that failed.
        QCOMPARE(table->item(0, 0)->toolTip(), QStringLiteral("a.jpg"));
        QCOMPARE(table->item(1, 0)->toolTip(), QStringLiteral("b.jpg\nError: permission denied"));
        QCOMPARE(table->item(1, 0)->foreground().color(), QColor(Qt::red));
        QCOMPARE(table->item(1, 3)->text(), QStringLiteral("N/A"));
        QCOMPARE(table->item(1, 1)->text(), QStringLiteral("0 B"));
    }

    void detailsWithoutItemsOrValues()
    {
        // Never stored: the dialog is opened directly with this record, so it has neither times
        // nor sizes nor counts, and its type is a word that is no job type.
        DbJobGroupInfo group;
        group.jobGroupIdString = QStringLiteral("job/8");
        group.jobGroupType = QStringLiteral("frobnicate");
        MainPage* page = nullptr;
        auto frame = makePage(&page);
        QDialog* dialog = page->showJobGroupInfoDialog(page, group, QList<DbTransferredItem>());
        // An unknown type is shown as "None" and not as the stored word. Absent times read "N/A",
        // while absent sizes and counts read as zero.
        QCOMPARE(rowValue(dialog, QStringLiteral("jobType")), QStringLiteral("None"));
        QCOMPARE(rowValue(dialog, QStringLiteral("startTime")), QStringLiteral("N/A"));
        QCOMPARE(rowValue(dialog, QStringLiteral("transferTime")), QStringLiteral("N/A"));
        QCOMPARE(rowValue(dialog, QStringLiteral("totalSize")), QStringLiteral("0 B"));
        QCOMPARE(rowValue(dialog, QStringLiteral("errors")), QStringLiteral("0"));
        QVERIFY(!dialog->findChild<QWidget*>(QStringLiteral("errors"))->findChild<QLabel*>(QStringLiteral("value"))->styleSheet().contains(QStringLiteral("red")));
        // For an empty list neither the heading nor the table is created, so there is no
        // "Transferred Items (0)".
        QVERIFY(!dialog->findChild<QLabel*>(QStringLiteral("transferredItemsHeading")));
        QVERIFY(!dialog->findChild<QTableWidget*>());
    }
};

// The moc include that follows is needed because a class with Q_OBJECT is defined in this source
// file and not in a header; without it the class's meta-object code would not be compiled in.
NIMBARA_TEST_MAIN(TestMainPage)
#include "tst_mainpage.moc"
