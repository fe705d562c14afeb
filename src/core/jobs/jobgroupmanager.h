#pragma once

#include "jobs/jobgroupinfo.h"

#include "util/asyncmutex.h"

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QStringList>

#include <qcoro/qcorotask.h>

// The job groups of the window process by their key "job/<rclone job id>", in insertion
// order. The asynchronous operations run under the registry's lock, one after the other in
// the order they were started; getJobGroupInfoNoWait is the one lock-free read. The
// statistics lock of the live statistics is always taken before this lock, never after it.
class JobGroupManager : public QObject {
    Q_OBJECT
public:
    explicit JobGroupManager(QObject* parent = nullptr);

    // The group stored under id, or null.
    QCoro::Task<JobGroupInfoPtr> getJobGroupInfo(QString id);
    JobGroupInfoPtr getJobGroupInfoNoWait(const QString& id) const;
    // Every group, in insertion order, without the lock (for views while they build).
    QList<JobGroupInfoPtr> jobGroupInfosNoWait() const;

    // Stores the group under its jobGroupIdString, replacing a group of that id.
    QCoro::Task<void> addJobGroupInfo(JobGroupInfoPtr group);
    // Creates a fresh group (empty destination path, no initial counters) and stores it under
    // id, replacing any earlier group of that id; yields the new group.
    QCoro::Task<JobGroupInfoPtr> addOrUpdateJobGroupInfo(QString dstRemote, bool visible, QString id,
                                                         JobGroupType jobGroupType, QString srcPath,
                                                         QString srcRemote, QDateTime startTime);
    QCoro::Task<void> removeAllJobGroupInfos();

    // The registry's lock (non-reentrant): held by the operations above.
    AsyncMutex& mutex() { return m_mutex; }

Q_SIGNALS:
    // A group was stored under an id that had none.
    void jobGroupAdded(const QString& id);
    // A new group took the place of the group stored under id.
    void jobGroupReplaced(const QString& id);
    // A stored group changed one of its fields.
    void jobGroupChanged(const QString& id);
    // The registry was emptied.
    void jobGroupsCleared();

private:
    void store(JobGroupInfoPtr group);

    AsyncMutex m_mutex;
    QStringList m_order;
    QHash<QString, JobGroupInfoPtr> m_groups;
};
