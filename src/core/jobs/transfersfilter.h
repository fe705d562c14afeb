#pragma once

#include "jobs/transferjobstatus.h"

#include <QList>

class JobGroupInfo;
class JobGroupManager;
struct TransferJob;

// The filter of the transfers table.
enum class TransfersFilter { all, running, failedOrCanceled, success };

namespace transfersfilter {

// Whether a group whose row has this status passes the filter: every status under `all`;
// queued and running under `running`; failed and canceled under `failedOrCanceled`; both
// successes under `success`. The transfers view writes it into the group's filterFlag.
bool passes(TransferJobStatus status, TransfersFilter filter);

// The rows that matchesTransferJob shows, in their order. The group of a run of rows of one
// job is looked up once.
QList<TransferJob> shownRows(const QList<TransferJob>& rows, TransfersFilter filter, const JobGroupManager& jobGroups);

} // namespace transfersfilter

// Whether the row is shown under the filter: a file row while its group exists, passes and
// is expanded; a group row always under `all`, otherwise while its group exists and passes.
bool matchesTransferJob(const TransferJob& row, TransfersFilter filter, const JobGroupManager& jobGroups);
// The same with the row's group at hand (none: it does not exist).
bool matchesTransferJob(const TransferJob& row, TransfersFilter filter, const JobGroupInfo* group);
