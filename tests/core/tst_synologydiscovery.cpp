// The NAS discovery against responders on loopback addresses: nothing here leaves the host.
#include "remotes/networkutils.h"
#include "remotes/synologydiscoveryservice.h"

#include "awaittask.h"
#include "testmain.h"

#include <QElapsedTimer>
#include <QNetworkDatagram>
#include <QTest>
#include <QUdpSocket>

#include <qcoro/qcorotimer.h>

#include <memory>

using namespace std::chrono_literals;

namespace {

// Binding to port 0 makes the system pick an unused port, and the probe closes on return so that
// the number can be bound again by the service under test. It has to be known beforehand because
// the Responder and the service options are both built with it.
quint16 freeUdpPort()
{
    QUdpSocket probe;
    probe.bind(QHostAddress::AnyIPv4, 0);
    return probe.localPort();
}

// Answers each request it receives with the given datagrams, each from its own loopback
// address, sent to `replyPort`.
class Responder : public QObject {
public:
    // One datagram of an answer. The sender's address matters as much as the bytes, since a device
    // is listed under the address its reply came from.
    struct Reply {
        QString from;
        QByteArray data;
    };

    // Binding happens here, so port() is valid as soon as the object exists and can go straight
    // into the service options. Requests are handled from the event loop, which means answers go
    // out only while the test is waiting in awaitTask or qWaitFor.
    Responder(quint16 replyPort, QList<Reply> replies)
        : m_replyPort(replyPort), m_replies(std::move(replies))
    {
        m_socket.bind(QHostAddress::LocalHost, 0);
        connect(&m_socket, &QUdpSocket::readyRead, this, [this] {
            // Drain the queue completely: QUdpSocket does not signal readyRead again while an
            // earlier datagram is left unread.
            while (m_socket.hasPendingDatagrams()) {
                requests.append(m_socket.receiveDatagram().data());
                for (const Reply& reply : std::as_const(m_replies)) {
                    QUdpSocket sender;
                    sender.bind(QHostAddress(reply.from), 0);
                    sender.writeDatagram(reply.data, QHostAddress::LocalHost, m_replyPort);
                }
            }
        });
    }
    quint16 port() const { return m_socket.localPort(); }

    // Kept in order of arrival, so a test can check both how many requests were sent and their
    // exact bytes.
    QList<QByteArray> requests;

private:
    QUdpSocket m_socket;
    quint16 m_replyPort;
    QList<Reply> m_replies;
};

// The first eight bytes are the reply signature. It differs from the start of a request in the
// third and fourth bytes only (55 66 against 56 78), and the text behind it must not influence the
// result.
const QByteArray kReply = QByteArray::fromHex("1234556653594e4f") + QByteArray("rest is never read");

// Knows one address and finishes without suspending. For any other address it gives no value,
// which the service must show as "Unknown" rather than leave the device out.
QCoro::Task<std::optional<QString>> lookupTable(QString ip)
{
    if (ip == QLatin1String("127.0.0.2"))
        co_return QStringLiteral("00:11:32:aa:bb:cc");
    co_return std::nullopt;
}

// Sends the request to the Responder and listens on replyPort for 800 ms. That window is also how
// long a normal discovery in these tests lasts, so replies have to arrive within it.
SynologyDiscoveryService::Options loopbackOptions(quint16 targetPort, quint16 replyPort)
{
    SynologyDiscoveryService::Options options;
    options.target = QHostAddress(QHostAddress::LocalHost);
    options.targetPort = targetPort;
    options.replyPort = replyPort;
    options.listenFor = 800ms;
    // Every responder here is on this host.
    options.ignoreOwnSenders = false;
    options.macLookup = lookupTable;
    return options;
}

// Puts the five visible fields of a device in one line, in the order the service lists them, so a
// single comparison checks values, count and order.
QStringList deviceLines(const SynologyDiscoveryService& service)
{
    QStringList lines;
    for (const auto& device : service.discoveredDevices())
        lines.append(QStringLiteral("%1 %2 %3 %4 %5").arg(device->name, device->ip, device->mac).arg(device->dsmPort).arg(device->url));
    return lines;
}

// The flag turns true only after the awaited discovery has ended, which lets a test watch the
// first call while it makes a second one. Both pointers are used after suspension, so their
// targets must outlive the task.
QCoro::Task<void> discoverAndMark(SynologyDiscoveryService* service, bool* done)
{
    co_await service->startDiscovery();
    *done = true;
}

} // namespace

