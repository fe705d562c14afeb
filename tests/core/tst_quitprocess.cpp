// The nimbara executable quitting as a whole: with the real rclone on its path and a fresh
// HOME it starts its embedded rclone; the end of the session (SIGTERM) runs the quit
// sequence, which stops that rclone when "kvora.killRcloneWithApp" asks for it (and leaves it
// running otherwise) and ends the application with exit code 0. A main window started beside
// it ("--password-command") follows its rclone and never ends it; an rclone of an earlier run
// that no longer answers is ended by the next start, and so is one that a restart launched and
// the killed application never recorded.
#include "rcloneconnection.h"
#include "rcloneprocesses.h"
#include "testmain.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QScopeGuard>
#include <QSettings>
#include <QStandardPaths>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <csignal>
#include <sys/types.h>

namespace {

constexpr int kWaitMs = 30000;
const QString kBinary = QStringLiteral(NIMBARA_APP_BINARY);

// A fresh HOME with the real rclone on the path, where the application runs as a process of
// its own; whatever a test leaves running there (the application, its rclone) is killed when
// the home goes.
class AppHome {
public:
    AppHome()
    {
        QDir root(m_dir.path());
        root.mkpath(QStringLiteral("config/nimbara"));
        root.mkpath(QStringLiteral("run"));
        root.mkpath(QStringLiteral("bin"));
        QFile::setPermissions(root.filePath(QStringLiteral("run")),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        const QString rclone = QStandardPaths::findExecutable(QStringLiteral("rclone"));
        QFile::link(rclone, root.filePath(QStringLiteral("bin/rclone")));
        // No notice on the way: the tray is made at once.
        setPreference(QStringLiteral("tray_already_warned"), true);
    }
    ~AppHome()
    {
        for (QProcess* app : std::as_const(m_apps)) {
            if (app->state() != QProcess::NotRunning) {
                app->kill();
                app->waitForFinished(kWaitMs);
            }
            delete app;
        }
        for (qint64 pid : rclones())
            ::kill(pid_t(pid), SIGKILL);
        if (!QTest::qWaitFor([this] { return rclones().isEmpty(); }, kWaitMs))
            qWarning("an rclone of this test still runs after SIGKILL");
    }

    QString path(const QString& name) const { return QDir(m_dir.path()).filePath(name); }
    QString preferencesFile() const { return path(QStringLiteral("config/nimbara/nimbara.ini")); }
    void setPreference(const QString& key, const QVariant& value) const
    {
        QSettings prefs(preferencesFile(), QSettings::IniFormat);
        prefs.setValue(key, value);
    }
    // What the preference file holds under `key` now.
    QVariant preference(const QString& key) const
    {
        return QSettings(preferencesFile(), QSettings::IniFormat).value(key);
    }
    // The rclone processes started from this home.
    QList<qint64> rclones() const { return rcloneprocesses::ofHome(m_dir.path()); }
    // Those of them started as the embedded server (its address in their environment).
    QList<qint64> servers() const
    {
        const QByteArray home = "HOME=" + m_dir.path().toUtf8();
        return rcloneprocesses::find([&home](qint64, const QList<QByteArray>&, const QList<QByteArray>& environment) {
            return environment.contains(home)
                   && std::any_of(environment.cbegin(), environment.cend(),
                                  [](const QByteArray& entry) { return entry.startsWith("RCLONE_RC_ADDR="); });
        });
    }
    // The rclone on the path becomes a script that runs the real one, its server's start
    // taking some seconds while the file `slowFlag` exists.
    bool slowServerStartsWhileFlagged() const
    {
        const QString script = path(QStringLiteral("bin/rclone"));
        QFile::remove(script);
        QFile file(script);
        if (!file.open(QIODevice::WriteOnly))
            return false;
        file.write("#!/bin/sh\nif [ \"$1\" = rcd ] && [ -e '" + slowFlag().toUtf8() + "' ]; then sleep 5; fi\nexec '"
                   + QStandardPaths::findExecutable(QStringLiteral("rclone")).toUtf8() + "' \"$@\"\n");
        return file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    QString slowFlag() const { return path(QStringLiteral("slow-rcd")); }
    // The server the stored embedded record names: its address and user.
    QString storedServer() const
    {
        const QJsonObject record =
            QJsonDocument::fromJson(preference(QStringLiteral("internalConnection")).toString().toUtf8()).object();
        return record.value(QStringLiteral("remoteAddress")).toString() + u' '
               + record.value(QStringLiteral("userName")).toString();
    }

    // Starts the application; its start-up marker is the file `marker`.
    QProcess& start(const QString& marker, const QStringList& arguments = {})
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), m_dir.path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), path(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_DATA_HOME"), path(QStringLiteral("data")));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), path(QStringLiteral("cache")));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), path(QStringLiteral("run")));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("PATH"), path(QStringLiteral("bin")));
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=") + path(QStringLiteral("no-bus")));
        env.insert(QStringLiteral("NIMBARA_STARTUP_MARKER"), path(marker));
        env.remove(QStringLiteral("NIMBARA_WINDOW_KEY"));
        auto* app = new QProcess;
        m_apps.append(app);
        app->setProcessEnvironment(env);
        app->setProgram(kBinary);
        app->setArguments(arguments);
        app->setProcessChannelMode(QProcess::ForwardedChannels);
        app->start();
        return *app;
    }
    // Whether the application with `marker` has reached `moment` ("shown", "connected").
    bool reached(const QString& marker, const QByteArray& moment) const
    {
        QFile file(path(marker));
        return file.open(QIODevice::ReadOnly) && file.readAll().contains(QByteArray(moment + ' '));
    }
    // Waits until the application has said "Connected" in its status bar.
    bool waitConnected(QProcess& app, const QString& marker) const
    {
        return QTest::qWaitFor([&] { return reached(marker, "connected") || app.state() == QProcess::NotRunning; },
                               kWaitMs)
               && reached(marker, "connected");
    }

private:
    QTemporaryDir m_dir;
    QList<QProcess*> m_apps;
};

// Why `app` is not connected, for a failure's message: it still runs, or how it ended.
QByteArray notConnected(const QProcess& app, const char* which)
{
    QByteArray why = QByteArray(which) + " never connected: ";
    if (app.state() != QProcess::NotRunning)
        return why + "it still runs";
    if (app.exitStatus() == QProcess::CrashExit)
        return why + "it crashed";
    return why + "it ended with exit code " + QByteArray::number(app.exitCode());
}

// SIGTERM (the end of the session), and the end of the application within `boundMs`.
bool terminates(QProcess& app, int boundMs)
{
    app.terminate();
    return app.waitForFinished(boundMs) && app.exitStatus() == QProcess::NormalExit && app.exitCode() == 0;
}

// Asks the main window of `home` over its inter-window channel, as a secondary window does, to
// restart the embedded rclone; the connection stays open in `window`.
bool askRestart(QTcpSocket& window, const AppHome& home)
{
    QFile record(home.path(QStringLiteral("config/nimbara/nimbara.instance.port")));
    if (!record.open(QIODevice::ReadOnly))
        return false;
    const int port = record.readLine().trimmed().toInt();
    const QByteArray key = record.readLine().trimmed();
    window.connectToHost(QHostAddress::LocalHost, quint16(port));
    if (!window.waitForConnected(kWaitMs))
        return false;
    window.write("auth_key:7:" + key + "\nrequest:1:restart_embedded_rclone:\n");
    return window.waitForBytesWritten(kWaitMs);
}

// A connection with the credential and address `pid`'s environment gave the embedded rclone.
ConnectionInfoPtr serverOf(qint64 pid)
{
    QFile file(QStringLiteral("/proc/%1/environ").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return nullptr;
    QHash<QByteArray, QString> values;
    for (const QByteArray& entry : file.readAll().split('\0')) {
        const qsizetype equals = entry.indexOf('=');
        if (equals > 0)
            values.insert(entry.left(equals), QString::fromUtf8(entry.mid(equals + 1)));
    }
    return connectionTo(QStringLiteral("http://") + values.value("RCLONE_RC_ADDR"), values.value("RCLONE_RC_USER"),
                        values.value("RCLONE_RC_PASS"));
}

} // namespace

class TestQuitProcess : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("rclone")).isEmpty(), "rclone is not installed");
    }

    void quitStopsTheEmbeddedRcloneAsTheSettingAsks_data()
    {
        QTest::addColumn<bool>("killRclone");
        QTest::newRow("stop rclone on quit") << true;
        QTest::newRow("keep rclone running") << false;
    }
    void quitStopsTheEmbeddedRcloneAsTheSettingAsks()
    {
        QFETCH(bool, killRclone);
        AppHome home;
        home.setPreference(QStringLiteral("kvora.killRcloneWithApp"), killRclone);
        QProcess& app = home.start(QStringLiteral("shown"));
        QVERIFY(app.waitForStarted(kWaitMs));
        // The window shows while the embedded rclone starts; the status bar says "Connected"
        // once it runs.
        QVERIFY2(home.waitConnected(app, QStringLiteral("shown")), notConnected(app, "the application").constData());
        QVERIFY(home.reached(QStringLiteral("shown"), "shown"));
        QCOMPARE(app.state(), QProcess::Running);
        QTRY_VERIFY_WITH_TIMEOUT(!home.rclones().isEmpty(), kWaitMs);
        const QList<qint64> started = home.rclones();
        QCOMPARE(started.size(), 1);

        QVERIFY2(terminates(app, kWaitMs), "the application did not end after SIGTERM");

        if (killRclone) {
            QTRY_VERIFY_WITH_TIMEOUT(home.rclones().isEmpty(), kWaitMs);
        } else {
            QTest::qWait(500);
            QCOMPARE(home.rclones(), started);
            // The home stops it.
        }
    }

    // A main window started beside the running one ("--password-command" skips the handover)
    // follows the first one's rclone: it starts none, and its quit, on SIGTERM, asks nothing
    // (also while the first one's rclone runs a copy) and ends within its bound, leaving that
    // rclone and its stored record as they were.
    void secondMainWindowFollowsTheFirstOnesRclone_data()
    {
        QTest::addColumn<bool>("copyRunning");
        QTest::newRow("idle") << false;
        QTest::newRow("a copy runs in the first one's rclone") << true;
    }
    void secondMainWindowFollowsTheFirstOnesRclone()
    {
        QFETCH(bool, copyRunning);
        AppHome home;
        QProcess& first = home.start(QStringLiteral("first"));
        QVERIFY2(home.waitConnected(first, QStringLiteral("first")), notConnected(first, "the first window").constData());
        QTRY_COMPARE_WITH_TIMEOUT(home.rclones().size(), 1, kWaitMs);
        const QList<qint64> rclone = home.rclones();
        const QString record = home.storedServer();
        QVERIFY(record.startsWith(QStringLiteral("http://127.0.0.1:")));

        QProcess& second = home.start(QStringLiteral("second"), {QStringLiteral("--password-command")});
        QVERIFY2(home.waitConnected(second, QStringLiteral("second")), notConnected(second, "the second window").constData());
        QCOMPARE(home.rclones(), rclone);

        if (copyRunning) {
            QDir source(home.path(QStringLiteral("source")));
            QVERIFY(source.mkpath(QStringLiteral(".")));
            QFile big(source.filePath(QStringLiteral("big.bin")));
            QVERIFY(big.open(QIODevice::WriteOnly));
            big.write(QByteArray(2 * 1024 * 1024, 'c'));
            big.close();
            const ConnectionInfoPtr server = serverOf(rclone.first());
            QVERIFY(server);
            rcloneCall(server, QStringLiteral("core/bwlimit"), {{QStringLiteral("rate"), QStringLiteral("100k")}});
            const QJsonObject started = rcloneCall(server, QStringLiteral("sync/copy"),
                                                   {{QStringLiteral("srcFs"), source.path()},
                                                    {QStringLiteral("dstFs"), home.path(QStringLiteral("target"))},
                                                    {QStringLiteral("_async"), true}});
            QVERIFY(started.value(QStringLiteral("jobid")).toInt() > 0);
        }

        // Its quit's own bound (the stop of its jobs) is 10 s.
        QVERIFY2(terminates(second, 12000), "the second window did not end within its bound after SIGTERM");
        QCOMPARE(first.state(), QProcess::Running);
        QCOMPARE(home.rclones(), rclone);
        QCOMPARE(home.storedServer(), record);
        QVERIFY(terminates(first, kWaitMs));
        QTRY_VERIFY_WITH_TIMEOUT(home.rclones().isEmpty(), kWaitMs);
    }

    // The application killed while its rclone was stopped (SIGSTOP) leaves that rclone holding
    // the stored port with the stored credential: the next start ends it before it starts its
    // own, and after its quit no rclone of either run is left.
    void stoppedRcloneOfAKilledRunIsEnded()
    {
        AppHome home;
        QProcess& killed = home.start(QStringLiteral("killed"));
        QVERIFY2(home.waitConnected(killed, QStringLiteral("killed")), notConnected(killed, "the first run").constData());
        QTRY_COMPARE_WITH_TIMEOUT(home.rclones().size(), 1, kWaitMs);
        const qint64 stopped = home.rclones().first();
        QVERIFY(::kill(pid_t(stopped), SIGSTOP) == 0);
        killed.kill();
        QVERIFY(killed.waitForFinished(kWaitMs));

        QProcess& next = home.start(QStringLiteral("next"));
        QVERIFY2(home.waitConnected(next, QStringLiteral("next")), notConnected(next, "the next run").constData());
        QVERIFY(!home.rclones().contains(stopped));
        QCOMPARE(home.rclones().size(), 1);
        QVERIFY(terminates(next, kWaitMs));
        QTRY_VERIFY_WITH_TIMEOUT(home.rclones().isEmpty(), kWaitMs);
    }

    // The application killed after a restart launched the new rclone and before the record
    // named it (the new server is still starting): the next start finds that rclone by the
    // credential it was given and ends it, and after its quit no rclone of this home is left.
    void rcloneOfAKilledRestartIsEnded()
    {
        AppHome home;
        QVERIFY(home.slowServerStartsWhileFlagged());
        QProcess& killed = home.start(QStringLiteral("killed"));
        QVERIFY2(home.waitConnected(killed, QStringLiteral("killed")), notConnected(killed, "the first run").constData());
        QTRY_COMPARE_WITH_TIMEOUT(home.servers().size(), 1, kWaitMs);
        const qint64 first = home.servers().first();
        const QString record = home.storedServer();

        QFile flag(home.slowFlag());
        QVERIFY(flag.open(QIODevice::WriteOnly));
        flag.close();
        QTcpSocket window;
        QVERIFY(askRestart(window, home));
        qint64 launched = 0;
        QVERIFY2(QTest::qWaitFor([&] {
            for (const qint64 pid : home.servers()) {
                if (pid != first)
                    launched = pid;
            }
            return launched != 0 || killed.state() == QProcess::NotRunning;
        }, kWaitMs) && launched != 0, "the restart launched no rclone");
        killed.kill();
        QVERIFY(killed.waitForFinished(kWaitMs));
        // The record still names the server the restart ended.
        QCOMPARE(home.storedServer(), record);
        QVERIFY(QFile::remove(home.slowFlag()));

        QProcess& next = home.start(QStringLiteral("next"));
        QVERIFY2(home.waitConnected(next, QStringLiteral("next")), notConnected(next, "the next run").constData());
        QVERIFY(!home.rclones().contains(launched));
        QCOMPARE(home.servers().size(), 1);
        QVERIFY(terminates(next, kWaitMs));
        QTRY_VERIFY_WITH_TIMEOUT(home.rclones().isEmpty(), kWaitMs);
    }
};

NIMBARA_TEST_GUILESS_MAIN(TestQuitProcess)
#include "tst_quitprocess.moc"
