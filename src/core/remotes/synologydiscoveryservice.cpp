/*
 * Runs a discovery as a coroutine: it opens a reply socket, sends one request and waits for a
 * single-shot timer while the event loop delivers the replies. Each new address that answers with
 * the signature starts a detached MAC lookup, which adds the device when it ends, or is listed at
 * once when the lookups are used up. The flag, the generation counter and the set of answered
 * addresses tie these steps together: they keep discoveries from overlapping, drop late lookups
 * and hold each address to one device.
 */
#include "remotes/synologydiscoveryservice.h"

#include "remotes/networkutils.h"
#include "util/applog.h"
#include "util/detachedtask.h"
#include "util/signalwait.h"

#include <QNetworkDatagram>
#include <QNetworkInterface>
#include <QPointer>
#include <QUdpSocket>

#include <qcoro/qcorosignal.h>

namespace {

const QByteArray kReplyMagic = QByteArray::fromHex("1234556653594e4f");
const QString kUnknownMac = QStringLiteral("Unknown");

// The most ARP lookups one discovery starts; a device from any further address is listed
// without its MAC address. Any host of the network can answer, as often as it likes.
constexpr int kMaxMacLookups = 32;

// Writes tag, length and value. The length takes a single byte, so a value must not exceed 255
// bytes; the longest one used here has 64.
void appendField(QByteArray& out, char tag, const QByteArray& value)
{
    out.append(tag);
    out.append(char(value.size()));
    out.append(value);
}

// Plain IPv4 text for an IPv4 sender, also when the socket reports it IPv4-mapped.
QString addressText(const QHostAddress& address)
{
    bool isV4 = false;
    const quint32 v4 = address.toIPv4Address(&isV4);
    return isV4 ? QHostAddress(v4).toString() : address.toString();
}

} // namespace

// Only the last part of the address goes into the name, so devices in different subnets can share
// a name; ip is what tells them apart. The URL carries no port, which stays in dsmPort at its
// default.
SynologyDevice SynologyDevice::fromAddress(const QString& ip, const QString& mac)
{
    SynologyDevice device;
    device.name = QStringLiteral("Synology-") + ip.section(QLatin1Char('.'), -1);
    device.ip = ip;
    device.mac = mac;
    device.url = QStringLiteral("https://") + ip;
    return device;
}

QVariantMap SynologyDevice::toVariantMap() const
{
    return {{QStringLiteral("name"), name},
            {QStringLiteral("ip"), ip},
            {QStringLiteral("mac"), mac},
            {QStringLiteral("dsmPort"), dsmPort},
            {QStringLiteral("url"), url}};
}

// A usable variable changes only the target address and port; the reply port and listening time
// keep their defaults. With an unusable one the broadcast target stays.
SynologyDiscoveryService::Options SynologyDiscoveryService::defaultOptions()
{
    Options options;
    const QString target = qEnvironmentVariable("NIMBARA_NAS_DISCOVERY_TARGET");
    if (target.isEmpty())
        return options;
    if (const auto parsed = parseTarget(target)) {
        options.target = parsed->first;
        options.targetPort = parsed->second;
    } else {
        appLogWarning(QStringLiteral("NIMBARA_NAS_DISCOVERY_TARGET is not host:port, ignored: ") + target);
    }
    return options;
}

std::optional<std::pair<QHostAddress, quint16>> SynologyDiscoveryService::parseTarget(const QString& text)
{
    const qsizetype colon = text.lastIndexOf(QLatin1Char(':'));
    if (colon <= 0)
        return std::nullopt;
    const QHostAddress address(text.left(colon));
    bool ok = false;
    const uint port = text.mid(colon + 1).toUInt(&ok);
    // A host name fails here, because QHostAddress parses numeric addresses and resolves nothing.
    // The upper bound has to be checked before the cast: 65536 would become 0 as a quint16.
    if (address.isNull() || address.protocol() != QAbstractSocket::IPv4Protocol || !ok || port == 0 || port > 65535)
        return std::nullopt;
    return std::make_pair(address, quint16(port));
}

QByteArray SynologyDiscoveryService::discoveryRequest()
{
    // The header takes 8 bytes, and each field adds 2 bytes to its value: three fields of 6, four
    // of 10, then 19, 66 and 6, which makes 157.
    QByteArray request = QByteArray::fromHex("12345678") + QByteArrayLiteral("SYNO");
    appendField(request, char(0xA4), QByteArray::fromHex("00000201"));
    appendField(request, char(0xA6), QByteArray::fromHex("78000000"));
    appendField(request, char(0x01), QByteArray::fromHex("01000000"));
    appendField(request, char(0xB0), QByteArray::fromHex("c001000000000000"));
    appendField(request, char(0xB1), QByteArray(8, '\0'));
    appendField(request, char(0xB8), QByteArray::fromHex("c001000000000000"));
    appendField(request, char(0xB9), QByteArray(8, '\0'));
    appendField(request, char(0x7C), QByteArrayLiteral("00:00:00:00:00:00"));
    // Sent as the 64 characters of text it is, not run through fromHex like its neighbours.
    appendField(request, char(0xC4), QByteArrayLiteral("6e696d626172612d6e61732d646973636f766572792d726571756573742d7631"));
    appendField(request, char(0xC5), QByteArray::fromHex("4e494d42"));
    return request;
}

