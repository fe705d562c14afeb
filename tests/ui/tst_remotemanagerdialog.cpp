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

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

class TestRemoteManagerDialog : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<TempPreferences> m_preferences;
    std::unique_ptr<AppContext> m_context;

    RemoteManagerDialog* open()
    {
        auto* dialog = RemoteManagerDialog::showDialog(nullptr, *m_context);
        QCoreApplication::processEvents();
        return dialog;
    }

    // The requests for the remote list sent so far.
    int listRequests() const
    {
        int count = 0;
        for (const APICallLog& entry : m_context->core().callLog().state()) {
            if (entry.name.contains(QLatin1String("listremotes"), Qt::CaseInsensitive) ||
                entry.name == QLatin1String("fetchRemoteItems"))
                ++count;
        }
        return count;
    }

    static void addRemote(const QString& name)
    {
        RcloneServer::shared().call(QStringLiteral("config/create"),
                                    {{QStringLiteral("name"), name},
                                     {QStringLiteral("type"), QStringLiteral("alias")},
                                     {QStringLiteral("parameters"), QJsonObject{{QStringLiteral("remote"), QStringLiteral("/tmp")}}}});
    }

private Q_SLOTS:
    void initTestCase() { QVERIFY(RcloneServer::shared().start()); }

    void init()
    {
        m_preferences = std::make_unique<TempPreferences>();
        m_context = std::make_unique<AppContext>(
            CoreContext::Options{.loadStoredJobGroups = false, .sessionBusNotifications = false});
        selectSharedRclone();
    }

    void cleanup()
    {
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
        QTRY_COMPARE(dialog->panels().size(), 2);
        QStringList names;
        for (RemotePanel* panel : dialog->panels()) {
            QCOMPARE(panel->viewMode(), RemoteViewMode::grid);
            QVERIFY(!panel->inExplorerPanel());
            names.append(panel->remoteItem().remoteName);
        }
        QCOMPARE(names, (QStringList{QStringLiteral("alpha"), QStringLiteral("beta")}));

        dialog->findChild<QToolButton*>(QStringLiteral("listViewButton"))->click();
        QCOMPARE(Preferences::store().value(QLatin1String(RemoteManagerDialog::kViewModeKey)).toInt(), 1);
        QTRY_VERIFY(dialog->findChild<QWidget*>(QStringLiteral("listHeader")));
        QTRY_COMPARE(dialog->panels().size(), 2);
        QCOMPARE(dialog->panels().first()->viewMode(), RemoteViewMode::list);
        dialog->reject();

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
        QTRY_COMPARE(listRequests(), 1);
        QTRY_COMPARE(dialog->panels().size(), 1);
        QTest::qWait(200);
        QCOMPARE(listRequests(), 1);
        auto* refresh = dialog->findChild<CustomIconButton*>(QStringLiteral("refreshButton"));
        QTest::mouseClick(refresh, Qt::LeftButton);
        QTRY_COMPARE(listRequests(), 2);
    }

    void anEmptyListShowsOnlyItsFrame()
    {
        Preferences::store().setValue(QLatin1String(RemoteManagerDialog::kViewModeKey), 1);
        RemoteManagerDialog* dialog = open();
        QTRY_VERIFY(dialog->findChild<QWidget*>(QStringLiteral("listHeader")));
        QVERIFY(dialog->findChild<QWidget*>(QStringLiteral("listBottom")));
        QTest::qWait(300);
        QVERIFY(dialog->panels().isEmpty());
    }

    void theNasButtonFollowsTheDiscovery()
    {
        bool found = false;
        m_context->shellServices().nasDevicesFound = [&found] { return found; };
        RemoteManagerDialog* dialog = open();
        QVERIFY(!dialog->findChild<CustomMainMenuButton*>(QStringLiteral("detectedNasButton")));
        found = true;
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
        QPointer<RemoteManagerDialog> dialog = open();
        QTRY_COMPARE(dialog->panels().size(), 1);
        dialog->panels().first()->open();
        QTRY_VERIFY(!dialog || !dialog->isVisible());
    }
};

QTEST_MAIN(TestRemoteManagerDialog)
#include "tst_remotemanagerdialog.moc"
