#pragma once

#include "connections/connectioninfo.h"
#include "connections/rcloneending.h"
#include "jobs/runrecord.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QPointer>
#include <QString>

#include <chrono>
#include <functional>

#include <qcoro/qcorotask.h>

class ConnectionController;
class EmbeddedRcloneManager;
class JobRunner;

// The ends of the runs of the history that their own process will not write any more: the
// process that ran one has ended (killed, crashed, or gone before the app's quit) while
// rclone went on with its job. Each such run has its record (RunClaims: its owner, its server
// and its rclone job), and whoever finds it writes what rclone reports of its job: the job's
// status while rclone keeps the job, its stats group once rclone has let the finished job go
// (JobEnd::fromStats); where rclone reports nothing any more, the end is unknown ("unknown"
// with the reason), never a failure made up:
// - at the main window's start and every while after it (OpenRunsWatch), a run whose job
//   still runs on the selected connection's rclone is followed to its end by this window's
//   job monitor, whose end writes its history as for any run; one running on another saved
//   connection is looked at again at the next pass; one whose job rclone reports finished or
//   let go ends as rclone reports it; one whose rclone is gone, or a row "running" without a
//   record, ends unknown; a server that does not answer is asked again;
// - while the app ends or restarts the embedded rclone, the runs of ended processes on it
//   end as that rclone reports them once it has stopped them, and only a run it cannot
//   answer for gets the ending's text;
// - a run whose claim another window frees because rclone said its job ended gets rclone's
//   end then (endRecordedRun).
// Runs whose owner still runs are left to it.
namespace openruns {

// Where the servers of the recorded runs are now.
struct Servers {
    // The embedded rclone running now, to ask about the runs that ran on it; none while none
    // runs (its runs are not looked at then). `embeddedSince`: when it was started afresh
    // (invalid for one taken over from an earlier start or another process): a run that began
    // before ran on an rclone that is gone with its jobs.
    ConnectionInfoPtr embedded;
    QDateTime embeddedSince;
    // The user's connection at an address; none when there is none. Unset: the runs on the
    // users' servers are not looked at.
    std::function<ConnectionInfoPtr(const QString& address)> connectionAt;
};

// The servers as the main window finds them now: its embedded rclone, and the user's stored
// connections.
Servers serversNow(const ConnectionController& connections, const EmbeddedRcloneManager& embedded);

// How long one question to a server may take.
inline constexpr std::chrono::milliseconds kAskLimit{5000};

// One look at the runs the history reads as "running" whose process has ended: ended as
// rclone reports them where their job has ended, followed by `follower` (the window's job
// runner) where their job runs on the selected connection, left for the next look where it
// runs elsewhere or its server did not answer. Records an earlier version kept in the
// preference file are moved into the database first. Gives how many runs it ended.
QCoro::Task<int> endRunsWithoutJob(Servers servers, QPointer<JobRunner> follower);
// The app ends (`ending`) the embedded rclone at `rclone`, which stops every job it runs: the
// runs of ended processes recorded on it end as it reports them, asked until `deadline`
// (one look at least), and with the ending's text where it cannot tell. Nothing is read
// when no run is recorded there.
QCoro::Task<int> endRunsOfEndedEmbedded(ConnectionInfoPtr rclone, RcloneEnding ending, QDeadlineTimer deadline);
// The end of the recorded run whose job `server` reports ended, as it reports it.
QCoro::Task<void> endRecordedRun(RunRecord record, ConnectionInfoPtr server);

} // namespace openruns
