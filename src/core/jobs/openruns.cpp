#include "jobs/openruns.h"

#include "connections/connectioncontroller.h"
#include "connections/embeddedrclonemanager.h"
#include "db/history.h"
#include "jobs/jobend.h"
#include "rclone/api.h"
#include "settings/preferences.h"
#include "util/applog.h"
#include "util/exceptiontext.h"
#include "util/global.h"
#include "util/isodatetime.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QSet>
#include <QSettings>

#include <exception>
#include <optional>

namespace openruns {

namespace {

const QString kGroup = QStringLiteral("openRuns");
// A record whose row does not read "running" is left this long: its row may not be
// written yet.
constexpr qint64 kStaleRecordMs = 3600 * 1000;
// rclone's clock and this machine's may differ; a job that began later than this after the
// run was written is another job with the run's id.
constexpr qint64 kClockSlackMicros = 60LL * 1000 * 1000;

struct Stored {
    QString key;
    Run run;
    qint64 recordedMs = 0;
};

QList<Stored> storedRuns()
{
    QSettings& store = Preferences::store();
    store.sync();
    QList<Stored> runs;
    store.beginGroup(kGroup);
    const QStringList keys = store.childKeys();
    for (const QString& key : keys) {
        const QJsonObject object = QJsonDocument::fromJson(store.value(key).toString().toUtf8()).object();
        Stored stored;
        stored.key = key;
        stored.run.jobId = qint64(object.value(QStringLiteral("jobId")).toDouble());
        stored.run.startTime = object.value(QStringLiteral("startTime")).toString();
        stored.run.embedded = object.value(QStringLiteral("embedded")).toBool();
        stored.run.server = object.value(QStringLiteral("server")).toString();
        stored.run.rcloneJobId = qint64(object.value(QStringLiteral("rcloneJobId")).toDouble(-1));
        stored.recordedMs = qint64(object.value(QStringLiteral("recorded")).toDouble());
        runs.append(stored);
    }
    store.endGroup();
    return runs;
}

enum class Behind { gone, running, finished, unknown };

struct Look {
    Behind behind = Behind::unknown;
    std::optional<JobStatus> status;
};

ConnectionInfoPtr serverOf(const Run& run, const Servers& servers)
{
    if (run.embedded)
        return servers.embedded;
    return servers.connectionAt ? servers.connectionAt(run.server) : nullptr;
}

// Whether the recorded run's rclone job is still there.
QCoro::Task<Look> lookAt(Run run, Servers servers)
{
    if (!run.embedded && !servers.connectionAt)
        co_return Look{Behind::unknown, {}};
    const ConnectionInfoPtr server = serverOf(run, servers);
    if (!server || run.rcloneJobId <= 0)
        co_return Look{Behind::gone, {}};
    auto asking = API::jobStatusAt(server, run.rcloneJobId, kAskLimit);
    const std::optional<JobStatus> status = co_await std::move(asking);
    // The embedded rclone in use is the one the run ran on, or that one is gone; a user's
    // server that does not answer (or refuses) may still run it.
    if (!status || !status->startTime()) {
        if (status && status->error() == QLatin1String(API::kJobNotFound))
            co_return Look{Behind::gone, {}};
        co_return Look{run.embedded ? Behind::gone : Behind::unknown, {}};
    }
    const std::optional<qint64> began = isodatetime::toEpochMicros(*status->startTime());
    const std::optional<qint64> written = isodatetime::toEpochMicros(run.startTime);
    if (began && written && *began > *written + kClockSlackMicros)
        co_return Look{Behind::gone, {}};
    co_return Look{status->finished().value_or(false) ? Behind::finished : Behind::running, status};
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

QString record(const Run& run)
{
    const QString key = Global::randomKey(16);
    QJsonObject object;
    object.insert(QStringLiteral("jobId"), run.jobId);
    object.insert(QStringLiteral("startTime"), run.startTime);
    object.insert(QStringLiteral("embedded"), run.embedded);
    object.insert(QStringLiteral("server"), run.server);
    object.insert(QStringLiteral("rcloneJobId"), run.rcloneJobId);
    object.insert(QStringLiteral("recorded"), QDateTime::currentMSecsSinceEpoch());
    Preferences::store().setValue(kGroup + u'/' + key,
                                  QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact)));
    Preferences::sync();
    return key;
}

void forget(const QString& key)
{
    if (key.isEmpty())
        return;
    Preferences::store().remove(kGroup + u'/' + key);
    Preferences::sync();
}

namespace {

// The runs the history reads as "running" (with `embeddedOnly`, only those recorded on the
// embedded rclone), ended where no rclone job is behind them.
QCoro::Task<int> endRuns(Servers servers, bool embeddedOnly)
{
    int ended = 0;
    try {
        // The rows first: a run recorded after this read has its row written after it too.
        auto reading = History::getRunning();
        const QList<History> rows = co_await std::move(reading);
        const QList<Stored> records = storedRuns();
        QSet<QString> matched;
        for (History row : rows) {
            std::optional<Stored> stored;
            for (const Stored& candidate : records) {
                if (candidate.run.jobId == row.jobId.valueOr(0) && candidate.run.startTime == row.startTime.valueOr(QString())) {
                    stored = candidate;
                    break;
                }
            }
            if (embeddedOnly && !(stored && stored->run.embedded))
                continue;
            Look look;
            if (stored) {
                matched.insert(stored->key);
                auto looking = lookAt(stored->run, servers);
                look = co_await std::move(looking);
            } else {
                look.behind = Behind::gone;
            }
            if (look.behind == Behind::running || look.behind == Behind::unknown)
                continue;
            // A job rclone reports stopped was stopped as the app ended the rclone under it.
            const bool stopped = look.status && JobEnd::isStopText(look.status->error().value_or(QString()));
            const JobEnd end = look.behind == Behind::finished && !stopped ? JobEnd::fromStatus(*look.status)
                                                                           : JobEnd::rcloneGone(RcloneEnding::quit);
            if (look.behind == Behind::finished) {
                auto figures = API::coreStatsAt(serverOf(stored->run, servers), stored->run.rcloneJobId, kAskLimit);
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
            auto writing = History::updateWhileRunning(row);
            co_await std::move(writing);
            if (stored)
                forget(stored->key);
            ++ended;
        }
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        for (const Stored& stored : records) {
            if (!matched.contains(stored.key) && now - stored.recordedMs > kStaleRecordMs)
                forget(stored.key);
        }
    } catch (...) {
        appLogError(QStringLiteral("Ending the runs left running: ") + exceptionText(std::current_exception()));
    }
    co_return ended;
}

} // namespace

QCoro::Task<int> endRunsWithoutJob(Servers servers)
{
    return endRuns(std::move(servers), false);
}

QCoro::Task<int> endRunsOfEndedEmbedded()
{
    bool recorded = false;
    for (const Stored& stored : storedRuns())
        recorded = recorded || stored.run.embedded;
    if (!recorded)
        co_return 0;
    auto ending = endRuns({}, true);
    co_return co_await std::move(ending);
}

} // namespace openruns
