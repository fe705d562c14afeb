/*
 * Runs the app-lock prompt, which ends in one of three ways: a matching password accepts it, Exit
 * rejects it, and a confirmed reset wipes the stored data and ends the process. Two flags,
 * m_isBusy and m_resetting, keep a check and a reset from overlapping, and updateEnabled() carries
 * them over to the buttons. The reset is a chain of coroutines that suspend while a dialog is open
 * or data is being deleted, so they watch through QPointer whether the prompt still exists.
 */
#include "shell/applockpassworddialog.h"

#include "db/database.h"
#include "l10n/applocalizations.h"
#include "util/applog.h"
#include "util/detachedtask.h"
#include "settings/applocksettings.h"
#include "settings/preferences.h"
#include "settings/securesharedpreferences.h"
#include "shell/shellwindows.h"
#include "kit/apptheme.h"
#include "kit/customfilledbutton.h"
#include "kit/dialogkeys.h"
#include "kit/dlgutil.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <exception>
#include <stdexcept>

#include <qcoro/qcorotimer.h>

namespace {

// A modal dialog over `parent` with the given buttons; gives the index of the button that
// closed it, or -1. The button of `defaultIndex` (a plain one) has the focus, and Enter presses it.
QCoro::Task<int> askWithButtons(QWidget* parent, QString objectName, QString title, QString text,
                                QStringList labels, int filledIndex, int defaultIndex)
{
    auto* message = new QLabel(text);
    message->setTextFormat(Qt::PlainText);
    message->setWordWrap(true);
    message->setObjectName(QStringLiteral("dialogText"));
    // Declared before the buttons because their callbacks capture it by reference; it is filled in
    // once the dialog has been built from those buttons. It turns null if the dialog is destroyed
    // early, for instance along with its parent.
    QPointer<CustomDialog> dialog;
    QList<QWidget*> buttons;
    for (int i = 0; i < labels.size(); ++i) {
        auto done = [&dialog, i] {
            // Results are shifted by one, because 0 is QDialog::Rejected. Button 1 closes with 2
            // and the function returns 1; a dismissed dialog closes with 0 and the function
            // returns -1.
            if (dialog)
                dialog->done(i + 1);
        };
        QWidget* button;
        // A filledIndex of -1 matches no button, so all of them are plain.
        if (i == filledIndex) {
            button = new CustomFilledButton(labels.at(i), done);
        } else {
            auto* plain = new QPushButton(labels.at(i));
            plain->setFlat(true);
            // Push buttons in a dialog are auto-default by default, and one with the focus would
            // then take over Enter. Turning that off leaves the button of defaultIndex as the
            // default among the plain ones.
            plain->setAutoDefault(false);
            plain->setDefault(i == defaultIndex);
            QObject::connect(plain, &QPushButton::clicked, plain, done);
            button = plain;
        }
        button->setObjectName(QStringLiteral("dialogButton") + QString::number(i));
        buttons.append(button);
    }
    dialog = new CustomDialog(title, message, buttons, 25, parent);
    dialog->setObjectName(objectName);
    if (defaultIndex >= 0 && defaultIndex < buttons.size())
        buttons.at(defaultIndex)->setFocus();
    // The wait is set up before the dialog opens, so its end cannot be missed.
    auto finished = dlgutil::untilFinished(dialog);
    dialog->open();
    const int result = co_await std::move(finished);
    // Not deleted on close: a button's callback reaches it through `dialog` until it finishes.
    if (dialog)
        dialog->deleteLater();
    co_return result - 1;
}

} // namespace

