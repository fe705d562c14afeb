#pragma once

// Measuring tools shared by the benchmark programs that time the UI thread.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QObject>
#include <QTimer>

#include <algorithm>
#include <functional>

namespace bench {

// Records the largest gap between the ticks of a 5 ms precise timer: how long the event loop
// was kept from running.
class StallProbe {
public:
    StallProbe()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            m_largest = std::max(m_largest, m_since.nsecsElapsed());
            m_since.restart();
        });
    }
    void start()
    {
        m_largest = 0;
        m_since.start();
        m_timer.start();
    }
    // The largest gap so far in ms (the last, still open one included).
    double stop()
    {
        m_timer.stop();
        return double(std::max(m_largest, m_since.nsecsElapsed())) / 1e6;
    }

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
    QTimer m_timer;
    QElapsedTimer m_since;
    qint64 m_largest = 0;
};

// The longest of several timed steps.
struct Longest {
    double ms = 0;
    int steps = 0;
    void time(const std::function<void()>& step)
    {
        QElapsedTimer timer;
        timer.start();
        step();
        // What the step posted (repaints, queued updates) belongs to it.
        QCoreApplication::sendPostedEvents();
        ms = std::max(ms, double(timer.nsecsElapsed()) / 1e6);
        ++steps;
    }
};

} // namespace bench
