#include "platform/socketholders.h"

#include <QDir>
#include <QFile>

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <poll.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

namespace socketholders {

namespace {

// The kernel writes addresses as the hexadecimal bytes of the words it holds, so 127.0.0.1
// reads 0100007F on this machine; it writes the state of a listening socket as 0A.
constexpr const char* kListening = "0A";
struct BoundAddress {
    QByteArray address;
    Bound bound;
};
const QList<BoundAddress> kReachingAddresses{
    {QByteArrayLiteral("0100007F"), Bound::loopback},                          // 127.0.0.1
    {QByteArrayLiteral("0000000000000000FFFF00000100007F"), Bound::loopback},  // ::ffff:127.0.0.1
    {QByteArrayLiteral("00000000"), Bound::anyIPv4},                          // every IPv4 address
    {QByteArrayLiteral("00000000000000000000000000000000"), Bound::anyIPv6},  // every IPv6 address
};
const QByteArray kAnyIPv4 = QByteArrayLiteral("00000000");
const QByteArray kAnyIPv6 = QByteArrayLiteral("00000000000000000000000000000000");
// An IPv4 address written as an IPv6 one (::ffff:a.b.c.d) up to its IPv4 word.
const QByteArray kMappedPrefix = QByteArrayLiteral("0000000000000000FFFF0000");

// Whether an address of the tables is a loopback address: 127.0.0.0/8 (whose first byte the
// kernel writes last), the same written as an IPv6 address, or ::1.
bool isLoopbackText(const QByteArray& address)
{
    if (address.size() == 8)
        return address.endsWith("7F");
    if (address.size() == 32 && address.startsWith(kMappedPrefix))
        return address.endsWith("7F");
    return address == QByteArrayLiteral("00000000000000000000000001000000");
}

// An address as the tables write it: each 32-bit word of its network-order bytes, as this
// machine reads the word, in hexadecimal.
QByteArray tableText(const QHostAddress& address)
{
    QByteArray bytes;
    if (address.protocol() == QAbstractSocket::IPv4Protocol) {
        const quint32 ip = htonl(address.toIPv4Address());
        bytes = QByteArray(reinterpret_cast<const char*>(&ip), 4);
    } else {
        const Q_IPV6ADDR ip = address.toIPv6Address();
        bytes = QByteArray(reinterpret_cast<const char*>(ip.c), 16);
    }
    QByteArray text;
    for (qsizetype offset = 0; offset + 4 <= bytes.size(); offset += 4) {
        quint32 word = 0;
        std::memcpy(&word, bytes.constData() + offset, 4);
        text += QByteArray::number(word, 16).toUpper().rightJustified(8, '0');
    }
    return text;
}

// One row of a table: "sl local_address rem_address st tx_queue:rx_queue tr:tm->when retrnsmt
// uid timeout inode ...", addresses as "<address>:<port>" in hexadecimal.
struct Row {
    QByteArray localAddress;
    QByteArray localPort;
    QByteArray remoteAddress;
    QByteArray remotePort;
    QByteArray state;
    Socket socket;
};

bool splitAddress(const QByteArray& field, QByteArray& address, QByteArray& port)
{
    const qsizetype colon = field.indexOf(':');
    if (colon < 0)
        return false;
    address = field.left(colon);
    port = field.mid(colon + 1);
    return true;
}

QByteArray portText(int port)
{
    return QByteArray::number(port, 16).toUpper().rightJustified(4, '0');
}

// The rows of the table at `path`; none with the reason when it cannot be read. A table
// that does not exist is empty when `optional` (tcp6 on a system without IPv6).
std::optional<QList<Row>> readTable(const QString& path, bool optional, QString& error)
{
    QList<Row> rows;
    QFile table(path);
    if (optional && !table.exists())
        return rows;
    if (!table.open(QIODevice::ReadOnly)) {
        error = path + QStringLiteral(": ") + table.errorString();
        return std::nullopt;
    }
    // The kernel's tables report no size: read to the end. The first line holds the titles.
    const QList<QByteArray> lines = table.readAll().split('\n');
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QList<QByteArray> fields = lines.at(i).simplified().split(' ');
        if (fields.size() < 10)
            continue;
        Row row;
        bool uidOk = false;
        bool inodeOk = false;
        row.socket.owner = fields.at(7).toUInt(&uidOk);
        row.socket.inode = fields.at(9).toULongLong(&inodeOk);
        if (!uidOk || !inodeOk || !splitAddress(fields.at(1), row.localAddress, row.localPort)
            || !splitAddress(fields.at(2), row.remoteAddress, row.remotePort))
            continue;
        row.state = fields.at(3);
        rows.append(row);
    }
    return rows;
}

// Both tables; none with the reason when either cannot be read.
std::optional<QList<Row>> readTables(const QString& tableFolder, QString& error)
{
    std::optional<QList<Row>> rows = readTable(tableFolder + QStringLiteral("/tcp"), false, error);
    if (!rows)
        return std::nullopt;
    const std::optional<QList<Row>> ipv6 = readTable(tableFolder + QStringLiteral("/tcp6"), true, error);
    if (!ipv6)
        return std::nullopt;
    *rows += *ipv6;
    return rows;
}

bool isPort(int port)
{
    return port > 0 && port <= 65535;
}

} // namespace

