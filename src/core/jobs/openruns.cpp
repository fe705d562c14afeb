#include "jobs/openruns.h"

#include "connections/connectioncontroller.h"
#include "connections/embeddedrclonemanager.h"
#include "db/history.h"
#include "jobs/jobend.h"
#include "jobs/jobrunner.h"
#include "jobs/jobstatusnotifier.h"
#include "jobs/runclaims.h"
#include "rclone/api.h"
#include "settings/preferences.h"
#include "util/applog.h"
#include "util/exceptiontext.h"
#include "util/isodatetime.h"

#include <QDeadlineTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QSettings>

#include <exception>
#include <optional>

#include <qcoro/qcorotimer.h>

namespace openruns {

namespace {

// Where an earlier version recorded the runs under way: in the preference file.
const QString kPreferenceGroup = QStringLiteral("openRuns");
// rclone's clock and this machine's may differ; a job that began later than this after the
// run was written is another job with the run's id.
constexpr qint64 kClockSlackMicros = 60LL * 1000 * 1000;
// While the embedded rclone ends: one look at a job at least, and the pause between looks,
// as the job monitor looks at its own jobs then.
constexpr std::chrono::milliseconds kEndingLook = JobStatusNotifier::kEndingLook;
constexpr std::chrono::milliseconds kEndingPause = JobStatusNotifier::kEndingPause;

enum class Behind { gone, running, finished, unknown };

struct Look {
    Behind behind = Behind::unknown;
    std::optional<JobStatus> status;
};

ConnectionInfoPtr serverOf(const RunRecord& record, const Servers& servers)
{
    if (record.embedded)
        return servers.embedded;
    return servers.connectionAt ? servers.connectionAt(record.server) : nullptr;
}

// Whether the recorded run's rclone job is still there at `server` (none: the server is gone
// or not looked at), for a run whose row began at `startTime`.
QCoro::Task<Look> lookAt(RunRecord record, QString startTime, ConnectionInfoPtr server, bool lookedAt,
                         std::chrono::milliseconds limit)
{
    if (!lookedAt)
        co_return Look{Behind::unknown, {}};
    if (!server || record.rcloneJobId <= 0)
        co_return Look{Behind::gone, {}};
    auto asking = API::jobStatusAt(server, record.rcloneJobId, limit);
    const std::optional<JobStatus> status = co_await std::move(asking);
    // The embedded rclone in use is the one the run ran on, or that one is gone; a user's
    // server that does not answer (or refuses) may still run it.
    if (!status || !status->startTime()) {
        if (status && status->error() == QLatin1String(API::kJobNotFound))
            co_return Look{Behind::gone, {}};
        co_return Look{record.embedded ? Behind::gone : Behind::unknown, {}};
    }
    const std::optional<qint64> began = isodatetime::toEpochMicros(*status->startTime());
    const std::optional<qint64> written = isodatetime::toEpochMicros(startTime);
    if (began && written && *began > *written + kClockSlackMicros)
        co_return Look{Behind::gone, {}};
    co_return Look{status->finished().value_or(false) ? Behind::finished : Behind::running, status};
}

// The row of a run whose job rclone reports finished (with rclone's figures), or that no
// rclone job is behind any more (`ending` names why).
QCoro::Task<History> endOf(History row, Look look, ConnectionInfoPtr server, qint64 rcloneJobId, RcloneEnding ending,
                           std::chrono::milliseconds limit)
{
    // A job rclone reports stopped was stopped as the app ended the rclone under it.
    const bool stopped = look.status && JobEnd::isStopText(look.status->error().value_or(QString()));
    const bool finished = look.behind == Behind::finished;
    const JobEnd end = finished && !stopped ? JobEnd::fromStatus(*look.status) : JobEnd::rcloneGone(ending);
    if (finished) {
        auto figures = API::coreStatsAt(server, rcloneJobId, limit);
        if (const std::optional<StatsItem> stats = co_await std::move(figures)) {
            row.numBytes = stats->bytes().value_or(0);
            row.numFiles = stats->transfers().value_or(0);
            row.elapsedTime = qint64(stats->elapsedTime().value_or(0.0));
        }
    }
    row.status = end.succeeded() ? QStringLiteral("completed") : QStringLiteral("error");
    if (!end.succeeded())
        row.failureDetails = end.failureDetails();
    row.numBytes = row.numBytes.valueOr(0);
    row.numFiles = row.numFiles.valueOr(0);
    row.elapsedTime = row.elapsedTime.valueOr(0);
    appLogWarning(QStringLiteral("Run %1 of job %2 had no end written: %3")
                      .arg(row.id.valueOr(0))
                      .arg(row.jobId.valueOr(0))
                      .arg(end.succeeded() ? QStringLiteral("completed") : end.message()));
    co_return row;
}

// Writes the end of a run as `look` found its job (endOf), and removes its record when it
// has one.
QCoro::Task<void> writeEnd(std::optional<RunRecord> record, History row, Look look, ConnectionInfoPtr server,
                           RcloneEnding ending, std::chrono::milliseconds limit)
{
    auto computing = endOf(std::move(row), look, server, record ? record->rcloneJobId : -1, ending, limit);
    const History end = co_await std::move(computing);
    if (record) {
        auto writing = RunClaims::writeEnd(record->claimId, end);
        co_await std::move(writing);
    } else {
        auto writing = History::updateWhileRunning(end);
        co_await std::move(writing);
    }
}

std::optional<RunRecord> recordOfRow(const QList<RunRecord>& records, qint64 historyId)
{
    for (const RunRecord& record : records) {
        if (record.historyId == historyId)
            return record;
    }
    return std::nullopt;
}

// The records of runs whose end is written (their row no longer reads "running") and whose
// owner has gone: nobody else removes them.
QCoro::Task<void> forgetEnded(QList<RunRecord> records, QSet<qint64> running)
{
    for (const RunRecord& record : std::as_const(records)) {
        if (!record.ownerRuns && !running.contains(record.historyId)) {
            auto forgetting = RunClaims::forget(record.claimId);
            co_await std::move(forgetting);
        }
    }
}

// The runs an earlier version recorded in the preference file become records in the database,
// each whose row still reads "running" (its owner is no process, as none of that version
// follows it any more); the stored value goes. Nothing is lost: every run it names that may
// still need its end is recorded where this version looks.
QCoro::Task<void> moveStoredRecords()
{
    QSettings& store = Preferences::store();
    struct Stored {
        qint64 jobId = 0;
        QString startTime;
        RunRecord record;
    };
    QList<Stored> stored;
    store.beginGroup(kPreferenceGroup);
    const QStringList keys = store.childKeys();
    for (const QString& key : keys) {
        const QJsonObject object = QJsonDocument::fromJson(store.value(key).toString().toUtf8()).object();
        Stored run;
        run.jobId = qint64(object.value(QStringLiteral("jobId")).toDouble());
        run.startTime = object.value(QStringLiteral("startTime")).toString();
        run.record.embedded = object.value(QStringLiteral("embedded")).toBool();
        run.record.server = object.value(QStringLiteral("server")).toString();
        run.record.rcloneJobId = qint64(object.value(QStringLiteral("rcloneJobId")).toDouble(-1));
        stored.append(run);
    }
    store.endGroup();
    if (keys.isEmpty())
        co_return;
    auto reading = History::getRunning();
    const QList<History> rows = co_await std::move(reading);
    int moved = 0;
    for (Stored& run : stored) {
        for (const History& row : rows) {
            if (row.jobId.valueOr(0) == run.jobId && row.startTime.valueOr(QString()) == run.startTime) {
                run.record.historyId = row.id.valueOr(-1);
                auto recording = RunClaims::recordOrphan(run.record);
                co_await std::move(recording);
                ++moved;
                break;
            }
        }
    }
    store.remove(kPreferenceGroup);
    Preferences::sync();
    appLogInfo(QStringLiteral("The runs under way are recorded in the database now: %1 of the %2 records of the "
                              "preference file name a run still running and were moved, the others were dropped")
                   .arg(moved)
                   .arg(stored.size()));
}

} // namespace

Servers serversAtStart(const ConnectionController& connections, const EmbeddedRcloneManager& embedded)
{
    Servers servers;
    if (embedded.reused())
        servers.embedded = embedded.internalConnectionInfo();
    servers.connectionAt = [controller = QPointer<const ConnectionController>(&connections)](const QString& address) {
        if (!controller)
            return ConnectionInfoPtr();
        for (const ConnectionInfoPtr& connection : controller->connections()) {
            if (!connection->isInternal && connection->remoteAddress == address)
                return connection;
        }
        return ConnectionInfoPtr();
    };
    return servers;
}

QCoro::Task<int> endRunsWithoutJob(Servers servers, QPointer<JobRunner> follower)
{
    int ended = 0;
    try {
        auto moving = moveStoredRecords();
        co_await std::move(moving);
        // The rows first: a run recorded after this read has its row written after it too.
        auto reading = History::getRunning();
        const QList<History> rows = co_await std::move(reading);
        auto readingRecords = RunClaims::records();
        const QList<RunRecord> records = co_await std::move(readingRecords);
        QSet<qint64> running;
        for (const History& row : rows) {
            running.insert(row.id.valueOr(-1));
            const std::optional<RunRecord> record = recordOfRow(records, row.id.valueOr(-1));
            // Its owner follows it.
            if (record && record->ownerRuns)
                continue;
            Look look{Behind::gone, {}};
            ConnectionInfoPtr server;
            if (record) {
                server = serverOf(*record, servers);
                const bool lookedAt = record->embedded || bool(servers.connectionAt);
                auto looking = lookAt(*record, row.startTime.valueOr(QString()), server, lookedAt, kAskLimit);
                look = co_await std::move(looking);
            }
            if (look.behind == Behind::unknown)
                continue;
            if (look.behind == Behind::running) {
                // Followed here where this window's job monitor looks: the selected connection.
                const ConnectionInfoPtr selected = API::selectedConnection();
                if (follower && selected && selected->remoteAddress == server->remoteAddress
                    && selected->isInternal == record->embedded) {
                    auto following = follower->followRun(*record);
                    co_await std::move(following);
                }
                continue;
            }
            auto writing = writeEnd(record, row, look, server, RcloneEnding::quit, kAskLimit);
            co_await std::move(writing);
            ++ended;
        }
        auto forgetting = forgetEnded(records, running);
        co_await std::move(forgetting);
    } catch (...) {
        appLogError(QStringLiteral("Ending the runs left running: ") + exceptionText(std::current_exception()));
    }
    co_return ended;
}

QCoro::Task<int> endRunsOfEndedEmbedded(ConnectionInfoPtr rclone, RcloneEnding ending, QDeadlineTimer deadline)
{
    int ended = 0;
    try {
        auto readingRecords = RunClaims::records();
        QList<RunRecord> records = co_await std::move(readingRecords);
        // The runs of the processes that are still there are theirs to end (this window's own
        // among them: its job monitor ends them).
        records.removeIf([](const RunRecord& record) { return !record.embedded || record.ownerRuns; });
        if (records.isEmpty())
            co_return 0;
        auto reading = History::getRunning();
        const QList<History> rows = co_await std::move(reading);
        QSet<qint64> running;
        for (const History& row : rows) {
            running.insert(row.id.valueOr(-1));
            const std::optional<RunRecord> record = recordOfRow(records, row.id.valueOr(-1));
            if (!record)
                continue;
            // The ending stops every job of the rclone: a job is looked at until it has ended.
            Look look;
            while (true) {
                const auto limit = std::max(std::chrono::milliseconds(deadline.remainingTime()), kEndingLook);
                auto looking = lookAt(*record, row.startTime.valueOr(QString()), rclone, true, limit);
                look = co_await std::move(looking);
                if (look.behind != Behind::running || deadline.hasExpired())
                    break;
                co_await QCoro::sleepFor(kEndingPause);
            }
            if (look.behind == Behind::running)
                look = Look{Behind::gone, {}};
            const auto limit = std::max(std::chrono::milliseconds(deadline.remainingTime()), kEndingLook);
            auto writing = writeEnd(record, row, look, rclone, ending, limit);
            co_await std::move(writing);
            ++ended;
        }
        auto forgetting = forgetEnded(records, running);
        co_await std::move(forgetting);
    } catch (...) {
        appLogError(QStringLiteral("Ending the runs of the ended embedded rclone: ") + exceptionText(std::current_exception()));
    }
    co_return ended;
}

QCoro::Task<void> endRecordedRun(RunRecord record, ConnectionInfoPtr server)
{
    auto reading = History::getHistory(record.historyId);
    const std::optional<History> row = co_await std::move(reading);
    if (!row || row->status.valueOr(QString()) != QLatin1String("running")) {
        // Its end is written.
        auto forgetting = RunClaims::forget(record.claimId);
        co_await std::move(forgetting);
        co_return;
    }
    auto looking = lookAt(record, row->startTime.valueOr(QString()), server, true, kAskLimit);
    const Look look = co_await std::move(looking);
    if (look.behind == Behind::running || look.behind == Behind::unknown)
        co_return;
    // Its window ended while the job ran.
    auto writing = writeEnd(record, *row, look, server, RcloneEnding::quit, kAskLimit);
    co_await std::move(writing);
}

} // namespace openruns
