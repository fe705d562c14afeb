// Waiting in a coroutine for a signal, also one carrying Qt's private tag: the end of the wait
// by the signal, by the time allowed or by the sender's end, and the wait for a process's start.
#include "util/signalwait.h"

#include "awaittask.h"
#include "testmain.h"

#include <QDeadlineTimer>
#include <QProcess>
#include <QTest>
#include <QTimer>

#include <memory>

#include <qcoro/qcorotask.h>

using namespace std::chrono_literals;
using signalwait::Outcome;

class Pinger : public QObject {
    Q_OBJECT
Q_SIGNALS:
    void ping();
};

class TestSignalWait : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // A timer started after the wait began ends it; a signal that does not come ends it when
    // the time allowed is out; a sender destroyed while waited on ends it at once, so that the
    // waiting coroutine runs to its end instead of staying suspended for good.
    void endsBySignalTimeOrSenderEnd()
    {
        QTimer timer;
        timer.setSingleShot(true);
        auto fired = signalwait::next(&timer, &QTimer::timeout, 60s);
        timer.start(1);
        QCOMPARE(awaitTask(std::move(fired)), Outcome::emitted);

        auto silent = signalwait::next(&timer, &QTimer::timeout, 20ms);
        QCOMPARE(awaitTask(std::move(silent)), Outcome::timedOut);

        QCOMPARE(awaitTask(signalwait::next(static_cast<QTimer*>(nullptr), &QTimer::timeout)), Outcome::senderGone);

        auto doomed = std::make_unique<QTimer>();
        bool ended = false;
        Outcome result = Outcome::emitted;
        auto waiter = [](QTimer* watched, bool& done, Outcome& outcome) -> QCoro::Task<void> {
            auto wait = signalwait::next(watched, &QTimer::timeout);
            outcome = co_await std::move(wait);
            done = true;
        };
        auto task = waiter(doomed.get(), ended, result);
        QVERIFY(!ended);
        doomed.reset();
        QVERIFY(ended);
        QCOMPARE(result, Outcome::senderGone);
    }

    // The waiter goes on from the event loop once the emission is over, never inside it: the
    // sender may be in the middle of its own work and the waiter may destroy it.
    void waiterGoesOnAfterTheEmission()
    {
        auto sender = std::make_unique<Pinger>();
        bool resumed = false;
        auto waiter = [](std::unique_ptr<Pinger>& owned, bool& done) -> QCoro::Task<void> {
            auto pinged = signalwait::next(owned.get(), &Pinger::ping, 30s);
            if (co_await std::move(pinged) == Outcome::emitted)
                owned.reset();
            done = true;
        };
        auto task = waiter(sender, resumed);
        Q_EMIT sender->ping();
        QVERIFY(!resumed);
        QTRY_VERIFY(resumed);
        QVERIFY(!sender);
    }

    void waitsForAProcessToStart_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<bool>("started");
        QTest::newRow("runs") << QStringLiteral("/bin/sleep") << true;
        // Started and ended before the wait goes on: it did start.
        QTest::newRow("ends at once") << QStringLiteral("/bin/true") << true;
        QTest::newRow("cannot start") << QStringLiteral("/nonexistent/program") << false;
    }

    void waitsForAProcessToStart()
    {
        QFETCH(QString, program);
        QProcess process;
        process.setProgram(program);
        process.setArguments(program.endsWith(QLatin1String("sleep")) ? QStringList{QStringLiteral("5")} : QStringList{});
        // The time allowed is far longer than any start: a program that cannot start ends the
        // wait when the process learns it, not when the time is out.
        const QDeadlineTimer halfway(30s);
        process.start();
        QTEST(awaitTask(signalwait::untilStarted(&process, 60s)), "started");
        QVERIFY(!halfway.hasExpired());
        process.kill();
        process.waitForFinished();
    }
};

NIMBARA_TEST_GUILESS_MAIN(TestSignalWait)
#include "tst_signalwait.moc"
