// Every window on the one embedded rclone: the main window's context starts the real rclone,
// a secondary window's context in this process reuses it over the real inter-window channel,
// and each way of starting the server again must leave the secondary window working.
#include "awaittask.h"
#include "freeports.h"
#include "rcloneconnection.h"
#include "logsearch.h"
#include "rcloneprocesses.h"
#include "temppreferences.h"

#include "connections/commclient.h"
#include "connections/commserver.h"
#include "connections/connectionchecks.h"
#include "connections/connectioncontroller.h"
#include "connections/embeddedrclonemanager.h"
#include "connections/embeddedrclonesharing.h"
#include "context/corecontext.h"
#include "db/database.h"
#include "jobs/jobgroupmanager.h"
#include "jobs/jobstatusnotifier.h"
#include "platform/singleinstanceguard.h"
#include "l10n/applocalizations.h"
#include "rclone/api.h"
#include "settings/preferences.h"
#include "settings/settingscontroller.h"
#include "settings/settingsstate.h"
#include "util/applog.h"
#include "util/global.h"
#include "testmain.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLocalServer>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <memory>

#include <signal.h>

namespace {

constexpr int kWaitMs = 20000;

int portOf(const ConnectionInfoPtr& connection)
{
    return QUrl(connection->remoteAddress).port();
}

} // namespace

