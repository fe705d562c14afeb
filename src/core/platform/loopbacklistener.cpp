#include "platform/loopbacklistener.h"

#include <QFile>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace loopbacklistener {

namespace {

// The kernel writes addresses as the hexadecimal bytes of the words it holds, so 127.0.0.1
// reads 0100007F on this machine; it writes the state of a listening socket as 0A.
constexpr const char* kListening = "0A";
const QList<QByteArray> kReachingAddresses{
    QByteArrayLiteral("0100007F"),                           // 127.0.0.1
    QByteArrayLiteral("00000000"),                           // every IPv4 address
    QByteArrayLiteral("00000000000000000000000000000000"),   // every IPv6 address
    QByteArrayLiteral("0000000000000000FFFF00000100007F"),   // ::ffff:127.0.0.1
};

void collect(const QString& path, int port, QList<uint>& found)
{
    QFile table(path);
    if (!table.open(QIODevice::ReadOnly))
        return;
    const QByteArray wantedPort = QByteArray::number(port, 16).toUpper().rightJustified(4, '0');
    // The kernel's tables report no size: read to the end. The first line holds the titles.
    const QList<QByteArray> lines = table.readAll().split('\n');
    for (qsizetype i = 1; i < lines.size(); ++i) {
        // "sl local_address rem_address st tx_queue:rx_queue tr:tm->when retrnsmt uid ..."
        const QList<QByteArray> fields = lines.at(i).simplified().split(' ');
        if (fields.size() < 8 || fields.at(3) != kListening)
            continue;
        const QByteArray& local = fields.at(1);
        const qsizetype colon = local.indexOf(':');
        if (colon < 0 || local.mid(colon + 1) != wantedPort || !kReachingAddresses.contains(local.left(colon)))
            continue;
        bool ok = false;
        const uint uid = fields.at(7).toUInt(&ok);
        if (ok)
            found.append(uid);
    }
}

} // namespace

QList<uint> owners(int port, const QString& tableFolder)
{
    QList<uint> found;
    if (port <= 0 || port > 65535)
        return found;
    collect(tableFolder + QStringLiteral("/tcp"), port, found);
    collect(tableFolder + QStringLiteral("/tcp6"), port, found);
    return found;
}

bool accepting(int port)
{
    if (port <= 0 || port > 65535)
        return false;
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(quint16(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool taken = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    if (!taken && errno == EINPROGRESS) {
        pollfd ready{fd, POLLOUT, 0};
        int error = 0;
        socklen_t length = sizeof error;
        taken = ::poll(&ready, 1, 0) == 1 && ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0;
    }
    ::close(fd);
    return taken;
}

uint currentUser()
{
    return uint(::getuid());
}

} // namespace loopbacklistener
