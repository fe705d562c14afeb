// The embedded rclone manager with the real rclone: ports, the listener that counts as its
// own, reuse, credentials, failed starts and restart (its ending: tst_embeddedrcloneending).
// Every test starts from its own port range and kills what it started.
#include "embeddedrclonefixture.h"

#include "rclone/api.h"
#include "rclone/httpclient.h"
#include "connections/connectioncontroller.h"
#include "connections/embeddedrclonemanager.h"
#include "connections/rclonelaunchflags.h"
#include "l10n/applocalizations.h"
#include "platform/socketholders.h"
#include "settings/settingsstate.h"
#include "connections/rclonesettings.h"
#include "util/applog.h"
#include "util/global.h"
#include "settings/securesharedpreferences.h"
#include "logsearch.h"
#include "testmain.h"

#include <QDir>
#include <QElapsedTimer>
#include <QJsonValue>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QStandardPaths>

#include <functional>
#include <memory>
#include <vector>
#include <tuple>
#include <sys/stat.h>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>
#include <QtTest>

namespace {

using namespace embeddedtest;

// The remote-control calls an rclone run with -vv wrote to its log.
QStringList rcCallsIn(const QString& logPath)
{
    QFile file(logPath);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    static const QRegularExpression call(QStringLiteral("rc: \"([^\"]+)\": with parameters"));
    QStringList calls;
    auto matches = call.globalMatch(QString::fromUtf8(file.readAll()));
    while (matches.hasNext())
        calls.append(matches.next().captured(1));
    return calls;
}

// The kernel's listeners, those on the port `stranger` names reported as another user's.
std::function<socketholders::Listeners(int)> strangerOn(std::function<int()> stranger)
{
    return [stranger](int port) {
        socketholders::Listeners listening = socketholders::listeners(port);
        if (port == stranger()) {
            for (socketholders::Socket& socket : listening.sockets)
                socket.owner = socketholders::currentUser() + 1;
        }
        return listening;
    };
}

} // namespace

class TestEmbeddedRcloneManager : public QObject, protected EmbeddedRcloneFixture {
    Q_OBJECT

private Q_SLOTS:
    void init() { setUp(); }
    void cleanup() { tearDown(); }

