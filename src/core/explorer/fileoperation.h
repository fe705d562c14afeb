#pragma once

#include "jobs/jobstatusnotifier.h"
#include "rclone/fileitem.h"
#include "jobs/jobgrouptype.h"
#include "rclone/viewhandle.h"
#include "util/remotepath.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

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

class FetchRemoteList;
class LocalFileDialogs;
class SettingsController;

// The operations that change files and folders on remotes and on the rclone host's disks.
// Each only starts rclone jobs and hands them to the job monitor; none waits for a job.
// Every request of one operation is sent at once; each job is handed over when its own
// request completes. `context` is the requesting view: its requests' call-log entries
// follow it.
class FileOperation : public QObject {
    Q_OBJECT
public:
    // Hands started jobs to the job monitor `jobStatus`, which counts each as running from
    // the moment its request is sent.
    FileOperation(JobStatusNotifier& jobStatus, const FetchRemoteList& remotes, const SettingsController& settings,
                  QObject* parent = nullptr);
    ~FileOperation() override;

    // The pickers and messages of this machine (not owned; it must outlive its use here).
    // Without them the pickers pick nothing and refusals show no message.
    void setLocalFileDialogs(LocalFileDialogs* dialogs) { m_dialogs = dialogs; }

    // Job id of the last item's request; -1 at once for an empty list.
    QCoro::Task<qint64> copyFileItems(ViewHandle context, QList<FileItem> items, FileItem destination);
    void moveFileItems(ViewHandle context, QList<FileItem> items, FileItem destination);
    // Deletes the items under the first item's fs: the job id of the files' request when there
    // are files, else that of the last folder's; -1 without a request for an empty list.
    QCoro::Task<qint64> deleteFileItems(ViewHandle context, QList<FileItem> items);
    // A name that is already in the parent folder as rclone lists it at that moment (also
    // in another case) is refused with a message naming the entry, as is every name while
    // the folder cannot be read; nothing is sent then.
    void createDirectory(ViewHandle context, FileItem parent, QString name);
    // Completes once the requests are sent (for a folder on a bucket-like remote, after the
    // new folder exists): true when the job was handed to the monitor; false when nothing
    // was started (the name is unchanged or refused as for a new folder, or the request failed).
    QCoro::Task<bool> renameFileItem(ViewHandle context, FileItem item, QString newName);
    // Completes once the uploads are sent. Uploads and downloads are handed to the monitor
    // whatever the settings that show them say; those settings decide whether their groups
    // show in the transfers table.
    QCoro::Task<void> uploadFilesLocalRclone(ViewHandle context, FileItem currentFolder);
    void downloadFilesLocalRclone(ViewHandle context, QList<FileItem> items);

    // Whether rclone reads paths of this machine as its own: the selected connection's rclone
    // runs on this machine (ConnectionController::runsOnThisMachine). Upload, download and
    // desktop drops are offered only then.
    static bool rcloneHostIsThisMachine();
    // 0 on success, -1 on failure. Never handed to the job monitor.
    static QCoro::Task<qint64> copyRemoteFileToLocal(ViewHandle context, FileItem file, QString localPath);
    static QCoro::Task<bool> copyLocalFileToRemote(ViewHandle context, QString localPath, FileItem folder);

    // A path of this machine as rclone's local fs and the path inside it: "/home/u/a.txt"
    // gives "/" and "home/u/a.txt", "C:/Users/a.txt" gives "C:/" and "Users/a.txt". A
    // relative path is taken from the current folder.
    static remotepath::FsAndPath localFsAndPath(const QString& localPath);
    // A name typed by the user, or a listing entry's name that becomes part of a path,
    // reduced to one plain name (its last "/"-separated part); empty when nothing usable is
    // left ("", "." or ".."). Copies, moves and downloads refuse an entry whose name leaves
    // nothing, with a call-log error.
    static QString plainName(const QString& name);

    // Whether a new name is free in the folder `folder` of `fs`, as rclone lists the folder
    // now (a name in another case counts as taken; `ownName` is the entry being renamed).
    struct NameCheck {
        std::optional<QString> taken;  // the name of the entry that has it
        std::optional<QString> error;  // why the folder could not be read
    };
    static QCoro::Task<NameCheck> checkNameFree(QString fs, QString folder, QString name, QString ownName);

private:
    // Hands a started job to the monitor while this service lives.
    static QCoro::Task<void> handOver(QPointer<FileOperation> self, JobHandOver job);
    // Held by an operation from its request until its job is handed over, so that the job
    // monitor counts the work as running meanwhile (nothing once the monitor has gone).
    JobStatusNotifier::PendingStart announceStart() const;
    QCoro::Task<qint64> copyOne(ViewHandle context, FileItem item, FileItem destination, QString srcPath);
    QCoro::Task<void> moveOne(ViewHandle context, FileItem item, FileItem destination,
                              std::shared_ptr<int> outstanding);
    QCoro::Task<void> moveAll(ViewHandle context, QList<FileItem> items, FileItem destination);
    QCoro::Task<qint64> deleteFolder(ViewHandle context, QString fs, QString path, QString firstRemote,
                                     QString firstPath);
    QCoro::Task<qint64> deleteFiles(ViewHandle context, QString fs, QString parentPath, QStringList files,
                                    QString firstRemote);
    QCoro::Task<void> createDirectoryTask(ViewHandle context, FileItem parent, QString name);
    QCoro::Task<void> uploadOne(ViewHandle context, QString localPath, FileItem destination);
    QCoro::Task<void> downloadOne(ViewHandle context, FileItem item, QString targetFolder);
    QCoro::Task<void> downloadAll(ViewHandle context, QList<FileItem> items);
    bool isBucketLike(const QString& remote) const;
    // Logs and tells the user why a new name for `place` is refused; false when it is free.
    bool refuseNewName(const QString& title, const QString& operation, const QString& place,
                       const NameCheck& check) const;
    // Paths of this machine reach rclone only when rclone runs here.
    bool refuseUnlessLocalRclone(const QString& title) const;

    // Where started jobs are handed over and pending starts are counted.
    QPointer<JobStatusNotifier> m_monitor;
    const FetchRemoteList& m_remotes;
    const SettingsController& m_settings;
    LocalFileDialogs* m_dialogs = nullptr;
};
