/*
 * Sends line-framed messages over a connected QTcpSocket and retires such sockets without dropping
 * what is still queued. After close the socket deletes itself, so the caller must not use its
 * pointer again.
 */
#include "connections/commsocket.h"

#include <QTcpSocket>
#include <QTimer>

namespace commsocket {

namespace {
constexpr int kCloseGraceMs = 3000;
}

bool write(QTcpSocket* socket, const QString& message, QString* error)
{
    if (!socket || socket->state() != QAbstractSocket::ConnectedState) {
        if (error)
            *error = QStringLiteral("not connected");
        return false;
    }
    const QByteArray bytes = message.toLatin1() + '\n';
    if (socket->write(bytes) != bytes.size()) {
        if (error)
            *error = socket->errorString();
        return false;
    }
    socket->flush();
    return true;
}

void close(QTcpSocket* socket, QObject* owner)
{
    if (!socket)
        return;
    QObject::disconnect(socket, nullptr, owner, nullptr);
    if (socket->state() == QAbstractSocket::UnconnectedState) {
        socket->deleteLater();
        return;
    }
    // Connected before disconnectFromHost, which can finish at once when nothing is queued; the
    // signal would otherwise be missed.
    QObject::connect(socket, &QAbstractSocket::disconnected, socket, &QObject::deleteLater);
    socket->disconnectFromHost();
    if (socket->state() == QAbstractSocket::UnconnectedState) {
        socket->deleteLater();
        return;
    }
    // A peer that does not read must not keep the connection open.
    QTimer::singleShot(kCloseGraceMs, socket, [socket] {
        // With the socket as the timer's context, this does not run once the socket has been
        // deleted.
        socket->abort();
        socket->deleteLater();
    });
}

} // namespace commsocket
