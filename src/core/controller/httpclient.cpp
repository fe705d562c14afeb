/*
 * Sends one HTTP request through Qt's network manager and sorts its outcome into an answer with
 * status and body, a timeout, or an error text. send() is a coroutine that suspends until the
 * reply finishes. The header timer, the certificate handler and the final sorting all work on that
 * one reply.
 */
#include "httpclient.h"

#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>

#include <qcoro/qcoronetworkreply.h>

HttpClient::HttpClient(bool acceptAnyCertificate)
    : m_manager(std::make_unique<QNetworkAccessManager>()), m_acceptAnyCertificate(acceptAnyCertificate)
{
}

HttpClient::~HttpClient()
{
    // The request's coroutine resumes from inside the network code's own signal handling, and
    // the client dies right after: the manager must outlive that call stack.
    m_manager.release()->deleteLater();
}

QCoro::Task<HttpResponse> HttpClient::send(QByteArray method, QString url, HttpHeaders headers,
                                           std::optional<QByteArray> body,
                                           std::optional<std::chrono::milliseconds> headerLimit)
{
    QNetworkRequest request{QUrl(url)};
    for (const auto& [name, value] : headers)
        request.setRawHeader(name, value);

    QNetworkReply* reply = body ? m_manager->sendCustomRequest(request, method, *body)
                                : m_manager->sendCustomRequest(request, method);
    // deleteLater instead of delete: the coroutine can resume, and end, inside one of the reply's
    // own signals.
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> owner(reply, [](QNetworkReply* r) { r->deleteLater(); });

    const bool acceptAny = m_acceptAnyCertificate;
    // Unless ignoreSslErrors() is called while this signal is handled, Qt fails the request on a
    // certificate error.
    QObject::connect(reply, &QNetworkReply::sslErrors, reply, [reply, acceptAny](const QList<QSslError>&) {
        if (acceptAny)
            reply->ignoreSslErrors();
    });

    auto timedOut = std::make_shared<bool>(false);
    QTimer limit;
    if (headerLimit) {
        limit.setSingleShot(true);
        QObject::connect(&limit, &QTimer::timeout, reply, [reply, timedOut] {
            *timedOut = true;
            // The flag is set first because abort() emits finished() at once, which can resume the
            // coroutine that reads it.
            reply->abort();
        });
        // The limit covers only the wait for a status code. With 30 s, headers after 2 s stop the
        // timer and the body may then take minutes.
        QObject::connect(reply, &QNetworkReply::metaDataChanged, &limit, [reply, &limit] {
            if (reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid())
                limit.stop();
        });
        limit.start(*headerLimit);
    }

    if (!reply->isFinished())
        co_await reply;
    limit.stop();

    HttpResponse response;
    response.error = reply->error();
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // Errors below 100 are transport failures; above are HTTP answers Qt classifies.
    const bool transportFailure = response.error != QNetworkReply::NoError && response.error < 100;
    // Tested first: an aborted reply also carries a cancellation error and would otherwise be
    // reported as an ordinary transport failure.
    if (*timedOut) {
        response.timedOut = true;
        response.errorText = QString::fromLatin1(HttpResponse::kTimeoutText);
    } else if (status.isValid() && !transportFailure) {
        // A 404 has error 203, so it counts as answered and keeps its body. A connection closed
        // midway has error 2 and goes to the last branch, even when a status had arrived.
        response.responded = true;
        response.statusCode = status.toInt();
        response.reasonPhrase = reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toByteArray();
        response.body = reply->readAll();
        response.contentType = reply->rawHeader(QByteArrayLiteral("Content-Type"));
    } else {
        response.errorText = reply->errorString();
        if (response.error == QNetworkReply::NoError)
            response.errorText = QStringLiteral("No HTTP reply");
    }
    co_return response;
}
