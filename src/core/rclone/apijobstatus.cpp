// The requests that follow running rclone jobs (statistics, transferred files, status), the
// request that stops one, and the stop of every job of a server before it is ended. The job
// monitor polls the first three every second for every job it follows, so they (and the
// stop of every job) write no call-log entries and open no network error dialog; only
// "Too many open files" gets its own dialog. rclone's error texts echo the fs strings of the
// job with their options; they lose them here, before history, transfer rows and
// notifications show them.
#include "rclone/api.h"

#include "util/jsonread.h"
#include "util/applog.h"
#include "util/logsafe.h"

#include <QDeadlineTimer>
#include <QJsonArray>
#include <QSet>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <vector>

#include <qcoro/qcorotimer.h>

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

// How long a request of the jobs' stop may wait: what is left of the bound, and never more
// than the usual limit.
std::chrono::milliseconds within(const QDeadlineTimer& deadline)
{
    return std::min(std::chrono::milliseconds(deadline.remainingTime()), API::responseHeaderLimit());
}

// The jobs whose status is asked at once while looking for running ones.
constexpr int kStatusBatch = 16;
// The pause between two looks at the jobs that were told to stop.
constexpr std::chrono::milliseconds kStopPoll{100};
// A stop that has found nothing running yet after this long is said to be waiting as well
// (the server is slow to answer).
constexpr std::chrono::milliseconds kSlowStop{1000};

QString idList(const QList<qint64>& ids)
{
    QStringList texts;
    for (qint64 id : ids)
        texts.append(QString::number(id));
    return texts.join(QStringLiteral(", "));
}

// The exception line of a polling request, or the too-many-open-files dialog in its place.
void logPollException(const QString& operation, const QString& errorText)
{
    if (!API::handleTooManyOpenFiles(operation, errorText))
        appLogError(operation + QStringLiteral(" - Error: ") + errorText);
}

// The record a reply of status 200 carries, its error text under `errorKey` without the
// options of the fs strings it names; none when it cannot be read, the reason in `failure`.
template <typename Record>
std::optional<Record> recordOf(const HttpResponse& r, const QString& errorKey, QString& failure)
{
    try {
        const auto record = Record::fromJson(withSafeError(jsonread::decodeObject(r.body), errorKey));
        if (record)
            return *record;
        failure = record.error();
    } catch (const JsonTypeError& error) {
        failure = error.message();
    }
    return std::nullopt;
}

// The status a job/status reply gives (see API::getJobStatus); none without a reply or
// with one that cannot be read, whose reason is then in `failure`.
std::optional<JobStatus> statusOfReply(qint64 jobId, const HttpResponse& r, QString& failure)
{
    failure = r.errorText;
    if (r.responded && r.statusCode == 200)
        return recordOf<JobStatus>(r, QStringLiteral("error"), failure);
    if (!r.responded)
        return std::nullopt;
    appLogError(QStringLiteral("Failed to get job %1 status. Status Code: %2").arg(jobId).arg(r.statusCode));
    if (rcloneError(r) == QLatin1String(API::kJobNotFound))
        return JobStatus({.id = jobId, .finished = true, .success = false, .error = QString::fromLatin1(API::kJobNotFound)});
    return JobStatus({.id = jobId,
                      .finished = true,
                      .success = false,
                      .error = QStringLiteral("Failed to get job status. Status Code: ") + statusText(r)});
}

// The statistics a core/stats reply gives; none otherwise, with the reason in `failure`
// (empty for a refused request, which is logged here).
std::optional<StatsItem> statsOfReply(const HttpResponse& r, QString& failure)
{
    failure = r.errorText;
    if (r.responded && r.statusCode == 200)
        return recordOf<StatsItem>(r, QStringLiteral("lastError"), failure);
    if (r.responded) {
        appLogError(QStringLiteral("Failed to fetch stats. Status Code: ") + statusText(r));
        failure.clear();
    }
    return std::nullopt;
}

