#pragma once

#include "util/detachedtask.h"

#include <coroutine>
#include <memory>
#include <utility>
#include <vector>

#include <qcoro/qcorotask.h>

namespace ownedtasks_detail {

// How many of an owner's coroutines run, and who waits until none does. It lives apart
// from the owner: a coroutine that ends after its owner was destroyed touches only this.
struct Count {
    int running = 0;
    std::vector<std::coroutine_handle<>> drainWaiters;

    void ended()
    {
        if (--running > 0)
            return;
        std::vector<std::coroutine_handle<>> waiters = std::exchange(drainWaiters, {});
        for (std::coroutine_handle<> waiter : waiters)
            waiter.resume();
    }
};

template<typename T>
QCoro::Task<void> runCounted(std::shared_ptr<Count> count, QCoro::Task<T> task, QString what)
{
    ++count->running;
    co_await detachedtask_detail::awaitAndLog(std::move(task), std::move(what));
    count->ended();
}

// Held in the waiting frame beside the count it points to.
struct DrainAwaiter {
    Count* count;
    bool await_ready() const noexcept { return count->running == 0; }
    void await_suspend(std::coroutine_handle<> waiting) { count->drainWaiters.push_back(waiting); }
    void await_resume() const noexcept {}
};

} // namespace ownedtasks_detail

// The coroutines an object starts and does not await itself (the polls of a monitor): each
// runs detached, as runDetached runs it, and the object answers for them: it knows how many
// still run and, before it lets go of what they work on, waits until none does.
class OwnedTasks {
public:
    OwnedTasks() = default;
    OwnedTasks(const OwnedTasks&) = delete;
    OwnedTasks& operator=(const OwnedTasks&) = delete;

    template<typename T>
    void start(QCoro::Task<T> task, QString what)
    {
        auto running = ownedtasks_detail::runCounted(m_count, std::move(task), std::move(what));
        Q_UNUSED(running);
    }
    int running() const { return m_count->running; }
    // Completes once none of them runs, at once when none does.
    QCoro::Task<void> drained()
    {
        const std::shared_ptr<ownedtasks_detail::Count> count = m_count;
        ownedtasks_detail::DrainAwaiter wait{count.get()};
        co_await wait;
    }

private:
    std::shared_ptr<ownedtasks_detail::Count> m_count = std::make_shared<ownedtasks_detail::Count>();
};
