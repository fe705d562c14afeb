// The app lock on real widgets: the password prompt's texts and controls, wrong and right
// passwords, leaving, the reset of every stored value and the database file, the prompt
// before a hidden, locked main window is shown again, and the tray of an app started locked.
#include "awaittask.h"
#include "logsearch.h"
#include "recordedshellactions.h"
#include "temppreferences.h"

#include "connections/commclient.h"
#include "connections/commserver.h"
#include "db/database.h"
#include "platform/singleinstanceguard.h"
#include "db/databaseworker.h"
#include "settings/applock.h"
#include "settings/preferences.h"
#include "settings/securesharedpreferences.h"
#include "shell/appcontext.h"
#include "util/detachedtask.h"
#include "shell/shellwindows.h"
#include "shell/windowhelpers.h"
#include "shell/applockpassworddialog.h"
#include "kit/customfilledbutton.h"
#include "shell/nimbara.h"
#include "shell/traymenu.h"
#include "testmain.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

const QString kPassword = QStringLiteral("correct horse");

struct PromptResult {
    bool done = false;
    bool value = false;
};

QCoro::Task<void> track(QCoro::Task<bool> task, std::shared_ptr<PromptResult> result)
{
    result->value = co_await std::move(task);
    result->done = true;
}

QCoro::Task<void> markDone(QCoro::Task<void> task, std::shared_ptr<bool> done)
{
    co_await std::move(task);
    *done = true;
}

QDialog* openDialog(const QString& objectName)
{
    const auto widgets = QApplication::topLevelWidgets();
    for (QWidget* widget : widgets) {
        if (widget->objectName() == objectName && widget->isVisible())
            return qobject_cast<QDialog*>(widget);
    }
    return nullptr;
}

QStringList actionLabels(QWidget* dialog)
{
    QStringList labels;
    const auto buttons = dialog->findChildren<QAbstractButton*>();
    for (QAbstractButton* button : buttons)
        labels.append(button->text());
    return labels;
}

} // namespace