// The files a core/transferred reply lists; none otherwise, with the reason in `failure`
// (empty for a refused request, which is logged here).
std::optional<QList<TransferredItem>> transferredOfReply(const HttpResponse& r, QString& failure)
{
    failure = r.errorText;
    if (r.responded && r.statusCode != 200) {
        appLogError(QStringLiteral("Failed to fetch transferred. Status Code: ") + statusText(r));
        failure.clear();
        return std::nullopt;
    }
    if (!r.responded)
        return std::nullopt;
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
        return items;
    } catch (const JsonTypeError& error) {
        failure = error.message();
    }
    return std::nullopt;
}

} // namespace

QCoro::Task<std::optional<StatsItem>> API::coreStatsJob(qint64 jobId)
{
    auto request = post(QStringLiteral("core/stats"), groupBody(jobId), true);
    const HttpResponse r = co_await std::move(request);
    QString exceptionText;
    if (const std::optional<StatsItem> stats = statsOfReply(r, exceptionText))
        co_return stats;
    if (r.responded && r.statusCode != 200)
        co_return std::nullopt;
    logPollException(QStringLiteral("coreStatsJob"), exceptionText);
    co_return std::nullopt;
}

QCoro::Task<QList<TransferredItem>> API::fetchTransferredJob(qint64 jobId)
{
    auto request = post(QStringLiteral("core/transferred"), jobId == -1 ? QByteArrayLiteral("{}") : groupBody(jobId), true);
    const HttpResponse r = co_await std::move(request);
    QString exceptionText;
    if (std::optional<QList<TransferredItem>> items = transferredOfReply(r, exceptionText))
        co_return *std::move(items);
    if (!r.responded || r.statusCode == 200)
        logPollException(QStringLiteral("fetchTransferredJob"), exceptionText);
    co_return {};
}

QCoro::Task<std::optional<QList<TransferredItem>>> API::transferredAt(ConnectionInfoPtr server, qint64 jobId,
                                                                     std::chrono::milliseconds limit)
{
    auto request = postTo(server, QStringLiteral("core/transferred"), groupBody(jobId), limit);
    const HttpResponse r = co_await std::move(request);
    QString failure;
    co_return transferredOfReply(r, failure);
}

QCoro::Task<JobStatus> API::getJobStatus(qint64 jobId)
{
    auto request = post(QStringLiteral("job/status"), jobIdBody(jobId), true);
    const HttpResponse r = co_await std::move(request);
    QString exceptionText;
    if (const std::optional<JobStatus> status = statusOfReply(jobId, r, exceptionText))
        co_return *status;
    if (exceptionText.isEmpty())
        exceptionText = QStringLiteral("no reply");
    logPollException(QStringLiteral("getJobStatus"), exceptionText);
    co_return JobStatus({.id = jobId, .finished = false, .success = false, .error = exceptionText});
}

QCoro::Task<std::optional<JobStatus>> API::jobStatusAt(ConnectionInfoPtr server, qint64 jobId,
                                                       std::chrono::milliseconds limit)
{
    auto request = postTo(server, QStringLiteral("job/status"), jobIdBody(jobId), limit);
    const HttpResponse r = co_await std::move(request);
    QString failure;
    co_return statusOfReply(jobId, r, failure);
}