    void startsOnTheFirstFreePortAndIsReusedOnlyWithItsCredential()
    {
        // Two occupied ports are skipped.
        QTcpServer first, second;
        QVERIFY(first.listen(QHostAddress::LocalHost, quint16(m_base)));
        QVERIFY(second.listen(QHostAddress::LocalHost, quint16(m_base + 1)));
        const int expected = m_base + 2;

        ConnectionController* controller = newController();
        EmbeddedRcloneManager* manager = newManager(controller);
        const RcloneStartResponse started = startDefault(manager);
        QVERIFY2(started.success, qPrintable(started.message));
        // Debian's rclone lacks --s3-directory-markers: the start without it is a plain success.
        QCOMPARE(started.message, QStringLiteral("rclone has been started successfully"));
        QCOMPARE(manager->port(), expected);
        QVERIFY(!manager->reused());
        QCOMPARE(manager->rclonePath(), QStandardPaths::findExecutable(QStringLiteral("rclone")));

        // The command line shows no secret and not the port (the address is in the
        // environment); the server still wants the credential.
        const qint64 pid = manager->processId();
        const QStringList commandLine = commandLineOf(pid);
        QCOMPARE(commandLine.mid(1, 2), QStringList({"rcd", "--config"}));
        QVERIFY2(!commandLine.join(u' ').contains(QString::number(expected)), qPrintable(commandLine.join(u' ')));
        QVERIFY(!commandLine.join(u' ').contains(QStringLiteral("--rc-addr")));
        QVERIFY(environmentOf(pid).contains(QStringLiteral("RCLONE_RC_ADDR=127.0.0.1:%1").arg(expected)));
        QVERIFY(!commandLine.contains(QStringLiteral("--s3-directory-markers")));
        QVERIFY(!commandLine.join(u' ').contains(manager->rcPassword()));
        QVERIFY(!commandLine.join(u' ').contains(QStringLiteral("--rc-pass")));
        QCOMPARE(QFileInfo(QStringLiteral("/proc/%1/cwd").arg(pid)).symLinkTarget(), QStringLiteral("/"));
        ConnectionInfoPtr embedded = manager->internalConnectionInfo();
        QCOMPARE(embedded->os(), QStringLiteral("linux"));
        QVERIFY(awaitTask(API::getVersion(embedded)).succeeded());
        ConnectionInfoPtr stranger = ConnectionInfo::copy(*embedded);
        stranger->passwordController()->setText(QStringLiteral("guess"));
        QCOMPARE(awaitTask(API::getVersion(stranger)).statusCode, 401);

        // Registered as the embedded connection, it is selected and stored.
        awaitTask(manager->registerInternalConnection());
        QCOMPARE(controller->selectedConnection(), controller->internalConnection());
        QCOMPARE(controller->internalConnection()->remoteAddress, QStringLiteral("http://127.0.0.1:%1").arg(expected));

        // A second window process reuses it through the stored connection.
        ConnectionController* secondController = newController();
        awaitTask(secondController->init());
        EmbeddedRcloneManager* reusing = newManager(secondController);
        const RcloneStartResponse reused = startDefault(reusing);
        QVERIFY(reused.success);
        QCOMPARE(reused.message, QStringLiteral("Rclone is already running on port %1").arg(expected));
        QCOMPARE(reusing->port(), expected);
        QVERIFY(reusing->reused());
        QCOMPARE(reusing->rcPassword(), manager->rcPassword());

        // A stored credential the server refuses (401) means the server is not ours.
        QVERIFY(m_secure->setString(QStringLiteral("connectionPassword.Embedded Rclone"), QStringLiteral("other")));
        ConnectionController* thirdController = newController();
        awaitTask(thirdController->init());
        EmbeddedRcloneManager* refusing = newManager(thirdController);
        const RcloneStartResponse own = startDefault(refusing);
        QVERIFY(own.success);
        QVERIFY(!refusing->reused());
        QCOMPARE(refusing->port(), expected + 1);
        QVERIFY(refusing->processId() != pid);
        // A server of its own has a credential of its own.
        QVERIFY(refusing->rcPassword() != manager->rcPassword());
        QVERIFY(refusing->rcUserName() != manager->rcUserName());

        // The reusing manager ends the server with core/quit, the others by their handles.
        awaitTask(reusing->kill());
        QCOMPARE(reusing->port(), -1);
        QTRY_VERIFY_WITH_TIMEOUT(!isAlive(pid), 10000);
        QVERIFY(isAlive(refusing->processId()));
        const qint64 refusingPid = refusing->processId();
        awaitTask(refusing->kill());
        QVERIFY(!isAlive(refusingPid));
        QVERIFY(!EmbeddedRcloneLauncher::isPortInUse(expected + 1));
        awaitTask(manager->kill());
        QCOMPARE(manager->port(), -1);
    }

    void restartUsesTheNewFlagsAndReselects()
    {
        ConnectionController* controller = newController();
        EmbeddedRcloneManager* manager = newManager(controller);
        QVERIFY(startDefault(manager).success);
        awaitTask(manager->registerInternalConnection());
        const ConnectionInfoPtr selectedBefore = controller->selectedConnection();
        const qint64 before = manager->processId();
        const QString passwordBefore = manager->rcPassword();
        const QString userBefore = manager->rcUserName();

        const RcloneStartResponse restarted = awaitTask(
            manager->restart(false, QString(), QString(), QStringLiteral("--fast-list"), m_config, QString()));
        QVERIFY2(restarted.success, qPrintable(restarted.message));
        m_pids.append(manager->processId());
        QVERIFY(!isAlive(before));
        QVERIFY(manager->processId() != before);
        // The new server has a fresh credential, stored for the embedded connection (also when
        // it took the same port); the old one opens nothing.
        QVERIFY(manager->rcPassword() != passwordBefore);
        QVERIFY(manager->rcUserName() != userBefore);
        QCOMPARE(controller->internalConnection()->password, manager->rcPassword());
        QCOMPARE(controller->internalConnection()->userName, manager->rcUserName());
        ConnectionInfoPtr oldCredential = ConnectionInfo::copy(*controller->internalConnection());
        oldCredential->passwordController()->setText(passwordBefore);
        QCOMPARE(awaitTask(API::getVersion(oldCredential)).statusCode, 401);
        QVERIFY(environmentOf(manager->processId()).contains(QStringLiteral("RCLONE_FAST_LIST=true")));
        QCOMPARE(commandLineOf(manager->processId()).size(), 4);
        // The selection is probed and reloaded again through a copy.
        QVERIFY(controller->selectedConnection() != selectedBefore);
        QCOMPARE(controller->selectedConnection()->remoteAddress, controller->internalConnection()->remoteAddress);
        QCOMPARE(QUrl(controller->internalConnection()->remoteAddress).port(), manager->port());
        QTRY_VERIFY(controller->selectedConnection()->connected);
    }

