// Desktop services of this platform: the single-instance guard, launch at login and the
// test whether a loopback port takes connections.
#include "platform/launchatlogin.h"
#include "platform/loopbacklistener.h"
#include "platform/singleinstanceguard.h"
#include "temppreferences.h"
#include "testmain.h"

#include <QFile>
#include <QHostAddress>
#include <QCoreApplication>
#include <QTcpServer>
#include <QTcpSocket>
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

    // The lock belongs to the configuration: beside its preference file, whatever runtime
    // folder a start has (cron, ssh and su give other ones).
    void lockBelongsToTheConfiguration()
    {
        QTemporaryDir dir;
        TempPreferences preferences;
        Preferences::setFilePath(dir.filePath(QStringLiteral("config/nimbara/nimbara.ini")));
        QCOMPARE(SingleInstanceGuard::defaultLockPath(), dir.filePath(QStringLiteral("config/nimbara/nimbara.instance.lock")));
        const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(dir.filePath(QStringLiteral("run-a"))));
        SingleInstanceGuard first;
        QVERIFY(first.isFirstInstance());
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(dir.filePath(QStringLiteral("run-b"))));
        SingleInstanceGuard second;
        QVERIFY(!second.isFirstInstance());
        qputenv("XDG_RUNTIME_DIR", runtime);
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

    // The holder records its port for a second start; nobody else can, and it goes with the lock.
    void portRecordBelongsToTheHolder()
    {
        QTemporaryDir dir;
        const QString path = dir.path() + QStringLiteral("/nimbara.lock");
        SingleInstanceGuard holder(path);
        SingleInstanceGuard other(path);
        QVERIFY(!holder.recordServerPort(14005));   // not holding yet
        QCOMPARE(other.recordedServerPort(), std::nullopt);
        QVERIFY(holder.isFirstInstance());
        QVERIFY(!other.isFirstInstance());
        QVERIFY(!other.recordServerPort(14009));
        QVERIFY(holder.recordServerPort(14005));
        QCOMPARE(other.recordedServerPort(), std::optional<int>(14005));
        const QString record = SingleInstanceGuard::portFilePath(path);
        QCOMPARE(record, dir.path() + QStringLiteral("/nimbara.port"));
        QCOMPARE(QFile::permissions(record) & ~(QFileDevice::ReadUser | QFileDevice::WriteUser),
                 QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        holder.release();
        QVERIFY(!QFile::exists(record));
        QCOMPARE(other.recordedServerPort(), std::nullopt);
    }

    void unreadablePortRecordIsIgnored_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("text") << QByteArray("port\n");
        QTest::newRow("zero") << QByteArray("0\n");
        QTest::newRow("too large") << QByteArray("65536\n");
        QTest::newRow("negative") << QByteArray("-5\n");
    }
    void unreadablePortRecordIsIgnored()
    {
        QFETCH(QByteArray, content);
        QTemporaryDir dir;
        const QString path = dir.path() + QStringLiteral("/nimbara.lock");
        QFile record(SingleInstanceGuard::portFilePath(path));
        QVERIFY(record.open(QIODevice::WriteOnly));
        record.write(content);
        record.close();
        QCOMPARE(SingleInstanceGuard(path).recordedServerPort(), std::nullopt);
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

    // A port with a listener takes connections; once the listener has gone, or for a port
    // that cannot be one, nothing does.
    void loopbackPortTakesConnections()
    {
        QTcpServer server;
        QVERIFY(server.listen(QHostAddress::LocalHost, 0));
        const int port = server.serverPort();
        QVERIFY(loopbacklistener::accepting(port));
        server.close();
        QVERIFY(!loopbacklistener::accepting(port));
        QVERIFY(!loopbacklistener::accepting(0));
        QVERIFY(!loopbacklistener::accepting(70000));
    }

    // The socket tables name a listener's owner and inode (found among the open files of the
    // process that holds it) and the owner of a loopback connection's far end.
    void socketTablesNameOwnersAndHolders()
    {
        QTcpServer server;
        QVERIFY(server.listen(QHostAddress::LocalHost, 0));
        const int port = server.serverPort();
        const QList<loopbacklistener::Socket> sockets = loopbacklistener::listeners(port);
        QCOMPARE(sockets.size(), 1);
        QCOMPARE(sockets.first().owner, loopbacklistener::currentUser());
        QVERIFY(loopbacklistener::socketInodes(QCoreApplication::applicationPid()).contains(sockets.first().inode));
        QVERIFY(loopbacklistener::socketInodes(QCoreApplication::applicationPid() + 4000000).isEmpty());

        QTcpSocket peer;
        peer.connectToHost(QHostAddress::LocalHost, quint16(port));
        QVERIFY(peer.waitForConnected(5000));
        QVERIFY(server.waitForNewConnection(5000));
        QCOMPARE(loopbacklistener::connectionOwner(peer.localPort(), port),
                 std::optional<uint>(loopbacklistener::currentUser()));
        QCOMPARE(loopbacklistener::connectionOwner(peer.localPort(), port == 65535 ? 1 : port + 1), std::nullopt);

        // Another user's listener and connection, as the kernel writes them.
        QTemporaryDir tables;
        QFile tcp(tables.filePath(QStringLiteral("tcp")));
        QVERIFY(tcp.open(QIODevice::WriteOnly));
        tcp.write("  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode\n"
                  "   0: 0100007F:1F90 00000000:0000 0A 00000000:00000000 00:00000000 00000000  1234        0 99 1 0 100 0 0 10 0\n"
                  "   1: 0100007F:C350 0100007F:1F90 01 00000000:00000000 00:00000000 00000000  4321        0 98 1 0 20 4 30 10 -1\n"
                  "   2: 0100007F:1F91 00000000:0000 0A 00000000:00000000 00:00000000 00000000  1234\n");
        tcp.close();
        QCOMPARE(loopbacklistener::owners(0x1F90, tables.path()), QList<uint>{1234});
        QCOMPARE(loopbacklistener::listeners(0x1F90, tables.path()).first().inode, quint64(99));
        QCOMPARE(loopbacklistener::connectionOwner(0xC350, 0x1F90, tables.path()), std::optional<uint>(4321));
        QCOMPARE(loopbacklistener::connectionOwner(0x1F90, 0xC350, tables.path()), std::nullopt);
        QVERIFY(loopbacklistener::owners(0x1F91, tables.path()).isEmpty());  // a short row counts for nothing
    }
};

NIMBARA_TEST_GUILESS_MAIN(TestPlatform)
#include "tst_platform.moc"
