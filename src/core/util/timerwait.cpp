/*
 * Suspends a coroutine until a timer fires or is destroyed, whichever signal comes first, and
 * reports which one it was.
 */
#include "util/timerwait.h"

#include <QPointer>
#include <QTimer>

#include <coroutine>

namespace {

class TimeoutAwaiter {
public:
    explicit TimeoutAwaiter(QTimer* timer)
        : m_timer(timer)
    {
    }
    bool await_ready() const noexcept { return false; }
    bool await_suspend(std::coroutine_handle<> waiting)
    {
        // Returning false resumes the coroutine at once; m_fired is still false, the answer for a
        // timer already gone.
        if (!m_timer)
            return false;
        m_timeout = QObject::connect(m_timer, &QTimer::timeout, m_timer, [this, waiting] { finish(true, waiting); });
        // No context object: the timer is the sender and is going away.
        m_destroyed = QObject::connect(m_timer, &QObject::destroyed, [this, waiting] { finish(false, waiting); });
        return true;
    }
    bool await_resume() const noexcept { return m_fired; }

private:
    void finish(bool fired, std::coroutine_handle<> waiting)
    {
        // Both connections go before the resume: the awaiter lives in the coroutine's frame, which
        // may be gone when resume returns, so nothing of it is touched afterwards.
        QObject::disconnect(m_timeout);
        QObject::disconnect(m_destroyed);
        m_fired = fired;
        waiting.resume();
    }

    QPointer<QTimer> m_timer;
    QMetaObject::Connection m_timeout;
    QMetaObject::Connection m_destroyed;
    bool m_fired = false;
};

} // namespace

namespace timerwait {

QCoro::Task<bool> nextTimeout(QTimer* timer)
{
    const bool fired = co_await TimeoutAwaiter(timer);
    co_return fired;
}

} // namespace timerwait