// The first three slots check static functions on fixed input. The others run a complete discovery
// with their own sockets and service, so no slot depends on what an earlier one found.
class TestSynologyDiscovery : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void requestHasItsFixedLayout()
    {
        const QByteArray request = SynologyDiscoveryService::discoveryRequest();
        // 8 bytes of signature plus ten fields of 2 + length bytes: 3 * 6 + 4 * 10 + 19 + 66 + 6 =
        // 149, together 157.
        QCOMPARE(request.size(), 157);
        QCOMPARE(request.left(8), QByteArray::fromHex("1234567853594e4f"));
        // Each field: tag, length, value, at the offsets of the protocol.
        const QList<std::tuple<int, quint8, quint8>> fields = {
            {8, 0xA4, 4}, {14, 0xA6, 4}, {20, 0x01, 4}, {26, 0xB0, 8}, {36, 0xB1, 8}, {46, 0xB8, 8},
            {56, 0xB9, 8}, {66, 0x7C, 17}, {85, 0xC4, 64}, {151, 0xC5, 4}};
        // A field starts where the previous one ends: 8 + 2 + 4 = 14 for the second, 85 + 2 + 64 =
        // 151 for the last, which ends at 157, the size of the request.
        for (const auto& [offset, tag, length] : fields) {
            // The cast is needed because char may be signed, and 0xA4 would then read as a
            // negative number.
            QCOMPARE(quint8(request.at(offset)), tag);
            QCOMPARE(quint8(request.at(offset + 1)), length);
        }
        // A value begins two bytes after its tag, so the field at 8 has its value at 10, the one
        // at 26 at 28, the one at 66 at 68 and the one at 85 at 87.
        QCOMPARE(request.mid(10, 4), QByteArray::fromHex("00000201"));
        QCOMPARE(request.mid(28, 8), QByteArray::fromHex("c001000000000000"));
        QCOMPARE(request.mid(68, 17), QByteArray("00:00:00:00:00:00"));
        const QByteArray hexText = request.mid(87, 64);
        QVERIFY(QRegularExpression(QStringLiteral("^[0-9a-f]{64}$")).match(QString::fromLatin1(hexText)).hasMatch());
        // Two calls give the same bytes, including the 64 hex characters.
        // findsOneDevicePerAnsweringAddress relies on this when it compares the received request
        // with a newly built one.
        QCOMPARE(SynologyDiscoveryService::discoveryRequest(), request);
    }

    void replySignatureAndTargets()
    {
        QVERIFY(SynologyDiscoveryService::hasSynologyMagic(kReply));
        // The signature alone is enough; one byte less is not, and a short datagram must be
        // refused without reading past its end.
        QVERIFY(SynologyDiscoveryService::hasSynologyMagic(kReply.left(8)));
        QVERIFY(!SynologyDiscoveryService::hasSynologyMagic(kReply.left(7)));
        // A request that reaches the reply port must not turn into a device.
        QVERIFY(!SynologyDiscoveryService::hasSynologyMagic(SynologyDiscoveryService::discoveryRequest()));

        const auto target = SynologyDiscoveryService::parseTarget(QStringLiteral("127.0.0.1:9999"));
        QVERIFY(target);
        QCOMPARE(target->first, QHostAddress(QHostAddress::LocalHost));
        QCOMPARE(target->second, quint16(9999));
        // In turn: no port, port zero, a port above 65535, a host name instead of an address, no
        // host, and a port that is not a number.
        for (const char* bad : {"127.0.0.1", "127.0.0.1:0", "127.0.0.1:70000", "nas:9999", ":9999", "127.0.0.1:x"})
            QVERIFY2(!SynologyDiscoveryService::parseTarget(QString::fromLatin1(bad)), bad);
    }

    void macAddressesFromArpOutput()
    {
        // The address is returned as written, with its mixed case here and its hyphens in the next
        // check; nothing is normalised.
        QCOMPARE(NetworkUtils::macFromText(QStringLiteral("? (192.168.1.23) at 00:11:32:AA:bb:cc [ether] on eth0")),
                 QStringLiteral("00:11:32:AA:bb:cc"));
        QCOMPARE(NetworkUtils::macFromText(QStringLiteral("192.168.1.23  00-11-32-aa-bb-cc  dynamic")),
                 QStringLiteral("00-11-32-aa-bb-cc"));
        // The hyphens in "-- no entry" must not be taken for the separators of a hardware address.
        QVERIFY(!NetworkUtils::macFromText(QStringLiteral("192.168.1.23 (192.168.1.23) -- no entry")));
        const QString table = QStringLiteral(
            "IP address       HW type     Flags       HW address            Mask     Device\n"
            "192.168.1.23     0x1         0x2         00:11:32:aa:bb:cc     *        eth0\n"
            "192.168.1.24     0x1         0x0         00:00:00:00:00:00     *        eth0\n");
        QCOMPARE(NetworkUtils::macFromProcArp(table, QStringLiteral("192.168.1.23")), QStringLiteral("00:11:32:aa:bb:cc"));
        // An address that is in the table but has an all-zero hardware address counts as not
        // found.
        QVERIFY(!NetworkUtils::macFromProcArp(table, QStringLiteral("192.168.1.24")));
        QVERIFY(!NetworkUtils::macFromProcArp(table, QStringLiteral("192.168.1.2")));
    }

    void findsOneDevicePerAnsweringAddress()
    {
        const quint16 replyPort = freeUdpPort();
        Responder responder(replyPort, {{QStringLiteral("127.0.0.2"), kReply},
                                        {QStringLiteral("127.0.0.2"), kReply},
                                        {QStringLiteral("127.0.0.3"), kReply},
                                        {QStringLiteral("127.0.0.4"), kReply.left(7)},
                                        {QStringLiteral("127.0.0.5"), SynologyDiscoveryService::discoveryRequest()}});
        SynologyDiscoveryService service(loopbackOptions(responder.port(), replyPort));
        awaitTask(service.startDiscovery());
        QVERIFY(!service.isDiscovering());
        QCOMPARE(responder.requests, QList<QByteArray>{SynologyDiscoveryService::discoveryRequest()});
        QCOMPARE(deviceLines(service), (QStringList{
                                           QStringLiteral("Synology-2 127.0.0.2 00:11:32:aa:bb:cc 5001 https://127.0.0.2"),
                                           QStringLiteral("Synology-3 127.0.0.3 Unknown 5001 https://127.0.0.3"),
                                       }));
    }

    // Any host may answer, and as often as it likes: each address is looked up once, and a
    // discovery starts only so many lookups; the devices past them are listed all the same.
    void lookupsAreOnePerAddressAndBounded()
    {
        const quint16 replyPort = freeUdpPort();
        QList<Responder::Reply> replies;
        // The duplicates come first: if each of them cost a lookup, 30 would be spent before
        // another address was seen.
        for (int i = 0; i < 30; ++i)
            replies.append({QStringLiteral("127.0.0.2"), kReply});
        constexpr int kOthers = 40;
        for (int i = 1; i <= kOthers; ++i)
            replies.append({QStringLiteral("127.0.1.%1").arg(i), kReply});
        Responder responder(replyPort, replies);
        // The callback is copied into the options and on into the service, so the list is shared
        // to let the test read what those copies recorded.
        auto lookups = std::make_shared<QStringList>();
        SynologyDiscoveryService::Options options = loopbackOptions(responder.port(), replyPort);
        // This lambda is not a coroutine itself. It records the address and hands on the task of
        // lookupTable, so its capture is needed only during the call.
        options.macLookup = [lookups](QString ip) {
            lookups->append(ip);
            return lookupTable(ip);
        };
        SynologyDiscoveryService service(options);
        awaitTask(service.startDiscovery());

        QCOMPARE(lookups->count(QStringLiteral("127.0.0.2")), 1);
        QCOMPARE(lookups->size(), 32);
        const auto devices = service.discoveredDevices();
        QCOMPARE(devices.size(), 1 + kOthers);
        QSet<QString> addresses;
        for (const auto& device : devices) {
            addresses.insert(device->ip);
            QCOMPARE(device->mac, device->ip == QLatin1String("127.0.0.2") ? QStringLiteral("00:11:32:aa:bb:cc")
                                                                        : QStringLiteral("Unknown"));
        }
        // Together with the list size of 41 this shows that no address appears twice.
        QCOMPARE(addresses.size(), 1 + kOthers);
    }

    void ownAndLoopbackSendersAreNoDevices()
    {
        const quint16 replyPort = freeUdpPort();
        Responder responder(replyPort, {{QStringLiteral("127.0.0.2"), kReply}});
        SynologyDiscoveryService::Options options = loopbackOptions(responder.port(), replyPort);
        options.ignoreOwnSenders = true;
        SynologyDiscoveryService service(options);
        awaitTask(service.startDiscovery());
        // The request did arrive and was answered, so the empty list below comes from ignoring the
        // sender and not from silence.
        QCOMPARE(responder.requests.size(), 1);
        QVERIFY(service.discoveredDevices().isEmpty());
    }

    void aBusyReplyPortEndsTheDiscoveryAtOnce()
    {
        // Holds the reply port for the whole test. DontShareAddress keeps the service from binding
        // beside it.
        QUdpSocket holder;
        QVERIFY(holder.bind(QHostAddress::AnyIPv4, 0, QAbstractSocket::DontShareAddress));
        Responder responder(holder.localPort(), {{QStringLiteral("127.0.0.2"), kReply}});
        SynologyDiscoveryService::Options options = loopbackOptions(responder.port(), holder.localPort());
        // Far above the 2000 ms limit checked below, so a discovery that waits out its listening
        // time cannot pass for one that ended at once.
        options.listenFor = 5s;
        SynologyDiscoveryService service(options);
        QElapsedTimer clock;
        clock.start();
        awaitTask(service.startDiscovery());
        QVERIFY2(clock.elapsed() < 2000, "the discovery waited although it could not listen");
        QVERIFY(service.discoveredDevices().isEmpty());
        QVERIFY(!service.isDiscovering());
    }

    void aSecondStartWaitsForTheRunningDiscovery()
    {
        const quint16 replyPort = freeUdpPort();
        Responder responder(replyPort, {{QStringLiteral("127.0.0.2"), kReply}});
        SynologyDiscoveryService service(loopbackOptions(responder.port(), replyPort));
        bool firstDone = false;
        auto first = discoverAndMark(&service, &firstDone);
        // Checked before the event loop has run: the call itself must already have marked the
        // discovery as running, or a second start right after it would not see it.
        QVERIFY(service.isDiscovering());
        // The device has to appear inside the 800 ms window, so the second call falls into a
        // discovery that is still running and already has a result to lose.
        QVERIFY(QTest::qWaitFor([&] { return !service.discoveredDevices().isEmpty(); }, 2000));
        awaitTask(service.startDiscovery());
        // The second call ended with the first, sent no request and kept what was found.
        QVERIFY(QTest::qWaitFor([&] { return firstDone; }, 1000));
        QCOMPARE(responder.requests.size(), 1);
        QCOMPARE(service.discoveredDevices().size(), 1);
    }

    void aLookupEndingAfterTheDiscoveryIsDropped()
    {
        const quint16 replyPort = freeUdpPort();
        Responder responder(replyPort, {{QStringLiteral("127.0.0.2"), kReply}});
        SynologyDiscoveryService::Options options = loopbackOptions(responder.port(), replyPort);
        options.listenFor = 300ms;
        // The answer takes 700 ms, well past the 300 ms of listening. The timer lives in the
        // coroutine's own frame and so survives the suspension.
        options.macLookup = [](QString) -> QCoro::Task<std::optional<QString>> {
            QTimer timer;
            timer.setSingleShot(true);
            timer.start(700);
            co_await timer;
            co_return QStringLiteral("00:11:32:aa:bb:cc");
        };
        SynologyDiscoveryService service(options);
        awaitTask(service.startDiscovery());
        // Waits until the late answer has certainly come: about 300 + 900 ms have passed by then.
        // The service is still alive, so the lookup has somewhere to report to and must be
        // ignored.
        QTest::qWait(900);
        QVERIFY(service.discoveredDevices().isEmpty());
    }
};

NIMBARA_TEST_GUILESS_MAIN(TestSynologyDiscovery)
#include "tst_synologydiscovery.moc"
