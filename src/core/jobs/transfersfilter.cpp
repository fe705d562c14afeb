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

} // namespace transfersfilter

bool matchesTransferJob(const TransferJob& row, TransfersFilter filter, const JobGroupManager& jobGroups)
{
    const JobGroupInfoPtr group = jobGroups.getJobGroupInfoNoWait(row.jobGroupIdString());
    if (row.isChild)
        return group && group->filterFlag() && group->expanded();
    if (filter == TransfersFilter::all)
        return true;
    return group && group->filterFlag();
}
