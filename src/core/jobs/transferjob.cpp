/*
 * Builds the rows of the transfers table and turns their raw numbers into cell texts. fromGroup
 * and fromFile copy counters out of a job group into a plain value, and the const methods format
 * that copy later without changing it. The copied fields do not follow the group, so some methods
 * look it up again through jobGroupIdString for its present state, and they accept that it may be
 * gone. isChild separates the two kinds of row, and listedTransferred marks a file row as done,
 * since fromFile leaves isFinish false.
 */
#include "jobs/transferjob.h"

#include "util/remotepath.h"
#include "jobs/transfertexts.h"

#include "jobs/jobgroupmanager.h"
#include "util/capitalizefirst.h"
#include "util/filesizeformatter.h"

#include <algorithm>
#include <cmath>

namespace {
// Drops the first character of a source or destination that starts with "//" or ":".
QString columnPath(const QString& text)
{
    // One character goes, not the whole prefix: "//host/dir" becomes "/host/dir" and ":sftp:dir"
    // becomes "sftp:dir". A path with a single leading slash stays as it is.
    if (text.startsWith(QLatin1String("//")) || text.startsWith(QLatin1Char(':')))
        return text.mid(1);
    return text;
}

QString twoDigits(qint64 value)
{
    // The width of 2 is a minimum: 7 gives "07", while 120 hours stay "120".
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

bool isDeleteLike(const QString& jobType)
{
    // Compares label texts because a row keeps its job type only as the label that fromGroup or
    // fromFile stored. These types can succeed without moving a byte, so getStatusInfo and
    // getProgress treat them apart from transfers.
    return jobType == jobgrouptype::label(JobGroupType::delete_) || jobType == jobgrouptype::label(JobGroupType::newFolder)
           || jobType == jobgrouptype::label(JobGroupType::rename);
}
} // namespace

TransferJob TransferJob::fromGroup(const JobGroupInfo& group)
{
    TransferJob row;
    row.jobId = group.jobId();
    row.jobType = jobgrouptype::label(group.jobGroupType());
    row.srcRemotePath = group.srcRemote();
    row.dstRemotePath = group.dstRemote();
    row.bytes = group.bytes();
    row.totalBytes = group.totalBytes();
    row.speed = group.speed();
    row.isChild = false;
    row.expanded = group.expanded();
    row.startTime = group.startTime();
    // The message is taken only with a count of at least 1, so a row whose group counts no errors
    // has an empty error. The percentage and progress rely on that to show completion.
    row.error = group.errors() >= 1 ? capitalizeFirst(group.lastError()) : QString();
    row.errors = group.errors();
    row.totalTransfers = group.totalTransfers();
    row.transfers = group.transfers();
    row.deletes = group.deletes();
    row.isFinish = group.finished();
    return row;
}

TransferJob TransferJob::fromFile(const JobGroupInfo& group, const TransferredItem& file, double speed)
{
    TransferJob row;
    row.jobId = group.jobId();
    row.jobType = jobgrouptype::label(group.jobGroupType());
    row.srcRemotePath = group.srcRemote();
    row.dstRemotePath = group.dstRemote();
    // A byte count or size that the item lacks becomes 0, which later reads as queued or as an
    // unknown total.
    row.bytes = file.bytes().value_or(0);
    row.totalBytes = file.size().value_or(0);
    row.speed = speed;
    row.name = file.name().value_or(QString());
    row.isChild = true;
    row.expanded = false;
    row.startTime = group.startTime();
    row.error = capitalizeFirst(file.error().value_or(QString()));
    const bool checked = file.checked().value_or(false);
    // Only a checked file has counters: without an error it counts 1 of 1, with an error 0 of 1,
    // and an unchecked one 0 of 0. The error must be set before this.
    row.totalTransfers = checked ? 1 : 0;
    row.transfers = checked && row.error.isEmpty() ? 1 : 0;
    row.isFinish = false;
    // Looked up by name, so the name has to be filled in first.
    row.listedTransferred = group.itemsByName().contains(row.name);
    return row;
}

QString TransferJob::jobGroupIdString() const
{
    // Must match the key under which the registry files its groups. Job 42 gives "job/42".
    return QStringLiteral("job/") + QString::number(jobId);
}

TransferJobStatusInfo TransferJob::getStatusInfo(const TransferRowContext& context) const
{
    using transfertexts::statusLabel;
    // Stays null without a registry or when the lookup finds nothing, so each use below tests it
    // first. A file row without its group is then judged by its own error, bytes and speed.
    const JobGroupInfoPtr group = context.jobGroups ? context.jobGroups->getJobGroupInfoNoWait(jobGroupIdString())
                                                    : JobGroupInfoPtr();
    auto plain = [](TransferJobStatus status) { return TransferJobStatusInfo(status, statusLabel(status), false); };

    if (isChild) {
        // A file that carries an error has failed, whatever its byte count.
        if (!error.isEmpty()) {
            // The row shows the file's own error text as its label, even when the job was
            // canceled; only the status differs.
            const auto status = group && group->isCancelJob() ? TransferJobStatus::canceled : TransferJobStatus::failed;
            return TransferJobStatusInfo(status, error, true);
        }
        // A file still in flight; one that rclone lists as transferred without an error is
        // done, whatever its size (an empty file moves no byte).
        if (!listedTransferred) {
            if (group && group->finished()) {
                // rclone lists only its latest completed transfers: a file seen under way that
                // the list had let go by the job's end went as the job went, a success when
                // rclone reported the job ended without an error.
                const int errorCount = context.errorCountForJob ? context.errorCountForJob(jobId) : 0;
                // One sign of trouble is enough to rule out success, because nothing recorded for
                // this file itself can settle the question.
                const bool succeeded = !group->jobFailed() && !group->isCancelJob() && group->errors() == 0 &&
                                       errorCount == 0;
                return plain(succeeded ? TransferJobStatus::successOperated : TransferJobStatus::failed);
            }
            return plain(bytes <= 0 ? TransferJobStatus::queued : TransferJobStatus::running);
        }
        if (speed != 0 || !group)
            return plain(TransferJobStatus::successOperated);
        // For the types listed here a finished file counts as an operation even at speed 0. For
        // the others the group's speed decides: at 0 the file is taken as one that needed no
        // operation.
        switch (group->jobGroupType()) {
        case JobGroupType::copy:
        case JobGroupType::upload:
        case JobGroupType::download:
        case JobGroupType::delete_:
        case JobGroupType::newFolder:
            return plain(TransferJobStatus::successOperated);
        default:
            return plain(group->speed() == 0 ? TransferJobStatus::successNoOperation : TransferJobStatus::successOperated);
        }
    }

    // A job runs while rclone reports it running, whatever its bytes; it waits only until its
    // first statistics arrive.
    if (!isFinish) {
        // One nonzero counter is enough, so a job that has so far only deleted files already shows
        // as running.
        const bool reported = bytes > 0 || totalBytes > 0 || transfers > 0 || totalTransfers > 0 || deletes > 0;
        return plain(reported ? TransferJobStatus::running : TransferJobStatus::queued);
    }
    int errorCount = context.errorCountForJob ? context.errorCountForJob(jobId) : 0;
    // Raises a count of 0 to 1 so that a job reported as failed takes the error branch below,
    // while a higher count is kept.
    if (group && group->jobFailed())
        errorCount = qMax(errorCount, 1);
    if (errorCount != 0) {
        if (group && group->isCancelJob())
            return TransferJobStatusInfo(TransferJobStatus::canceled, statusLabel(TransferJobStatus::canceled), true);
        // The label stays the generic status text; rclone's message goes along as the detail,
        // which getStatusExplain passes on.
        return TransferJobStatusInfo(TransferJobStatus::failed, statusLabel(TransferJobStatus::failed), true, error);
    }
    // "No Changes" only when rclone transferred, copied and deleted no file.
    if (totalBytes != 0 || transfers != 0 || deletes != 0 || isDeleteLike(jobType))
        return plain(TransferJobStatus::successOperated);
    return plain(TransferJobStatus::successNoOperation);
}

QString TransferJob::displaySpeed() const
{
    double value = speed;
    QString unit = QStringLiteral("B/s");
    // Steps are of 1024: 1536 gives "1.50 kB/s" and 2097152 gives "2.00 MB/s". A negative speed
    // matches neither step and is set to 0 below.
    if (speed >= 1048576) {
        value = speed / 1048576;
        unit = QStringLiteral("MB/s");
    } else if (speed >= 1024) {
        value = speed / 1024;
        unit = QStringLiteral("kB/s");
    }
    if (value < 0)
        value = 0;
    return QString::number(value, 'f', 2) + QLatin1Char(' ') + unit;
}

QString TransferJob::getRemainingTime(const JobGroupManager& jobGroups) const
{
    const qint64 remaining = totalBytes - bytes;
    // Without a positive speed, or with more bytes moved than the total, the estimate is 0
    // seconds, which ends as the no-value text. The speed test also prevents a division by zero.
    const double seconds = remaining >= 0 && speed > 0 ? std::floor(double(remaining) / speed) : 0.0;
    const JobGroupInfoPtr group = jobGroups.getJobGroupInfoNoWait(jobGroupIdString());
    if (group && group->finished() && remaining >= 1)
        return transfertexts::noValue();
    // Tested while still a double: a tiny speed can give a figure too large for qint64, and
    // converting that would be undefined. The limit is 8760 hours, which is 365 days.
    const double hours = std::floor(seconds / 3600);
    if (hours > 8759)
        return transfertexts::unboundedTime();
    // With 10000 bytes left at 3 B/s, 3333 whole seconds become "00:55:33". Less than one second
    // left was already floored to 0 and shows no value.
    const qint64 whole = qint64(seconds);
    const qint64 h = whole / 3600;
    const qint64 m = (whole % 3600) / 60;
    const qint64 s = whole % 60;
    if (h == 0 && m == 0 && s == 0)
        return transfertexts::noValue();
    return twoDigits(h) + QLatin1Char(':') + twoDigits(m) + QLatin1Char(':') + twoDigits(s);
}

QString TransferJob::displayPercentage() const
{
    // Completion is decided before any division, so a finished job without bytes or files still
    // shows 100%. A file row needs listedTransferred, as its isFinish stays false.
    if (((isFinish && errors == 0) || (isChild && listedTransferred)) && error.isEmpty())
        return QStringLiteral("100%");
    if (totalBytes == 0 && totalTransfers == 0)
        return QStringLiteral("0%");
    // Bytes decide when the total is known, otherwise the file counts do: 1 of 3 files gives
    // "33%". The test above ensures that the divisor used is not 0.
    const double percent = totalBytes == 0 ? std::round(double(transfers) / double(totalTransfers) * 100.0)
                                           : std::round(double(bytes) / double(totalBytes) * 100.0);
    return QString::number(percent < 0 ? 0.0 : percent, 'f', 0) + QLatin1Char('%');
}

QString TransferJob::getFiles() const
{
    if (transfers == 0 && totalTransfers == 0)
        return QString();
    // Deletions show the bare count, such as "5", where other types show "3/7".
    if (jobType == jobgrouptype::label(JobGroupType::delete_))
        return QString::number(transfers);
    return QString::number(transfers) + QLatin1Char('/') + QString::number(totalTransfers);
}

double TransferJob::getProgress() const
{
    // All or nothing: these types have no partial progress to show, so the value jumps from 0 to
    // 1.
    if (isDeleteLike(jobType))
        return (isFinish && errors == 0 && error.isEmpty()) || (isChild && bytes > 0) ? 1.0 : 0.0;
    if (isChild && listedTransferred && error.isEmpty())
        return 1.0;
    if (totalBytes == 0 && totalTransfers == 0)
        return 0.0;
    // Without bytes to move (empty files) the files done tell the progress.
    if (totalBytes == 0)
        return std::min(1.0, double(transfers) / double(totalTransfers));
    const double ratio = double(bytes) / double(totalBytes);
    // Keeps a nearly finished transfer from looking complete: 99995 of 100000 bytes is 0.99995 and
    // reports 0.99.
    if (ratio >= 0.9999 && bytes < totalBytes)
        return 0.99;
    if (ratio > 1)
        return 1.0;
    return ratio;
}

QString TransferJob::displaySize() const
{
    return FileSizeFormatter::readableFileSize(double(totalBytes));
}

QString TransferJob::receivedSize() const
{
    return FileSizeFormatter::readableFileSize(double(bytes));
}

QString TransferJob::getSrcRemotePath() const
{
    const QString text = columnPath(srcRemotePath);
    if (!isChild)
        return text;
    // An uploaded file is shown by the last element of its name alone; the group's source path is
    // not used.
    if (jobType == jobgrouptype::label(JobGroupType::upload))
        return remotepath::lastPathElement(name);
    return remotepath::removePrefix(text, name);
}

QString TransferJob::getDstRemotePath(const JobGroupManager& jobGroups) const
{
    const QString text = columnPath(dstRemotePath);
    // Tested before the delete and marker cases, so downloads always show a path. The file row
    // takes the last element of the group's destination, not of its own name.
    if (jobType == jobgrouptype::label(JobGroupType::download))
        return isChild ? remotepath::lastPathElement(text) : remotepath::getParentPath(text);
    const bool isDelete = jobType == jobgrouptype::label(JobGroupType::delete_);
    if (isChild) {
        if (isDelete)
            return transfertexts::deleteMarker();
        if (jobType == jobgrouptype::label(JobGroupType::copy) || jobType == jobgrouptype::label(JobGroupType::move)
            || jobType == jobgrouptype::label(JobGroupType::upload))
            return transfertexts::newMarker();
        return remotepath::removePrefix(text, name);
    }
    if (!isDelete)
        return text;
    // Decided from the row alone; the group is needed only for other counts.
    if (transfers == 1)
        return transfertexts::deleteMarker();
    const JobGroupInfoPtr group = jobGroups.getJobGroupInfoNoWait(jobGroupIdString());
    if (!group || !group->items().isEmpty())
        return transfertexts::deleteMarker();
    // The folder text appears only when the group is found and lists no file, neither in flight
    // nor transferred.
    if (group->itemsByName().isEmpty())
        return transfertexts::folderDeletedMarker();
    return transfertexts::deleteMarker();
}

QString TransferJob::getFormattedStartTime() const
{
    // An invalid start time gives an empty string.
    return startTime.toString(QStringLiteral("yyyy/MM/dd HH:mm:ss"));
}

QString TransferJob::toDebugString(const JobGroupManager& jobGroups) const
{
    // Sizes, speed and times come from the same methods as the table cells, so a changed display
    // format changes this text too.
    const auto flag = [](bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); };
    QStringList lines;
    lines << QStringLiteral("jobId: ") + QString::number(jobId) << QStringLiteral("jobType: ") + jobType
          << QStringLiteral("srcRemotePath: ") + srcRemotePath << QStringLiteral("dstRemotePath: ") + dstRemotePath
          << QStringLiteral("bytes: ") + receivedSize() << QStringLiteral("totalBytes: ") + displaySize()
          << QStringLiteral("speed: ") + displaySpeed() << QStringLiteral("percentage: ") + displayPercentage()
          << QStringLiteral("files: ") + getFiles() << QStringLiteral("remainingTime: ") + getRemainingTime(jobGroups)
          << QStringLiteral("name: ") + name << QStringLiteral("isChild: ") + flag(isChild)
          << QStringLiteral("expanded: ") + flag(expanded) << QStringLiteral("startTime: ") + getFormattedStartTime()
          << QStringLiteral("error: ") + (error.isEmpty() ? transfertexts::noValue() : error)
          << QStringLiteral("isFinish: ") + flag(isFinish);
    return lines.join(QLatin1Char('\n'));
}
