// The inter-window channel inside one process: the main window's server against raw
// loopback peers and real clients, replies and their time-outs, and reconnects.
#include "freeports.h"
#include "logsearch.h"
#include "connections/commclient.h"
#include "connections/commserver.h"
#include "connections/windowprocess.h"
#include "context/corecontext.h"
#include "platform/socketholders.h"
#include "util/applog.h"
#include "util/global.h"
#include "testmain.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include "strangerlistener.h"
#include "temppreferences.h"

#include <memory>
#include <vector>

using namespace std::chrono_literals;

namespace {

constexpr int kWaitMs = 5000;

// A hand-driven peer on the loopback interface: writes raw bytes and reads the lines it gets.
class RawPeer {
public:
    explicit RawPeer(int port) { m_socket.connectToHost(QHostAddress::LocalHost, quint16(port)); }
    bool connected() { return QTest::qWaitFor([&] { return m_socket.state() == QAbstractSocket::ConnectedState; }, kWaitMs); }
    void send(const QByteArray& bytes)
    {
        m_socket.write(bytes);
        m_socket.flush();
    }
    // The next line received, trimmed; empty when none arrives in time.
    QString nextLine()
    {
        if (!QTest::qWaitFor([&] { return m_socket.canReadLine(); }, kWaitMs))
            return {};
        return QString::fromLatin1(m_socket.readLine()).trimmed();
    }
    bool waitClosed()
    {
        return QTest::qWaitFor([&] { return m_socket.state() == QAbstractSocket::UnconnectedState; }, kWaitMs);
    }
    void close() { m_socket.disconnectFromHost(); }
    int localPort() const { return m_socket.localPort(); }

private:
    QTcpSocket m_socket;
};

// The id of the one client the server has, once it has accepted it.
int onlyClient(const CommServer& server)
{
    if (!QTest::qWaitFor([&] { return server.clientCount() == 1; }, kWaitMs))
        return -1;
    return server.getClients().first();
}

} // namespace

class TestCommChannel : public QObject {
    Q_OBJECT
private:
    // The main window's values: the key the server reads.
    WindowProcess m_process;
    std::unique_ptr<CommServer> m_server;

    // A client of m_server that has authenticated as window `windowId`.
    std::unique_ptr<CommClient> authenticatedClient(int windowId)
    {
        auto client = std::make_unique<CommClient>(windowId, QHostAddress(QHostAddress::LocalHost), m_server->port(),
                                                   QCoreApplication::applicationPid());
        client->setExitHandler([](int code) { qFatal("unexpected exit %d", code); });
        QSignalSpy authenticated(m_server.get(), &CommServer::clientAuthenticated);
        if (!QCoro::waitFor(client->connect(m_process.commClientAuthKey)) || !authenticated.wait(kWaitMs))
            return nullptr;
        return client;
    }

private Q_SLOTS:
    void init()
    {
        Global::logger()->clear();
        m_process = WindowProcess();
        m_process.commClientAuthKey = Global::randomKey();
        m_server = std::make_unique<CommServer>(m_process, 0);
        QVERIFY(m_server->start());
        QVERIFY(m_server->port() > 0);
    }
    void cleanup()
    {
        m_server.reset();
        // The key never reaches the log, whatever was sent.
        QVERIFY(!logContains(m_process.commClientAuthKey));
    }