    void failedStartsLeaveNothingRunning_data()
    {
        QTest::addColumn<QByteArray>("script");
        QTest::addColumn<int>("timeoutMs");
        // A process that ends is a failed try at once, well before the time allowed.
        QTest::newRow("exits at once") << QByteArray("[ \"$1\" = help ] && exit 1\necho $$ >> \"$0.pids\"\nexit 1\n")
                                       << 10000;
        // One that never listens is ended when its time is up.
        QTest::newRow("never listens")
            << QByteArray("[ \"$1\" = help ] && exit 1\necho $$ >> \"$0.pids\"\nexec sleep 60\n") << 400;
    }

    void failedStartsLeaveNothingRunning()
    {
        QFETCH(QByteArray, script);
        QFETCH(int, timeoutMs);
        const QString executable = writeScript(m_dir->path(), QStringLiteral("fake-rclone"), script);
        EmbeddedRcloneOptions options;
        options.startTimeout = std::chrono::milliseconds(timeoutMs);
        EmbeddedRcloneManager* manager = newManager(newController(), options);
        QElapsedTimer clock;
        clock.start();
        const RcloneStartResponse response =
            awaitTask(manager->start(m_config, QStringLiteral("--s3-directory-markers"), QString(), executable));
        QVERIFY(clock.elapsed() < 8000);
        QVERIFY(!response.success);
        QCOMPARE(response.message, QStringLiteral("Failed to start rclone on port %1").arg(m_base));
        QCOMPARE(manager->port(), -1);
        // Two tries: with the flags, without any flags.
        QFile pids(executable + QStringLiteral(".pids"));
        QVERIFY(pids.open(QIODevice::ReadOnly));
        const QList<QByteArray> started = pids.readAll().trimmed().split('\n');
        QCOMPARE(started.size(), 2);
        for (const QByteArray& pid : started)
            QVERIFY2(!isAlive(pid.toLongLong()), pid.constData());
    }

    void missingExecutable()
    {
        const QByteArray path = qgetenv("PATH");
        qputenv("PATH", m_dir->path().toUtf8());
        EmbeddedRcloneManager* manager = newManager(newController());
        const RcloneStartResponse response =
            awaitTask(manager->start(m_config, QString(), QString(), m_dir->filePath(QStringLiteral("missing"))));
        const int code = awaitTask(manager->selfUpdate(m_dir->filePath(QStringLiteral("missing"))));
        qputenv("PATH", path);
        QVERIFY(!response.success);
        QCOMPARE(response.message, QStringLiteral("Rclone executable not found"));
        QCOMPARE(code, -1);
    }

    void selfUpdateCannotElevateHereAndStopsNothing()
    {
        ConnectionController* controller = newController();
        EmbeddedRcloneManager* manager = newManager(controller);
        QVERIFY(startDefault(manager).success);
        awaitTask(manager->registerInternalConnection());
        const qint64 before = manager->processId();
        const int port = manager->port();
        QCOMPARE(awaitTask(manager->selfUpdate(QString())), -2);
        m_pids.append(manager->processId());
        // Refused before anything was stopped: the same server answers on the same port.
        QVERIFY(isAlive(before));
        QCOMPARE(manager->processId(), before);
        QCOMPARE(manager->port(), port);
        QVERIFY(awaitTask(API::getVersion(controller->internalConnection())).succeeded());
    }

    void restartFromTheSettingsReportsThroughTheDialogs()
    {
        QStringList shown;
        EmbeddedRcloneOptions options;
        options.showLoadingDialog = [&shown](QString) { shown << QStringLiteral("loading"); };
        options.hideLoadingDialog = [&shown] { shown << QStringLiteral("hidden"); };
        options.showMessageDialog = [&shown](QString title, QString text) { shown << title << text; };
        options.hasViewContext = [] { return true; };
        EmbeddedRcloneManager* manager = newManager(newController(), options);
        SettingsState state;
        state.rcloneGlobalFlags = QString();
        state.localRcloneConfigLocation = m_config;
        const RcloneStartResponse response = awaitTask(manager->handleProceedRestart(state));
        m_pids.append(manager->processId());
        QVERIFY(response.success);
        QCOMPARE(shown, QStringList({"loading", "hidden", "Success", "Rclone has been started successfully."}));
    }

