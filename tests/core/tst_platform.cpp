// Desktop services of this platform: the single-instance guard, launch at login, the test
// whether a loopback port takes connections and who holds a socket.
#include "platform/launchatlogin.h"
#include "platform/socketholders.h"
#include "platform/singleinstanceguard.h"
#include "temppreferences.h"
#include "testmain.h"

#include <QDateTime>
#include <QFile>
#include <QSysInfo>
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

    // A lock written on another machine names a process that cannot be looked at from here:
    // it is neither taken over nor counted as a running instance, and the claim names it. The
    // machine is told by its identity where the lock carries one, else by its host name, as
    // QLockFile tells it; a lock of this machine under an old host name is judged here.
    void lockOfAnotherMachineIsNamedNotTaken_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<QByteArray>("machine");   // THIS: this machine's identity
        QTest::addColumn<bool>("elsewhere");
        QTest::newRow("another host name") << "old-laptop" << QByteArray() << true;
        QTest::newRow("another host name and machine") << "old-laptop" << QByteArray("5f0c0ffee5f0c0ffee5f0c0ffee5f0c0") << true;
        QTest::newRow("this host name on another machine") << QSysInfo::machineHostName()
                                                           << QByteArray("5f0c0ffee5f0c0ffee5f0c0ffee5f0c0") << true;
        QTest::newRow("this machine under an old host name") << "old-laptop" << QByteArray("THIS") << false;
    }
    void lockOfAnotherMachineIsNamedNotTaken()
    {
        QFETCH(QString, host);
        QFETCH(QByteArray, machine);
        QFETCH(bool, elsewhere);
        if (machine == "THIS") {
            machine = QSysInfo::machineUniqueId();
            if (machine.isEmpty())
                QSKIP("this machine has no identity");
        } else if (!machine.isEmpty() && QSysInfo::machineUniqueId().isEmpty()) {
            QSKIP("this machine has no identity to tell another one by");
        }
        QTemporaryDir dir;
        const QString path = dir.path() + QStringLiteral("/nimbara.lock");
        const QByteArray written = "4242\nnimbara\n" + host.toUtf8() + '\n' + machine + "\nboot\n";
        {
            QFile lock(path);
            QVERIFY(lock.open(QIODevice::WriteOnly));
            lock.write(written);
            QVERIFY(lock.flush());
            QVERIFY(lock.setFileTime(QDateTime::currentDateTime().addDays(-2).addSecs(-60), QFileDevice::FileModificationTime));
        }
        SingleInstanceGuard guard(path);
        if (!elsewhere) {
            // Its process ended with that boot: the lock is taken over.
            QCOMPARE(guard.claim(), SingleInstanceGuard::Claim::taken);
            return;
        }
        QCOMPARE(guard.claim(), SingleInstanceGuard::Claim::heldElsewhere);
        QVERIFY(!guard.isFirstInstance());
        for (const QString& named : {QStringLiteral("4242"), host, QStringLiteral("2 days"), path})
            QVERIFY2(guard.failure().contains(named), qPrintable(guard.failure()));
        QFile lock(path);
        QVERIFY(lock.open(QIODevice::ReadOnly));
        QCOMPARE(lock.readAll(), written);

        // Only the holder the user was shown is taken over.
        const std::optional<SingleInstanceGuard::Holder> holder = guard.holder();
        QVERIFY(holder);
        QCOMPARE(holder->process, qint64(4242));
        QCOMPARE(holder->host, host);
        SingleInstanceGuard::Holder other = *holder;
        other.process = 4243;
        QCOMPARE(guard.takeOver(other), SingleInstanceGuard::Claim::heldElsewhere);
        QCOMPARE(guard.takeOver(*holder), SingleInstanceGuard::Claim::taken);
        QCOMPARE(guard.holderProcess(), std::optional<qint64>(QCoreApplication::applicationPid()));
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
        QVERIFY(socketholders::accepting(port));
        server.close();
        QVERIFY(!socketholders::accepting(port));
        QVERIFY(!socketholders::accepting(0));
        QVERIFY(!socketholders::accepting(70000));
    }

    // The socket tables name a listener's owner and inode (found among the open files of the
    // process that holds it) and the owner of a loopback connection's far end.
    void socketTablesNameOwnersAndHolders()
    {
        QTcpServer server;
        QVERIFY(server.listen(QHostAddress::LocalHost, 0));
        const int port = server.serverPort();
        const socketholders::Listeners listening = socketholders::listeners(port);
        QVERIFY(listening.readable());
        QCOMPARE(listening.sockets.size(), 1);
        QCOMPARE(listening.sockets.first().owner, socketholders::currentUser());
        QCOMPARE(listening.sockets.first().bound, socketholders::Bound::loopback);
        QVERIFY(socketholders::socketInodes(QCoreApplication::applicationPid())->contains(listening.sockets.first().inode));
        QCOMPARE(socketholders::socketInodes(QCoreApplication::applicationPid() + 4000000), QSet<quint64>());

        QTcpSocket peer;
        peer.connectToHost(QHostAddress::LocalHost, quint16(port));
        QVERIFY(peer.waitForConnected(5000));
        QVERIFY(server.waitForNewConnection(5000));
        QCOMPARE(socketholders::connectionOwner(peer.localPort(), port),
                 std::optional<uint>(socketholders::currentUser()));
        QCOMPARE(socketholders::connectionOwner(peer.localPort(), port == 65535 ? 1 : port + 1), std::nullopt);

        // An IPv6-only listener on the same port is in the tables, and takes no connection to
        // 127.0.0.1: the listener on that address does.
        QTcpServer sixOnly;
        QVERIFY(sixOnly.listen(QHostAddress::AnyIPv6, quint16(port)));
        const QList<socketholders::Socket> both = socketholders::listeners(port).sockets;
        QCOMPARE(both.size(), 2);
        const QList<socketholders::Socket> receivers = socketholders::receiversOfLoopback(both);
        QCOMPARE(receivers.size(), 1);
        QCOMPARE(receivers.first().bound, socketholders::Bound::loopback);
        QCOMPARE(receivers.first().inode, listening.sockets.first().inode);
    }

    // Every loopback address, as the kernel writes it: the owner of a connection's far end on
    // 127.0.0.2 or ::1, and the listeners a connection to each address reaches (the address
    // itself, else every address of its family, else every IPv6 address). A live connection
    // to ::1 is named too.
    void socketTablesOfEveryLoopbackAddress()
    {
        QTemporaryDir tables;
        auto write = [&tables](const char* name, const QByteArray& rows) {
            QFile file(tables.filePath(QString::fromLatin1(name)));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode\n"
                       + rows);
        };
        const QByteArray tail = " 00000000:00000000 00:00000000 00000000  ";
        const QByteArray end = "        0 90 1 0 100 0 0 10 0\n";
        const QByteArray any6 = "00000000000000000000000000000000";
        const QByteArray one6 = "00000000000000000000000001000000";
        write("tcp", "   0: 0200007F:1F90 00000000:0000 0A" + tail + "1001" + end   // 127.0.0.2:8080
                     + "   1: 0200007F:1F90 0200007F:C350 01" + tail + "1001" + end  // its connection's far end
                     + "   2: 0100007F:1F90 00000000:0000 0A" + tail + "1002" + end  // 127.0.0.1:8080
                     + "   3: 00000000:1F91 00000000:0000 0A" + tail + "1003" + end); // 0.0.0.0:8081
        write("tcp6", "   0: " + one6 + ":1F91 " + any6 + ":0000 0A" + tail + "1004" + end    // [::1]:8081
                      + "   1: " + one6 + ":1F91 " + one6 + ":C351 01" + tail + "1004" + end  // its connection's far end
                      + "   2: " + any6 + ":1F92 " + any6 + ":0000 0A" + tail + "1005" + end  // [::]:8082
                      + "   3: 0000000000000000FFFF00000300007F:1F93 " + any6 + ":0000 0A" + tail + "1006" + end);
        QCOMPARE(socketholders::connectionOwner(0x1F90, 0xC350, tables.path()), std::optional<uint>(1001));
        QCOMPARE(socketholders::connectionOwner(0x1F91, 0xC351, tables.path()), std::optional<uint>(1004));
        const QString folder = tables.path();
        auto owners = [&folder](const char* address, int port) {
            QString error;
            return socketholders::listenerOwners(QHostAddress(QString::fromLatin1(address)), port, error, folder)
                .value_or(QList<uint>{0});
        };
        QCOMPARE(owners("127.0.0.2", 0x1F90), QList<uint>{1001});
        QCOMPARE(owners("127.0.0.1", 0x1F90), QList<uint>{1002});
        QCOMPARE(owners("127.0.0.3", 0x1F90), QList<uint>{});
        QCOMPARE(owners("127.0.0.1", 0x1F91), QList<uint>{1003});
        QCOMPARE(owners("::1", 0x1F91), QList<uint>{1004});
        QCOMPARE(owners("127.0.0.1", 0x1F92), QList<uint>{1005});
        QCOMPARE(owners("::1", 0x1F92), QList<uint>{1005});
        QCOMPARE(owners("127.0.0.3", 0x1F93), QList<uint>{1006});
        QString error;
        QVERIFY(!socketholders::listenerOwners(QHostAddress::LocalHost, 0x1F90, error, folder + "/none").has_value());
        QVERIFY(!error.isEmpty());

        QTcpServer server;
        QVERIFY(server.listen(QHostAddress::LocalHostIPv6, 0));
        QTcpSocket peer;
        peer.connectToHost(QHostAddress::LocalHostIPv6, server.serverPort());
        QVERIFY(peer.waitForConnected(5000));
        QCOMPARE(socketholders::connectionOwner(server.serverPort(), peer.localPort()),
                 std::optional<uint>(socketholders::currentUser()));
        QCOMPARE(socketholders::listenerOwners(QHostAddress::LocalHostIPv6, server.serverPort(), error),
                 std::optional<QList<uint>>(QList<uint>{socketholders::currentUser()}));
    }

    // Tables as the kernel writes them: another user's listeners and connection, where each
    // listener is bound, which of them a connection to 127.0.0.1 reaches, and tables that
    // cannot be read.
    void socketTablesAsTheKernelWritesThem()
    {
        QTemporaryDir tables;
        auto write = [&tables](const char* name, const QByteArray& rows) {
            QFile file(tables.filePath(QString::fromLatin1(name)));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode\n"
                       + rows);
        };
        write("tcp", "   0: 0100007F:1F90 00000000:0000 0A 00000000:00000000 00:00000000 00000000  1234        0 99 1 0 100 0 0 10 0\n"
                     "   1: 0100007F:C350 0100007F:1F90 01 00000000:00000000 00:00000000 00000000  4321        0 98 1 0 20 4 30 10 -1\n"
                     "   2: 0100007F:1F91 00000000:0000 0A 00000000:00000000 00:00000000 00000000  1234\n"
                     "   3: 00000000:1F92 00000000:0000 0A 00000000:00000000 00:00000000 00000000  1000        0 97 1 0 100 0 0 10 0\n"
                     "   4: 0200007F:1F93 00000000:0000 0A 00000000:00000000 00:00000000 00000000  1000        0 96 1 0 100 0 0 10 0\n");
        // No IPv6 table: a system without IPv6.
        QVERIFY(socketholders::listeners(0x1F90, tables.path()).readable());
        write("tcp6", "   0: 00000000000000000000000000000000:1F90 00000000000000000000000000000000:0000 0A 00000000:00000000 "
                      "00:00000000 00000000  5678        0 95 1 0 100 0 0 10 0\n"
                      "   1: 00000000000000000000000000000000:1F92 00000000000000000000000000000000:0000 0A 00000000:00000000 "
                      "00:00000000 00000000  5678        0 94 1 0 100 0 0 10 0\n"
                      "   2: 00000000000000000000000001000000:1F94 00000000000000000000000000000000:0000 0A 00000000:00000000 "
                      "00:00000000 00000000  5678        0 93 1 0 100 0 0 10 0\n");
        auto reached = [&tables](int port) {
            QList<quint64> inodes;
            for (const socketholders::Socket& socket :
                 socketholders::receiversOfLoopback(socketholders::listeners(port, tables.path()).sockets))
                inodes.append(socket.inode);
            return inodes;
        };
        const QList<socketholders::Socket> first = socketholders::listeners(0x1F90, tables.path()).sockets;
        QCOMPARE(first.size(), 2);
        QCOMPARE(first.at(0).owner, 1234u);
        QCOMPARE(first.at(1).bound, socketholders::Bound::anyIPv6);
        QCOMPARE(reached(0x1F90), QList<quint64>{99});   // 127.0.0.1 before ::
        QCOMPARE(reached(0x1F92), QList<quint64>{97});   // 0.0.0.0 before ::
        QCOMPARE(reached(0x1F91), QList<quint64>());     // a short row counts for nothing
        QCOMPARE(reached(0x1F93), QList<quint64>());     // 127.0.0.2 and ::1 take no connection to 127.0.0.1
        QCOMPARE(reached(0x1F94), QList<quint64>());
        QCOMPARE(socketholders::connectionOwner(0xC350, 0x1F90, tables.path()), std::optional<uint>(4321));
        QCOMPARE(socketholders::connectionOwner(0x1F90, 0xC350, tables.path()), std::nullopt);

        // A table that cannot be read says which and why.
        QVERIFY(QFile::remove(tables.filePath(QStringLiteral("tcp"))));
        const socketholders::Listeners unreadable = socketholders::listeners(0x1F90, tables.path());
        QVERIFY(!unreadable.readable());
        QVERIFY2(unreadable.error.startsWith(tables.filePath(QStringLiteral("tcp")) + QStringLiteral(": ")),
                 qPrintable(unreadable.error));
        QCOMPARE(socketholders::connectionOwner(0xC350, 0x1F90, tables.path()), std::nullopt);
    }
};

NIMBARA_TEST_GUILESS_MAIN(TestPlatform)
#include "tst_platform.moc"