Listeners listeners(int port, const QString& tableFolder)
{
    Listeners found;
    if (!isPort(port))
        return found;
    const std::optional<QList<Row>> rows = readTables(tableFolder, found.error);
    if (!rows)
        return found;
    const QByteArray wanted = portText(port);
    for (const Row& row : *rows) {
        if (row.state != kListening || row.localPort != wanted)
            continue;
        for (const BoundAddress& reaching : kReachingAddresses) {
            if (row.localAddress == reaching.address) {
                Socket socket = row.socket;
                socket.bound = reaching.bound;
                found.sockets.append(socket);
            }
        }
    }
    return found;
}

QList<Socket> receiversOfLoopback(const QList<Socket>& sockets)
{
    for (const Bound bound : {Bound::loopback, Bound::anyIPv4, Bound::anyIPv6}) {
        QList<Socket> receivers;
        for (const Socket& socket : sockets) {
            if (socket.bound == bound)
                receivers.append(socket);
        }
        if (!receivers.isEmpty())
            return receivers;
    }
    return {};
}

std::optional<uint> connectionOwner(int peerPort, int serverPort, const QString& tableFolder)
{
    if (!isPort(peerPort) || !isPort(serverPort))
        return std::nullopt;
    const QByteArray local = portText(peerPort);
    const QByteArray remote = portText(serverPort);
    QString error;
    const std::optional<QList<Row>> rows = readTables(tableFolder, error);
    if (!rows)
        return std::nullopt;
    for (const Row& row : *rows) {
        if (row.state != kListening && row.localPort == local && row.remotePort == remote
            && isLoopbackText(row.localAddress) && isLoopbackText(row.remoteAddress))
            return row.socket.owner;
    }
    return std::nullopt;
}

std::optional<QList<uint>> listenerOwners(const QHostAddress& address, int port, QString& error,
                                          const QString& tableFolder)
{
    QList<uint> owners;
    if (!isPort(port) || address.isNull())
        return owners;
    const std::optional<QList<Row>> rows = readTables(tableFolder, error);
    if (!rows)
        return std::nullopt;
    const bool ipv4 = address.protocol() == QAbstractSocket::IPv4Protocol;
    const QByteArray exact = tableText(address);
    // In the order the kernel prefers them: the address itself (an IPv4 one also as an IPv6
    // socket writes it), then every address of its family, then every IPv6 address.
    std::vector<QList<QByteArray>> choices{{exact}};
    if (ipv4) {
        choices.front().append(kMappedPrefix + exact);
        choices.push_back({kAnyIPv4});
    }
    choices.push_back({kAnyIPv6});
    const QByteArray wanted = portText(port);
    for (const QList<QByteArray>& bound : choices) {
        for (const Row& row : *rows) {
            if (row.state == kListening && row.localPort == wanted && bound.contains(row.localAddress))
                owners.append(row.socket.owner);
        }
        if (!owners.isEmpty())
            return owners;
    }
    return owners;
}

std::optional<QSet<quint64>> socketInodes(qint64 pid, const QString& processFolder)
{
    QSet<quint64> inodes;
    if (pid <= 0)
        return inodes;
    const QString folder = processFolder + u'/' + QString::number(pid) + QStringLiteral("/fd");
    // The folder of a process that has ended is gone; that of another user's cannot be listed.
    DIR* const listing = ::opendir(QFile::encodeName(folder).constData());
    if (!listing)
        return errno == ENOENT || errno == ESRCH ? std::optional<QSet<quint64>>(inodes) : std::nullopt;
    ::closedir(listing);
    const QStringList entries = QDir(folder).entryList(QDir::System | QDir::NoDotAndDotDot);
    const QString prefix = QStringLiteral("socket:[");
    for (const QString& entry : entries) {
        // The links name no file; their text is what counts.
        const QByteArray link = QFile::encodeName(folder + u'/' + entry);
        char target[64];
        const ssize_t length = ::readlink(link.constData(), target, sizeof target - 1);
        if (length <= 0)
            continue;
        const QString text = QString::fromLatin1(target, length);
        if (!text.startsWith(prefix) || !text.endsWith(u']'))
            continue;
        bool ok = false;
        const quint64 inode = text.mid(prefix.size(), text.size() - prefix.size() - 1).toULongLong(&ok);
        if (ok)
            inodes.insert(inode);
    }
    return inodes;
}

