#pragma once

#include "connections/connectioninfo.h"

#include <QString>

#include <functional>

class ConnectionController;
class EmbeddedRcloneManager;

#include <qcoro/qcorotask.h>

// The runs of this configuration that have begun and whose end is not written yet: which
// rclone job on which server each one is. Every window process of the configuration reads
// and writes them in the preference store. A run is recorded before its history row is
// written and forgotten once its end is, so that a later start, or the quit that ended the
// embedded rclone, can tell whether an rclone job is still behind a history row that reads
// "running" when the process that ran it may be gone.
namespace openruns {

struct Run {
    // The history row: its job and its start time as written (its id is not known before
    // the row is).
    qint64 jobId = 0;
    QString startTime;
    // Where rclone runs it: the embedded rclone, or the server at a connection's address.
    bool embedded = false;
    QString server;
    qint64 rcloneJobId = -1;
};

// Records a run; gives its key for forget().
QString record(const Run& run);
void forget(const QString& key);

// Where the servers of the recorded runs are now.
struct Servers {
    // The embedded rclone, to ask about the runs that ran on it; none when their jobs are
    // gone with the rclone that ran them (none runs, the one running was started afresh,
    // or the app has just ended it).
    ConnectionInfoPtr embedded;
    // The user's connection at an address; none when there is none. Unset: the runs on the
    // users' servers are not looked at.
    std::function<ConnectionInfoPtr(const QString& address)> connectionAt;
};

// The servers as the main window finds them once the start of its embedded rclone has ended:
// the embedded rclone only when it took over one already running (one it started afresh, or
// none, runs no earlier job), and the user's stored connections.
Servers serversAtStart(const ConnectionController& connections, const EmbeddedRcloneManager& embedded);

// How long one question to a server may take.
inline constexpr std::chrono::milliseconds kAskLimit{5000};

// Writes the end of every run the history reads as "running" that no rclone job is behind
// any more: a run never recorded, one whose rclone is gone or does not know its job, ends
// "error" with the reason that the app ended while it ran; one whose job rclone reports
// finished ends as rclone reports it. A run whose job still runs is left to whoever follows
// it, and so is one on a user's server that does not answer. Gives how many runs it ended.
QCoro::Task<int> endRunsWithoutJob(Servers servers);
// The same for the runs recorded on the embedded rclone the app has just ended as it quits
// (the windows that went before it ran them): they end as the app's end. Nothing is read
// when no run is recorded there.
QCoro::Task<int> endRunsOfEndedEmbedded();

} // namespace openruns
