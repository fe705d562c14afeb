#pragma once

// Timing a client from outside: a loopback relay between the client and a server, run on
// threads of its own, that notes when each request passes and when the first byte of its
// reply passes back; and a plain blocking HTTP exchange that times the server alone.

#include <QByteArray>
#include <QString>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace bench {

// Nanoseconds of the steady clock, the same for every thread.
inline std::int64_t nowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

inline int connectLoopback(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(quint16(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return fd;
}

inline bool writeAll(int fd, const char* data, size_t size)
{
    while (size > 0) {
        const ssize_t written = ::send(fd, data, size, MSG_NOSIGNAL);
        if (written <= 0)
            return false;
        data += written;
        size -= size_t(written);
    }
    return true;
}

// Relays every connection made to port() to the server's port, byte for byte.
class WireTap {
public:
    struct Exchange {
        std::int64_t requestNs = 0;     // the first byte of the request passed
        std::int64_t firstReplyNs = 0;  // the first byte of its reply passed
    };

    explicit WireTap(int serverPort) : m_serverPort(serverPort)
    {
        m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
        const int one = 1;
        ::setsockopt(m_listener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(m_listener, 16);
        socklen_t length = sizeof address;
        ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length);
        m_port = ntohs(address.sin_port);
        m_acceptor = std::thread([this] { acceptLoop(); });
    }

    ~WireTap()
    {
        m_stop = true;
        ::shutdown(m_listener, SHUT_RDWR);
        ::close(m_listener);
        m_acceptor.join();
        for (std::thread& relay : m_relays)
            relay.join();
    }

    int port() const { return m_port; }

    // The exchanges so far, oldest first.
    std::vector<Exchange> exchanges()
    {
        const std::lock_guard lock(m_mutex);
        return m_exchanges;
    }

private:
    void acceptLoop()
    {
        while (!m_stop) {
            const int client = ::accept(m_listener, nullptr, nullptr);
            if (client < 0)
                return;
            const int one = 1;
            ::setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            const std::lock_guard lock(m_mutex);
            m_relays.emplace_back([this, client] { relay(client); });
        }
    }

    void relay(int client)
    {
        const int server = connectLoopback(m_serverPort);
        if (server < 0) {
            ::close(client);
            return;
        }
        std::vector<char> buffer(size_t(1) << 20);
        // An exchange is open from its request's first byte to its reply's first byte.
        bool awaitingReply = false;
        std::int64_t requestNs = 0;
        pollfd fds[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
        while (!m_stop) {
            if (::poll(fds, 2, 200) < 0)
                break;
            bool closed = false;
            for (int side = 0; side < 2 && !closed; ++side) {
                if (!(fds[side].revents & (POLLIN | POLLHUP | POLLERR)))
                    continue;
                const ssize_t got = ::recv(fds[side].fd, buffer.data(), buffer.size(), 0);
                if (got <= 0) {
                    closed = true;
                    break;
                }
                const std::int64_t now = nowNs();
                if (side == 0 && !awaitingReply) {
                    requestNs = now;
                    awaitingReply = true;
                } else if (side == 1 && awaitingReply) {
                    awaitingReply = false;
                    const std::lock_guard lock(m_mutex);
                    m_exchanges.push_back({requestNs, now});
                }
                if (!writeAll(fds[1 - side].fd, buffer.data(), size_t(got)))
                    closed = true;
            }
            if (closed)
                break;
        }
        ::close(client);
        ::close(server);
    }

    int m_serverPort;
    int m_listener = -1;
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    std::thread m_acceptor;
    std::mutex m_mutex;
    std::vector<std::thread> m_relays;
    std::vector<Exchange> m_exchanges;
};

// One HTTP/1.1 POST straight to the server on a fresh connection, the whole reply read (and
// thrown away): the time the server alone needs to answer, in ms; -1 when it failed.
inline double timeServerAlone(int port, const QByteArray& path, const QByteArray& authorization, const QByteArray& body,
                              qint64* replyBytes = nullptr)
{
    const std::int64_t start = nowNs();
    const int fd = connectLoopback(port);
    if (fd < 0)
        return -1;
    const QByteArray request = "POST /" + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: " + authorization
        + "\r\nContent-Type: application/json\r\nContent-Length: " + QByteArray::number(body.size())
        + "\r\nConnection: close\r\n\r\n" + body;
    if (!writeAll(fd, request.constData(), size_t(request.size()))) {
        ::close(fd);
        return -1;
    }
    std::vector<char> buffer(size_t(1) << 20);
    qint64 total = 0;
    while (true) {
        const ssize_t got = ::recv(fd, buffer.data(), buffer.size(), 0);
        if (got < 0) {
            ::close(fd);
            return -1;
        }
        if (got == 0)
            break;
        total += got;
    }
    ::close(fd);
    if (replyBytes)
        *replyBytes = total;
    return double(nowNs() - start) / 1e6;
}

} // namespace bench
