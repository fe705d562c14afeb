#include "platform/socketholders.h"

#include <QDir>
#include <QFile>

#include <arpa/inet.h>
#include <dirent.h>
#include <ifaddrs.h>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <linux/sock_diag.h>
#include <net/if.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <functional>
#include <thread>
#include <vector>

namespace socketholders {

namespace {

using namespace std::chrono_literals;

// How long the kernel may take to answer one question (it answers at once; this bounds a
// system that does not).
constexpr timeval kAnswerWait{2, 0};
// A connection the kernel still holds as half open names no owner: it is asked again this
// often, this many times, before its listener answers for it.
constexpr auto kHalfOpenPause = 2ms;
constexpr int kHalfOpenTries = 25;

QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// A netlink socket of one family of kernel questions (routing, socket diagnostics).
class Netlink {
public:
    explicit Netlink(int protocol)
    {
        m_fd = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, protocol);
        if (m_fd < 0) {
            m_error = errno;
            return;
        }
        ::setsockopt(m_fd, SOL_SOCKET, SO_RCVTIMEO, &kAnswerWait, sizeof kAnswerWait);
    }
    ~Netlink()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Netlink(const Netlink&) = delete;
    Netlink& operator=(const Netlink&) = delete;

    // Why the socket could not be made (0 when it was).
    int openError() const { return m_error; }

