#pragma once

#include "util/statenotifier.h"

#include "jobs/jobgroupinfo.h"
#include "jobs/transferjob.h"
#include "jobs/transferrowbuilder.h"

#include <QList>

class CoreTransferredNotifier;

// The rows of the transfers table: each visible group's row, newest first, followed by one
// row per file when the group is expanded. The changes of the transferred groups within one
// turn of the event loop lead to one rebuild after it, which makes rows again only for the
// groups that changed.
class JobTransferNotifier : public StateNotifier<QList<TransferJob>> {
    Q_OBJECT
public:
    explicit JobTransferNotifier(CoreTransferredNotifier& transferred, QObject* parent = nullptr);

    // The rows of these groups, all made afresh. Files that rclone reports as transferred
    // leave the groups' in-flight lists on the way.
    static QList<TransferJob> buildCombinedList(const QList<JobGroupInfoPtr>& groups);

private:
    void scheduleRebuild();
    void rebuild();

    CoreTransferredNotifier& m_transferred;
    TransferRowBuilder m_builder;
    bool m_rebuildScheduled = false;
};