    // Something of another user's, or a server without authentication of this user's, listens
    // at the stored embedded address: it is told nothing of ours (another user's program not
    // even a request), and the application starts its own server elsewhere.
    void strangerAtTheStoredAddressIsNeverUsed_data()
    {
        QTest::addColumn<bool>("otherUser");
        QTest::addColumn<QStringList>("strangerCalls");
        QTest::newRow("another user's") << true << QStringList();
        // Asked once with a made-up credential, which it takes.
        QTest::newRow("this user's, without authentication") << false << QStringList{"core/version"};
    }

    void strangerAtTheStoredAddressIsNeverUsed()
    {
        QFETCH(bool, otherUser);
        QFETCH(QStringList, strangerCalls);
        const QString strangerLog = m_dir->filePath(QStringLiteral("stranger.log"));
        QProcess stranger;
        stranger.start(QStandardPaths::findExecutable(QStringLiteral("rclone")),
                       {QStringLiteral("rcd"), QStringLiteral("--rc-no-auth"), QStringLiteral("--rc-addr=127.0.0.1:%1").arg(m_base),
                        QStringLiteral("--config"), m_config, QStringLiteral("-vv"), QStringLiteral("--log-file"), strangerLog});
        const auto endStranger = qScopeGuard([&stranger] {
            stranger.kill();
            stranger.waitForFinished(5000);
        });
        QTRY_VERIFY_WITH_TIMEOUT(!socketholders::listeners(m_base).sockets.isEmpty(), 10000);

        // An earlier run stored the embedded connection on that port, and selected it.
        const QString stored = QStringLiteral("{\"isInternal\":true,\"displayName\":\"Embedded Rclone\","
                                              "\"remoteAddress\":\"http://127.0.0.1:%1\",\"userName\":\"ours\","
                                              "\"password\":\"\",\"useAccount\":true}")
                                   .arg(m_base);
        Preferences::store().setValue(QStringLiteral("internalConnection"), stored);
        Preferences::store().setValue(QStringLiteral("selectedConnection"), stored);
        QVERIFY(m_secure->setString(QStringLiteral("connectionPassword.Embedded Rclone"), QStringLiteral("our-secret")));

        ConnectionController* controller = newController();
        controller->installAsConnectionSource();
        awaitTask(controller->init());
        EmbeddedRcloneOptions options;
        if (otherUser)
            options.listeners = strangerOn([stranger = m_base] { return stranger; });
        EmbeddedRcloneManager* manager = newManager(controller, options);
        const RcloneStartResponse started = startDefault(manager);
        QVERIFY2(started.success, qPrintable(started.message));
        QVERIFY(!manager->reused());
        // A port after the stranger's, the next one free as the manager finds it (another
        // program may hold the one right after).
        QVERIFY2(manager->port() > m_base, qPrintable(QString::number(manager->port())));
        QVERIFY(manager->rcPassword() != QStringLiteral("our-secret"));
        awaitTask(manager->registerInternalConnection());
        QCOMPARE(controller->selectedConnection()->remoteAddress, QStringLiteral("http://127.0.0.1:%1").arg(manager->port()));
        QCOMPARE(awaitTask(API::fetchRemoteItems()), QStringList{"left"});

        QCOMPARE(rcCallsIn(strangerLog), strangerCalls);
        API::setConnectionSource({});
    }

