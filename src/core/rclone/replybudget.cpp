/*
 * Keeps one atomic byte count without a lock.
 */
#include "rclone/replybudget.h"

bool ReplyBudget::take(qint64 bytes)
{
    qint64 used = m_inUse.load(std::memory_order_relaxed);
    do {
        // Subtracting avoids overflow: with limit 100 and 90 used, 11 is refused.
        if (bytes > m_limit - used)
            return false;
    } while (!m_inUse.compare_exchange_weak(used, used + bytes, std::memory_order_relaxed));
    return true;
}

void ReplyBudget::give(qint64 bytes)
{
    m_inUse.fetch_sub(bytes, std::memory_order_relaxed);
}
