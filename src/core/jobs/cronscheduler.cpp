#include "jobs/cronscheduler.h"

#include "jobs/schedule.h"

namespace {

QDateTime startOfMinute(const QDateTime& time)
{
    const qint64 ms = time.toMSecsSinceEpoch();
    return time.addMSecs(-(((ms % 60000) + 60000) % 60000));
}

} // namespace

CronScheduler::CronScheduler(Clock clock, QObject* parent)
    : QObject(parent), m_clock(clock ? std::move(clock) : Clock([] { return QDateTime::currentDateTime(); }))
{
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &CronScheduler::onTimer);
}

void CronScheduler::addTask(const CronSchedule& schedule, TaskBody body)
{
    if (m_closed)
        return;
    m_tasks.append({schedule, std::move(body)});
    if (!m_timer.isActive())
        arm();
}

void CronScheduler::close()
{
    m_closed = true;
    m_timer.stop();
    m_nextCheck = QDateTime();
    m_tasks.clear();
}

void CronScheduler::arm()
{
    const QDateTime now = m_clock();
    m_nextCheck = startOfMinute(now).addSecs(60);
    m_timer.start(int(qMax<qint64>(1, now.msecsTo(m_nextCheck))));
}

void CronScheduler::onTimer()
{
    if (m_closed)
        return;
    const QDateTime now = m_clock();
    if (now < m_nextCheck) {
        // Early: wait for the rest of the minute.
        m_timer.start(int(qMax<qint64>(1, now.msecsTo(m_nextCheck))));
        return;
    }
    // Arm first: a task body may take its time or close this scheduler.
    arm();
    runDue(now);
}

void CronScheduler::runDue(const QDateTime& now)
{
    if (m_closed)
        return;
    const QDateTime minute = startOfMinute(now);
    if (m_lastMinute.isValid() && minute <= m_lastMinute)
        return;
    m_lastMinute = minute;
    // A body may close the scheduler (a new registration pass): run from a copy, stop when closed.
    const QList<Task> tasks = m_tasks;
    for (const Task& task : tasks) {
        if (m_closed)
            return;
        if (schedule::matches(task.schedule, minute))
            task.body(minute);
    }
}
