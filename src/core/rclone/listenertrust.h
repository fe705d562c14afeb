#pragma once

#include <QHostAddress>
#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

#include <qcoro/qcorotask.h>

// Whose listener on a loopback address a request may reach. Any program of this machine can
// listen on a loopback port, and one of another user that takes a request learns its
// credential and everything it carries. So a connection to a loopback address carries a
// request only when the listener at its other end is this user's, or that of the one other
// user a connection was saved against (an rclone service of another account that the user
// tested and saved). Every request goes through HttpClient, which asks here: on each new
// connection of its own, and before it hands a request to Qt's layer, whose connections it
// cannot see.
struct ListenerTrust {
    // The other user the connection was saved against; none: this user's listeners only.
    std::optional<uint> savedOwner;
    // The user's own test of a connection they typed: whoever listens is reached, and is
    // named in the reply (HttpResponse::listenerOwner) so that the connection can be saved
    // against them.
    bool anyOwner = false;

    bool accepts(uint owner) const;
    // Tells trusts apart, so that connections kept for one are never used for another.
    QString key() const;
};

namespace listenertrust {

// What the check found: the owner of the listener (none when the address is no loopback
// address), and, when nothing may be sent, why (for the user).
struct Verdict {
    std::optional<uint> owner;
    QString refusal;
    bool allowed() const { return refusal.isEmpty(); }
};

// A connection just made from `localPort` to `peer`:`peerPort`, before anything is sent on it:
// the owner of the socket at its other end, which the kernel gave the listener's owner.
Verdict ofConnection(const QHostAddress& peer, int peerPort, int localPort, const ListenerTrust& trust);

// A request that Qt's layer will send to `url`: the listeners on each loopback address its
// host names (a literal address, "localhost", or a name the system resolves, which Qt's layer
// then finds in its cache) and its port.
QCoro::Task<Verdict> ofListeners(QUrl url, ListenerTrust trust);

// Whether `host` (an address's host part) is a loopback address or "localhost".
bool isLoopbackHost(const QString& host);

// The addresses `host` names without asking the system: a literal address, or both loopback
// addresses for "localhost"; none for another name.
QList<QHostAddress> namedAddresses(const QString& host);

} // namespace listenertrust