    // A server an earlier run launched and never recorded (it ended in between) is known by the
    // credential recorded before the launch, kept encrypted: the next start ends the processes
    // that carry that credential, and only them (the user name alone, or another password, is
    // not it), and the record of its own server clears what it recorded for it.
    void serverLaunchedButNeverRecordedIsEndedByItsCredential()
    {
        ConnectionController* controller = newController();
        QVERIFY(controller->recordPendingServer(QStringLiteral("pending-user"), QStringLiteral("pending-secret")));
        QVERIFY(!m_prefs->rawContent().contains("pending-secret"));
        std::vector<std::unique_ptr<QProcess>> processes;
        const auto carrying = [&processes](const QString& user, const QString& password) {
            auto process = std::make_unique<QProcess>();
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            environment.insert(QStringLiteral("RCLONE_RC_USER"), user);
            environment.insert(QStringLiteral("RCLONE_RC_PASS"), password);
            process->setProcessEnvironment(environment);
            process->start(QStringLiteral("sleep"), {QStringLiteral("60")});
            process->waitForStarted();
            processes.push_back(std::move(process));
            return processes.back().get();
        };
        QProcess* ours = carrying(QStringLiteral("pending-user"), QStringLiteral("pending-secret"));
        QProcess* userOnly = carrying(QStringLiteral("pending-user"), QStringLiteral("another-secret"));
        QProcess* other = carrying(QStringLiteral("another-user"), QStringLiteral("pending-secret"));
        for (QProcess* process : {ours, userOnly, other})
            QCOMPARE(process->state(), QProcess::Running);

        EmbeddedRcloneManager* manager = newManager(controller);
        const RcloneStartResponse started = startDefault(manager);
        QVERIFY2(started.success, qPrintable(started.message));
        QTRY_COMPARE(ours->state(), QProcess::NotRunning);
        QCOMPARE(userOnly->state(), QProcess::Running);
        QCOMPARE(other->state(), QProcess::Running);
        // Until its record names it, the server started now is the one recorded as pending.
        const std::optional<ConnectionController::PendingServer> pending = controller->pendingServer();
        QVERIFY(pending);
        QCOMPARE(pending->userName, manager->rcUserName());
        awaitTask(manager->registerInternalConnection());
        QVERIFY(!controller->pendingServer());
    }

    // The manager's own requests to a server (whether the one at the stored address is ours,
    // core/quit to a reused one) take their replies from the process's reply budget: while
    // the budget is taken, the check's answer cannot be read and the server is not reused,
    // and the quit's answer cannot be read and the failure is reported.
    void ownRequestsTakeTheirRepliesFromTheBudget()
    {
        EmbeddedRcloneManager* owner = newManager(newController());
        QVERIFY(startDefault(owner).success);
        awaitTask(owner->registerInternalConnection());
        const int port = owner->port();
        const auto budget = std::make_shared<ReplyBudget>(qint64(1) << 20);
        EmbeddedRcloneOptions options;
        options.replyBudget = budget;

        ConnectionController* checking = newController();
        awaitTask(checking->init());
        EmbeddedRcloneManager* checker = newManager(checking, options);
        QVERIFY(budget->take(budget->limit()));
        const RcloneStartResponse own = startDefault(checker);
        budget->give(budget->limit());
        QVERIFY2(own.success, qPrintable(own.message));
        QVERIFY(!checker->reused());
        QVERIFY(checker->port() != port);
        QVERIFY(logContains(QStringLiteral("The server on port %1 is not the embedded rclone").arg(port)));

        ConnectionController* reusingController = newController();
        awaitTask(reusingController->init());
        EmbeddedRcloneManager* reusing = newManager(reusingController, options);
        QVERIFY(startDefault(reusing).success);
        QVERIFY(reusing->reused());
        QVERIFY(budget->take(budget->limit()));
        awaitTask(reusing->kill());
        budget->give(budget->limit());
        const QString failure = QStringLiteral("Failed to stop the embedded rclone on port %1: ").arg(port)
                                + HttpClient::overBudgetText(budget->limit());
        QVERIFY2(logContains(failure), qPrintable(allLogText()));
        QCOMPARE(budget->inUse(), 0);
    }

    // The listener a connection to 127.0.0.1 reaches counts as ours only when its socket is
    // this user's and held by the started process: a real rclone reported as another user's is
    // ended and the start moves to the next port. An IPv6-only listener on the same port,
    // this user's or another's, takes no such connection and leaves the start where it is.
    void onlyTheListenerOfTheLoopbackAddressIsJudged_data()
    {
        QTest::addColumn<bool>("ipv6Only");        // an IPv6-only listener of the test's on the first port
        QTest::addColumn<bool>("strangersIPv6");   // another user's listener on every IPv6 address of every port
        QTest::addColumn<bool>("strangersFirst");  // every listener on the first port reported as another user's
        QTest::addColumn<int>("portOffset");
        QTest::newRow("this user's IPv6-only listener beside") << true << false << false << 0;
        QTest::newRow("another user's IPv6-only listeners beside, on every port") << false << true << false << 0;
        QTest::newRow("the started rclone reported as another user's") << false << false << true << 1;
    }

