/*
 * Shared helpers for talking to the usage service: checking addresses, hashing, compressing and
 * posting. Failures come back as values: an invalid URL, an empty byte array or an outcome in
 * PostResult, which callers must test. The outcome separates a reply of any status from network
 * errors and from other errors, and the collector's retries depend on that distinction.
 */
#include "telemetry/usageservice.h"

#include "rclone/httpclient.h"

#include <QCryptographicHash>

#include <zlib.h>

namespace usageservice {

QUrl endpoint(const QString& baseUrl, const QString& path)
{
    QString base = baseUrl.trimmed();
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    if (base.isEmpty())
        return {};
    const QUrl url(base + path, QUrl::StrictMode);
    // StrictMode rejects malformed addresses instead of repairing them. The host and scheme checks
    // also turn away relative paths and file addresses, which QUrl itself accepts as valid.
    if (!url.isValid() || url.host().isEmpty() || !(url.scheme() == u"https" || url.scheme() == u"http"))
        return {};
    return url;
}

QString generateSecurityHashUsingBytes(const QByteArray& bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
}

QByteArray gzip(const QByteArray& data, int level)
{
    z_stream stream{};
    // 15 window bits plus 16: a gzip header and trailer instead of the zlib ones.
    if (deflateInit2(&stream, level, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return {};
    // The buffer is sized for the worst case, so a single deflate call with Z_FINISH can complete
    // the stream.
    QByteArray out(qsizetype(deflateBound(&stream, uLong(data.size())) + 32), Qt::Uninitialized);
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
    stream.avail_in = uInt(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = uInt(out.size());
    const int result = deflate(&stream, Z_FINISH);
    const qsizetype written = qsizetype(stream.total_out);
    deflateEnd(&stream);
    // Checked after deflateEnd, so zlib's memory is released on failure too. An empty result means
    // failure, since even empty input yields a gzip header and trailer.
    if (result != Z_STREAM_END)
        return {};
    out.truncate(written);
    return out;
}

namespace {

bool isNetworkError(const HttpResponse& response)
{
    // A time-out counts as a network error whatever error code comes with it.
    if (response.timedOut)
        return true;
    switch (response.error) {
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::TimeoutError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::UnknownNetworkError:
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::ProxyNotFoundError:
    case QNetworkReply::ProxyTimeoutError:
    case QNetworkReply::UnknownProxyError:
        return true;
    default:
        // Among them a reply that outgrew its bounds: it would do so again.
        return false;
    }
}

} // namespace

QCoro::Task<PostResult> post(QUrl url, Headers headers, QByteArray body, std::shared_ptr<ReplyBudget> budget,
                             std::chrono::milliseconds timeout)
{
    PostResult result;
    HttpClient client(false, std::move(budget));
    client.setTransferIdleLimit(timeout);
    client.setMaxBodySize(kMaxReplySize);
    auto sending = client.send(QByteArrayLiteral("POST"), url.toString(), headers, std::move(body), timeout);
    const HttpResponse response = co_await std::move(sending);
    // Any HTTP status counts as a reply, even 500; judging it is left to the caller.
    if (response.responded) {
        result.outcome = PostResult::Outcome::Replied;
        result.status = response.statusCode;
    } else {
        result.outcome = isNetworkError(response) ? PostResult::Outcome::NetworkError : PostResult::Outcome::OtherError;
    }
    co_return result;
}

} // namespace usageservice
