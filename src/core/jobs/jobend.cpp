/*
 * Reduces whatever is known about a job's end to one verdict: success, or failure with a single
 * text. fromStatus judges a direct status answer and hands over to rcloneGone when a failure
 * coincides with rclone's own ending. fromStats works from what is left of a job, its counters and
 * file list, and gives nothing when these prove neither outcome.
 */
#include "jobs/jobend.h"

#include "l10n/applocalizations.h"

namespace {

QString endingText(RcloneEnding ending)
{
    const AppLocalizations& texts = AppLocalizations::of();
    switch (ending) {
    case RcloneEnding::restart: return texts.rcloneRestartedDuringJob();
    case RcloneEnding::quit: return texts.appEndedDuringJob();
    case RcloneEnding::none: break;
    }
    // Reached for none: nobody ended rclone on purpose, so the text says that it stopped.
    return texts.rcloneStoppedDuringJob();
}

// rclone's stats group starts with the job, a moment before the run's row is written; one
// that began later than this after the row is another job's.
constexpr std::chrono::seconds kGroupStartSlack{60};

} // namespace

JobEnd JobEnd::fromStatus(const JobStatus& status, RcloneEnding ending)
{
    if (status.finished().value_or(false) && status.success().value_or(false))
        return JobEnd(true, QString(), false);
    if (ending != RcloneEnding::none)
        return rcloneGone(ending);
    const QString error = status.error().value_or(QString());
    return JobEnd(false, error.isEmpty() ? QStringLiteral("Error") : error, false);
}

std::optional<JobEnd> JobEnd::fromStats(const StatsItem& stats, const QList<TransferredItem>& transferred,
                                        std::chrono::milliseconds sinceStart)
{
    const std::chrono::duration<double> age(stats.elapsedTime().value_or(0.0));
    // With 100 s elapsed in the group, a run begun 170 s ago is refused (160 < 170), while one
    // begun 155 s ago is accepted.
    if (age + kGroupStartSlack < sinceStart)
        return std::nullopt;
    // Walked from the back, so the last listed file that carries an error gives the text.
    for (auto file = transferred.crbegin(); file != transferred.crend(); ++file) {
        if (const QString error = file->error().value_or(QString()); !error.isEmpty())
            return JobEnd(false, error, false);
    }
    if (stats.errors().value_or(0) > 0 || stats.fatalError().value_or(false)) {
        const QString error = stats.lastError().value_or(QString());
        return JobEnd(false, error.isEmpty() ? QStringLiteral("Error") : error, false);
    }
    const qint64 work = stats.bytes().value_or(0) + stats.transfers().value_or(0) + stats.checks().value_or(0)
                        + stats.deletes().value_or(0) + stats.deletedDirs().value_or(0) + stats.renames().value_or(0)
                        + stats.serverSideCopies().value_or(0) + stats.serverSideMoves().value_or(0);
    // Reached only without any error, so empty counters and an empty list leave success unproven.
    if (work <= 0 && transferred.isEmpty())
        return std::nullopt;
    return JobEnd(true, QString(), false);
}

JobEnd JobEnd::rcloneGone(RcloneEnding ending)
{
    return JobEnd(false, endingText(ending), true);
}

QString JobEnd::failureDetails() const
{
    return QStringLiteral("Failure detail: ") + m_message;
}

bool JobEnd::isStopText(const QString& error)
{
    return error.trimmed().compare(QLatin1String("context canceled"), Qt::CaseInsensitive) == 0;
}