    // Sends `request` and hands each message of the answer to `take`, up to the answer's end:
    // 0, or the error the kernel (its answer, `answered` set) or the system gave. A request of
    // one answer ends with that answer; a dump ends with its closing message.
    int ask(nlmsghdr& request, const std::function<void(const nlmsghdr&)>& take, bool* answered = nullptr)
    {
        if (answered)
            *answered = false;
        if (m_fd < 0)
            return m_error;
        request.nlmsg_seq = ++m_sequence;
        request.nlmsg_pid = 0;
        sockaddr_nl kernel{};
        kernel.nl_family = AF_NETLINK;
        if (::sendto(m_fd, &request, request.nlmsg_len, 0, reinterpret_cast<const sockaddr*>(&kernel), sizeof kernel) < 0)
            return errno;
        // Room for the largest answer the kernel sends at once.
        std::vector<nlmsghdr> room(65536 / sizeof(nlmsghdr));
        char* const buffer = reinterpret_cast<char*>(room.data());
        for (;;) {
            sockaddr_nl sender{};
            socklen_t senderLength = sizeof sender;
            const ssize_t got = ::recvfrom(m_fd, buffer, room.size() * sizeof(nlmsghdr), 0,
                                           reinterpret_cast<sockaddr*>(&sender), &senderLength);
            if (got < 0) {
                if (errno == EINTR)
                    continue;
                return errno;
            }
            // Only the kernel answers.
            if (sender.nl_pid != 0)
                continue;
            int length = int(got);
            for (auto* message = reinterpret_cast<const nlmsghdr*>(buffer); NLMSG_OK(message, length);
                 message = NLMSG_NEXT(message, length)) {
                if (message->nlmsg_seq != m_sequence)
                    continue;
                if (answered)
                    *answered = true;
                if (message->nlmsg_type == NLMSG_DONE)
                    return 0;
                if (message->nlmsg_type == NLMSG_ERROR) {
                    const auto* error = static_cast<const nlmsgerr*>(NLMSG_DATA(message));
                    return -error->error;
                }
                take(*message);
                if (!(message->nlmsg_flags & NLM_F_MULTI))
                    return 0;
            }
        }
    }

private:
    int m_fd = -1;
    int m_error = 0;
    quint32 m_sequence = 0;
};

// An address as the kernel's questions take it: IPv4 where it is one (also when written as an
// IPv6 address), else IPv6.
struct KernelAddress {
    int family = AF_UNSPEC;
    unsigned char bytes[16]{};
    int size() const { return family == AF_INET ? 4 : 16; }
};

bool isMapped(const Q_IPV6ADDR& ip)
{
    static constexpr unsigned char kMapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
    return std::memcmp(ip.c, kMapped, sizeof kMapped) == 0;
}

KernelAddress kernelAddress(const QHostAddress& address)
{
    KernelAddress kernel;
    if (address.protocol() == QAbstractSocket::IPv4Protocol) {
        kernel.family = AF_INET;
        const quint32 network = htonl(address.toIPv4Address());
        std::memcpy(kernel.bytes, &network, 4);
    } else if (address.protocol() == QAbstractSocket::IPv6Protocol) {
        const Q_IPV6ADDR ip = address.toIPv6Address();
        if (isMapped(ip)) {
            kernel.family = AF_INET;
            std::memcpy(kernel.bytes, ip.c + 12, 4);
        } else {
            kernel.family = AF_INET6;
            std::memcpy(kernel.bytes, ip.c, 16);
        }
    }
    return kernel;
}

// Whether a kernel address is this one (its first bytes as given, the rest 0).
bool isAddress(const KernelAddress& address, int family, std::initializer_list<unsigned char> bytes)
{
    return address.family == family && std::equal(bytes.begin(), bytes.end(), address.bytes)
           && std::all_of(address.bytes + bytes.size(), address.bytes + address.size(), [](unsigned char b) { return b == 0; });
}

// The loopback address of an unspecified address's family, which a connection to the
// unspecified address reaches; any other address as it is.
QHostAddress connectedAddress(const QHostAddress& address)
{
    const KernelAddress kernel = kernelAddress(address);
    if (isAddress(kernel, AF_INET, {}))
        return QHostAddress(QHostAddress::LocalHost);
    if (isAddress(kernel, AF_INET6, {}))
        return QHostAddress(QHostAddress::LocalHostIPv6);
    return address;
}

// Whether `address` is one of this machine's: the loopback ranges, or an address of one of
// its interfaces. For a system whose routing cannot be asked.
bool amongOwnAddresses(const QHostAddress& address)
{
    const KernelAddress wanted = kernelAddress(address);
    if ((wanted.family == AF_INET && wanted.bytes[0] == 127)
        || isAddress(wanted, AF_INET6, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}))
        return true;
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0)
        return false;
    bool own = false;
    for (const ifaddrs* entry = list; entry && !own; entry = entry->ifa_next) {
        if (!entry->ifa_addr || (entry->ifa_addr->sa_family != AF_INET && entry->ifa_addr->sa_family != AF_INET6))
            continue;
        const KernelAddress candidate = kernelAddress(QHostAddress(entry->ifa_addr));
        own = candidate.family == wanted.family
              && std::memcmp(candidate.bytes, wanted.bytes, std::size_t(wanted.size())) == 0;
    }
    ::freeifaddrs(list);
    return own;
}

// Appends a route attribute to `message`, whose room ends at `room` bytes.
void addAttribute(nlmsghdr& message, std::size_t room, unsigned short type, const void* data, int size)
{
    const unsigned length = RTA_LENGTH(unsigned(size));
    if (NLMSG_ALIGN(message.nlmsg_len) + RTA_ALIGN(length) > room)
        return;
    auto* attribute = reinterpret_cast<rtattr*>(reinterpret_cast<char*>(&message) + NLMSG_ALIGN(message.nlmsg_len));
    attribute->rta_type = type;
    attribute->rta_len = static_cast<unsigned short>(length);
    std::memcpy(RTA_DATA(attribute), data, std::size_t(size));
    message.nlmsg_len = NLMSG_ALIGN(message.nlmsg_len) + RTA_ALIGN(length);
}

