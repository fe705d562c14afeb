/*
 * Carries the job export file between this computer's temporary folder and a folder that rclone
 * can reach. An export writes the local file first and then has rclone copy it out, while an
 * import copies it in and then passes it to jobexport for checking and storing. Both directions
 * first make sure that rclone runs on this machine, and both end early with an outcome that shows
 * how far they came.
 */
#include "jobs/jobfiletransfer.h"

#include "explorer/fileoperation.h"
#include "util/applog.h"
#include "util/global.h"
#include "jobs/jobexport.h"

#include <QDir>

namespace {

const QString kRemoteRcloneError = QStringLiteral("the selected rclone runs on another machine and cannot reach "
                                                  "this computer's temporary folder");

} // namespace

QString JobFileTransfer::exportFileName(const QString& typedName)
{
    if (typedName.isEmpty())
        return {};
    // "jobs" becomes "jobs.json" and "jobs.json" stays, but "jobs.JSON" becomes "jobs.JSON.json"
    // because the comparison is case-sensitive.
    return typedName.endsWith(QLatin1String(".json")) ? typedName : QString(typedName + QStringLiteral(".json"));
}

QCoro::Task<FileOperation::NameCheck> JobFileTransfer::existingEntry(FileItem folder, QString fileName)
{
    const remotepath::FsAndPath place = remotepath::getFsPath(folder.remote().value_or(QString()), folder.path());
    auto check = FileOperation::checkNameFree(place.fs, place.path, fileName, QString());
    co_return co_await std::move(check);
}

QCoro::Task<JobExportOutcome> JobFileTransfer::exportJobsToFolder(ViewHandle context, QList<ExportedJob> jobs,
                                                                  QString fileName, FileItem folder)
{
    JobExportOutcome outcome;
    const QString name = exportFileName(fileName);
    if (name.isEmpty())
        co_return outcome;
    // Asked before anything is written, since a remote rclone would look for the path on its own
    // disks.
    if (!FileOperation::rcloneHostIsThisMachine()) {
        appLogDebug(QStringLiteral("Error exporting jobs: ") + kRemoteRcloneError);
        co_return outcome;
    }
    outcome.filePath = jobexport::exportJobsToTempFile(jobs, name);
    if (outcome.filePath.isEmpty())
        co_return outcome;
    auto copy = FileOperation::copyLocalFileToRemote(context, outcome.filePath, folder);
    // The path set above stays in the outcome even if the copy fails, so the caller can tell a
    // failed write from a failed copy.
    outcome.copied = co_await std::move(copy);
    co_return outcome;
}

QCoro::Task<JobImportResult> JobFileTransfer::importJobsFromRemoteFile(ViewHandle context, FileItem file,
                                                                       JobImportStore* store, QDateTime now)
{
    JobImportResult result;
    if (!FileOperation::rcloneHostIsThisMachine()) {
        result.error = kRemoteRcloneError;
        appLogDebug(QStringLiteral("Error importing jobs: ") + result.error);
        co_return result;
    }
    const QString folder = Global::tempFolder();
    if (folder.isEmpty()) {
        result.error = QStringLiteral("no temporary folder could be made");
        appLogDebug(QStringLiteral("Error importing jobs: ") + result.error);
        co_return result;
    }
    // Named after the time, down to milliseconds, and not after the remote file, so the source's
    // name has no influence on the local path.
    const QString localPath = QDir(folder).filePath(jobexport::defaultFileName(now));
    auto copy = FileOperation::copyRemoteFileToLocal(context, file, localPath);
    // The import starts only after the copy has ended, and -1 is the result treated as failure.
    if (co_await std::move(copy) == -1) {
        result.error = QStringLiteral("the file could not be copied from ") + file.remote().value_or(QString())
                       + u':' + file.path();
        appLogDebug(QStringLiteral("Error importing jobs: ") + result.error);
        co_return result;
    }
    auto import = jobexport::importJobsFromFile(localPath, store, now);
    co_return co_await std::move(import);
}
