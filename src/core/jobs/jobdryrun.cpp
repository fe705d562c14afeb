/*
 * Previews what a job would change by having rclone dry-run its command for the job and then its
 * children, and by reading the log that comes back. start() launches the coroutine run(), which
 * awaits dryRunSingleJob for one destination after another; that step builds a setup, turns it
 * into options, checks the mounts, sends the command and parses the reply. The object may be
 * destroyed or cancelled during an await, so the steps test `self` before touching members again.
 * fail() also sets m_cancelled, which is what limits a run to one failed() and keeps finished()
 * from following it.
 */
#include "jobs/jobdryrun.h"

#include "jobs/jobgrouptype.h"
#include "jobs/joblimits.h"
#include "jobs/jobrunner.h"
#include "rclone/api.h"
#include "remotes/fetchremotelist.h"
#include "telemetry/usagedatacollector.h"
#include "util/applog.h"
#include "util/detachedtask.h"
#include "util/exceptiontext.h"
#include "util/global.h"
#include "util/remotepath.h"
#include "util/storedjson.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QRegularExpression>

#include <cmath>
#include <limits>

namespace {

// Readers of one document key: a missing key keeps `into`; a value of another kind is named
// in `wrong`.
void readInt(const QJsonObject& object, const char* key, int& into, QStringList& wrong)
{
    const QJsonValue value = object.value(QLatin1String(key));
    if (value.isUndefined())
        return;
    const double number = value.toDouble();
    if (!value.isDouble() || number != std::floor(number) || number < std::numeric_limits<int>::min()
        || number > std::numeric_limits<int>::max()) {
        wrong.append(QLatin1String(key));
        return;
    }
    into = int(number);
}

// Takes JSON true and false alone: 1 or "true" is named in `wrong` and `into` keeps its value.
void readBool(const QJsonObject& object, const char* key, bool& into, QStringList& wrong)
{
    const QJsonValue value = object.value(QLatin1String(key));
    if (value.isUndefined())
        return;
    if (!value.isBool()) {
        wrong.append(QLatin1String(key));
        return;
    }
    into = value.toBool();
}

// A limit: present while its switch is on and it holds a value.
void readLimit(const QJsonObject& object, const char* key, const char* enabledKey, std::optional<QString>& into,
               QStringList& wrong)
{
    // Starts as off, so a limit whose switch is missing is dropped.
    bool enabled = false;
    readBool(object, enabledKey, enabled, wrong);
    const QJsonValue value = object.value(QLatin1String(key));
    if (value.isUndefined())
        return;
    // The kind is checked whatever the switch says: a number stored as the limit is reported even
    // while the limit is off.
    if (!value.isString()) {
        wrong.append(QLatin1String(key));
        return;
    }
    if (enabled && !value.toString().isEmpty())
        into = value.toString();
}

// A missing key or a value that is not a number counts as 0. Counts pass through a double, which
// is exact up to 2^53.
qint64 count(const QJsonObject& object, const char* key)
{
    return qint64(object.value(QLatin1String(key)).toDouble(0));
}

} // namespace

// The usage collector and the remote list are held as references, so both have to outlive this
// object.
JobDryRun::JobDryRun(Job job, QList<Job> childJobs, ViewHandle ref, UsageDataCollector& usage,
                     const FetchRemoteList& remotes, JobRunner::UnmountedMountCheck unmountedMount, QObject* parent)
    : QObject(parent),
      m_job(std::move(job)),
      m_childJobs(std::move(childJobs)),
      m_ref(std::move(ref)),
      m_usage(usage),
      m_remotes(remotes),
      m_unmountedMount(std::move(unmountedMount))
{
}

JobDryRun::~JobDryRun() = default;

// The flag is never reset, so an object serves for one run. A QCoro task runs at once up to its
// first suspension, so a job whose document is refused can emit failed() before start() returns;
// connect to the signals first.
void JobDryRun::start()
{
    if (m_started)
        return;
    m_started = true;
    runDetached(run(), QStringLiteral("The dry run"));
}

// Sets the flag and nothing else: the request under way is not aborted here, and its reply is
// dropped when the waiting step resumes and sees the flag.
void JobDryRun::cancel()
{
    m_cancelled = true;
}

// m_cancelled doubles as the mark of an ended run, so isCancelled() is true after a failure as
// well. It is set before the signal, so a slot already sees the run as ended and a further fail()
// emits nothing.
void JobDryRun::fail(DryRunFailure failure)
{
    if (m_cancelled)
        return;
    m_cancelled = true;
    Q_EMIT failed(failure);
}

