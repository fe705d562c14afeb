/*
 * Starts copies, moves, deletions, renames, new folders, uploads and downloads as rclone jobs and
 * has them monitored. A public method checks its input and starts coroutines that send the
 * requests; each of those announces a start, awaits the job id, describes the job in a JobHandOver
 * and passes it to handOver. The object can be destroyed during a co_await, so coroutines that
 * need it later keep a QPointer to it and test that before touching members. Coroutines take their
 * arguments by value, since a reference could dangle once the caller has gone on.
 */
#include "explorer/fileoperation.h"

#include "connections/connectioncontroller.h"
#include "explorer/localfiledialogs.h"
#include "l10n/applocalizations.h"
#include "rclone/api.h"
#include "rclone/folderlisting.h"
#include "remotes/fetchremotelist.h"
#include "settings/settingscontroller.h"
#include "util/applog.h"
#include "util/detachedtask.h"
#include "util/jsontypeerror.h"
#include "util/logsafe.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>

#include <memory>
#include <optional>
#include <vector>

using remotepath::FsAndPath;

namespace {

// An item without a remote is treated as having an empty remote name.
QString remoteOf(const FileItem& item)
{
    return item.remote().value_or(QString());
}

// How the sync requests name a folder: a local fs is followed directly by the path.
QString syncText(const QString& remote, const QString& path)
{
    // Remote "r" with path "a/b" gives "r:a/b"; a local fs "/" with the same path gives "/a/b".
    return remotepath::isLocalFs(remote) ? QString(remote + path) : QString(remote + u':' + path);
}

// How folders to reload are handed to the job monitor: always with the colon.
QString refreshPath(const QString& remote, const QString& path)
{
    return remote + u':' + path;
}

// Used for the job's source and destination texts and in log lines; the requests are built from
// syncText or from a separate fs and path.
QString label(const QString& remote, const QString& path)
{
    return remotepath::makeFsString(remote, path).text;
}

QString joinPath(const QString& folder, const QString& name)
{
    // An empty folder is the root of the remote, where a leading slash would not belong: "" and
    // "x" give "x", while "a" and "a/" both give "a/x".
    if (folder.isEmpty())
        return name;
    return folder.endsWith(u'/') ? QString(folder + name) : QString(folder + u'/' + name);
}

// Names where a job takes its data from: a folder is its own source, a file is shown by the folder
// that holds it.
QString sourceFolderOf(const FileItem& item)
{
    return item.isDir ? item.path() : remotepath::getParentPath(item.path());
}

// The name a listing entry is written under in a folder: its plain name ("../x" gives "x"),
// or none when nothing usable is left ("", ".", "..", "a/.."). A refusal is logged and told
// like a failed request.
std::optional<QString> targetName(const ViewHandle& context, const FileItem& item, JobGroupType type)
{
    const QString name = FileOperation::plainName(item.name);
    if (!name.isEmpty())
        return name;
    const QString message = QStringLiteral("\"%1\" is not a usable file name; nothing was transferred").arg(item.name);
    appLogError(jobgrouptype::label(type) + QStringLiteral(" refused: ") + message);
    API::addCallLog(context, QStringLiteral("ERROR"), jobgrouptype::label(type), OperationStatus::failed, message, true);
    return std::nullopt;
}

// --- copy ---------------------------------------------------------------------------------

// Copies or moves one item into a folder: a folder by the sync request, a file by the
// single-file request.
QCoro::Task<qint64> transferInto(ViewHandle context, FileItem item, FileItem destination, JobGroupType type)
{
    const std::optional<QString> name = targetName(context, item, type);
    // A refused name gives the same -1 as a request that started no job, so callers need one test
    // for both.
    if (!name)
        co_return -1;
    const QString srcRemote = remoteOf(item);
    const QString dstRemote = remoteOf(destination);
    // The item's name is part of the target for folders too. rclone's sync requests transfer the
    // contents of the source, so sending "a/b" to "dest" would spill its entries into "dest";
    // sending it to "dest/b" keeps the folder.
    const QString target = joinPath(destination.path(), *name);
    const bool move = type == JobGroupType::move;
    if (item.isDir) {
        const QString src = syncText(srcRemote, item.path());
        const QString dst = syncText(dstRemote, target);
        auto request = move ? API::syncMoveJob(src, dst, type, context) : API::syncCopyJob(src, dst, type, context);
        co_return co_await std::move(request);
    }
    auto request = move ? API::moveFileJob(srcRemote, item.path(), dstRemote, target, type, context)
                        : API::copyFileJob(srcRemote, item.path(), dstRemote, target, true, type, context);
    co_return co_await std::move(request);
}

QCoro::Task<void> removeMovedFolder(ViewHandle context, QString remote, QString path, int jobId)
{
    appLogDebug(QStringLiteral("moveFileItem: onJobFinished: %1").arg(jobId));
    const FsAndPath folder = remotepath::getFsPath(remote, path);
    // rclone's move usually removes the emptied source folder itself; removing it again would
    // report a failure (and open the error dialog) after a move that went well.
    auto exists = folderlisting::checkFolderExists(folder.fs, folder.path);
    if (!co_await std::move(exists))
        co_return;
    auto request = API::deleteEmptyDirectoryJob(folder.fs, folder.path, context);
    co_await std::move(request);
}

// Follows a rename on a bucket-like remote, once the job has finished. Unlike removeMovedFolder it
// sends the request without looking first whether the folder is still there.
QCoro::Task<void> removeRenamedFolder(ViewHandle context, QString remote, QString path)
{
    const FsAndPath folder = remotepath::getFsPath(remote, path);
    auto request = API::deleteEmptyDirectoryJob(folder.fs, folder.path, context);
    co_await std::move(request);
}

// A folder from the settings that has since been deleted counts as not set: a download then asks
// for one, and the upload picker gets no start folder.
QString existingFolderOrEmpty(const QString& folder)
{
    return !folder.isEmpty() && QFileInfo(folder).isDir() ? folder : QString();
}

// A job started while its monitor has ended (the window is closing): rclone runs it unwatched.
QCoro::Task<void> handOverToNoMonitor(int jobId)
{
    appLogWarning(QStringLiteral("Job %1 is not monitored: the job monitor has ended").arg(jobId));
    co_return;
}

} // namespace