bool SynologyDiscoveryService::hasSynologyMagic(const QByteArray& datagram)
{
    return datagram.size() >= kReplyMagic.size() && datagram.startsWith(kReplyMagic);
}

SynologyDiscoveryService::SynologyDiscoveryService(Options options, QObject* parent)
    : QObject(parent)
    , m_options(std::move(options))
{
    // Filling in the default here lets addDevice call the lookup without checking for an empty
    // function.
    if (!m_options.macLookup)
        m_options.macLookup = [](QString ip) { return NetworkUtils::getMacFromArp(std::move(ip)); };
    m_listenTimer.setSingleShot(true);
}

// Defined here because the header only forward-declares QUdpSocket, and the unique_ptr needs the
// complete type to delete it.
SynologyDiscoveryService::~SynologyDiscoveryService() = default;

QCoro::Task<void> SynologyDiscoveryService::startDiscovery()
{
    if (m_discovering) {
        co_await qCoro(this, &SynologyDiscoveryService::discoveryFinished);
        co_return;
    }
    // Set before the first suspension, so that a second call made during the wait takes the branch
    // above. The new generation number makes lookups left over from earlier discoveries stale.
    m_discovering = true;
    ++m_generation;
    m_discovered.clear();
    m_answered.clear();
    // If the port cannot be bound there is no wait: the discovery ends at once with an empty list
    // and still emits its signal.
    if (beginListening()) {
        // The timer belongs to the service: if the service goes first, the wait ends without
        // a timeout and nothing of the service is touched.
        auto listened = signalwait::next(&m_listenTimer, &QTimer::timeout);
        if (co_await std::move(listened) == signalwait::Outcome::senderGone)
            co_return;
    }
    m_replySocket.reset();
    // Cleared before the signal, so a slot that calls startDiscovery from it begins a new
    // discovery instead of waiting for this one.
    m_discovering = false;
    Q_EMIT discoveryFinished();
}

bool SynologyDiscoveryService::beginListening()
{
    m_ownAddresses.clear();
    for (const QHostAddress& address : QNetworkInterface::allAddresses()) {
        if (!address.isLoopback() && !address.isLinkLocal())
            m_ownAddresses.insert(addressText(address));
    }
    // The reply socket listens before the request leaves, so no early reply is lost.
    auto socket = std::make_unique<QUdpSocket>();
    // DontShareAddress asks for the port exclusively, so binding fails while another socket holds
    // it. The timer has not been started at that point.
    if (!socket->bind(QHostAddress::AnyIPv4, m_options.replyPort, QAbstractSocket::DontShareAddress))
        return false;
    connect(socket.get(), &QUdpSocket::readyRead, this, &SynologyDiscoveryService::readDatagrams);
    m_replySocket = std::move(socket);

    // A short-lived socket on a port the system picks. It is gone when this function returns, so
    // answers can only be received on the reply port. A failed bind or send is ignored, and the
    // listening time runs in full.
    QUdpSocket sender;
    if (sender.bind(QHostAddress::AnyIPv4, 0))
        sender.writeDatagram(discoveryRequest(), m_options.target, m_options.targetPort);
    m_listenTimer.start(m_options.listenFor);
    return true;
}

// Empties the socket on each signal, because QUdpSocket does not announce new datagrams while
// earlier ones are unread.
void SynologyDiscoveryService::readDatagrams()
{
    while (m_replySocket && m_replySocket->hasPendingDatagrams()) {
        const QNetworkDatagram datagram = m_replySocket->receiveDatagram();
        if (!datagram.isValid())
            return;
        const QHostAddress sender = datagram.senderAddress();
        const QString ip = addressText(sender);
        if (m_options.ignoreOwnSenders && (sender.isLoopback() || m_ownAddresses.contains(ip)))
            continue;
        if (!hasSynologyMagic(datagram.data()))
            continue;
        // One device, and one lookup, per address: a repeated reply is dropped at once.
        if (m_answered.contains(ip))
            continue;
        // Recorded before the lookup ends, so a second reply arriving meanwhile starts no other
        // lookup. It comes after the signature check, so unrelated datagrams do not use up the
        // limit. The new address is already counted below: the 32nd still gets a lookup, the 33rd
        // is the first listed without one.
        m_answered.insert(ip);
        if (m_answered.size() > kMaxMacLookups) {
            m_discovered.append(std::make_shared<SynologyDevice>(SynologyDevice::fromAddress(ip, kUnknownMac)));
            continue;
        }
        runDetached(addDevice(m_generation, ip), QStringLiteral("Adding a discovered NAS"));
    }
}

// The address is taken by value because the coroutine outlives the loop pass that started it.
// Devices are appended as lookups finish, so their order can differ from that of the replies.
QCoro::Task<void> SynologyDiscoveryService::addDevice(quint64 generation, QString ip)
{
    QPointer<SynologyDiscoveryService> self(this);
    auto lookup = m_options.macLookup(ip);
    const std::optional<QString> mac = co_await std::move(lookup);
    // A lookup that ends after its discovery is dropped.
    if (!self || !m_discovering || generation != m_generation)
        co_return;
    m_discovered.append(std::make_shared<SynologyDevice>(SynologyDevice::fromAddress(ip, mac.value_or(kUnknownMac))));
}
