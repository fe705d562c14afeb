// The nimbara executable as a process on the offscreen platform with a fresh HOME: it shows
// its window, a second start hands over and exits 0 (through the port the main window
// recorded, or the default port without a usable record), a malformed secondary-window
// command line exits 1, and "--clear-preferences" empties the preference store and starts the
// encrypted store afresh.
#include "connections/commserver.h"
#include "connections/windowprocess.h"
#include "platform/singleinstanceguard.h"
#include "testmain.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QScopeGuard>
#include <QSettings>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <vector>

namespace {

constexpr int kStartTimeoutMs = 30000;
const QString kBinary = QStringLiteral(NIMBARA_APP_BINARY);

// One private HOME with its configuration and runtime folders.
class AppHome {
public:
    AppHome()
    {
        QDir(m_dir.path()).mkpath(QStringLiteral("config/nimbara"));
        QDir(m_dir.path()).mkpath(QStringLiteral("run"));
        QFile::setPermissions(runtime(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        // No NAS discovery at start (its target is loopback in tests anyway).
        QSettings prefs(preferencesFile(), QSettings::IniFormat);
        prefs.setValue(QStringLiteral("kvora.autoDetectSynologyNAS"), false);
    }
    QString runtime() const { return m_dir.filePath(QStringLiteral("run")); }
    // The main window's lock and its port record, as the application names them: beside the
    // preference file.
    QString lockFile() const { return SingleInstanceGuard::lockPathFor(preferencesFile()); }
    QString portFile() const { return SingleInstanceGuard::portFilePath(lockFile()); }
    QString preferencesFile() const { return m_dir.filePath(QStringLiteral("config/nimbara/nimbara.ini")); }
    QString marker(const QString& name) const { return m_dir.filePath(name); }

    QProcessEnvironment environment(const QString& markerName = QStringLiteral("shown")) const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), m_dir.path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_dir.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_DATA_HOME"), m_dir.filePath(QStringLiteral("data")));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        // No rclone on the path: start-up goes on without the embedded server (and none is
        // left running behind the test).
        env.insert(QStringLiteral("PATH"), m_dir.filePath(QStringLiteral("empty-bin")));
        // No session bus: nothing waits for a keyring or a notification service.
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=") + m_dir.filePath(QStringLiteral("no-bus")));
        env.insert(QStringLiteral("NIMBARA_STARTUP_MARKER"), marker(markerName));
        env.remove(QStringLiteral("NIMBARA_WINDOW_KEY"));
        return env;
    }

private:
    QTemporaryDir m_dir;
};

void startApp(QProcess& process, const AppHome& home, const QStringList& arguments = {})
{
    process.setProcessEnvironment(home.environment());
    process.setProgram(kBinary);
    process.setArguments(arguments);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start();
}

// The marker file is there from its opening; its line is written a moment later.
bool waitShown(QProcess& process, const AppHome& home)
{
    const auto written = [&] { return QFileInfo(home.marker(QStringLiteral("shown"))).size() > 0; };
    return QTest::qWaitFor([&] { return written() || process.state() == QProcess::NotRunning; }, kStartTimeoutMs)
           && written();
}

void stop(QProcess& process)
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (!process.waitForFinished(5000)) {
        process.kill();
        process.waitForFinished(5000);
    }
}

int runToEnd(const AppHome& home, const QStringList& arguments, const QProcessEnvironment& env)
{
    QProcess process;
    process.setProcessEnvironment(env);
    process.setProgram(kBinary);
    process.setArguments(arguments);
    process.start();
    if (!process.waitForFinished(kStartTimeoutMs)) {
        stop(process);
        return -1;
    }
    Q_UNUSED(home);
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2;
}

// Listens on the default inter-window port, waiting a little while another test's window
// still holds it.
bool holdDefaultPort(QTcpServer& server)
{
    return QTest::qWaitFor(
        [&] { return server.listen(QHostAddress::LocalHost, quint16(WindowProcess::kDefaultServerPort)); }, 15000);
}

// The first line a peer sends on the next connection to `server`; empty when none comes.
QByteArray firstLine(QTcpServer& server, int timeoutMs)
{
    if (!server.waitForNewConnection(timeoutMs))
        return {};
    std::unique_ptr<QTcpSocket> socket(server.nextPendingConnection());
    if (!QTest::qWaitFor([&] { return socket->canReadLine() || socket->state() != QAbstractSocket::ConnectedState; },
                         timeoutMs))
        return {};
    return socket->readLine().trimmed();
}

