/*
 * Ties the end of the embedded rclone to the job monitors of the windows. On the side that owns
 * the manager, two callbacks installed there broadcast a notice and return the coroutines that the
 * manager runs, and the destructor takes them back. On the other side a received notice is decoded
 * and starts the same monitor call as a detached task. Both sides share the words of encode, so a
 * payload means the same to each.
 */
#include "jobs/embeddedjobsending.h"

#include "connections/commclient.h"
#include "connections/commserver.h"
#include "connections/connectioncontroller.h"
#include "connections/embeddedrclonemanager.h"
#include "jobs/jobstatusnotifier.h"
#include "jobs/openruns.h"
#include "util/applog.h"
#include "util/detachedtask.h"

#include <QDeadlineTimer>
#include <QPointer>

namespace {

// The main window's part of an ending: its own jobs on the server end as rclone tells, and
// so do the runs of the windows that went before (whose jobs go with this rclone), all within
// `bound`.
QCoro::Task<void> endJobsOf(QPointer<JobStatusNotifier> monitor, ConnectionInfoPtr rclone, RcloneEnding ending,
                            std::chrono::milliseconds bound)
{
    // Started before the first wait, so both steps draw on one bound: of 10 seconds, 4 spent on
    // the own jobs leave 6 for the runs.
    const QDeadlineTimer deadline(bound);
    // The pointer turns null when the monitor is destroyed; the runs of the ended windows are
    // still handled then.
    if (monitor) {
        // The connection is copied here, not moved, since the runs below still need it.
        auto ownJobs = monitor->endJobsOfEmbedded(rclone, ending, bound);
        co_await std::move(ownJobs);
    }
    auto theirRuns = openruns::endRunsOfEndedEmbedded(std::move(rclone), ending, deadline);
    co_await std::move(theirRuns);
}

// A main window beside the one that runs the embedded rclone quits: its own jobs there stop.
QCoro::Task<void> stopOwnJobs(QPointer<JobStatusNotifier> monitor, ConnectionInfoPtr rclone,
                              std::chrono::milliseconds bound)
{
    if (!monitor)
        co_return;
    auto stopping = monitor->stopJobsOfEmbedded(std::move(rclone), bound);
    co_await std::move(stopping);
}

} // namespace

EmbeddedJobsEnding::EmbeddedJobsEnding(EmbeddedRcloneManager& embedded, JobStatusNotifier& monitor,
                                       CommServer* server, std::chrono::milliseconds bound, QObject* parent)
    : QObject(parent), m_embedded(&embedded)
{
    // The manager may call this after the monitor or the server is gone, hence the guarded
    // pointers instead of references.
    embedded.setJobsEnding([monitor = QPointer<JobStatusNotifier>(&monitor), server = QPointer<CommServer>(server),
                            bound](ConnectionInfoPtr rclone, RcloneEnding ending) {
        // Sent before this window's own wait begins, so the others can end their jobs meanwhile.
        // Without a server only the notice is skipped.
        if (server)
            server->broadcastNotice(kEndingNotice, encode(ending));
        return endJobsOf(monitor, std::move(rclone), ending, bound);
    });
    embedded.setOwnJobsStop([monitor = QPointer<JobStatusNotifier>(&monitor), bound](ConnectionInfoPtr rclone) {
        return stopOwnJobs(monitor, std::move(rclone), bound);
    });
    // With the monitor as context object the connection ends with it, so the captured reference is
    // not used after its destruction.
    connect(&embedded, &EmbeddedRcloneManager::exitedUnexpectedly, &monitor, [&monitor] {
        runDetached(monitor.embeddedRcloneExited(), QStringLiteral("Ending the jobs of the stopped rclone"));
    });
}

EmbeddedJobsEnding::EmbeddedJobsEnding(JobStatusNotifier& monitor, CommClient& client,
                                       const ConnectionController& connections, std::chrono::milliseconds bound,
                                       QObject* parent)
    : QObject(parent)
{
    // The monitor is again the context; `connections` is held by plain reference and has to
    // outlive this connection.
    connect(&client, &CommClient::noticeReceived, &monitor,
            [&monitor, &connections, bound](const QString& kind, const QString& payload) {
                if (kind != kEndingNotice)
                    return;
                const std::optional<RcloneEnding> ending = decode(payload);
                if (!ending) {
                    appLogWarning(QStringLiteral("An unreadable notice of the embedded rclone's end: ") + payload.left(40));
                    return;
                }
                // The connection is looked up when the notice arrives, not when this object is
                // built.
                runDetached(monitor.endJobsOfEmbedded(connections.internalConnection(), *ending, bound),
                            QStringLiteral("Ending the jobs of the embedded rclone"));
            });
}

EmbeddedJobsEnding::~EmbeddedJobsEnding()
{
    // Null on the side that listens for notices, which installed no callbacks. Otherwise the
    // manager must still exist here.
    if (m_embedded) {
        m_embedded->setJobsEnding({});
        m_embedded->setOwnJobsStop({});
    }
}

QString EmbeddedJobsEnding::encode(RcloneEnding ending)
{
    switch (ending) {
    case RcloneEnding::restart: return QStringLiteral("restart");
    case RcloneEnding::quit: return QStringLiteral("quit");
    case RcloneEnding::none: break;
    }
    return QStringLiteral("none");
}

std::optional<RcloneEnding> EmbeddedJobsEnding::decode(const QString& payload)
{
    // "none" is not tried, so it decodes to nothing, like an unknown word.
    for (RcloneEnding ending : {RcloneEnding::restart, RcloneEnding::quit}) {
        if (payload == encode(ending))
            return ending;
    }
    return std::nullopt;
}
