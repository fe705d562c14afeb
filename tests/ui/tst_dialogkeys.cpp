// How dialogs answer the keyboard, on the offscreen platform: the message boxes open active
// with the focus on their confirming button, Enter presses it and Escape cancels, also when the
// window system hands the activation to a window they block; in a form, Enter in a field
// presses the confirming button and no other push button takes it, the focus starts in the
// first field that takes typing, and a field the user turns on takes the focus. The question
// about a lock of another machine is answered the same way.
#include "dialogs.h"
#include "temppreferences.h"

#include "kit/customdialog.h"
#include "kit/customfilledbutton.h"
#include "kit/dialogkeys.h"
#include "kit/dlgutil.h"
#include "kit/noticedialog.h"
#include "kit/qtlocalfiledialogs.h"
#include "platform/singleinstanceguard.h"
#include "settings/locationrow.h"
#include "settings/preferences.h"
#include "settings/settingscontroller.h"
#include "shell/appcontext.h"
#include "shell/windowhelpers.h"
#include "testmain.h"

#include <QApplication>
#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>

#include <memory>
#include <optional>

namespace {

enum class Box { message, choice, singleChoice, alert, networkError, notice };

// How a box comes to be over the application.
enum class Scene {
    afterBusy,     // a message right after the busy dialog closed, in a dialog in use
    trayNotice,    // the notice of the tray, over the main window
    networkError,  // a network error over the main window beside a dialog in use
    restartOffer,  // the offer to start the stopped embedded rclone again, over the main window
};

QAbstractButton* buttonWithText(QWidget* dialog, const QString& text)
{
    for (QAbstractButton* button : dialog->findChildren<QAbstractButton*>()) {
        if (button->text() == text)
            return button;
    }
    return nullptr;
}

} // namespace

class TestDialogKeys : public QObject {
    Q_OBJECT

private:
    QMainWindow m_window;
    std::unique_ptr<TempPreferences> m_preferences;
    std::unique_ptr<AppContext> m_context;