FileOperation::FileOperation(JobStatusNotifier& jobStatus, const FetchRemoteList& remotes,
                             const SettingsController& settings, QObject* parent)
    : QObject(parent), m_monitor(&jobStatus), m_remotes(remotes), m_settings(settings)
{
}

FileOperation::~FileOperation() = default;

// Callers keep the result in a local that lives until their coroutine ends, so it spans both the
// request and the hand-over. With the monitor gone it is an empty value.
JobStatusNotifier::PendingStart FileOperation::announceStart() const
{
    return m_monitor ? m_monitor->announceStart() : JobStatusNotifier::PendingStart();
}

// Takes the object as a QPointer because it may have been destroyed while the request was under
// way. If the object or its monitor is gone, the job is not cancelled; a warning is logged and it
// runs on unwatched.
QCoro::Task<void> FileOperation::handOver(QPointer<FileOperation> self, JobHandOver job)
{
    const QPointer<JobStatusNotifier> monitor = self ? self->m_monitor : nullptr;
    if (!monitor) {
        co_await handOverToNoMonitor(job.jobId);
        co_return;
    }
    auto monitored = monitor->addJobStatusFetch(job.jobId, job.refreshPaths, job.dstFs, job.jobGroupType, job.srcFs,
                                                job.options);
    co_await std::move(monitored);
}

QCoro::Task<qint64> FileOperation::copyOne(ViewHandle context, FileItem item, FileItem destination, QString srcPath)
{
    // Taken while this is certainly alive. After the co_await below, this coroutine works with
    // self and its own locals and leaves the members alone.
    QPointer<FileOperation> self(this);
    const QString srcRemote = remoteOf(item);
    const QString dstRemote = remoteOf(destination);
    const JobStatusNotifier::PendingStart pending = announceStart();
    auto request = transferInto(context, item, destination, JobGroupType::copy);
    const qint64 jobId = co_await std::move(request);
    // A negative id means that no job was started, so there is nothing to monitor.
    if (jobId < 0)
        co_return jobId;
    JobHandOver job;
    job.jobId = int(jobId);
    // A copy leaves the source as it was, so the destination is the one folder to reload.
    job.refreshPaths = {refreshPath(dstRemote, destination.path())};
    job.dstFs = label(dstRemote, destination.path());
    job.jobGroupType = JobGroupType::copy;
    job.srcFs = label(srcRemote, sourceFolderOf(item));
    job.options.srcPath = srcPath;
    auto monitored = handOver(self, std::move(job));
    co_await std::move(monitored);
    co_return jobId;
}

