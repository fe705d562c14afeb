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
        if (!m_timer)
            return false;
        m_connection = QObject::connect(m_timer, &QTimer::timeout, m_timer, [this, waiting] {
            QObject::disconnect(m_connection);
            waiting.resume();
        });
        return true;
    }
    void await_resume() const noexcept {}

private:
    QPointer<QTimer> m_timer;
    QMetaObject::Connection m_connection;
};

} // namespace

namespace timerwait {

QCoro::Task<void> nextTimeout(QTimer* timer)
{
    co_await TimeoutAwaiter(timer);
}

} // namespace timerwait
