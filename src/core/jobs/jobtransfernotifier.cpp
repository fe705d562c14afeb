/*
 * Turns change signals from the transferred groups into table rows, merging a burst of them
 * through one pending zero-delay timer.
 */
#include "jobs/jobtransfernotifier.h"

#include "jobs/coretransferrednotifier.h"

#include <QTimer>

JobTransferNotifier::JobTransferNotifier(CoreTransferredNotifier& transferred, QObject* parent)
    : StateNotifier({}, parent), m_transferred(transferred)
{
    connect(&m_transferred, &StateNotifierBase::changed, this, &JobTransferNotifier::scheduleRebuild);
    // Groups already present send no signal, so the first rows are built here.
    rebuild();
}

void JobTransferNotifier::scheduleRebuild()
{
    if (m_rebuildScheduled)
        return;
    m_rebuildScheduled = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared before rebuilding, so that a change signalled during the rebuild schedules
        // another one.
        m_rebuildScheduled = false;
        rebuild();
    });
}

void JobTransferNotifier::rebuild()
{
    setState(m_builder.build(m_transferred.state()));
}

QList<TransferJob> JobTransferNotifier::buildCombinedList(const QList<JobGroupInfoPtr>& groups)
{
    QList<TransferJob> rows;
    for (const JobGroupInfoPtr& group : groups) {
        // Null entries and hidden groups add no rows.
        if (group && group->visible())
            rows.append(TransferRowBuilder::groupRows(*group));
    }
    return rows;
}
