// The nimbara executable quitting as a whole: with the real rclone on its path and a fresh
// HOME it starts its embedded rclone; the end of the session (SIGTERM) runs the quit
// sequence, which stops that rclone when "kvora.killRcloneWithApp" asks for it (and leaves it
// running otherwise) and ends the application with exit code 0.
#include "rcloneprocesses.h"
#include "testmain.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QScopeGuard>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/types.h>

namespace {

constexpr int kWaitMs = 30000;
const QString kBinary = QStringLiteral(NIMBARA_APP_BINARY);

} // namespace

class TestQuitProcess : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void quitStopsTheEmbeddedRcloneAsTheSettingAsks_data()
    {
        QTest::addColumn<bool>("killRclone");
        QTest::newRow("stop rclone on quit") << true;
        QTest::newRow("keep rclone running") << false;
    }
    void quitStopsTheEmbeddedRcloneAsTheSettingAsks()
    {
        QFETCH(bool, killRclone);
        const QString rclone = QStandardPaths::findExecutable(QStringLiteral("rclone"));
        QVERIFY2(!rclone.isEmpty(), "rclone is not installed");

        QTemporaryDir dir;
        QDir root(dir.path());
        root.mkpath(QStringLiteral("config/nimbara"));
        root.mkpath(QStringLiteral("run"));
        root.mkpath(QStringLiteral("bin"));
        QFile::setPermissions(root.filePath(QStringLiteral("run")),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QVERIFY(QFile::link(rclone, root.filePath(QStringLiteral("bin/rclone"))));
        {
            QSettings prefs(root.filePath(QStringLiteral("config/nimbara/nimbara.ini")), QSettings::IniFormat);
            prefs.setValue(QStringLiteral("kvora.killRcloneWithApp"), killRclone);
            // No notice on the way: the tray is made at once.
            prefs.setValue(QStringLiteral("tray_already_warned"), true);
        }

        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), dir.path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), root.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_DATA_HOME"), root.filePath(QStringLiteral("data")));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), root.filePath(QStringLiteral("cache")));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), root.filePath(QStringLiteral("run")));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("PATH"), root.filePath(QStringLiteral("bin")));
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                   QStringLiteral("unix:path=") + root.filePath(QStringLiteral("no-bus")));
        env.insert(QStringLiteral("NIMBARA_STARTUP_MARKER"), root.filePath(QStringLiteral("shown")));
        env.remove(QStringLiteral("NIMBARA_WINDOW_KEY"));

        QProcess app;
        // However the test ends (a failed comparison returns at once), neither the application
        // nor an rclone it started outlives it: a leftover would hold the embedded rclone's port.
        const auto stopLeftovers = qScopeGuard([&app, home = dir.path()] {
            if (app.state() != QProcess::NotRunning) {
                app.kill();
                app.waitForFinished(kWaitMs);
            }
            for (qint64 pid : rcloneprocesses::ofHome(home))
                ::kill(pid_t(pid), SIGKILL);
            if (!QTest::qWaitFor([&home] { return rcloneprocesses::ofHome(home).isEmpty(); }, kWaitMs))
                qWarning("an rclone of this test still runs after SIGKILL");
        });
        app.setProcessEnvironment(env);
        app.setProgram(kBinary);
        app.setProcessChannelMode(QProcess::ForwardedChannels);
        app.start();
        QVERIFY(app.waitForStarted(kWaitMs));
        // The window shows while the embedded rclone starts; the status bar says "Connected"
        // once it runs.
        auto markerSays = [&](const QByteArray& moment) {
            QFile marker(root.filePath(QStringLiteral("shown")));
            return marker.open(QIODevice::ReadOnly) && marker.readAll().contains(QByteArray(moment + ' '));
        };
        QVERIFY2(QTest::qWaitFor([&] { return markerSays("connected") || app.state() == QProcess::NotRunning; }, kWaitMs),
                 "the application never connected to its rclone");
        QVERIFY(markerSays("shown"));
        QCOMPARE(app.state(), QProcess::Running);
        QTRY_VERIFY_WITH_TIMEOUT(!rcloneprocesses::ofHome(dir.path()).isEmpty(), kWaitMs);
        const QList<qint64> started = rcloneprocesses::ofHome(dir.path());
        QCOMPARE(started.size(), 1);

        app.terminate();  // SIGTERM: the quit sequence
        QVERIFY2(app.waitForFinished(kWaitMs), "the application did not end after SIGTERM");
        QCOMPARE(app.exitStatus(), QProcess::NormalExit);
        QCOMPARE(app.exitCode(), 0);

        if (killRclone) {
            QTRY_VERIFY_WITH_TIMEOUT(rcloneprocesses::ofHome(dir.path()).isEmpty(), kWaitMs);
        } else {
            QTest::qWait(500);
            QCOMPARE(rcloneprocesses::ofHome(dir.path()), started);
            // The guard above stops it.
        }
    }
};

NIMBARA_TEST_GUILESS_MAIN(TestQuitProcess)
#include "tst_quitprocess.moc"
