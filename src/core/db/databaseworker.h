#pragma once

#include "db/databasemovedaside.h"
#include "util/asyncmutex.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QThreadPool>

#include <memory>

class Database;

// The owner of the database's worker thread and of the process-wide handle that the
// static operations of Database and of the table records use. The core context creates one
// before every service that stores data and destroys it after them; while it lives (and no
// later one does) it is the one those operations reach. Destroying it closes the open handle on the worker and
// waits for the worker to finish, so the file is released when the destructor returns.
//
// It also tells of database files that opening moved aside (damaged, or written by a newer
// version): `movedAside()` holds those of this run, and `fileMovedAside` announces each.
class DatabaseWorker : public QObject {
    Q_OBJECT
public:
    DatabaseWorker();
    ~DatabaseWorker() override;
    DatabaseWorker(const DatabaseWorker&) = delete;
    DatabaseWorker& operator=(const DatabaseWorker&) = delete;

    // The worker: one thread, never expiring.
    QThreadPool* pool() { return &m_pool; }
    // The handle now kept, without opening one.
    std::shared_ptr<Database> handle() const { return m_handle; }
    // The files moved aside while this worker was active, oldest first.
    QList<DatabaseMovedAside> movedAside() const { return m_movedAside; }

    // The worker that is alive; none before the core context creates one or after it ended
    // (a task that outlived its context): the database's operations then fail with
    // DatabaseError, as for a failing statement.
    static DatabaseWorker* active();

Q_SIGNALS:
    void fileMovedAside(const DatabaseMovedAside& move);

private:
    friend class Database;
    void recordMovedAside(const DatabaseMovedAside& move);

    // The worker that was alive before this one; it is the active one again after this.
    DatabaseWorker* m_previous;
    QThreadPool m_pool;
    std::shared_ptr<Database> m_handle;
    // Held while the handle is opened, moved or reset, so that concurrent first uses share
    // one open and no operation meets a half-moved file.
    AsyncMutex m_handleMutex;
    QString m_lastRelocationErrorCode;
    QString m_lastRelocationErrorMessage;
    QList<DatabaseMovedAside> m_movedAside;
};