class TestEmbeddedRcloneSharing : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<TempPreferences> m_prefs;
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_config;
    std::unique_ptr<CoreContext> m_main;
    std::unique_ptr<CoreContext> m_secondary;
    QList<qint64> m_pids;

    EmbeddedRcloneManager& mainRclone() const { return m_main->embeddedRclone(); }

    CoreContext::Options options(int windowId) const
    {
        CoreContext::Options options{.loadStoredJobGroups = false, .sessionBusNotifications = false};
        options.embeddedRclone.startingPort = m_basePort;
        options.embeddedRclone.applicationDir = m_dir->path();
        options.process.windowId = windowId;
        if (windowId != 0) {
            options.process.serverPort = m_main->commServer()->port();
            options.process.commClientAuthKey = m_main->windowProcess().commClientAuthKey;
            options.process.serverProcess = QCoreApplication::applicationPid();
        }
        return options;
    }

    // What a window's start does: its connections, then the embedded rclone started (or the
    // running one reused) and registered.
    static bool startEmbedded(CoreContext& window, const QString& config)
    {
        awaitTask(window.connections().init());
        const RcloneStartResponse started = awaitTask(window.embeddedRclone().start(config, QString(), QString(), QString()));
        if (!started.success)
            return false;
        awaitTask(window.embeddedRclone().registerInternalConnection());
        return true;
    }

    // The main window's server is started again the way the app does once it ended unasked.
    void startAgainAfterKill(bool portTaken)
    {
        const int port = mainRclone().port();
        QSignalSpy stopped(&mainRclone(), &EmbeddedRcloneManager::exitedUnexpectedly);
        QVERIFY(::kill(pid_t(mainRclone().processId()), SIGKILL) == 0);
        QVERIFY(stopped.wait(kWaitMs));
        // Told over the channel, a secondary window reads the server as gone, as the main does.
        QVERIFY(m_main->connections().selectionUnreachable());
        if (m_secondary->commClient()->isConnected())
            QTRY_VERIFY_WITH_TIMEOUT(m_secondary->connections().selectionUnreachable(), kWaitMs);
        QTcpServer taker;
        if (portTaken)
            QVERIFY(taker.listen(QHostAddress::LocalHost, quint16(port)));
        QVERIFY(startEmbedded(*m_main, m_config));
        if (portTaken)
            QVERIFY(mainRclone().port() != port);
    }

    SettingsState restartSettings() const
    {
        SettingsState state;
        state.rcloneGlobalFlags = QString();
        state.localRcloneConfigLocation = m_config;
        return state;
    }

    // The secondary window's requests reach the main window's server with its credential.
    bool secondaryFollowsTheMainWindow() const
    {
        const ConnectionInfoPtr internal = m_main->connections().internalConnection();
        const ConnectionInfoPtr selected = m_secondary->connections().selectedConnection();
        return selected && selected->remoteAddress == internal->remoteAddress && selected->password == internal->password
               && m_secondary->embeddedRclone().port() == mainRclone().port();
    }

    int m_basePort = 0;
    // The desktop's session bus, where the credential store lives: a listener that takes
    // connections and never answers.
    QTemporaryDir m_busFolder;
    QLocalServer m_silentBus;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_silentBus.listen(m_busFolder.filePath(QStringLiteral("bus"))));
        qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + QFile::encodeName(m_silentBus.fullServerName()));
    }

    void init()
    {
        m_prefs = std::make_unique<TempPreferences>();
        m_dir = std::make_unique<QTemporaryDir>();
        m_config = m_dir->filePath(QStringLiteral("rclone.conf"));
        QFile config(m_config);
        QVERIFY(config.open(QIODevice::WriteOnly));
        config.write("[left]\ntype = alias\nremote = /tmp\n");
        config.close();
        m_basePort = freshPortRange();
        Global::logger()->clear();
        // The settings a restart asked by a window reads.
        Preferences::store().setValue(QStringLiteral("kvora.rcloneConfigLocation"), m_config);
        Preferences::store().setValue(QStringLiteral("kvora.rcloneGlobalFlags"), QString());

        m_main = std::make_unique<CoreContext>(options(0));
        QVERIFY(m_main->commServer()->start());
        QVERIFY(startEmbedded(*m_main, m_config));
        m_pids.append(mainRclone().processId());

        m_secondary = std::make_unique<CoreContext>(options(1));
        m_secondary->commClient()->setExitHandler([](int code) { qFatal("unexpected exit %d", code); });
        QSignalSpy authenticated(m_main->commServer(), &CommServer::clientAuthenticated);
        QVERIFY(QCoro::waitFor(m_secondary->commClient()->connect(m_main->windowProcess().commClientAuthKey)));
        QVERIFY(authenticated.wait(kWaitMs));
        // The secondary window reuses the main window's server; its context, made last, is the
        // one the requests are sent for.
        QVERIFY(startEmbedded(*m_secondary, m_config));
        QVERIFY(m_secondary->embeddedRclone().reused());
        QCOMPARE(awaitTask(API::fetchRemoteItems()), QStringList{QStringLiteral("left")});
    }

    void cleanup()
    {
        QStringList credentials;
        if (m_main && m_main->connections().internalConnection())
            credentials << m_main->connections().internalConnection()->password;
        if (m_main) {
            m_pids.append(mainRclone().processId());
            awaitTask(mainRclone().kill());
        }
        // A server the secondary window started of its own (it must start none).
        if (m_secondary)
            m_pids.append(m_secondary->embeddedRclone().processId());
        for (qint64 pid : std::as_const(m_pids)) {
            if (pid > 0)
                ::kill(pid_t(pid), SIGKILL);
        }
        // No credential of the embedded rclone reached the log.
        for (const QString& secret : std::as_const(credentials)) {
            for (const LogEntry& entry : Global::logger()->entries())
                QVERIFY2(!entry.message.contains(secret), qPrintable(entry.message));
        }
        m_secondary.reset();
        m_main.reset();
        m_pids.clear();
        m_dir.reset();
        m_prefs.reset();
    }

    // Each start gives the server a fresh credential, and may put it on another port. The
    // secondary window follows every one of them, told over the channel (it sends nothing in
    // between), and its next request succeeds.
    void secondaryWindowFollowsEveryRestart_data()
    {
        QTest::addColumn<QString>("route");
        QTest::newRow("Restart Embedded Rclone in the main window") << "main settings";
        QTest::newRow("started again after rclone was killed") << "killed";
        QTest::newRow("started again on another port") << "killed, port taken";
        QTest::newRow("Restart Embedded Rclone in the secondary window") << "secondary settings";
    }
    void secondaryWindowFollowsEveryRestart()
    {
        QFETCH(QString, route);
        const qint64 before = mainRclone().processId();
        const QString passwordBefore = m_main->connections().internalConnection()->password;

        if (route == QLatin1String("main settings")) {
            QVERIFY(awaitTask(mainRclone().handleProceedRestart(restartSettings())).success);
        } else if (route.startsWith(QLatin1String("killed"))) {
            startAgainAfterKill(route.endsWith(QLatin1String("port taken")));
        } else {
            // The main window restarts the server it watches; the secondary window starts none.
            const RcloneStartResponse response = awaitTask(m_secondary->embeddedRclone().handleProceedRestart(restartSettings()));
            QVERIFY2(response.success, qPrintable(response.message));
            QCOMPARE(m_secondary->embeddedRclone().processId(), qint64(0));
        }
        m_pids.append(mainRclone().processId());
        QVERIFY(mainRclone().processId() != before);
        QVERIFY(m_main->connections().internalConnection()->password != passwordBefore);

        QTRY_VERIFY_WITH_TIMEOUT(secondaryFollowsTheMainWindow(), kWaitMs);
        QCOMPARE(awaitTask(API::fetchRemoteItems()), QStringList{QStringLiteral("left")});
        QVERIFY(!m_secondary->connections().selectionRefused());
        QVERIFY(!m_secondary->connections().selectionUnreachable());
        QCOMPARE(portOf(m_secondary->connections().internalConnection()), mainRclone().port());
    }

    // A secondary window that has not heard of the restart yet (here its channel is down)
    // reads the new credential from the store at the first refusal, and that first request,
    // sent again with it, succeeds. A credential the store does not mend (a connection of the
    // user's) stays refused, is not sent again, and the window says so.
    void refusedWindowReadsTheStoredCredential_data()
    {
        QTest::addColumn<QString>("route");
        QTest::newRow("Restart Embedded Rclone in the main window") << "main settings";
        QTest::newRow("started again after rclone was killed") << "killed";
    }
    void refusedWindowReadsTheStoredCredential()
    {
        QFETCH(QString, route);
        m_secondary->commClient()->disconnect();
        const int port = mainRclone().port();
        if (route == QLatin1String("killed"))
            startAgainAfterKill(false);
        else
            QVERIFY(awaitTask(mainRclone().handleProceedRestart(restartSettings())).success);
        m_pids.append(mainRclone().processId());
        QCOMPARE(mainRclone().port(), port);
        QVERIFY(!secondaryFollowsTheMainWindow());

        const QString again = QStringLiteral("again with the embedded rclone's new credential");
        QCOMPARE(awaitTask(API::fetchRemoteItems()), QStringList{QStringLiteral("left")});
        QVERIFY(secondaryFollowsTheMainWindow());
        QVERIFY(logContains(again));
        QVERIFY(!m_secondary->connections().selectionRefused());
        QCOMPARE(awaitTask(API::fetchRemoteItems()), QStringList{QStringLiteral("left")});

        Global::logger()->clear();
        ConnectionInfo::Fields fields = m_secondary->connections().internalConnection()->fields();
        fields.isInternal = false;
        fields.displayName = QStringLiteral("Mine");
        fields.password = QStringLiteral("wrong");
        m_secondary->connections().setSelectedConnection(ConnectionInfo::create(fields));
        awaitTask(API::fetchRemoteItems());
        QVERIFY(m_secondary->connections().selectionRefused());
        QVERIFY(!m_secondary->connections().selectionUnreachable());
        QVERIFY(!logContains(again));
    }

    // The secondary window's restart when the main window does not answer: nothing is
    // stopped, and the window says why.
    void restartWithoutTheMainWindowStopsNothing()
    {
        const qint64 before = mainRclone().processId();
        m_secondary->commClient()->disconnect();
        const RcloneStartResponse response = awaitTask(m_secondary->embeddedRclone().handleProceedRestart(restartSettings()));
        QVERIFY(!response.success);
        QCOMPARE(response.message, AppLocalizations::of().mainWindowDidNotAnswer());
        QCOMPARE(mainRclone().processId(), before);
        QCOMPARE(awaitTask(API::fetchRemoteItems()), QStringList{QStringLiteral("left")});
    }

    // Restarts asked at once in both windows (Restart in each window's settings, and once
    // more as another window's request) end with one server, the stored one, which every
    // window reaches.
    void restartsAtOnceEndWithOneServer()
    {
        const qint64 before = mainRclone().processId();
        const qsizetype startsBefore = allLogText().count(QStringLiteral("rclone args: "));
        // The settings as stored (the dialogs save them before they restart).
        SettingsState settings = restartSettings();
        settings.localRcloneLocation = mainRclone().rclonePath();
        auto fromMain = mainRclone().handleProceedRestart(settings);
        auto fromSecondary = m_secondary->embeddedRclone().handleProceedRestart(settings);
        auto asAWindow = mainRclone().restartWithStoredSettings();
        const QList<RcloneStartResponse> responses{awaitTask(std::move(fromMain)), awaitTask(std::move(fromSecondary)),
                                                   awaitTask(std::move(asAWindow))};
        m_pids.append(mainRclone().processId());
        for (const RcloneStartResponse& response : responses)
            QVERIFY2(response.success, qPrintable(response.message));
        // The restarts asked while the first ran waited for it and took its result: one start.
        QCOMPARE(allLogText().count(QStringLiteral("rclone args: ")) - startsBefore, qsizetype(1));
        QVERIFY(mainRclone().processId() != before);
        QCOMPARE(rcloneprocesses::children(), QList<qint64>{mainRclone().processId()});
        const ConnectionInfoPtr stored = m_main->connections().storedInternalConnection();
        QVERIFY(stored);
        QCOMPARE(stored->password, mainRclone().rcPassword());
        QCOMPARE(portOf(stored), mainRclone().port());

        QTRY_VERIFY_WITH_TIMEOUT(secondaryFollowsTheMainWindow(), kWaitMs);
        QVERIFY(awaitTask(API::getVersion(ConnectionInfo::copy(*m_main->connections().selectedConnection()))).succeeded());
        QCOMPARE(awaitTask(API::fetchRemoteItems()), QStringList{QStringLiteral("left")});
    }

    // While the main window's server is down, a secondary window's start and its connection
    // manager's Connect start nothing: the window says why none runs, and follows the main
    // window's server once that one starts it again.
    void secondaryWindowNeverStartsRclone_data()
    {
        QTest::addColumn<QString>("route");
        QTest::newRow("the window's start") << "start";
        QTest::newRow("Connect in the connection manager") << "connect";
    }
    void secondaryWindowNeverStartsRclone()
    {
        QFETCH(QString, route);
        QSignalSpy stopped(&mainRclone(), &EmbeddedRcloneManager::exitedUnexpectedly);
        QVERIFY(::kill(pid_t(mainRclone().processId()), SIGKILL) == 0);
        QVERIFY(stopped.wait(kWaitMs));

        EmbeddedRcloneManager& secondary = m_secondary->embeddedRclone();
        QString why;
        if (route == QLatin1String("start")) {
            const RcloneStartResponse response = awaitTask(secondary.start(m_config, QString(), QString(), QString()));
            QVERIFY(!response.success);
            why = response.message;
        } else {
            why = awaitTask(connectionchecks::ensureEmbeddedRunning(&secondary));
        }
        m_pids.append(secondary.processId());
        QCOMPARE(why, AppLocalizations::of().embeddedRcloneStopped());
        QCOMPARE(secondary.processId(), qint64(0));
        QCOMPARE(rcloneprocesses::children(), QList<qint64>());

        QVERIFY(awaitTask(mainRclone().restartWithStoredSettings()).success);
        m_pids.append(mainRclone().processId());
        QTRY_VERIFY_WITH_TIMEOUT(secondaryFollowsTheMainWindow(), kWaitMs);
        QCOMPARE(awaitTask(API::fetchRemoteItems()), QStringList{QStringLiteral("left")});
        QCOMPARE(rcloneprocesses::children(), QList<qint64>{mainRclone().processId()});
    }

    // The credential store does not answer (see m_silentBus): a restart that a secondary
    // window asks for reads what that window saved without it, and the window has the result
    // within the time a restart takes.
    void secondaryWindowsRestartWaitsForNoStore()
    {
        const qint64 before = mainRclone().processId();
        Preferences::store().setValue(QStringLiteral("kvora.rcloneGlobalFlags"), QStringLiteral("--s3-directory-markers"));
        QVERIFY(Preferences::sync());
        QElapsedTimer clock;
        clock.start();
        const RcloneStartResponse response = awaitTask(m_secondary->embeddedRclone().handleProceedRestart(restartSettings()));
        const qint64 took = clock.elapsed();
        m_pids.append(mainRclone().processId());
        QVERIFY2(response.success, qPrintable(response.message));
        QVERIFY(mainRclone().processId() != before);
        QCOMPARE(m_main->settings().state().rcloneGlobalFlags, QStringLiteral("--s3-directory-markers"));
        // The store's own bound is 5 s; a restart here takes about one.
        QVERIFY2(took < 4000, qPrintable(QString::number(took)));
    }

    // A main window started beside the main window (it does not hold the configuration's
    // lock) while that one starts its rclone again follows that rclone as a secondary window
    // does: it reaches it through the record beside the lock, starts none, stores nothing, and
    // its end with the app ends nothing. One rclone runs, the stored one.
    void secondMainWindowStartedDuringARestartStartsNone()
    {
        SingleInstanceGuard lock;
        QVERIFY(lock.isFirstInstance());
        QVERIFY(lock.recordServerPort(m_main->commServer()->port(), m_main->windowProcess().commClientAuthKey));
        CoreContext::Options beside = options(0);
        beside.holdsInstanceLock = [] { return false; };
        QSignalSpy stopped(&mainRclone(), &EmbeddedRcloneManager::exitedUnexpectedly);
        QVERIFY(::kill(pid_t(mainRclone().processId()), SIGKILL) == 0);
        QVERIFY(stopped.wait(kWaitMs));
        auto restarting = mainRclone().restartWithStoredSettings();

        CoreContext second(beside);
        QVERIFY(second.lockHolderChannel());
        QVERIFY(awaitTask(second.lockHolderChannel()->connect(second.lockHolderKey())));
        const QString storedBefore = Preferences::store().value(ConnectionController::kInternalConnectionKey).toString();
        const bool started = startEmbedded(second, m_config);
        const RcloneStartResponse restarted = awaitTask(std::move(restarting));
        m_pids << mainRclone().processId() << second.embeddedRclone().processId();
        QVERIFY2(restarted.success, qPrintable(restarted.message));
        QVERIFY(started);
        QCOMPARE(second.embeddedRclone().processId(), qint64(0));
        QCOMPARE(rcloneprocesses::children(), QList<qint64>{mainRclone().processId()});
        const ConnectionInfoPtr stored = m_main->connections().storedInternalConnection();
        QCOMPARE(portOf(stored), mainRclone().port());
        QCOMPARE(stored->password, mainRclone().rcPassword());
        QVERIFY(storedBefore != Preferences::store().value(ConnectionController::kInternalConnectionKey).toString());
        QTRY_VERIFY_WITH_TIMEOUT(second.connections().selectedConnection()
                                     && second.connections().selectedConnection()->password == mainRclone().rcPassword(),
                                 kWaitMs);
        QCOMPARE(awaitTask(API::fetchRemoteItems()), QStringList{QStringLiteral("left")});

        const qint64 running = mainRclone().processId();
        awaitTask(second.embeddedRclone().endWithApp());
        QCOMPARE(rcloneprocesses::children(), QList<qint64>{running});
        QCOMPARE(m_main->connections().storedInternalConnection()->password, mainRclone().rcPassword());
        QVERIFY(awaitTask(API::getVersion(ConnectionInfo::copy(*m_main->connections().internalConnection()))).succeeded());
    }

    // A copy of the secondary window's that the main window's restart stops: the secondary
    // window, told by the main window, ends it as stopped by the restart (not with rclone's
    // "context canceled", nor as if rclone had gone by itself), with what it was to move.
    void secondaryWindowsCopyEndsWithTheRestart()
    {
        constexpr qint64 kSize = 2 * 1024 * 1024;
        Preferences::store().setValue(Database::folderSettingKey(), m_dir->path());
        QVERIFY(QDir(m_dir->path()).mkpath(QStringLiteral("src")));
        QFile file(m_dir->filePath(QStringLiteral("src/big.bin")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(kSize, 'b'));
        file.close();
        const QString src = m_dir->filePath(QStringLiteral("src"));
        const QString dst = m_dir->filePath(QStringLiteral("dst"));
        const ConnectionInfoPtr server = m_secondary->connections().selectedConnection();
        rcloneCall(server, QStringLiteral("core/bwlimit"), {{QStringLiteral("rate"), QStringLiteral("200k")}});
        const int jobId = rcloneCall(server, QStringLiteral("sync/copy"),
                                     {{QStringLiteral("srcFs"), src}, {QStringLiteral("dstFs"), dst},
                                      {QStringLiteral("_async"), true}})
                              .value(QStringLiteral("jobid"))
                              .toInt();
        QVERIFY(jobId > 0);
        awaitTask(m_secondary->jobStatus().addJobStatusFetch(jobId, {}, dst, JobGroupType::copy, src));
        const auto group = [this, jobId] {
            return m_secondary->jobGroups().getJobGroupInfoNoWait(QStringLiteral("job/%1").arg(jobId));
        };
        QTRY_VERIFY_WITH_TIMEOUT(group() && group()->bytes() > 0, kWaitMs);

        QVERIFY(awaitTask(mainRclone().handleProceedRestart(restartSettings())).success);
        m_pids.append(mainRclone().processId());
        QTRY_VERIFY_WITH_TIMEOUT(group()->finished(), kWaitMs);
        QVERIFY(group()->jobFailed());
        QCOMPARE(group()->lastError(), AppLocalizations::of().rcloneRestartedDuringJob());
        QCOMPARE(group()->totalBytes(), kSize);
        QTRY_VERIFY_WITH_TIMEOUT(!m_secondary->jobStatus().isMonitored(jobId), kWaitMs);
    }

    void startResponseTravels()
    {
        for (const RcloneStartResponse& response :
             {RcloneStartResponse{true, QStringLiteral("Rclone wurde gestartet: Ünïcode\n\nzweite Zeile")},
              RcloneStartResponse{false, QString()}})
            QCOMPARE(EmbeddedRcloneSharing::decodeResponse(EmbeddedRcloneSharing::encodeResponse(response)), response);
        QVERIFY(!EmbeddedRcloneSharing::decodeResponse(QStringLiteral("!!")));
        QVERIFY(!EmbeddedRcloneSharing::decodeResponse(QString::fromLatin1(QByteArray("{\"success\":1}").toBase64())));
    }
};

NIMBARA_TEST_GUILESS_MAIN(TestEmbeddedRcloneSharing)
#include "tst_embeddedrclonesharing.moc"