// --- move ---------------------------------------------------------------------------------

QCoro::Task<void> FileOperation::moveOne(ViewHandle context, FileItem item, FileItem destination,
                          std::shared_ptr<int> outstanding)
{
    QPointer<FileOperation> self(this);
    const QString srcRemote = remoteOf(item);
    const QString dstRemote = remoteOf(destination);
    const JobStatusNotifier::PendingStart pending = announceStart();
    auto request = transferInto(context, item, destination, JobGroupType::move);
    const qint64 jobId = co_await std::move(request);
    appLogDebug(QStringLiteral("moveFileItem: jobId: %1").arg(jobId));
    // The request that completes last also reloads the folder the items came from.
    const bool last = --*outstanding == 0;
    // The countdown comes before this exit on purpose of the count: a failed request has completed
    // as well, and if it were left out, the remaining moves would never bring the number to 0.
    if (jobId < 0)
        co_return;
    JobHandOver job;
    job.jobId = int(jobId);
    job.refreshPaths = {refreshPath(dstRemote, destination.path())};
    // The parent of the item that completes last stands for the source of the whole move, so the
    // items are expected to come from one folder.
    if (last)
        job.refreshPaths.append(refreshPath(srcRemote, remotepath::getParentPath(item.path())));
    job.dstFs = label(dstRemote, destination.path());
    job.jobGroupType = JobGroupType::move;
    job.srcFs = label(srcRemote, sourceFolderOf(item));
    if (item.isDir) {
        // sync/move leaves the emptied source folder itself behind.
        const QString path = item.path();
        const int id = int(jobId);
        // The callback runs after the job, when this coroutine may have ended, so it holds its own
        // copies and uses neither self nor this.
        job.options.onJobFinished = [context, srcRemote, path, id](JobGroupInfoPtr) {
            return removeMovedFolder(context, srcRemote, path, id);
        };
    }
    auto monitored = handOver(self, std::move(job));
    co_await std::move(monitored);
}

QCoro::Task<void> FileOperation::moveAll(ViewHandle context, QList<FileItem> items, FileItem destination)
{
    // The full count is set before the first request starts, because a request may complete at
    // once. With three items the value goes 3, 2, 1, 0 in order of completion, whichever item that
    // is; counting up in the loop could reach 0 too early.
    auto outstanding = std::make_shared<int>(int(items.size()));
    std::vector<QCoro::Task<void>> requests;
    for (const FileItem& item : std::as_const(items))
        requests.push_back(moveOne(context, item, destination, outstanding));
    // QCoro tasks start running when they are created, so the moves are already under way
    // together; this loop waits for them and does not put them in sequence.
    for (QCoro::Task<void>& request : requests)
        co_await std::move(request);
}

// --- delete -------------------------------------------------------------------------------

QCoro::Task<qint64> FileOperation::deleteFolder(ViewHandle context, QString fs, QString path, QString firstRemote,
                                 QString firstPath)
{
    QPointer<FileOperation> self(this);
    const JobStatusNotifier::PendingStart pending = announceStart();
    auto request = API::deleteDirectoryJob(fs, path, context);
    const qint64 jobId = co_await std::move(request);
    // Here only a positive id is taken as a started job; other results go back to the caller
    // without a hand-over.
    if (jobId > 0) {
        JobHandOver job;
        job.jobId = int(jobId);
        job.refreshPaths = {refreshPath(firstRemote, firstPath)};
        job.dstFs = fs + path;
        job.srcFs = fs + path;
        job.jobGroupType = JobGroupType::delete_;
        auto monitored = handOver(self, std::move(job));
        co_await std::move(monitored);
    }
    co_return jobId;
}