// The base class receives the content and buttons before this object's members exist, which is why
// both are made by static functions. The constructor then finds the widgets again by object name,
// so a name changed in makeContent() or makeActions() must change here too, or the pointer is
// null.
AppLockPasswordDialog::AppLockPasswordDialog(SecureSharedPreferences& securePreferences, ShellWindows& windows,
                                             QWidget* parent)
    : CustomDialog(QStringLiteral("Enter App Lock Password"), makeContent(), makeActions(), 25, parent)
    , m_securePreferences(securePreferences)
    , m_windows(windows)
{
    setObjectName(QStringLiteral("appLockPasswordDialog"));
    m_password = content()->findChild<QLineEdit*>(QStringLiteral("appLockPassword"));
    m_error = content()->findChild<QLabel*>(QStringLiteral("appLockError"));
    m_resettingRow = content()->findChild<QWidget*>(QStringLiteral("appLockResetting"));
    m_resetButton = findChild<QPushButton*>(QStringLiteral("appLockResetButton"));
    m_exitButton = findChild<QPushButton*>(QStringLiteral("appLockExitButton"));
    m_unlockButton = findChild<CustomFilledButton*>(QStringLiteral("appLockUnlockButton"));

    // Enter in the field unlocks, and nothing else: it never reaches "Reset App".
    dialogkeys::setConfirmButton(this, m_unlockButton);
    connect(m_unlockButton, &QAbstractButton::clicked, this, &AppLockPasswordDialog::_verifyPassword);
    // Calls done() directly because reject() is overridden to do nothing.
    connect(m_exitButton, &QPushButton::clicked, this, [this] { done(QDialog::Rejected); });
    // The click handler cannot wait for a coroutine, so the reset runs detached.
    connect(m_resetButton, &QPushButton::clicked, this,
            [this] { runDetached(_handleResetPressed(), QStringLiteral("The app reset")); });
    m_password->setFocus();
}

QWidget* AppLockPasswordDialog::makeContent()
{
    auto* content = new QWidget();
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* label = new QLabel(QStringLiteral("Password"));
    label->setObjectName(QStringLiteral("appLockPasswordLabel"));
    auto* field = new QLineEdit();
    field->setObjectName(QStringLiteral("appLockPassword"));
    field->setEchoMode(QLineEdit::Password);
    // Every typed character shows as a bullet.
    field->setStyleSheet(QStringLiteral("lineedit-password-character: 8226;"));
    field->setMinimumWidth(320);
    label->setBuddy(field);
    auto* error = new QLabel();
    error->setObjectName(QStringLiteral("appLockError"));
    error->setTextFormat(Qt::PlainText);
    error->setStyleSheet(QStringLiteral("color: #d32f2f;"));
    // The error and the progress row start hidden and take no room in the layout until they are
    // shown.
    error->hide();
    auto* resetting = new QWidget();
    resetting->setObjectName(QStringLiteral("appLockResetting"));
    auto* row = new QHBoxLayout(resetting);
    row->setContentsMargins(0, 8, 0, 0);
    auto* progress = new QProgressBar();
    // An empty range makes the bar a busy indicator with no percentage.
    progress->setRange(0, 0);
    progress->setTextVisible(false);
    progress->setFixedSize(16, 16);
    row->addWidget(progress);
    row->addWidget(new QLabel(QStringLiteral("Resetting app...")));
    row->addStretch(1);
    resetting->hide();
    layout->addWidget(label);
    layout->addWidget(field);
    layout->addWidget(error);
    layout->addWidget(resetting);
    return content;
}

QList<QWidget*> AppLockPasswordDialog::makeActions()
{
    auto* reset = new QPushButton(QStringLiteral("Reset App"));
    reset->setObjectName(QStringLiteral("appLockResetButton"));
    reset->setFlat(true);
    reset->setStyleSheet(QStringLiteral("color: %1;").arg(AppTheme::current().errorText.name()));
    auto* exit = new QPushButton(QStringLiteral("Exit"));
    exit->setObjectName(QStringLiteral("appLockExitButton"));
    exit->setFlat(true);
    // Made without a callback: the constructor connects its clicked signal to _verifyPassword().
    auto* unlock = new CustomFilledButton(QStringLiteral("Unlock"), nullptr);
    unlock->setObjectName(QStringLiteral("appLockUnlockButton"));
    return {reset, exit, unlock};
}

QString AppLockPasswordDialog::errorText() const
{
    // isVisible() is also false while the dialog itself is not on screen, so the text is looked at
    // too.
    return m_error->isVisible() || !m_error->text().isEmpty() ? m_error->text() : QString();
}

// An empty text clears the message and hides its label.
void AppLockPasswordDialog::setErrorText(const QString& text)
{
    m_error->setText(text);
    m_error->setVisible(!text.isEmpty());
}

