#pragma once

#include <QProcess>
#include <QString>

#include <optional>

// A program other than the test that listens on a loopback port, as a stranger would on the
// main window's port once that window has gone: it accepts one connection, at once writes
// what a main window might say ("terminate", a granted run claim, "show_window"), and counts
// the bytes it receives until the peer closes or a few seconds pass. It runs as this user, or
// as `nobody` (root only: the kernel lets no one else take another user's identity).
class StrangerListener {
public:
    enum class User { thisUser, nobody };

    // Starts the listener; port() is 0 when it could not start (the reason is in error()).
    explicit StrangerListener(User user);
    ~StrangerListener();

    // Whether a listener of `user` can be run here.
    static bool canRunAs(User user);

    int port() const { return m_port; }
    qint64 processId() const;
    QString error() const { return m_error; }
    // The bytes the listener received from the one peer it accepted, once that peer has
    // closed (or the listener's patience ran out); none when it ended without saying.
    std::optional<qint64> bytesReceived(int waitMs);

private:
    QProcess m_process;
    int m_port = 0;
    QString m_error;
};
