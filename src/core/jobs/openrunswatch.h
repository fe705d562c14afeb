#pragma once

#include "jobs/openruns.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <chrono>
#include <functional>

#include <qcoro/qcorotask.h>

class JobRunner;

// The main window's watch over the runs of the history that their own process no longer
// follows (openruns): a look at the start, once it is known which rclone runs, and one every
// `interval` after it while the window runs, so that a run on any saved connection, not only
// the selected one, gets its end as rclone reports it, also one whose process ends while this
// window runs. Looks never overlap.
class OpenRunsWatch : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kInterval{10000};

    // `servers` says where the servers are at each look; `follower` takes over the runs whose
    // job runs on the selected connection.
    OpenRunsWatch(std::function<openruns::Servers()> servers, JobRunner* follower,
                  std::chrono::milliseconds interval = kInterval, QObject* parent = nullptr);

    // Looks now, then every interval.
    void start();
    // One look, unless one is under way: how many runs it ended.
    QCoro::Task<int> look();

private:
    std::function<openruns::Servers()> m_servers;
    QPointer<JobRunner> m_follower;
    QTimer m_timer;
    bool m_looking = false;
};
