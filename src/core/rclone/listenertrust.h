#pragma once

#include <QHostAddress>
#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

#include <qcoro/qcorotask.h>

namespace socketholders {
struct Ends;
}

// Whose listener on this machine a request may reach. Any program of this machine can listen
// on one of its addresses (a loopback address, one of its interfaces', every address), and
// one of another user that takes a request learns its credential and everything it carries.
// So a connection whose far end is on this machine carries a request only when the socket at
// that end is this user's, or that of the one other user the connection trusts (an rclone
// service of another account that the user confirmed when testing the connection, and saved
// it against). Every request goes through HttpClient, which asks here: once for each
// connection of its own, before anything is sent on it, and before it hands a request to Qt's
// layer, whose connections it cannot see.
struct ListenerTrust {
    // The other user the connection trusts; none: this user's listeners only.
    std::optional<uint> savedOwner;

    bool accepts(uint owner) const;
    // Tells trusts apart, so that connections kept for one are never used for another.
    QString key() const;
};

namespace listenertrust {

// What the check found: the owner of the socket at the far end (none when that is another
// machine's, or when nothing listens there), and, when nothing may be sent, why (for the
// user).
struct Verdict {
    std::optional<uint> owner;
    QString refusal;
    bool allowed() const { return refusal.isEmpty(); }
};

// A connection just made, before anything is sent on it: whether its far end is this machine
// (where the kernel delivers it), and then the owner of the socket there, which the kernel
// gave the listener's owner. The kernel is asked on a worker thread.
QCoro::Task<Verdict> ofConnection(socketholders::Ends ends, ListenerTrust trust);

// A request that Qt's layer will send to `url`: the listener each address its host names (a
// literal address, "localhost", or a name the system resolves, which Qt's layer then finds in
// its cache) reaches on its port, for every such address of this machine.
QCoro::Task<Verdict> ofListeners(QUrl url, ListenerTrust trust);

// Whether `host` (an address's host part) is a loopback address or "localhost".
bool isLoopbackHost(const QString& host);

// The addresses `host` names without asking the system: a literal address, or both loopback
// addresses for "localhost"; none for another name.
QList<QHostAddress> namedAddresses(const QString& host);

} // namespace listenertrust
