#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <chrono>

#include <qcoro/qcorosignal.h>
#include <qcoro/qcorotask.h>

// A reply awaited over the inter-window channel. The waiting coroutine owns it; the side
// that receives the message completes it, or fails it when the peer goes away.
class PendingReply : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    void complete(const QString& message)
    {
        if (m_done)
            return;
        m_done = true;
        m_message = message;
        Q_EMIT finished();
    }
    void fail(const QString& error)
    {
        if (m_done)
            return;
        m_done = true;
        m_error = error;
        Q_EMIT finished();
    }

    bool isDone() const { return m_done; }
    bool failed() const { return !m_error.isEmpty(); }
    QString message() const { return m_message; }
    QString error() const { return m_error; }

    // Waits until the reply is completed or failed; false when the time-out passed first.
    QCoro::Task<bool> wait(std::chrono::milliseconds timeout)
    {
        if (m_done)
            co_return true;
        const auto result = co_await qCoro(this, &PendingReply::finished, timeout);
        co_return result.has_value() || m_done;
    }

Q_SIGNALS:
    void finished();

private:
    bool m_done = false;
    QString m_message;
    QString m_error;
};
