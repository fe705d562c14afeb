// Secondary windows as separate processes: the main window's inter-window server runs in the
// test, the secondary window is the real application (NIMBARA_SECONDARY_WINDOW_BINARY) started
// with the secondary-window command line and its key in the environment. The windows run with
// a home of their own and without rclone on their path, so they touch nothing of the user's.
#include "awaittask.h"
#include "freeports.h"
#include "logsearch.h"
#include "rcloneprocesses.h"
#include "connections/commclient.h"
#include "connections/commserver.h"
#include "connections/embeddedrclonemanager.h"
#include "connections/embeddedrclonesharing.h"
#include "context/corecontext.h"
#include "settings/preferences.h"
#include "platform/singleinstanceguard.h"
#include "util/applog.h"
#include "util/global.h"
#include "connections/standalonewindow.h"
#include "connections/windowprocess.h"
#include "shell/shellwindows.h"
#include "shell/windowhelpers.h"
#include "strangerlistener.h"
#include "testmain.h"

#include <QProcess>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

namespace {

constexpr int kWaitMs = 15000;
const QString kWindowProgram = QStringLiteral(NIMBARA_SECONDARY_WINDOW_BINARY);

// Waits for a process while the event loop (and with it the server) keeps running.
bool finished(QProcess& process)
{
    return QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, kWaitMs);
}

QString describe(QProcess& process)
{
    return QStringLiteral("exit %1, stderr:\n%2").arg(process.exitCode()).arg(QString::fromLocal8Bit(process.readAllStandardError()));
}

} // namespace