// The kernel's route to `address`: none when the kernel cannot be asked at all.
std::optional<Delivery> route(const QHostAddress& address)
{
    const KernelAddress kernel = kernelAddress(address);
    if (kernel.family == AF_UNSPEC)
        return Delivery{};
    Netlink netlink(NETLINK_ROUTE);
    if (netlink.openError())
        return std::nullopt;
    struct {
        nlmsghdr header;
        rtmsg route;
        char attributes[64];
    } request{};
    request.header.nlmsg_len = NLMSG_LENGTH(sizeof(rtmsg));
    request.header.nlmsg_type = RTM_GETROUTE;
    request.header.nlmsg_flags = NLM_F_REQUEST;
    request.route.rtm_family = static_cast<unsigned char>(kernel.family);
    request.route.rtm_dst_len = static_cast<unsigned char>(kernel.size() * 8);
    addAttribute(request.header, sizeof request, RTA_DST, kernel.bytes, kernel.size());
    // A link-local address names its interface.
    if (const QString scope = address.scopeId(); !scope.isEmpty()) {
        bool numeric = false;
        int index = scope.toInt(&numeric);
        if (!numeric)
            index = int(::if_nametoindex(scope.toLocal8Bit().constData()));
        if (index > 0)
            addAttribute(request.header, sizeof request, RTA_OIF, &index, sizeof index);
    }
    Delivery delivery;
    bool answered = false;
    const int error = netlink.ask(request.header, [&delivery](const nlmsghdr& answer) {
        if (answer.nlmsg_type != RTM_NEWROUTE)
            return;
        const auto* found = static_cast<const rtmsg*>(NLMSG_DATA(&answer));
        delivery.local = found->rtm_type == RTN_LOCAL;
        int length = int(RTM_PAYLOAD(&answer));
        for (const rtattr* attribute = RTM_RTA(found); RTA_OK(attribute, length); attribute = RTA_NEXT(attribute, length)) {
            if (attribute->rta_type == RTA_OIF && RTA_PAYLOAD(attribute) >= sizeof(int))
                std::memcpy(&delivery.interfaceIndex, RTA_DATA(attribute), sizeof(int));
        }
    }, &answered);
    // The kernel's refusal (unreachable, prohibited, a black hole) says it delivers nothing
    // there, so nothing of this machine, whose own addresses come first in its routing.
    if (error != 0 && !answered)
        return std::nullopt;
    return delivery;
}

// What the kernel reports of one socket.
struct Diagnosis {
    quint8 state = 0;
    uint owner = 0;
    quint64 inode = 0;
    KernelAddress bound;
    bool ipv6Only = false;
};

// The states whose socket is a request or a closed connection's remains: the kernel reports
// no owner for them.
bool namesNoOwner(quint8 state)
{
    return state == TCP_SYN_RECV || state == TCP_TIME_WAIT || state == 12;  // 12: a new request
}

Diagnosis diagnosis(const nlmsghdr& answer)
{
    Diagnosis found;
    const auto* message = static_cast<const inet_diag_msg*>(NLMSG_DATA(&answer));
    found.state = message->idiag_state;
    found.owner = message->idiag_uid;
    found.inode = message->idiag_inode;
    found.bound.family = message->idiag_family;
    std::memcpy(found.bound.bytes, message->id.idiag_src, std::size_t(found.bound.size()));
    int length = int(answer.nlmsg_len) - int(NLMSG_LENGTH(sizeof(inet_diag_msg)));
    for (auto* attribute = reinterpret_cast<const rtattr*>(reinterpret_cast<const char*>(message) + NLMSG_ALIGN(sizeof *message));
         RTA_OK(attribute, length); attribute = RTA_NEXT(attribute, length)) {
        if (attribute->rta_type == INET_DIAG_SKV6ONLY && RTA_PAYLOAD(attribute) >= 1)
            found.ipv6Only = *static_cast<const unsigned char*>(RTA_DATA(attribute)) != 0;
    }
    return found;
}

struct DiagnosisRequest {
    nlmsghdr header;
    inet_diag_req_v2 request;
};

