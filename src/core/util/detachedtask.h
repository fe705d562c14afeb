#pragma once

#include "util/applog.h"
#include "util/exceptiontext.h"

#include <QString>

#include <exception>
#include <utility>

#include <qcoro/qcorotask.h>

namespace detachedtask_detail {
template<typename T>
QCoro::Task<void> awaitAndLog(QCoro::Task<T> task, QString what)
{
    try {
        co_await std::move(task);
    } catch (...) {
        appLogError(what + QStringLiteral(" failed: ") + exceptionText(std::current_exception()));
    }
}
} // namespace detachedtask_detail

// Starts a coroutine whose result nobody awaits and lets it run on its own. An exception
// that ends it would otherwise vanish with the task; here it becomes an error line naming
// `what` ("Loading the remotes failed: ...").
template<typename T>
void runDetached(QCoro::Task<T> task, QString what)
{
    auto running = detachedtask_detail::awaitAndLog(std::move(task), std::move(what));
    Q_UNUSED(running);
}
