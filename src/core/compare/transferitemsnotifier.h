#pragma once

#include "compare/compareitem.h"
#include "rclone/fileitem.h"
#include "rclone/viewhandle.h"
#include "jobs/speedcalculator.h"
#include "util/asyncmutex.h"

#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QSet>
#include <QString>

#include <chrono>
#include <deque>
#include <memory>

#include <qcoro/qcorotask.h>

class CoreStatsNotifier;
class FileOperation;

// What the comparison window is about to do, or points at.
enum class FileOperationType { copyToRight, copyToLeft, deleteLeftSide, deleteRightSide, none };
// The transfer phase of the comparison window.
enum class TransferState { none, start, transferring, finish };

namespace fileoperationtype {
QString toString(FileOperationType type);  // "FileOperationType.copyToRight"
}

// One compared entry to copy: for a copy to the right the left item is the source and the
// right item the destination folder; the other way round for a copy to the left.
struct CompareTransferItem {
    FileItem leftItem;
    FileItem rightItem;
    FileComparisonType comparisonType = FileComparisonType::copyToRight;
};

// One requested copy. Shared by the queue and the published list: the queue updates its
// progress and outcome in place.
struct TransferItem {
    qint64 jobid = 0;  // 0 until the copy job has started
    std::shared_ptr<const CompareTransferItem> item;
    int index = 0;     // the row among the window's visible rows when the copy was asked for
    bool isCompleted = false;
    bool isSuccess = true;
    bool isCancelled = false;
    qint64 receivedByte = 0;
    qint64 size = 0;   // the listed size of the source file
    FileOperationType operationType = FileOperationType::copyToRight;

    QString toString() const;
};

using TransferItemPtr = std::shared_ptr<TransferItem>;

// The published state of the copy queue.
struct TransferItemsInfo {
    QList<TransferItemPtr> items;
    double totalSpeed = 0;
    qint64 totalCount = 0;          // items added since the last clearing
    qint64 totalCompleteCount = 0;
    qint64 totalSize = 0;
    qint64 totalReceivedSize = 0;
    qint64 totalErrorCount = 0;     // unsuccessful items, cancelled ones included

    // The batch is over for the window.
    bool isFinished() const { return totalCount == totalCompleteCount; }
};

// The comparison's copy queue: starts one copy job per item in the order added, at most
// kMaxActiveJobs at a time, follows each job through job/status until rclone reports it
// finished (a success only when rclone says so), keeps per-item and total progress from
// the job monitor's statistics and a smoothed total speed, and cancels everything on
// request. A copy that never started, or whose status could not be had kMaxPollFailures
// times, ends failed, so every batch finishes.
class TransferItemsNotifier : public QObject {
    Q_OBJECT
public:
    static constexpr int kMaxActiveJobs = 4;
    static constexpr int kMaxPollFailures = 3;

    TransferItemsNotifier(FileOperation& fileOperations, CoreStatsNotifier& coreStats,
                          std::chrono::milliseconds pollInterval = std::chrono::milliseconds(500),
                          QObject* parent = nullptr);
    ~TransferItemsNotifier() override;

    const TransferItemsInfo& state() const { return m_state; }

    // Appends one item and starts what the limit allows; completes when that pass ends.
    QCoro::Task<void> addTransferItem(ViewHandle widgetRef, TransferItem item);
    // Stops every copy of the current list; the items not completed end cancelled.
    QCoro::Task<void> cancelTransferring();
    // Forgets everything and starts a new batch.
    void clearTransferItems();

    int activeJobCount() const { return int(m_activeJobIds.size()); }
    int queuedCount() const { return int(m_queue.size()); }

    // The bytes an item shows as received for `bytes` reported by its job: the remainder
    // modulo the size once the report exceeds it (0 for a size of 0 or less).
    static qint64 receivedBytes(qint64 bytes, qint64 size);

Q_SIGNALS:
    // A new state was published.
    void changed();

private:
    void publish();
    void recount();
    QCoro::Task<void> processQueue();
    QCoro::Task<void> startFileTransfer(TransferItemPtr item);
    QCoro::Task<void> monitorTransferCompletion(qint64 jobId);
    void finishItemsOfJob(qint64 jobId, bool success);
    void updateTransferItems();
    void startCoreStatsListener();
    void stopCoreStatsListener();

    FileOperation& m_fileOperations;
    CoreStatsNotifier& m_coreStats;
    std::chrono::milliseconds m_pollInterval;
    TransferItemsInfo m_state;
    ViewHandle m_widgetRef;
    SpeedCalculator m_speedCalculator{3};
    bool m_isCancelling = false;
    std::deque<TransferItemPtr> m_queue;
    QSet<qint64> m_activeJobIds;
    QSet<qint64> m_cancelledJobIds;
    // Shared with the coroutines that hold it, so that a guard never outlives its mutex.
    std::shared_ptr<AsyncMutex> m_lock = std::make_shared<AsyncMutex>();
    QMetaObject::Connection m_coreStatsSubscription;
};
