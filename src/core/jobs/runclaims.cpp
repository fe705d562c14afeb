#include "jobs/runclaims.h"

#include "connections/connectioncontroller.h"
#include "db/database.h"
#include "db/history.h"
#include "jobs/openruns.h"
#include "l10n/applocalizations.h"
#include "platform/processidentity.h"
#include "platform/socketholders.h"
#include "rclone/api.h"
#include "rclone/listenertrust.h"
#include "util/applog.h"
#include "util/detachedtask.h"
#include "util/exceptiontext.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QHostAddress>
#include <QPointer>
#include <QUrl>
#include <QUuid>

#include <algorithm>
#include <exception>

namespace {

// A claim in the way of a run, as the table holds it.
struct Blocker {
    QString title;
    RunRecord record;
};

struct Decision {
    // The row of the claim made; -1 when none was made.
    qint64 claimed = -1;
    QList<Blocker> blockers;
};

// A judge asks rclone again after freeing claims this many times at most.
constexpr int kRounds = 3;

QString fingerprint(const QString& place)
{
    return QString::fromLatin1(QCryptographicHash::hash(place.toUtf8(), QCryptographicHash::Sha256).toHex());
}

// Whether the rclone that runs `record`'s job has ended: it runs on this machine, as the one
// answer to that question says (ConnectionController::runsOnThisMachine) for the embedded
// rclone, for the saved connection at its address (a loopback port may be a tunnel to another
// host, which that connection's rclone has told), or, where no connection is saved there, for
// its address as a connection not yet answered; and nothing takes connections at its address
// any more, on any address its host names ("localhost": both 127.0.0.1 and ::1). A server
// elsewhere is never judged gone here.
bool serverGone(const RunRecord& record, const ConnectionController& connections)
{
    ConnectionInfoPtr server = record.embedded ? nullptr : connections.userConnectionAt(record.server);
    if (!server) {
        ConnectionInfo::Fields fields;
        fields.remoteAddress = record.server;
        fields.isInternal = record.embedded;
        server = ConnectionInfo::create(fields);
    }
    if (!ConnectionController::runsOnThisMachine(server))
        return false;
    const QUrl url(record.server.trimmed());
    const int port = url.port(url.scheme() == QLatin1String("https") ? 443 : 80);
    const QList<QHostAddress> hosts = listenertrust::namedAddresses(url.host());
    return !hosts.isEmpty() && std::none_of(hosts.cbegin(), hosts.cend(),
                        [port](const QHostAddress& host) { return socketholders::accepting(host, port); });
}

// Whether the owners of claims still run, each process looked at once.
class OwnerCheck {
public:
    bool runs(const RunClaims::Owner& owner)
    {
        // Without a readable process table nobody can be told gone: every owner counts as running.
        if (!m_canTell)
            return true;
        const QString key = QString::number(owner.pid) + u' ' + owner.mark;
        const auto known = m_running.constFind(key);
        if (known != m_running.constEnd())
            return *known;
        const bool runs = processidentity::runs(owner.pid, owner.mark);
        m_running.insert(key, runs);
        return runs;
    }

private:
    const bool m_canTell = !processidentity::startMark(processidentity::currentPid()).isEmpty();
    QHash<QString, bool> m_running;
};

const QString kRecordColumns = QStringLiteral("id, ownerPid, ownerMark, ownerToken, server, rcloneJobId, historyId, embedded");

// The record a claim's row holds (kRecordColumns among its columns).
RunRecord recordOf(const QVariantMap& row, OwnerCheck& owners)
{
    RunRecord record;
    record.claimId = row.value(QStringLiteral("id")).toLongLong();
    record.owner = {row.value(QStringLiteral("ownerPid")).toLongLong(), row.value(QStringLiteral("ownerMark")).toString(),
                    row.value(QStringLiteral("ownerToken")).toString()};
    record.server = row.value(QStringLiteral("server")).toString();
    record.rcloneJobId = row.value(QStringLiteral("rcloneJobId")).toLongLong();
    record.historyId = row.value(QStringLiteral("historyId")).toLongLong();
    record.embedded = row.value(QStringLiteral("embedded")).toLongLong() != 0;
    record.ownerRuns = owners.runs(record.owner);
    return record;
}

// Looks for another claimer's claims in the way of a run on `wanted` (fingerprinted) and,
// when there are none and `claim` is set, records the claim. Claims that never got their
// rclone job are dropped once their owner has ended or kPendingLimit has passed. Runs in one
// transaction on the database worker.
Decision decide(SqliteConnection& connection, const RunClaims::Owner& me, const JobRunner::RunPlaces& wanted,
                bool claim, qint64 now)
{
    OwnerCheck owners;
    Decision decision;
    const QList<QVariantMap> rows = connection.query(QStringLiteral("SELECT ") + kRecordColumns
                                                     + QStringLiteral(", jobId, srcFs, dstFs, bisync, title, claimedAt "
                                                                      "FROM runClaim ORDER BY id"));
    for (const QVariantMap& row : rows) {
        const qint64 id = row.value(QStringLiteral("id")).toLongLong();
        const qint64 pid = row.value(QStringLiteral("ownerPid")).toLongLong();
        const QString token = row.value(QStringLiteral("ownerToken")).toString();
        const qint64 job = row.value(QStringLiteral("rcloneJobId")).toLongLong();
        const qint64 claimedAt = row.value(QStringLiteral("claimedAt")).toLongLong();
        if (token == me.token && pid == me.pid)
            continue;
        const RunRecord record = recordOf(row, owners);
        const bool runs = record.ownerRuns;
        if (job <= 0 && (!runs || now - claimedAt > RunClaims::kPendingLimit.count())) {
            connection.execute(QStringLiteral("DELETE FROM runClaim WHERE id = ?"), {id});
            connection.log(LogLevel::Info, QStringLiteral("The claim of a run that never started is dropped: ")
                                               + (runs ? QStringLiteral("its window did not send it in time")
                                                       : QStringLiteral("its window has ended")));
            continue;
        }
        JobRunner::RunPlaces places;
        places.jobId = row.value(QStringLiteral("jobId")).toLongLong();
        places.srcFs = row.value(QStringLiteral("srcFs")).toString();
        places.dstFs = row.value(QStringLiteral("dstFs")).toString();
        places.bisync = row.value(QStringLiteral("bisync")).toLongLong() != 0;
        if (!JobRunner::runsOverlap(wanted, places))
            continue;
        decision.blockers.append(Blocker{row.value(QStringLiteral("title")).toString(), record});
    }
    if (decision.blockers.isEmpty() && claim) {
        decision.claimed = connection
                               .execute(QStringLiteral("INSERT INTO runClaim (jobId, srcFs, dstFs, bisync, title, ownerPid, "
                                                       "ownerMark, ownerToken, server, rcloneJobId, claimedAt) "
                                                       "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                                        {wanted.jobId, wanted.srcFs, wanted.dstFs, wanted.bisync ? 1 : 0, wanted.title,
                                         me.pid, me.mark, me.token, QString(), qint64(-1), now})
                               .lastInsertId;
    }
    return decision;
}

// Frees a claim in the way of runs: it goes, or, while its run of the history has no end
// written, it stays as the run's record, in the way of no run (its places and job cleared).
QCoro::Task<void> release(RunRecord record)
{
    auto freeing = Database::perform([record](SqliteConnection& connection) {
        if (record.historyId > 0)
            connection.execute(QStringLiteral("UPDATE runClaim SET jobId = -1, srcFs = '', dstFs = '', bisync = 0 "
                                              "WHERE id = ? AND rcloneJobId = ?"),
                               {record.claimId, record.rcloneJobId});
        else
            connection.execute(QStringLiteral("DELETE FROM runClaim WHERE id = ? AND rcloneJobId = ?"),
                               {record.claimId, record.rcloneJobId});
    });
    co_await std::move(freeing);
}

// Records a run's rclone job in its claim `claimId` (none: -1) and writes its history row,
// when it has one, in one transaction: the row's id, or -1.
QCoro::Task<qint64> recordStart(qint64 claimId, JobRunner::StartedRun started)
{
    auto recording = Database::transaction([claimId, started](SqliteConnection& connection) {
        const qint64 historyId = started.history ? History::insert(connection, *started.history) : qint64(-1);
        if (claimId > 0)
            connection.execute(QStringLiteral("UPDATE runClaim SET rcloneJobId = ?, server = ?, embedded = ?, historyId = ? "
                                              "WHERE id = ?"),
                               {started.rcloneJobId, started.server, started.embedded ? 1 : 0, historyId, claimId});
        return historyId;
    });
    co_return co_await std::move(recording);
}

// What a claimer that has gone adopts: nothing.
QCoro::Task<bool> nothingAdopted()
{
    co_return false;
}

// What a run is told once the claims are gone (the window is closing): it does not start.
QCoro::Task<std::optional<QString>> claimsGone()
{
    co_return AppLocalizations::of().otherRunsNotChecked();
}

} // namespace

