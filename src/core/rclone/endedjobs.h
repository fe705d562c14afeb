#pragma once

#include "connections/connectioninfo.h"

#include <QByteArray>
#include <QMutex>
#include <QSet>
#include <QString>

#include <deque>
#include <map>
#include <memory>
#include <optional>

// The remote-control jobs of rclone servers whose end this process knows. rclone runs every
// request as a job and names it in its reply (X-Rclone-Jobid): a request sent without
// "_async" has ended once its reply came. A job that job/status reported finished has ended
// too. The stop of every job of a server before it is ended asks only about the others.
// Kept per server (its address and credential: the embedded rclone gets a fresh credential
// at each start, where the numbers begin again), the newest kPerServer numbers of the latest
// kServers servers; forgetting one only makes the stop ask about it again.
//
// Such a request is in the server's job list, running, for as long as its reply is awaited:
// the requests of this process under way are followed too (each with a ticket, numbered in
// the order they were sent), so that a look at the list can tell how many of the jobs it
// names may be this process's own requests awaiting their replies.
class EndedJobs {
public:
    // A request under way from its making until it is destroyed (after its reply is noted).
    class UnderWay {
    public:
        UnderWay() = default;
        UnderWay(std::shared_ptr<EndedJobs> owner, qint64 ticket) : m_owner(std::move(owner)), m_ticket(ticket) {}
        UnderWay(UnderWay&& other) noexcept = default;
        UnderWay& operator=(UnderWay&&) = delete;
        UnderWay(const UnderWay&) = delete;
        UnderWay& operator=(const UnderWay&) = delete;
        ~UnderWay()
        {
            if (m_owner)
                m_owner->ended(m_ticket);
        }

    private:
        std::shared_ptr<EndedJobs> m_owner;
        qint64 m_ticket = 0;
    };

    static constexpr qsizetype kPerServer = 4096;
    static constexpr qsizetype kServers = 4;

    void note(const ConnectionInfo& server, qint64 jobId);
    bool contains(const ConnectionInfo& server, qint64 jobId) const;
    // What a reply says of ended jobs: the request's own job when it was not sent with
    // "_async" (`requestBody`), and the job a job/status reply (to `path`) reports finished.
    void noteReply(const ConnectionInfo& server, const QString& path, const std::optional<QByteArray>& requestBody,
                   qint64 replyJobId, int statusCode, const QByteArray& replyBody);

    // Follows a request to `server` with `requestBody` while it is under way; a request sent
    // with "_async" (its job outlives the reply) is not followed.
    [[nodiscard]] static UnderWay follow(const std::shared_ptr<EndedJobs>& self, const ConnectionInfo& server,
                                         const std::optional<QByteArray>& requestBody);
    // The ticket the next request will get: every request sent until now has a lower one.
    qint64 nextTicket() const;
    // How many followed requests to `server` with a ticket below `ticket` are still under way.
    qsizetype underWayBefore(const ConnectionInfo& server, qint64 ticket) const;

private:
    struct Server {
        QByteArray key;
        QSet<qint64> ids;
        std::deque<qint64> order;
    };
    static QByteArray keyOf(const ConnectionInfo& server);
    void ended(qint64 ticket);

    mutable QMutex m_mutex;
    std::deque<Server> m_servers;
    qint64 m_nextTicket = 1;
    std::map<qint64, QByteArray> m_underWay;  // ticket -> server key
};
