#pragma once

#include "connections/connectioninfo.h"

#include <QByteArray>
#include <QMutex>
#include <QSet>
#include <QString>

#include <deque>
#include <optional>

// The remote-control jobs of rclone servers whose end this process knows. rclone runs every
// request as a job and names it in its reply (X-Rclone-Jobid): a request sent without
// "_async" has ended once its reply came. A job that job/status reported finished has ended
// too. The stop of every job of a server before it is ended asks only about the others.
// Kept per server (its address and credential: the embedded rclone gets a fresh credential
// at each start, where the numbers begin again), the newest kPerServer numbers of the latest
// kServers servers; forgetting one only makes the stop ask about it again.
class EndedJobs {
public:
    static constexpr qsizetype kPerServer = 4096;
    static constexpr qsizetype kServers = 4;

    void note(const ConnectionInfo& server, qint64 jobId);
    bool contains(const ConnectionInfo& server, qint64 jobId) const;
    // What a reply says of ended jobs: the request's own job when it was not sent with
    // "_async" (`requestBody`), and the job a job/status reply (to `path`) reports finished.
    void noteReply(const ConnectionInfo& server, const QString& path, const std::optional<QByteArray>& requestBody,
                   qint64 replyJobId, int statusCode, const QByteArray& replyBody);

private:
    struct Server {
        QByteArray key;
        QSet<qint64> ids;
        std::deque<qint64> order;
    };
    static QByteArray keyOf(const ConnectionInfo& server);

    mutable QMutex m_mutex;
    std::deque<Server> m_servers;
};
