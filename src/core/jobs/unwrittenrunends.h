#pragma once

#include "db/history.h"

#include <QMap>
#include <QObject>
#include <QTimer>

#include <chrono>

#include <qcoro/qcorotask.h>

// The ends of this window's runs that the database refused to write (a full disk, a
// read-only file): each is kept, the newest one per run, and written again every `retry`
// until the database takes it. A run's row does not read "running" for the rest of the
// session for want of one write, and the end its window learnt from rclone is not lost.
class UnwrittenRunEnds : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kRetry{5000};

    explicit UnwrittenRunEnds(std::chrono::milliseconds retry = kRetry, QObject* parent = nullptr);

    // Writes the run's row `end` (History::update). When the database refuses it, the end is
    // kept and written again later: false then.
    QCoro::Task<bool> write(History end);
    // The ends kept for a later write.
    int keptCount() const { return int(m_kept.size()); }

private:
    QCoro::Task<void> writeKept();

    QMap<qint64, History> m_kept;
    QTimer m_retry;
    bool m_writing = false;
};
