#pragma once

#include <QHostAddress>
#include <QList>
#include <QSet>
#include <QString>

#include <optional>

// Who holds a TCP socket of this machine, as the kernel answers about that one socket (its
// socket-diagnostics interface, asked about exact addresses and ports, never for its whole
// tables): the user at the far end of a connection, the listener a connection to an address
// reaches, the listeners on a port; whether an address is this machine's, as the kernel
// routes it; the processes a process started and the sockets a process holds open. Also
// whether a loopback port takes connections at all. Each question is a few system calls;
// callers on the window's thread ask them from a worker.
namespace socketholders {

// Where a listening socket is bound, for the connections to 127.0.0.1 it can take.
enum class Bound {
    loopback,  // 127.0.0.1, or ::ffff:127.0.0.1 on an IPv6 socket
    anyIPv4,   // 0.0.0.0
    anyIPv6,   // :: on a socket that takes IPv4 connections as well
};

// A listening socket: the user who owns it, its inode, which names it among the
// "socket:[inode]" links of its process's open files, and where it is bound.
struct Socket {
    uint owner = 0;
    quint64 inode = 0;
    Bound bound = Bound::loopback;
};

// The listening sockets on a port, from one question to the kernel.
struct Listeners {
    QList<Socket> sockets;
    // Why the kernel could not be asked (empty when it answered): nothing can be said of the
    // port then.
    QString error;
    bool readable() const { return error.isEmpty(); }
};

// The listening sockets on `port` that take connections to 127.0.0.1: those bound to that
// address or to every IPv4 address, and those bound to every IPv6 address that are not
// IPv6-only.
Listeners listeners(int port);

// Those of `sockets` that take a connection to 127.0.0.1, as the kernel chooses: the sockets
// bound to that address when there are any, else those bound to every IPv4 address, else
// those bound to every IPv6 address.
QList<Socket> receiversOfLoopback(const QList<Socket>& sockets);

// Where the kernel delivers a connection to an address.
struct Delivery {
    // To this machine: one of its own addresses (any interface's, 127.0.0.0/8, ::1, the same
    // written as IPv6 addresses), or the unspecified address 0.0.0.0 or ::, which a
    // connection takes to mean the loopback address.
    bool local = false;
    // The interface the connection arrives on (the loopback interface for this machine's
    // addresses); 0 when unknown.
    int interfaceIndex = 0;
};
// Asked of the kernel's routing; when the kernel cannot be asked, this machine's interface
// addresses answer.
Delivery delivery(const QHostAddress& address);

// The two ends of a TCP connection of this machine, as its own end sees them.
struct Ends {
    QHostAddress local;
    int localPort = 0;
    QHostAddress peer;
    int peerPort = 0;
};

// Who owns the socket that a connection reaches.
struct Owner {
    // The connection goes to another machine: no user of this one owns its far end.
    bool elsewhere = false;
    // The socket's owner; none with `unknown` empty: nothing of this machine answers there
    // (no listener).
    std::optional<uint> user;
    // Why the owner could not be learned (a caller that must trust it refuses).
    QString unknown;
};

// The owner of the socket at the far end of the connection `ends`. For a connection to this
// machine, the socket the kernel made for it on the listener's side carries the listener's
// owner from the start (after an accept, the accepting process's). While the kernel still
// holds the connection as half open, which names no owner, it is asked again for a short
// while, and then the listener that holds it answers; none with the reason when no socket
// matches, the connection is closed, or the kernel cannot be asked.
Owner peerOwner(const Ends& ends);

// The owner of the listener that a connection to `address`:`port` reaches, chosen as the
// kernel chooses it (bound address before every address, a device it is bound to, IPv6
// sockets that take IPv4 connections). An unspecified address stands for the loopback
// address of its family, as a connection to it does.
Owner listenerOwner(const QHostAddress& address, int port);

// The inodes of the sockets process `pid` holds open (its "socket:[inode]" file links): empty
// when the process has ended; none when it runs but its open files cannot be read (another
// user's process).
std::optional<QSet<quint64>> socketInodes(qint64 pid, const QString& processFolder = QStringLiteral("/proc"));

// Process `pid` and every process it started, and they started in turn, that still runs.
QList<qint64> processTree(qint64 pid, const QString& processFolder = QStringLiteral("/proc"));

// Whose is the listener that a connection to 127.0.0.1 reaches, judged from `listening` (one
// question about that port): the expected `processes`' when every such socket is this
// user's and held open by one of them; another program's (none listens, or one is another
// user's or held by none of them); or unknown, with what could not be read in `unreadable`.
// A caller that must trust the listener takes only the first answer.
enum class Holder { process, other, unknown };
Holder holderOfLoopbackListener(const Listeners& listening, const QList<qint64>& processes, QString& unreadable,
                                const QString& processFolder = QStringLiteral("/proc"));

// Whether something takes connections on 127.0.0.1:`port` at this moment: a connection is
// made and closed again at once, nothing is sent. The loopback address takes or refuses a
// connection at once; one still under way counts as not yet.
bool accepting(int port);
// The same for `address` (an IPv4 or IPv6 address).
bool accepting(const QHostAddress& address, int port);

// The processes of this user that hold open one of the sockets `inodes` (those of other users
// cannot be looked into).
QList<qint64> processesHolding(const QSet<quint64>& inodes, const QString& processFolder = QStringLiteral("/proc"));

// The user id of this process.
uint currentUser();

// The name of the user `uid` ("nobody"), or the number itself when the system names none.
QString userName(uint uid);

} // namespace socketholders