    void onlyTheListenerOfTheLoopbackAddressIsJudged()
    {
        QFETCH(bool, ipv6Only);
        QFETCH(bool, strangersIPv6);
        QFETCH(bool, strangersFirst);
        QFETCH(int, portOffset);
        QTcpServer sixOnly;
        if (ipv6Only) {
            // Qt makes a listener on every IPv6 address IPv6-only.
            QVERIFY(sixOnly.listen(QHostAddress::AnyIPv6, quint16(m_base)));
            QVERIFY(!socketholders::accepting(m_base));
        }
        EmbeddedRcloneOptions options;
        options.listeners = [&](int port) {
            socketholders::Listeners listening = socketholders::listeners(port);
            if (strangersFirst && port == m_base) {
                for (socketholders::Socket& socket : listening.sockets)
                    socket.owner = socketholders::currentUser() + 1;
            }
            // Such a listener takes no connection to 127.0.0.1; the tables show it all the same.
            if (strangersIPv6)
                listening.sockets.append({socketholders::currentUser() + 1, 4000000000u + quint64(port),
                                          socketholders::Bound::anyIPv6});
            return listening;
        };
        EmbeddedRcloneManager* manager = newManager(newController(), options);
        const RcloneStartResponse started = startDefault(manager, QString());
        QVERIFY2(started.success, qPrintable(started.message));
        QCOMPARE(manager->port(), m_base + portOffset);
        QVERIFY(environmentOf(manager->processId())
                    .contains(QStringLiteral("RCLONE_RC_ADDR=127.0.0.1:%1").arg(m_base + portOffset)));
        if (portOffset > 0) {
            QVERIFY(!EmbeddedRcloneLauncher::isPortInUse(m_base));
            QVERIFY(logContains(QStringLiteral("Port %1 was taken by another program before rclone listened on it; "
                                               "starting rclone on port %2").arg(m_base).arg(m_base + 1)));
        } else {
            QVERIFY(!logContains(QStringLiteral("was taken by another program")));
        }
        // It answers as the embedded rclone.
        QVERIFY(awaitTask(API::getVersion(manager->internalConnectionInfo())).succeeded());
    }

    // A start that gives up says why, with the true reason, and tries no other flags: other
    // programs took every port tried, or the kernel could not say who listens.
    void aStartThatGivesUpSaysWhy_data()
    {
        QTest::addColumn<bool>("tablesReadable");
        QTest::addColumn<int>("starts");
        QTest::addColumn<QString>("message");
        QTest::newRow("every port taken") << true << 11
                                          << QStringLiteral("Failed to start rclone: other programs took every port "
                                                            "tried for it, from %1 to ");
        QTest::newRow("owner not learned")
            << false << 1
            << QStringLiteral("Failed to start rclone on port %1: it cannot be told whether the program listening "
                              "there is the rclone that was started (the kernel cannot be asked: Permission denied).");
    }

    void aStartThatGivesUpSaysWhy()
    {
        QFETCH(bool, tablesReadable);
        QFETCH(int, starts);
        QFETCH(QString, message);
        const QString rclone = QStandardPaths::findExecutable(QStringLiteral("rclone"));
        const QString wrapper = writeScript(m_dir->path(), QStringLiteral("rclone-counting"),
                                            "[ \"$1\" = rcd ] && echo \"$$ $* $RCLONE_FAST_LIST\" >> \"$0.calls\"\nexec "
                                                + rclone.toUtf8() + " \"$@\"\n");
        EmbeddedRcloneOptions options;
        options.listeners = [tablesReadable](int port) {
            socketholders::Listeners listening;
            if (!tablesReadable) {
                listening.error = QStringLiteral("the kernel cannot be asked: Permission denied");
                return listening;
            }
            listening = socketholders::listeners(port);
            for (socketholders::Socket& socket : listening.sockets)
                socket.owner = socketholders::currentUser() + 1;
            return listening;
        };
        EmbeddedRcloneManager* manager = newManager(newController(), options);
        const RcloneStartResponse response =
            awaitTask(manager->start(m_config, QStringLiteral("--fast-list"), QString(), wrapper, false, QString()));
        QVERIFY(!response.success);
        QVERIFY2(response.message.startsWith(message.arg(m_base)), qPrintable(response.message));
        QVERIFY(logContains(response.message));
        if (!tablesReadable)
            QVERIFY(!logContains(QStringLiteral("Other programs took every port")));
        QCOMPARE(manager->port(), -1);
        QCOMPARE(manager->processId(), 0);
        // One try per port, with the flags as given; every process started has ended.
        QFile calls(wrapper + QStringLiteral(".calls"));
        QVERIFY(calls.open(QIODevice::ReadOnly));
        const QList<QByteArray> lines = calls.readAll().trimmed().split('\n');
        QCOMPARE(lines.size(), starts);
        for (const QByteArray& line : lines) {
            QVERIFY2(line.endsWith(" true"), line.constData());
            QTRY_VERIFY2_WITH_TIMEOUT(!isAlive(line.split(' ').first().toLongLong()), line.constData(), 10000);
        }
    }

