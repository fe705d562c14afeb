#include "rclone/folderlisting.h"

#include "rclone/api.h"
#include "rclone/apicalllognotifier.h"
#include "platform/freedmemory.h"
#include "util/jsontypeerror.h"
#include "util/applog.h"
#include "util/logsafe.h"

#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>

#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotimer.h>

#include <algorithm>
#include <stdexcept>
#include <chrono>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr auto kCacheLifetime = 3s;
constexpr auto kFirstPause = 1s;
constexpr auto kLongestPause = 5s;

// One attempt: the listing, or an exception text.
struct Attempt {
    std::optional<QList<FileItem>> items;
    QString error;
};

// The entries of a listing reply, or why there are none.
Attempt parseAttempt(QByteArray body, const FileItem& folder)
{
    // The reply came in many small pieces, freed by now but still held by the C library; let
    // go before the entries are made, they do not add to the listing's peak.
    freedmemory::release();
    Attempt parsed;
    try {
        parsed.items = FileItem::parseListReply(std::move(body), folder);
    } catch (const JsonTypeError& error) {
        parsed.error = error.message();
    }
    return parsed;
}

// The "error" text of rclone's error object; empty when the body is not one.
QString rcloneErrorText(const QByteArray& body)
{
    const QJsonDocument document = QJsonDocument::fromJson(body);
    return document.isObject() ? document.object().value(QStringLiteral("error")).toString() : QString();
}

QCoro::Task<Attempt> attemptListing(FileItem folder, OrderedJson options, std::function<void()> onReplyArrived)
{
    Attempt attempt;
    auto request = API::listFolder(folder.remote().value_or(QString()), folder.path(), options);
    HttpResponse r = co_await std::move(request);
    if (!r.responded) {
        attempt.error = r.errorText;
        co_return attempt;
    }
    if (r.statusCode != 200) {
        appLogDebug(QStringLiteral("responseString: ") + logsafe::text(QString::fromUtf8(r.body)));
        attempt.error = QStringLiteral("Failed to load file items: %1, %2").arg(r.statusCode).arg(folder.path());
        // rclone says why in its error object.
        const QString reason = rcloneErrorText(r.body);
        if (!reason.isEmpty())
            attempt.error += QStringLiteral(": ") + logsafe::text(reason, {folder.remote().value_or(QString())});
        co_return attempt;
    }
    if (onReplyArrived)
        onReplyArrived();
    // Parsing a reply of 100,000 entries takes long enough to freeze the window: it runs on a
    // worker thread, which receives the reply itself, not a copy. (Arguments given to run()
    // reach the function as copies: a shared reply, which the parser's padding would copy
    // whole. The lambda hands it on as its only holder.)
    // The future is named: a temporary in a co_await expression is not safe with this compiler.
    QFuture<Attempt> parsing = QtConcurrent::run([body = std::move(r.body), folder]() mutable {
        return parseAttempt(std::move(body), folder);
    });
    co_return co_await parsing;
}

} // namespace

struct FolderListing::CacheEntry {
    QList<FileItem> items;
    Clock::time_point storedAt;
    quint64 serial = 0;

    bool isExpired() const { return Clock::now() - storedAt > kCacheLifetime; }
};

FolderListing::FolderListing(APICallLogNotifier* callLog)
    : m_callLog(callLog), m_cache(std::make_shared<QHash<QString, CacheEntry>>())
{
}

void FolderListing::store(const QString& key, const QList<FileItem>& items)
{
    const quint64 serial = ++m_serial;
    m_cache->insert(key, CacheEntry{items, Clock::now(), serial});
    // Removes only the entry it was started for; a newer listing keeps its own. The cache
    // may be gone by then (the listing was destroyed).
    std::weak_ptr<QHash<QString, CacheEntry>> cache = m_cache;
    QTimer::singleShot(kCacheLifetime, [cache, key, serial] {
        const auto entries = cache.lock();
        if (!entries)
            return;
        const auto it = entries->constFind(key);
        if (it != entries->constEnd() && it->serial == serial)
            entries->erase(it);
    });
}

void FolderListing::clearCache()
{
    m_cache->clear();
}

