/*
 * Keeps a list of the runs claimed by secondary windows and decides whether a new run may start
 * beside them. A secondary window sends its claim through the channel, and onRequest decodes it,
 * looks for an overlap and either records it or refuses it. Later notices attach the rclone job id
 * or remove the claim. When a client goes away, its claims with a known job are polled until that
 * job finishes. Places are compared as fingerprints, so both sides of a comparison have to be
 * hashed first.
 */
#include "jobs/windowrunregistry.h"

#include "connections/commclient.h"
#include "connections/commserver.h"
#include "l10n/applocalizations.h"
#include "rclone/api.h"
#include "rclone/jobstatus.h"
#include "util/applog.h"
#include "util/detachedtask.h"

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>

#include <qcoro/qcorotimer.h>

namespace {

const QString kClaimKind = QStringLiteral("run_claim");
const QString kStartedKind = QStringLiteral("run_started");
const QString kEndedKind = QStringLiteral("run_ended");
const QString kGranted = QStringLiteral("granted");
const QString kRefusedPrefix = QStringLiteral("refused:");

// Equal strings give equal hashes and nothing else is preserved, so two spellings of one folder
// count as different places.
QString fingerprint(const QString& place)
{
    return QString::fromLatin1(QCryptographicHash::hash(place.toUtf8(), QCryptographicHash::Sha256).toHex());
}

// Base64 keeps the text to plain ASCII, whatever characters a title holds.
QString encodeText(const QString& text)
{
    return QString::fromLatin1(text.toUtf8().toBase64());
}

// Strict decoding: a character outside the base64 alphabet gives no value instead of being
// skipped, so damaged text is recognised.
std::optional<QString> decodeText(const QString& encoded)
{
    const auto decoded = QByteArray::fromBase64Encoding(encoded.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    return QString::fromUtf8(*decoded);
}

// Wraps a result that is already known in a task, so the main window's claim has the same form as
// one that waits for a reply.
QCoro::Task<std::optional<QString>> answered(std::optional<QString> reason)
{
    co_return reason;
}

// The reason a run may not start, for the title of the run in its way.
std::optional<QString> reasonFor(const std::optional<QString>& title)
{
    if (!title)
        return std::nullopt;
    return AppLocalizations::of().runOfAnotherWindowInTheWay(*title);
}

// A secondary window asks the main window about one of its runs.
QCoro::Task<std::optional<QString>> claimThrough(QPointer<CommClient> channel, quint64 run,
                                                 JobRunner::RunPlaces places)
{
    // Each path that brings no clear grant returns a reason, and a reason stops the run; only the
    // exact granted reply returns none.
    if (!channel)
        co_return AppLocalizations::of().otherWindowsNotAsked();
    auto asking = channel->request(kClaimKind, WindowRunRegistry::encodeClaim(run, places),
                                   WindowRunRegistry::kClaimTimeout);
    const CommReply reply = co_await std::move(asking);
    if (!reply.ok()) {
        appLogWarning(QStringLiteral("The runs of the other windows could not be asked about: ") + reply.error());
        co_return AppLocalizations::of().otherWindowsNotAsked();
    }
    if (reply.message() == kGranted)
        co_return std::nullopt;
    if (reply.message().startsWith(kRefusedPrefix)) {
        // A refusal whose title cannot be decoded falls through to the unknown answer below and
        // still refuses the run.
        if (const std::optional<QString> title = decodeText(reply.message().mid(kRefusedPrefix.size())))
            co_return AppLocalizations::of().runOfAnotherWindowInTheWay(*title);
    }
    appLogWarning(QStringLiteral("The main window gave an unknown answer about the runs of the other windows"));
    co_return AppLocalizations::of().otherWindowsNotAsked();
}

} // namespace

WindowRunRegistry::WindowRunRegistry(CommServer& server, const JobRunner& runner, QObject* parent)
    : QObject(parent), m_server(server), m_runner(runner)
{
    connect(&server, &CommServer::requestReceived, this, &WindowRunRegistry::onRequest);
    connect(&server, &CommServer::noticeReceived, this, &WindowRunRegistry::onNotice);
    connect(&server, &CommServer::clientRemoved, this, &WindowRunRegistry::onClientRemoved);
}

WindowRunRegistry::~WindowRunRegistry() = default;

JobRunner::OtherWindowRuns WindowRunRegistry::mainWindowRuns()
{
    // The callbacks may be called after the registry is gone; the guarded pointer then makes them
    // report nothing in the way.
    QPointer<WindowRunRegistry> self(this);
    JobRunner::OtherWindowRuns runs;
    // Nothing is recorded here: the main window's own runs are read from the runner when another
    // window's claim is judged.
    runs.claim = [self](quint64, JobRunner::RunPlaces places) {
        return answered(reasonFor(self ? self->inTheWay(places) : std::nullopt));
    };
    runs.inTheWay = [self](const JobRunner::RunPlaces& places) {
        return self ? self->inTheWay(places) : std::nullopt;
    };
    return runs;
}

JobRunner::OtherWindowRuns WindowRunRegistry::throughChannel(CommClient& client)
{
    QPointer<CommClient> channel(&client);
    JobRunner::OtherWindowRuns runs;
    runs.claim = [channel](quint64 run, JobRunner::RunPlaces places) {
        return claimThrough(channel, run, std::move(places));
    };
    // The message is the run number and the job id joined by a colon, for example "7:42", which
    // onNotice splits again.
    runs.started = [channel](quint64 run, qint64 rcloneJobId) {
        if (channel)
            channel->sendNotice(kStartedKind, QString::number(run) + u':' + QString::number(rcloneJobId));
    };
    runs.ended = [channel](quint64 run) {
        if (channel)
            channel->sendNotice(kEndedKind, QString::number(run));
    };
    return runs;
}

// The job id and the bisync flag stay as they are. Apply this once per value: hashing a
// fingerprint again gives a different string that matches nothing.
JobRunner::RunPlaces WindowRunRegistry::fingerprinted(JobRunner::RunPlaces places)
{
    places.srcFs = fingerprint(places.srcFs);
    places.dstFs = fingerprint(places.dstFs);
    places.title = places.title.left(kMaxTitleLength);
    return places;
}

QString WindowRunRegistry::encodeClaim(quint64 run, const JobRunner::RunPlaces& places)
{
    const JobRunner::RunPlaces sent = fingerprinted(places);
    QJsonObject object;
    // Numbers travel as decimal strings to keep all 64 bits. A JSON number read as a double is
    // exact only up to 2^53, so 9007199254740993 would come back as 9007199254740992.
    object.insert(QStringLiteral("run"), QString::number(run));
    object.insert(QStringLiteral("job"), QString::number(sent.jobId));
    object.insert(QStringLiteral("src"), sent.srcFs);
    object.insert(QStringLiteral("dst"), sent.dstFs);
    object.insert(QStringLiteral("bisync"), sent.bisync);
    object.insert(QStringLiteral("title"), sent.title);
    return encodeText(QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact)));
}

