#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>

#include <chrono>
#include <memory>

#include <qcoro/qcorotask.h>

class ReplyBudget;

// Talking to the maker's usage-data service: its addresses, the digest it checks, gzip
// bodies and one POST with its outcome sorted the way the callers retry on it.
namespace usageservice {

// Every request gives up after this long without progress, so a dead service holds nothing.
inline constexpr std::chrono::milliseconds kRequestTimeout{30000};

// `path` ("/analytics") under the base address; an invalid URL when the base is empty or
// not an http or https address, which means: send nothing.
QUrl endpoint(const QString& baseUrl, const QString& path);

// MD5 of the bytes as 32 lower-case hexadecimal characters.
QString generateSecurityHashUsingBytes(const QByteArray& bytes);

// A gzip member (gzip header, deflate at `level`) holding `data`; empty when zlib fails.
QByteArray gzip(const QByteArray& data, int level = 6);

using Headers = QList<QPair<QByteArray, QByteArray>>;

struct PostResult {
    enum class Outcome {
        Replied,       // the server answered with `status`
        NetworkError,  // the connection failed or timed out: worth trying again at once
        OtherError,    // TLS, redirect or protocol failure, a reply too large: no use trying again
    };
    Outcome outcome = Outcome::OtherError;
    int status = 0;
};

// The most of the service's reply that is read (its body is not used); a longer reply fails.
inline constexpr qint64 kMaxReplySize = qint64(1) << 20;

// One POST, given up when its headers do not come within `timeout` or its body pauses that
// long; the reply, read up to kMaxReplySize, takes its bytes from `budget` (the process's
// reply budget).
QCoro::Task<PostResult> post(QUrl url, Headers headers, QByteArray body, std::shared_ptr<ReplyBudget> budget,
                             std::chrono::milliseconds timeout = kRequestTimeout);

} // namespace usageservice
