#pragma once

#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

class QTcpSocket;

namespace plainhttp {

// The current thread's plain HTTP connections kept open between requests, per server
// ("host:port"). The application's thread keeps its pool as long as the application object,
// another thread until it finishes; the pool's connections go with it.
class ConnectionPool : public QObject {
public:
    // The pool of the current thread, made at its first use.
    static ConnectionPool* forCurrentThread();
    // The pool of the current thread, or none before its first use.
    static ConnectionPool* ofCurrentThread();

    // A connection to `key` kept from an earlier request and still open, or none.
    QTcpSocket* take(const QString& key);
    // Keeps a connection whose exchange has ended cleanly for the next request to `key`;
    // closes it when enough are kept already.
    void keep(const QString& key, QTcpSocket* socket);
    int idleCount(const QString& key) const;

    // Ends a connection at once; the socket goes when the event loop next turns.
    static void close(QTcpSocket* socket);

private:
    ConnectionPool();

    struct Idle {
        QPointer<QTcpSocket> socket;
        QElapsedTimer since;
    };

    void forget(const QString& key, QTcpSocket* socket);
    void sweep();

    QHash<QString, QList<Idle>> m_idle;
    QTimer m_sweep;
};

} // namespace plainhttp
