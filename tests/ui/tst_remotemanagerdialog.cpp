// The remote manager over the shared rclone's remotes: views, the stored view, reloads, the
// NAS button, and opening a remote.
#include "remotes/remotemanagerdialog.h"

#include "awaittask.h"
#include "dialogs.h"
#include "rcloneconnection.h"
#include "temppreferences.h"

#include "explorer/remotepanel.h"
#include "kit/customiconbutton.h"
#include "kit/custommainmenubutton.h"
#include "remotes/fetchremotelist.h"
#include "remotes/synologydiscoveryservice.h"
#include "settings/preferences.h"
#include "shell/appcontext.h"
#include "shell/shellservices.h"
#include "testmain.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

// These tests drive the remote manager dialog against one real rclone server that the whole run
// shares. Each test gets its own temporary preferences and application context, writes its remotes
// straight to the server, and then opens the dialog, which fetches the list itself. Because that
// fetch ends later, checks on the panels poll until the expected names appear. The dialog borrows
// the context, so dialogs have to be closed before the context goes.
class TestRemoteManagerDialog : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<TempPreferences> m_preferences;
    std::unique_ptr<AppContext> m_context;

    // The dialog has no parent widget, and one pass of the event loop handles what is already
    // queued. The remote list may still be loading on return, so callers wait for the names they
    // need.
    RemoteManagerDialog* open()
    {
        auto* dialog = RemoteManagerDialog::showDialog(nullptr, *m_context);
        QCoreApplication::processEvents();
        return dialog;
    }

    // Counts the reloads of the remote list: each one enters the loading state.
    int m_reloads = 0;

    // The names come in panel order, which the alphabetical check relies on. The panels are read
    // anew on every call, so a polling check sees the ones built after a reload.
    QStringList shownNames(RemoteManagerDialog* dialog) const
    {
        QStringList names;
        for (RemotePanel* panel : dialog->panels())
            names.append(panel->remoteItem().remoteName);
        return names;
    }

    // Panel counts are compared with this instead of a fixed number, since the shared server may
    // hold remotes of other tests.
    int registrySize() const { return int(m_context->core().remotes().remoteItemList().size()); }

    // This bypasses the application's own list, so it has to run before the dialog opens and
    // fetches. An alias to /tmp needs no network or account.
    static void addRemote(const QString& name)
    {
        RcloneServer::shared().call(QStringLiteral("config/create"),
                                    {{QStringLiteral("name"), name},
                                     {QStringLiteral("type"), QStringLiteral("alias")},
                                     {QStringLiteral("parameters"), QJsonObject{{QStringLiteral("remote"), QStringLiteral("/tmp")}}}});
    }

