/*
 * Writes the final state of a run and keeps what could not be written in a map keyed by run id. A
 * failed write starts the repeating timer, whose rounds go through the map until it is empty. Both
 * coroutines can outlive the object, so they check a guarded pointer after waiting.
 */
#include "jobs/unwrittenrunends.h"

#include "util/applog.h"
#include "util/detachedtask.h"
#include "util/exceptiontext.h"

#include <QPointer>

#include <exception>

UnwrittenRunEnds::UnwrittenRunEnds(std::chrono::milliseconds retry, QObject* parent) : QObject(parent)
{
    m_retry.setInterval(retry);
    connect(&m_retry, &QTimer::timeout, this,
            [this] { runDetached(writeKept(), QStringLiteral("Writing the ends of runs kept for later")); });
}

QCoro::Task<bool> UnwrittenRunEnds::write(History end)
{
    QPointer<UnwrittenRunEnds> self(this);
    const qint64 run = end.id.valueOr(-1);
    try {
        auto writing = History::update(end);
        co_await std::move(writing);
        // Dropping an older kept end stops a later round from overwriting the row just written.
        if (self)
            m_kept.remove(run);
        co_return true;
    } catch (...) {
        appLogError(QStringLiteral("The end of run %1 could not be written; it is kept and written again: ").arg(run)
                    + exceptionText(std::current_exception()));
    }
    if (!self)
        co_return false;
    m_kept.insert(run, std::move(end));
    if (!m_retry.isActive())
        m_retry.start();
    co_return false;
}

QCoro::Task<void> UnwrittenRunEnds::writeKept()
{
    // The timer keeps firing while a slow round still waits, so a second round must not start.
    if (m_writing)
        co_return;
    QPointer<UnwrittenRunEnds> self(this);
    m_writing = true;
    // The map may change during each wait; the loop therefore walks a copy.
    const QList<History> kept = m_kept.values();
    for (const History& end : kept) {
        const qint64 run = end.id.valueOr(-1);
        try {
            auto writing = History::update(end);
            co_await std::move(writing);
        } catch (...) {
            // The database still refuses: the next round tries again.
            break;
        }
        if (!self)
            co_return;
        // A newer end of the same run kept meanwhile is written at the next round.
        if (m_kept.value(run) == end)
            m_kept.remove(run);
        appLogInfo(QStringLiteral("The end of run %1 is written").arg(run));
    }
    if (!self)
        co_return;
    m_writing = false;
    if (m_kept.isEmpty())
        m_retry.stop();
}