// Mounts a small tmpfs at `at` holding the folder `config/nimbara`, then leaves it read-only
// or full. False, and nothing mounted, where this user may not mount.
bool mountFaultyConfig(const QString& at, bool full)
{
    const auto run = [](const QStringList& arguments) {
        QProcess process;
        process.setStandardOutputFile(QProcess::nullDevice());
        process.setStandardErrorFile(QProcess::nullDevice());
        process.start(QStringLiteral("mount"), arguments);
        return process.waitForFinished(10000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    };
    if (!run({QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"), QStringLiteral("size=1m"),
              QStringLiteral("tmpfs"), at}))
        return false;
    QDir(at).mkpath(QStringLiteral("config/nimbara"));
    if (!full)
        return run({QStringLiteral("-o"), QStringLiteral("remount,ro"), at});
    QFile filler(at + QStringLiteral("/filler"));
    if (!filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return false;
    const QByteArray block(64 * 1024, 'x');
    while (filler.write(block) == block.size()) {
    }
    return true;
}

} // namespace

class TestStartup : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void showsWindowAndSecondStartHandsOver()
    {
        AppHome home;
        QProcess first;
        startApp(first, home);
        QVERIFY2(waitShown(first, home), "the first start never showed its window");
        QVERIFY(QFile(home.marker(QStringLiteral("shown"))).size() > 0);

        // The second start finds the first one and ends with code 0 without a window.
        QCOMPARE(runToEnd(home, {}, home.environment(QStringLiteral("second-shown"))), 0);
        QVERIFY(!QFile::exists(home.marker(QStringLiteral("second-shown"))));
        QCOMPARE(first.state(), QProcess::Running);

        // So does a start with another runtime folder (from cron, ssh or su) on the same
        // configuration.
        QTemporaryDir otherRuntime;
        QProcessEnvironment elsewhere = home.environment(QStringLiteral("elsewhere-shown"));
        elsewhere.insert(QStringLiteral("XDG_RUNTIME_DIR"), otherRuntime.path());
        QCOMPARE(runToEnd(home, {}, elsewhere), 0);
        QVERIFY(!QFile::exists(home.marker(QStringLiteral("elsewhere-shown"))));

        // "--password-command" skips the check and runs a full main window beside it.
        QProcess third;
        third.setProcessEnvironment(home.environment(QStringLiteral("third-shown")));
        third.setProgram(kBinary);
        third.setArguments({QStringLiteral("--password-command")});
        third.start();
        QVERIFY(QTest::qWaitFor([&] { return QFile::exists(home.marker(QStringLiteral("third-shown"))); }, kStartTimeoutMs));
        stop(third);
        stop(first);
    }

    // Other listeners hold the default port, or every port of the inter-window range (another
    // user's programs can): the main window listens elsewhere, records where, and a second
    // start reaches it there.
    void secondStartReachesTheWindowOffTheDefaultPort_data()
    {
        QTest::addColumn<int>("held");   // ports taken from the default one on
        QTest::newRow("the default port") << 1;
        QTest::newRow("every port of the range") << CommServer::kBindRetries + 1;
    }
    void secondStartReachesTheWindowOffTheDefaultPort()
    {
        QFETCH(int, held);
        // A port that cannot be held here is taken by another program already.
        std::vector<std::unique_ptr<QTcpServer>> range;
        for (int port = WindowProcess::kDefaultServerPort; port < WindowProcess::kDefaultServerPort + held; ++port) {
            range.push_back(std::make_unique<QTcpServer>());
            range.back()->listen(QHostAddress::LocalHost, quint16(port));
        }
        AppHome home;
        QProcess first;
        startApp(first, home);
        QVERIFY2(waitShown(first, home), "the first start never showed its window");

        QFile record(home.portFile());
        QVERIFY2(record.open(QIODevice::ReadOnly), qPrintable(home.portFile()));
        const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                                 QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                                 QFileDevice::WriteOther | QFileDevice::ExeOther;
        QVERIFY(!(record.permissions() & others));
        // Its first line is the port; the channel's key follows.
        bool isNumber = false;
        const int port = record.readLine().trimmed().toInt(&isNumber);
        QVERIFY(isNumber);
        QVERIFY(port < WindowProcess::kDefaultServerPort || port >= WindowProcess::kDefaultServerPort + held);

        // A peer of the main window sees the "show_window" that the second start's request causes.
        QTcpSocket peer;
        peer.connectToHost(QHostAddress::LocalHost, quint16(port));
        QVERIFY(peer.waitForConnected(5000));
        QCOMPARE(runToEnd(home, {}, home.environment(QStringLiteral("second-shown"))), 0);
        QVERIFY(QTest::qWaitFor([&] { return peer.canReadLine() || peer.waitForReadyRead(100); }, 10000));
        QCOMPARE(peer.readLine().trimmed(), QByteArray("show_window"));
        for (const auto& other : range)
            QVERIFY(!other->hasPendingConnections());
        QVERIFY(!QFile::exists(home.marker(QStringLiteral("second-shown"))));

        // The record goes with the window (the peer leaves first: quitting asks every client
        // about running jobs and would wait for its answer).
        peer.abort();
        stop(first);
        QVERIFY(!QFile::exists(home.portFile()));
    }

    // Without a usable record a second start asks the default port, as it always did.
    void secondStartWithoutUsableRecordUsesTheDefaultPort_data()
    {
        QTest::addColumn<QByteArray>("record");   // PORT stands for a port nobody listens on
        QTest::newRow("no record") << QByteArray();
        QTest::newRow("not a number") << QByteArray("garbage\n");
        QTest::newRow("out of range") << QByteArray("70000\n");
        QTest::newRow("nobody answers") << QByteArray("PORT\n");
    }
    void secondStartWithoutUsableRecordUsesTheDefaultPort()
    {
        QFETCH(QByteArray, record);
        QTcpServer mainWindow;
        QVERIFY2(holdDefaultPort(mainWindow), "the default inter-window port stays taken");
        AppHome home;
        // This process holds the main window's lock, so the start below is a second start.
        SingleInstanceGuard guard(home.lockFile());
        QVERIFY(guard.isFirstInstance());
        if (!record.isEmpty()) {
            QTcpServer closed;
            QVERIFY(closed.listen(QHostAddress::LocalHost));
            record.replace("PORT", QByteArray::number(closed.serverPort()));
            closed.close();
            QFile file(home.portFile());
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(record);
        }
        QProcess second;
        second.setProcessEnvironment(home.environment());
        second.start(kBinary, {});
        QCOMPARE(firstLine(mainWindow, kStartTimeoutMs), QByteArray("activate_app"));
        // The wait for its line turns the event loop, which may already have seen it end.
        QVERIFY(second.state() == QProcess::NotRunning || second.waitForFinished(kStartTimeoutMs));
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.exitCode(), 0);
        QVERIFY(!QFile::exists(home.marker(QStringLiteral("shown"))));
    }

    // The holder runs, but nothing answers where it recorded its window (nor at the default
    // port, where only the holder's own listener is talked to): the second start ends with
    // code 1 and says so, naming the holder and the ports it tried.
    void secondStartThatReachesNoWindowSaysSo()
    {
        AppHome home;
        SingleInstanceGuard guard(home.lockFile());
        QVERIFY(guard.isFirstInstance());
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        const int port = closed.serverPort();
        closed.close();
        QVERIFY(guard.recordServerPort(port));
        QProcess second;
        second.setProcessEnvironment(home.environment());
        second.start(kBinary, {});
        QVERIFY(second.waitForFinished(kStartTimeoutMs));
        const QString errors = QString::fromLocal8Bit(second.readAllStandardError());
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QVERIFY2(second.exitCode() == 1, qPrintable(errors));
        QVERIFY2(errors.contains(QString::number(QCoreApplication::applicationPid())), qPrintable(errors));
        QVERIFY2(errors.contains(QString::number(port)), qPrintable(errors));
        QVERIFY(!QFile::exists(home.marker(QStringLiteral("shown"))));
    }

    // A user-defined connection is selected and something that never answers listens at the
    // embedded rclone's stored address (a server of an earlier run that hangs): the user's
    // rclone is asked and the window says "Connected" at once, instead of showing "No
    // connection" for as long as that listener keeps a request waiting.
    void userConnectionIsNotHeldUpByTheStoredEmbeddedAddress()
    {
        const QString rclone = QStandardPaths::findExecutable(QStringLiteral("rclone"));
        QVERIFY2(!rclone.isEmpty(), "rclone is not installed");
        QTcpServer silent;
        QVERIFY(silent.listen(QHostAddress::LocalHost));
        QTcpServer free;
        QVERIFY(free.listen(QHostAddress::LocalHost));
        const int userPort = free.serverPort();
        free.close();
        QTemporaryDir userFolder;
        const QString userLog = userFolder.filePath(QStringLiteral("user.log"));
        QProcess user;
        user.start(rclone, {QStringLiteral("rcd"), QStringLiteral("--rc-no-auth"), QStringLiteral("--rc-addr=127.0.0.1:%1").arg(userPort),
                            QStringLiteral("--config"), userFolder.filePath(QStringLiteral("rclone.conf")), QStringLiteral("-vv"),
                            QStringLiteral("--log-file"), userLog});
        const auto endUser = qScopeGuard([&user] { stop(user); });
        QVERIFY(QTest::qWaitFor([&] {
            QTcpSocket probe;
            probe.connectToHost(QHostAddress::LocalHost, quint16(userPort));
            return probe.waitForConnected(200);
        }, 10000));

        AppHome home;
        {
            QSettings prefs(home.preferencesFile(), QSettings::IniFormat);
            prefs.setValue(QStringLiteral("internalConnection"),
                           QStringLiteral("{\"isInternal\":true,\"displayName\":\"Embedded Rclone\","
                                          "\"remoteAddress\":\"http://127.0.0.1:%1\",\"userName\":\"u\",\"password\":\"\","
                                          "\"useAccount\":true}").arg(silent.serverPort()));
            prefs.setValue(QStringLiteral("selectedConnection"),
                           QStringLiteral("{\"isInternal\":false,\"displayName\":\"Mine\","
                                          "\"remoteAddress\":\"http://127.0.0.1:%1\",\"userName\":\"\",\"password\":\"\","
                                          "\"useAccount\":false}").arg(userPort));
        }
        QProcess app;
        startApp(app, home);
        const auto endApp = qScopeGuard([&app] { stop(app); });
        // Well within the 30 seconds a request may wait for its answer.
        QVERIFY2(QTest::qWaitFor([&] {
            QFile marker(home.marker(QStringLiteral("shown")));
            return marker.open(QIODevice::ReadOnly) && marker.readAll().contains("connected ");
        }, 15000), "the window never said it was connected to the user's rclone");
        QFile log(userLog);
        QVERIFY(log.open(QIODevice::ReadOnly));
        QVERIFY(log.readAll().contains("rc: \"core/version\""));
    }

    // Only a lock that a running process holds means another instance. A lock that cannot be
    // taken at all ends the start with code 1 and the reason on stderr, naming the folder (and
    // the lock file where the system gives no reason): never the silent end of a second start.
    void unusableLockEndsTheStartWithItsReason_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("reason");   // as the system words it; empty: the lock file is named
        QTest::newRow("folder under a regular file") << "under a file" << "Not a directory";
        QTest::newRow("read-only file system") << "read-only" << "Read-only file system";
        QTest::newRow("full disk") << "full" << "No space left on device";
        QTest::newRow("a lock that names no process") << "empty lock" << "";
    }
    void unusableLockEndsTheStartWithItsReason()
    {
        QFETCH(QString, fault);
        QFETCH(QString, reason);
        AppHome home;
        QTemporaryDir faulty;
        QString config = faulty.filePath(QStringLiteral("config"));
        const QString mountPoint = faulty.filePath(QStringLiteral("mnt"));
        auto unmount = qScopeGuard([&mountPoint] {
            QProcess::execute(QStringLiteral("umount"), {QStringLiteral("-l"), mountPoint});
        });
        if (fault == QLatin1String("under a file")) {
            QFile file(faulty.filePath(QStringLiteral("file")));
            QVERIFY(file.open(QIODevice::WriteOnly));
            config = faulty.filePath(QStringLiteral("file/config"));
            unmount.dismiss();
        } else if (fault == QLatin1String("empty lock")) {
            QVERIFY(QDir(config).mkpath(QStringLiteral("nimbara")));
            QFile lock(config + QStringLiteral("/nimbara/nimbara.instance.lock"));
            QVERIFY(lock.open(QIODevice::WriteOnly));
            unmount.dismiss();
        } else {
            QVERIFY(QDir().mkpath(mountPoint));
            if (!mountFaultyConfig(mountPoint, fault == QLatin1String("full"))) {
                unmount.dismiss();
                QSKIP("this user may not mount a file system");
            }
            config = mountPoint + QStringLiteral("/config");
        }
        const QString folder = config + QStringLiteral("/nimbara");
        QProcessEnvironment env = home.environment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), config);

        QProcess start;
        start.setProcessEnvironment(env);
        start.setProgram(kBinary);
        start.start();
        QVERIFY(start.waitForFinished(kStartTimeoutMs));
        const QString errors = QString::fromLocal8Bit(start.readAllStandardError());
        QCOMPARE(start.exitStatus(), QProcess::NormalExit);
        QVERIFY2(start.exitCode() == 1, qPrintable(errors));
        QVERIFY2(errors.contains(folder), qPrintable(errors));
        QVERIFY2(errors.contains(reason.isEmpty() ? folder + QStringLiteral("/nimbara.instance.lock") : reason),
                 qPrintable(errors));
        QVERIFY(!QFile::exists(home.marker(QStringLiteral("shown"))));
    }

    // A lock written on another machine (a home restored onto this one) names a process that
    // cannot be checked from here: without a display to ask the user on, the start ends with
    // code 1 and names the holder on stderr, and the lock stays as it was.
    void lockOfAnotherMachineEndsTheStartWithItsHolder()
    {
        AppHome home;
        const QByteArray written = "4242\nnimbara\nold-laptop\n5f0c0ffee5f0c0ffee5f0c0ffee5f0c0\nboot\n";
        {
            QFile lock(home.lockFile());
            QVERIFY(lock.open(QIODevice::WriteOnly));
            lock.write(written);
            QVERIFY(lock.flush());
            QVERIFY(lock.setFileTime(QDateTime::currentDateTime().addDays(-2).addSecs(-60), QFileDevice::FileModificationTime));
        }
        QProcess start;
        start.setProcessEnvironment(home.environment());
        start.start(kBinary, {});
        QVERIFY(start.waitForFinished(kStartTimeoutMs));
        const QString errors = QString::fromLocal8Bit(start.readAllStandardError());
        QCOMPARE(start.exitStatus(), QProcess::NormalExit);
        QVERIFY2(start.exitCode() == 1, qPrintable(errors));
        for (const QString& named : {QStringLiteral("4242"), QStringLiteral("old-laptop"), QStringLiteral("2 days"), home.lockFile()})
            QVERIFY2(errors.contains(named), qPrintable(errors));
        QFile lock(home.lockFile());
        QVERIFY(lock.open(QIODevice::ReadOnly));
        QCOMPARE(lock.readAll(), written);
        QVERIFY(!QFile::exists(home.marker(QStringLiteral("shown"))));
    }

    void malformedSecondaryWindowExitsOne_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("window number and port only") << QStringList{QStringLiteral("--client-window-standalone"), QStringLiteral("1"), QStringLiteral("13542")};
        QTest::newRow("flag alone") << QStringList{QStringLiteral("--client-window-standalone")};
        QTest::newRow("window number not a number") << QStringList{QStringLiteral("--client-window-standalone"), QStringLiteral("one"), QStringLiteral("13542"), QStringLiteral("key")};
        QTest::newRow("port not a number") << QStringList{QStringLiteral("--client-window-standalone"), QStringLiteral("1"), QStringLiteral("port"), QStringLiteral("key")};
    }
    void malformedSecondaryWindowExitsOne()
    {
        QFETCH(QStringList, arguments);
        AppHome home;
        QCOMPARE(runToEnd(home, arguments, home.environment()), 1);
        QVERIFY(!QFile::exists(home.marker(QStringLiteral("shown"))));
    }

    void clearPreferencesEmptiesTheStore()
    {
        AppHome home;
        {
            QSettings prefs(home.preferencesFile(), QSettings::IniFormat);
            prefs.setValue(QStringLiteral("panelCount"), 1);
            prefs.setValue(QStringLiteral("tray_already_warned"), true);
            prefs.setValue(QStringLiteral("kvora.uiLanguage"), 3);
            // A corrupt stored value never stops start-up.
            prefs.setValue(QStringLiteral("kvora.themeMode"), QStringLiteral("purple"));
            prefs.setValue(QStringLiteral("secure_salt"), QStringLiteral("c2FsdC1iZWZvcmUtdGhlLWNsZWFy"));
        }
        QProcess app;
        startApp(app, home, {QStringLiteral("--clear-preferences")});
        QVERIFY2(waitShown(app, home), "the start with --clear-preferences never showed its window");
        stop(app);
        QSettings prefs(home.preferencesFile(), QSettings::IniFormat);
        QVERIFY(!prefs.contains(QStringLiteral("panelCount")));
        QVERIFY(!prefs.contains(QStringLiteral("tray_already_warned")));
        QVERIFY(!prefs.contains(QStringLiteral("kvora.uiLanguage")));
        QVERIFY(!prefs.contains(QStringLiteral("kvora.themeMode")));
        // The encrypted store started afresh: secrets saved in that run have their salt stored.
        const QString salt = prefs.value(QStringLiteral("secure_salt")).toString();
        QVERIFY(!salt.isEmpty());
        QVERIFY(salt != QStringLiteral("c2FsdC1iZWZvcmUtdGhlLWNsZWFy"));
    }
};

NIMBARA_TEST_GUILESS_MAIN(TestStartup)
#include "tst_startup.moc"