// Reverses encodeClaim step by step: base64, JSON, then the fields. The places it returns are
// still fingerprints and must not be hashed again.
std::optional<std::pair<quint64, JobRunner::RunPlaces>> WindowRunRegistry::decodeClaim(const QString& payload)
{
    const std::optional<QString> text = decodeText(payload);
    if (!text)
        return std::nullopt;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text->toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    const auto isText = [&object](const char* key) { return object.value(QLatin1String(key)).isString(); };
    // A missing key reads as an undefined value, which is neither a string nor a bool, so this
    // test rejects absent fields as well as wrong types.
    if (!isText("run") || !isText("job") || !isText("src") || !isText("dst") || !isText("title")
        || !object.value(QStringLiteral("bisync")).isBool())
        return std::nullopt;
    bool runOk = false;
    bool jobOk = false;
    const quint64 run = object.value(QStringLiteral("run")).toString().toULongLong(&runOk);
    JobRunner::RunPlaces places;
    places.jobId = object.value(QStringLiteral("job")).toString().toLongLong(&jobOk);
    if (!runOk || !jobOk)
        return std::nullopt;
    places.srcFs = object.value(QStringLiteral("src")).toString();
    places.dstFs = object.value(QStringLiteral("dst")).toString();
    places.bisync = object.value(QStringLiteral("bisync")).toBool();
    // The title is cut again because the sender's own cut is not relied on.
    places.title = object.value(QStringLiteral("title")).toString().left(kMaxTitleLength);
    return std::make_pair(run, places);
}

std::optional<QString> WindowRunRegistry::inTheWay(const JobRunner::RunPlaces& places, int exceptClient) const
{
    // The caller passes plain places while the stored claims hold fingerprints, so the input is
    // hashed before comparing.
    const JobRunner::RunPlaces wanted = fingerprinted(places);
    for (const Claim& claim : m_claims) {
        if (claim.client != exceptClient && JobRunner::runsOverlap(wanted, claim.places))
            return claim.places.title;
    }
    return std::nullopt;
}

// Unlike inTheWay, this expects places that are already fingerprinted, as decodeClaim returns
// them, and hashes only the runner's own. Claims of the asking client are left out; its own runner
// has to judge those.
std::optional<QString> WindowRunRegistry::claimInTheWay(int client, const JobRunner::RunPlaces& places) const
{
    for (const JobRunner::RunPlaces& own : m_runner.runningPlaces()) {
        if (JobRunner::runsOverlap(places, fingerprinted(own)))
            return own.title;
    }
    for (const Claim& claim : m_claims) {
        if (claim.client != client && JobRunner::runsOverlap(places, claim.places))
            return claim.places.title;
    }
    return std::nullopt;
}