namespace folderlisting {

OrderedJson buildOptions(bool dirsOnly, bool filesOnly, std::optional<QString> hashType)
{
    OrderedJson options = OrderedJson::object();
    options["showOrigIDs"] = true;
    options["showHash"] = hashType.has_value();
    if (dirsOnly)
        options["dirsOnly"] = true;
    if (filesOnly)
        options["filesOnly"] = true;
    if (hashType)
        options["hashTypes"] = OrderedJson::array({orderedjson::str(*hashType)});
    return options;
}

QString cacheKey(const FileItem& folder, bool dirsOnly, bool filesOnly)
{
    const auto flag = [](bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); };
    return folder.remote().value_or(QString()) + u':' + folder.path() + u':' + flag(dirsOnly) + u':' + flag(filesOnly);
}

} // namespace folderlisting

QCoro::Task<QList<FileItem>> FolderListing::fetchChildFileItems(FileItem folder, bool dirsOnly, ListingOptions options)
{
    using folderlisting::buildOptions;
    using folderlisting::cacheKey;
    const QString key = cacheKey(folder, dirsOnly, options.filesOnly);
    if (options.useCache) {
        const auto it = m_cache->constFind(key);
        if (it != m_cache->constEnd() && !it->isExpired())
            co_return QList<FileItem>(it->items);
    }
    if (!folder.remote() || folder.remote()->isEmpty())
        co_return QList<FileItem>();

    // The listing may be destroyed while a request or a pause runs; then nothing of it is
    // touched any more.
    const std::weak_ptr<QHash<QString, CacheEntry>> alive = m_cache;
    const OrderedJson listingOptions = buildOptions(dirsOnly, options.filesOnly, options.hashType);
    std::chrono::milliseconds pause = kFirstPause;
    const int attempts = std::max(1, options.maxRetries);
    for (int attempt = 1;; ++attempt) {
        auto request = attemptListing(folder, listingOptions, options.onReplyArrived);
        Attempt result = co_await std::move(request);
        if (alive.expired())
            co_return result.items.value_or(QList<FileItem>());
        if (result.items) {
            if (options.useCache)
                store(key, *result.items);
            co_return QList<FileItem>(std::move(*result.items));
        }
        appLogError(QStringLiteral("fetchChildFileItems - An error occurred: ") + result.error);
        if (attempt >= attempts) {
            if (m_callLog) {
                m_callLog->addAPICallLog(m_callLogView, QStringLiteral("ERROR"), QStringLiteral("File List"),
                                         OperationStatus::failed,
                                         QStringLiteral("Failed to fetch file items after %1 attempts: %2:%3")
                                             .arg(options.maxRetries)
                                             .arg(logsafe::fs(folder.remote().value_or(QString())), folder.path()));
            }
            // Never an empty folder: the views show why the folder could not be listed.
            throw std::runtime_error(QStringLiteral("%1:%2: %3")
                                         .arg(logsafe::fs(folder.remote().value_or(QString())), folder.path(), result.error)
                                         .toStdString());
        }
        auto wait = QCoro::sleepFor(pause);
        co_await std::move(wait);
        if (alive.expired())
            co_return QList<FileItem>();
        pause = std::min<std::chrono::milliseconds>(pause * 2, kLongestPause);
    }
}

namespace folderlisting {

QCoro::Task<std::optional<FileItem>> checkFolderExists(QString fs, QString path)
{
    OrderedJson options = OrderedJson::object();
    options["showOrigIDs"] = true;
    options["showHash"] = false;
    options["dirsOnly"] = true;
    auto request = API::statItem(fs, path, options);
    const HttpResponse r = co_await std::move(request);
    if (!r.responded || r.statusCode != 200)
        co_return std::nullopt;
    const QJsonDocument document = QJsonDocument::fromJson(r.body);
    const QJsonValue value = document.object().value(QStringLiteral("item"));
    if (!value.isObject())
        co_return std::nullopt;
    try {
        FileItem item = FileItem::fromJson(value.toObject());
        if (!item.id())
            item.setId(item.path());
        item.setRemote(fs);
        co_return item;
    } catch (const JsonTypeError& error) {
        appLogDebug(QStringLiteral("checkFolderExists - Error: ") + error.message());
    }
    co_return std::nullopt;
}

} // namespace folderlisting
