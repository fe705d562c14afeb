#pragma once

#include "model/fileitem.h"

#include <QList>
#include <QObject>
#include <QPointer>

#include <qcoro/qcorotask.h>

// The operations that change files and folders on remotes and on the rclone host's disks.
// Each only starts rclone jobs and hands them to the job monitor; none waits for a job.
class FileOperation {
public:
    // Job id of the last item's request; -1 at once for an empty list.
    static QCoro::Task<qint64> copyFileItems(QPointer<QObject> context, QList<FileItem> items, FileItem destination);
    static void moveFileItems(QPointer<QObject> context, QList<FileItem> items, FileItem destination);
    static QCoro::Task<qint64> deleteFileItems(QPointer<QObject> context, QList<FileItem> items);
    static void createDirectory(QPointer<QObject> context, FileItem parent, QString name);
    static QCoro::Task<void> renameFileItem(QPointer<QObject> context, FileItem item, QString newName);
    static QCoro::Task<void> uploadFilesLocalRclone(QPointer<QObject> context, FileItem currentFolder);
    static void downloadFilesLocalRclone(QPointer<QObject> context, QList<FileItem> items);
    // Whether rclone reads paths of this machine as its own: the selected connection is the
    // embedded rclone or a loopback address. Upload, download and desktop drops are offered
    // only then.
    static bool rcloneHostIsThisMachine();
    // 0 on success, -1 on failure.
    static QCoro::Task<qint64> copyRemoteFileToLocal(QPointer<QObject> context, FileItem file, QString localPath);
    static QCoro::Task<bool> copyLocalFileToRemote(QPointer<QObject> context, QString localPath, FileItem folder);
};
