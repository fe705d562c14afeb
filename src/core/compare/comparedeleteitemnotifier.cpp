/*
 * Starts deletes through FileOperation and follows the jobs they return until each has ended.
 * addTransferItem lists a job and makes sure the one shared timer runs; each timeout starts a
 * tick, which asks for the status of the listed jobs, removes the ended ones and hands their
 * outcomes to report. Everything observers see goes through setState, so changed() follows each
 * real change of state. A coroutine can resume after the notifier is gone, so its members may be
 * touched after a co_await only once the QPointer has been checked.
 */
#include "compare/comparedeleteitemnotifier.h"

#include "explorer/fileoperation.h"
#include "rclone/api.h"
#include "util/applog.h"
#include "util/detachedtask.h"

QList<int> CompareDeleteItemState::completedIndices() const
{
    QList<int> indices;
    for (const CompareDeleteOutcome& outcome : completed)
        indices.append(outcome.index);
    return indices;
}

CompareDeleteItemNotifier::CompareDeleteItemNotifier(FileOperation& fileOperations,
                                                     std::chrono::milliseconds pollInterval, QObject* parent)
    : QObject(parent), m_fileOperations(fileOperations), m_pollInterval(pollInterval)
{
}

CompareDeleteItemNotifier::~CompareDeleteItemNotifier()
{
    delete m_pollingTimer.data();
}

void CompareDeleteItemNotifier::setState(CompareDeleteItemState state)
{
    // An equal state emits nothing, so clearing a row that was never reported stays silent.
    if (state == m_state)
        return;
    m_state = std::move(state);
    Q_EMIT changed();
}

QCoro::Task<void> CompareDeleteItemNotifier::addTransferItem(ViewHandle ref, QList<FileItem> items, int index,
                                                             bool isLeftSide, quint64 key)
{
    QPointer<CompareDeleteItemNotifier> self(this);
    CompareDeleteItemState loading = m_state;
    loading.isLoading = true;
    loading.isLeftSide = isLeftSide;
    setState(std::move(loading));
    auto request = m_fileOperations.deleteFileItems(ref, items);
    const qint64 jobId = co_await std::move(request);
    if (!self)
        co_return;
    if (jobId == -1) {
        // Nothing was started (the client has told why): the side stays, and the window
        // is not left waiting for a job that does not exist.
        appLogError(QStringLiteral("Compare delete of row %1 did not start").arg(index));
        report({CompareDeleteOutcome{index, isLeftSide, false, key}});
        // Other rows' jobs may still be listed; polling and the loading flag then stay on for
        // them.
        if (m_deleteItemList.isEmpty())
            stopPolling();
        co_return;
    }
    m_deleteItemList.append(DeleteItemsInfo{jobId, index, isLeftSide, 0, key});
    startPolling();
}

void CompareDeleteItemNotifier::startPolling()
{
    if (m_pollingTimer)
        return;
    m_pollingTimer = new QTimer(this);
    m_pollingTimer->setInterval(m_pollInterval);
    connect(m_pollingTimer, &QTimer::timeout, this, [this] { runDetached(tick(), QStringLiteral("Polling compare deletes")); });
    m_pollingTimer->start();
}

void CompareDeleteItemNotifier::report(const QList<CompareDeleteOutcome>& outcomes)
{
    if (outcomes.isEmpty())
        return;
    CompareDeleteItemState next = m_state;
    next.completed.append(outcomes);
    setState(std::move(next));
}

QCoro::Task<void> CompareDeleteItemNotifier::tick()
{
    if (m_deleteItemList.isEmpty()) {
        stopPolling();
        co_return;
    }
    QPointer<CompareDeleteItemNotifier> self(this);
    // The list can grow or shrink while a status is awaited, so the loop walks a copy and looks
    // each job up again by jobId before changing its entry.
    const QList<DeleteItemsInfo> snapshot = m_deleteItemList;
    QList<CompareDeleteOutcome> outcomes;
    for (const DeleteItemsInfo& entry : snapshot) {
        auto request = API::getJobStatus(entry.jobId);
        const JobStatus status = co_await std::move(request);
        if (!self)
            co_return;
        // An overlapping tick may have taken the entry already.
        const auto listed = std::find_if(m_deleteItemList.begin(), m_deleteItemList.end(),
                                         [&entry](const DeleteItemsInfo& item) { return item.jobId == entry.jobId; });
        if (listed == m_deleteItemList.end())
            continue;
        // A job ends when it is reported finished or on its third errored poll. The failures are
        // counted in the listed entry, not in the snapshot, and an answer without an error does
        // not reset them.
        bool ended = false;
        bool success = false;
        const QString error = status.error().value_or(QString());
        if (status.finished().value_or(false)) {
            ended = true;
            // A missing success flag or any error text makes a finished job a failure.
            success = status.success().value_or(false) && error.isEmpty();
            if (!success)
                appLogError(QStringLiteral("Compare delete job %1 failed: %2").arg(entry.jobId).arg(error));
        } else if (!error.isEmpty() && ++listed->pollFailures >= kMaxPollFailures) {
            // rclone did not answer for this job: it counts as failed.
            appLogError(QStringLiteral("Compare delete job %1 is given up as failed: %2").arg(entry.jobId).arg(error));
            ended = true;
        }
        if (!ended)
            continue;
        // Copied out first, because erase invalidates `listed`.
        outcomes.append(CompareDeleteOutcome{listed->index, listed->isLeftSide, success, listed->key});
        m_deleteItemList.erase(listed);
    }
    // Reported before polling stops, so observers get the outcomes before the loading state ends.
    report(outcomes);
    if (m_deleteItemList.isEmpty())
        stopPolling();
}

void CompareDeleteItemNotifier::stopPolling()
{
    if (m_pollingTimer) {
        m_pollingTimer->stop();
        // A tick that finds the list empty runs inside the timer's own timeout signal, so the
        // timer must not be deleted on the spot. The null pointer makes isPolling() false at once.
        m_pollingTimer->deleteLater();
        m_pollingTimer = nullptr;
    }
    if (m_state.isLoading) {
        CompareDeleteItemState idle = m_state;
        idle.isLoading = false;
        setState(std::move(idle));
    }
}

void CompareDeleteItemNotifier::clearIndex(int index)
{
    CompareDeleteItemState next = m_state;
    // Matches on the row alone, so outcomes of both its sides go.
    next.completed.removeIf([index](const CompareDeleteOutcome& outcome) { return outcome.index == index; });
    setState(std::move(next));
}

void CompareDeleteItemNotifier::clearCompleted()
{
    CompareDeleteItemState next = m_state;
    next.completed.clear();
    setState(std::move(next));
}
