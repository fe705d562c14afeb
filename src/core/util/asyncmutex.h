#pragma once

#include <coroutine>
#include <deque>
#include <memory>
#include <utility>

// A non-reentrant mutex for coroutines on one event loop. Waiters are served in the order
// they asked; the guard returned by `co_await mutex.lock()` releases the lock when it goes
// out of scope, also across later co_awaits. Locking twice from one coroutine deadlocks.
//
// A mutex destroyed while a coroutine holds it (its owner went) leaves its waiters to that
// holder: when the holder's guard ends, every one of them is resumed with a guard that owns
// nothing (ownsLock() false), so that each can see its owner gone and end instead of
// waiting for ever.
class AsyncMutex {
    // Guards reach their mutex through this, so that one outliving the mutex sees it gone.
    struct Link {
        AsyncMutex* mutex;
        // The waiters the mutex left when it was destroyed.
        std::deque<std::coroutine_handle<>> orphans;
    };

public:
    class Guard {
    public:
        Guard() = default;
        Guard(Guard&& other) noexcept : m_link(std::exchange(other.m_link, nullptr)) {}
        Guard& operator=(Guard&& other) noexcept
        {
            if (this != &other) {
                unlock();
                m_link = std::exchange(other.m_link, nullptr);
            }
            return *this;
        }
        Guard(const Guard&) = delete;
        Guard& operator=(const Guard&) = delete;
        ~Guard() { unlock(); }

        // A guard that outlives its mutex (its owner was destroyed while a coroutine held
        // the lock) has nothing left to release.
        void unlock()
        {
            const std::shared_ptr<Link> link = std::exchange(m_link, nullptr);
            if (!link)
                return;
            if (link->mutex) {
                link->mutex->unlock();
                return;
            }
            while (!link->orphans.empty()) {
                const std::coroutine_handle<> next = link->orphans.front();
                link->orphans.pop_front();
                next.resume();
            }
        }
        bool ownsLock() const { return m_link && m_link->mutex; }

    private:
        friend class AsyncMutex;
        explicit Guard(std::shared_ptr<Link> link) : m_link(std::move(link)) {}
        std::shared_ptr<Link> m_link;
    };

    class LockAwaiter {
    public:
        explicit LockAwaiter(AsyncMutex* mutex) : m_mutex(mutex), m_link(mutex->m_link) {}
        bool await_ready() const noexcept { return m_mutex->tryAcquire(); }
        void await_suspend(std::coroutine_handle<> handle) { m_mutex->m_waiters.push_back(handle); }
        // Resumed by the mutex's unlock, or, once the mutex is gone, by the holder's guard.
        Guard await_resume() noexcept { return Guard(m_link); }

    private:
        AsyncMutex* m_mutex;
        std::shared_ptr<Link> m_link;
    };

    AsyncMutex() = default;
    ~AsyncMutex()
    {
        m_link->mutex = nullptr;
        m_link->orphans = std::move(m_waiters);
    }
    AsyncMutex(const AsyncMutex&) = delete;
    AsyncMutex& operator=(const AsyncMutex&) = delete;

    // co_await lock() yields a Guard that holds the mutex.
    [[nodiscard]] LockAwaiter lock() { return LockAwaiter(this); }
    // Takes the mutex when it is free; the returned guard does not own it otherwise.
    [[nodiscard]] Guard tryLock() { return tryAcquire() ? Guard(m_link) : Guard(); }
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

    std::shared_ptr<Link> m_link = std::make_shared<Link>(Link{this, {}});
    bool m_locked = false;
    std::deque<std::coroutine_handle<>> m_waiters;
};
