/*
 * Runs a queue of file copies for the comparison and publishes their progress. An added item goes
 * into both the shown list and the queue; processQueue starts jobs up to the limit, and a detached
 * monitor polls a started job until it ends, then calls processQueue again to fill the free place.
 * Byte counts arrive separately, through the statistics subscription. Coroutines that suspend
 * share the queue, the active job ids and the cancelling flag, so m_lock serialises the starting
 * passes, and after a wait members are touched only once a QPointer shows that the object still
 * exists.
 */
#include "compare/transferitemsnotifier.h"

#include "explorer/fileoperation.h"
#include "jobs/corestatsnotifier.h"
#include "rclone/api.h"
#include "util/applog.h"
#include "util/detachedtask.h"

#include <QDateTime>
#include <QPointer>

#include <qcoro/qcorotimer.h>

namespace fileoperationtype {

QString toString(FileOperationType type)
{
    switch (type) {
    case FileOperationType::copyToRight:
        return QStringLiteral("FileOperationType.copyToRight");
    case FileOperationType::copyToLeft:
        return QStringLiteral("FileOperationType.copyToLeft");
    case FileOperationType::deleteLeftSide:
        return QStringLiteral("FileOperationType.deleteLeftSide");
    case FileOperationType::deleteRightSide:
        return QStringLiteral("FileOperationType.deleteRightSide");
    case FileOperationType::none:
        return QStringLiteral("FileOperationType.none");
    }
    // Only a value outside the enumeration gets here, as the switch has a case for each
    // enumerator; the text is then empty.
    return {};
}

} // namespace fileoperationtype

