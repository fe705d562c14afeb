#include "util/signalwait.h"

#include <QDeadlineTimer>
#include <QProcess>

#include <algorithm>

namespace signalwait {

QCoro::Task<bool> untilStarted(QProcess* process, std::chrono::milliseconds timeout)
{
    if (process->state() != QProcess::Starting)
        co_return process->state() == QProcess::Running;
    const QDeadlineTimer deadline(timeout);
    // A short program may have started and ended by the time the wait goes on: its start is
    // taken from the signal, not from the state.
    bool started = false;
    QObject connections;
    QObject::connect(process, &QProcess::started, &connections, [&started] { started = true; });
    // A process that fails to start goes from Starting to NotRunning and never emits started.
    while (!started && process->state() == QProcess::Starting && !deadline.hasExpired()) {
        const auto left = std::max(
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline.remainingTimeAsDuration()),
            std::chrono::milliseconds(1));
        if (co_await next(process, &QProcess::stateChanged, left) == Outcome::senderGone)
            co_return false;
    }
    co_return started;
}

} // namespace signalwait
