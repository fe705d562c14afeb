#pragma once

#include <qcoro/qcorotask.h>

class QTimer;

namespace timerwait {
// Completes at the next timeout of `timer`, also one started after the call (awaiting the
// timer object itself completes at once while it is not running). Awaiting QTimer::timeout
// as a signal would hand its private-signal tag along as a null reference; this waits for
// the timeout without it. Never completes if the timer is destroyed first.
QCoro::Task<void> nextTimeout(QTimer* timer);
} // namespace timerwait