QCoro::Task<qint64> FileOperation::deleteFiles(ViewHandle context, QString fs, QString parentPath, QStringList files,
                                QString firstRemote)
{
    QPointer<FileOperation> self(this);
    const JobStatusNotifier::PendingStart pending = announceStart();
    // One request covers the whole list, so any number of files makes a single job, with their
    // common folder as the place to reload.
    auto request = API::deleteMultipleFilesJob(fs, parentPath, files, context);
    const qint64 jobId = co_await std::move(request);
    if (jobId > 0) {
        JobHandOver job;
        job.jobId = int(jobId);
        job.refreshPaths = {refreshPath(firstRemote, parentPath)};
        job.dstFs = fs + parentPath;
        // A single file is named itself, several by their folder. With fs "r:" the file "a/x.txt"
        // shows as "r:a/x.txt", and two files in "a" show as "r:a".
        job.srcFs = files.size() == 1 ? fs + files.first() : fs + parentPath;
        job.jobGroupType = JobGroupType::delete_;
        auto monitored = handOver(self, std::move(job));
        co_await std::move(monitored);
    }
    co_return jobId;
}

// --- new folder, rename -------------------------------------------------------------------

// Looks `name` up in the folder `folder` of `fs` as rclone lists it now, never in a listing
// that was cached or shown before. A name that differs only in case is taken too: on the
// remotes that ignore case it names the same entry. `ownName` is the entry being renamed,
// which is not in its own way.
QCoro::Task<FileOperation::NameCheck> FileOperation::checkNameFree(QString fs, QString folder, QString name,
                                                                   QString ownName)
{
    NameCheck check;
    auto request = API::listFolder(fs, folder, OrderedJson::object());
    const HttpResponse r = co_await std::move(request);
    // No response, a status other than 200 and a reply that cannot be parsed all end in
    // check.error. refuseNewName treats that like a taken name, so a folder that could not be read
    // does not pass as free.
    if (!r.responded) {
        check.error = r.errorText;
        co_return check;
    }
    if (r.statusCode != 200) {
        // rclone puts its reason into the "error" field of a JSON body. A body that is not JSON
        // gives an empty object here, and the message falls back to the status, as in "Status
        // Code: 500".
        const QJsonValue reason = QJsonDocument::fromJson(r.body).object().value(QStringLiteral("error"));
        check.error = reason.isString() && !reason.toString().isEmpty()
            ? reason.toString()
            : QStringLiteral("Status Code: %1").arg(r.statusCode);
        co_return check;
    }
    try {
        const QList<FileItem> entries = FileItem::parseListReply(r.body);
        for (const FileItem& entry : entries) {
            // Skips the exact old name alone, so "a.txt" can be renamed to "A.txt", while a
            // separate entry "A.txt" in the same folder still blocks it.
            if (!ownName.isEmpty() && entry.name == ownName)
                continue;
            if (entry.name.compare(name, Qt::CaseInsensitive) == 0) {
                // Keeps the spelling of the entry found, which can differ in case from the name
                // asked for, so the message shows what is really there.
                check.taken = entry.name;
                break;
            }
        }
    } catch (const JsonTypeError& error) {
        check.error = error.message();
    }
    co_return check;
}

// Returns true when the caller must stop. The read error is tested first, and a check with neither
// field set is the one that lets the operation go on.
bool FileOperation::refuseNewName(const QString& title, const QString& operation, const QString& place,
                                  const NameCheck& check) const
{
    const AppLocalizations& texts = AppLocalizations::of();
    QString message;
    if (check.error) {
        appLogError(operation + QStringLiteral(" refused: the folder of ") + place
                    + QStringLiteral(" could not be read: ") + *check.error);
        message = texts.nameCheckFailed(*check.error);
    } else if (check.taken) {
        appLogWarning(operation + QStringLiteral(" refused: \"") + *check.taken
                      + QStringLiteral("\" already exists next to ") + place);
        message = texts.nameAlreadyExists(*check.taken);
    } else {
        return false;
    }
    // Without dialogs the refusal is still in force; it is then told in the log alone.
    if (m_dialogs)
        m_dialogs->showMessage(title, message);
    return true;
}

