/*
 * Turns a one-time event into something coroutines can await, using a flag and a signal.
 */
#include "util/completionlatch.h"

#include <qcoro/qcorosignal.h>

void CompletionLatch::markDone()
{
    if (m_done)
        return;
    // Set before the signal, so a wait() begun from a slot returns at once.
    m_done = true;
    Q_EMIT done();
}

QCoro::Task<void> CompletionLatch::wait()
{
    if (m_done)
        co_return;
    auto finished = qCoro(this, &CompletionLatch::done);
    co_await std::move(finished);
}
