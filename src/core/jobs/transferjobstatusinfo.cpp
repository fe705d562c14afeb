/*
 * Fetches the explanation for a status, handing over its detail too.
 */
#include "jobs/transferjobstatusinfo.h"

#include "jobs/transfertexts.h"

QString TransferJobStatusInfo::getStatusExplain() const
{
    return transfertexts::statusExplain(m_status, m_detail);
}
