/*
 * Answers the questions a connection dialog asks before saving, selecting or testing a connection.
 * The name checks are plain comparisons over the list passed in, while the two coroutines talk to
 * an rclone server and report the result as values. No state is kept between calls.
 */
#include "connections/connectionchecks.h"

#include "connections/embeddedrclonemanager.h"
#include "connections/rclonesettings.h"
#include "rclone/api.h"
#include "settings/preferences.h"
#include "util/applog.h"

#include <QPointer>

namespace connectionchecks {

bool isDuplicateDisplayName(const QString& displayName, const QList<ConnectionInfoPtr>& connections)
{
    for (const ConnectionInfoPtr& connection : connections) {
        appLogDebug(QStringLiteral("isDuplicateDisplayName displayName = ") + displayName);
        appLogDebug(QStringLiteral("isDuplicateDisplayName connectionInfo.displayName = ") + connection->displayName);
        if (connection->displayName == displayName)
            return true;
    }
    return false;
}

NameProblem checkDisplayName(const QString& displayName, const QList<ConnectionInfoPtr>& connections,
                             const ConnectionInfoPtr& editing)
{
    if (displayName.isEmpty())
        return NameProblem::empty;
    // Must come before the list search: the list holds the edited entry itself, whose unchanged
    // name would count as taken.
    if (editing && displayName == editing->displayName)
        return NameProblem::none;
    // A stored record of that name is read back as the embedded connection.
    if (displayName == ConnectionInfo::kEmbeddedName)
        return NameProblem::taken;
    return isDuplicateDisplayName(displayName, connections) ? NameProblem::taken : NameProblem::none;
}

bool isSelected(const ConnectionInfo& connection, const ConnectionInfoPtr& selected)
{
    return selected && selected->displayName == connection.displayName;
}

QCoro::Task<ConnectOutcome> testConnect(ConnectionInfoPtr connection, ViewHandle probeRef)
{
    ConnectOutcome outcome;
    auto probe = API::getVersion(connection, std::move(probeRef));
    outcome.probe = co_await std::move(probe);
    if (!outcome.probe.succeeded())
        co_return outcome;
    auto listing = API::listRemotesAt(connection);
    outcome.listingError = co_await std::move(listing);
    // Set whatever the listing returned; listingError holds its failure. It tells a listing
    // without error from one that was not reached after a failed probe.
    outcome.listed = true;
    co_return outcome;
}

QCoro::Task<QString> ensureEmbeddedRunning(EmbeddedRcloneManager* manager)
{
    // The manager can be destroyed while a call is awaited, so the guard is tested after each
    // await that is followed by further use of it.
    QPointer<EmbeddedRcloneManager> guarded(manager);
    auto check = manager->checkCurrentRcloneProcess();
    const bool running = co_await std::move(check);
    // An empty text means there is no failure to report, which covers a server already running and
    // a manager that is gone.
    if (!guarded || running)
        co_return QString();
    const RcloneSettings settings = loadRcloneSettings(Preferences::store());
    auto start = guarded->start(settings.configPath, settings.globalFlags, settings.logFilePath, settings.rclonePath,
                                settings.logEnabled, settings.logLevel);
    const RcloneStartResponse response = co_await std::move(start);
    if (!guarded)
        co_return QString();
    if (!response.success) {
        appLogWarning(QStringLiteral("Starting the embedded rclone from the connection manager failed: ")
                      + response.message);
        co_return response.message;
    }
    auto registering = guarded->reRegisterWhenMoved();
    co_await std::move(registering);
    co_return QString();
}

} // namespace connectionchecks
