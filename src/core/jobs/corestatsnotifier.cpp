/*
 * Fetches rclone's statistics for a job and passes each reply on to the published list, the job's
 * group and, on a first error, the user. A job has to be announced with addJob before coreStat
 * will ask for it. Requests and removals queue on one lock, while the expand methods edit the list
 * directly, without waiting.
 */
#include "jobs/corestatsnotifier.h"

#include "jobs/jobgroupmanager.h"
#include "l10n/applocalizations.h"
#include "rclone/api.h"
#include "util/applog.h"

#include <QPointer>

#include <stdexcept>

CoreStatsNotifier::CoreStatsNotifier(JobGroupManager& jobGroups, QObject* parent)
    : StateNotifier({}, parent), m_jobGroups(jobGroups)
{
}

void CoreStatsNotifier::addJob(int jobId)
{
    m_watchedJobs.insert(jobId);
}

QCoro::Task<void> CoreStatsNotifier::coreStat(int jobId)
{
    QPointer<CoreStatsNotifier> self(this);
    const std::shared_ptr<AsyncMutex> lock = m_lock;
    auto guard = co_await lock->lock();
    // Checked after the wait, since a removeJob ahead in the queue may have dropped the job;
    // fetching anyway would bring its entry back.
    if (!self || !m_watchedJobs.contains(jobId))
        co_return;
    try {
        auto request = API::coreStatsJob(jobId);
        const std::optional<StatsItem> reply = co_await std::move(request);
        if (!self)
            co_return;
        // A failed request carries no figure: the figures already received stay.
        if (!reply)
            co_return;
        const StatsItem& stats = *reply;

        // The list is read after the reply has arrived, so an entry expanded or collapsed during
        // the request keeps that choice.
        QList<JobStatsItemJobId> entries = state();
        auto entry = std::find_if(entries.begin(), entries.end(), [jobId](const auto& e) { return e.jobId == jobId; });
        if (entry != entries.end())
            *entry = JobStatsItemJobId{jobId, stats, entry->isExpanded};
        else
            entries.append(JobStatsItemJobId{jobId, stats, true});
        setState(std::move(entries));

        const QString id = QStringLiteral("job/%1").arg(jobId);
        auto lookup = m_jobGroups.getJobGroupInfo(id);
        const JobGroupInfoPtr group = co_await std::move(lookup);
        // The entry is already published here, so a job without a registered group still shows its
        // figures.
        if (!self || !group)
            co_return;
        group->updateStats(stats);
        reportFirstError(jobId, group, stats);
    } catch (const std::exception& error) {
        appLogDebug(QStringLiteral("Error fetching job status for job %1: %2").arg(jobId).arg(QString::fromUtf8(error.what())));
    }
}

void CoreStatsNotifier::reportFirstError(int jobId, const JobGroupInfoPtr& group, const StatsItem& stats)
{
    if (group->errorShown())
        return;
    // coreStat catches this and only logs it; the entry and the group have been updated by then.
    if (!stats.errors())
        throw std::runtime_error("the statistics carry no error count");
    if (*stats.errors() <= 0)
        return;
    // Marked before the signal goes out, so later replies with errors return at the top of this
    // method.
    group->setErrorShown(true);
    group->setLastError(stats.lastError().value_or(QStringLiteral("Error")));
    if (group->isCancelJob())
        Q_EMIT jobErrorMessage(QStringLiteral("Job %1 was canceled by user").arg(jobId), QStringLiteral("Job Canceled"));
    else
        Q_EMIT jobErrorMessage(AppLocalizations::of().jobError(jobId), QStringLiteral("Network Error"));
}

// Waiting for the lock lets a running coreStat finish first, so its entry is dropped here and
// cannot reappear afterwards.
QCoro::Task<void> CoreStatsNotifier::removeJob(int jobId)
{
    QPointer<CoreStatsNotifier> self(this);
    const std::shared_ptr<AsyncMutex> lock = m_lock;
    auto guard = co_await lock->lock();
    if (!self)
        co_return;
    m_watchedJobs.remove(jobId);
    QList<JobStatsItemJobId> entries = state();
    entries.removeIf([jobId](const JobStatsItemJobId& e) { return e.jobId == jobId; });
    setState(std::move(entries));
}

void CoreStatsNotifier::setExpanded(int jobId, bool (*expanded)(bool))
{
    QList<JobStatsItemJobId> entries = state();
    for (JobStatsItemJobId& entry : entries) {
        if (entry.jobId == jobId)
            entry.isExpanded = expanded(entry.isExpanded);
    }
    setState(std::move(entries));
}

void CoreStatsNotifier::toggleExpand(int jobId)
{
    setExpanded(jobId, [](bool current) { return !current; });
}

void CoreStatsNotifier::selectedTransferJobFilter(int jobId)
{
    setExpanded(jobId, [](bool) { return false; });
}
