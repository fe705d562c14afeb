#pragma once

#include <QHostAddress>
#include <QList>
#include <QSet>
#include <QString>

#include <optional>

// Who holds a TCP socket of this machine: the users that the kernel's socket tables
// (/proc/net/tcp and /proc/net/tcp6) name for a listener on a loopback port or for one end of
// a loopback connection, the processes a process started, and the sockets a process holds
// open. Also whether a loopback port takes connections at all.
namespace socketholders {

// Where a listening socket is bound, for the connections to 127.0.0.1 it can take.
enum class Bound {
    loopback,  // 127.0.0.1, or ::ffff:127.0.0.1 on an IPv6 socket
    anyIPv4,   // 0.0.0.0
    anyIPv6,   // ::, which takes IPv4 connections as well unless it is IPv6-only
};

// A listening socket of the tables: the user who owns it, its inode, which names it among the
// "socket:[inode]" links of its process's open files, and where it is bound.
struct Socket {
    uint owner = 0;
    quint64 inode = 0;
    Bound bound = Bound::loopback;
};

// The listening sockets on a port, read from the tables once.
struct Listeners {
    QList<Socket> sockets;
    // Why the tables could not be read (empty when they were): nothing can be said of the
    // port then.
    QString error;
    bool readable() const { return error.isEmpty(); }
};

// The listening sockets on `port` bound to 127.0.0.1 or to every address. `tableFolder` holds
// the tables (the kernel's by default). A missing tcp6 table is a system without IPv6.
Listeners listeners(int port, const QString& tableFolder = QStringLiteral("/proc/net"));

// Those of `sockets` that take a connection to 127.0.0.1, as the kernel chooses: the sockets
// bound to that address when there are any, else those bound to every IPv4 address, else
// those bound to every IPv6 address. A socket of the last kind that is IPv6-only takes none,
// which the tables do not say; it never shares its port with a socket of either first kind
// that takes IPv4 connections (the kernel refuses the second bind), so beside one of them it
// is passed over as it should be.
QList<Socket> receiversOfLoopback(const QList<Socket>& sockets);

// The owner of the socket at the other end of a loopback connection that arrived at
// `serverPort` from `peerPort`: the socket whose own port is `peerPort` and whose remote port
// is `serverPort`, both ends on loopback addresses (127.0.0.0/8, ::1, or 127.0.0.0/8 written
// as an IPv6 address). None when the tables hold no such socket or cannot be read. Asked from
// the connecting side (the own port being the server's, the remote port the connection's
// own), it names the owner of the listener that took the connection: the socket the kernel
// made for it carries its listener's owner from the start, before the listener accepts it.
std::optional<uint> connectionOwner(int peerPort, int serverPort,
                                    const QString& tableFolder = QStringLiteral("/proc/net"));

// The owners of the listening sockets that a connection to `address` (a loopback address) on
// `port` reaches, as the kernel chooses: those bound to that address when there are any, else
// those bound to every address of its family, else, for an IPv4 address, those bound to every
// IPv6 address. Empty when none listens; none, with the reason in `error`, when the tables
// cannot be read.
std::optional<QList<uint>> listenerOwners(const QHostAddress& address, int port, QString& error,
                                          const QString& tableFolder = QStringLiteral("/proc/net"));

// The inodes of the sockets process `pid` holds open (its "socket:[inode]" file links): empty
// when the process has ended; none when it runs but its open files cannot be read (another
// user's process).
std::optional<QSet<quint64>> socketInodes(qint64 pid, const QString& processFolder = QStringLiteral("/proc"));

// Process `pid` and every process it started, and they started in turn, that still runs.
QList<qint64> processTree(qint64 pid, const QString& processFolder = QStringLiteral("/proc"));

// Whose is the listener that a connection to 127.0.0.1 reaches, judged from `listening` (one
// read of the tables for that port): the expected `processes`' when every such socket is this
// user's and held open by one of them; another program's (none listens, or one is another
// user's or held by none of them); or unknown, with what could not be read in `unreadable`.
// A caller that must trust the listener takes only the first answer.
enum class Holder { process, other, unknown };
Holder holderOfLoopbackListener(const Listeners& listening, const QList<qint64>& processes, QString& unreadable,
                                const QString& processFolder = QStringLiteral("/proc"));

// Whether something takes connections on 127.0.0.1:`port` at this moment: a connection is
// made and closed again at once, nothing is sent. The loopback address takes or refuses a
// connection at once; one still under way counts as not yet. Far cheaper than reading the
// socket tables, which on a busy machine are megabytes of text.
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
