#pragma once

#include "connections/rcloneending.h"

#include <QObject>
#include <QString>

#include <chrono>
#include <optional>

class CommClient;
class CommServer;
class ConnectionController;
class EmbeddedRcloneManager;
class JobStatusNotifier;

// The jobs of every window end with the embedded rclone, each with one end that rclone or the
// ending gives it (JobEnd), never with what a poll happens to meet while rclone goes:
//
// - In the main window, the manager's ending of the server (quit, restart, self-update)
//   first tells the secondary windows ("embedded_rclone_ending", with "restart" or "quit"),
//   and then has the job monitor write the end of each job it follows on that server, and
//   the runs of the windows that have ended on it get what rclone reports of their jobs
//   (openruns), before the process is ended (the manager awaits it after stopping the jobs).
//   An exit of rclone that nobody asked for ends the monitor's jobs at once.
// - In a secondary window, that notice has its job monitor end its jobs on the embedded
//   rclone the same way, as they end while the main window stops them.
// - A main window that follows the embedded rclone of another (the holder of the
//   configuration's lock) takes that notice as a secondary window does; when it quits itself,
//   its own jobs there are told to stop and end with the quit, and the server goes on.
class EmbeddedJobsEnding : public QObject {
    Q_OBJECT
public:
    static inline const QString kEndingNotice = QStringLiteral("embedded_rclone_ending");

    // The main window's side; `bound` is how long the jobs' ends are waited for.
    EmbeddedJobsEnding(EmbeddedRcloneManager& embedded, JobStatusNotifier& monitor, CommServer* server,
                       std::chrono::milliseconds bound, QObject* parent = nullptr);
    // A secondary window's side.
    EmbeddedJobsEnding(JobStatusNotifier& monitor, CommClient& client, const ConnectionController& connections,
                       std::chrono::milliseconds bound, QObject* parent = nullptr);
    ~EmbeddedJobsEnding() override;

    static QString encode(RcloneEnding ending);
    // None for a payload that names no ending.
    static std::optional<RcloneEnding> decode(const QString& payload);

private:
    EmbeddedRcloneManager* m_embedded = nullptr;
};
