/*
 * Keeps the job groups in a hash by their key, plus a list of keys that remembers insertion order.
 * The asynchronous operations wait for the mutex before they touch either container, while the two
 * NoWait reads skip it. Both ways of adding end in store(), which also forwards the group's
 * changed() as a signal carrying the id.
 */
#include "jobs/jobgroupmanager.h"

#include <QPointer>

JobGroupManager::JobGroupManager(QObject* parent) : QObject(parent) {}

QCoro::Task<JobGroupInfoPtr> JobGroupManager::getJobGroupInfo(QString id)
{
    // The manager can be destroyed while this coroutine waits for the lock, so the guarded pointer
    // is checked before a member is used again.
    QPointer<JobGroupManager> self(this);
    auto guard = co_await m_mutex.lock();
    if (!self)
        co_return JobGroupInfoPtr();
    co_return m_groups.value(id);
}

JobGroupInfoPtr JobGroupManager::getJobGroupInfoNoWait(const QString& id) const
{
    return m_groups.value(id);
}

QList<JobGroupInfoPtr> JobGroupManager::jobGroupInfosNoWait() const
{
    QList<JobGroupInfoPtr> groups;
    groups.reserve(m_order.size());
    for (const QString& id : m_order)
        groups.append(m_groups.value(id));
    return groups;
}

QCoro::Task<void> JobGroupManager::addJobGroupInfo(JobGroupInfoPtr group)
{
    QPointer<JobGroupManager> self(this);
    auto guard = co_await m_mutex.lock();
    if (!self || !group)
        co_return;
    store(std::move(group));
}

QCoro::Task<JobGroupInfoPtr> JobGroupManager::addOrUpdateJobGroupInfo(QString dstRemote, bool visible, QString id,
                                                                      JobGroupType jobGroupType, QString srcPath,
                                                                      QString srcRemote, QDateTime startTime)
{
    QPointer<JobGroupManager> self(this);
    auto guard = co_await m_mutex.lock();
    if (!self)
        co_return JobGroupInfoPtr();
    auto group = JobGroupInfo::create(std::move(id), std::move(srcRemote), std::move(srcPath), std::move(dstRemote),
                                      QString(), jobGroupType, std::move(startTime), visible);
    store(group);
    co_return group;
}

QCoro::Task<void> JobGroupManager::removeAllJobGroupInfos()
{
    QPointer<JobGroupManager> self(this);
    auto guard = co_await m_mutex.lock();
    if (!self)
        co_return;
    // Groups are shared and can outlive their entry here; still connected, a removed group would
    // go on emitting jobGroupChanged for an id that is no longer stored.
    for (const JobGroupInfoPtr& group : std::as_const(m_groups))
        group->disconnect(this);
    m_groups.clear();
    m_order.clear();
    Q_EMIT jobGroupsCleared();
}

void JobGroupManager::store(JobGroupInfoPtr group)
{
    const QString id = group->jobGroupIdString();
    const JobGroupInfoPtr previous = m_groups.value(id);
    // Storing the same object again changes nothing: its connection stays and no signal goes out.
    if (previous == group)
        return;
    if (previous)
        previous->disconnect(this);
    m_groups.insert(id, group);
    connect(group.get(), &JobGroupInfo::changed, this, [this, id] { Q_EMIT jobGroupChanged(id); });
    // A replaced id keeps its place in m_order, so the list holds no id twice.
    if (previous) {
        Q_EMIT jobGroupReplaced(id);
    } else {
        m_order.append(id);
        Q_EMIT jobGroupAdded(id);
    }
}
