// The requests that follow running rclone jobs (statistics, transferred files, status) and
// the request that stops one. The job monitor polls the first three every second for every
// job it follows, so they write no call-log entries and open no network error dialog; only
// "Too many open files" gets its own dialog. rclone's error texts echo the fs strings of the
// job with their options; they lose them here, before history, transfer rows and
// notifications show them.
#include "rclone/api.h"

#include "util/jsonread.h"
#include "util/applog.h"
#include "util/logsafe.h"

#include <QJsonArray>

namespace {

QByteArray groupBody(qint64 jobId)
{
    OrderedJson json = OrderedJson::object();
    json["group"] = "job/" + std::to_string(jobId);
    return orderedjson::compact(json);
}

QByteArray jobIdBody(qint64 jobId)
{
    OrderedJson json = OrderedJson::object();
    json["jobid"] = jobId;
    return orderedjson::compact(json);
}

// The error text under `key` without the options of the fs strings it names.
QJsonObject withSafeError(QJsonObject object, const QString& key)
{
    const QJsonValue error = object.value(key);
    if (error.isString())
        object.insert(key, logsafe::text(error.toString()));
    return object;
}

QString statusText(const HttpResponse& r)
{
    return QString::number(r.statusCode);
}

// rclone's "error" of a rejected request; empty when the body does not carry one.
QString rcloneError(const HttpResponse& r)
{
    try {
        return jsonread::decodeObject(r.body).value(QStringLiteral("error")).toString();
    } catch (const JsonTypeError&) {
        return {};
    }
}

// The exception line of a polling request, or the too-many-open-files dialog in its place.
void logPollException(const QString& operation, const QString& errorText)
{
    if (!API::handleTooManyOpenFiles(operation, errorText))
        appLogError(operation + QStringLiteral(" - Error: ") + errorText);
}

} // namespace

QCoro::Task<StatsItem> API::coreStatsJob(qint64 jobId)
{
    auto request = post(QStringLiteral("core/stats"), groupBody(jobId), true);
    const HttpResponse r = co_await std::move(request);
    QString exceptionText = r.errorText;
    if (r.responded && r.statusCode == 200) {
        try {
            const auto stats = StatsItem::fromJson(withSafeError(jsonread::decodeObject(r.body), QStringLiteral("lastError")));
            if (stats)
                co_return *stats;
            exceptionText = stats.error();
        } catch (const JsonTypeError& error) {
            exceptionText = error.message();
        }
    } else if (r.responded) {
        appLogError(QStringLiteral("Failed to fetch stats. Status Code: ") + statusText(r));
        co_return StatsItem();
    }
    logPollException(QStringLiteral("coreStatsJob"), exceptionText);
    co_return StatsItem();
}

QCoro::Task<QList<TransferredItem>> API::fetchTransferredJob(qint64 jobId)
{
    auto request = post(QStringLiteral("core/transferred"), jobId == -1 ? QByteArrayLiteral("{}") : groupBody(jobId), true);
    const HttpResponse r = co_await std::move(request);
    QString exceptionText = r.errorText;
    if (r.responded && r.statusCode == 200) {
        try {
            const QJsonObject reply = jsonread::decodeObject(r.body);
            const QString key = QStringLiteral("transferred");
            const QJsonValue list = reply.value(key);
            if (!list.isArray())
                jsonread::fail(key, QStringLiteral("List"), list);
            QList<TransferredItem> items;
            const QJsonArray entries = list.toArray();
            items.reserve(entries.size());
            for (const QJsonValue& value : entries) {
                QJsonObject entry = withSafeError(jsonread::toObject(key, value), QStringLiteral("error"));
                // A file without an error whose "bytes" is 0 counts as completely transferred.
                const QJsonValue error = entry.value(QStringLiteral("error"));
                const QJsonValue bytes = entry.value(QStringLiteral("bytes"));
                if (error.isString() && error.toString().isEmpty() && bytes.isDouble() && bytes.toDouble() == 0)
                    entry.insert(QStringLiteral("bytes"), entry.value(QStringLiteral("size")));
                const auto item = TransferredItem::fromJson(entry);
                if (!item)
                    throw JsonTypeError(item.error());
                items.append(*item);
            }
            co_return items;
        } catch (const JsonTypeError& error) {
            exceptionText = error.message();
        }
    } else if (r.responded) {
        appLogError(QStringLiteral("Failed to fetch transferred. Status Code: ") + statusText(r));
        co_return {};
    }
    logPollException(QStringLiteral("fetchTransferredJob"), exceptionText);
    co_return {};
}

QCoro::Task<JobStatus> API::getJobStatus(qint64 jobId)
{
    auto request = post(QStringLiteral("job/status"), jobIdBody(jobId), true);
    const HttpResponse r = co_await std::move(request);
    QString exceptionText = r.errorText;
    if (r.responded && r.statusCode == 200) {
        try {
            const auto status = JobStatus::fromJson(withSafeError(jsonread::decodeObject(r.body), QStringLiteral("error")));
            if (status)
                co_return *status;
            exceptionText = status.error();
        } catch (const JsonTypeError& error) {
            exceptionText = error.message();
        }
    } else if (r.responded) {
        appLogError(QStringLiteral("Failed to get job %1 status. Status Code: %2").arg(jobId).arg(r.statusCode));
        if (rcloneError(r) == QLatin1String(kJobNotFound))
            co_return JobStatus({.id = jobId, .finished = true, .success = false, .error = QString::fromLatin1(kJobNotFound)});
        co_return JobStatus({.id = jobId,
                             .finished = true,
                             .success = false,
                             .error = QStringLiteral("Failed to get job status. Status Code: ") + statusText(r)});
    }
    if (exceptionText.isEmpty())
        exceptionText = QStringLiteral("no reply");
    logPollException(QStringLiteral("getJobStatus"), exceptionText);
    co_return JobStatus({.id = jobId, .finished = false, .success = false, .error = exceptionText});
}

QCoro::Task<bool> API::cancelJob(qint64 jobId)
{
    appLogDebug(QStringLiteral(">>> API: cancelJob: jobId=%1").arg(jobId));
    auto request = post(QStringLiteral("job/stop"), jobIdBody(jobId), true);
    const HttpResponse r = co_await std::move(request);
    if (!r.responded) {
        appLogError(QStringLiteral("cancelJob - Error: ") + r.errorText);
        co_return false;
    }
    if (r.statusCode != 200) {
        appLogError(QStringLiteral("Failed to cancel job. Status Code: ") + statusText(r));
        co_return false;
    }
    appLogDebug(QStringLiteral("Job %1 cancelled").arg(jobId));
    co_return true;
}
