#include "util/timerwait.h"
#include "testmain.h"

#include <QTest>
#include <QTimer>

#include <memory>

#include <qcoro/qcorotask.h>

class TestTimerWait : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // A timer started after the wait began fires it; a timer destroyed while waited on ends
    // the wait without a timeout, so the waiting coroutine runs to its end instead of staying
    // suspended for good.
    void endsOnTimeoutOrOnDestruction()
    {
        QTimer timer;
        timer.setSingleShot(true);
        auto fired = timerwait::nextTimeout(&timer);
        timer.start(1);
        QCOMPARE(QCoro::waitFor(std::move(fired)), true);

        auto doomed = std::make_unique<QTimer>();
        bool ended = false;
        bool result = true;
        auto waiter = [](QTimer* watched, bool& done, bool& outcome) -> QCoro::Task<void> {
            auto wait = timerwait::nextTimeout(watched);
            outcome = co_await std::move(wait);
            done = true;
        };
        auto task = waiter(doomed.get(), ended, result);
        QVERIFY(!ended);
        doomed.reset();
        QVERIFY(ended);
        QCOMPARE(result, false);
    }
};

NIMBARA_TEST_GUILESS_MAIN(TestTimerWait)
#include "tst_timerwait.moc"
