/*
 * Keeps the newest live worker as the active one, and at destruction queues the close on the
 * single pool thread, then waits for it.
 */
#include "db/databaseworker.h"

#include "db/database.h"

namespace {
DatabaseWorker* s_active = nullptr;
}

DatabaseWorker::DatabaseWorker() : m_previous(s_active)
{
    m_pool.setMaxThreadCount(1);
    m_pool.setExpiryTimeout(-1);
    s_active = this;
}

DatabaseWorker::~DatabaseWorker()
{
    if (s_active == this)
        s_active = m_previous;
    // The lambda's copy keeps the Database alive until the queued close has run.
    if (std::shared_ptr<Database> handle = std::exchange(m_handle, nullptr)) {
        m_pool.start([handle] { handle->closeConnection(); });
    }
    m_pool.waitForDone();
}

void DatabaseWorker::recordMovedAside(const DatabaseMovedAside& move)
{
    m_movedAside.append(move);
    Q_EMIT fileMovedAside(move);
}

DatabaseWorker* DatabaseWorker::active()
{
    return s_active;
}
