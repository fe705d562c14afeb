/*
 * Gives the file operations bodies that finish at once: no request is sent, no job is handed over
 * and the arguments are not read. Callers waiting for a job id get -1, and copyLocalFileToRemote
 * gives false, the same values as a failed start. rcloneHostIsThisMachine answers true without
 * looking at the selected connection.
 */
#include "fileoperation.h"

QCoro::Task<qint64> FileOperation::copyFileItems(QPointer<QObject>, QList<FileItem>, FileItem)
{
    co_return -1;
}
void FileOperation::moveFileItems(QPointer<QObject>, QList<FileItem>, FileItem) {}
QCoro::Task<qint64> FileOperation::deleteFileItems(QPointer<QObject>, QList<FileItem>)
{
    co_return -1;
}
void FileOperation::createDirectory(QPointer<QObject>, FileItem, QString) {}
QCoro::Task<void> FileOperation::renameFileItem(QPointer<QObject>, FileItem, QString)
{
    co_return;
}
QCoro::Task<void> FileOperation::uploadFilesLocalRclone(QPointer<QObject>, FileItem)
{
    co_return;
}
void FileOperation::downloadFilesLocalRclone(QPointer<QObject>, QList<FileItem>) {}
QCoro::Task<qint64> FileOperation::copyRemoteFileToLocal(QPointer<QObject>, FileItem, QString)
{
    co_return -1;
}
QCoro::Task<bool> FileOperation::copyLocalFileToRemote(QPointer<QObject>, QString, FileItem)
{
    co_return false;
}
bool FileOperation::rcloneHostIsThisMachine()
{
    return true;
}