QCoro::Task<void> FileOperation::createDirectoryTask(ViewHandle context, FileItem parent, QString name)
{
    QPointer<FileOperation> self(this);
    const QString remote = remoteOf(parent);
    const FsAndPath folder = remotepath::getFsPath(remote, parent.path());
    const QString newPath = joinPath(folder.path, name);
    // An existing folder of that name would be taken as made, a file of it replaced or doubled.
    auto check = checkNameFree(folder.fs, folder.path, name, QString());
    const NameCheck free = co_await std::move(check);
    // self is tested first because refuseNewName is a call on this object, which may have gone
    // while the folder was being listed. The order of the two conditions matters.
    if (!self || refuseNewName(AppLocalizations::of().newFolder(), QStringLiteral("createDirectory"),
                               label(remote, newPath), free))
        co_return;
    appLogDebug(QStringLiteral("createDirectory: ") + logsafe::fs(folder.fs));
    appLogDebug(QStringLiteral("createDirectory: ") + newPath);
    // Announced after the name check, so a refused name does not count as a starting job.
    const JobStatusNotifier::PendingStart pending = announceStart();
    auto request = API::createDirectoryJob(folder.fs, newPath, JobGroupType::newFolder, context, true);
    const qint64 jobId = co_await std::move(request);
    if (jobId < 0)
        co_return;
    const QString parentPath = remotepath::getParentPath(newPath);
    JobHandOver job;
    job.jobId = int(jobId);
    job.refreshPaths = {refreshPath(remote, parentPath)};
    job.dstFs = label(remote, parentPath) + u'/' + name;
    job.srcFs = job.dstFs;
    job.jobGroupType = JobGroupType::newFolder;
    auto monitored = handOver(self, std::move(job));
    co_await std::move(monitored);
}

// Tells remotes of type s3 or swift from the others. A remote that is not in the list counts as
// not bucket-like.
bool FileOperation::isBucketLike(const QString& remote) const
{
    const FetchRemoteList::RemoteItemPtr item = m_remotes.getRemoteItem(remote);
    return item && (item->remoteType == QLatin1String("s3") || item->remoteType == QLatin1String("swift"));
}

// --- upload, download ---------------------------------------------------------------------

bool FileOperation::refuseUnlessLocalRclone(const QString& title) const
{
    // rclone resolves local paths on the machine it runs on, so with an rclone elsewhere the
    // transfer would read or write that machine's disk. True means refused.
    if (FileOperation::rcloneHostIsThisMachine())
        return false;
    appLogWarning(title + QStringLiteral(" refused: the selected rclone runs on another machine"));
    if (m_dialogs)
        m_dialogs->showMessage(title, AppLocalizations::of().localTransfersNeedThisMachine());
    return true;
}

QCoro::Task<void> FileOperation::uploadOne(ViewHandle context, QString localPath, FileItem destination)
{
    QPointer<FileOperation> self(this);
    const QFileInfo file(localPath);
    const QString name = file.fileName();
    const FsAndPath source = FileOperation::localFsAndPath(localPath);
    const QString dstRemote = remoteOf(destination);
    const JobStatusNotifier::PendingStart pending = announceStart();
    auto request = API::copyFileJob(source.fs, source.path, dstRemote, joinPath(destination.path(), name), true,
                                    JobGroupType::upload, context);
    const qint64 jobId = co_await std::move(request);
    // self is needed below to read the settings, so the coroutine ends here when the object is
    // gone; a job that has started is then not handed over.
    if (jobId < 0 || !self)
        co_return;
    JobHandOver job;
    job.jobId = int(jobId);
    job.refreshPaths = {refreshPath(dstRemote, destination.path())};
    job.dstFs = label(dstRemote, destination.path());
    job.srcFs = QDir::fromNativeSeparators(file.absolutePath());
    job.jobGroupType = JobGroupType::upload;
    job.options.srcPath = name;
    // Read once the job has started, so a change of the setting made during the request already
    // counts.
    job.options.jobGroupVisible = m_settings.state().showUploadJobs;
    auto monitored = handOver(self, std::move(job));
    co_await std::move(monitored);
}