QCoro::Task<std::optional<StatsItem>> API::coreStatsAt(ConnectionInfoPtr server, qint64 jobId,
                                                       std::chrono::milliseconds limit)
{
    auto request = postTo(server, QStringLiteral("core/stats"), groupBody(jobId), limit);
    const HttpResponse r = co_await std::move(request);
    QString failure;
    co_return statsOfReply(r, failure);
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

QCoro::Task<bool> API::stopJobAt(ConnectionInfoPtr server, qint64 jobId, std::chrono::milliseconds limit)
{
    auto request = postTo(server, QStringLiteral("job/stop"), jobIdBody(jobId), limit);
    const HttpResponse r = co_await std::move(request);
    co_return r.responded && r.statusCode == 200;
}

// --- Stopping every job of a server ------------------------------------------------------

QCoro::Task<std::optional<QList<qint64>>> API::listJobsAt(ConnectionInfoPtr server, std::chrono::milliseconds limit)
{
    auto request = postTo(server, QStringLiteral("job/list"), QByteArrayLiteral("{}"), limit);
    const HttpResponse r = co_await std::move(request);
    if (!r.responded || r.statusCode != 200) {
        appLogError(QStringLiteral("Failed to list the jobs of rclone: ")
                    + (r.responded ? QStringLiteral("Status Code: ") + statusText(r) : r.errorText));
        co_return std::nullopt;
    }
    try {
        const QJsonValue list = jsonread::decodeObject(r.body).value(QStringLiteral("jobids"));
        QList<qint64> ids;
        if (jsonread::isAbsent(list))
            co_return ids;
        if (!list.isArray())
            jsonread::fail(QStringLiteral("jobids"), QStringLiteral("List"), list);
        for (const QJsonValue& id : list.toArray()) {
            if (!jsonread::isInteger(id))
                jsonread::fail(QStringLiteral("jobids"), QStringLiteral("int"), id);
            ids.append(qint64(id.toDouble()));
        }
        co_return ids;
    } catch (const JsonTypeError& error) {
        appLogError(QStringLiteral("Failed to list the jobs of rclone: ") + error.message());
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<JobLook>> API::jobLookAt(ConnectionInfoPtr server, qint64 jobId,
                                                   std::chrono::milliseconds limit)
{
    auto request = postTo(server, QStringLiteral("job/status"), jobIdBody(jobId), limit);
    const HttpResponse r = co_await std::move(request);
    if (!r.responded)
        co_return std::nullopt;
    // A job rclone no longer knows ended over a minute ago.
    if (r.statusCode != 200) {
        if (rcloneError(r) == QLatin1String(kJobNotFound))
            co_return JobLook{.ended = true};
        co_return std::nullopt;
    }
    try {
        const auto status = JobStatus::fromJson(jsonread::decodeObject(r.body));
        if (status && status->finished())
            co_return JobLook{.ended = *status->finished(),
                              .ownRequest = status->group() == QLatin1String(kOwnRequestGroup)};
    } catch (const JsonTypeError&) {
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<bool>> API::jobEndedAt(ConnectionInfoPtr server, qint64 jobId,
                                                 std::chrono::milliseconds limit)
{
    auto looking = jobLookAt(std::move(server), jobId, limit);
    const std::optional<JobLook> look = co_await std::move(looking);
    co_return look ? std::optional<bool>(look->ended) : std::nullopt;
}

QCoro::Task<RunningJobsStop> API::stopRunningJobsAt(ConnectionInfoPtr server, std::chrono::milliseconds bound,
                                                    std::function<void()> onWaiting)
{
    RunningJobsStop result;
    const QDeadlineTimer deadline(bound);
    // Jobs seen ended never run again, nor do the app's own requests count; those seen
    // running as work (or not answered for) were told to stop and are looked at until rclone
    // reports them ended.
    QSet<qint64> ended;
    QSet<qint64> own;
    QList<qint64> running;
    auto toldWaiting = std::make_shared<bool>(false);
    const auto tellWaiting = [toldWaiting, onWaiting] {
        if (!*toldWaiting && onWaiting) {
            *toldWaiting = true;
            onWaiting();
        }
    };
    QTimer slow;
    slow.setSingleShot(true);
    QObject::connect(&slow, &QTimer::timeout, &slow, tellWaiting);
    slow.start(kSlowStop);
    const auto stillRunning = [&] {
        running.removeIf([&](qint64 id) { return ended.contains(id) || jobKnownEnded(server, id); });
        return !running.isEmpty();
    };
    // Every look at the list finds the jobs begun since the last one; the stop ends once a
    // look finds nothing new and every job told to stop has ended.
    while (!deadline.hasExpired()) {
        auto listing = listJobsAt(server, within(deadline));
        const std::optional<QList<qint64>> ids = co_await std::move(listing);
        if (!ids) {
            result.answered = false;
            break;
        }
        QList<qint64> fresh;
        for (qint64 id : *ids) {
            if (!ended.contains(id) && !own.contains(id) && !running.contains(id) && !jobKnownEnded(server, id))
                fresh.append(id);
        }
        QList<qint64> started;
        for (qsizetype first = 0; first < fresh.size() && !deadline.hasExpired(); first += kStatusBatch) {
            // A batch of status requests at once; each answers one job.
            const QList<qint64> batch = fresh.mid(first, kStatusBatch);
            std::vector<QCoro::Task<std::optional<JobLook>>> asked;
            for (qint64 id : batch)
                asked.push_back(jobLookAt(server, id, within(deadline)));
            for (qsizetype i = 0; i < batch.size(); ++i) {
                const std::optional<JobLook> look = co_await std::move(asked[size_t(i)]);
                if (look && look->ended)
                    ended.insert(batch.at(i));
                else if (look && look->ownRequest)
                    own.insert(batch.at(i));
                else
                    started.append(batch.at(i));
            }
        }
        if (!started.isEmpty()) {
            appLogInfo(QStringLiteral("Stopping the running rclone jobs ") + idList(started));
            for (qint64 id : std::as_const(started)) {
                auto stop = stopJobAt(server, id, within(deadline));
                co_await std::move(stop);
                running.append(id);
                result.stopped.append(id);
            }
        }
        if (!stillRunning()) {
            if (started.isEmpty()) {
                if (!result.stopped.isEmpty())
                    appLogInfo(QStringLiteral("The stopped rclone jobs have ended"));
                co_return result;
            }
            continue;
        }
        tellWaiting();
        while (stillRunning() && !deadline.hasExpired()) {
            co_await QCoro::sleepFor(std::min(kStopPoll, std::chrono::milliseconds(deadline.remainingTime())));
            const QList<qint64> asked = running;
            for (qint64 id : asked) {
                auto status = jobEndedAt(server, id, within(deadline));
                if ((co_await std::move(status)).value_or(false))
                    ended.insert(id);
            }
        }
    }
    result.ended = !stillRunning();
    if (!result.ended)
        appLogWarning(QStringLiteral("rclone jobs still running after %1 ms: ").arg(bound.count()) + idList(running));
    co_return result;
}

QCoro::Task<std::optional<bool>> API::jobRunningAt(ConnectionInfoPtr server, std::chrono::milliseconds limit)
{
    const QDeadlineTimer deadline(limit);
    auto listing = listJobsAt(server, within(deadline));
    const std::optional<QList<qint64>> ids = co_await std::move(listing);
    if (!ids)
        co_return std::nullopt;
    // A job known to have ended is not asked about.
    QList<qint64> unknown;
    for (qint64 id : *ids) {
        if (!jobKnownEnded(server, id))
            unknown.append(id);
    }
    bool working = false;
    bool unanswered = false;
    for (qsizetype first = 0; first < unknown.size() && !working; first += kStatusBatch) {
        if (deadline.hasExpired())
            co_return std::nullopt;
        const QList<qint64> batch = unknown.mid(first, kStatusBatch);
        std::vector<QCoro::Task<std::optional<JobLook>>> asked;
        for (qint64 id : batch)
            asked.push_back(jobLookAt(server, id, within(deadline)));
        for (qsizetype i = 0; i < batch.size(); ++i) {
            const std::optional<JobLook> look = co_await std::move(asked[size_t(i)]);
            working = working || (look && !look->ended && !look->ownRequest);
            unanswered = unanswered || !look;
        }
    }
    if (working)
        co_return true;
    if (unanswered)
        co_return std::nullopt;
    co_return false;
}
