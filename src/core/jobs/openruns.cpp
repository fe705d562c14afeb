#include "jobs/openruns.h"

#include "connections/connectioncontroller.h"
#include "connections/embeddedrclonemanager.h"
#include "db/history.h"
#include "jobs/jobend.h"
#include "jobs/jobrunner.h"
#include "jobs/jobstatusnotifier.h"
#include "jobs/runclaims.h"
#include "l10n/applocalizations.h"
#include "rclone/api.h"
#include "settings/preferences.h"
#include "util/applog.h"
#include "util/exceptiontext.h"
#include "util/isodatetime.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QSettings>

#include <algorithm>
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

// What rclone reports of a recorded run's job: nothing any more, as the rclone that ran it
// is gone (`gone`); the job running or finished, as job/status tells while rclone keeps the
// job; after that its stats group (`expired`); or no answer yet (`unknown`: asked again).
enum class Behind { gone, running, finished, expired, unknown };

struct Look {
    Behind behind = Behind::unknown;
    std::optional<JobStatus> status{};
    // What the job's stats group and transferred files report once rclone let the job go.
    std::optional<StatsItem> stats{};
    QList<TransferredItem> transferred{};
};

// The server of a recorded run: the embedded rclone only for a run that began on the one
// running now (an rclone started afresh runs no earlier job).
ConnectionInfoPtr serverOf(const RunRecord& record, const QString& startTime, const Servers& servers)
{
    if (record.embedded) {
        const QDateTime began = QDateTime::fromString(startTime, Qt::ISODateWithMs);
        if (servers.embeddedSince.isValid() && (!began.isValid() || began < servers.embeddedSince))
            return nullptr;
        return servers.embedded;
    }
    return servers.connectionAt ? servers.connectionAt(record.server) : nullptr;
}

// How long ago a run whose row began at `startTime` started; zero when the text is unreadable.
std::chrono::milliseconds sinceStart(const QString& startTime)
{
    const QDateTime began = QDateTime::fromString(startTime, Qt::ISODateWithMs);
    return began.isValid() ? std::chrono::milliseconds(std::max<qint64>(0, began.msecsTo(QDateTime::currentDateTime())))
                           : std::chrono::milliseconds(0);
}

// What `server` reports of the recorded run's rclone job (none: the server is gone or not
// looked at), for a run whose row began at `startTime`.
QCoro::Task<Look> lookAt(RunRecord record, QString startTime, ConnectionInfoPtr server, bool lookedAt,
                         std::chrono::milliseconds limit)
{
    if (!lookedAt)
        co_return Look{.behind = Behind::unknown};
    if (!server || record.rcloneJobId <= 0)
        co_return Look{.behind = Behind::gone};
    auto asking = API::jobStatusAt(server, record.rcloneJobId, limit);
    const std::optional<JobStatus> status = co_await std::move(asking);
    if (status && !status->startTime() && status->error() == QLatin1String(API::kJobNotFound)) {
        // rclone forgets a finished job after a while (a minute by default); the job's stats
        // group stays, with what the job did.
        auto figures = API::coreStatsAt(server, record.rcloneJobId, limit);
        const std::optional<StatsItem> stats = co_await std::move(figures);
        auto files = API::transferredAt(server, record.rcloneJobId, limit);
        const std::optional<QList<TransferredItem>> transferred = co_await std::move(files);
        if (!stats || !transferred)
            co_return Look{.behind = Behind::unknown};
        co_return Look{.behind = Behind::expired, .stats = stats, .transferred = *transferred};
    }
    // No answer, or a refusal: the server may still run it, and is asked again.
    if (!status || !status->startTime())
        co_return Look{.behind = Behind::unknown};
    const std::optional<qint64> began = isodatetime::toEpochMicros(*status->startTime());
    const std::optional<qint64> written = isodatetime::toEpochMicros(startTime);
    if (began && written && *began > *written + kClockSlackMicros)
        co_return Look{.behind = Behind::gone};
    co_return Look{.behind = status->finished().value_or(false) ? Behind::finished : Behind::running, .status = status};
}

// The row of a run whose end rclone reports no more: the end is unknown, never a failure.
History unknownEnd(History row)
{
    row.status = QStringLiteral("unknown");
    row.failureDetails = QStringLiteral("Detail: ") + AppLocalizations::of().runEndUnknown();
    appLogWarning(QStringLiteral("Run %1 of job %2 had no end written, and rclone no longer reports it")
                      .arg(row.id.valueOr(0))
                      .arg(row.jobId.valueOr(0)));
    return row;
}

