#pragma once

#include "rclone/httpclient.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <chrono>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

// HTTP/1.1 over TCP connections of the current thread that stay open between requests, plain
// for "http" addresses and TLS for "https" ones reached without a proxy (the embedded rclone
// and other rclone servers). Qt's HTTP layer reads the status line and the headers of every
// reply one byte per system call, some three hundred calls for a small reply; here what has
// arrived is read at once. Each connection is judged once, when it is made: its far end is
// asked of the kernel (ListenerTrust) before anything, a TLS handshake included, goes over it.
// HttpClient sends through it where it serves and keeps Qt's layer for everything else
// (proxies, redirects).
namespace plainhttp {

struct Request {
    QByteArray method;
    QUrl url;
    HttpHeaders headers;
    std::optional<QByteArray> body;
    // As HttpClient::send: the wait for the status line and headers (none: no limit), the
    // time from the start to the reply's end (none: no limit), the pause allowed between two
    // pieces of the body, the largest body read and the process's budget it takes its bytes
    // from (none: only its own limit).
    std::optional<std::chrono::milliseconds> headerLimit;
    std::optional<std::chrono::milliseconds> totalLimit;
    std::chrono::milliseconds transferIdleLimit{HttpClient::kDefaultTransferIdleLimit};
    qint64 maxBodySize = HttpClient::kDefaultMaxBodySize;
    std::shared_ptr<ReplyBudget> budget;
    // Whose listener on this machine a connection may carry the request to: judged on each new
    // connection before anything is sent; kept connections serve only requests of the same
    // trust.
    ListenerTrust trust;
    // For "https": whether any certificate is accepted (else the server's is verified for its
    // host name). Kept connections serve only requests of the same policy.
    bool acceptAnyCertificate = false;
};

struct Outcome {
    HttpResponse response;
    // The server answered with a redirection (a 3xx status with a Location); the caller
    // follows it the way it follows any other.
    bool redirected = false;
};

// Whether a request to `url` goes this way: an "http" or "https" address for which no proxy
// is set, or one whose host is a loopback address or "localhost", always reached directly (a
// proxy in between would take the request where the listener check cannot follow it).
bool serves(const QUrl& url);

// One exchange, bounded as HttpClient::send bounds it. A connection kept from an earlier
// request that the server has closed meanwhile is replaced by a new one, and the request
// is sent again, only when nothing of a reply has arrived on it.
QCoro::Task<Outcome> send(Request request);

// Ends the exchanges of the current thread that are still running as failed exchanges
// ("Operation canceled"); whether any ran.
bool abortRunning();

// The connections of the current thread kept open for a next request to host:port over
// `scheme`, for this user's listeners and (https) with certificates verified or not.
int idleConnections(const QString& host, int port, const QString& scheme = QStringLiteral("http"),
                    bool acceptAnyCertificate = false);

} // namespace plainhttp
