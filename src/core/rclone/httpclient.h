#pragma once

#include "rclone/listenertrust.h"

#include <QByteArray>
#include <QList>
#include <QNetworkReply>
#include <QPair>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

class QNetworkAccessManager;
class ReplyBudget;

using HttpHeaders = QList<QPair<QByteArray, QByteArray>>;

// What one HTTP exchange gave: a reply with its status (any status), or an exception text
// (time-out, a reply that stalled or grew past its limit or the process's reply budget,
// refused, TLS failure, a reply cut off before its end).
struct HttpResponse {
    bool responded = false;
    int statusCode = 0;
    QByteArray reasonPhrase;
    QByteArray body;
    // The reply's Content-Type header as sent (empty when it had none).
    QByteArray contentType;
    // The job rclone ran the request as (its X-Rclone-Jobid header); 0 when it named none.
    qint64 rcloneJobId = 0;
    // The headers did not arrive in time, the body stopped arriving, or the reply was not
    // whole within the exchange's total limit (see HttpClient).
    bool timedOut = false;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    QString errorText;
    // The owner of the listener on this machine that a request reached, or that it was refused
    // (see ListenerTrust); none for another machine's.
    std::optional<uint> listenerOwner;
    // Nothing was sent: the listener on this machine is not one the request may reach, or its
    // owner cannot be learned. The error is ConnectionRefusedError and errorText says why (and
    // names the listener's owner; listenerOwner holds it).
    bool listenerRefused = false;

    static constexpr const char* kTimeoutText = "Request timed out";
};

// A client for one request with its certificate policy: it verifies server certificates
// unless it was made to accept any (a connection's own option). Every exchange is bounded:
// the wait for the headers and the time to the reply's end (per request), the pause between
// two pieces of the body, and the size of the body; a reply past a bound is aborted and
// reported as a failed exchange.
// Requests to "http" and "https" addresses without a proxy go over the thread's own
// connections (plainhttp), kept open between requests. Others (a proxy, a redirection) go
// through Qt's network managers shared by the thread, one set per certificate policy, so that
// connections to a server stay open between requests; a manager takes only as many requests
// at once as it opens connections to one host, so no request ever waits for another's
// connection. Nothing is sent to a listener on this machine that the client's ListenerTrust
// does not accept: the own connections are judged each once, when it is made, a request to
// Qt's layer (and each redirection it would follow) before it goes.
class HttpClient {
public:
    // `budget`: the process's budget for the bodies being received, which each body of this
    // client takes its bytes from as well (none: only the client's own limit). The
    // application hands every client the one budget of its process.
    HttpClient(bool acceptAnyCertificate, std::shared_ptr<ReplyBudget> budget);
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    bool acceptsAnyCertificate() const { return m_acceptAnyCertificate; }

    // Once the headers have arrived, the body may pause this long between two pieces.
    static constexpr std::chrono::milliseconds kDefaultTransferIdleLimit{30000};
    // The largest body read unless the request says otherwise: room for any reply whose size
    // does not grow with the user's data (versions, options, configuration, job status and
    // statistics, rclone's provider list of some 400 KB).
    static constexpr qint64 kDefaultMaxBodySize = qint64(8) * 1024 * 1024;
    // The largest body of a reply that grows with the user's data (a listing of a folder with
    // a few hundred thousand entries fits).
    static constexpr qint64 kLargeMaxBodySize = qint64(512) * 1024 * 1024;
    void setTransferIdleLimit(std::chrono::milliseconds limit) { m_transferIdleLimit = limit; }
    // Whose listeners on this machine the requests may reach (this user's by default).
    void setListenerTrust(ListenerTrust trust) { m_trust = trust; }
    const ListenerTrust& listenerTrust() const { return m_trust; }
    void setMaxBodySize(qint64 bytes) { m_maxBodySize = bytes; }
    std::chrono::milliseconds transferIdleLimit() const { return m_transferIdleLimit; }
    qint64 maxBodySize() const { return m_maxBodySize; }
    const std::shared_ptr<ReplyBudget>& replyBudget() const { return m_budget; }

    // The exception texts of the limits: "Request timed out: no data received for 30 s",
    // "Request timed out: no whole reply within 60 s", "Reply too large: more than 512 MiB",
    // "Reply too large: the replies being received would hold more than 1024 MiB together".
    static QString stalledText(std::chrono::milliseconds limit);
    static QString unfinishedText(std::chrono::milliseconds limit);
    static QString tooLargeText(qint64 bytes);
    static QString overBudgetText(qint64 budget);

    // Sends one request. `body` absent sends none. With `headerLimit`, a reply whose status
    // line and headers have not arrived in time is aborted and reported as timed out;
    // without it the wait for them has no limit. With `totalLimit`, so is an exchange whose
    // reply has not arrived whole that long after the request was sent, however steadily its
    // body comes (a small reply that drips). The body is bounded for every request: a pause
    // longer than the transfer idle limit is reported as timed out, a body larger than the
    // maximum (by its declared length or by what arrived) or one that would take the reply
    // budget past its limit as a failure. The client must outlive the returned task.
    QCoro::Task<HttpResponse> send(QByteArray method, QString url, HttpHeaders headers,
                                   std::optional<QByteArray> body,
                                   std::optional<std::chrono::milliseconds> headerLimit,
                                   std::optional<std::chrono::milliseconds> totalLimit = std::nullopt);

    // The managers the thread has made so far for that policy (tests and the benchmark).
    static int managerCount(bool acceptAnyCertificate);

    // Ends every request of the application's thread that is still running as a failed
    // request, and those that what awaited them starts in turn. Done on its own when the
    // application's event loop ends.
    static void abortRunningRequests();

private:
    bool m_acceptAnyCertificate = false;
    std::chrono::milliseconds m_transferIdleLimit = kDefaultTransferIdleLimit;
    qint64 m_maxBodySize = kDefaultMaxBodySize;
    std::shared_ptr<ReplyBudget> m_budget;
    ListenerTrust m_trust;
};