std::optional<DryRunSetup> JobDryRun::prepareSyncSetup(const Job& job, QString* error)
{
    DryRunSetup setup;
    setup.srcFs = remotepath::makeFsString(job.srcRemote.valueOr(QString()), job.srcPath.valueOr(QString())).text;
    setup.dstFs = remotepath::makeFsString(job.dstRemote.valueOr(QString()), job.dstPath.valueOr(QString())).text;
    const qint64 type = job.type.valueOr(0);
    // A type that is neither copy nor bisync leaves both flags off and is sent as a one-way sync.
    setup.isCopy = type == JobRunner::kTypeCopy;
    setup.isBisync = type == JobRunner::kTypeBisync;
    const QString document = job.configJson.valueOr(QString());
    // A blank document is not an error. The settings are then those of DryRunSetup, which differ
    // from JobConfig's: 1 retry rather than 3, and empty folders off rather than on.
    if (document.trimmed().isEmpty())
        return setup;
    auto fail = [error](const QString& text) -> std::optional<DryRunSetup> {
        if (error)
            *error = text;
        return std::nullopt;
    };
    QString parseError;
    const std::optional<QJsonObject> parsed = storedjson::parseObject(document.toUtf8(), &parseError);
    if (!parsed)
        return fail(QStringLiteral("the job configuration cannot be read: ") + parseError);
    const QJsonObject& object = *parsed;
    // Wrong keys are collected over the whole document, so one error names them together. Where
    // JobConfig::fromJson falls back to a default, a single unusable value here refuses the setup.
    QStringList wrong;
    readBool(object, "createEmptyDir", setup.createEmptyDir, wrong);
    readInt(object, "transfers", setup.transfers, wrong);
    readInt(object, "multiThreadStreams", setup.multiThreadStreams, wrong);
    readInt(object, "numEqualityCheckers", setup.checkers, wrong);
    readInt(object, "retries", setup.retries, wrong);
    readBool(object, "resyncEnabled", setup.resync, wrong);
    readBool(object, "checkSumEnabled", setup.checkSum, wrong);
    readBool(object, "forceSync", setup.forceSync, wrong);
    const QJsonValue rules = object.value(QStringLiteral("excludeRulesEnabled"));
    if (!rules.isUndefined()) {
        // toArray gives an empty array for a value of another kind, so the loop is skipped and
        // `ok` stays false. A rule that is not a string adds an empty text, but the setup is then
        // discarded through `wrong`.
        bool ok = rules.isArray();
        for (const QJsonValue& rule : rules.toArray()) {
            ok = ok && rule.isString();
            setup.excludeRules.append(rule.toString());
        }
        if (!ok)
            wrong.append(QStringLiteral("excludeRulesEnabled"));
    }
    readLimit(object, "maxAge", "maxAgeEnabled", setup.maxAge, wrong);
    readLimit(object, "maxDepth", "maxDepthEnabled", setup.maxDepth, wrong);
    readLimit(object, "maxSize", "maxSizeEnabled", setup.maxSize, wrong);
    if (!wrong.isEmpty())
        return fail(QStringLiteral("job configuration values of the wrong kind: ") + wrong.join(QStringLiteral(", ")));
    return setup;
}

std::optional<SyncOptions> JobDryRun::commandOptions(const DryRunSetup& setup, bool bisyncEmptyDirs, QString* error)
{
    SyncOptions options;
    options.transfers = setup.transfers;
    options.multiThreadStreams = setup.multiThreadStreams;
    options.checkers = setup.checkers;
    options.retries = setup.retries;
    options.checkSum = setup.checkSum;
    options.force = setup.forceSync;
    options.resync = setup.resync;
    // Copy and sync follow the setting alone. For bisync it also takes `bisyncEmptyDirs`: setting
    // on, bisync, false gives no flag.
    options.createEmptySrcDirs = setup.createEmptyDir && (!setup.isBisync || bisyncEmptyDirs);
    options.excludeRule = setup.excludeRules;
    // The sense is inverted here: a returned value is the reason for refusal, and none means the
    // limits were applied to `options`.
    if (const std::optional<QString> refusal = joblimits::apply(options, setup.maxAge, setup.maxDepth, setup.maxSize)) {
        if (error)
            *error = *refusal;
        return std::nullopt;
    }
    return options;
}

