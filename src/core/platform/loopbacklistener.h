#pragma once

#include <QList>
#include <QString>

// Who listens on a TCP port of this machine's loopback address, read from the kernel's socket
// tables (/proc/net/tcp and /proc/net/tcp6). A connection to 127.0.0.1 reaches a socket bound
// to 127.0.0.1, to every IPv4 address, or to every IPv6 address (which takes IPv4 connections
// as well), so all of these count.
namespace loopbacklistener {

// The user ids owning the listening sockets that a connection to 127.0.0.1:`port` could reach;
// empty when nothing listens there. `tableFolder` holds the tables (the kernel's by default).
QList<uint> owners(int port, const QString& tableFolder = QStringLiteral("/proc/net"));

// Whether something takes connections on 127.0.0.1:`port` at this moment: a connection is
// made and closed again at once, nothing is sent. The loopback address takes or refuses a
// connection at once; one still under way counts as not yet. Far cheaper than reading the
// socket tables, which on a busy machine are megabytes of text.
bool accepting(int port);

// The user id of this process.
uint currentUser();

} // namespace loopbacklistener
