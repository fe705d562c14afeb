#pragma once

// Measuring tools shared by the benchmark programs that time the UI thread.

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QObject>
#include <QTimer>

#include <algorithm>
#include <functional>

#include <time.h>

namespace bench {

// The CPU time this thread has used, in ns.
inline qint64 threadCpuNs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// Records the largest gap between the ticks of a 5 ms precise timer: how long the event loop
// was kept from running. Beside it, the most CPU time the thread spent between two ticks
// (busy()): on a loaded machine a gap also holds the time the thread waited for a core, while
// the CPU time is what the work itself cost.
class StallProbe {
public:
    StallProbe()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { tick(); });
    }
    void start()
    {
        m_largest = 0;
        m_largestCpu = 0;
        m_since.start();
        m_cpuAtTick = threadCpuNs();
        m_timer.start();
    }
    // The largest gap so far in ms (the last, still open one included).
    double stop()
    {
        m_timer.stop();
        tick();
        return double(m_largest) / 1e6;
    }
    // The most CPU time between two ticks of the last run, in ms.
    double busy() const { return double(m_largestCpu) / 1e6; }

    // The largest gap of the event loop while it has nothing else to do for `milliseconds`:
    // the anchor of the stalls measured in the same run (on a loaded machine even an idle
    // loop misses its ticks now and then).
    double idle(int milliseconds = 2000)
    {
        QEventLoop loop;
        QTimer::singleShot(milliseconds, Qt::PreciseTimer, &loop, &QEventLoop::quit);
        start();
        loop.exec();
        return stop();
    }

private:
    void tick()
    {
        const qint64 cpu = threadCpuNs();
        m_largest = std::max(m_largest, m_since.nsecsElapsed());
        m_largestCpu = std::max(m_largestCpu, cpu - m_cpuAtTick);
        m_since.restart();
        m_cpuAtTick = cpu;
    }

    QTimer m_timer;
    QElapsedTimer m_since;
    qint64 m_largest = 0;
    qint64 m_cpuAtTick = 0;
    qint64 m_largestCpu = 0;
};

// The longest of several timed steps, and the most CPU time the thread spent in one.
struct Longest {
    double ms = 0;
    double cpuMs = 0;
    int steps = 0;
    void time(const std::function<void()>& step)
    {
        QElapsedTimer timer;
        timer.start();
        const qint64 cpu = threadCpuNs();
        step();
        // What the step posted (repaints, queued updates) belongs to it.
        QCoreApplication::sendPostedEvents();
        ms = std::max(ms, double(timer.nsecsElapsed()) / 1e6);
        cpuMs = std::max(cpuMs, double(threadCpuNs() - cpu) / 1e6);
        ++steps;
    }
};

// Runs the event loop until `done` holds; false when `milliseconds` ran out first.
template<typename Done>
bool runUntil(Done done, int milliseconds)
{
    QDeadlineTimer deadline(milliseconds);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

} // namespace bench