DryRunResult JobDryRun::collectDryRunResult(const QString& text)
{
    DryRunResult result;
    // The reply is a run of separate JSON objects rather than one document, so it is split and
    // parsed piece by piece.
    for (const QString& piece : extractJsonStrings(text)) {
        if (piece.trimmed().isEmpty())
            continue;
        QJsonParseError parseError;
        const QJsonDocument document = QJsonDocument::fromJson(piece.toUtf8(), &parseError);
        // An unreadable piece marks the result but does not stop the reading, so messages from
        // later entries can still explain the failure.
        if (parseError.error != QJsonParseError::NoError || !document.isObject()) {
            result.error = true;
            continue;
        }
        const QJsonObject entry = document.object();
        if (entry.contains(QStringLiteral("level"))) {
            const QJsonValue message = entry.value(QStringLiteral("msg"));
            if (!message.isUndefined()) {
                const QString text = message.isString() ? message.toString() : message.toVariant().toString();
                result.messages.append(text);
                // An entry for object "a.txt" with message "Skipped copy" gives "a.txt:Skipped
                // copy"; without an object the text begins with the colon.
                result.logDetails.append(entry.value(QStringLiteral("object")).toString() + u':' + text);
            }
            if (entry.value(QStringLiteral("level")).toString() == QLatin1String("error"))
                result.error = true;
        }
        if (entry.contains(QStringLiteral("stats"))) {
            const QJsonObject stats = entry.value(QStringLiteral("stats")).toObject();
            // Assigned, not added: rclone's statistics are running totals, so adding would count a
            // file again with each print. With two entries of 3 and then 5 transfers the result is
            // 5.
            result.bytes = count(stats, "bytes");
            result.transfers = count(stats, "transfers");
            result.totalFiles = count(stats, "totalTransfers");
            result.deletedDirs = count(stats, "deletedDirs");
            result.deletes = count(stats, "deletes");
            result.totalChecks = count(stats, "totalChecks");
            result.elapsedTime = stats.value(QStringLiteral("elapsedTime")).toDouble(0);
        }
    }
    return result;
}

bool JobDryRun::bisyncKnowsCreateEmptySrcDirs(const QString& rcloneVersion)
{
    // bisync took the flag with rclone 1.64.
    static const QRegularExpression version(QStringLiteral("^v?(\\d+)\\.(\\d+)"));
    const QRegularExpressionMatch match = version.match(rcloneVersion.trimmed());
    if (!match.hasMatch())
        return false;
    const int major = match.captured(1).toInt();
    const int minor = match.captured(2).toInt();
    // Compared as numbers because text order would mislead: 1.9 gives minor 9, below 64, so the
    // answer is false, while 1.64 and 2.0 give true.
    return major > 1 || (major == 1 && minor >= 64);
}

QCoro::Task<bool> JobDryRun::bisyncEmptyDirsSupported()
{
    // The answer is kept, a negative one too, so further bisync children do not probe the server
    // again. A missing connection gives false without being remembered.
    if (m_bisyncEmptyDirs)
        co_return *m_bisyncEmptyDirs;
    QPointer<JobDryRun> self(this);
    ConnectionInfoPtr connection = API::selectedConnection();
    if (!connection)
        co_return false;
    QString version = connection->rcloneVersion;
    if (!bisyncKnowsCreateEmptySrcDirs(version)) {
        // Not probed yet (or probed before a restart): ask the server itself.
        auto probe = API::getVersion(connection);
        co_await std::move(probe);
        if (!self)
            co_return false;
        // The awaited call's own result is not used; the version is read again from the
        // connection, and if it still names none the flag is left out.
        version = connection->rcloneVersion;
    }
    m_bisyncEmptyDirs = bisyncKnowsCreateEmptySrcDirs(version);
    co_return *m_bisyncEmptyDirs;
}