QCoro::Task<void> FileOperation::downloadOne(ViewHandle context, FileItem item, QString targetFolder)
{
    QPointer<FileOperation> self(this);
    const std::optional<QString> name = targetName(context, item, JobGroupType::download);
    if (!name)
        co_return;
    const QString remote = remoteOf(item);
    // targetFolder has no slash at its end and is empty for the root, so this gives
    // "/home/me/x.txt" or "/x.txt".
    const QString target = targetFolder + u'/' + *name;
    qint64 jobId = -1;
    const JobStatusNotifier::PendingStart pending = announceStart();
    if (item.isDir) {
        auto request = API::syncCopyJob(syncText(remote, item.path()), target, JobGroupType::download, context);
        jobId = co_await std::move(request);
    } else {
        // The single-file request takes the local target as fs and path, while the folder request
        // above takes it as one plain path.
        const FsAndPath local = FileOperation::localFsAndPath(target);
        auto request = API::copyFileJob(remote, item.path(), local.fs, local.path, true, JobGroupType::download, context);
        jobId = co_await std::move(request);
    }
    if (jobId < 0 || !self)
        co_return;
    JobHandOver job;
    job.jobId = int(jobId);
    job.refreshPaths = {QStringLiteral("/:") + targetFolder};
    job.dstFs = target;
    job.srcFs = label(remote, remotepath::getParentPath(item.path()));
    job.jobGroupType = JobGroupType::download;
    job.options.jobGroupVisible = m_settings.state().showDownloadJobs;
    auto monitored = handOver(self, std::move(job));
    co_await std::move(monitored);
}

QCoro::Task<void> FileOperation::downloadAll(ViewHandle context, QList<FileItem> items)
{
    QPointer<FileOperation> self(this);
    if (refuseUnlessLocalRclone(AppLocalizations::of().download()))
        co_return;
    QString folder = existingFolderOrEmpty(m_settings.state().defaultDownloadFolder);
    if (folder.isEmpty()) {
        // With neither a usable default folder nor a dialog to ask with, there is no target, so
        // nothing starts.
        if (!m_dialogs)
            co_return;
        auto pick = m_dialogs->pickFolder();
        folder = co_await std::move(pick);
        // An empty answer means that no folder was chosen.
        if (folder.isEmpty() || !self)
            co_return;
    }
    folder = QDir::fromNativeSeparators(folder);
    // "/" itself must not become "//name".
    while (folder.size() > 1 && folder.endsWith(u'/'))
        folder.chop(1);
    // "/home/me/" has become "/home/me" by now. The root keeps its one slash in the loop above and
    // turns into an empty text here, because downloadOne adds a slash before the name.
    const QString targetFolder = folder == QLatin1String("/") ? QString() : folder;
    appLogDebug(QStringLiteral("Selected directory: ") + folder);
    std::vector<QCoro::Task<void>> requests;
    for (const FileItem& item : std::as_const(items))
        requests.push_back(downloadOne(context, item, targetFolder));
    for (QCoro::Task<void>& request : requests)
        co_await std::move(request);
}

FsAndPath FileOperation::localFsAndPath(const QString& localPath)
{
    QString path = QDir::fromNativeSeparators(localPath);
    // "C:/docs/x.txt" is a drive path and splits into "C:/" and "docs/x.txt"; "/home/x.txt" splits
    // into "/" and "home/x.txt". The path part has no leading slash in either case.
    const bool drivePath = path.size() >= 3 && path.at(0).isLetter() && path.at(1) == u':' && path.at(2) == u'/';
    if (!drivePath && !path.startsWith(u'/'))
        path = QDir::fromNativeSeparators(QFileInfo(path).absoluteFilePath());
    if (drivePath)
        return {path.left(3), path.mid(3)};
    return {QStringLiteral("/"), path.mid(1)};
}

// Keeps what follows the last slash, so a name cannot lead out of the folder it is joined to:
// "a/b" gives "b". A slash at the end leaves nothing, so "a/" is refused along with "." and "..".
QString FileOperation::plainName(const QString& name)
{
    const QString last = name.section(u'/', -1);
    if (last.isEmpty() || last == QLatin1String(".") || last == QLatin1String(".."))
        return {};
    return last;
}

QCoro::Task<qint64> FileOperation::copyFileItems(ViewHandle context, QList<FileItem> items,
                                                 FileItem destination)
{
    // The same value as for a request that failed, so an empty selection looks like one that
    // started nothing.
    if (items.isEmpty())
        co_return -1;
    const bool single = items.size() == 1;
    std::vector<QCoro::Task<qint64>> requests;
    // Each item becomes a job of its own, and the jobs start together. The item's name is passed
    // along as the source path for a single item; for several it stays empty.
    for (const FileItem& item : std::as_const(items))
        requests.push_back(copyOne(context, item, destination, single ? item.name : QString()));
    qint64 jobId = -1;
    // The result is the id for the last item in the list, which need not be the job that started
    // last; earlier failures do not show in it.
    for (QCoro::Task<qint64>& request : requests)
        jobId = co_await std::move(request);
    co_return jobId;
}

