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
    return texts.rcloneStoppedDuringJob();
}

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