DiagnosisRequest diagnosisRequest(int family, std::uint16_t flags)
{
    DiagnosisRequest message{};
    message.header.nlmsg_len = sizeof message;
    message.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    message.header.nlmsg_flags = flags;
    message.request.sdiag_family = static_cast<unsigned char>(family);
    message.request.sdiag_protocol = IPPROTO_TCP;
    message.request.id.idiag_cookie[0] = INET_DIAG_NOCOOKIE;
    message.request.id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;
    return message;
}

// The one socket of this machine whose own end is `own`:`ownPort` and whose peer is
// `peer`:`peerPort`, as the kernel finds it for a packet arriving from that peer: the
// connection's socket, else the listener the packet would reach. None with the error
// (ENOENT: no socket matches).
std::optional<Diagnosis> socketAt(const KernelAddress& own, int ownPort, const KernelAddress& peer, int peerPort,
                                  int interfaceIndex, int& error)
{
    Netlink netlink(NETLINK_SOCK_DIAG);
    DiagnosisRequest message = diagnosisRequest(own.family, NLM_F_REQUEST);
    message.request.idiag_states = ~0u;
    message.request.id.idiag_sport = htons(quint16(ownPort));
    message.request.id.idiag_dport = htons(quint16(peerPort));
    std::memcpy(message.request.id.idiag_src, own.bytes, std::size_t(own.size()));
    std::memcpy(message.request.id.idiag_dst, peer.bytes, std::size_t(peer.size()));
    message.request.id.idiag_if = quint32(interfaceIndex);
    std::optional<Diagnosis> found;
    error = netlink.ask(message.header, [&found](const nlmsghdr& answer) {
        if (answer.nlmsg_type == SOCK_DIAG_BY_FAMILY)
            found = diagnosis(answer);
    });
    if (error == 0 && !found)
        error = ENOENT;
    return error == 0 ? found : std::nullopt;
}

bool isPort(int port)
{
    return port > 0 && port <= 65535;
}

QString addressText(const QHostAddress& address, int port)
{
    const QString host = address.protocol() == QAbstractSocket::IPv6Protocol ? u'[' + address.toString() + u']'
                                                                           : address.toString();
    return host + u':' + QString::number(port);
}

} // namespace

