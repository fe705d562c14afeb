#pragma once

#include "util/statenotifier.h"

#include "jobs/jobgroupinfo.h"
#include "jobs/transferjob.h"

#include <QList>

class CoreTransferredNotifier;

// The rows of the transfers table: each visible group's row, newest first, followed by one
// row per file when the group is expanded. Rebuilt whenever the transferred groups change.
class JobTransferNotifier : public StateNotifier<QList<TransferJob>> {
    Q_OBJECT
public:
    explicit JobTransferNotifier(CoreTransferredNotifier& transferred, QObject* parent = nullptr);

    // The rows of these groups. Files that rclone reports as transferred leave the groups'
    // in-flight lists on the way.
    static QList<TransferJob> buildCombinedList(const QList<JobGroupInfoPtr>& groups);

private:
    void rebuild();

    CoreTransferredNotifier& m_transferred;
};
