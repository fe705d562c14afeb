/*
 * Keeps idle TCP sockets per thread, in one list per key, and hands them out again. A caller
 * reaches the pool through forCurrentThread, asks take for a socket and returns it with keep after
 * a clean exchange. While a socket lies in a list, signal connections to the pool drop it as soon
 * as anything happens on it, and a timer drops those that have aged. Nothing is locked, since each
 * thread has its own pool.
 */
#include "rclone/plainhttppool.h"

#include <QCoreApplication>
#include <QTcpSocket>
#include <QThread>

#include <chrono>

namespace plainhttp {
namespace {

using namespace std::chrono_literals;

// Connections kept open per server; one more is closed after its request. The job monitor
// alone has up to three requests at once for each of the four jobs it follows.
constexpr int kMaxIdlePerServer = 16;
// A kept connection unused this long is closed.
constexpr auto kIdleExpiry = 60s;
constexpr auto kIdleSweep = 15s;

// Turns null by itself when the pool is deleted, so a later call makes a new pool instead of
// returning a dangling pointer.
thread_local QPointer<ConnectionPool> t_pool;

bool expired(const QElapsedTimer& since)
{
    return since.elapsed() >= std::chrono::milliseconds(kIdleExpiry).count();
}

} // namespace

ConnectionPool::ConnectionPool()
{
    m_sweep.setInterval(kIdleSweep);
    connect(&m_sweep, &QTimer::timeout, this, [this] { sweep(); });
}

ConnectionPool* ConnectionPool::forCurrentThread()
{
    if (t_pool)
        return t_pool;
    auto* pool = new ConnectionPool;
    QThread* thread = QThread::currentThread();
    QCoreApplication* app = QCoreApplication::instance();
    // The direct connection deletes the pool in the finishing thread itself, where its timer
    // lives; that thread's event loop has ended by then, so a queued call could not be relied on.
    if (app && thread == app->thread())
        pool->setParent(app);
    else
        QObject::connect(thread, &QThread::finished, pool, [pool] { delete pool; }, Qt::DirectConnection);
    t_pool = pool;
    return pool;
}

ConnectionPool* ConnectionPool::ofCurrentThread()
{
    return t_pool.data();
}

QTcpSocket* ConnectionPool::take(const QString& key)
{
    auto found = m_idle.find(key);
    if (found == m_idle.end())
        return nullptr;
    QList<Idle>& kept = *found;
    while (!kept.isEmpty()) {
        // The most recently kept socket goes out first; the older ones stay unused and can expire.
        const Idle entry = kept.takeLast();
        if (!entry.socket)
            continue;
        // Must come before the socket is used or closed: the first bytes of the next reply would
        // otherwise raise readyRead and make the pool drop a connection in use.
        QObject::disconnect(entry.socket, nullptr, this, nullptr);
        if (entry.socket->state() == QAbstractSocket::ConnectedState && !expired(entry.since))
            return entry.socket;
        close(entry.socket);
    }
    return nullptr;
}

void ConnectionPool::keep(const QString& key, QTcpSocket* socket)
{
    QList<Idle>& kept = m_idle[key];
    // Entries whose socket was destroyed elsewhere must not count towards the limit.
    kept.removeIf([](const Idle& entry) { return entry.socket.isNull(); });
    if (kept.size() >= kMaxIdlePerServer) {
        close(socket);
        return;
    }
    QElapsedTimer since;
    since.start();
    kept.append({socket, since});
    // Anything that happens on a kept connection (the server closing it, bytes nobody asked
    // for) makes it unfit for another request.
    auto drop = [this, key, socket] { forget(key, socket); };
    connect(socket, &QIODevice::readyRead, this, drop);
    connect(socket, &QAbstractSocket::errorOccurred, this, drop);
    connect(socket, &QAbstractSocket::disconnected, this, drop);
    // The timer runs only while something may be kept; sweep stops it again. With these intervals
    // an unused socket goes after about 60 to 75 seconds.
    if (!m_sweep.isActive())
        m_sweep.start();
}

int ConnectionPool::idleCount(const QString& key) const
{
    const QList<Idle> kept = m_idle.value(key);
    return int(std::count_if(kept.begin(), kept.end(), [](const Idle& entry) { return !entry.socket.isNull(); }));
}

void ConnectionPool::close(QTcpSocket* socket)
{
    socket->abort();
    socket->deleteLater();
}

void ConnectionPool::forget(const QString& key, QTcpSocket* socket)
{
    // Comes first because the abort in close can emit disconnected, which would lead back into
    // this method.
    QObject::disconnect(socket, nullptr, this, nullptr);
    m_idle[key].removeIf([socket](const Idle& entry) { return entry.socket == socket; });
    close(socket);
}

void ConnectionPool::sweep()
{
    bool anyKept = false;
    for (const QString& key : m_idle.keys()) {
        // Walks a copy, since forget removes entries from the stored list during the loop.
        const QList<Idle> kept = m_idle.value(key);
        for (const Idle& entry : kept) {
            if (entry.socket && expired(entry.since))
                forget(key, entry.socket);
        }
        anyKept = anyKept || idleCount(key) > 0;
    }
    if (!anyKept)
        m_sweep.stop();
}

} // namespace plainhttp
