#pragma once

#include "connections/commlinereader.h"
#include "connections/commreply.h"
#include "platform/socketholders.h"
#include "util/asyncmutex.h"

#include <QFuture>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>

#include <chrono>
#include <functional>
#include <map>
#include <optional>

#include <qcoro/qcorotask.h>

class PendingReply;
class QTcpServer;
struct WindowProcess;
class QTcpSocket;

// The main window's end of the inter-window channel: a TCP server on 127.0.0.1 that
// secondary windows connect and authenticate to with the per-run key, and that a second start
// of the application asks to show the main window. Messages are ASCII lines. The key is read
// from the window process's values when it is needed.
//
// Messages from a client: "auth_key:<window number>:<key>", "child_closing:<window number>",
// "visible_window_count" (answered with the number of connected clients, plus one while the
// main window is visible) and "activate_app" (accepted without authentication from a program
// of this user's, whose end of the connection the kernel names as this user's:
// handed to the main window's handler, which shows the windows once the app is unlocked;
// from anyone else it is refused like a wrong key). Any other message from a client that has
// not authenticated, and a wrong key, are answered "auth_failed" and the client is removed. A
// client that has not authenticated within the authentication time-out is removed as well.
//
// An authenticated client's requests and notices for the services of the main window
// (commmessage) are handed on as signals; the services answer with reply() and tell every
// client with broadcastNotice(). The channel itself never shows a window.
class CommServer : public QObject {
    Q_OBJECT
public:
    // Further ports tried after the first when it is taken.
    static constexpr int kBindRetries = 10;
    static constexpr std::chrono::milliseconds kDefaultResponseTimeout{5000};
    // How long a connection may stay without authenticating.
    static constexpr std::chrono::milliseconds kDefaultAuthTimeout{5000};

    CommServer(const WindowProcess& process, int port, QObject* parent = nullptr);
    ~CommServer() override;

    // Listens on 127.0.0.1, trying `port` and then up to kBindRetries following ports while
    // they are taken, then any free port; records the bound port. False (and logged) when no
    // port could be bound.
    bool start();
    bool isListening() const;
    // The port given at construction until start() binds, then the port actually bound.
    int port() const { return m_port; }

    // Writes a message to one client; nothing when the id is unknown.
    void sendMessageToClient(int id, const QString& message);
    // Writes a message to every client; clients whose write fails are removed afterwards.
    void broadcastMessage(const QString& message);
    // Answers a client's request; nothing when the client is gone.
    void reply(int id, const QString& token, const QString& payload);
    // Tells every authenticated client something (commmessage's notice).
    void broadcastNotice(const QString& kind, const QString& payload = {});
    // Asks one client "has_jobs_running" and gives its reply. Fails for an unknown client,
    // while a reply from that client is already awaited, when no reply comes within the
    // response time-out and when the client goes away meanwhile.
    QCoro::Task<CommReply> sendMessageAndReceiveResponse(int id);

    QList<int> getClients() const;
    int clientCount() const { return int(m_clients.size()); }
    // The window number a client authenticated with; none before it has.
    std::optional<int> clientWindowId(int id) const;

    // What the main window supplies. Whether the main window is visible (default: not
    // visible), and what a second start's "activate_app" does (default: nothing).
    void setMainWindowVisibleQuery(std::function<bool()> query);
    void setActivateAppHandler(std::function<void()> handler);
    // The user owning the peer's end of a connection, from its two ends as the server's
    // socket sees them (none: unknown); asked off the window's thread once for each connection
    // accepted afterwards. Default: the kernel (socketholders::peerOwner).
    void setPeerOwnerQuery(std::function<std::optional<uint>(socketholders::Ends ends)> query);

    void setResponseTimeout(std::chrono::milliseconds timeout) { m_responseTimeout = timeout; }
    // Applies to connections accepted afterwards.
    void setAuthTimeout(std::chrono::milliseconds timeout) { m_authTimeout = timeout; }

Q_SIGNALS:
    void clientConnected(int id);
    void clientAuthenticated(int id, int windowId);
    void clientRemoved(int id);
    void childClosing(int windowId);
    // An authenticated client asks something; answer with reply(id, token, ...).
    void requestReceived(int id, const QString& token, const QString& kind, const QString& payload);
    // An authenticated client tells something.
    void noticeReceived(int id, const QString& kind, const QString& payload);

private:
    struct ChildWindow {
        QPointer<QTcpSocket> socket;
        // The user owning the peer's end, asked of the kernel when the connection came.
        QFuture<std::optional<uint>> owner;
        std::optional<int> windowId;
        CommLineReader reader;
        // Set once the client is being removed: nothing more it sent is handled.
        bool removing = false;
    };

    bool _bindWithRetry(int port, int retries);
    void _acceptConnections();
    void _readClient(int id);
    void _handleClientData(int id, const QString& message);
    void _failAuthentication(int id);
    // A second start's "activate_app": shows the main window when the client is this user's
    // program.
    QCoro::Task<> _activateForOwnUser(int id);
    void _dropUnauthenticated(int id);
    QCoro::Task<> _disconnectClient(int id);

    const WindowProcess& m_process;
    int m_port;
    int m_nextClientId = 1;
    std::map<int, ChildWindow> m_clients;
    QTcpServer* m_serverSocket = nullptr;
    QHash<int, PendingReply*> m_pendingResponses;
    AsyncMutex m_lock;
    std::chrono::milliseconds m_responseTimeout = kDefaultResponseTimeout;
    std::chrono::milliseconds m_authTimeout = kDefaultAuthTimeout;
    std::function<bool()> m_mainWindowVisible;
    std::function<void()> m_activateApp;
    std::function<std::optional<uint>(socketholders::Ends ends)> m_peerOwner;
};
