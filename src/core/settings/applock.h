#pragma once

#include <QObject>

#include <functional>
#include <memory>

#include <qcoro/qcorotask.h>

// Whether this window process is locked, and the one way to unlock it. The app is locked from
// its start whenever App Lock is on, and again whenever it locks (the main window hidden to
// the tray, a window minimised), until the password prompt succeeds. Everything that shows a
// window or acts for the user from outside a shown window (the tray's entries, a
// notification, the tray's message, a second start, a broadcast that shows the windows)
// awaits unlock() first: while a prompt shows, every caller waits for that prompt's answer
// and no second prompt opens.
class AppLock : public QObject {
    Q_OBJECT
public:
    // Asks the user for the password (the root window's prompt); true once it was given.
    using Prompt = std::function<QCoro::Task<bool>()>;

    explicit AppLock(QObject* parent = nullptr);
    ~AppLock() override;

    // Whether App Lock is on, as last read from the stored switch.
    bool isEnabled() const { return m_enabled; }
    bool isLocked() const { return m_locked; }
    // Whether a prompt is showing (its answer not yet given).
    bool isPrompting() const { return m_round != nullptr; }

    // The switch as read at the start: on, the app starts locked.
    void start(bool enabled);
    // The switch changed while the app runs: off unlocks; on locks nothing by itself.
    void setEnabled(bool enabled);
    // Locks the app while App Lock is on; nothing otherwise.
    void lock();

    // The prompt the root window shows. None: a locked app stays locked.
    void setPrompt(Prompt prompt);
    // True at once while the app is not locked. While it is: the answer of the prompt that
    // shows, or of one shown now; refused (or no prompt to show) gives false and the app stays
    // locked.
    QCoro::Task<bool> unlock();

Q_SIGNALS:
    void lockedChanged(bool locked);

private:
    struct Round;

    void setLocked(bool locked);
    QCoro::Task<void> ask(std::shared_ptr<Round> round);

    bool m_enabled = false;
    bool m_locked = false;
    Prompt m_prompt;
    // The prompt showing now; none between prompts.
    std::shared_ptr<Round> m_round;
};