    void authentication_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("outcome");
        QTest::addColumn<int>("windowId");
        QTest::newRow("right key") << "auth_key:3:KEY" << "authenticated" << 3;
        QTest::newRow("letter for number") << "auth_key:x:KEY" << "refused" << 0;
        QTest::newRow("wrong key") << "auth_key:3:wrong" << "refused" << 0;
        QTest::newRow("key one letter short") << "auth_key:3:KEY-" << "refused" << 0;
        QTest::newRow("empty key") << "auth_key:3:" << "refused" << 0;
        QTest::newRow("no key") << "auth_key:3" << "ignored" << 0;
        QTest::newRow("four parts") << "auth_key:3:KEY:x" << "ignored" << 0;
        QTest::newRow("count before authenticating") << "visible_window_count" << "refused" << 0;
        QTest::newRow("closing before authenticating") << "child_closing:3" << "refused" << 0;
        QTest::newRow("binary bytes") << QString::fromLatin1("\x01\xff\xfe") << "refused" << 0;
    }
    void authentication()
    {
        QFETCH(QString, message);
        QFETCH(QString, outcome);
        QFETCH(int, windowId);
        const QString key = m_process.commClientAuthKey;
        if (message.endsWith(QLatin1String("KEY-")))
            message = message.chopped(4) + key.chopped(1);
        message.replace(QLatin1String("KEY"), key);

        RawPeer peer(m_server->port());
        QVERIFY(peer.connected());
        const int id = onlyClient(*m_server);
        peer.send(message.toLatin1() + '\n');

        if (outcome == QLatin1String("refused")) {
            QCOMPARE(peer.nextLine(), QStringLiteral("auth_failed"));
            QVERIFY(peer.waitClosed());
            QTRY_COMPARE(m_server->clientCount(), 0);
            QVERIFY(logContains(QStringLiteral("Child window %1 failed authentication").arg(id)));
            return;
        }
        // "activate_app" answers with "show_window" (as the main window of an unlocked app
        // does): nothing was sent back before it.
        m_server->setActivateAppHandler([this] { m_server->broadcastMessage(QStringLiteral("show_window")); });
        peer.send("activate_app\n");
        QCOMPARE(peer.nextLine(), QStringLiteral("show_window"));
        QCOMPARE(m_server->clientCount(), 1);
        if (outcome == QLatin1String("authenticated"))
            QCOMPARE(m_server->clientWindowId(id), std::optional<int>(windowId));
        else
            QCOMPARE(m_server->clientWindowId(id), std::nullopt);
    }

    void framingAndBounds()
    {
        RawPeer peer(m_server->port());
        QVERIFY(peer.connected());
        // Two messages in one write, then one split over two writes, then one with blanks and CR.
        peer.send("auth_key:1:" + m_process.commClientAuthKey.toLatin1() + "\nvisible_window_count\n");
        QCOMPARE(peer.nextLine(), QStringLiteral("1"));
        peer.send("visible_win");
        peer.send("dow_count\n");
        QCOMPARE(peer.nextLine(), QStringLiteral("1"));
        peer.send("  visible_window_count \r\n\n");
        QCOMPARE(peer.nextLine(), QStringLiteral("1"));

        // A peer that never ends its line is cut off; the server serves the next one.
        RawPeer endless(m_server->port());
        QVERIFY(endless.connected());
        QTRY_COMPARE(m_server->clientCount(), 2);
        endless.send(QByteArray(CommLineReader::kMaxLineLength + 1, 'a'));
        QVERIFY(endless.waitClosed());
        QTRY_COMPARE(m_server->clientCount(), 1);
        peer.send("visible_window_count\n");
        QCOMPARE(peer.nextLine(), QStringLiteral("1"));
    }

    // A peer that connects and sends nothing is cut off once the authentication time-out has
    // passed; an authenticated client stays and is served.
    void silentPeerIsDisconnected()
    {
        constexpr auto limit = 1000ms;
        m_server->setAuthTimeout(limit);
        auto client = authenticatedClient(1);
        QVERIFY(client);
        QElapsedTimer timer;
        timer.start();
        RawPeer silent(m_server->port());
        QVERIFY(silent.connected());
        QTRY_COMPARE(m_server->clientCount(), 2);
        QVERIFY(silent.waitClosed());
        QVERIFY2(timer.elapsed() >= limit.count() - 50, qPrintable(QString::number(timer.elapsed())));
        QTRY_COMPARE(m_server->clientCount(), 1);
        QVERIFY(logContains(QStringLiteral("did not authenticate within 1000 ms; disconnecting it")));
        const CommReply reply = QCoro::waitFor(client->sendMessageAndReceiveResponse());
        QVERIFY2(reply.ok(), qPrintable(reply.error()));
        QCOMPARE(reply.message(), QStringLiteral("1"));
    }

    void visibleWindowCountAndChildMessages()
    {
        bool mainVisible = false;
        m_server->setMainWindowVisibleQuery([&] { return mainVisible; });
        auto first = authenticatedClient(1);
        auto second = authenticatedClient(2);
        QVERIFY(first && second);

        CommReply reply = QCoro::waitFor(first->sendMessageAndReceiveResponse());
        QVERIFY(reply.ok());
        QCOMPARE(reply.message(), QStringLiteral("2"));
        mainVisible = true;
        reply = QCoro::waitFor(second->sendMessageAndReceiveResponse());
        QCOMPARE(reply.message(), QStringLiteral("3"));

        QSignalSpy closing(m_server.get(), &CommServer::childClosing);
        first->sendMessage(QStringLiteral("child_closing:abc"));
        first->sendMessage(QStringLiteral("hello"));
        first->sendMessage(QStringLiteral("child_closing: 1"));
        QVERIFY(closing.wait(kWaitMs));
        QCOMPARE(closing.size(), 1);
        QCOMPARE(closing.first().first().toInt(), 1);
        QVERIFY(logContains(QStringLiteral("Child window 1 is closing")));
        QVERIFY(logContains(QStringLiteral("Unexpected message from child window ")) &&
                logContains(QStringLiteral(": hello")));

        // The connection's end removes the client and logs the window number.
        QSignalSpy removed(m_server.get(), &CommServer::clientRemoved);
        first.reset();
        QVERIFY(removed.wait(kWaitMs));
        QCOMPARE(m_server->clientCount(), 1);
        QVERIFY(logContains(QStringLiteral("Child window 1 has been disconnected and removed.")));
    }

    // A second start's "activate_app" goes to the main window's handler, once; the channel
    // itself shows nothing and tells no window anything (the handler decides, after the unlock).
    void activateAppGoesToTheMainWindow()
    {
        int activated = 0;
        m_server->setActivateAppHandler([&] { ++activated; });
        auto secondary = authenticatedClient(1);
        QVERIFY(secondary);
        int secondaryShown = 0;
        secondary->setShowWindowHandler([&] { ++secondaryShown; });

        // A second start: no key, only "activate_app".
        RawPeer secondStart(m_server->port());
        QVERIFY(secondStart.connected());
        secondStart.send("activate_app\n");
        QTRY_COMPARE(activated, 1);
        QVERIFY(logContains(QStringLiteral("Activate app")));
        // Whatever the channel would send on its own has arrived by the next answer.
        secondStart.send("visible_window_count\n");
        QCOMPARE(secondStart.nextLine(), QStringLiteral("auth_failed"));
        QCoreApplication::processEvents();
        QCOMPARE(secondaryShown, 0);
        QCOMPARE(activated, 1);
    }

    // "activate_app" needs no key, but only a program of this user's may send it: one the
    // kernel names as another user's (asked about this very connection) raises nothing and no
    // window hears of it.
    void activateAppFromAnotherUserIsRefused()
    {
        int activated = 0;
        m_server->setActivateAppHandler([&] { ++activated; });
        QList<socketholders::Ends> asked;
        m_server->setPeerOwnerQuery([&](socketholders::Ends ends) -> std::optional<uint> {
            asked.append(ends);
            return socketholders::currentUser() + 1;
        });

        RawPeer stranger(m_server->port());
        QVERIFY(stranger.connected());
        const int strangerPort = stranger.localPort();
        stranger.send("activate_app\n");
        QCOMPARE(stranger.nextLine(), QStringLiteral("auth_failed"));
        QVERIFY(stranger.waitClosed());
        QCOMPARE(asked.size(), 1);
        QCOMPARE(asked.first().localPort, m_server->port());
        QCOMPARE(asked.first().peerPort, strangerPort);
        QTRY_COMPARE(m_server->clientCount(), 0);
        QCOMPARE(activated, 0);
        QVERIFY(!logContains(QStringLiteral("Activate app")));
        QVERIFY(logContains(QStringLiteral("is not this user's program")));

        // This user's own second start, asked after it, reaches the main window.
        m_server->setPeerOwnerQuery([](socketholders::Ends) -> std::optional<uint> { return socketholders::currentUser(); });
        RawPeer own(m_server->port());
        QVERIFY(own.connected());
        own.send("activate_app\n");
        QTRY_COMPARE(activated, 1);
    }

    void hasJobsRunning_data()
    {
        QTest::addColumn<int>("jobs");   // -1 not known yet, 0 none, 1 some
        QTest::addColumn<QString>("answer");
        QTest::newRow("window not ready") << -1 << "unknown";
        QTest::newRow("no jobs") << 0 << "no";
        QTest::newRow("jobs") << 1 << "yes";
    }
    void hasJobsRunning()
    {
        QFETCH(int, jobs);
        auto secondary = authenticatedClient(4);
        QVERIFY(secondary);
        if (jobs >= 0)
            secondary->setJobsRunningQuery([jobs] { return jobs == 1; });
        const CommReply reply = QCoro::waitFor(m_server->sendMessageAndReceiveResponse(m_server->getClients().first()));
        QVERIFY2(reply.ok(), qPrintable(reply.error()));
        QTEST(reply.message(), "answer");
    }

    void serverAwaitedReplies()
    {
        m_server->setResponseTimeout(300ms);
        QCOMPARE(QCoro::waitFor(m_server->sendMessageAndReceiveResponse(99)).error(),
                 QStringLiteral("Client 99 not found"));

        RawPeer peer(m_server->port());
        QVERIFY(peer.connected());
        const int id = onlyClient(*m_server);
        peer.send("auth_key:1:" + m_process.commClientAuthKey.toLatin1() + '\n');
        QTRY_VERIFY(m_server->clientWindowId(id).has_value());

        // One awaited reply per client; whatever the client sends next is that reply.
        auto first = m_server->sendMessageAndReceiveResponse(id);
        QCOMPARE(QCoro::waitFor(m_server->sendMessageAndReceiveResponse(id)).error(),
                 QStringLiteral("A pending response already exists for client %1").arg(id));
        QCOMPARE(peer.nextLine(), QStringLiteral("has_jobs_running"));
        peer.send("child_closing:1\n");
        CommReply reply = QCoro::waitFor(std::move(first));
        QVERIFY(reply.ok());
        QCOMPARE(reply.message(), QStringLiteral("child_closing:1"));

        // No answer within the time-out: the call fails and the next one may ask again.
        reply = QCoro::waitFor(m_server->sendMessageAndReceiveResponse(id));
        QVERIFY(!reply.ok());
        QVERIFY(reply.error().startsWith(QStringLiteral("No reply from client")));
        QCOMPARE(peer.nextLine(), QStringLiteral("has_jobs_running"));
        auto again = m_server->sendMessageAndReceiveResponse(id);
        QCOMPARE(peer.nextLine(), QStringLiteral("has_jobs_running"));
        peer.send("no\n");
        QCOMPARE(QCoro::waitFor(std::move(again)).message(), QStringLiteral("no"));

        // The client goes away while its reply is awaited.
        m_server->setResponseTimeout(10s);
        auto abandoned = m_server->sendMessageAndReceiveResponse(id);
        QCOMPARE(peer.nextLine(), QStringLiteral("has_jobs_running"));
        peer.close();
        reply = QCoro::waitFor(std::move(abandoned));
        QCOMPARE(reply.error(), QStringLiteral("Client %1 disconnected").arg(id));
        QCOMPARE(m_server->clientCount(), 0);
    }

    void clientAwaitedReplies()
    {
        // A main window that accepts but never answers.
        QTcpServer silent;
        QVERIFY(silent.listen(QHostAddress::LocalHost));
        CommClient client(1, QHostAddress(QHostAddress::LocalHost), silent.serverPort(), QCoreApplication::applicationPid());
        client.setRetryDelay(1h);
        client.setResponseTimeout(200ms);
        QCOMPARE(QCoro::waitFor(client.sendMessageAndReceiveResponse()).message(), QString());   // not connected
        QVERIFY(QCoro::waitFor(client.connect()));
        QTRY_VERIFY(silent.hasPendingConnections());
        std::unique_ptr<QTcpSocket> mainSide(silent.nextPendingConnection());

        auto first = client.sendMessageAndReceiveResponse();
        QCOMPARE(QCoro::waitFor(client.sendMessageAndReceiveResponse()).error(),
                 QStringLiteral("A pending response already exists"));
        CommReply reply = QCoro::waitFor(std::move(first));
        QVERIFY(reply.ok());
        QCOMPARE(reply.message(), QString());
        QTRY_VERIFY(mainSide->canReadLine());
        QCOMPARE(mainSide->readLine(), QByteArray("visible_window_count\n"));

        // The connection ends while the reply is awaited: the empty text, and a retry is planned.
        client.setResponseTimeout(10s);
        auto abandoned = client.sendMessageAndReceiveResponse();
        mainSide->abort();
        QCOMPARE(QCoro::waitFor(std::move(abandoned)).message(), QString());
        QVERIFY(!client.isConnected());
        QCOMPARE(client.retryCount(), 1);
    }

    // The windows' services ask and tell each other over the channel: a request gets its own
    // reply (colons in the payload kept), however it interleaves with the channel's own
    // awaited replies; notices go to the windows only; unauthenticated peers are refused.
    void servicesRequestsAndNotices()
    {
        auto client = authenticatedClient(2);
        QVERIFY(client);
        const int id = m_server->getClients().first();
        QObject::connect(m_server.get(), &CommServer::requestReceived, m_server.get(),
                         [this](int from, const QString& token, const QString& kind, const QString& payload) {
                             m_server->reply(from, token, kind + u'|' + payload);
                         });
        CommReply reply = QCoro::waitFor(client->request(QStringLiteral("echo"), QStringLiteral("a:b:c"), 5s));
        QVERIFY2(reply.ok(), qPrintable(reply.error()));
        QCOMPARE(reply.message(), QStringLiteral("echo|a:b:c"));

        // The main window awaits "has_jobs_running" while the window asks something: neither
        // takes the other's message for its reply.
        auto jobs = m_server->sendMessageAndReceiveResponse(id);
        auto asked = client->request(QStringLiteral("echo"), QStringLiteral("x"), 5s);
        QCOMPARE(QCoro::waitFor(std::move(asked)).message(), QStringLiteral("echo|x"));
        const CommReply answered = QCoro::waitFor(std::move(jobs));
        QCOMPARE(answered.message(), QStringLiteral("unknown"));

        QSignalSpy told(m_server.get(), &CommServer::noticeReceived);
        client->sendNotice(QStringLiteral("run_ended"), QStringLiteral("7"));
        QVERIFY(told.wait(kWaitMs));
        QCOMPARE(told.first(), (QVariantList{id, QStringLiteral("run_ended"), QStringLiteral("7")}));

        RawPeer stranger(m_server->port());
        QVERIFY(stranger.connected());
        QSignalSpy heard(client.get(), &CommClient::noticeReceived);
        m_server->broadcastNotice(QStringLiteral("embedded_rclone_changed"));
        QVERIFY(heard.wait(kWaitMs));
        QCOMPARE(heard.first(), (QVariantList{QStringLiteral("embedded_rclone_changed"), QString()}));
        stranger.send("request:1:echo:x\n");
        QCOMPARE(stranger.nextLine(), QStringLiteral("auth_failed"));

        // The main window goes away while a reply is awaited: the request fails at once.
        client->setRetryDelay(1h);
        auto abandoned = client->request(QStringLiteral("echo"), QStringLiteral("y"), 10s);
        QElapsedTimer waited;
        waited.start();
        m_server.reset();
        reply = QCoro::waitFor(std::move(abandoned));
        QVERIFY(!reply.ok());
        QVERIFY(waited.elapsed() < 5000);
        QCOMPARE(QCoro::waitFor(client->request(QStringLiteral("echo"), QString(), 1s)).error(),
                 QStringLiteral("Not connected to the main window"));
    }

    void clientObeysTheMainWindow_data()
    {
        QTest::addColumn<bool>("rightKey");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("exitCode");
        QTest::newRow("terminate") << true << "terminate" << 0;
        QTest::newRow("wrong key") << false << "" << 1;
    }
    void clientObeysTheMainWindow()
    {
        QFETCH(bool, rightKey);
        QFETCH(QString, message);
        QFETCH(int, exitCode);
        CommClient client(2, QHostAddress(QHostAddress::LocalHost), m_server->port(), QCoreApplication::applicationPid());
        client.setRetryDelay(10ms);
        QList<int> exits;
        client.setExitHandler([&](int code) { exits.append(code); });
        QVERIFY(QCoro::waitFor(client.connect(rightKey ? m_process.commClientAuthKey : QStringLiteral("nope"))));
        if (rightKey) {
            QTRY_VERIFY(m_server->clientWindowId(onlyClient(*m_server)) == 2);
            m_server->broadcastMessage(message);
        }
        QTRY_COMPARE(exits, QList<int>{exitCode});
        QVERIFY(!client.isConnected());
        if (!rightKey)
            QVERIFY(logContains(QStringLiteral("Authentication failed")));
        // Told to go, it does not come back.
        QTest::qWait(100);
        QCOMPARE(client.retryCount(), 0);
        QTRY_COMPARE(m_server->clientCount(), 0);
    }

    // The main window has gone and another program took its port: the window sends it
    // nothing (not its key, not a question) and obeys none of its answers. The process the
    // window expects is let through.
    void clientTalksOnlyToItsMainWindow_data()
    {
        QTest::addColumn<StrangerListener::User>("user");
        QTest::addColumn<bool>("expected");   // the listener is the process the window expects
        QTest::newRow("another user's program") << StrangerListener::User::nobody << false;
        QTest::newRow("another program of this user") << StrangerListener::User::thisUser << false;
        QTest::newRow("the expected process") << StrangerListener::User::thisUser << true;
    }
    void clientTalksOnlyToItsMainWindow()
    {
        QFETCH(StrangerListener::User, user);
        QFETCH(bool, expected);
        if (!StrangerListener::canRunAs(user))
            QSKIP("only root can run a listener as another user");
        StrangerListener stranger(user);
        QVERIFY2(stranger.port() > 0, qPrintable(stranger.error()));
        const qint64 mainWindow = expected ? stranger.processId() : QCoreApplication::applicationPid();
        CommClient client(4, QHostAddress(QHostAddress::LocalHost), stranger.port(), mainWindow);
        client.setRetryDelay(1h);
        QList<int> exits;
        client.setExitHandler([&](int code) { exits.append(code); });
        QSignalSpy heard(&client, &CommClient::messageReceived);

        const bool connected = QCoro::waitFor(client.connect(m_process.commClientAuthKey));
        QCOMPARE(connected, expected);
        if (!expected) {
            QVERIFY(!client.isConnected());
            QCOMPARE(client.retryCount(), 1);
            QVERIFY(logContains(QStringLiteral("Not connecting to port %1").arg(stranger.port())));
            // The run claim and the window count have no one to ask.
            QVERIFY(!QCoro::waitFor(client.request(QStringLiteral("claim_run"), QStringLiteral("1"), 1s)).ok());
            QCOMPARE(QCoro::waitFor(client.sendMessageAndReceiveResponse()).message(), QString());
        }
        const std::optional<qint64> received = stranger.bytesReceived(10000);
        QVERIFY(received.has_value());
        if (expected) {
            QCOMPARE(*received, qint64(QStringLiteral("auth_key:4:%1\n").arg(m_process.commClientAuthKey).size()));
            QTRY_COMPARE(exits, QList<int>{0});
            return;
        }
        QCOMPARE(*received, qint64(0));
        QTest::qWait(100);
        QCOMPARE(exits, QList<int>());
        QCOMPARE(heard.size(), 0);
    }

    void clientGivesUpAfterTheLastRetry()
    {
        // A port on which nothing listens.
        const int port = m_server->port();
        m_server.reset();
        CommClient client(1, QHostAddress(QHostAddress::LocalHost), port, QCoreApplication::applicationPid(), 0, 3);
        client.setRetryDelay(20ms);
        QStringList alerts;
        client.setRetryAlertHandler([&](const QString& title, const QString& text, const QString& button) {
            alerts.append(title + QLatin1Char('|') + text + QLatin1Char('|') + button);
        });
        QVERIFY(!QCoro::waitFor(client.connect(QStringLiteral("key"))));
        QTRY_COMPARE(alerts.size(), 1);
        QCOMPARE(alerts.first(), QStringLiteral("Error|Failed to connect to the main window. Please restart the "
                                                "application.|OK"));
        QCOMPARE(client.retryCount(), 0);
        QVERIFY(logContains(QStringLiteral("(Attempt 3/3)")));
        QVERIFY(logContains(QStringLiteral("Failed to connect to server after 3 attempts. Exiting...")));
        QTest::qWait(200);
        QCOMPARE(alerts.size(), 1);
        QVERIFY(!client.isConnected());
    }

    void clientReconnectsWhenTheMainWindowReturns()
    {
        const int port = m_server->port();
        CommClient client(5, QHostAddress(QHostAddress::LocalHost), port, QCoreApplication::applicationPid());
        client.setRetryDelay(50ms);
        QSignalSpy authenticated(m_server.get(), &CommServer::clientAuthenticated);
        QVERIFY(QCoro::waitFor(client.connect(m_process.commClientAuthKey)));
        QVERIFY(authenticated.wait(kWaitMs));

        QSignalSpy lost(&client, &CommClient::connectionLost);
        m_server.reset();
        QVERIFY(lost.wait(kWaitMs));
        QTRY_VERIFY(client.retryCount() >= 2);   // nothing listens for a while

        m_server = std::make_unique<CommServer>(m_process, port);
        QVERIFY(m_server->start());
        QCOMPARE(m_server->port(), port);
        QSignalSpy again(m_server.get(), &CommServer::clientAuthenticated);
        QVERIFY(again.wait(kWaitMs));
        QCOMPARE(again.first().at(1).toInt(), 5);
        QVERIFY(client.isConnected());
        // Retries count over the whole life of the process.
        QVERIFY(client.retryCount() >= 2);
    }

    // A taken port moves the server to the next; once every port of its range is taken (other
    // users' programs can hold them all), any free port serves.
    void takenPortMovesOn_data()
    {
        QTest::addColumn<int>("taken");
        QTest::newRow("the first port") << 1;
        QTest::newRow("every port of the range") << CommServer::kBindRetries + 1;
    }
    void takenPortMovesOn()
    {
        QFETCH(int, taken);
        std::vector<std::unique_ptr<QTcpServer>> blockers;
        int first = 0;
        while (int(blockers.size()) < taken) {
            if (blockers.empty()) {
                first = freshPortRange();
            }
            blockers.push_back(std::make_unique<QTcpServer>());
            if (!blockers.back()->listen(QHostAddress::LocalHost, quint16(first + int(blockers.size()) - 1)))
                blockers.clear();
        }
        CommServer server(m_process, first);
        QVERIFY(server.start());
        if (taken <= CommServer::kBindRetries)
            QVERIFY(server.port() >= first + taken && server.port() <= first + CommServer::kBindRetries);
        else
            QVERIFY(server.port() < first || server.port() >= first + taken);
        QVERIFY(logContains(QStringLiteral("Main window started on port %1").arg(server.port())));

        RawPeer peer(server.port());
        QVERIFY(peer.connected());
        QTRY_COMPARE(server.clientCount(), 1);
    }

    // The context makes the channel of its kind of window, from the window's values.
    void contextMakesTheChannelOfItsWindow_data()
    {
        QTest::addColumn<int>("windowId");
        QTest::addColumn<QString>("key");
        QTest::newRow("main window") << 0 << QString();
        QTest::newRow("secondary window") << 3 << QStringLiteral("given-key");
    }
    void contextMakesTheChannelOfItsWindow()
    {
        QFETCH(int, windowId);
        QFETCH(QString, key);
        TempPreferences prefs;
        CoreContext::Options options{.loadStoredJobGroups = false, .sessionBusNotifications = false};
        options.process.windowId = windowId;
        options.process.serverPort = 14001;
        options.process.commClientAuthKey = key;
        CoreContext context(options);
        const WindowProcess& process = context.windowProcess();
        if (key.isEmpty())
            QCOMPARE(process.commClientAuthKey.size(), 32);
        else
            QCOMPARE(process.commClientAuthKey, key);
        if (windowId == 0) {
            QVERIFY(!context.commClient());
            QVERIFY(context.commServer());
            QCOMPARE(context.commServer()->port(), 14001);
            QVERIFY(!context.commServer()->isListening());
            return;
        }
        QVERIFY(!context.commServer());
        CommClient* client = context.commClient();
        QVERIFY(client);
        QCOMPARE(client->host(), QHostAddress(QHostAddress::LocalHost));
        QCOMPARE(client->port(), 14001);
        QCOMPARE(client->retryCount(), 0);
        QCOMPARE(client->maxRetries(), CommClient::kDefaultMaxRetries);
        QVERIFY(!client->isConnected());
    }

    // A secondary window authenticates with the number of its own window.
    void contextClientAuthenticatesAsItsWindow()
    {
        TempPreferences prefs;
        CoreContext::Options options{.loadStoredJobGroups = false, .sessionBusNotifications = false};
        options.process.windowId = 7;
        options.process.serverPort = m_server->port();
        options.process.serverProcess = QCoreApplication::applicationPid();
        options.process.commClientAuthKey = m_process.commClientAuthKey;
        CoreContext context(options);
        context.commClient()->setExitHandler([](int code) { qFatal("unexpected exit %d", code); });
        QSignalSpy authenticated(m_server.get(), &CommServer::clientAuthenticated);
        QVERIFY(QCoro::waitFor(context.commClient()->connect(context.windowProcess().commClientAuthKey)));
        QVERIFY(authenticated.wait(kWaitMs));
        QCOMPARE(authenticated.first().at(1).toInt(), 7);
    }
};

NIMBARA_TEST_GUILESS_MAIN(TestCommChannel)
#include "tst_commchannel.moc"