void WindowRunRegistry::onRequest(int client, const QString& token, const QString& kind, const QString& payload)
{
    if (kind != kClaimKind)
        return;
    const auto claimed = decodeClaim(payload);
    if (!claimed) {
        appLogWarning(QStringLiteral("A window sent a run claim that cannot be read"));
        // The sender matches neither the grant nor the refusal prefix with this answer, so it
        // treats the run as refused.
        m_server.reply(client, token, QStringLiteral("invalid"));
        return;
    }
    const auto& [run, places] = *claimed;
    if (const std::optional<QString> title = claimInTheWay(client, places)) {
        appLogWarning(QStringLiteral("A run of \"%1\" in another window is refused: the run of \"%2\" on the same places "
                                     "has not ended")
                          .arg(places.title, *title));
        // The title may come from the main window's own run, which is not cut yet, hence the cut
        // before encoding.
        m_server.reply(client, token, kRefusedPrefix + encodeText(title->left(kMaxTitleLength)));
        return;
    }
    // The check and this append happen without a wait between them, so two windows claiming the
    // same places cannot both be granted.
    m_claims.append(Claim{client, run, places});
    m_server.reply(client, token, kGranted);
}

void WindowRunRegistry::onNotice(int client, const QString& kind, const QString& payload)
{
    if (kind == kStartedKind) {
        const QStringList parts = payload.split(u':');
        bool runOk = false;
        bool jobOk = false;
        const quint64 run = parts.value(0).toULongLong(&runOk);
        const qint64 rcloneJobId = parts.value(1).toLongLong(&jobOk);
        // "7:42" gives run 7 and job 42. "7" alone has one part and "7:42:1" has three, so both
        // are dropped, as is a job id of 0 or less, which would read as unknown.
        if (parts.size() != 2 || !runOk || !jobOk || rcloneJobId <= 0)
            return;
        for (Claim& claim : m_claims) {
            // Run numbers are matched together with the client, so the same number from two
            // windows names two separate claims.
            if (claim.client == client && claim.run == run)
                claim.rcloneJobId = rcloneJobId;
        }
    } else if (kind == kEndedKind) {
        bool runOk = false;
        const quint64 run = payload.toULongLong(&runOk);
        if (!runOk)
            return;
        m_claims.removeIf([client, run](const Claim& claim) { return claim.client == client && claim.run == run; });
    }
}

void WindowRunRegistry::onClientRemoved(int client)
{
    // If a client leaves with run 1 on job 42 and run 2 still at job id -1, run 2 is removed here
    // and run 1 is marked as orphaned below. Without a job id there would be nothing to ask rclone
    // about.
    m_claims.removeIf([client](const Claim& claim) { return claim.client == client && claim.rcloneJobId <= 0; });
    bool orphans = false;
    for (Claim& claim : m_claims) {
        if (claim.client == client) {
            claim.orphaned = true;
            orphans = true;
        }
    }
    // One loop serves the orphans of all departed windows; a loop already running picks up new
    // ones at its next round.
    if (orphans && !m_following)
        runDetached(followOrphans(), QStringLiteral("Following the runs of a window that went away"));
}

QCoro::Task<void> WindowRunRegistry::followOrphans()
{
    QPointer<WindowRunRegistry> self(this);
    m_following = true;
    for (;;) {
        co_await QCoro::sleepFor(m_followInterval);
        if (!self)
            co_return;
        // The ids are collected first because the claims can change during the waits below. A job
        // shared by several orphaned claims is asked about once per round.
        QList<qint64> jobs;
        for (const Claim& claim : std::as_const(m_claims)) {
            if (claim.orphaned && !jobs.contains(claim.rcloneJobId))
                jobs.append(claim.rcloneJobId);
        }
        if (jobs.isEmpty())
            break;
        for (const qint64 job : std::as_const(jobs)) {
            auto asking = API::getJobStatus(job);
            // An answer without a finished value counts as still running, so the claim is kept for
            // the next round.
            const JobStatus status = co_await std::move(asking);
            if (!self)
                co_return;
            // A job rclone no longer knows reads as finished as well.
            if (status.finished().value_or(false))
                m_claims.removeIf([job](const Claim& claim) { return claim.orphaned && claim.rcloneJobId == job; });
        }
    }
    // No wait lies between finding no orphans and clearing this flag, so a window leaving
    // afterwards starts a new loop.
    m_following = false;
}
