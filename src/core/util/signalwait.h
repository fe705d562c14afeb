#pragma once

#include <QObject>
#include <QTimer>

#include <chrono>
#include <coroutine>
#include <memory>

#include <qcoro/qcorotask.h>

class QProcess;

// Waits in a coroutine for the next emission of a Qt signal, its arguments left aside. A
// signal that carries Qt's private tag (QTimer::timeout, QProcess::started and stateChanged,
// ...) is always awaited through here: QCoro's generic signal awaiter, and so its process
// wrapper's wait for the start, hand that tag on as a reference to nothing.
//
// The waiter goes on from the event loop, never from inside the emission: the sender may be
// in the middle of its own work (a process changing its state) and is free to be destroyed by
// the waiter. A sender destroyed while waited on ends the wait at once, inside its
// destruction: then the waiter must touch nothing of the sender's owner.
namespace signalwait {

enum class Outcome { emitted, timedOut, senderGone };

inline constexpr std::chrono::milliseconds kNoTimeout{-1};

namespace detail {

// What a wait holds while suspended, shared by the copies the compiler makes of the awaiter.
struct WaitState {
    std::coroutine_handle<> waiting;
    // One timer ends the time allowed and, once the signal came, wakes the waiter from the
    // event loop. The connections live as long as the timer: a wait whose coroutine is
    // destroyed leaves nothing behind.
    QTimer wake;
    QMetaObject::Connection emitted;
    QMetaObject::Connection destroyed;
    Outcome outcome = Outcome::senderGone;

    void disconnectSender()
    {
        QObject::disconnect(emitted);
        QObject::disconnect(destroyed);
    }
};

template<typename Sender, typename Signal>
class Awaiter {
public:
    Awaiter(Sender* sender, Signal signal, std::chrono::milliseconds timeout)
        : m_sender(sender), m_signal(signal), m_timeout(timeout), m_state(std::make_shared<WaitState>())
    {
    }

    bool await_ready() const noexcept { return m_sender == nullptr; }
    void await_suspend(std::coroutine_handle<> waiting)
    {
        WaitState* state = m_state.get();
        state->waiting = waiting;
        state->wake.setSingleShot(true);
        QObject::connect(&state->wake, &QTimer::timeout, &state->wake, [state] { state->waiting.resume(); });
        // A slot without parameters: nothing is read of what the signal carries.
        state->emitted = QObject::connect(m_sender, m_signal, &state->wake, [state] {
            state->disconnectSender();
            state->outcome = Outcome::emitted;
            state->wake.start(0);
        });
        state->destroyed = QObject::connect(m_sender, &QObject::destroyed, &state->wake, [state] {
            state->disconnectSender();
            state->wake.stop();
            state->outcome = Outcome::senderGone;
            state->waiting.resume();
        });
        if (m_timeout >= std::chrono::milliseconds::zero()) {
            state->outcome = Outcome::timedOut;
            state->wake.start(m_timeout);
        }
    }
    Outcome await_resume() const noexcept { return m_state->outcome; }

private:
    Sender* m_sender;
    Signal m_signal;
    std::chrono::milliseconds m_timeout;
    std::shared_ptr<WaitState> m_state;
};

} // namespace detail

// The next emission of `signal` by `sender` after the call (the wait begins at the call, not
// at the co_await), or the end of `timeout`, or the end of `sender`. A null sender gives
// senderGone at once.
template<typename Sender, typename Signal>
QCoro::Task<Outcome> next(Sender* sender, Signal signal, std::chrono::milliseconds timeout = kNoTimeout)
{
    co_return co_await detail::Awaiter<Sender, Signal>(sender, signal, timeout);
}

// Until `process`, started by the caller, runs (true) or has failed to start (false), within
// `timeout`. Unlike waiting for QProcess::started, a program that cannot start ends the wait
// as soon as the process knows it.
QCoro::Task<bool> untilStarted(QProcess* process, std::chrono::milliseconds timeout);

} // namespace signalwait