RunClaims::Owner RunClaims::thisProcess()
{
    const qint64 pid = processidentity::currentPid();
    return Owner{pid, processidentity::startMark(pid), QUuid::createUuid().toString(QUuid::WithoutBraces)};
}

RunClaims::RunClaims(const ConnectionController& connections, Owner owner, QObject* parent)
    : QObject(parent), m_connections(connections), m_owner(std::move(owner))
{
}

// The runs still going keep their claims: their window has gone, rclone goes on with them,
// and the other windows follow them there.
RunClaims::~RunClaims() = default;

JobRunner::OtherWindowRuns RunClaims::forRunner()
{
    QPointer<RunClaims> self(this);
    JobRunner::OtherWindowRuns runs;
    runs.claim = [self](quint64 run, JobRunner::RunPlaces places) -> QCoro::Task<std::optional<QString>> {
        return self ? self->claim(run, std::move(places)) : claimsGone();
    };
    runs.started = [self](quint64 run, JobRunner::StartedRun started) -> QCoro::Task<qint64> {
        return self ? self->started(run, std::move(started)) : recordStart(-1, std::move(started));
    };
    runs.ended = [self](quint64 run) {
        if (self)
            self->ended(run);
    };
    runs.inTheWay = [self](JobRunner::RunPlaces places) -> QCoro::Task<std::optional<QString>> {
        return self ? self->inTheWay(std::move(places)) : claimsGone();
    };
    runs.adopt = [self](quint64 run, RunRecord record) -> QCoro::Task<bool> {
        return self ? self->adopt(run, std::move(record)) : nothingAdopted();
    };
    return runs;
}

