#include "jobs/runclaims.h"

#include "connections/connectioncontroller.h"
#include "db/database.h"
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
    qint64 id = -1;
    QString title;
    QString server;
    qint64 rcloneJobId = -1;
    bool ownerRuns = true;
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

// rclone's address as connections write it: with or without a closing "/".
QString serverKey(QString address)
{
    address = address.trimmed();
    while (address.endsWith(u'/'))
        address.chop(1);
    return address.toLower();
}

// Whether the rclone at `address` has ended: it runs on this machine, as the one answer to
// that question says (ConnectionController::runsOnThisMachine), and nothing takes
// connections at its address any more, on any address its host names ("localhost": both
// 127.0.0.1 and ::1). A server elsewhere, a tunnel to one included, is never judged gone here.
bool serverGone(const QString& address)
{
    ConnectionInfo::Fields fields;
    fields.remoteAddress = address;
    if (!ConnectionController::runsOnThisMachine(ConnectionInfo::create(fields)))
        return false;
    const QUrl url(address.trimmed());
    const int port = url.port(url.scheme() == QLatin1String("https") ? 443 : 80);
    const QList<QHostAddress> hosts = listenertrust::namedAddresses(url.host());
    return !hosts.isEmpty() && std::none_of(hosts.cbegin(), hosts.cend(),
                        [port](const QHostAddress& host) { return socketholders::accepting(host, port); });
}

// Looks for another claimer's claims in the way of a run on `wanted` (fingerprinted) and,
// when there are none and `claim` is set, records the claim. Claims that never got their
// rclone job are dropped once their owner has ended or kPendingLimit has passed. Runs in one
// transaction on the database worker.
Decision decide(SqliteConnection& connection, const RunClaims::Owner& me, const JobRunner::RunPlaces& wanted,
                bool claim, qint64 now)
{
    // Without a readable process table nobody can be told gone: every owner counts as running.
    const bool canTell = !processidentity::startMark(processidentity::currentPid()).isEmpty();
    QHash<QString, bool> running;
    auto ownerRuns = [&](qint64 pid, const QString& mark) {
        if (!canTell)
            return true;
        const QString owner = QString::number(pid) + u' ' + mark;
        const auto known = running.constFind(owner);
        if (known != running.constEnd())
            return *known;
        const bool runs = processidentity::runs(pid, mark);
        running.insert(owner, runs);
        return runs;
    };
    Decision decision;
    const QList<QVariantMap> rows = connection.query(
        QStringLiteral("SELECT id, jobId, srcFs, dstFs, bisync, title, ownerPid, ownerMark, ownerToken, server, "
                       "rcloneJobId, claimedAt FROM runClaim ORDER BY id"));
    for (const QVariantMap& row : rows) {
        const qint64 id = row.value(QStringLiteral("id")).toLongLong();
        const qint64 pid = row.value(QStringLiteral("ownerPid")).toLongLong();
        const QString mark = row.value(QStringLiteral("ownerMark")).toString();
        const QString token = row.value(QStringLiteral("ownerToken")).toString();
        const qint64 job = row.value(QStringLiteral("rcloneJobId")).toLongLong();
        const qint64 claimedAt = row.value(QStringLiteral("claimedAt")).toLongLong();
        if (token == me.token && pid == me.pid)
            continue;
        const bool runs = ownerRuns(pid, mark);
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
        decision.blockers.append(Blocker{id, row.value(QStringLiteral("title")).toString(),
                                         row.value(QStringLiteral("server")).toString(), job, runs});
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

RunClaims::RunClaims(Owner owner, QObject* parent) : QObject(parent), m_owner(std::move(owner)) {}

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
    runs.started = [self](quint64 run, qint64 rcloneJobId) {
        if (self)
            self->started(run, rcloneJobId);
    };
    runs.ended = [self](quint64 run) {
        if (self)
            self->ended(run);
    };
    runs.inTheWay = [self](JobRunner::RunPlaces places) -> QCoro::Task<std::optional<QString>> {
        return self ? self->inTheWay(std::move(places)) : claimsGone();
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
        for (const Blocker& blocker : std::as_const(decision.blockers)) {
            std::optional<bool> ended;
            if (blocker.rcloneJobId > 0 && selected && serverKey(selected->remoteAddress) == serverKey(blocker.server)) {
                auto asking = API::jobEndedAt(selected, blocker.rcloneJobId, kFollowWait);
                ended = co_await std::move(asking);
                if (!self)
                    co_return reason;
            } else if (blocker.rcloneJobId > 0 && serverGone(blocker.server)) {
                // The rclone that ran it has ended (an embedded rclone started again elsewhere).
                ended = true;
            }
            if (ended.value_or(!blocker.ownerRuns))
                freed.append(blocker);
        }
        if (freed.isEmpty())
            co_return reason;
        for (const Blocker& blocker : std::as_const(freed)) {
            appLogInfo(QStringLiteral("The claim of the run of \"%1\" is freed: %2")
                           .arg(blocker.title, blocker.ownerRuns ? QStringLiteral("its rclone job has ended")
                                                                 : QStringLiteral("its window has ended")));
            const qint64 id = blocker.id;
            const qint64 job = blocker.rcloneJobId;
            try {
                auto freeing = Database::perform([id, job](SqliteConnection& connection) {
                    connection.execute(QStringLiteral("DELETE FROM runClaim WHERE id = ? AND rcloneJobId = ?"), {id, job});
                });
                co_await std::move(freeing);
            } catch (...) {
                appLogError(QStringLiteral("A claim could not be freed: ") + exceptionText(std::current_exception()));
                co_return reason;
            }
        }
        if (!self)
            co_return reason;
    }
}

void RunClaims::started(quint64 run, qint64 rcloneJobId)
{
    const auto row = m_rows.constFind(run);
    if (row == m_rows.constEnd())
        return;
    const qint64 id = *row;
    const ConnectionInfoPtr selected = API::selectedConnection();
    const QString server = selected ? selected->remoteAddress : QString();
    runDetached(Database::perform([id, rcloneJobId, server](SqliteConnection& connection) {
                    connection.execute(QStringLiteral("UPDATE runClaim SET rcloneJobId = ?, server = ? WHERE id = ?"),
                                       {rcloneJobId, server, id});
                }),
                QStringLiteral("Recording the rclone job of a run"));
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
