#pragma once

#include "controller/provider/jobstatusnotifier.h"
#include "model/fileitem.h"
#include "model/jobgrouptype.h"
#include "util/remotepath.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>

#include <qcoro/qcorotask.h>

// One started rclone job as it is handed to the job monitor.
struct JobHandOver {
    int jobId = 0;
    QStringList refreshPaths;
    QString dstFs;
    JobGroupType jobGroupType = JobGroupType::none;
    QString srcFs;
    JobStatusFetchOptions options;
};

// The operations that change files and folders on remotes and on the rclone host's disks.
// Each only starts rclone jobs and hands them to the job monitor; none waits for a job.
// Every request of one operation is sent at once; each job is handed over when its own
// request completes.
class FileOperation {
public:
    // Job id of the last item's request; -1 at once for an empty list.
    static QCoro::Task<qint64> copyFileItems(QPointer<QObject> context, QList<FileItem> items, FileItem destination);
    static void moveFileItems(QPointer<QObject> context, QList<FileItem> items, FileItem destination);
    // Deletes the items under the first item's fs: the job id of the files' request when there
    // are files, else that of the last folder's; -1 without a request for an empty list.
    static QCoro::Task<qint64> deleteFileItems(QPointer<QObject> context, QList<FileItem> items);
    static void createDirectory(QPointer<QObject> context, FileItem parent, QString name);
    // Completes once the requests are sent (for a folder on a bucket-like remote, after the
    // new folder exists).
    static QCoro::Task<void> renameFileItem(QPointer<QObject> context, FileItem item, QString newName);
    // Completes once the uploads are sent.
    static QCoro::Task<void> uploadFilesLocalRclone(QPointer<QObject> context, FileItem currentFolder);
    static void downloadFilesLocalRclone(QPointer<QObject> context, QList<FileItem> items);
    // Whether rclone reads paths of this machine as its own: the selected connection is the
    // embedded rclone or a loopback address. Upload, download and desktop drops are offered
    // only then.
    static bool rcloneHostIsThisMachine();
    // 0 on success, -1 on failure.
    static QCoro::Task<qint64> copyRemoteFileToLocal(QPointer<QObject> context, FileItem file, QString localPath);
    static QCoro::Task<bool> copyLocalFileToRemote(QPointer<QObject> context, QString localPath, FileItem folder);

    // Where started jobs are handed over: the window process's job monitor unless replaced
    // (tests); an empty entry restores the monitor.
    using JobMonitorEntry = std::function<QCoro::Task<void>(JobHandOver)>;
    static void setJobMonitorEntry(JobMonitorEntry entry);

    // A path of this machine as rclone's local fs and the path inside it: "/home/u/a.txt"
    // gives "/" and "home/u/a.txt", "C:/Users/a.txt" gives "C:/" and "Users/a.txt". A
    // relative path is taken from the current folder.
    static remotepath::FsAndPath localFsAndPath(const QString& localPath);
    // A name typed by the user reduced to one plain name (its last "/"-separated part);
    // empty when nothing usable is left ("", "." or "..").
    static QString plainName(const QString& name);
};