    // The main window holds the keyboard when a box opens, as it does when a box appears
    // after a request ends.
    void activateMainWindow()
    {
        m_window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&m_window));
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_window.resize(1200, 800);
        m_window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&m_window));
        m_preferences = std::make_unique<TempPreferences>();
        m_context = std::make_unique<AppContext>(
            CoreContext::Options{.loadStoredJobGroups = false, .sessionBusNotifications = false});
    }

    void cleanupTestCase()
    {
        m_context.reset();
        m_preferences.reset();
    }

    void cleanup()
    {
        rejectOpenDialogs();
        QTRY_VERIFY(dlgutil::openDialogs().isEmpty());
        QTest::qWait(1);
    }

    void messageBoxesTakeTheKeyboard_data()
    {
        QTest::addColumn<Box>("box");
        QTest::addColumn<QString>("confirm");
        QTest::addColumn<bool>("byEnter");
        for (bool byEnter : {true, false}) {
            const char* how = byEnter ? "Enter" : "Escape";
            QTest::addRow("message, %s", how) << Box::message << QStringLiteral("OK") << byEnter;
            QTest::addRow("choice of two, %s", how) << Box::choice << QStringLiteral("Delete") << byEnter;
            QTest::addRow("choice of one, %s", how) << Box::singleChoice << QStringLiteral("Restart") << byEnter;
            QTest::addRow("alert, %s", how) << Box::alert << QStringLiteral("Got it") << byEnter;
            QTest::addRow("network error, %s", how) << Box::networkError << QStringLiteral("OK") << byEnter;
            QTest::addRow("notice, %s", how) << Box::notice << QStringLiteral("Close") << byEnter;
        }
    }

    void messageBoxesTakeTheKeyboard()
    {
        QFETCH(Box, box);
        QFETCH(QString, confirm);
        QFETCH(bool, byEnter);
        activateMainWindow();

        auto pressed = std::make_shared<QString>();
        std::optional<QCoro::Task<bool>> choice;
        QPointer<QDialog> dialog;
        switch (box) {
        case Box::message:
            showMessageDialog(QStringLiteral("Connection Test"), QStringLiteral("Successfully connected"));
            break;
        case Box::choice:
            choice = showChoiceDialog(QStringLiteral("Delete"), QStringLiteral("Sure?"),
                                      {ButtonAction{QStringLiteral("Cancel"), [] { closeTopDialog(false); }},
                                       ButtonAction{QStringLiteral("Delete"), [] { closeTopDialog(true); }, true}});
            break;
        case Box::singleChoice:
            choice = showChoiceDialog(QStringLiteral("rclone"), QStringLiteral("Stopped"),
                                      {ButtonAction{QStringLiteral("Restart"), [] { closeTopDialog(true); }}}, true);
            break;
        case Box::alert:
            showAlertDialog(QStringLiteral("Got it"), QStringLiteral("Done"), &m_window, QStringLiteral("Alert"),
                            [pressed] { *pressed = QStringLiteral("alert"); });
            break;
        case Box::networkError:
            m_context->core().settings().updateShowNetworkErrorDialog(true);
            showNetworkErrorDialog(m_context->core().settings(), &m_window, QStringLiteral("No answer"));
            break;
        case Box::notice: {
            dialog = new NoticeDialog(&m_window, QStringLiteral("Notice"), new QLabel(QStringLiteral("Text")),
                                      QStringLiteral("Close"));
            dialog->open();
            break;
        }
        }
        if (!dialog)
            dialog = topDialog();
        QVERIFY(dialog);
        QAbstractButton* button = buttonWithText(dialog, confirm);
        QVERIFY(button);
        QCOMPARE(dialogkeys::confirmButton(dialog), button);
        bool accepted = false;
        connect(dialog, &QDialog::accepted, this, [&accepted] { accepted = true; });

        QTRY_COMPARE(QApplication::activeWindow(), static_cast<QWidget*>(dialog.data()));
        QTRY_VERIFY(button->hasFocus());
        QVERIFY(dialog->isAncestorOf(QApplication::focusWidget()));

        QTest::keyClick(QApplication::focusWidget(), byEnter ? Qt::Key_Return : Qt::Key_Escape);
        QTRY_VERIFY(!dialog || !dialog->isVisible());
        QCOMPARE(accepted, byEnter);
        if (box == Box::alert)
            QCOMPARE(*pressed, byEnter ? QStringLiteral("alert") : QString());
        if (choice)
            QCOMPARE(QCoro::waitFor(std::move(*choice)), byEnter);
    }

    // The question about a lock written on another machine names its holder; Enter takes
    // the lock over, Escape leaves it to its holder.
    void lockQuestionTakesOverOnlyOnEnter_data()
    {
        QTest::addColumn<bool>("byEnter");
        QTest::newRow("Enter") << true;
        QTest::newRow("Escape") << false;
    }
    void lockQuestionTakesOverOnlyOnEnter()
    {
        QFETCH(bool, byEnter);
        activateMainWindow();
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("nimbara.instance.lock"));
        {
            QFile lock(path);
            QVERIFY(lock.open(QIODevice::WriteOnly));
            lock.write("4242\nnimbara\nold-laptop\n5f0c0ffee5f0c0ffee5f0c0ffee5f0c0\nboot\n");
        }
        SingleInstanceGuard guard(path);
        QCOMPARE(guard.claim(), SingleInstanceGuard::Claim::heldElsewhere);
        auto asking = windowhelpers::askToTakeOverLock(&guard);
        QPointer<QDialog> box = topDialog();
        QVERIFY(box);
        QStringList shown;
        for (const QLabel* label : box->findChildren<QLabel*>())
            shown.append(label->text());
        QVERIFY2(shown.join(u' ').contains(QStringLiteral("4242")) && shown.join(u' ').contains(QStringLiteral("old-laptop")),
                 qPrintable(shown.join(u' ')));
        QTRY_COMPARE(QApplication::activeWindow(), static_cast<QWidget*>(box.data()));
        QTest::keyClick(QApplication::focusWidget(), byEnter ? Qt::Key_Return : Qt::Key_Escape);
        QCOMPARE(QCoro::waitFor(std::move(asking)),
                 byEnter ? SingleInstanceGuard::Claim::taken : SingleInstanceGuard::Claim::heldElsewhere);
        QCOMPARE(guard.holderProcess(), std::optional<qint64>(byEnter ? QCoreApplication::applicationPid() : 4242));
    }

    // The window system may hand the activation to a window a box blocks: the window manager
    // falls back to the window under the busy dialog that closed, or keeps the window the box
    // appeared over on its own, and Qt passes a blocked dialog's focus on to the window it
    // shares with the box. The box takes the keyboard back: it is the active window, its button
    // has the focus, and keys typed (which go to the focus window) answer it.
    void boxesKeepTheKeyboard_data()
    {
        QTest::addColumn<Scene>("scene");
        QTest::addColumn<QString>("confirm");
        QTest::addColumn<bool>("byEnter");
        for (bool byEnter : {true, false}) {
            const char* how = byEnter ? "Enter" : "Escape";
            QTest::addRow("message right after the busy dialog, %s", how) << Scene::afterBusy << "OK" << byEnter;
            QTest::addRow("notice of the tray, %s", how) << Scene::trayNotice << "OK" << byEnter;
            QTest::addRow("network error beside a dialog, %s", how) << Scene::networkError << "OK" << byEnter;
            QTest::addRow("restart offer after rclone stopped, %s", how)
                << Scene::restartOffer << "Restart Embedded Rclone" << byEnter;
        }
    }

    void boxesKeepTheKeyboard()
    {
        QFETCH(Scene, scene);
        QFETCH(QString, confirm);
        QFETCH(bool, byEnter);
        activateMainWindow();

        // The dialog the user works in, where there is one.
        QPointer<QDialog> inUse;
        const auto closeInUse = qScopeGuard([&inUse] {
            if (inUse)
                inUse->reject();
        });
        if (scene == Scene::afterBusy || scene == Scene::networkError) {
            inUse = new CustomDialog(QStringLiteral("Settings"), new QLabel(QStringLiteral("Embedded Rclone")),
                                     {new QPushButton(QStringLiteral("Close"))}, 25, &m_window);
            inUse->setAttribute(Qt::WA_DeleteOnClose);
            inUse->open();
            QTRY_COMPARE(QApplication::activeWindow(), static_cast<QWidget*>(inUse.data()));
        }
        std::optional<QCoro::Task<bool>> offer;
        std::optional<QCoro::Task<bool>> notice;
        switch (scene) {
        case Scene::afterBusy:
            showLoadingDialog();
            QTRY_VERIFY(topDialog() && QApplication::activeWindow() == topDialog());
            hideLoadingDialog();
            showMessageDialog(QStringLiteral("Success"), QStringLiteral("rclone has been started successfully"));
            break;
        case Scene::trayNotice:
            Preferences::store().remove(QStringLiteral("tray_already_warned"));
            notice = windowhelpers::trayNotice(&m_window, m_context->core());
            break;
        case Scene::networkError:
            m_context->core().settings().updateShowNetworkErrorDialog(true);
            showNetworkErrorDialog(m_context->core().settings(), &m_window, QStringLiteral("Status Code: 401"));
            break;
        case Scene::restartOffer:
            offer = showChoiceDialog(
                QStringLiteral("Embedded Rclone"), QStringLiteral("The embedded rclone stopped unexpectedly."),
                {ButtonAction{QStringLiteral("Restart Embedded Rclone"), [] { closeTopDialog(true); }}}, true);
            break;
        }
        QPointer<QDialog> box = scene == Scene::trayNotice ? visibleDialog(QStringLiteral("trayNoticeDialog")) : topDialog();
        QVERIFY(box);
        QAbstractButton* button = buttonWithText(box, confirm);
        QVERIFY(button);
        if (inUse && scene == Scene::afterBusy)
            QCOMPARE(box->parentWidget(), static_cast<QWidget*>(inUse.data()));  // in front of the dialog in use
        QTRY_COMPARE(QApplication::activeWindow(), static_cast<QWidget*>(box.data()));

        QWidget* beneath = inUse ? static_cast<QWidget*>(inUse.data()) : &m_window;
        QSignalSpy focusWindows(qApp, &QGuiApplication::focusWindowChanged);
        beneath->windowHandle()->requestActivate();
        QTRY_VERIFY(!focusWindows.isEmpty());
        QCOMPARE(focusWindows.first().first().value<QWindow*>(), beneath->windowHandle());

        QTRY_COMPARE(QApplication::activeWindow(), static_cast<QWidget*>(box.data()));
        QTRY_VERIFY(button->hasFocus());
        bool accepted = false;
        connect(box, &QDialog::accepted, this, [&accepted] { accepted = true; });
        QTest::keyClick(QGuiApplication::focusWindow(), byEnter ? Qt::Key_Return : Qt::Key_Escape);
        QTRY_VERIFY(!box || !box->isVisible());
        QCOMPARE(accepted, byEnter);
        if (offer)
            QCOMPARE(QCoro::waitFor(std::move(*offer)), byEnter);
        if (notice)
            QVERIFY(QCoro::waitFor(std::move(*notice)));
        if (inUse)
            QVERIFY(inUse->isVisible());
    }

    // The desktop's file pickers, made outside the kit's dialog classes, follow the same rules:
    // opened over the window of the view that asked, they keep the keyboard when the window
    // system activates the window beneath, and Escape, typed where keys go, cancels.
    void filePickersKeepTheKeyboard_data()
    {
        QTest::addColumn<bool>("fromSettings");
        QTest::newRow("a path in the settings") << true;
        QTest::newRow("files to upload") << false;
    }

    void filePickersKeepTheKeyboard()
    {
        QFETCH(bool, fromSettings);
        activateMainWindow();
        auto* page = new QWidget(&m_window);
        const auto removePage = qScopeGuard([page] { delete page; });
        QtLocalFileDialogs pickers;
        pickers.setContext(page);
        std::optional<QCoro::Task<QString>> path;
        std::optional<QCoro::Task<QStringList>> files;
        if (fromSettings)
            path = LocationRow::desktopPicker()(page, true, QDir::tempPath());
        else
            files = pickers.pickFiles(QDir::tempPath());
        QPointer<QFileDialog> picker;
        QTRY_VERIFY((picker = m_window.findChild<QFileDialog*>()) && picker->isVisible());
        QTRY_COMPARE(QApplication::activeWindow(), static_cast<QWidget*>(picker.data()));

        QSignalSpy focusWindows(qApp, &QGuiApplication::focusWindowChanged);
        m_window.windowHandle()->requestActivate();
        QTRY_VERIFY(!focusWindows.isEmpty());
        QTRY_COMPARE(QApplication::activeWindow(), static_cast<QWidget*>(picker.data()));
        QTest::keyClick(QGuiApplication::focusWindow(), Qt::Key_Escape);
        QTRY_VERIFY(!picker || !picker->isVisible());
        if (path)
            QCOMPARE(QCoro::waitFor(std::move(*path)), QString());
        if (files)
            QVERIFY(QCoro::waitFor(std::move(*files)).isEmpty());
    }

    // In a form, Enter in a field, on a check box or on another push button presses the
    // confirming button (a disabled one: nothing); a field that keeps Enter for itself does
    // not, and Space still presses the button that has the focus.
    void enterPressesTheConfirmingButtonOnly_data()
    {
        QTest::addColumn<QString>("focus");
        QTest::addColumn<bool>("confirmEnabled");
        QTest::addColumn<QString>("expected");
        QTest::newRow("text field") << "field" << true << "save";
        QTest::newRow("a toggle that has the focus") << "toggle" << true << "save";
        QTest::newRow("Cancel that has the focus") << "cancel" << true << "save";
        QTest::newRow("confirming button disabled") << "field" << false << "";
        QTest::newRow("field that keeps Enter") << "own" << true << "own";
    }

    void enterPressesTheConfirmingButtonOnly()
    {
        QFETCH(QString, focus);
        QFETCH(bool, confirmEnabled);
        QFETCH(QString, expected);
        activateMainWindow();

        QString pressed;
        auto* content = new QWidget;
        auto* layout = new QVBoxLayout(content);
        auto* field = new QLineEdit;
        auto* own = new QLineEdit;
        auto* toggle = new QPushButton(QStringLiteral("Show advanced options"));
        layout->addWidget(field);
        layout->addWidget(own);
        layout->addWidget(toggle);
        auto* cancel = new QPushButton(QStringLiteral("Cancel"));
        auto* save = new CustomFilledButton(QStringLiteral("Save"), [&pressed] { pressed = QStringLiteral("save"); },
                                            confirmEnabled);
        QPointer<CustomDialog> dialog = new CustomDialog(QStringLiteral("Form"), content, {cancel, save}, 25, &m_window);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialogkeys::setConfirmButton(dialog, save);
        dialogkeys::keepEnterIn(own);
        connect(toggle, &QPushButton::clicked, dialog, [&pressed] { pressed = QStringLiteral("toggle"); });
        connect(cancel, &QPushButton::clicked, dialog, [&pressed] { pressed = QStringLiteral("cancel"); });
        connect(own, &QLineEdit::returnPressed, dialog, [&pressed] { pressed = QStringLiteral("own"); });
        dialog->open();
        QTRY_COMPARE(QApplication::activeWindow(), static_cast<QWidget*>(dialog.data()));

        QWidget* target = focus == QLatin1String("field")    ? static_cast<QWidget*>(field)
                          : focus == QLatin1String("own")    ? static_cast<QWidget*>(own)
                          : focus == QLatin1String("toggle") ? static_cast<QWidget*>(toggle)
                                                             : static_cast<QWidget*>(cancel);
        target->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(target->hasFocus());
        QTest::keyClick(target, Qt::Key_Return);
        QCOMPARE(pressed, expected);
        QVERIFY(dialog && dialog->isVisible());

        // Space is how the focused button is pressed from the keyboard.
        if (focus == QLatin1String("toggle")) {
            QTest::keyClick(toggle, Qt::Key_Space);
            QCOMPARE(pressed, QStringLiteral("toggle"));
        }
        dialog->reject();
    }

    // A form's focus starts in its first field that can take typing now: a field before it
    // that is disabled or read-only, whatever its kind, is passed over.
    void firstFocusInAFieldThatTakesTyping_data()
    {
        QTest::addColumn<QString>("before");
        QTest::newRow("disabled line") << "disabled line";
        QTest::newRow("read-only line") << "read-only line";
        QTest::newRow("read-only spin box") << "read-only spin box";
        QTest::newRow("read-only text") << "read-only text";
        QTest::newRow("choice without typing") << "choice";
    }

    void firstFocusInAFieldThatTakesTyping()
    {
        QFETCH(QString, before);
        activateMainWindow();
        auto* content = new QWidget;
        auto* layout = new QVBoxLayout(content);
        QWidget* first = nullptr;
        if (before == QLatin1String("disabled line") || before == QLatin1String("read-only line")) {
            auto* line = new QLineEdit(QStringLiteral("10"));
            line->setEnabled(before != QLatin1String("disabled line"));
            line->setReadOnly(before == QLatin1String("read-only line"));
            first = line;
        } else if (before == QLatin1String("read-only spin box")) {
            auto* spin = new QSpinBox;
            spin->setReadOnly(true);
            first = spin;
        } else if (before == QLatin1String("read-only text")) {
            auto* text = new QPlainTextEdit(QStringLiteral("log"));
            text->setReadOnly(true);
            first = text;
        } else {
            auto* choice = new QComboBox;
            choice->addItems({QStringLiteral("one"), QStringLiteral("two")});
            first = choice;
        }
        layout->addWidget(first);
        auto* field = new QLineEdit;
        layout->addWidget(field);
        auto* ok = new QPushButton(QStringLiteral("OK"));
        QPointer<CustomDialog> dialog = new CustomDialog(QStringLiteral("Form"), content, {ok}, 25, &m_window);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->open();
        QTRY_COMPARE(QApplication::activeWindow(), static_cast<QWidget*>(dialog.data()));
        QTRY_VERIFY2(field->hasFocus(), qPrintable(QApplication::focusWidget() ? QString::fromLatin1(
                                                        QApplication::focusWidget()->metaObject()->className())
                                                                                : QStringLiteral("nothing")));
        typeAtFocus(QStringLiteral("ab"));
        QCOMPARE(field->text(), QStringLiteral("ab"));
        dialog->reject();
    }

    // A field that comes into view or becomes usable because the user turned something on takes
    // the focus, and typing goes there; a field that appears for another reason does not, nor
    // does turning a switch on that shows no field.
    void aFieldTurnedOnTakesTheFocus_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("takesFocus");
        QTest::newRow("a box that shows its field, clicked") << "shows, click" << true;
        QTest::newRow("a box that enables its field, clicked") << "enables, click" << true;
        QTest::newRow("a box that shows its field, by Space") << "shows, space" << true;
        QTest::newRow("a button that shows a field") << "button" << false;
        QTest::newRow("a box that shows no field") << "nothing" << false;
    }

    void aFieldTurnedOnTakesTheFocus()
    {
        QFETCH(QString, how);
        QFETCH(bool, takesFocus);
        activateMainWindow();
        auto* content = new QWidget;
        auto* layout = new QVBoxLayout(content);
        auto* name = new QLineEdit;
        layout->addWidget(name);
        QAbstractButton* control = nullptr;
        if (how == QLatin1String("button"))
            control = new QPushButton(QStringLiteral("More"));
        else
            control = new QCheckBox(QStringLiteral("Lock the app"));
        layout->addWidget(control);
        auto* password = new QLineEdit;
        layout->addWidget(password);
        if (how.startsWith(QLatin1String("enables")))
            password->setEnabled(false);
        else
            password->hide();
        if (how.startsWith(QLatin1String("enables")))
            connect(control, &QAbstractButton::toggled, password, &QWidget::setEnabled);
        else if (how == QLatin1String("button"))
            connect(control, &QAbstractButton::clicked, password, &QWidget::show);
        else if (how != QLatin1String("nothing"))
            connect(control, &QAbstractButton::toggled, password, &QWidget::setVisible);
        auto* ok = new QPushButton(QStringLiteral("OK"));
        QPointer<CustomDialog> dialog = new CustomDialog(QStringLiteral("Form"), content, {ok}, 25, &m_window);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->open();
        QTRY_VERIFY(name->hasFocus());

        if (how.endsWith(QLatin1String("space"))) {
            control->setFocus(Qt::TabFocusReason);
            QTest::keyClick(QGuiApplication::focusWindow(), Qt::Key_Space);
        } else {
            QTest::mouseClick(control, Qt::LeftButton);
        }
        QTRY_VERIFY(how == QLatin1String("nothing") || (password->isVisible() && password->isEnabled()));
        if (takesFocus) {
            QTRY_VERIFY(password->hasFocus());
            typeAtFocus(QStringLiteral("s3cret"));
            QCOMPARE(password->text(), QStringLiteral("s3cret"));
        } else {
            // The focus stays where the click or the key put it.
            QCoreApplication::processEvents();
            QVERIFY(!password->hasFocus());
        }
        dialog->reject();
    }
};

NIMBARA_TEST_MAIN(TestDialogKeys)
#include "tst_dialogkeys.moc"