// Has to be called after each change of m_isBusy or m_resetting, since the widgets do not follow
// the flags by themselves.
void AppLockPasswordDialog::updateEnabled()
{
    const bool enabled = !m_isBusy && !m_resetting;
    m_resetButton->setEnabled(enabled);
    m_exitButton->setEnabled(enabled);
    m_unlockButton->setEnabled(enabled);
    m_resettingRow->setVisible(m_resetting);
}

// QDialog sends both Escape and a window close through reject(), so an empty body keeps the prompt
// open. Code that means to close it uses done().
void AppLockPasswordDialog::reject()
{
}

void AppLockPasswordDialog::_verifyPassword()
{
    // The buttons are disabled in these states, but the method is public and can be called without
    // them.
    if (m_isBusy || m_resetting)
        return;
    m_isBusy = true;
    setErrorText(QString());
    updateEnabled();
    if (applocksettings::passwordMatches(m_securePreferences, m_password->text())) {
        // m_isBusy stays set on success, so neither another check nor a reset can start while the
        // dialog closes.
        done(QDialog::Accepted);
        return;
    }
    // A wrong password leaves the typed text in the field and makes the buttons usable again.
    m_isBusy = false;
    setErrorText(QStringLiteral("Incorrect password"));
    updateEnabled();
}

QCoro::Task<void> AppLockPasswordDialog::_handleResetPressed()
{
    if (m_isBusy || m_resetting)
        co_return;
    QPointer<AppLockPasswordDialog> self(this);
    const AppLocalizations& texts = AppLocalizations::of();
    // Button 0 is Cancel, the default, so a stray Enter resets nothing; button 1 is the filled
    // Reset.
    auto ask = askWithButtons(this, QStringLiteral("resetAppConfirmDialog"), texts.resetAppTitle(),
                              texts.resetAppMessage(), {texts.cancel(), texts.reset()}, 1, 0);
    const int answer = co_await std::move(ask);
    // The prompt may have gone while the question was open, so self is tested first. Cancel gives
    // 0 and a dismissed question -1; both stop here.
    if (!self || answer != 1)
        co_return;
    auto reset = _performReset();
    co_await std::move(reset);
}

QCoro::Task<void> AppLockPasswordDialog::_performReset()
{
    QPointer<AppLockPasswordDialog> self(this);
    // Set before the first suspension, so a second reset or a password check is turned away while
    // this one waits.
    m_resetting = true;
    setErrorText(QString());
    updateEnabled();
    // Carries the error out of the catch block, because C++ does not allow co_await inside a
    // handler. Empty means success.
    QString failure;
    try {
        // The database goes first: where it lives is itself a preference.
        auto removeDatabase = Database::deleteDatabase();
        co_await std::move(removeDatabase);
        QSettings& store = Preferences::store();
        store.clear();
        // Writes the cleared store out at once, so that status() reports whether the write worked.
        // A throw here skips the encrypted values, and nothing already removed is put back;
        // another attempt runs every step again.
        store.sync();
        if (store.status() != QSettings::NoError)
            throw std::runtime_error("the preference store could not be written");
        if (!m_securePreferences.clear())
            throw std::runtime_error("the encrypted values could not be removed");
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
    }
    if (failure.isEmpty()) {
        // Keeps the "Resetting app..." row in view for the delay, 1000 ms unless changed.
        // m_resetting is not cleared on this path, so the buttons stay disabled until the process
        // ends.
        QTimer wait;
        wait.setSingleShot(true);
        wait.start(m_resetExitDelayMs);
        co_await wait;
        m_windows.endProcess(0);
        co_return;
    }
    // Logged before the test of self, so the failure is recorded even if the prompt has gone.
    appLogError(QStringLiteral("Failed to reset app lock data: ") + failure);
    if (!self)
        co_return;
    // Cleared before the notice opens, so the user can try again once it closes.
    m_resetting = false;
    updateEnabled();
    auto tell = askWithButtons(this, QStringLiteral("resetFailedDialog"), QStringLiteral("Reset Failed"),
                               QStringLiteral("Could not reset the app. Please try again."), {QStringLiteral("OK")}, -1, 0);
    co_await std::move(tell);
}