    // Another program binds the new server's port before it does (here: this test, once the
    // started process shows its address). The manager sends it nothing, ends the process it
    // started, does not report a start, and moves on to another port.
    void programThatTookThePortFirstIsSentNothing_data()
    {
        QTest::addColumn<bool>("otherUser");
        QTest::newRow("another user's program") << true;
        QTest::newRow("this user's program, not the started process") << false;
    }

    void programThatTookThePortFirstIsSentNothing()
    {
        QFETCH(bool, otherUser);
        // Never listens; says who it is, where it was asked to listen and its arguments.
        const QString spawned = m_dir->filePath(QStringLiteral("spawned"));
        const QString executable = writeScript(
            m_dir->path(), QStringLiteral("never-binds"),
            "echo \"$$ $RCLONE_RC_ADDR $*\" >> " + spawned.toUtf8() + "\nexec sleep 60\n");
        QTcpServer racer;
        QList<QTcpSocket*> accepted;
        connect(&racer, &QTcpServer::newConnection, &racer, [&] {
            while (QTcpSocket* socket = racer.nextPendingConnection())
                accepted.append(socket);
        });
        QTimer watch;
        watch.setInterval(5);
        connect(&watch, &QTimer::timeout, &racer, [&] {
            QFile file(spawned);
            if (racer.isListening() || !file.open(QIODevice::ReadOnly))
                return;
            const QList<QByteArray> fields = file.readLine().trimmed().split(' ');
            if (fields.size() >= 2)
                QVERIFY(racer.listen(QHostAddress::LocalHost, quint16(QUrl(u"//" + QString::fromUtf8(fields.at(1))).port())));
        });
        watch.start();

        EmbeddedRcloneOptions options;
        options.startTimeout = std::chrono::milliseconds(500);
        if (otherUser)
            options.listeners = strangerOn([&racer] { return int(racer.serverPort()); });
        EmbeddedRcloneManager* manager = newManager(newController(), options);
        const RcloneStartResponse response = awaitTask(manager->start(m_config, QString(), QString(), executable));
        watch.stop();
        QVERIFY(!response.success);
        QCOMPARE(manager->port(), -1);
        QCOMPARE(manager->processId(), 0);
        QCOMPARE(int(racer.serverPort()), m_base);
        QVERIFY(logContains(QStringLiteral("Port %1 was taken by another program before rclone listened on it").arg(m_base)));

        // The racer was connected to (to see that something listens) and sent nothing.
        QVERIFY(!accepted.isEmpty());
        QCoreApplication::processEvents();
        for (QTcpSocket* socket : std::as_const(accepted))
            QCOMPARE(socket->bytesAvailable(), 0);

        // Every started process has ended; none had the port on its command line.
        QFile file(spawned);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QList<QByteArray> lines = file.readAll().trimmed().split('\n');
        QVERIFY(lines.size() >= 2);
        for (const QByteArray& line : lines) {
            const QList<QByteArray> fields = line.split(' ');
            QVERIFY2(fields.size() >= 3 && fields.at(2) == "rcd", line.constData());
            QVERIFY2(!line.mid(line.indexOf(" rcd")).contains("127.0.0.1"), line.constData());
            QTRY_VERIFY2_WITH_TIMEOUT(!isAlive(fields.at(0).toLongLong()), line.constData(), 10000);
        }
    }

