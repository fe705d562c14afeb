/*
 * Decides which transfer rows are shown under a filter. passes sorts a status into a filter's
 * group, while the row tests read the filterFlag already set on the job group, so that flag must
 * be up to date before shownRows runs.
 */
#include "jobs/transfersfilter.h"

#include "jobs/transferjob.h"

#include "jobs/jobgroupmanager.h"

namespace transfersfilter {

bool passes(TransferJobStatus status, TransfersFilter filter)
{
    switch (filter) {
    case TransfersFilter::all:
        return true;
    case TransfersFilter::running:
        return status == TransferJobStatus::queued || status == TransferJobStatus::running;
    case TransfersFilter::failedOrCanceled:
        return status == TransferJobStatus::failed || status == TransferJobStatus::canceled;
    case TransfersFilter::success:
        return status == TransferJobStatus::successOperated || status == TransferJobStatus::successNoOperation;
    }
    return false;
}

QList<TransferJob> shownRows(const QList<TransferJob>& rows, TransfersFilter filter, const JobGroupManager& jobGroups)
{
    QList<bool> passing(rows.size(), false);
    qsizetype count = 0;
    JobGroupInfoPtr group;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const TransferJob& row = rows.at(i);
        // Looks the group up once per run of rows with the same job: a job row followed by its
        // three file rows costs one lookup.
        if (i == 0 || row.jobId != rows.at(i - 1).jobId)
            group = jobGroups.getJobGroupInfoNoWait(row.jobGroupIdString());
        passing[i] = matchesTransferJob(row, filter, group.get());
        count += passing.at(i) ? 1 : 0;
    }
    // Every row shown: the list itself, shared rather than copied.
    if (count == rows.size())
        return rows;
    QList<TransferJob> shown;
    shown.reserve(count);
    for (qsizetype i = 0; i < rows.size(); ++i) {
        if (passing.at(i))
            shown.append(rows.at(i));
    }
    return shown;
}

} // namespace transfersfilter

bool matchesTransferJob(const TransferJob& row, TransfersFilter filter, const JobGroupManager& jobGroups)
{
    // The temporary shared pointer keeps the group alive until the call returns.
    return matchesTransferJob(row, filter, jobGroups.getJobGroupInfoNoWait(row.jobGroupIdString()).get());
}

bool matchesTransferJob(const TransferJob& row, TransfersFilter filter, const JobGroupInfo* group)
{
    // A file row follows its group under every filter, including all: it needs the group found,
    // flagged and expanded. A job row under all passes even without a group.
    if (row.isChild)
        return group && group->filterFlag() && group->expanded();
    if (filter == TransfersFilter::all)
        return true;
    return group && group->filterFlag();
}
