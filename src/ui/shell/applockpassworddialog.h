#pragma once

#include "kit/customdialog.h"

#include <QPointer>

#include <qcoro/qcorotask.h>

class CustomFilledButton;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;
class SecureSharedPreferences;
class ShellWindows;

// The app-lock prompt: the password unlocks (result Accepted), "Exit" leaves (Rejected), and
// "Reset App" removes every preference, encrypted value and the database and then ends the
// process. Clicking outside or pressing Escape does not close it; there is no limit on attempts.
class AppLockPasswordDialog : public CustomDialog {
    Q_OBJECT
public:
    // `securePreferences` holds the password and is emptied by the reset.
    // A reset ends the process through `windows`.
    AppLockPasswordDialog(SecureSharedPreferences& securePreferences, ShellWindows& windows, QWidget* parent = nullptr);

    bool isBusy() const { return m_isBusy; }
    bool isResetting() const { return m_resetting; }
    QString errorText() const;

    // How long the reset waits before the process ends (1 second; tests shorten it).
    void setResetExitDelay(int milliseconds) { m_resetExitDelayMs = milliseconds; }

    // Compares the typed password with the stored one.
    void _verifyPassword();
    // Asks to confirm, then resets.
    QCoro::Task<void> _handleResetPressed();
    QCoro::Task<void> _performReset();

public Q_SLOTS:
    // Escape and the window's close do nothing: only Unlock and Exit end the prompt.
    void reject() override;

private:
    static QWidget* makeContent();
    static QList<QWidget*> makeActions();
    void updateEnabled();
    void setErrorText(const QString& text);

    SecureSharedPreferences& m_securePreferences;
    ShellWindows& m_windows;
    QLineEdit* m_password;
    QLabel* m_error;
    QWidget* m_resettingRow;
    QPushButton* m_resetButton;
    QPushButton* m_exitButton;
    CustomFilledButton* m_unlockButton;
    bool m_isBusy = false;
    bool m_resetting = false;
    int m_resetExitDelayMs = 1000;
};