void FileOperation::moveFileItems(ViewHandle context, QList<FileItem> items, FileItem destination)
{
    if (items.isEmpty())
        return;
    // Returns at once and leaves the moves running, so the caller learns no job id and no result.
    runDetached(moveAll(std::move(context), std::move(items), std::move(destination)), QStringLiteral("Moving files"));
}

QCoro::Task<qint64> FileOperation::deleteFileItems(ViewHandle context, QList<FileItem> items)
{
    if (items.isEmpty())
        co_return -1;
    // The remote, fs and parent folder of the first item are used for the whole selection, so the
    // items must come from one folder of one remote.
    const FileItem& first = items.first();
    const QString firstRemote = remoteOf(first);
    const FsAndPath firstPlace = remotepath::getFsPath(firstRemote, first.path());
    const QString fs = firstPlace.fs;
    const QString parentPath = remotepath::getParentPath(firstPlace.path);

    std::vector<QCoro::Task<qint64>> folderRequests;
    QStringList files;
    for (const FileItem& item : std::as_const(items)) {
        const QString path = remotepath::getFsPath(firstRemote, item.path()).path;
        // A folder gets a request of its own, started right here, while files are gathered for one
        // common request. Two folders and three files therefore make three jobs.
        if (item.isDir)
            folderRequests.push_back(deleteFolder(context, fs, path, firstRemote, firstPlace.path));
        else
            files.append(path);
    }
    // Stays empty when the selection holds no files, since a created task would already have sent
    // its request.
    std::optional<QCoro::Task<qint64>> fileRequest;
    if (!files.isEmpty())
        fileRequest.emplace(deleteFiles(context, fs, parentPath, files, firstRemote));

    qint64 jobId = -1;
    for (QCoro::Task<qint64>& request : folderRequests)
        jobId = co_await std::move(request);
    // Awaited last, so for a mixed selection the caller gets the id of the file job.
    if (fileRequest)
        jobId = co_await std::move(*fileRequest);
    co_return jobId;
}

void FileOperation::createDirectory(ViewHandle context, FileItem parent, QString name)
{
    // The name is reduced and checked before the task is started, so an unusable one is logged and
    // sends no request.
    const QString folderName = plainName(name);
    if (folderName.isEmpty()) {
        appLogWarning(QStringLiteral("createDirectory: \"") + name + QStringLiteral("\" is not a folder name"));
        return;
    }
    runDetached(createDirectoryTask(std::move(context), std::move(parent), folderName),
                QStringLiteral("Creating a folder"));
}

