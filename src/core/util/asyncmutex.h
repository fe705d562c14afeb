#pragma once

#include <coroutine>
#include <deque>
#include <utility>

// A non-reentrant mutex for coroutines on one event loop. Waiters are served in the order
// they asked; the guard returned by `co_await mutex.lock()` releases the lock when it goes
// out of scope, also across later co_awaits. Locking twice from one coroutine deadlocks.
class AsyncMutex {
public:
    class Guard {
    public:
        Guard() = default;
        explicit Guard(AsyncMutex* mutex) : m_mutex(mutex) {}
        Guard(Guard&& other) noexcept : m_mutex(std::exchange(other.m_mutex, nullptr)) {}
        Guard& operator=(Guard&& other) noexcept
        {
            if (this != &other) {
                unlock();
                m_mutex = std::exchange(other.m_mutex, nullptr);
            }
            return *this;
        }
        Guard(const Guard&) = delete;
        Guard& operator=(const Guard&) = delete;
        ~Guard() { unlock(); }

        void unlock()
        {
            if (m_mutex)
                std::exchange(m_mutex, nullptr)->unlock();
        }
        bool ownsLock() const { return m_mutex != nullptr; }

    private:
        AsyncMutex* m_mutex = nullptr;
    };

    class LockAwaiter {
    public:
        explicit LockAwaiter(AsyncMutex* mutex) : m_mutex(mutex) {}
        bool await_ready() const noexcept { return m_mutex->tryAcquire(); }
        void await_suspend(std::coroutine_handle<> handle) { m_mutex->m_waiters.push_back(handle); }
        Guard await_resume() noexcept { return Guard(m_mutex); }

    private:
        AsyncMutex* m_mutex;
    };

    AsyncMutex() = default;
    AsyncMutex(const AsyncMutex&) = delete;
    AsyncMutex& operator=(const AsyncMutex&) = delete;

    // co_await lock() yields a Guard that holds the mutex.
    [[nodiscard]] LockAwaiter lock() { return LockAwaiter(this); }
    // Takes the mutex when it is free; the returned guard does not own it otherwise.
    [[nodiscard]] Guard tryLock() { return tryAcquire() ? Guard(this) : Guard(); }
    bool isLocked() const { return m_locked; }
    int waiterCount() const { return int(m_waiters.size()); }

private:
    bool tryAcquire() noexcept
    {
        if (m_locked)
            return false;
        m_locked = true;
        return true;
    }
    // Hands the lock straight to the first waiter, so nobody can overtake the queue.
    void unlock()
    {
        if (m_waiters.empty()) {
            m_locked = false;
            return;
        }
        auto next = m_waiters.front();
        m_waiters.pop_front();
        next.resume();
    }

    bool m_locked = false;
    std::deque<std::coroutine_handle<>> m_waiters;
};