// The row of a run whose job rclone reports finished or expired, as it reports it (with
// rclone's figures); or that no rclone job is behind any more: the end is unknown, or when
// the app has just ended the rclone under it (`ending`), the ending's.
QCoro::Task<History> endOf(History row, Look look, ConnectionInfoPtr server, qint64 rcloneJobId,
                           std::optional<RcloneEnding> ending, std::chrono::milliseconds limit)
{
    std::optional<JobEnd> end;
    if (look.behind == Behind::finished) {
        // A job rclone reports stopped was stopped as the app ended the rclone under it.
        const bool stopped = JobEnd::isStopText(look.status->error().value_or(QString()));
        end = stopped ? JobEnd::rcloneGone(ending.value_or(RcloneEnding::quit)) : JobEnd::fromStatus(*look.status);
        auto figures = API::coreStatsAt(server, rcloneJobId, limit);
        if (const std::optional<StatsItem> stats = co_await std::move(figures)) {
            row.numBytes = stats->bytes().value_or(0);
            row.numFiles = stats->transfers().value_or(0);
            row.elapsedTime = qint64(stats->elapsedTime().value_or(0.0));
        }
    } else if (look.behind == Behind::expired) {
        end = JobEnd::fromStats(*look.stats, look.transferred, sinceStart(row.startTime.valueOr(QString())));
        if (end) {
            row.numBytes = look.stats->bytes().value_or(0);
            row.numFiles = look.stats->transfers().value_or(0);
            // How long it ran went with the job.
            row.elapsedTime = 0;
            // Each file that failed, as the run's own window writes them.
            QStringList failed;
            for (const TransferredItem& file : std::as_const(look.transferred)) {
                if (const QString error = file.error().value_or(QString()); !error.isEmpty())
                    failed.append(file.name().value_or(QString()) + QStringLiteral(" : ") + error);
            }
            if (!failed.isEmpty())
                row.failureDetails = failed.join(u'\n');
        }
    } else if (ending) {
        end = JobEnd::rcloneGone(*ending);
    }
    if (!end)
        co_return unknownEnd(std::move(row));
    row.status = end->succeeded() ? QStringLiteral("completed") : QStringLiteral("error");
    if (!end->succeeded() && row.failureDetails.valueOr(QString()).isEmpty())
        row.failureDetails = end->failureDetails();
    row.numBytes = row.numBytes.valueOr(0);
    row.numFiles = row.numFiles.valueOr(0);
    row.elapsedTime = row.elapsedTime.valueOr(0);
    appLogWarning(QStringLiteral("Run %1 of job %2 had no end written: %3")
                      .arg(row.id.valueOr(0))
                      .arg(row.jobId.valueOr(0))
                      .arg(end->succeeded() ? QStringLiteral("completed") : end->message()));
    co_return row;
}

// Writes the end of a run as `look` found its job (endOf), and removes its record when it
// has one.
QCoro::Task<void> writeEnd(std::optional<RunRecord> record, History row, Look look, ConnectionInfoPtr server,
                           std::optional<RcloneEnding> ending, std::chrono::milliseconds limit)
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

Servers serversNow(const ConnectionController& connections, const EmbeddedRcloneManager& embedded)
{
    Servers servers;
    if (embedded.port() != -1) {
        servers.embedded = embedded.internalConnectionInfo();
        servers.embeddedSince = embedded.startedAt();
    }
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
            Look look{.behind = Behind::gone};
            ConnectionInfoPtr server;
            if (record) {
                server = serverOf(*record, row.startTime.valueOr(QString()), servers);
                // While no embedded rclone runs here (it starts or restarts), its runs wait.
                const bool lookedAt = record->embedded ? bool(servers.embedded) : bool(servers.connectionAt);
                auto looking = lookAt(*record, row.startTime.valueOr(QString()), server, lookedAt, kAskLimit);
                look = co_await std::move(looking);
            }
            if (look.behind == Behind::unknown)
                continue;
            if (look.behind == Behind::running) {
                // Followed by this window's job monitor where it looks: the selected connection.
                // A run on another connection is looked at again at the next pass.
                const ConnectionInfoPtr selected = API::selectedConnection();
                if (follower && selected && selected->remoteAddress == server->remoteAddress
                    && selected->isInternal == record->embedded) {
                    auto following = follower->followRun(*record);
                    co_await std::move(following);
                }
                continue;
            }
            auto writing = writeEnd(record, row, look, server, std::nullopt, kAskLimit);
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
                if ((look.behind != Behind::running && look.behind != Behind::unknown) || deadline.hasExpired())
                    break;
                co_await QCoro::sleepFor(kEndingPause);
            }
            // Ended by the app while it still ran, or while rclone could no longer tell.
            if (look.behind == Behind::running || look.behind == Behind::unknown)
                look = Look{.behind = Behind::gone};
            const auto limit = std::max(std::chrono::milliseconds(deadline.remainingTime()), kEndingLook);
            auto writing = writeEnd(record, row, look, rclone, std::optional<RcloneEnding>(ending), limit);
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
    auto writing = writeEnd(record, *row, look, server, std::nullopt, kAskLimit);
    co_await std::move(writing);
}

} // namespace openruns
