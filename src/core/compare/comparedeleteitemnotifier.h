#pragma once

#include "rclone/fileitem.h"
#include "rclone/viewhandle.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <chrono>

#include <qcoro/qcorotask.h>

class FileOperation;

// How the delete of one row's side ended.
struct CompareDeleteOutcome {
    int index = 0;        // the row among the window's visible rows when the delete was asked for
    bool isLeftSide = true;
    bool success = false;  // false: the side is still there, the row shows the failure
    quint64 key = 0;       // what the requester gave to recognise its request (0: none)
    bool operator==(const CompareDeleteOutcome&) const = default;
};

struct CompareDeleteItemState {
    bool isLoading = false;
    // The rows whose delete has ended, in the order found; the window withdraws each with
    // clearIndex once it has applied it.
    QList<CompareDeleteOutcome> completed;
    bool isLeftSide = true;  // the side of the latest request
    bool operator==(const CompareDeleteItemState&) const = default;

    QList<int> completedIndices() const;
};

// One started delete.
struct DeleteItemsInfo {
    qint64 jobId = 0;
    int index = 0;
    bool isLeftSide = true;
    int pollFailures = 0;
    quint64 key = 0;
};

// The comparison's delete jobs: one rclone delete per row's side, followed through
// job/status every 500 ms (one periodic timer) until rclone reports each finished, a
// success only when rclone says so. A delete that did not start, or whose status could not
// be had kMaxPollFailures times, is reported failed. Polling goes on after the window has
// closed until every job has been seen finished.
class CompareDeleteItemNotifier : public QObject {
    Q_OBJECT
public:
    static constexpr int kMaxPollFailures = 3;

    explicit CompareDeleteItemNotifier(FileOperation& fileOperations,
                                       std::chrono::milliseconds pollInterval = std::chrono::milliseconds(500),
                                       QObject* parent = nullptr);
    ~CompareDeleteItemNotifier() override;

    const CompareDeleteItemState& state() const { return m_state; }
    const QList<DeleteItemsInfo>& deleteItemList() const { return m_deleteItemList; }
    bool isPolling() const { return m_pollingTimer != nullptr; }

    // Starts the delete of one row's side (`items`: its listing entries); completes when the
    // job has been started (or could not be).
    // `key` comes back in the outcome, so that the requester finds the row it meant even when
    // the positions have changed meanwhile (take one from newRequestKey()).
    QCoro::Task<void> addTransferItem(ViewHandle ref, QList<FileItem> items, int index, bool isLeftSide,
                                      quint64 key = 0);
    // A key no earlier request of this process had.
    quint64 newRequestKey() { return ++m_lastKey; }
    // Stops polling and the loading state; jobs still listed are polled again by the next request.
    void stopPolling();
    // Withdraws a reported row.
    void clearIndex(int index);
    // Withdraws every reported outcome (a window that closes drops what it has not applied).
    void clearCompleted();

Q_SIGNALS:
    void changed();

private:
    void setState(CompareDeleteItemState state);
    void startPolling();
    QCoro::Task<void> tick();
    void report(const QList<CompareDeleteOutcome>& outcomes);

    FileOperation& m_fileOperations;
    std::chrono::milliseconds m_pollInterval;
    CompareDeleteItemState m_state;
    QList<DeleteItemsInfo> m_deleteItemList;
    QPointer<QTimer> m_pollingTimer;
    quint64 m_lastKey = 0;
};
