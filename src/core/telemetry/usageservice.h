#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>

#include <chrono>

#include <qcoro/qcorotask.h>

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
        OtherError,    // TLS, redirect or protocol failure: no use trying again
    };
    Outcome outcome = Outcome::OtherError;
    int status = 0;
};

// One POST through a client of its own, given up after `timeout` without progress.
QCoro::Task<PostResult> post(QUrl url, Headers headers, QByteArray body,
                             std::chrono::milliseconds timeout = kRequestTimeout);

} // namespace usageservice
