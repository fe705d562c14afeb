/*
 * Checks how AsyncMutex passes its lock between coroutines and how guards let go of it, even when
 * the mutex is destroyed first. Coroutines append to a shared trace as they get the lock, and the
 * tests compare it with the expected order. QCoro tasks start running when called, so a mutex's
 * state can be checked before the event loop turns.
 */
#include "util/asyncmutex.h"
#include "testmain.h"

#include <QTest>
#include <QTimer>

#include <memory>

#include <qcoro/qcorotask.h>
#include <qcoro/qcorotimer.h>

namespace {
// The mutex and trace are references, while the name is copied into the coroutine's frame. The
// minus entry is written before the guard is destroyed, so the next holder cannot write its plus
// first.
QCoro::Task<void> holdFor(AsyncMutex& mutex, QStringList& trace, QString name, int ms)
{
    auto guard = co_await mutex.lock();
    trace.append(name + QStringLiteral("+"));
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(ms);
    co_await timer;  // the lock is held across the suspension
    trace.append(name + QStringLiteral("-"));
}
} // namespace

class TestAsyncMutex : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void serialisesInArrivalOrder()
    {
        AsyncMutex mutex;
        QStringList trace;
        // The first holder keeps the lock for 30 ms and the others for 1 ms, so running them side
        // by side would give another trace.
        auto a = holdFor(mutex, trace, QStringLiteral("a"), 30);
        auto b = holdFor(mutex, trace, QStringLiteral("b"), 1);
        auto c = holdFor(mutex, trace, QStringLiteral("c"), 1);
        QVERIFY(mutex.isLocked());
        QCOMPARE(mutex.waiterCount(), 2);
        QCoro::waitFor(std::move(a));
        QCoro::waitFor(std::move(b));
        QCoro::waitFor(std::move(c));
        QCOMPARE(trace, (QStringList{"a+", "a-", "b+", "b-", "c+", "c-"}));
        QVERIFY(!mutex.isLocked());
    }

    void tryLockAndEarlyUnlock()
    {
        AsyncMutex mutex;
        auto guard = mutex.tryLock();
        QVERIFY(guard.ownsLock());
        QVERIFY(!mutex.tryLock().ownsLock());
        guard.unlock();
        QVERIFY(!mutex.isLocked());
        {
            auto again = mutex.tryLock();
            QVERIFY(again.ownsLock());
            // The move takes ownership along: the emptied guard must not release, and the block's
            // end frees the lock through the new one.
            auto moved = std::move(again);
            QVERIFY(!again.ownsLock());
            QVERIFY(mutex.isLocked());
        }
        QVERIFY(!mutex.isLocked());
    }

    void releasedOnException()
    {
        AsyncMutex mutex;
        auto failing = [](AsyncMutex& m) -> QCoro::Task<bool> {
            try {
                auto guard = co_await m.lock();
                throw std::runtime_error("boom");
            } catch (const std::runtime_error&) {
                // Unwinding destroys the guard before the handler is entered, so the lock is
                // already free while the coroutine still runs.
                co_return !m.isLocked();
            }
        };
        QVERIFY(QCoro::waitFor(failing(mutex)));
        QVERIFY(!mutex.isLocked());
    }

    // The mutex's owner destroyed while a coroutine holds the lock: the guard, ending later,
    // releases nothing (the sanitizer build sees any touch of the freed mutex).
    void guardOutlivesItsMutex()
    {
        auto mutex = std::make_unique<AsyncMutex>();
        AsyncMutex::Guard guard = mutex->tryLock();
        QVERIFY(guard.ownsLock());
        mutex.reset();
        QVERIFY(!guard.ownsLock());
        guard.unlock();
        QVERIFY(!guard.ownsLock());
    }

    // The mutex destroyed while one coroutine holds it and two wait: when the holder ends,
    // both waiters go on, in their order, with guards that own nothing.
    void waitersOfAMutexThatGoesGoOn()
    {
        auto mutex = std::make_unique<AsyncMutex>();
        QStringList trace;
        auto waitFor = [](AsyncMutex& m, QStringList& trace, QString name) -> QCoro::Task<void> {
            auto guard = co_await m.lock();
            trace.append(name + (guard.ownsLock() ? QStringLiteral(" owns") : QStringLiteral(" owns nothing")));
        };
        auto holder = holdFor(*mutex, trace, QStringLiteral("a"), 30);
        auto b = waitFor(*mutex, trace, QStringLiteral("b"));
        auto c = waitFor(*mutex, trace, QStringLiteral("c"));
        QCOMPARE(mutex->waiterCount(), 2);
        // The references in the suspended coroutines dangle from here on; none of them names the
        // mutex again after its lock() call.
        mutex.reset();
        QVERIFY(QTest::qWaitFor([&] { return holder.isReady() && b.isReady() && c.isReady(); }, 5000));
        QCOMPARE(trace, (QStringList{"a+", "a-", "b owns nothing", "c owns nothing"}));
    }
};

NIMBARA_TEST_GUILESS_MAIN(TestAsyncMutex)
#include "tst_asyncmutex.moc"
