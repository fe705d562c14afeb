#pragma once

#include "jobs/jobgroupinfo.h"
#include "jobs/transferjobstatusinfo.h"
#include "rclone/transferreditem.h"

#include <QDateTime>
#include <QString>

#include <functional>

class JobGroupManager;

// What a transfers row reads besides its own fields.
struct TransferRowContext {
    // The registry in which rows look their group up (without its lock).
    const JobGroupManager* jobGroups = nullptr;
    // The error count of a finished job: the transferred-groups state's countErrorsForJob
    // plus its error flag of the group "job/<id>". Unset counts 0; a group whose job rclone
    // reported as failed counts as failed either way.
    std::function<int(int jobId)> errorCountForJob;
};

// One row of the transfers table: a job group, or one file of an expanded group.
struct TransferJob {
    int jobId = 0;
    QString jobType;
    QString srcRemotePath;
    QString dstRemotePath;
    qint64 bytes = 0;
    qint64 totalBytes = 0;
    double speed = 0.0;
    QString name;
    bool isChild = false;
    bool expanded = false;
    QDateTime startTime;
    // Kept with its first character in upper case.
    QString error;
    // The group's error count. A group read back from the database has its count but not its
    // message, so a finished group is complete only when both are empty.
    qint64 errors = 0;
    qint64 totalTransfers = 0;
    qint64 transfers = 0;
    qint64 deletes = 0;
    bool isFinish = false;
    // A file row that rclone lists as transferred (not one still in flight).
    bool listedTransferred = false;

    // The row of a group: its counters, speed, and rclone's last error once it counts one.
    static TransferJob fromGroup(const JobGroupInfo& group);
    // The row of one file of a group, shown at the given speed.
    static TransferJob fromFile(const JobGroupInfo& group, const TransferredItem& file, double speed);

    TransferJobStatusInfo getStatusInfo(const TransferRowContext& context) const;
    // "1.50 kB/s", "2.00 MB/s", "0.00 B/s" (a negative speed shows as 0).
    QString displaySpeed() const;
    // "HH:MM:SS" left at the current speed; "-" when nothing is left to estimate or the
    // group has finished with bytes outstanding; "∞" for a year or more.
    QString getRemainingTime(const JobGroupManager& jobGroups) const;
    QString displayPercentage() const;
    QString getFiles() const;
    double getProgress() const;
    QString displaySize() const;
    QString receivedSize() const;
    QString getSrcRemotePath() const;
    QString getDstRemotePath(const JobGroupManager& jobGroups) const;
    QString getFormattedStartTime() const;
    // Every field on a line of its own, sizes and times in their display forms.
    QString toDebugString(const JobGroupManager& jobGroups) const;

    // "job/<jobId>", the key of the row's group.
    QString jobGroupIdString() const;

    bool operator==(const TransferJob&) const = default;
};