class TestAppLock : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init()
    {
        m_prefs = std::make_unique<TempPreferences>();
        CoreContext::Options options{.loadStoredJobGroups = false, .sessionBusNotifications = false};
        options.process.serverPort = 0;
        m_context = std::make_unique<AppContext>(options);
        // As the start finds App Lock on.
        lock().start(true);
        m_secure = &m_context->core().securePreferences();
        QVERIFY(m_secure->setBool(QStringLiteral("kvora.appLockEnabled"), true));
        QVERIFY(m_secure->setString(QStringLiteral("kvora.appLockPassword"), kPassword));
        m_exitCodes.clear();
        m_context->windows().setExitHandler([this](int code) { m_exitCodes.append(code); });
    }
    void cleanup()
    {
        m_secure = nullptr;
        m_context.reset();
        m_prefs.reset();
    }

    void promptShowsItsTextsAndControls()
    {
        AppLockPasswordDialog dialog(*m_secure, m_context->windows());
        auto* title = dialog.findChild<QLabel*>(QStringLiteral("dialogTitle"));
        QVERIFY(title);
        QCOMPARE(title->text(), QStringLiteral("Enter App Lock Password"));
        QCOMPARE(dialog.findChild<QLabel*>(QStringLiteral("appLockPasswordLabel"))->text(), QStringLiteral("Password"));
        auto* field = dialog.findChild<QLineEdit*>(QStringLiteral("appLockPassword"));
        QCOMPARE(field->echoMode(), QLineEdit::Password);
        QCOMPARE(actionLabels(&dialog), (QStringList{QStringLiteral("Reset App"), QStringLiteral("Exit"), QStringLiteral("Unlock")}));
        QVERIFY(dialog.errorText().isEmpty());
        dialog.open();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QTRY_VERIFY(field->hasFocus());
        // Escape does not dismiss it.
        QTest::keyClick(field, Qt::Key_Escape);
        QVERIFY(dialog.isVisible());
        QCOMPARE(dialog.result(), 0);
    }

    void wrongThenRightPasswordUnlocks_data()
    {
        QTest::addColumn<bool>("withEnter");
        QTest::newRow("Unlock button") << false;
        QTest::newRow("Enter in the field") << true;
    }
    void wrongThenRightPasswordUnlocks()
    {
        QFETCH(bool, withEnter);
        Nimbara root(*m_context);
        QSignalSpy opened(&root, &Nimbara::passwordPromptOpened);
        auto result = std::make_shared<PromptResult>();
        runDetached(track(root._promptForPassword(), result), QStringLiteral("The prompt"));
        AppLockPasswordDialog* dialog = root.passwordPrompt();
        QVERIFY(dialog);
        QVERIFY(root.isVisible());
        auto* field = dialog->findChild<QLineEdit*>(QStringLiteral("appLockPassword"));
        auto* unlock = dialog->findChild<CustomFilledButton*>(QStringLiteral("appLockUnlockButton"));
        auto submit = [&] {
            if (withEnter)
                QTest::keyClick(field, Qt::Key_Return);
            else
                unlock->click();
        };

        // Asked again while it shows, no second prompt opens: both get its answer.
        auto second = std::make_shared<PromptResult>();
        runDetached(track(root._promptForPassword(), second), QStringLiteral("The prompt asked again"));
        QCOMPARE(opened.size(), 1);

        QTest::keyClicks(field, QStringLiteral("correct hors"));
        submit();
        QCOMPARE(dialog->errorText(), QStringLiteral("Incorrect password"));
        QVERIFY(dialog->isVisible());
        // The key unlocks or says no, and never asks to reset.
        QCoreApplication::processEvents();
        QVERIFY(!openDialog(QStringLiteral("resetAppConfirmDialog")));
        QVERIFY(!result->done);
        QVERIFY(!dialog->isBusy());
        QVERIFY(unlock->isEnabled());

        field->clear();
        QTest::keyClicks(field, kPassword);
        submit();
        QTRY_VERIFY(result->done);
        QVERIFY(result->value);
        QTRY_VERIFY(second->done);
        QVERIFY(second->value);
        QCOMPARE(opened.size(), 1);
        QVERIFY(!lock().isLocked());
        QVERIFY(!root.isPromptShowing());
        QVERIFY(m_exitCodes.isEmpty());
        // Unlocked once, the lock is still on: the next prompt opens again.
        QVERIFY(lock().isEnabled());
    }

    void exitLeavesWithCodeZero()
    {
        Nimbara root(*m_context);
        auto result = std::make_shared<PromptResult>();
        runDetached(track(root._promptForPassword(), result), QStringLiteral("The prompt"));
        QVERIFY(root.passwordPrompt());
        root.passwordPrompt()->findChild<QPushButton*>(QStringLiteral("appLockExitButton"))->click();
        QTRY_VERIFY(result->done);
        QVERIFY(!result->value);
        QCOMPARE(m_exitCodes, QList<int>{0});
    }

    // A prompt destroyed without an answer counts as refused (the lock stays, the refusal's
    // exit runs) and no longer counts as showing: the next prompt opens and unlocks.
    void promptDestroyedUnansweredCanOpenAgain()
    {
        Nimbara root(*m_context);
        QSignalSpy opened(&root, &Nimbara::passwordPromptOpened);
        QTRY_COMPARE(opened.size(), 1);
        QPointer<AppLockPasswordDialog> first = root.passwordPrompt();
        QVERIFY(first);
        delete first;
        QTRY_VERIFY(!root.isPromptShowing());
        QVERIFY(lock().isLocked());
        QCOMPARE(m_exitCodes, QList<int>{0});

        auto result = std::make_shared<PromptResult>();
        runDetached(track(root._promptForPassword(), result), QStringLiteral("The prompt"));
        QCOMPARE(opened.size(), 2);
        AppLockPasswordDialog* again = root.passwordPrompt();
        QVERIFY(again);
        again->findChild<QLineEdit*>(QStringLiteral("appLockPassword"))->setText(kPassword);
        again->_verifyPassword();
        QTRY_VERIFY(result->done);
        QVERIFY(result->value);
        QVERIFY(!lock().isLocked());
    }

    // Nothing of the window shows while it is locked: from the start, and again after a
    // minimise, until the password is accepted. A minimise while the prompt shows is
    // answered by that prompt's password: no second prompt follows it.
    void contentIsHiddenWhileLocked()
    {
        Nimbara root(*m_context);
        root.show();
        QWidget* page = root.mainPage();
        QVERIFY(page);
        QVERIFY(!page->isVisible());
        QSignalSpy opened(&root, &Nimbara::passwordPromptOpened);
        QTRY_COMPARE(opened.size(), 1);
        QVERIFY(!page->isVisible());
        const auto unlock = [&root] {
            root.passwordPrompt()->findChild<QLineEdit*>(QStringLiteral("appLockPassword"))->setText(kPassword);
            root.passwordPrompt()->_verifyPassword();
        };
        // Each state change as the window system reports it too.
        const auto setState = [&root](Qt::WindowState state) {
            root.setWindowState(state);
            QCoreApplication::processEvents();
        };
        unlock();
        QTRY_VERIFY(!root.isPromptShowing());
        QVERIFY(page->isVisible());

        setState(Qt::WindowMinimized);
        QVERIFY(page->isHidden());
        setState(Qt::WindowNoState);
        root._handleRestoreLockCheck();
        QCOMPARE(opened.size(), 2);
        QVERIFY(page->isHidden());

        setState(Qt::WindowMinimized);
        setState(Qt::WindowNoState);
        root._handleRestoreLockCheck();
        QCOMPARE(opened.size(), 2);
        unlock();
        QTRY_VERIFY(!root.isPromptShowing());
        QVERIFY(!page->isHidden());
        root._handleRestoreLockCheck();
        QCOMPARE(opened.size(), 2);
    }

    void promptAfterFirstFrameWhenLockIsOn()
    {
        Nimbara root(*m_context);
        QSignalSpy opened(&root, &Nimbara::passwordPromptOpened);
        QTRY_COMPARE(opened.size(), 1);
        lock().setEnabled(false);
        QCOMPARE(awaitTask(root._promptForPassword()), true);
    }

    void restoreAfterMinimiseAsksOnce()
    {
        Nimbara root(*m_context);
        QSignalSpy opened(&root, &Nimbara::passwordPromptOpened);
        QTRY_COMPARE(opened.size(), 1);
        root.passwordPrompt()->findChild<QLineEdit*>(QStringLiteral("appLockPassword"))->setText(kPassword);
        root.passwordPrompt()->_verifyPassword();
        QTRY_VERIFY(!root.isPromptShowing());

        root.setWindowState(Qt::WindowMinimized);
        QVERIFY(root.minimisedWhileLocked());
        // Restore and focus both arrive; one prompt opens.
        root.setWindowState(Qt::WindowNoState);
        QEvent activation(QEvent::ActivationChange);
        QApplication::sendEvent(&root, &activation);
        root._handleRestoreLockCheck();
        QCOMPARE(opened.size(), 2);
        QVERIFY(!root.minimisedWhileLocked());
    }

    // Started with App Lock on, the app is locked while its first prompt shows: a tray entry
    // chosen then waits for that prompt (no second one opens) and, the prompt refused, opens,
    // mounts, quits and shows nothing, and no secondary window hears of it. Chosen again, it
    // waits for the password and then acts.
    void startedLockedTrayWaitsForTheUnlock_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("action");   // what the entry does once unlocked
        QTest::addColumn<bool>("showsAll");    // whether it tells the secondary windows to show
        QTest::newRow("show window") << "show-window" << "" << true;
        QTest::newRow("open") << "open-remote-drive" << "open drive" << false;
        QTest::newRow("new mount") << "mount-remote-new-mount" << "mount dialog" << false;
        QTest::newRow("mount") << "mount-remote-9" << "mount 9" << false;
        QTest::newRow("unmount") << "mount-remote-7" << "unmount 7" << false;
        QTest::newRow("unmount all") << "mount-remote-unmount-all" << "unmount all" << false;
        QTest::newRow("exit") << "exit-app" << "quit" << false;
    }
    void startedLockedTrayWaitsForTheUnlock()
    {
        QFETCH(QString, key);
        QFETCH(QString, action);
        QFETCH(bool, showsAll);
        QStringList calls;
        recordActions(m_context->shellServices(), calls);
        int secondaryShown = 0;
        const std::unique_ptr<CommClient> secondary = secondaryWindow(secondaryShown);
        QVERIFY(secondary);

        Nimbara root(*m_context);
        QSignalSpy opened(&root, &Nimbara::passwordPromptOpened);
        QTRY_COMPARE(opened.size(), 1);
        TrayMenu& tray = m_context->tray();
        awaitTask(tray.setupTray());
        const int id = tray.findItemByKey(key)->id;
        const auto choose = [&tray, id] {
            auto chosen = std::make_shared<bool>(false);
            runDetached(markDone(tray.onTrayMenuItemClick(id), chosen), QStringLiteral("The tray's entry"));
            return chosen;
        };

        const auto refused = choose();
        QCoreApplication::processEvents();
        QCOMPARE(opened.size(), 1);
        QVERIFY(!*refused);
        root.passwordPrompt()->findChild<QPushButton*>(QStringLiteral("appLockExitButton"))->click();
        QTRY_VERIFY(*refused);
        QCOMPARE(m_exitCodes, QList<int>{0});
        QVERIFY(everythingBroadcastArrived(*secondary));
        QCOMPARE(calls, QStringList());
        QCOMPARE(secondaryShown, 0);
        QVERIFY(lock().isLocked());
        QVERIFY(root.mainPage()->isHidden());

        const auto unlocked = choose();
        QTRY_COMPARE(opened.size(), 2);
        QVERIFY(!*unlocked);
        QCOMPARE(calls, QStringList());
        root.passwordPrompt()->findChild<QLineEdit*>(QStringLiteral("appLockPassword"))->setText(kPassword);
        root.passwordPrompt()->_verifyPassword();
        QTRY_VERIFY(*unlocked);
        QCOMPARE(calls, action.isEmpty() ? QStringList() : QStringList{action});
        if (showsAll)
            QTRY_COMPARE(secondaryShown, 1);
        QVERIFY(!root.mainPage()->isHidden());
        QCOMPARE(m_exitCodes, QList<int>{0});
    }

    // A second start of the application while the app, started locked, shows its prompt: it
    // waits for that prompt and, refused, shows no window and tells no secondary window
    // anything. A second start once more opens the prompt, and after the password the windows
    // show.
    void secondStartWaitsForTheUnlock()
    {
        QTemporaryDir home;
        QVERIFY(QDir(home.path()).mkpath(QStringLiteral("config/nimbara")));
        QVERIFY(QDir(home.path()).mkpath(QStringLiteral("run")));
        QFile::setPermissions(home.filePath(QStringLiteral("run")),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        int secondaryShown = 0;
        const std::unique_ptr<CommClient> secondary = secondaryWindow(secondaryShown);
        QVERIFY(secondary);
        // This process is the configuration's main window, as the second start finds it.
        SingleInstanceGuard guard(
            SingleInstanceGuard::lockPathFor(home.filePath(QStringLiteral("config/nimbara/nimbara.ini"))));
        QVERIFY(guard.isFirstInstance());
        QVERIFY(guard.recordServerPort(m_context->core().commServer()->port()));
        Nimbara root(*m_context);
        QSignalSpy opened(&root, &Nimbara::passwordPromptOpened);
        QTRY_COMPARE(opened.size(), 1);

        Global::logger()->clear();
        QCOMPARE(runSecondStart(home.path()), 0);
        QTRY_VERIFY(logContains(QStringLiteral("Activate app")));
        QCOMPARE(opened.size(), 1);
        root.passwordPrompt()->findChild<QPushButton*>(QStringLiteral("appLockExitButton"))->click();
        QTRY_COMPARE(m_exitCodes, QList<int>{0});
        QVERIFY(everythingBroadcastArrived(*secondary));
        QCOMPARE(secondaryShown, 0);
        QVERIFY(root.mainPage()->isHidden());
        QVERIFY(lock().isLocked());

        QCOMPARE(runSecondStart(home.path()), 0);
        QTRY_COMPARE(opened.size(), 2);
        QVERIFY(everythingBroadcastArrived(*secondary));
        QCOMPARE(secondaryShown, 0);
        root.passwordPrompt()->findChild<QLineEdit*>(QStringLiteral("appLockPassword"))->setText(kPassword);
        root.passwordPrompt()->_verifyPassword();
        QTRY_COMPARE(secondaryShown, 1);
        QVERIFY(root.isVisible());
        QVERIFY(!root.mainPage()->isHidden());
        QCOMPARE(m_exitCodes, QList<int>{0});
    }

    void hiddenLockedWindowAsksBeforeShowing_data()
    {
        QTest::addColumn<bool>("viaTray");
        QTest::newRow("showMainWindow") << false;
        QTest::newRow("tray Show Window") << true;
    }
    void hiddenLockedWindowAsksBeforeShowing()
    {
        QFETCH(bool, viaTray);
        Preferences::store().setValue(QStringLiteral("tray_already_warned"), true);
        m_context->windows().setSystemTrayAvailable(true);
        Nimbara root(*m_context);
        QSignalSpy opened(&root, &Nimbara::passwordPromptOpened);
        QTRY_COMPARE(opened.size(), 1);
        root.passwordPrompt()->findChild<QLineEdit*>(QStringLiteral("appLockPassword"))->setText(kPassword);
        root.passwordPrompt()->_verifyPassword();
        QTRY_VERIFY(!root.isPromptShowing());

        // The close button hides the window to the tray and locks it.
        root.close();
        QTRY_VERIFY(!root.isVisible());
        QVERIFY(lock().isLocked());

        TrayMenu& tray = m_context->tray();
        std::optional<TrayMenuItem> show = tray.findItemByKey(TrayMenu::kShowWindow);
        QVERIFY(show);
        if (viaTray)
            runDetached(tray.onTrayMenuItemClick(show->id), QStringLiteral("The tray's Show Window"));
        else
            runDetached(windowhelpers::showMainWindow(lock(), m_context->windows()), QStringLiteral("Showing the main window"));
        QTRY_COMPARE(opened.size(), 2);
        // The prompt shows the window under it; leaving ends the process, nothing more shows.
        root.passwordPrompt()->findChild<QPushButton*>(QStringLiteral("appLockExitButton"))->click();
        QTRY_COMPARE(m_exitCodes, QList<int>{0});
        QVERIFY(lock().isLocked());
    }

    void resetRemovesEverythingAndEnds()
    {
        QTemporaryDir databaseFolder;
        Preferences::store().setValue(QStringLiteral("kvora.databaseFolder"), databaseFolder.path());
        Preferences::store().setValue(QStringLiteral("panelCount"), 1);
        QVERIFY(m_secure->setString(QStringLiteral("connectionPassword.home"), QStringLiteral("pw")));
        // The database was used and closed again: the reset finds it through its folder setting.
        {
            DatabaseWorker used;
            awaitTask(Database::database());
        }
        const QString databaseFile = databaseFolder.filePath(Database::fileName());
        QVERIFY(QFile::exists(databaseFile));

        AppLockPasswordDialog dialog(*m_secure, m_context->windows());
        dialog.setResetExitDelay(50);
        dialog.open();
        dialog.findChild<QPushButton*>(QStringLiteral("appLockResetButton"))->click();
        QDialog* confirm = nullptr;
        QTRY_VERIFY((confirm = openDialog(QStringLiteral("resetAppConfirmDialog"))));
        QCOMPARE(confirm->findChild<QLabel*>(QStringLiteral("dialogTitle"))->text(), QStringLiteral("Reset Nimbara?"));
        QCOMPARE(confirm->findChild<QLabel*>(QStringLiteral("dialogText"))->text(),
                 QStringLiteral("Resetting will remove all preferences and app data created by Nimbara.\n\n"
                                "Your existing rclone configuration files remain untouched."));
        QCOMPARE(actionLabels(confirm), (QStringList{QStringLiteral("Cancel"), QStringLiteral("Reset")}));

        // Enter answers Cancel, even with the focus on Reset: nothing is reset.
        QWidget* reset = confirm->findChild<QWidget*>(QStringLiteral("dialogButton1"));
        reset->setFocus();
        QSignalSpy answered(confirm, &QDialog::finished);
        QTest::keyClick(reset, Qt::Key_Return);
        QCOMPARE(answered.size(), 1);
        QCOMPARE(answered.at(0).at(0).toInt(), 1);  // the first button
        QTRY_VERIFY(!openDialog(QStringLiteral("resetAppConfirmDialog")));
        QVERIFY(!dialog.isResetting());
        QVERIFY(QFile::exists(databaseFile));

        // So does the Cancel button.
        dialog.findChild<QPushButton*>(QStringLiteral("appLockResetButton"))->click();
        QTRY_VERIFY((confirm = openDialog(QStringLiteral("resetAppConfirmDialog"))));
        confirm->findChild<QAbstractButton*>(QStringLiteral("dialogButton0"))->click();
        QTRY_VERIFY(!openDialog(QStringLiteral("resetAppConfirmDialog")));
        QVERIFY(!dialog.isResetting());
        QVERIFY(QFile::exists(databaseFile));

        dialog.findChild<QPushButton*>(QStringLiteral("appLockResetButton"))->click();
        QTRY_VERIFY((confirm = openDialog(QStringLiteral("resetAppConfirmDialog"))));
        confirm->findChild<QAbstractButton*>(QStringLiteral("dialogButton1"))->click();
        QTRY_VERIFY(dialog.isResetting());
        // Every button is off while the reset runs.
        const auto buttons = dialog.findChildren<QAbstractButton*>();
        for (QAbstractButton* button : buttons)
            QVERIFY(!button->isEnabled());
        QTRY_COMPARE(m_exitCodes, QList<int>{0});

        QVERIFY(!QFile::exists(databaseFile));
        QVERIFY(Preferences::store().allKeys().isEmpty());
        QVERIFY(m_secure->getKeys().isEmpty());
        QVERIFY(!m_secure->getString(QStringLiteral("kvora.appLockPassword")));
    }

private:
    AppLock& lock() { return m_context->core().appLock(); }

    // A secondary window of this main window (its server started), counting the times it is
    // told to show itself.
    std::unique_ptr<CommClient> secondaryWindow(int& shown)
    {
        CommServer& server = *m_context->core().commServer();
        if (!server.isListening() && !server.start())
            return nullptr;
        auto client = std::make_unique<CommClient>(1, QHostAddress(QHostAddress::LocalHost), server.port(),
                                                   QCoreApplication::applicationPid());
        client->setExitHandler([](int) {});
        client->setShowWindowHandler([&shown] { ++shown; });
        QSignalSpy authenticated(&server, &CommServer::clientAuthenticated);
        if (!awaitTask(client->connect(m_context->core().windowProcess().commClientAuthKey))
            || !authenticated.wait(10000))
            return nullptr;
        return client;
    }

    // Whatever the main window broadcast so far has reached `secondary`: a notice sent after it
    // has.
    bool everythingBroadcastArrived(CommClient& secondary)
    {
        QSignalSpy notices(&secondary, &CommClient::noticeReceived);
        m_context->core().commServer()->broadcastNotice(QStringLiteral("marker"));
        return notices.wait(10000);
    }

    // The application started again with the configuration in `home`: it hands over to the
    // main window and ends. Gives its exit code.
    static int runSecondStart(const QString& home)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), home);
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/config"));
        env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/data"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home + QStringLiteral("/run"));
        env.insert(QStringLiteral("PATH"), home + QStringLiteral("/empty-bin"));
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=") + home + QStringLiteral("/no-bus"));
        QProcess start;
        start.setProcessEnvironment(env);
        start.setProgram(QStringLiteral(NIMBARA_APP_BINARY));
        start.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        start.start();
        // The event loop runs meanwhile: this process's server answers the second start.
        if (!QTest::qWaitFor([&start] { return start.state() == QProcess::NotRunning; }, 30000)) {
            start.kill();
            start.waitForFinished(5000);
            return -1;
        }
        return start.exitStatus() == QProcess::NormalExit ? start.exitCode() : -2;
    }

    std::unique_ptr<TempPreferences> m_prefs;
    std::unique_ptr<AppContext> m_context;
    SecureSharedPreferences* m_secure = nullptr;
    QList<int> m_exitCodes;
};

NIMBARA_TEST_MAIN(TestAppLock)
#include "tst_applock.moc"