Listeners listeners(int port)
{
    Listeners found;
    if (!isPort(port))
        return found;
    Netlink netlink(NETLINK_SOCK_DIAG);
    for (const int family : {AF_INET, AF_INET6}) {
        // Only the listeners of that port: the kernel walks its listeners, not its connections.
        DiagnosisRequest message = diagnosisRequest(family, NLM_F_REQUEST | NLM_F_DUMP);
        message.request.idiag_states = 1u << TCP_LISTEN;
        message.request.id.idiag_sport = htons(quint16(port));
        QList<Diagnosis> answers;
        const int error = netlink.ask(message.header, [&answers](const nlmsghdr& answer) {
            if (answer.nlmsg_type == SOCK_DIAG_BY_FAMILY)
                answers.append(diagnosis(answer));
        });
        // A system without IPv6 has no IPv6 sockets to ask about.
        if (error == EAFNOSUPPORT || (error == ENOENT && family == AF_INET6))
            continue;
        if (error != 0) {
            found.sockets.clear();
            found.error = QStringLiteral("the kernel cannot be asked about the listeners on port %1 (%2)")
                              .arg(port)
                              .arg(systemError(error));
            return found;
        }
        for (const Diagnosis& answer : std::as_const(answers)) {
            Socket socket{answer.owner, answer.inode, Bound::loopback};
            const KernelAddress& bound = answer.bound;
            if (isAddress(bound, AF_INET, {127, 0, 0, 1})
                || isAddress(bound, AF_INET6, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff, 127, 0, 0, 1}))
                socket.bound = Bound::loopback;
            else if (isAddress(bound, AF_INET, {}))
                socket.bound = Bound::anyIPv4;
            else if (isAddress(bound, AF_INET6, {}) && !answer.ipv6Only)
                socket.bound = Bound::anyIPv6;
            else
                continue;
            found.sockets.append(socket);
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

Delivery delivery(const QHostAddress& address)
{
    const QHostAddress reached = connectedAddress(address);
    if (const std::optional<Delivery> routed = route(reached))
        return *routed;
    return Delivery{amongOwnAddresses(reached), 0};
}

Owner peerOwner(const Ends& ends)
{
    Owner owner;
    if (ends.peer.isNull() || ends.local.isNull()) {
        owner.unknown = QStringLiteral("the connection's addresses are not known");
        return owner;
    }
    const Delivery delivered = delivery(ends.peer);
    if (!delivered.local) {
        owner.elsewhere = true;
        return owner;
    }
    const QHostAddress peer = connectedAddress(ends.peer);
    const KernelAddress far = kernelAddress(peer);
    const KernelAddress near = kernelAddress(ends.local);
    if (far.family == AF_UNSPEC || far.family != near.family || !isPort(ends.peerPort) || !isPort(ends.localPort)) {
        owner.unknown = QStringLiteral("the connection's addresses are not known");
        return owner;
    }
    // The far end's socket is the one whose own end is the peer and whose peer is this end.
    for (int attempt = 0;; ++attempt) {
        int error = 0;
        const std::optional<Diagnosis> found = socketAt(far, ends.peerPort, near, ends.localPort, delivered.interfaceIndex, error);
        if (!found) {
            owner.unknown = error == ENOENT
                                ? QStringLiteral("no socket of this machine answers for %1").arg(addressText(peer, ends.peerPort))
                                : QStringLiteral("the kernel cannot be asked who holds %1 (%2)")
                                      .arg(addressText(peer, ends.peerPort), systemError(error));
            return owner;
        }
        if (!namesNoOwner(found->state)) {
            owner.user = found->owner;
            return owner;
        }
        if (found->state == TCP_TIME_WAIT) {
            owner.unknown = QStringLiteral("the kernel holds the connection to %1 as closed").arg(addressText(peer, ends.peerPort));
            return owner;
        }
        if (attempt + 1 >= kHalfOpenTries)
            break;
        std::this_thread::sleep_for(kHalfOpenPause);
    }
    // Still half open (its listener has not taken it yet, its queue full): the request is the
    // listener's, whose owner is the one that a connection to the peer's address reaches.
    int error = 0;
    const std::optional<Diagnosis> listener = socketAt(far, ends.peerPort, far, 0, delivered.interfaceIndex, error);
    if (listener && listener->state == TCP_LISTEN)
        owner.user = listener->owner;
    else
        owner.unknown = QStringLiteral("the kernel holds the connection to %1 as not yet open, and no listener answers for it")
                            .arg(addressText(peer, ends.peerPort));
    return owner;
}

Owner listenerOwner(const QHostAddress& address, int port)
{
    Owner owner;
    const Delivery delivered = delivery(address);
    if (!delivered.local) {
        owner.elsewhere = true;
        return owner;
    }
    const QHostAddress reached = connectedAddress(address);
    const KernelAddress own = kernelAddress(reached);
    if (own.family == AF_UNSPEC || !isPort(port)) {
        owner.unknown = QStringLiteral("the address %1 cannot be asked about").arg(addressText(reached, port));
        return owner;
    }
    // A peer port no connection has matches only the listener the kernel would choose for a
    // connection from this machine.
    int error = 0;
    const std::optional<Diagnosis> found = socketAt(own, port, own, 0, delivered.interfaceIndex, error);
    if (!found) {
        if (error != ENOENT)
            owner.unknown = QStringLiteral("the kernel cannot be asked who listens on %1 (%2)")
                                .arg(addressText(reached, port), systemError(error));
        return owner;
    }
    if (namesNoOwner(found->state))
        owner.unknown = QStringLiteral("the kernel names no owner of the listener on %1").arg(addressText(reached, port));
    else
        owner.user = found->owner;
    return owner;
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
