#pragma once

#include "jobs/jobrunner.h"

#include <QList>
#include <QObject>
#include <QString>

#include <chrono>
#include <optional>
#include <utility>

class CommClient;
class CommServer;

// The runs of every window of the app, kept by the main window. Each window is a process of
// its own with a job runner of its own; so that two runs on the same places (or of the same
// job) never overlap across windows, a secondary window claims each run from the main window
// over the inter-window channel before it sends the run's request, and tells it when the run
// has ended. The main window judges a claim against its own runs and the runs the other
// secondary windows claimed, and its own runs (and its scheduler) against those claims.
//
// Messages (commmessage): the request "run_claim" with the encoded run, answered "granted" or
// "refused:<title>" (the title base64-encoded UTF-8); the notices "run_started"
// ("<run>:<rclone job id>") and "run_ended" ("<run>"). The places travel as fingerprints:
// runs are compared by equal places only, and the channel carries no path or remote.
//
// A window that goes away (closed, crashed) while its runs go on in rclone leaves them
// running: a claim whose rclone job is known stays until rclone's job/status says that job
// has finished (or rclone no longer knows it); a claim without one goes with its window.
class WindowRunRegistry : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kClaimTimeout{5000};
    static constexpr std::chrono::milliseconds kDefaultFollowInterval{2000};
    // Titles are cut to this length on the channel.
    static constexpr qsizetype kMaxTitleLength = 200;

    // Answers the claims of the secondary windows connected to `server`.
    WindowRunRegistry(CommServer& server, const JobRunner& runner, QObject* parent = nullptr);
    ~WindowRunRegistry() override;

    // The main window's runs judged against the runs the secondary windows claimed.
    JobRunner::OtherWindowRuns mainWindowRuns();
    // A secondary window's runs, claimed from the main window over `client`. A claim that
    // cannot be asked (no connection, no answer) refuses the run with the reason.
    static JobRunner::OtherWindowRuns throughChannel(CommClient& client);

    // The title of a secondary window's run that a run on `places` would overlap, leaving out
    // the runs of client `exceptClient`; none when there is none.
    std::optional<QString> inTheWay(const JobRunner::RunPlaces& places, int exceptClient = -1) const;
    // The secondary windows' runs that count as running.
    int claimCount() const { return int(m_claims.size()); }

    // How often the runs of a window that went away are asked after (tests shorten it).
    void setFollowInterval(std::chrono::milliseconds interval) { m_followInterval = interval; }

    // The places as they travel: each place replaced by its fingerprint, the title cut.
    static JobRunner::RunPlaces fingerprinted(JobRunner::RunPlaces places);
    static QString encodeClaim(quint64 run, const JobRunner::RunPlaces& places);
    // The run number and the places of a claim; none when the payload is malformed.
    static std::optional<std::pair<quint64, JobRunner::RunPlaces>> decodeClaim(const QString& payload);

private:
    struct Claim {
        int client = -1;
        quint64 run = 0;
        JobRunner::RunPlaces places;
        qint64 rcloneJobId = -1;
        // Its window has gone; the claim stays while rclone runs its job.
        bool orphaned = false;
    };

    void onRequest(int client, const QString& token, const QString& kind, const QString& payload);
    void onNotice(int client, const QString& kind, const QString& payload);
    void onClientRemoved(int client);
    // The title of the run in the way of a claim of `client`: the main window's own runs
    // first, then the other windows' claims.
    std::optional<QString> claimInTheWay(int client, const JobRunner::RunPlaces& places) const;
    QCoro::Task<void> followOrphans();

    CommServer& m_server;
    const JobRunner& m_runner;
    QList<Claim> m_claims;
    bool m_following = false;
    std::chrono::milliseconds m_followInterval = kDefaultFollowInterval;
};
