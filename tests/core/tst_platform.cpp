// Desktop services of this platform: the single-instance guard and launch at login.
#include "platform/launchatlogin.h"
#include "platform/singleinstanceguard.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

class TestPlatform : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void secondGuardIsRefusedUntilTheFirstReleases()
    {
        QTemporaryDir dir;
        const QString path = dir.path() + QStringLiteral("/nimbara.lock");
        SingleInstanceGuard first(path);
        QVERIFY(first.isFirstInstance());
        QVERIFY(first.isFirstInstance());  // asking again keeps the lock
        SingleInstanceGuard second(path);
        QVERIFY(!second.isFirstInstance());
        first.release();
        QVERIFY(second.isFirstInstance());
    }

    void staleLockIsTakenOver()
    {
        QTemporaryDir dir;
        const QString path = dir.path() + QStringLiteral("/nimbara.lock");
        {
            QFile stale(path);
            QVERIFY(stale.open(QIODevice::WriteOnly));
            // Left by a process of this program on this host that no longer runs.
            stale.write(QStringLiteral("999999\n%1\n%2\n")
                            .arg(QCoreApplication::applicationName(), QSysInfo::machineHostName())
                            .toUtf8());
        }
        SingleInstanceGuard guard(path);
        QVERIFY(guard.isFirstInstance());
    }

    void autostartEntry()
    {
        QTemporaryDir dir;
        LaunchAtLogin launch(QStringLiteral("Nimbara"), QStringLiteral("/opt/my apps/$HOME/nimbara"), dir.path());
        QVERIFY(!launch.isEnabled());
        QVERIFY(launch.enable());
        QVERIFY(launch.isEnabled());
        QFile entry(dir.path() + QStringLiteral("/nimbara.desktop"));
        QVERIFY(entry.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(entry.readAll());
        QVERIFY(text.startsWith(QStringLiteral("[Desktop Entry]\n")));
        QVERIFY2(text.contains(QStringLiteral("Exec=\"/opt/my apps/\\\\$HOME/nimbara\"\n")), qPrintable(text));
        QVERIFY(launch.disable());
        QVERIFY(!launch.isEnabled());
        QVERIFY(launch.disable());
    }
};

QTEST_GUILESS_MAIN(TestPlatform)
#include "tst_platform.moc"