// True means that a job was started, not that it ended well. An unusable, unchanged, taken or
// uncheckable name gives false, as does a request that started no job.
QCoro::Task<bool> FileOperation::renameFileItem(ViewHandle context, FileItem item, QString newName)
{
    QPointer<FileOperation> self(this);
    const QString name = plainName(newName);
    if (name.isEmpty()) {
        appLogWarning(QStringLiteral("renameFileItem: \"") + newName + QStringLiteral("\" is not a file name"));
        co_return false;
    }
    if (name == item.name) {
        appLogDebug(QStringLiteral("renameFileItem: the name is unchanged: ") + name);
        co_return false;
    }
    const QString remote = remoteOf(item);
    const QString parentPath = remotepath::getParentPath(item.path());
    const QString newPath = joinPath(parentPath, name);
    // rclone's move replaces a file of the new name and merges into a folder of it.
    auto check = checkNameFree(remote, parentPath, name, item.name);
    const NameCheck free = co_await std::move(check);
    // As in createDirectoryTask, self must be tested before the member call.
    if (!self || refuseNewName(AppLocalizations::of().rename(), QStringLiteral("renameFileItem"),
                               label(remote, item.path()), free))
        co_return false;
    // Looked up now, while the object is known to exist; after the requests below just the stored
    // answer is used.
    const bool bucketLike = isBucketLike(remote);
    qint64 jobId = -1;
    const JobStatusNotifier::PendingStart pending = announceStart();
    if (item.isDir) {
        if (bucketLike) {
            // Buckets hold no empty folders of their own: make the new one before the move.
            auto create = API::createDirectoryJob(remote + u':', newPath, JobGroupType::rename, context, false);
            // The id is not looked at, so the move is sent whatever came of the new folder.
            co_await std::move(create);
        }
        auto request = API::syncMoveJob(syncText(remote, item.path()), syncText(remote, newPath), JobGroupType::rename,
                                        context);
        jobId = co_await std::move(request);
    } else {
        auto request = API::moveFileJob(remote, item.path(), remote, newPath, JobGroupType::rename, context);
        jobId = co_await std::move(request);
    }
    if (jobId < 0)
        co_return false;
    JobHandOver job;
    job.jobId = int(jobId);
    job.refreshPaths = {refreshPath(remote, parentPath)};
    job.dstFs = label(remote, parentPath + u'/' + name);
    job.srcFs = label(remote, parentPath + u'/' + item.name);
    job.jobGroupType = JobGroupType::rename;
    // On such a remote the old folder is removed once the job has finished; for other remotes and
    // for files no follow-up is set.
    if (item.isDir && bucketLike) {
        const QString oldPath = item.path();
        job.options.onJobFinished = [context, remote, oldPath](JobGroupInfoPtr) {
            return removeRenamedFolder(context, remote, oldPath);
        };
    }
    auto monitored = handOver(self, std::move(job));
    co_await std::move(monitored);
    co_return true;
}

QCoro::Task<void> FileOperation::uploadFilesLocalRclone(ViewHandle context, FileItem currentFolder)
{
    QPointer<FileOperation> self(this);
    if (refuseUnlessLocalRclone(AppLocalizations::of().upload()))
        co_return;
    if (!m_dialogs)
        co_return;
    // Just the place where the picker opens; the files chosen may lie elsewhere.
    const QString start = existingFolderOrEmpty(m_settings.state().defaultUploadFolder);
    auto pick = m_dialogs->pickFiles(start);
    const QStringList files = co_await std::move(pick);
    // The picker can stay open for long, and the object may be gone by the time it answers.
    // uploadOne must not be called on it then.
    if (!self)
        co_return;
    std::vector<QCoro::Task<void>> requests;
    // Each file becomes its own job, and an empty choice starts none.
    for (const QString& file : files)
        requests.push_back(uploadOne(context, file, currentFolder));
    for (QCoro::Task<void>& request : requests)
        co_await std::move(request);
}

void FileOperation::downloadFilesLocalRclone(ViewHandle context, QList<FileItem> items)
{
    if (items.isEmpty())
        return;
    // Detached like the move, because choosing a folder and waiting for the requests can take
    // long.
    runDetached(downloadAll(std::move(context), std::move(items)), QStringLiteral("Downloading files"));
}

bool FileOperation::rcloneHostIsThisMachine()
{
    // Judged by the connection selected at the time of the call, so the answer can change when
    // another one is selected.
    return ConnectionController::runsOnThisMachine(API::selectedConnection());
}

QCoro::Task<qint64> FileOperation::copyRemoteFileToLocal(ViewHandle context, FileItem file, QString localPath)
{
    const FsAndPath local = localFsAndPath(localPath);
    // Passes false where the monitored copies pass true, and hands nothing to the job monitor; the
    // caller gets the request's result as it is.
    auto request = API::copyFileJob(remoteOf(file), file.path(), local.fs, local.path, false, JobGroupType::copy, context);
    co_return co_await std::move(request);
}

QCoro::Task<bool> FileOperation::copyLocalFileToRemote(ViewHandle context, QString localPath, FileItem folder)
{
    const FsAndPath local = localFsAndPath(localPath);
    const QString name = QFileInfo(localPath).fileName();
    auto request = API::copyFileJob(local.fs, local.path, remoteOf(folder), joinPath(folder.path(), name), false,
                                    JobGroupType::copy, context);
    const qint64 result = co_await std::move(request);
    // For this unmonitored request 0 counts as success, unlike the job ids above, where a negative
    // value marks a failure.
    co_return result == 0;
}
