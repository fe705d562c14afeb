#pragma once

#include "jobs/cronschedule.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QTimer>

#include <functional>

// A minute-resolution cron-style scheduler: tasks with a schedule, run at the start of each
// minute that matches it (schedule::matches, in the clock's time zone). Each minute is
// handled at most once, so a timer that fires early or a clock set back never runs a
// task twice for one minute. Closing it cancels every task for good.
class CronScheduler : public QObject {
    Q_OBJECT
public:
    // The task's body, given the minute it runs for (seconds zero).
    using TaskBody = std::function<void(const QDateTime& minute)>;
    // The current time; the local time by default.
    using Clock = std::function<QDateTime()>;

    explicit CronScheduler(Clock clock = {}, QObject* parent = nullptr);

    // Adds a task; the timer starts with the first one.
    void addTask(const CronSchedule& schedule, TaskBody body);
    int taskCount() const { return int(m_tasks.size()); }

    // Cancels every task; nothing runs from then on.
    void close();
    bool isClosed() const { return m_closed; }

    // Runs the tasks due in the minute of `now` unless that minute (or a later one) was
    // handled already. The timer calls it at each minute; tests call it with their own time.
    void runDue(const QDateTime& now);

    // When the timer fires next (for the tests); invalid while it does not run.
    QDateTime nextCheck() const { return m_nextCheck; }

private:
    struct Task {
        CronSchedule schedule;
        TaskBody body;
    };

    void arm();
    void onTimer();

    Clock m_clock;
    QList<Task> m_tasks;
    QTimer m_timer;
    QDateTime m_nextCheck;
    QDateTime m_lastMinute;
    bool m_closed = false;
};
