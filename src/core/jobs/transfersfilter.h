#pragma once

#include "jobs/transferjobstatus.h"

class JobGroupManager;
struct TransferJob;

// The filter of the transfers table.
enum class TransfersFilter { all, running, failedOrCanceled, success };

namespace transfersfilter {

// Whether a group whose row has this status passes the filter: every status under `all`;
// queued and running under `running`; failed and canceled under `failedOrCanceled`; both
// successes under `success`. The transfers view writes it into the group's filterFlag.
bool passes(TransferJobStatus status, TransfersFilter filter);

} // namespace transfersfilter

// Whether the row is shown under the filter: a file row while its group exists, passes and
// is expanded; a group row always under `all`, otherwise while its group exists and passes.
bool matchesTransferJob(const TransferJob& row, TransfersFilter filter, const JobGroupManager& jobGroups);
