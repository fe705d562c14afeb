/*
 * Remembers which rclone jobs have ended, so that they need not be asked about again. Replies come
 * in through noteReply, which picks out the ended job numbers and hands them to note; contains
 * answers from what was stored. Servers are told apart by a digest, and one mutex guards the whole
 * store. Both the servers and the numbers of each are bounded, with the oldest dropped first.
 */
#include "rclone/endedjobs.h"

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutexLocker>

#include <algorithm>

namespace {

// Whether a request body asks rclone to run the request as a job that goes on after the
// reply ("_async": true).
bool startsAJob(const std::optional<QByteArray>& body)
{
    // The plain search spares parsing a body that never mentions the key.
    if (!body || !body->contains("_async"))
        return false;
    // {"_async": false} gives false. A value that is not a boolean, or the word found only
    // elsewhere in the body, takes the default true, and the job is left unnoted.
    const QJsonDocument document = QJsonDocument::fromJson(*body);
    // A body that cannot be read is counted as one that may have started a job.
    return !document.isObject() || document.object().value(QStringLiteral("_async")).toBool(true);
}

} // namespace

QByteArray EndedJobs::keyOf(const ConnectionInfo& server)
{
    // The credential only as a digest: a key holds no secret.
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(server.remoteAddress.toUtf8());
    // The separator keeps neighbouring fields apart: without it "ab" + "c" and "a" + "bc" would
    // give the same digest.
    hash.addData(QByteArrayView("\n"));
    hash.addData(server.userName.toUtf8());
    hash.addData(QByteArrayView("\n"));
    hash.addData(server.password.toUtf8());
    return hash.result();
}

void EndedJobs::note(const ConnectionInfo& server, qint64 jobId)
{
    if (jobId <= 0)
        return;
    const QByteArray key = keyOf(server);
    const QMutexLocker lock(&m_mutex);
    auto found = std::find_if(m_servers.begin(), m_servers.end(), [&key](const Server& s) { return s.key == key; });
    if (found == m_servers.end()) {
        // Servers stand in the order they were first noted, and later notes do not move them: a
        // fifth server pushes out the one added first, along with its numbers.
        if (qsizetype(m_servers.size()) >= kServers)
            m_servers.pop_front();
        m_servers.push_back(Server{key, {}, {}});
        found = std::prev(m_servers.end());
    }
    Server& known = *found;
    // Keeps `ids` and `order` in step. A number queued twice would be removed from the set when
    // its first copy is dropped, while the second still stood in the queue.
    if (known.ids.contains(jobId))
        return;
    known.ids.insert(jobId);
    known.order.push_back(jobId);
    if (qsizetype(known.order.size()) > kPerServer) {
        known.ids.remove(known.order.front());
        known.order.pop_front();
    }
}

// False means only that no end is known: the job may be running, or its number or server may have
// been dropped.
bool EndedJobs::contains(const ConnectionInfo& server, qint64 jobId) const
{
    const QByteArray key = keyOf(server);
    const QMutexLocker lock(&m_mutex);
    for (const Server& known : m_servers) {
        if (known.key == key)
            return known.ids.contains(jobId);
    }
    return false;
}

void EndedJobs::noteReply(const ConnectionInfo& server, const QString& path, const std::optional<QByteArray>& requestBody,
                          qint64 replyJobId, int statusCode, const QByteArray& replyBody)
{
    // One job/status reply can note two jobs: its own request's here, and below the one it reports
    // on. No lock is held in this method, since note takes the mutex itself and it is not
    // recursive.
    if (replyJobId > 0 && !startsAJob(requestBody))
        note(server, replyJobId);
    if (path != u"job/status" || statusCode != 200)
        return;
    const QJsonObject status = QJsonDocument::fromJson(replyBody).object();
    const QJsonValue id = status.value(QStringLiteral("id"));
    if (status.value(QStringLiteral("finished")).toBool() && id.isDouble())
        note(server, qint64(id.toDouble()));
}