namespace {

QString boolText(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

} // namespace

QString TransferItem::toString() const
{
    // The name is that of the source, hence the right item for a copy to the left. An item without
    // a compared entry prints an empty name.
    const QString name = item ? (operationType == FileOperationType::copyToLeft ? item->rightItem.name : item->leftItem.name)
                              : QString();
    return QStringLiteral("TransferItem(jobid: %1, item: %2, index: %3, isCompleted: %4, receivedByte: %5, size: %6, "
                          "isSuccess: %7, operationType: %8)")
        .arg(jobid)
        .arg(name)
        .arg(index)
        .arg(boolText(isCompleted))
        .arg(receivedByte)
        .arg(size)
        .arg(boolText(isSuccess), fileoperationtype::toString(operationType));
}

TransferItemsNotifier::TransferItemsNotifier(FileOperation& fileOperations, CoreStatsNotifier& coreStats,
                                             std::chrono::milliseconds pollInterval, QObject* parent)
    : QObject(parent), m_fileOperations(fileOperations), m_coreStats(coreStats), m_pollInterval(pollInterval)
{
    // Started before the subscription, because an update feeds the calculator through recount.
    m_speedCalculator.start(QDateTime::currentDateTime());
    startCoreStatsListener();
}

TransferItemsNotifier::~TransferItemsNotifier()
{
    stopCoreStatsListener();
}

qint64 TransferItemsNotifier::receivedBytes(qint64 bytes, qint64 size)
{
    if (bytes <= size)
        return bytes;
    // With a size of 100, a report of 100 stays 100, 250 shows as 50 and 200 as 0. The size is
    // tested first because a remainder by zero is undefined.
    return size > 0 ? bytes % size : 0;
}

void TransferItemsNotifier::publish()
{
    Q_EMIT changed();
}

// Rebuilds the sums from the list instead of adjusting them, so calling it twice counts nothing
// twice. totalCount is not touched here; addTransferItem keeps it.
void TransferItemsNotifier::recount()
{
    m_state.totalCompleteCount = 0;
    m_state.totalErrorCount = 0;
    m_state.totalReceivedSize = 0;
    m_state.totalSize = 0;
    for (const TransferItemPtr& item : std::as_const(m_state.items)) {
        m_state.totalCompleteCount += item->isCompleted ? 1 : 0;
        // isSuccess starts out true, so an item that waits or runs is not counted as an error.
        m_state.totalErrorCount += item->isSuccess ? 0 : 1;
        m_state.totalReceivedSize += item->receivedByte;
        m_state.totalSize += item->size;
    }
    m_speedCalculator.update(m_state.totalReceivedSize);
    m_state.totalSpeed = m_speedCalculator.speed();
}

// The item must carry its compared entry, since startFileTransfer reads both sides through it. The
// view passed last serves the whole queue, items added earlier included.
QCoro::Task<void> TransferItemsNotifier::addTransferItem(ViewHandle widgetRef, TransferItem item)
{
    m_widgetRef = std::move(widgetRef);
    auto shared = std::make_shared<TransferItem>(std::move(item));
    m_state.items.append(shared);
    m_state.totalCount += 1;
    // Added by hand so that the new total is published at once; a later recount gets the same sum
    // from the list.
    m_state.totalSize += shared->size;
    publish();
    m_queue.push_back(shared);
    auto pass = processQueue();
    co_await std::move(pass);
}

QCoro::Task<void> TransferItemsNotifier::processQueue()
{
    if (m_isCancelling)
        co_return;
    QPointer<TransferItemsNotifier> self(this);
    // This local copy keeps the mutex alive until the guard, declared later and so destroyed
    // first, has released it, even if the notifier is deleted during the wait.
    const std::shared_ptr<AsyncMutex> lock = m_lock;
    AsyncMutex::Guard guard = co_await lock->lock();
    // self comes first because the other conditions read members. The lock is held across each
    // start: an id enters m_activeJobIds only after its start was awaited, so two passes side by
    // side could both see 3 active jobs and end up with 5.
    while (self && !m_isCancelling && m_activeJobIds.size() < kMaxActiveJobs && !m_queue.empty()
           && m_widgetRef.isShown()) {
        TransferItemPtr next = m_queue.front();
        m_queue.pop_front();
        auto start = startFileTransfer(std::move(next));
        co_await std::move(start);
    }
}

QCoro::Task<void> TransferItemsNotifier::startFileTransfer(TransferItemPtr item)
{
    if (m_activeJobIds.size() >= kMaxActiveJobs || m_isCancelling || !m_widgetRef.isShown())
        co_return;
    QPointer<TransferItemsNotifier> self(this);
    const bool toRight = item->operationType == FileOperationType::copyToRight;
    const FileItem source = toRight ? item->item->leftItem : item->item->rightItem;
    const FileItem destination = toRight ? item->item->rightItem : item->item->leftItem;
    auto copy = m_fileOperations.copyFileItems(m_widgetRef, QList<FileItem>{source}, destination);
    const qint64 jobId = co_await std::move(copy);
    if (!self)
        co_return;
    if (jobId <= 0) {
        // Never started (the client has told why): the item ends failed so that the batch
        // can finish.
        appLogError(QStringLiteral("Compare copy of \"%1\" did not start").arg(source.name));
        item->isCompleted = true;
        item->isSuccess = false;
        recount();
        publish();
        co_return;
    }
    // No wait separates the end of the start from these lines, and the lock is still held, so a
    // cancel waiting for the lock finds the job id and can stop the job.
    m_activeJobIds.insert(jobId);
    item->jobid = jobId;
    publish();
    // Detached so that the pass can go on to the next item; awaited here, it would keep the lock
    // for as long as the copy runs.
    runDetached(monitorTransferCompletion(jobId), QStringLiteral("Following a compare copy"));
}

// An item already completed keeps its outcome, so a cancelled one cannot turn into a success
// later. Freeing the job's place starts nothing by itself: the caller has to run processQueue
// afterwards.
void TransferItemsNotifier::finishItemsOfJob(qint64 jobId, bool success)
{
    for (const TransferItemPtr& item : std::as_const(m_state.items)) {
        if (item->isCompleted || item->jobid != jobId)
            continue;
        item->isCompleted = true;
        item->isSuccess = success;
        if (success)
            item->receivedByte = item->size;
    }
    recount();
    publish();
    m_activeJobIds.remove(jobId);
    m_cancelledJobIds.remove(jobId);
}

QCoro::Task<void> TransferItemsNotifier::monitorTransferCompletion(qint64 jobId)
{
    QPointer<TransferItemsNotifier> self(this);
    // Counted over the whole life of the job. A good answer in between does not set it back, so
    // with a limit of 3 the third failed query ends the copy.
    int failures = 0;
    // The flag alone is not enough: cancelTransferring clears it when done, and a monitor that
    // slept through all of that learns of the cancel only from m_cancelledJobIds.
    while (!m_isCancelling && !(jobId > 0 && m_cancelledJobIds.contains(jobId))) {
        if (!m_widgetRef.isShown())
            co_return;
        auto wait = QCoro::sleepFor(m_pollInterval);
        co_await std::move(wait);
        if (!self)
            co_return;
        auto request = API::getJobStatus(jobId);
        const JobStatus status = co_await std::move(request);
        if (!self)
            co_return;
        if (status.finished().value_or(false)) {
            // A success only when rclone reports one.
            const bool success = status.success().value_or(false) && status.error().value_or(QString()).isEmpty();
            finishItemsOfJob(jobId, success);
            auto pass = processQueue();
            co_await std::move(pass);
            co_return;
        }
        // For an unfinished job an error text means that the query failed; without one the copy is
        // simply still running.
        const QString error = status.error().value_or(QString());
        if (error.isEmpty())
            continue;
        // The status could not be had (rclone did not answer).
        ++failures;
        appLogDebug(QStringLiteral("Error fetching job status for job %1: %2 (Error count: %3)")
                        .arg(jobId)
                        .arg(error)
                        .arg(failures));
        if (failures >= kMaxPollFailures) {
            appLogError(QStringLiteral("Compare copy job %1 is given up as failed: rclone did not report its status").arg(jobId));
            finishItemsOfJob(jobId, false);
            auto pass = processQueue();
            co_await std::move(pass);
            co_return;
        }
    }
    // Reached on a cancel, where cancelTransferring marks the items; only the bookkeeping of this
    // job is left to drop.
    m_activeJobIds.remove(jobId);
    m_cancelledJobIds.remove(jobId);
}

void TransferItemsNotifier::updateTransferItems()
{
    if (m_isCancelling || m_widgetRef.isEmpty() || !m_widgetRef.isShown())
        return;
    const QList<JobStatsItemJobId>& stats = m_coreStats.state();
    for (const TransferItemPtr& item : std::as_const(m_state.items)) {
        // A completed item keeps its final figure, which a late report would otherwise overwrite.
        if (item->isCompleted)
            continue;
        for (const JobStatsItemJobId& entry : stats) {
            if (entry.jobId != item->jobid)
                continue;
            item->receivedByte = receivedBytes(entry.stats.bytes().value_or(0), item->size);
            break;
        }
    }
    recount();
    publish();
}

QCoro::Task<void> TransferItemsNotifier::cancelTransferring()
{
    QPointer<TransferItemsNotifier> self(this);
    // Set before waiting for the lock, so that a pass holding it stops after the start in progress
    // instead of going on through the queue.
    m_isCancelling = true;
    stopCoreStatsListener();
    std::exception_ptr failure;
    try {
        {
            const std::shared_ptr<AsyncMutex> lock = m_lock;
            AsyncMutex::Guard guard = co_await lock->lock();
            if (!self)
                co_return;
            for (const TransferItemPtr& queued : m_queue)
                queued->isCancelled = true;
        }
        // A copy, because clearTransferItems can replace the list while a stop is awaited.
        const QList<TransferItemPtr> items = m_state.items;
        for (const TransferItemPtr& item : items) {
            if (item->isCancelled && !item->jobid)
                continue;
            if (item->isCompleted)
                continue;
            if (item->jobid > 0) {
                auto stop = API::cancelJob(item->jobid);
                co_await std::move(stop);
                if (!self)
                    co_return;
                m_cancelledJobIds.insert(item->jobid);
            }
            item->isCancelled = true;
        }
        m_queue.clear();
        m_activeJobIds.clear();
        // Covers the queued items skipped above as well as those whose jobs were stopped. A copy
        // that completed during the waits keeps its outcome.
        for (const TransferItemPtr& item : std::as_const(m_state.items)) {
            if (item->isCompleted)
                continue;
            item->isCompleted = true;
            item->isSuccess = false;
            item->isCancelled = true;
        }
        publish();
    } catch (...) {
        // Held back until the flag and the subscription are restored; leaving at once would keep
        // the queue refusing work.
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    m_isCancelling = false;
    // Has to follow the reset of the flag, since the call does nothing while it is set.
    startCoreStatsListener();
    if (failure)
        std::rethrow_exception(failure);
}

// Sends no stop to rclone: copies that are running go on there unless cancelTransferring was
// completed first.
void TransferItemsNotifier::clearTransferItems()
{
    m_state = TransferItemsInfo();
    publish();
    m_queue.clear();
    m_activeJobIds.clear();
    m_cancelledJobIds.clear();
    m_speedCalculator.start(QDateTime::currentDateTime());
}

void TransferItemsNotifier::startCoreStatsListener()
{
    // A second subscription would run updateTransferItems twice for one change.
    if (m_coreStatsSubscription || m_isCancelling)
        return;
    m_coreStatsSubscription = connect(&m_coreStats, &CoreStatsNotifier::changed, this, [this] { updateTransferItems(); });
}

void TransferItemsNotifier::stopCoreStatsListener()
{
    if (m_coreStatsSubscription)
        disconnect(m_coreStatsSubscription);
    m_coreStatsSubscription = {};
}
