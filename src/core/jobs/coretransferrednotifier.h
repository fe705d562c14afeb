#pragma once

#include "util/statenotifier.h"

#include "jobs/jobgroupinfo.h"
#include "jobs/transferjob.h"
#include "util/asyncmutex.h"

#include <QList>

#include <memory>

#include <qcoro/qcorotask.h>

class JobGroupManager;
class UsageDataCollector;

// The job groups the transfers table shows, newest first: the finished groups of earlier
// runs, read back from the database once when the notifier is created, and the live groups
// of this run. The list holds the registry's own group objects, which change in place, so
// every publication is a change for the watchers (changed() is emitted each time).
class CoreTransferredNotifier : public StateNotifierBase {
    Q_OBJECT
public:
    // At most this many transferred files are kept per group, the most recently reported.
    static constexpr int kMaxFilesPerGroup = 100;

    struct Options {
        // Read the stored groups at creation.
        bool loadFromDatabase = true;
        // Where the file-extension counts of a stored group go; none: not recorded.
        UsageDataCollector* usage = nullptr;
    };

    CoreTransferredNotifier(JobGroupManager& jobGroups, Options options, QObject* parent = nullptr);

    const QList<JobGroupInfoPtr>& state() const { return m_state; }

    // Reads the stored groups into the registry and the list (at most once; the constructor
    // starts it). Completes when the load that is running, or this one, has finished.
    QCoro::Task<void> loadFromDatabase();
    bool isLoaded() const { return m_loaded; }

    // Merges the job's transferred files into its group and publishes the list; with
    // saveToDatabase the group is stored with its files first. Without `ask` (the rclone
    // that ran the job is gone) the group keeps the files it has.
    QCoro::Task<void> coreTransferred(int jobId, bool saveToDatabase = false, bool ask = true);
    // Counts the extensions of the group's transferred files into the usage event
    // "sync_ext_stat".
    void collectFileExtensionOccurrences(const JobGroupInfo& group);
    // The group's files that carry an error, plus 1 when it counts errors; 0 without files.
    int countErrorsForJob(int jobId) const;
    // 1 when the listed group of that id counts errors, else 0.
    int errorCountByJob(const QString& groupId) const;
    // What the transfers rows read: the registry and the error count of a finished job.
    TransferRowContext rowContext() const;

    void toggleExpand(int jobId);
    void selectedTransferJobFilter(int jobId);
    void clearAllTransferredJobs();

Q_SIGNALS:
    // The database load has finished (also after a failure).
    void loadFinished();

private:
    void publish(QList<JobGroupInfoPtr> groups);
    QCoro::Task<void> saveTransferredJobToDb(JobGroupInfoPtr group);
    JobGroupInfoPtr listedGroup(int jobId) const;

    JobGroupManager& m_jobGroups;
    Options m_options;
    // Shared with the coroutines that wait for it, so that one still waiting when the
    // notifier is destroyed is let go (and sees it gone) instead of staying suspended.
    std::shared_ptr<AsyncMutex> m_lock = std::make_shared<AsyncMutex>();
    bool m_loading = false;
    bool m_loaded = false;
    QList<JobGroupInfoPtr> m_state;
};
