// A small listing (operations/list of a folder of a few entries) through HttpClient, as the
// application asks it, over TLS against the same over plain HTTP: two real rclone servers of
// this user, one serving TLS with a throwaway certificate (the client accepts any, as a
// connection with certificate checks off does), the other plain HTTP. Rounds alternate
// between the two; each round sends its listings one after the other on the client's kept
// connections, so each connection is judged once and the figure is the cost of a request.
// Optionally with many unrelated loopback connections open meanwhile (which made the owner
// check of every request slower when it read the kernel's whole socket tables).
//
//     bench_tls_listing [listings] [unrelated sockets]   (default 1000 listings, 0 sockets)
//
// Prints the median time per listing of each kind and the ratio TLS / plain.
#include "rclone/httpclient.h"
#include "rcloneserver.h"
#include "temppreferences.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <qcoro/qcorotask.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

constexpr int kRounds = 10;

struct Server {
    explicit Server(RcloneServer::Transport transport) : rclone(RcloneServer::User::thisUser, transport) {}
    RcloneServer rclone;
    HttpHeaders headers;
    QString url;
    std::unique_ptr<HttpClient> client;
};

bool prepare(Server& server, bool tls)
{
    QString error;
    if (!server.rclone.start(&error)) {
        std::fprintf(stderr, "rclone did not start: %s\n", qPrintable(error));
        return false;
    }
    for (int i = 0; i < 5; ++i)
        server.rclone.writeFile(QStringLiteral("left"), QStringLiteral("file%1.txt").arg(i), QByteArray(100, 'x'));
    server.headers = {{QByteArrayLiteral("Authorization"),
                       "Basic " + (server.rclone.user() + u':' + server.rclone.password()).toUtf8().toBase64()},
                      {QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/json")}};
    server.url = server.rclone.url() + QStringLiteral("operations/list");
    server.client = std::make_unique<HttpClient>(tls, nullptr);
    return true;
}

// Sends `count` listings one after the other; the mean time of one in milliseconds, or -1
// when one failed.
double listings(Server& server, int count)
{
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < count; ++i) {
        const HttpResponse response = QCoro::waitFor(server.client->send(
            QByteArrayLiteral("POST"), server.url, server.headers, QByteArrayLiteral(R"({"fs":"left:","remote":""})"),
            std::chrono::milliseconds(10000)));
        if (response.statusCode != 200) {
            std::fprintf(stderr, "listing failed: %d %s\n", response.statusCode, qPrintable(response.errorText));
            return -1;
        }
    }
    return double(clock.nsecsElapsed()) / 1e6 / count;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int count = argc > 1 ? QByteArray(argv[1]).toInt() : 1000;
    const int unrelated = argc > 2 ? QByteArray(argv[2]).toInt() : 0;
    TempPreferences preferences;

    // Unrelated loopback connections, both ends in this process, left to the kernel alone (no
    // event loop watches them).
    std::vector<int> sockets;
    if (unrelated > 0) {
        const int sink = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(sink, reinterpret_cast<sockaddr*>(&address), length) == 0 && ::listen(sink, 64) == 0
            && ::getsockname(sink, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
            for (int i = 0; i < unrelated / 2; ++i) {
                const int near = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
                if (::connect(near, reinterpret_cast<sockaddr*>(&address), length) != 0) {
                    ::close(near);
                    break;
                }
                sockets.push_back(near);
                sockets.push_back(::accept4(sink, nullptr, nullptr, SOCK_CLOEXEC));
            }
        }
        ::close(sink);
    }
    Server plain(RcloneServer::Transport::plain);
    Server tls(RcloneServer::Transport::tls);
    if (!prepare(plain, false) || !prepare(tls, true))
        return 1;
    // A first request of each opens its kept connection.
    if (listings(plain, 1) < 0 || listings(tls, 1) < 0)
        return 1;

    std::vector<double> plainTimes;
    std::vector<double> tlsTimes;
    const int perRound = std::max(1, count / kRounds);
    for (int round = 0; round < kRounds; ++round) {
        const double a = listings(plain, perRound);
        const double b = listings(tls, perRound);
        if (a < 0 || b < 0)
            return 1;
        plainTimes.push_back(a);
        tlsTimes.push_back(b);
    }
    const double plainMs = median(plainTimes);
    const double tlsMs = median(tlsTimes);
    std::printf("small listings: %d in %d rounds, %zu unrelated loopback sockets open\n", perRound * kRounds, kRounds,
                sockets.size());
    std::printf("  plain HTTP  %.3f ms per listing\n", plainMs);
    std::printf("  TLS         %.3f ms per listing\n", tlsMs);
    std::printf("  TLS / plain %.2fx\n", plainMs > 0 ? tlsMs / plainMs : 0.0);
    return 0;
}
