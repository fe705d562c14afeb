#pragma once

#include <QList>
#include <QSet>
#include <QString>

#include <optional>

// Who listens on a TCP port of this machine's loopback address, and who holds one end of a
// loopback connection, read from the kernel's socket tables (/proc/net/tcp and
// /proc/net/tcp6). A connection to 127.0.0.1 reaches a socket bound to 127.0.0.1, to every
// IPv4 address, or to every IPv6 address (which takes IPv4 connections as well), so all of
// these count.
namespace loopbacklistener {

// A socket of the tables: the user who owns it and its inode, which names it among the
// "socket:[inode]" links of its process's open files.
struct Socket {
    uint owner = 0;
    quint64 inode = 0;
};

// The listening sockets that a connection to 127.0.0.1:`port` could reach; empty when nothing
// listens there. `tableFolder` holds the tables (the kernel's by default).
QList<Socket> listeners(int port, const QString& tableFolder = QStringLiteral("/proc/net"));

// The user ids owning those listening sockets.
QList<uint> owners(int port, const QString& tableFolder = QStringLiteral("/proc/net"));

// The owner of the socket at the other end of a loopback connection that arrived at
// `serverPort` from `peerPort`: the socket whose own port is `peerPort` and whose remote port
// is `serverPort`. None when the tables hold no such socket.
std::optional<uint> connectionOwner(int peerPort, int serverPort,
                                    const QString& tableFolder = QStringLiteral("/proc/net"));

// The inodes of the sockets process `pid` holds open (its "socket:[inode]" file links); empty
// when they cannot be read (the process has ended, or belongs to another user).
QSet<quint64> socketInodes(qint64 pid, const QString& processFolder = QStringLiteral("/proc"));

// Process `pid` and every process it started, and they started in turn, that still runs.
QList<qint64> processTree(qint64 pid, const QString& processFolder = QStringLiteral("/proc"));

// Whether something takes connections on 127.0.0.1:`port` at this moment: a connection is
// made and closed again at once, nothing is sent. The loopback address takes or refuses a
// connection at once; one still under way counts as not yet. Far cheaper than reading the
// socket tables, which on a busy machine are megabytes of text.
bool accepting(int port);

// The user id of this process.
uint currentUser();

} // namespace loopbacklistener
