#pragma once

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

using HttpHeaders = QList<QPair<QByteArray, QByteArray>>;

// What one HTTP exchange gave: a reply with its status (any status), or an exception text
// (time-out, refused, TLS failure, a reply cut off before its end).
struct HttpResponse {
    bool responded = false;
    int statusCode = 0;
    QByteArray reasonPhrase;
    QByteArray body;
    // The reply's Content-Type header as sent (empty when it had none).
    QByteArray contentType;
    bool timedOut = false;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    QString errorText;

    static constexpr const char* kTimeoutText = "Request timed out";
};

// A client for one request with its certificate policy: it verifies server certificates
// unless it was made to accept any (a connection's own option). Requests go through network
// managers shared by the thread, one set per certificate policy, so that connections to a
// server stay open between requests; a manager takes only as many requests at once as it
// opens connections to one host, so no request ever waits for another's connection.
class HttpClient {
public:
    explicit HttpClient(bool acceptAnyCertificate);
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    bool acceptsAnyCertificate() const { return m_acceptAnyCertificate; }

    // Sends one request. `body` absent sends none. With `headerLimit`, a reply whose status
    // line and headers have not arrived in time is aborted and reported as timed out; the
    // body is then read without a limit. The client must outlive the returned task.
    QCoro::Task<HttpResponse> send(QByteArray method, QString url, HttpHeaders headers,
                                   std::optional<QByteArray> body,
                                   std::optional<std::chrono::milliseconds> headerLimit);

    // The managers the thread has made so far for that policy (tests and the benchmark).
    static int managerCount(bool acceptAnyCertificate);

private:
    bool m_acceptAnyCertificate = false;
};