QList<qint64> processTree(qint64 pid, const QString& processFolder)
{
    QList<qint64> tree;
    if (pid <= 0)
        return tree;
    tree.append(pid);
    // Each thread lists the children it started; a bound keeps a looping table from holding us.
    for (qsizetype next = 0; next < tree.size() && tree.size() < 1000; ++next) {
        const QString tasks = processFolder + u'/' + QString::number(tree.at(next)) + QStringLiteral("/task");
        for (const QString& task : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            QFile children(tasks + u'/' + task + QStringLiteral("/children"));
            if (!children.open(QIODevice::ReadOnly))
                continue;
            for (const QByteArray& child : children.readAll().simplified().split(' ')) {
                bool ok = false;
                const qint64 id = child.toLongLong(&ok);
                if (ok && id > 0 && !tree.contains(id))
                    tree.append(id);
            }
        }
    }
    return tree;
}

Holder holderOfLoopbackListener(const Listeners& listening, const QList<qint64>& processes, QString& unreadable,
                                const QString& processFolder)
{
    if (!listening.readable()) {
        unreadable = listening.error;
        return Holder::unknown;
    }
    // Only the listener a connection to 127.0.0.1 reaches is judged: another user's IPv6-only
    // one on the same port takes none of them. None: the listener has gone since.
    const QList<Socket> receivers = receiversOfLoopback(listening.sockets);
    const uint user = currentUser();
    if (receivers.isEmpty()
        || std::any_of(receivers.cbegin(), receivers.cend(), [user](const Socket& socket) { return socket.owner != user; }))
        return Holder::other;
    QSet<quint64> held;
    QString hidden;
    for (const qint64 process : processes) {
        const std::optional<QSet<quint64>> inodes = socketInodes(process, processFolder);
        if (inodes)
            held.unite(*inodes);
        else
            hidden = processFolder + u'/' + QString::number(process) + QStringLiteral("/fd cannot be read");
    }
    if (std::all_of(receivers.cbegin(), receivers.cend(), [&held](const Socket& socket) { return held.contains(socket.inode); }))
        return Holder::process;
    if (!hidden.isEmpty()) {
        unreadable = hidden;
        return Holder::unknown;
    }
    return Holder::other;
}

bool accepting(int port)
{
    return accepting(QHostAddress(QHostAddress::LocalHost), port);
}

bool accepting(const QHostAddress& host, int port)
{
    if (!isPort(port))
        return false;
    sockaddr_storage address{};
    socklen_t length = 0;
    if (host.protocol() == QAbstractSocket::IPv4Protocol) {
        auto* ipv4 = reinterpret_cast<sockaddr_in*>(&address);
        ipv4->sin_family = AF_INET;
        ipv4->sin_port = htons(quint16(port));
        ipv4->sin_addr.s_addr = htonl(host.toIPv4Address());
        length = sizeof(sockaddr_in);
    } else if (host.protocol() == QAbstractSocket::IPv6Protocol) {
        auto* ipv6 = reinterpret_cast<sockaddr_in6*>(&address);
        ipv6->sin6_family = AF_INET6;
        ipv6->sin6_port = htons(quint16(port));
        const Q_IPV6ADDR ip = host.toIPv6Address();
        std::memcpy(&ipv6->sin6_addr, ip.c, sizeof ip.c);
        length = sizeof(sockaddr_in6);
    } else {
        return false;
    }
    const int fd = ::socket(address.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    bool taken = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), length) == 0;
    if (!taken && errno == EINPROGRESS) {
        pollfd ready{fd, POLLOUT, 0};
        int error = 0;
        socklen_t errorLength = sizeof error;
        taken = ::poll(&ready, 1, 0) == 1 && ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &errorLength) == 0
                && error == 0;
    }
    ::close(fd);
    return taken;
}

QList<qint64> processesHolding(const QSet<quint64>& inodes, const QString& processFolder)
{
    QList<qint64> holders;
    if (inodes.isEmpty())
        return holders;
    const QStringList entries = QDir(processFolder).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        bool numeric = false;
        const qint64 pid = entry.toLongLong(&numeric);
        if (!numeric || pid <= 0)
            continue;
        const std::optional<QSet<quint64>> held = socketInodes(pid, processFolder);
        if (held && held->intersects(inodes))
            holders.append(pid);
    }
    return holders;
}

uint currentUser()
{
    return uint(::getuid());
}

QString userName(uint uid)
{
    passwd entry{};
    passwd* found = nullptr;
    std::vector<char> buffer(4096);
    if (::getpwuid_r(uid_t(uid), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_name)
        return QString::fromLocal8Bit(found->pw_name);
    return QString::number(uid);
}

} // namespace socketholders
