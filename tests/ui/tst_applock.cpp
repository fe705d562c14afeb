// The app lock on real widgets: the password prompt's texts and controls, wrong and right
// passwords, leaving, the reset of every stored value and the database file, and the
// prompt before a hidden, locked main window is shown again.
#include "awaittask.h"
#include "temppreferences.h"

#include "db/database.h"
#include "db/databaseworker.h"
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
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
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
        options.process.appLockEnabled = true;
        m_context = std::make_unique<AppContext>(options);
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
        process().appLocked = true;
        Nimbara root(*m_context);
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

        // A second prompt does not open while one is showing.
        QCOMPARE(awaitTask(root._promptForPassword()), false);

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
        QVERIFY(!process().appLocked);
        QVERIFY(!root.isPromptShowing());
        QVERIFY(m_exitCodes.isEmpty());
        // Unlocked once, the lock is still on: the next prompt opens again.
        QVERIFY(process().appLockEnabled);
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
        process().appLocked = true;
        Nimbara root(*m_context);
        QSignalSpy opened(&root, &Nimbara::passwordPromptOpened);
        QTRY_COMPARE(opened.size(), 1);
        QPointer<AppLockPasswordDialog> first = root.passwordPrompt();
        QVERIFY(first);
        delete first;
        QTRY_VERIFY(!root.isPromptShowing());
        QVERIFY(process().appLocked);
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
        QVERIFY(!process().appLocked);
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
        process().appLockEnabled = false;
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
        QVERIFY(process().appLocked);

        TrayMenu& tray = m_context->tray();
        std::optional<TrayMenuItem> show = tray.findItemByKey(TrayMenu::kShowWindow);
        QVERIFY(show);
        if (viaTray)
            runDetached(tray.onTrayMenuItemClick(show->id), QStringLiteral("The tray's Show Window"));
        else
            runDetached(windowhelpers::showMainWindow(process(), m_context->windows()), QStringLiteral("Showing the main window"));
        QTRY_COMPARE(opened.size(), 2);
        // The prompt shows the window under it; leaving ends the process, nothing more shows.
        root.passwordPrompt()->findChild<QPushButton*>(QStringLiteral("appLockExitButton"))->click();
        QTRY_COMPARE(m_exitCodes, QList<int>{0});
        QVERIFY(process().appLocked);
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
    WindowProcess& process() { return m_context->core().windowProcess(); }

    std::unique_ptr<TempPreferences> m_prefs;
    std::unique_ptr<AppContext> m_context;
    SecureSharedPreferences* m_secure = nullptr;
    QList<int> m_exitCodes;
};

NIMBARA_TEST_MAIN(TestAppLock)
#include "tst_applock.moc"
