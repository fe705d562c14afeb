#pragma once

#include <qcoro/qcorotask.h>

class QTimer;

namespace timerwait {
// Completes at the next timeout of `timer`, also one started after the call (awaiting the
// timer object itself completes at once while it is not running). Awaiting QTimer::timeout
// as a signal would hand its private-signal tag along as a null reference; this waits for
// the timeout without it. Gives true when the timer fired, false when it was destroyed first
// (or was already gone): then the wait ends inside the destruction of the timer's owner, and
// the waiter must touch nothing of that owner.
QCoro::Task<bool> nextTimeout(QTimer* timer);
} // namespace timerwait