private Q_SLOTS:
    // When this check fails, Qt Test runs none of the test functions.
    void initTestCase() { QVERIFY(RcloneServer::shared().start()); }

    void init()
    {
        // The preferences are made before the context and released after it in cleanup, so the
        // context never outlives the store it works with.
        m_preferences = std::make_unique<TempPreferences>();
        m_context = std::make_unique<AppContext>(
            CoreContext::Options{.loadStoredJobGroups = false, .sessionBusNotifications = false});
        selectSharedRclone();
        m_reloads = 0;
        FetchRemoteList& remotes = m_context->core().remotes();
        // The signal also reports other state changes, so only the step into loading counts. The
        // connection ends with the context's list, and the next test starts from zero.
        connect(&remotes, &FetchRemoteList::changed, this, [this, &remotes] {
            if (remotes.state() == RemoteListState::loading)
                ++m_reloads;
        });
    }

    void cleanup()
    {
        // Open dialogs still refer to the context, so they have to go first.
        closeAllDialogs();
        m_context.reset();
        m_preferences.reset();
        RcloneServer::shared().printOutputIfFailed();
    }

    void theChosenViewIsRememberedAndEveryRemoteShown()
    {
        addRemote(QStringLiteral("alpha"));
        addRemote(QStringLiteral("beta"));
        RemoteManagerDialog* dialog = open();
        QCOMPARE(dialog->viewMode(), RemoteViewMode::grid);
        QTRY_VERIFY(shownNames(dialog).contains(QStringLiteral("beta")));
        QCOMPARE(dialog->panels().size(), registrySize());
        QVERIFY(shownNames(dialog).indexOf(QStringLiteral("alpha")) < shownNames(dialog).indexOf(QStringLiteral("beta")));
        for (RemotePanel* panel : dialog->panels()) {
            QCOMPARE(panel->viewMode(), RemoteViewMode::grid);
            QVERIFY(!panel->inExplorerPanel());
        }

        dialog->findChild<QToolButton*>(QStringLiteral("listViewButton"))->click();
        QCOMPARE(Preferences::store().value(QLatin1String(RemoteManagerDialog::kViewModeKey)).toInt(), 1);
        QTRY_VERIFY(dialog->findChild<QWidget*>(QStringLiteral("listHeader")));
        QTRY_COMPARE(dialog->panels().size(), registrySize());
        QCOMPARE(dialog->panels().first()->viewMode(), RemoteViewMode::list);
        dialog->reject();

        // The first dialog is closed by now, so the list view can only come from the stored value.
        RemoteManagerDialog* again = open();
        QCOMPARE(again->viewMode(), RemoteViewMode::list);
        QVERIFY(again->findChild<QToolButton*>(QStringLiteral("listViewButton"))->isChecked());
        again->reject();
        // Anything but 1 is the grid.
        Preferences::store().setValue(QLatin1String(RemoteManagerDialog::kViewModeKey), QStringLiteral("list"));
        QCOMPARE(RemoteManagerDialog::loadViewMode(), RemoteViewMode::grid);
    }

    void openingReloadsOnceAndRefreshAgain()
    {
        addRemote(QStringLiteral("alpha"));
        RemoteManagerDialog* dialog = open();
        QTRY_VERIFY(shownNames(dialog).contains(QStringLiteral("alpha")));
        // The polling check above passes as soon as alpha shows. The extra wait gives an unwanted
        // second reload time to be counted.
        QTest::qWait(200);
        QCOMPARE(m_reloads, 1);
        auto* refresh = dialog->findChild<CustomIconButton*>(QStringLiteral("refreshButton"));
        QTest::mouseClick(refresh, Qt::LeftButton);
        QTRY_COMPARE(m_reloads, 2);
    }

    void theListHasItsHeaderAndBottomStrip()
    {
        Preferences::store().setValue(QLatin1String(RemoteManagerDialog::kViewModeKey), 1);
        RemoteManagerDialog* dialog = open();
        QTRY_VERIFY(dialog->findChild<QWidget*>(QStringLiteral("listHeader")));
        QVERIFY(dialog->findChild<QWidget*>(QStringLiteral("listBottom")));
    }

    void theNasButtonFollowsTheDiscovery()
    {
        bool found = false;
        // The variable is captured by reference, so changing it later changes the answer the
        // dialog gets without replacing the hook.
        m_context->shellServices().nasDevicesFound = [&found] { return found; };
        RemoteManagerDialog* dialog = open();
        QVERIFY(!dialog->findChild<CustomMainMenuButton*>(QStringLiteral("detectedNasButton")));
        found = true;
        // The new answer matters only once the dialog asks again, which this signal brings about.
        // The next check does not wait, so the button has to appear while the signal is being
        // delivered.
        Q_EMIT m_context->core().nasDiscovery().discoveryFinished();
        QVERIFY(dialog->findChild<CustomMainMenuButton*>(QStringLiteral("detectedNasButton")));

        int offered = 0;
        m_context->shellServices().showSynologyNasDialog = [&offered](QWidget*) -> QCoro::Task<std::optional<NasOfferChoice>> {
            ++offered;
            co_return std::nullopt;
        };
        QTest::mouseClick(dialog->findChild<CustomMainMenuButton*>(QStringLiteral("detectedNasButton")), Qt::LeftButton);
        QTRY_COMPARE(offered, 1);
        // Closed without a choice: nothing stored.
        QVERIFY(!Preferences::store().contains(QStringLiteral("kvora.autoDetectSynologyNAS")));
    }

    void openClosesTheManager()
    {
        addRemote(QStringLiteral("alpha"));
        // Opening a remote may delete the dialog, and a plain pointer would then dangle. The last
        // check accepts both a deleted and a hidden dialog.
        QPointer<RemoteManagerDialog> dialog = open();
        QTRY_VERIFY(shownNames(dialog).contains(QStringLiteral("alpha")));
        dialog->panels().first()->open();
        QTRY_VERIFY(!dialog || !dialog->isVisible());
    }
};

NIMBARA_TEST_MAIN(TestRemoteManagerDialog)
#include "tst_remotemanagerdialog.moc"