    // rclone's log holds what it is sent (at DEBUG, passwords too): the file is this user's
    // alone, also when an older one was readable by others. What rclone copies and creates
    // gets the user's own umask, as with any other program of the user's.
    void logIsPrivateAndCopiesFollowTheUsersUmask()
    {
        const mode_t userMask = ::umask(022);
        const auto restoreMask = qScopeGuard([userMask] { ::umask(userMask); });
        const QString logPath = m_dir->filePath(QStringLiteral("logs/rclone.log"));
        QDir().mkpath(m_dir->filePath(QStringLiteral("logs")));
        QFile old(logPath);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("an earlier run\n");
        old.close();
        QVERIFY(old.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
                                   | QFileDevice::ReadOther));
        EmbeddedRcloneManager* manager = newManager(newController());
        const RcloneStartResponse response =
            awaitTask(manager->start(m_config, QString(), logPath, QString(), true, QStringLiteral("DEBUG")));
        m_pids.append(manager->processId());
        QVERIFY2(response.success, qPrintable(response.message));
        const QFileDevice::Permissions ownerOnly =
            QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser;
        QCOMPARE(QFileInfo(logPath).permissions(), ownerOnly);
        QTRY_VERIFY(QFileInfo(logPath).size() > 0);
        QFile written(logPath);
        QVERIFY(written.open(QIODevice::ReadOnly));
        QVERIFY(!written.readAll().contains("an earlier run"));

        // A copy of a 0644 file and a new folder, made through the remote control.
        const QString source = m_dir->filePath(QStringLiteral("source"));
        const QString target = m_dir->filePath(QStringLiteral("target"));
        QDir().mkpath(source);
        QFile file(source + QStringLiteral("/a.txt"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("shared\n");
        file.close();
        QVERIFY(file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
                                    | QFileDevice::ReadOther));
        QCOMPARE(rc(manager, "operations/copyfile",
                    {{"srcFs", source}, {"srcRemote", "a.txt"}, {"dstFs", target}, {"dstRemote", "a.txt"}}),
                 200);
        QCOMPARE(rc(manager, "operations/mkdir", {{"fs", target}, {"remote", "made"}}), 200);
        const auto modeOf = [](const QString& path) {
            struct stat info {};
            return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 07777) : -1;
        };
        QCOMPARE(modeOf(target + QStringLiteral("/a.txt")), 0644);
        QCOMPARE(modeOf(target + QStringLiteral("/made")), 0755);
        QCOMPARE(modeOf(logPath), 0600);
    }

    void settingsAreRead_data()
    {
        QTest::addColumn<QVariantMap>("stored");
        QTest::addColumn<bool>("logEnabled");
        QTest::addColumn<QString>("logFilePath");
        QTest::addColumn<QString>("logLevel");
        QTest::addColumn<QString>("globalFlags");
        QTest::newRow("nothing stored") << QVariantMap() << false << QString() << QString()
                                        << QStringLiteral("--s3-directory-markers");
        QTest::newRow("logging off ignores the log values")
            << QVariantMap{{"kvora.rcloneLogEnabled", false}, {"kvora.rcloneLogFolder", "/var/log"},
                           {"kvora.rcloneLogLevel", "DEBUG"}, {"kvora.rcloneGlobalFlags", ""}}
            << false << QString() << QString() << QString();
        QTest::newRow("logging on")
            << QVariantMap{{"kvora.rcloneLogEnabled", true}, {"kvora.rcloneLogFolder", "/var/log/x"},
                           {"kvora.rcloneLogFileName", "r.log"}, {"kvora.rcloneLogLevel", "INFO"}}
            << true << QStringLiteral("/var/log/x/r.log") << QStringLiteral("INFO")
            << QStringLiteral("--s3-directory-markers");
        QTest::newRow("malformed switch") << QVariantMap{{"kvora.rcloneLogEnabled", "maybe"}} << false << QString()
                                          << QString() << QStringLiteral("--s3-directory-markers");
    }

    void settingsAreRead()
    {
        QFETCH(QVariantMap, stored);
        QFETCH(bool, logEnabled);
        QFETCH(QString, logFilePath);
        QFETCH(QString, logLevel);
        QFETCH(QString, globalFlags);
        for (auto it = stored.cbegin(); it != stored.cend(); ++it)
            Preferences::store().setValue(it.key(), it.value());
        Preferences::store().setValue(QStringLiteral("kvora.rcloneConfigLocation"), m_config);
        const RcloneSettings settings = loadRcloneSettings(Preferences::store());
        QCOMPARE(settings.logEnabled, logEnabled);
        QCOMPARE(settings.logFilePath, logFilePath);
        QCOMPARE(settings.logLevel, logLevel);
        QCOMPARE(settings.globalFlags, globalFlags);
        QCOMPARE(settings.configPath, m_config);
        QCOMPARE(settings.rclonePath, QString());
    }
};

NIMBARA_TEST_GUILESS_MAIN(TestEmbeddedRcloneManager)
#include "tst_embeddedrclonemanager.moc"