// Gives true when a result was added. On false the run is over: fail() has been called, it was
// cancelled, or the object is gone, so run() has nothing more to report. The job is taken by
// value, so the coroutine keeps its own copy across the awaits.
QCoro::Task<bool> JobDryRun::dryRunSingleJob(Job job)
{
    QPointer<JobDryRun> self(this);
    try {
        QString error;
        const std::optional<DryRunSetup> setup = prepareSyncSetup(job, &error);
        if (!setup) {
            fail({{}, error});
            co_return false;
        }
        bool bisyncEmptyDirs = false;
        // The version matters just for bisync with empty folders; other jobs save the question,
        // and commandOptions ignores the value for them.
        if (setup->isBisync && setup->createEmptyDir) {
            auto supported = bisyncEmptyDirsSupported();
            bisyncEmptyDirs = co_await std::move(supported);
            // `self` has to be tested first: reading m_cancelled on a destroyed object would be
            // undefined.
            if (!self || m_cancelled)
                co_return false;
        }
        const std::optional<SyncOptions> options = commandOptions(*setup, bisyncEmptyDirs, &error);
        if (!options) {
            fail({{}, error});
            co_return false;
        }
        if (m_unmountedMount) {
            // A saved mount point that is not mounted is an empty folder: the preview would
            // list every file of the destination as deleted, where the run itself is refused.
            auto mountCheck = m_unmountedMount({setup->srcFs, setup->dstFs});
            const std::optional<QString> refusal = co_await std::move(mountCheck);
            if (!self || m_cancelled)
                co_return false;
            if (refusal) {
                fail({{}, *refusal});
                co_return false;
            }
        }
        auto configPathRequest = API::getConfigPath();
        const QString configPath = co_await std::move(configPathRequest);
        if (!self || m_cancelled)
            co_return false;

        CommandOutcome outcome;
        if (setup->isCopy) {
            auto request = API::runCopyCommandOutcome(setup->srcFs, setup->dstFs, m_ref, *options, configPath);
            outcome = co_await std::move(request);
        } else {
            auto request = API::runSyncCommandOutcome(setup->srcFs, setup->dstFs, JobGroupType::sync, m_ref, *options,
                                                      setup->isBisync, configPath);
            outcome = co_await std::move(request);
        }
        if (!self || m_cancelled)
            co_return false;

        // Added once the reply is in but before it is judged. If the second destination fails on
        // its reply, m_setups holds 2 entries and m_results 1.
        m_setups.append(*setup);
        if (outcome.error && outcome.output.trimmed().isEmpty()) {
            // No log to read: the request itself failed, which is no run without changes.
            fail({{}, *outcome.error});
            co_return false;
        }
        DryRunResult result = collectDryRunResult(outcome.output.trimmed());
        if (outcome.error) {
            // rclone's error object ended the log: the run failed, and why is its last message.
            result.error = true;
            // The log may already carry this text as an entry, and the user should not see it
            // twice.
            if (!result.messages.contains(*outcome.error))
                result.messages.append(*outcome.error);
        }
        // An error entry in the log fails the destination even when the command itself reported
        // none. The log's messages are preferred; the fixed text serves when there are none to
        // show.
        if (result.error) {
            if (result.messages.isEmpty())
                fail({{}, QStringLiteral("rclone's reply to the dry run could not be read")});
            else
                fail({result.messages, std::nullopt});
            co_return false;
        }
        m_results.append(result);
        co_return true;
    } catch (...) {
        const QString text = exceptionText(std::current_exception());
        // Logged even if the object is gone, since this needs no member; fail() does.
        appLogError(QStringLiteral("The dry run failed: ") + text);
        if (self)
            fail({{}, text});
    }
    co_return false;
}

QCoro::Task<void> JobDryRun::run()
{
    QPointer<JobDryRun> self(this);
    // Detached, so the preview neither waits for the usage event nor fails with it.
    runDetached(m_usage.logEvent(QStringLiteral("on_dry_run_sync"),
                                 UsageParameters{{QStringLiteral("src"),
                                                  m_remotes.getRemoteType(m_job.srcRemote.valueOr(QString()))
                                                      .value_or(QString())},
                                                 {QStringLiteral("dst"),
                                                  m_remotes.getRemoteType(m_job.dstRemote.valueOr(QString()))
                                                      .value_or(QString())},
                                                 {QStringLiteral("1_to_n"), !m_childJobs.isEmpty()}}),
                QStringLiteral("Logging a dry run"));
    m_setups.clear();
    m_results.clear();
    // The list lives in the coroutine's frame, not in the object, so the loop's reference stays
    // valid if the object is destroyed during an await. The job itself comes before its children.
    QList<Job> jobs{m_job};
    jobs.append(m_childJobs);
    for (const Job& job : std::as_const(jobs)) {
        auto step = dryRunSingleJob(job);
        const bool done = co_await std::move(step);
        // The first destination without success ends the loop: with three jobs and the second
        // failing, the third is not started and finished() is not emitted.
        if (!self || m_cancelled || !done)
            co_return;
    }
    // Set before the signal, so a slot that asks isFinished() gets true.
    m_finished = true;
    Q_EMIT finished();
}
