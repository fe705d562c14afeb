// The app lock on real widgets: the password prompt's texts and controls, wrong and right
// passwords, leaving, the reset of every stored value and the database file, and the
// prompt before a hidden, locked main window is shown again.
#include "awaittask.h"
#include "temppreferences.h"

#include "db/database.h"
#include "util/global.h"
#include "util/preferences.h"
#include "util/securesharedpreferences.h"
#include "util/shellservices.h"
#include "util/windowhelpers.h"
#include "view/applockpassworddialog.h"
#include "view/components/customfilledbutton.h"
#include "view/nimbara.h"
#include "view/tray/traymenu.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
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
        m_secure = std::make_unique<SecureSharedPreferences>();
        Global::resetForTests();
        windowhelpers::resetForTests();
        ShellServices::resetForTests();
        Global::securePreferences = m_secure.get();
        QVERIFY(m_secure->setBool(QStringLiteral("kvora.appLockEnabled"), true));
        QVERIFY(m_secure->setString(QStringLiteral("kvora.appLockPassword"), kPassword));
        Global::appLockEnabled = true;
        m_exitCodes.clear();
        windowhelpers::setExitHandler([this](int code) { m_exitCodes.append(code); });
    }
    void cleanup()
    {
        awaitTask(Database::forgetForTests());
        Global::resetForTests();
        windowhelpers::resetForTests();
        m_secure.reset();
        m_prefs.reset();
    }

    void promptShowsItsTextsAndControls()
    {
        AppLockPasswordDialog dialog;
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
        Global::appLocked = true;
        Nimbara root;
        auto result = std::make_shared<PromptResult>();
        track(root._promptForPassword(), result);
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
        QVERIFY(!result->done);
        QVERIFY(!dialog->isBusy());
        QVERIFY(unlock->isEnabled());

        field->clear();
        QTest::keyClicks(field, kPassword);
        submit();
        QTRY_VERIFY(result->done);
        QVERIFY(result->value);
        QVERIFY(!Global::appLocked);
        QVERIFY(!root.isPromptShowing());
        QVERIFY(m_exitCodes.isEmpty());
        // Unlocked once, the lock is still on: the next prompt opens again.
        QVERIFY(Global::appLockEnabled);
    }

    void exitLeavesWithCodeZero()
    {
        Nimbara root;
        auto result = std::make_shared<PromptResult>();
        track(root._promptForPassword(), result);
        QVERIFY(root.passwordPrompt());
        root.passwordPrompt()->findChild<QPushButton*>(QStringLiteral("appLockExitButton"))->click();
        QTRY_VERIFY(result->done);
        QVERIFY(!result->value);
        QCOMPARE(m_exitCodes, QList<int>{0});
    }

    void promptAfterFirstFrameWhenLockIsOn()
    {
        Nimbara root;
        QSignalSpy opened(&root, &Nimbara::passwordPromptOpened);
        QTRY_COMPARE(opened.size(), 1);
        Global::appLockEnabled = false;
        QCOMPARE(awaitTask(root._promptForPassword()), true);
    }

    void restoreAfterMinimiseAsksOnce()
    {
        Nimbara root;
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
        Global::serverPort = 0;
        Nimbara root;
        QSignalSpy opened(&root, &Nimbara::passwordPromptOpened);
        QTRY_COMPARE(opened.size(), 1);
        root.passwordPrompt()->findChild<QLineEdit*>(QStringLiteral("appLockPassword"))->setText(kPassword);
        root.passwordPrompt()->_verifyPassword();
        QTRY_VERIFY(!root.isPromptShowing());

        // The close button hides the window to the tray and locks it.
        root.close();
        QTRY_VERIFY(!root.isVisible());
        QVERIFY(Global::appLocked);

        TrayMenu& tray = TrayMenu::instance();
        std::optional<TrayMenuItem> show = tray.findItemByKey(TrayMenu::kShowWindow);
        QVERIFY(show);
        if (viaTray)
            tray.onTrayMenuItemClick(show->id);
        else
            windowhelpers::showMainWindow();
        QTRY_COMPARE(opened.size(), 2);
        // The prompt shows the window under it; leaving ends the process, nothing more shows.
        root.passwordPrompt()->findChild<QPushButton*>(QStringLiteral("appLockExitButton"))->click();
        QTRY_COMPARE(m_exitCodes, QList<int>{0});
        QVERIFY(Global::appLocked);
    }

    void resetRemovesEverythingAndEnds()
    {
        QTemporaryDir databaseFolder;
        Preferences::store().setValue(QStringLiteral("kvora.databaseFolder"), databaseFolder.path());
        Preferences::store().setValue(QStringLiteral("panelCount"), 1);
        QVERIFY(m_secure->setString(QStringLiteral("connectionPassword.home"), QStringLiteral("pw")));
        // The database was used and closed again: the reset finds it through its folder setting.
        awaitTask(Database::database());
        awaitTask(Database::forgetForTests());
        const QString databaseFile = databaseFolder.filePath(Database::fileName());
        QVERIFY(QFile::exists(databaseFile));

        AppLockPasswordDialog dialog;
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

        // Cancel changes nothing.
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
    std::unique_ptr<TempPreferences> m_prefs;
    std::unique_ptr<SecureSharedPreferences> m_secure;
    QList<int> m_exitCodes;
};

QTEST_MAIN(TestAppLock)
#include "tst_applock.moc"
