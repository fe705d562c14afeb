#pragma once

#include <QObject>

#include <qcoro/qcorotask.h>

// A step of the start-up that others wait for: wait() completes once markDone() has been
// called, and at once afterwards.
class CompletionLatch : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    bool isDone() const { return m_done; }
    // Completes every wait; later calls change nothing.
    void markDone();
    QCoro::Task<void> wait();

Q_SIGNALS:
    void done();

private:
    bool m_done = false;
};