JobRunner::RunPlaces RunClaims::fingerprinted(JobRunner::RunPlaces places)
{
    places.srcFs = fingerprint(places.srcFs);
    places.dstFs = fingerprint(places.dstFs);
    places.title = places.title.left(kMaxTitleLength);
    return places;
}

QCoro::Task<std::optional<QString>> RunClaims::claim(quint64 run, JobRunner::RunPlaces places)
{
    return judge(run, std::move(places));
}

QCoro::Task<std::optional<QString>> RunClaims::inTheWay(JobRunner::RunPlaces places)
{
    return judge(std::nullopt, std::move(places));
}

QCoro::Task<std::optional<QString>> RunClaims::judge(std::optional<quint64> run, JobRunner::RunPlaces places)
{
    QPointer<RunClaims> self(this);
    const JobRunner::RunPlaces wanted = fingerprinted(std::move(places));
    const Owner me = m_owner;
    const bool claiming = run.has_value();
    for (int round = 1;; ++round) {
        Decision decision;
        try {
            const qint64 now = QDateTime::currentMSecsSinceEpoch();
            auto deciding = Database::transaction(
                [me, wanted, claiming, now](SqliteConnection& connection) { return decide(connection, me, wanted, claiming, now); });
            decision = co_await std::move(deciding);
        } catch (...) {
            appLogError(QStringLiteral("The runs of the other windows could not be read: ")
                        + exceptionText(std::current_exception()));
            co_return AppLocalizations::of().otherRunsNotChecked();
        }
        if (decision.blockers.isEmpty()) {
            if (self && claiming)
                m_rows.insert(*run, decision.claimed);
            co_return std::nullopt;
        }
        const QString reason = AppLocalizations::of().runOfAnotherWindowInTheWay(decision.blockers.first().title);
        if (round == kRounds || !self)
            co_return reason;
        // Each claim in the way, followed to rclone's job where the selected server runs it.
        const ConnectionInfoPtr selected = API::selectedConnection();
        QList<Blocker> freed;
        QList<qint64> endedOnSelected;
        for (const Blocker& blocker : std::as_const(decision.blockers)) {
            const RunRecord& record = blocker.record;
            std::optional<bool> ended;
            const bool onSelected = selected && ConnectionController::sameAddress(selected->remoteAddress, record.server);
            if (record.rcloneJobId > 0 && onSelected) {
                auto asking = API::jobEndedAt(selected, record.rcloneJobId, kFollowWait);
                ended = co_await std::move(asking);
                if (!self)
                    co_return reason;
            } else if (record.rcloneJobId > 0 && serverGone(record, m_connections)) {
                // The rclone that ran it has ended (an embedded rclone started again elsewhere).
                ended = true;
            }
            if (ended.value_or(!record.ownerRuns))
                freed.append(blocker);
            if (ended.value_or(false) && onSelected && record.historyId > 0)
                endedOnSelected.append(record.claimId);
        }
        if (freed.isEmpty())
            co_return reason;
        for (const Blocker& blocker : std::as_const(freed)) {
            appLogInfo(QStringLiteral("The claim of the run of \"%1\" is freed: %2")
                           .arg(blocker.title, blocker.record.ownerRuns ? QStringLiteral("its rclone job has ended")
                                                                        : QStringLiteral("its window has ended")));
            try {
                if (endedOnSelected.contains(blocker.record.claimId)) {
                    // rclone has said the job ended: the run's row gets rclone's end with it.
                    auto ending = openruns::endRecordedRun(blocker.record, selected);
                    co_await std::move(ending);
                } else {
                    auto freeing = release(blocker.record);
                    co_await std::move(freeing);
                }
            } catch (...) {
                appLogError(QStringLiteral("A claim could not be freed: ") + exceptionText(std::current_exception()));
                co_return reason;
            }
        }
        if (!self)
            co_return reason;
    }
}