class TestSecondaryWindow : public QObject {
    Q_OBJECT
private:
    // The main window's context in this process, its inter-window server listening.
    CommServer& startMainWindow(int port = 0)
    {
        CoreContext::Options options{.loadStoredJobGroups = false, .sessionBusNotifications = false};
        options.process.serverPort = port;
        options.embeddedRclone.startingPort = freshPortRange();
        options.embeddedRclone.applicationDir = m_home.path();
        m_context = std::make_unique<CoreContext>(options);
        CommServer& server = *m_context->commServer();
        server.start();
        return server;
    }
    QString key() const { return m_context->windowProcess().commClientAuthKey; }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        m_rclone = QStandardPaths::findExecutable(QStringLiteral("rclone"));
        QVERIFY2(!m_rclone.isEmpty(), "rclone is not installed");
        const QDir home(m_home.path());
        for (const char* folder : {"config", "data", "cache", "runtime", "bin"})
            QVERIFY(home.mkpath(QString::fromLatin1(folder)));
        QFile::setPermissions(home.filePath(QStringLiteral("runtime")), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        qputenv("HOME", m_home.path().toLocal8Bit());
        qputenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral("config")).toLocal8Bit());
        qputenv("XDG_DATA_HOME", home.filePath(QStringLiteral("data")).toLocal8Bit());
        qputenv("XDG_CACHE_HOME", home.filePath(QStringLiteral("cache")).toLocal8Bit());
        qputenv("XDG_RUNTIME_DIR", home.filePath(QStringLiteral("runtime")).toLocal8Bit());
        qputenv("PATH", home.filePath(QStringLiteral("bin")).toLocal8Bit());
    }
    void init()
    {
        Global::logger()->clear();
    }
    void cleanup()
    {
        if (m_context) {
            // Windows started detached by a failed test are told to go.
            m_context->commServer()->broadcastMessage(QStringLiteral("terminate"));
            QTest::qWait(50);
            QVERIFY(!logContains(key()));
            m_context.reset();
        }
    }

    // The key comes from the environment only: another one on the command line plays no part.
    void secondaryWindowLifecycle_data()
    {
        QTest::addColumn<bool>("otherKeyOnCommandLine");
        QTest::newRow("key in the environment") << false;
        QTest::newRow("a key on the command line is ignored") << true;
    }
    void secondaryWindowLifecycle()
    {
        QFETCH(bool, otherKeyOnCommandLine);
        CommServer* server = &startMainWindow();
        QVERIFY(server->isListening());
        const QString key = this->key();

        QProcess window;
        standalonewindow::prepareProcess(window, kWindowProgram, 1, server->port(), key);
        QVERIFY(!window.arguments().join(u' ').contains(key));
        if (otherKeyOnCommandLine)
            window.setArguments(window.arguments() << QStringLiteral("wrong"));
        QSignalSpy authenticated(server, &CommServer::clientAuthenticated);
        window.start();
        QVERIFY(window.waitForStarted());
        QVERIFY2(authenticated.wait(kWaitMs), qPrintable(describe(window)));
        const int id = authenticated.first().at(0).toInt();
        QCOMPARE(authenticated.first().at(1).toInt(), 1);

        // The quit routine's question: a window without running jobs says so (or cannot tell yet).
        const CommReply reply = QCoro::waitFor(server->sendMessageAndReceiveResponse(id));
        QVERIFY2(reply.ok(), qPrintable(reply.error()));
        QVERIFY2(reply.message() == QLatin1String("no") || reply.message() == QLatin1String("unknown"),
                 qPrintable(reply.message()));

        server->broadcastMessage(QStringLiteral("terminate"));
        QVERIFY(finished(window));
        QCOMPARE(window.exitStatus(), QProcess::NormalExit);
        QVERIFY2(window.exitCode() == 0, qPrintable(describe(window)));
        QTRY_COMPARE(server->clientCount(), 0);
    }

    void refusedSecondaryWindowExitsWithOne_data()
    {
        QTest::addColumn<QStringList>("arguments");   // PORT stands for the server's port
        QTest::addColumn<QString>("environmentKey");  // KEY stands for the right key
        QTest::addColumn<QString>("environmentProcess");   // PID stands for the main window's
        QTest::newRow("wrong key") << QStringList{standalonewindow::kArgument, "1", "PORT"} << "wrong" << "PID";
        QTest::newRow("no key at all") << QStringList{standalonewindow::kArgument, "1", "PORT"} << "" << "PID";
        QTest::newRow("key on the command line only") << QStringList{standalonewindow::kArgument, "1", "PORT", "KEY"} << "" << "PID";
        QTest::newRow("no port") << QStringList{standalonewindow::kArgument, "1"} << "KEY" << "PID";
        QTest::newRow("number not decimal") << QStringList{standalonewindow::kArgument, "x", "PORT"} << "KEY" << "PID";
        QTest::newRow("port not decimal") << QStringList{standalonewindow::kArgument, "1", "80a"} << "KEY" << "PID";
        QTest::newRow("port out of range") << QStringList{standalonewindow::kArgument, "1", "70000"} << "KEY" << "PID";
        QTest::newRow("no main window process") << QStringList{standalonewindow::kArgument, "1", "PORT"} << "KEY" << "";
        QTest::newRow("main window process not a number") << QStringList{standalonewindow::kArgument, "1", "PORT"} << "KEY" << "12x";
    }
    void refusedSecondaryWindowExitsWithOne()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, environmentKey);
        QFETCH(QString, environmentProcess);
        CommServer* server = &startMainWindow();
        QVERIFY(server->isListening());
        arguments.replaceInStrings(QStringLiteral("PORT"), QString::number(server->port()));
        arguments.replaceInStrings(QStringLiteral("KEY"), key());
        environmentKey.replace(QLatin1String("KEY"), key());

        QProcess window;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(standalonewindow::kKeyVariable);
        environment.remove(standalonewindow::kServerProcessVariable);
        if (!environmentKey.isEmpty())
            environment.insert(standalonewindow::kKeyVariable, environmentKey);
        environmentProcess.replace(QLatin1String("PID"), QString::number(QCoreApplication::applicationPid()));
        if (!environmentProcess.isEmpty())
            environment.insert(standalonewindow::kServerProcessVariable, environmentProcess);
        window.setProcessEnvironment(environment);
        window.start(kWindowProgram, arguments);
        QVERIFY(window.waitForStarted());
        QVERIFY(finished(window));
        QCOMPARE(window.exitStatus(), QProcess::NormalExit);
        QVERIFY2(window.exitCode() == 1, qPrintable(describe(window)));
        if (environmentKey == QLatin1String("wrong"))
            QVERIFY(logContains(QStringLiteral("failed authentication")));
        QTRY_COMPARE(server->clientCount(), 0);
    }

    // The configured port is taken: the server moves on, and the windows it starts find it.
    void createClientWindowUsesTheBoundPort()
    {
        QTcpServer blocker;
        QVERIFY(blocker.listen(QHostAddress::LocalHost));
        CommServer* server = &startMainWindow(blocker.serverPort());
        QVERIFY(server->isListening());
        QVERIFY(server->port() != blocker.serverPort());

        ShellWindows windows;
        windows.setStandaloneWindowProgram(kWindowProgram);
        QSignalSpy authenticated(server, &CommServer::clientAuthenticated);
        QVERIFY(windows.createClientWindow(*m_context));
        QVERIFY(windows.createClientWindow(*m_context));
        QCOMPARE(windows.nextWindowNumber(), 3);
        QTRY_COMPARE_WITH_TIMEOUT(authenticated.size(), 2, kWaitMs);
        QList<int> numbers{authenticated.at(0).at(1).toInt(), authenticated.at(1).at(1).toInt()};
        std::sort(numbers.begin(), numbers.end());
        QCOMPARE(numbers, (QList<int>{1, 2}));

        server->broadcastMessage(QStringLiteral("terminate"));
        QTRY_COMPARE_WITH_TIMEOUT(server->clientCount(), 0, kWaitMs);
    }

    void launchFailureIsLogged()
    {
        startMainWindow();
        ShellWindows windows;
        windows.setStandaloneWindowProgram(QStringLiteral("/nonexistent/nimbara"));
        QVERIFY(!windows.createClientWindow(*m_context));
        QVERIFY(logContains(QStringLiteral("Error launching window (--client-window-standalone): ")));
    }

    // A second start reads the port the running main window recorded beside its lock.
    void secondStartActivatesTheRunningWindow()
    {
        SingleInstanceGuard guard;
        QVERIFY(guard.isFirstInstance());
        CommServer* server = &startMainWindow();
        QVERIFY(guard.recordServerPort(server->port()));
        int activated = 0;
        server->setActivateAppHandler([&] { ++activated; });

        QCOMPARE(QCoro::waitFor(windowhelpers::activateCurrentApp()), QString());
        QTRY_COMPARE(activated, 1);
        QVERIFY(logContains(QStringLiteral("Connected to main window at 127.0.0.1:%1").arg(server->port())));
        QVERIFY(logContains(QStringLiteral("Activate app")));
    }

    // The recorded port is held by another program than the lock's holder: the second start
    // sends it nothing.
    void secondStartTalksOnlyToTheLockHolder_data()
    {
        QTest::addColumn<StrangerListener::User>("user");
        QTest::newRow("another user's program") << StrangerListener::User::nobody;
        QTest::newRow("another program of this user") << StrangerListener::User::thisUser;
    }
    void secondStartTalksOnlyToTheLockHolder()
    {
        QFETCH(StrangerListener::User, user);
        if (!StrangerListener::canRunAs(user))
            QSKIP("only root can run a listener as another user");
        StrangerListener stranger(user);
        QVERIFY2(stranger.port() > 0, qPrintable(stranger.error()));
        SingleInstanceGuard guard;
        QVERIFY(guard.isFirstInstance());
        QCOMPARE(guard.holderProcess(), std::optional<qint64>(QCoreApplication::applicationPid()));
        QVERIFY(guard.recordServerPort(stranger.port()));

        const QString failure = QCoro::waitFor(windowhelpers::activateCurrentApp());
        QVERIFY2(failure.contains(QString::number(stranger.port())), qPrintable(failure));
        QCOMPARE(stranger.bytesReceived(10000), std::optional<qint64>(0));
        QVERIFY(logContains(QStringLiteral("Not connecting to port %1").arg(stranger.port())));
    }

    // Nothing listens where the holder recorded: the second start says which ports it tried,
    // for the user, and names the holder.
    void secondStartWithNobodyListening()
    {
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost));
        const int port = probe.serverPort();
        probe.close();
        SingleInstanceGuard guard;
        QVERIFY(guard.isFirstInstance());
        QVERIFY(guard.recordServerPort(port));
        const QString failure = QCoro::waitFor(windowhelpers::activateCurrentApp());
        QVERIFY2(failure.contains(QString::number(port)), qPrintable(failure));
        QVERIFY2(failure.contains(QString::number(QCoreApplication::applicationPid())), qPrintable(failure));
        QVERIFY(logContains(QStringLiteral("Failed to connect to server: ")));
        QVERIFY(!logContains(QStringLiteral("Connected to main window at 127.0.0.1:%1").arg(port)));
    }

    // A holder that runs and has not recorded its port yet is still starting: the second start
    // asks again until it has, and reaches it there.
    void secondStartWaitsForTheStartingHolder()
    {
        SingleInstanceGuard guard;
        QVERIFY(guard.isFirstInstance());
        QVERIFY(!guard.recordedServerPort());
        auto handOver = windowhelpers::activateCurrentApp();
        // It has asked the default port in vain (nothing, or another program, listens there).
        QTRY_VERIFY_WITH_TIMEOUT(logContains(QStringLiteral("Failed to connect to server: "))
                                     || logContains(QStringLiteral("Not connecting to port %1").arg(WindowProcess::kDefaultServerPort)),
                                 kWaitMs);
        CommServer* server = &startMainWindow();
        int activated = 0;
        server->setActivateAppHandler([&] { ++activated; });
        QVERIFY(guard.recordServerPort(server->port()));
        QCOMPARE(QCoro::waitFor(std::move(handOver)), QString());
        QTRY_COMPARE(activated, 1);
    }

    // A window opened while the main window's rclone is down (New Window during the start
    // after rclone ended) starts none of its own, though it finds one on its path: it asks the
    // main window, which starts rclone again. After the quit no rclone of this HOME is left.
    void secondaryWindowStartedWhileRcloneIsDown()
    {
        const QDir home(m_home.path());
        const QString onPath = home.filePath(QStringLiteral("bin/rclone"));
        QVERIFY(QFile::link(m_rclone, onPath));
        const auto leaveNoRclone = qScopeGuard([&] {
            QFile::remove(onPath);
            for (qint64 pid : rcloneprocesses::ofHome(m_home.path()))
                ::kill(pid_t(pid), SIGKILL);
        });
        const QString config = home.filePath(QStringLiteral("rclone.conf"));
        QFile file(config);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("[left]\ntype = alias\nremote = /tmp\n");
        file.close();
        Preferences::store().setValue(QStringLiteral("kvora.rcloneConfigLocation"), config);
        Preferences::store().setValue(QStringLiteral("kvora.rcloneGlobalFlags"), QString());

        CommServer& server = startMainWindow();
        EmbeddedRcloneManager& embedded = m_context->embeddedRclone();
        QVERIFY(awaitTask(embedded.start(config, QString(), QString(), m_rclone)).success);
        awaitTask(embedded.registerInternalConnection());
        QVERIFY(Preferences::sync());
        QSignalSpy stopped(&embedded, &EmbeddedRcloneManager::exitedUnexpectedly);
        QVERIFY(::kill(pid_t(embedded.processId()), SIGKILL) == 0);
        QVERIFY(stopped.wait(kWaitMs));

        QSignalSpy asked(&server, &CommServer::requestReceived);
        QProcess window;
        standalonewindow::prepareProcess(window, kWindowProgram, 1, server.port(), key());
        window.start();
        QVERIFY(window.waitForStarted());
        const auto askedForTheServer = [&asked] {
            for (const QList<QVariant>& request : std::as_const(asked)) {
                if (request.at(2).toString() == EmbeddedRcloneSharing::kServerRequest)
                    return true;
            }
            return false;
        };
        // It asks; a window that started an rclone of its own shows it here as well.
        QTRY_VERIFY2_WITH_TIMEOUT(askedForTheServer() || !rcloneprocesses::ofHome(m_home.path()).isEmpty(),
                                  qPrintable(describe(window)), kWaitMs);
        QCOMPARE(rcloneprocesses::ofHome(m_home.path()), QList<qint64>());

        QVERIFY(awaitTask(embedded.restartWithStoredSettings()).success);
        QCOMPARE(rcloneprocesses::ofHome(m_home.path()), QList<qint64>{embedded.processId()});
        awaitTask(embedded.endWithApp());
        server.broadcastMessage(QStringLiteral("terminate"));
        QVERIFY(finished(window));
        QTRY_COMPARE_WITH_TIMEOUT(rcloneprocesses::ofHome(m_home.path()), QList<qint64>(), kWaitMs);
    }

private:
    QString m_rclone;
    QTemporaryDir m_home;
    std::unique_ptr<CoreContext> m_context;
};

NIMBARA_TEST_GUILESS_MAIN(TestSecondaryWindow)
#include "tst_secondarywindow.moc"
