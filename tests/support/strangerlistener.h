#pragma once

#include <QProcess>
#include <QString>

#include <optional>

// A program other than the test that listens on a loopback port, as a stranger would on the
// main window's port once that window has gone: it accepts one connection, at once writes
// what a main window might say ("terminate", a granted run claim, "show_window"), and counts
// the bytes it receives until the peer closes or a few seconds pass. Or, as a stranger would
// on a port where an rclone was, it takes every connection that comes and counts what all of
// them receive (a TLS handshake's first bytes included) until it is told to stop (stop()).
// It listens on 127.0.0.1 unless given another address of this machine (::1, or 0.0.0.0 to
// take connections to every IPv4 address). It runs as this user, or as `nobody` (root only:
// the kernel lets no one else take another user's identity).
class StrangerListener {
public:
    enum class User { thisUser, nobody };
    enum class Peers { one, every };

    // Starts the listener; port() is 0 when it could not start (the reason is in error()).
    explicit StrangerListener(User user, Peers peers = Peers::one,
                              const QString& address = QStringLiteral("127.0.0.1"));
    ~StrangerListener();

    // Whether a listener of `user` can be run here.
    static bool canRunAs(User user);

    int port() const { return m_port; }
    qint64 processId() const;
    QString error() const { return m_error; }
    // The bytes the listener received from the one peer it accepted, once that peer has
    // closed (or the listener's patience ran out); none when it ended without saying.
    std::optional<qint64> bytesReceived(int waitMs);
    // Peers::every: stops taking connections; the bytes all of them sent and how many there
    // were, none when it did not say.
    struct Tally {
        qint64 bytes = 0;
        int connections = 0;
    };
    std::optional<Tally> stop(int waitMs = 10000);

private:
    // What follows "received " on the line the listener ends with.
    std::optional<QByteArray> report(int waitMs);

    QProcess m_process;
    int m_port = 0;
    QString m_error;
};
