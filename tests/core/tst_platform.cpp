// Desktop services of this platform: the single-instance guard, launch at login, the test
// whether a loopback port takes connections, where the kernel delivers a connection and who
// holds a socket.
#include "platform/launchatlogin.h"
#include "platform/socketholders.h"
#include "platform/singleinstanceguard.h"
#include "strangerlistener.h"
#include "temppreferences.h"
#include "testmain.h"

#include <QDateTime>
#include <QFile>
#include <QSysInfo>
#include <QHostAddress>
#include <QCoreApplication>
#include <QNetworkInterface>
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

    // The kernel names a listener's owner and inode (found among the open files of the
    // process that holds it) and the owner of each end of a connection. Of the listeners on a
    // port, an IPv6-only one on every address takes no connection to 127.0.0.1 and is left
    // out; a dual-stack one is kept. A connection that no socket answers for has no owner,
    // and says why.
    void kernelNamesOwnersAndHolders()
    {
        QTcpServer server;
        QVERIFY(server.listen(QHostAddress::LocalHost, 0));
        const int port = server.serverPort();
        const socketholders::Listeners listening = socketholders::listeners(port);
        QVERIFY2(listening.readable(), qPrintable(listening.error));
        QCOMPARE(listening.sockets.size(), 1);
        QCOMPARE(listening.sockets.first().owner, socketholders::currentUser());
        QCOMPARE(listening.sockets.first().bound, socketholders::Bound::loopback);
        QVERIFY(socketholders::socketInodes(QCoreApplication::applicationPid())->contains(listening.sockets.first().inode));
        QCOMPARE(socketholders::socketInodes(QCoreApplication::applicationPid() + 4000000), QSet<quint64>());

        QTcpSocket peer;
        peer.connectToHost(QHostAddress::LocalHost, quint16(port));
        QVERIFY(peer.waitForConnected(5000));
        QVERIFY(server.waitForNewConnection(5000));
        const QTcpSocket* accepted = server.nextPendingConnection();
        const socketholders::Owner far =
            socketholders::peerOwner({peer.localAddress(), peer.localPort(), peer.peerAddress(), peer.peerPort()});
        QCOMPARE(far.user, std::optional<uint>(socketholders::currentUser()));
        QVERIFY(!far.elsewhere);
        const socketholders::Owner near = socketholders::peerOwner(
            {accepted->localAddress(), accepted->localPort(), accepted->peerAddress(), accepted->peerPort()});
        QCOMPARE(near.user, std::optional<uint>(socketholders::currentUser()));

        QTcpServer sixOnly;
        QVERIFY(sixOnly.listen(QHostAddress::AnyIPv6, quint16(port)));
        QCOMPARE(socketholders::listeners(port).sockets.size(), 1);
        QTcpServer dualStack;
        QVERIFY(dualStack.listen(QHostAddress::Any, 0));
        const QList<socketholders::Socket> both = socketholders::listeners(dualStack.serverPort()).sockets;
        QCOMPARE(both.size(), 1);
        QCOMPARE(both.first().bound, socketholders::Bound::anyIPv6);

        server.close();
        const socketholders::Owner gone = socketholders::peerOwner(
            {QHostAddress(QHostAddress::LocalHost), peer.localPort() == 65535 ? 1 : peer.localPort() + 1,
             QHostAddress(QHostAddress::LocalHost), port});
        QCOMPARE(gone.user, std::nullopt);
        QVERIFY(!gone.unknown.isEmpty());
        QCOMPARE(socketholders::listenerOwner(QHostAddress(QHostAddress::LocalHost), port).user, std::nullopt);
    }

    // Where the kernel delivers a connection: every address of this machine (a loopback
    // address, an unspecified one, an address of one of its interfaces, each also written as
    // an IPv6 address) is this machine; another machine's is not.
    void everyAddressOfThisMachineIsThisMachine_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("local");
        QTest::newRow("127.0.0.1") << "127.0.0.1" << true;
        QTest::newRow("127.9.8.7") << "127.9.8.7" << true;
        QTest::newRow("::1") << "::1" << true;
        QTest::newRow("::ffff:127.0.0.1") << "::ffff:127.0.0.1" << true;
        QTest::newRow("0.0.0.0") << "0.0.0.0" << true;
        QTest::newRow("::") << "::" << true;
        QTest::newRow("another machine's") << "203.0.113.7" << false;
        QTest::newRow("another machine's, IPv6") << "2001:db8::7" << false;
        for (const QHostAddress& own : QNetworkInterface::allAddresses()) {
            if (own.isLoopback() || !own.scopeId().isEmpty())
                continue;
            QTest::newRow(qPrintable(QStringLiteral("own ") + own.toString())) << own.toString() << true;
            if (own.protocol() == QAbstractSocket::IPv4Protocol)
                QTest::newRow(qPrintable(QStringLiteral("own ::ffff:") + own.toString()))
                    << QStringLiteral("::ffff:") + own.toString() << true;
        }
    }
    void everyAddressOfThisMachineIsThisMachine()
    {
        QFETCH(QString, address);
        QFETCH(bool, local);
        QCOMPARE(socketholders::delivery(QHostAddress(address)).local, local);
    }

    // Another user's listener on every IPv4 address: the kernel names its owner for a
    // connection to a loopback address and to this machine's own address alike, for the
    // listener such a connection reaches and for the far end of one made (root only: the
    // listener runs as nobody).
    void anotherUsersListenerOnEveryAddress()
    {
        if (!StrangerListener::canRunAs(StrangerListener::User::nobody))
            QSKIP("only root can run a listener as another user");
        StrangerListener stranger(StrangerListener::User::nobody, StrangerListener::Peers::every,
                                  QStringLiteral("0.0.0.0"));
        QVERIFY2(stranger.port() > 0, qPrintable(stranger.error()));
        const int port = stranger.port();
        QList<QHostAddress> addresses{QHostAddress(QHostAddress::LocalHost), QHostAddress(QStringLiteral("127.0.0.2")),
                                      QHostAddress(QHostAddress::AnyIPv4)};
        for (const QHostAddress& own : QNetworkInterface::allAddresses()) {
            if (own.protocol() == QAbstractSocket::IPv4Protocol && !own.isLoopback())
                addresses.append(own);
        }
        for (const QHostAddress& address : std::as_const(addresses)) {
            QCOMPARE(socketholders::listenerOwner(address, port).user, std::optional<uint>(65534));
            QTcpSocket peer;
            peer.connectToHost(address, quint16(port));
            QVERIFY(peer.waitForConnected(5000));
            const socketholders::Owner far =
                socketholders::peerOwner({peer.localAddress(), peer.localPort(), peer.peerAddress(), peer.peerPort()});
            QVERIFY2(far.user == std::optional<uint>(65534), qPrintable(address.toString() + u' ' + far.unknown));
        }
    }
};

NIMBARA_TEST_GUILESS_MAIN(TestPlatform)
#include "tst_platform.moc"
