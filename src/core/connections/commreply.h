#pragma once

#include <QString>

// The outcome of asking a peer over the inter-window channel: its reply, or why there is none.
class CommReply {
public:
    static CommReply success(QString message)
    {
        CommReply reply;
        reply.m_message = std::move(message);
        return reply;
    }
    static CommReply failure(QString error)
    {
        CommReply reply;
        reply.m_error = std::move(error);
        return reply;
    }

    bool ok() const { return m_error.isEmpty(); }
    // The peer's reply (empty when the request failed).
    const QString& message() const { return m_message; }
    // Why there is no reply (empty when ok()).
    const QString& error() const { return m_error; }

private:
    QString m_message;
    QString m_error;
};
