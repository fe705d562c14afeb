/*
 * Runs one look at the leftover runs at once and then on a timer, dropping a tick that comes while
 * a look is still suspended.
 */
#include "jobs/openrunswatch.h"

#include "jobs/jobrunner.h"
#include "util/detachedtask.h"

OpenRunsWatch::OpenRunsWatch(std::function<openruns::Servers()> servers, JobRunner* follower,
                             std::chrono::milliseconds interval, QObject* parent)
    : QObject(parent), m_servers(std::move(servers)), m_follower(follower)
{
    m_timer.setInterval(interval);
    connect(&m_timer, &QTimer::timeout, this,
            [this] { runDetached(look(), QStringLiteral("Looking at the runs left running")); });
}

void OpenRunsWatch::start()
{
    if (m_timer.isActive())
        return;
    m_timer.start();
    // The timer first fires after a full interval, so the first look is started here.
    runDetached(look(), QStringLiteral("Ending the runs an earlier start left running"));
}

QCoro::Task<int> OpenRunsWatch::look()
{
    if (m_looking)
        co_return 0;
    QPointer<OpenRunsWatch> self(this);
    m_looking = true;
    auto looking = openruns::endRunsWithoutJob(m_servers(), m_follower);
    const int ended = co_await std::move(looking);
    // The watch may be destroyed during the await, so its member is written only if it still
    // exists.
    if (self)
        m_looking = false;
    co_return ended;
}