QCoro::Task<qint64> RunClaims::started(quint64 run, JobRunner::StartedRun started)
{
    return recordStart(m_rows.value(run, -1), std::move(started));
}

void RunClaims::ended(quint64 run)
{
    const auto row = m_rows.constFind(run);
    if (row == m_rows.constEnd())
        return;
    const qint64 id = *row;
    m_rows.erase(row);
    runDetached(Database::perform([id](SqliteConnection& connection) {
                    connection.execute(QStringLiteral("DELETE FROM runClaim WHERE id = ?"), {id});
                }),
                QStringLiteral("Ending the claim of a run"));
}

QCoro::Task<bool> RunClaims::adopt(quint64 run, RunRecord record)
{
    QPointer<RunClaims> self(this);
    const Owner me = m_owner;
    auto taking = Database::perform([me, record](SqliteConnection& connection) {
        return connection
                   .execute(QStringLiteral("UPDATE runClaim SET ownerPid = ?, ownerMark = ?, ownerToken = ? "
                                           "WHERE id = ? AND ownerPid = ? AND ownerMark = ? AND ownerToken = ?"),
                            {me.pid, me.mark, me.token, record.claimId, record.owner.pid, record.owner.mark,
                             record.owner.token})
                   .changes
               == 1;
    });
    const bool taken = co_await std::move(taking);
    if (!self)
        co_return false;
    if (taken)
        m_rows.insert(run, record.claimId);
    co_return taken;
}

QCoro::Task<QList<RunRecord>> RunClaims::records()
{
    return Database::perform([](SqliteConnection& connection) {
        OwnerCheck owners;
        QList<RunRecord> records;
        const QList<QVariantMap> rows = connection.query(QStringLiteral("SELECT ") + kRecordColumns
                                                         + QStringLiteral(" FROM runClaim WHERE historyId > 0 ORDER BY id"));
        for (const QVariantMap& row : rows)
            records.append(recordOf(row, owners));
        return records;
    });
}

QCoro::Task<void> RunClaims::writeEnd(qint64 claimId, History end)
{
    return Database::transaction([claimId, end](SqliteConnection& connection) {
        History::updateWhileRunning(connection, end);
        connection.execute(QStringLiteral("DELETE FROM runClaim WHERE id = ?"), {claimId});
    });
}

QCoro::Task<void> RunClaims::forget(qint64 claimId)
{
    return Database::perform([claimId](SqliteConnection& connection) {
        connection.execute(QStringLiteral("DELETE FROM runClaim WHERE id = ?"), {claimId});
    });
}

QCoro::Task<void> RunClaims::recordOrphan(RunRecord record)
{
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    return Database::perform([record, now](SqliteConnection& connection) {
        connection.execute(QStringLiteral("INSERT INTO runClaim (jobId, srcFs, dstFs, bisync, title, ownerPid, ownerMark, "
                                          "ownerToken, server, rcloneJobId, claimedAt, historyId, embedded) "
                                          "SELECT -1, '', '', 0, '', 0, '', '', ?, ?, ?, ?, ? "
                                          "WHERE NOT EXISTS (SELECT 1 FROM runClaim WHERE historyId = ?)"),
                           {record.server, record.rcloneJobId, now, record.historyId, record.embedded ? 1 : 0,
                            record.historyId});
    });
}
