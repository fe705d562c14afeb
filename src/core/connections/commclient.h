#pragma once

#include "connections/commlinereader.h"
#include "connections/commreply.h"

#include <QHash>
#include <QHostAddress>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <chrono>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

class PendingReply;
class QTcpSocket;

// A secondary window's end of the inter-window channel (and the short-lived one of a second
// start). It connects to the main window's server on 127.0.0.1, authenticates with the
// per-run key, asks "visible_window_count", and acts on the main window's "has_jobs_running"
// (answered "yes", "no", or "unknown" before the window can tell), "show_window",
// "terminate" (exit code 0) and "auth_failed" (exit code 1). When the connection fails or
// ends it retries every 10 seconds, at most maxRetries times in the process's life; then it
// shows an alert and stops.
//
// Nothing is sent on a connection, and nothing read from it, before the listener it reached
// is known to be the main window's: a socket of this user's, held open by the process the
// window expects (`serverProcess`: the main window that started it, or the holder of the
// configuration's lock for a second start). Another program on that port, which may have
// taken it after the main window ended, never learns the key and is never obeyed; the
// connection is dropped and retried as a failed one.
//
// Services of the window also ask the main window things of their own ("request:<token>:
// <kind>:<payload>", answered "reply:<token>:<payload>") and tell it things
// ("notice:<kind>:<payload>"); the main window tells them things the same way. A kind is a
// word of letters and underscores; a payload is ASCII text that the services encode.
class CommClient : public QObject {
    Q_OBJECT
public:
    static constexpr int kDefaultMaxRetries = 10;
    static constexpr std::chrono::milliseconds kDefaultRetryDelay{10000};
    static constexpr std::chrono::milliseconds kDefaultResponseTimeout{5000};
    static constexpr std::chrono::milliseconds kConnectTimeout{5000};

    // `windowId` is the number this window authenticates with; `serverProcess` is the id of
    // the process whose listener on `port` this window may talk to.
    CommClient(int windowId, QHostAddress host, int port, qint64 serverProcess, int retryCount = 0,
               int maxRetries = kDefaultMaxRetries, QObject* parent = nullptr);
    ~CommClient() override;

    // Connects and, when a key is given, sends "auth_key:<window number>:<key>". False
    // when no connection could be made or it reached another program than the main window
    // (a retry is then scheduled).
    QCoro::Task<bool> connect(std::optional<QString> key = std::nullopt);
    // Writes a message when connected; nothing otherwise.
    void sendMessage(const QString& message);
    // Asks the main window "visible_window_count" and gives its reply: the empty text when
    // not connected, after the response time-out or when the connection ends meanwhile.
    // Fails while another reply is awaited.
    QCoro::Task<CommReply> sendMessageAndReceiveResponse();
    // Sends a request of `kind` and gives the payload of the main window's reply: a failure
    // when not connected, after `timeout`, and when the connection ends meanwhile.
    QCoro::Task<CommReply> request(QString kind, QString payload, std::chrono::milliseconds timeout);
    // Sends a notice of `kind` when connected; nothing otherwise.
    void sendNotice(const QString& kind, const QString& payload = {});
    // Drops the connection (no retry follows).
    void disconnect();

    bool isConnected() const;
    QHostAddress host() const { return m_host; }
    int port() const { return m_port; }
    qint64 serverProcess() const { return m_serverProcess; }
    int retryCount() const { return m_retryCount; }
    int maxRetries() const { return m_maxRetries; }

    // What the window supplies. Whether any job of this window is running; unset until the
    // window's job statistics can be read (the answer is then "unknown").
    void setJobsRunningQuery(std::function<bool()> query);
    // Shows this window (default: nothing).
    void setShowWindowHandler(std::function<void()> handler);
    // Ends the process with a code (default: exitApp).
    void setExitHandler(std::function<void(int)> handler);
    // Shows the alert after the last failed retry: title, text, button (default: nothing
    // beyond the log line).
    void setRetryAlertHandler(std::function<void(const QString&, const QString&, const QString&)> handler);

    void setRetryDelay(std::chrono::milliseconds delay) { m_retryDelay = delay; }
    void setResponseTimeout(std::chrono::milliseconds timeout) { m_responseTimeout = timeout; }

Q_SIGNALS:
    void connected();
    void connectionLost();
    void messageReceived(const QString& message);
    // The main window told this window something.
    void noticeReceived(const QString& kind, const QString& payload);

private:
    void _read();
    void _onConnectionEnded();
    void _handleServerMessage(const QString& message);
    void _retryConnection();
    void _failRequests(const QString& error);

    int m_windowId;
    QHostAddress m_host;
    int m_port;
    qint64 m_serverProcess;
    QPointer<QTcpSocket> m_socket;
    CommLineReader m_reader;
    int m_retryCount;
    int m_maxRetries;
    bool m_connecting = false;
    std::optional<QString> m_key;
    PendingReply* m_pendingResponse = nullptr;
    // The requests awaiting their reply, by token.
    QHash<quint64, PendingReply*> m_requests;
    quint64 m_nextToken = 1;
    QTimer m_retryTimer;
    std::chrono::milliseconds m_retryDelay = kDefaultRetryDelay;
    std::chrono::milliseconds m_responseTimeout = kDefaultResponseTimeout;
    std::function<bool()> m_jobsRunning;
    std::function<void()> m_showWindow;
    std::function<void(int)> m_exit;
    std::function<void(const QString&, const QString&, const QString&)> m_retryAlert;
};
