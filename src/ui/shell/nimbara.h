#pragma once

#include "shell/applockpassworddialog.h"

#include <QMainWindow>
#include <QPointer>
#include <QTimer>

#include <qcoro/qcorotask.h>

class AppContext;

// The root of every window process's views: a frameless window around the main page that
// moves and resizes through the window manager, hides to the tray when closed (the main
// window) or ends its process (a secondary window), keeps the theme and language of the
// settings, saves the main window's geometry after window events, and shows the app lock's
// prompt: with the lock on, the password prompt comes first at start, after a restore from
// the minimised state and before the hidden main window is shown again. Whether the app is
// locked is the lock's (AppLock) to say; the window's content stays hidden while it is.
class Nimbara : public QMainWindow {
    Q_OBJECT
public:
    // The edge band in which a press resizes the window, and the top band that moves it.
    static constexpr int kResizeMargin = 6;
    static constexpr int kTitleBarHeight = 40;

    explicit Nimbara(AppContext& context, QWidget* parent = nullptr);
    ~Nimbara() override;

    // "Nimbara " + the version.
    QString frameTitle() const;
    QWidget* mainPage() const { return m_mainPage; }

    // Main window: writes the geometry 2 seconds after the last of a burst of window events.
    void saveWindowPositionAndSize();
    // Asks for the password while the app is locked (joining a prompt that shows); true once
    // the window may be used. Leaving the prompt ends the process.
    QCoro::Task<bool> _promptForPassword();
    void _handleRestoreLockCheck();

    bool isPromptShowing() const;
    AppLockPasswordDialog* passwordPrompt() const { return m_prompt; }
    bool minimisedWhileLocked() const { return m_minimisedWhileLocked; }

    // Lets the window manager move the window with the pointer (a press on a title bar).
    bool startWindowMove();

    // The pause between the last window event and the geometry save (2 s; tests shorten it).
    void setGeometrySaveDelay(int milliseconds) { m_saveTimer.setInterval(milliseconds); }

Q_SIGNALS:
    void windowGeometrySaved();
    void passwordPromptOpened(AppLockPasswordDialog* dialog);

protected:
    void changeEvent(QEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    // The lock's prompt: the password dialog over this window; true when the password was given.
    static QCoro::Task<bool> promptThrough(QPointer<Nimbara> view);
    QCoro::Task<bool> showPasswordPrompt();
    void build();
    QCoro::Task<void> onCloseButton();
    void connectChannel();
    // A main window beside the holder of the configuration's lock, on the holder's channel.
    void connectLockHolderChannel();
    // Hides the window's content: from the start while the lock is on, while the prompt
    // shows and after a minimise with the lock on, until the password is accepted.
    void setContentConcealed(bool concealed);

    AppContext& m_context;
    bool m_firstBuildDone = false;
    QPointer<QWidget> m_mainPage;
    QTimer m_saveTimer;
    QPointer<AppLockPasswordDialog> m_prompt;
    bool m_minimisedWhileLocked = false;
};
