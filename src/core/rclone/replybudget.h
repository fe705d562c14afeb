#pragma once

#include <QtGlobal>

#include <atomic>

// The room that the bodies of the replies being received take together, in bytes: one for
// the whole process, shared by every request that is given it (from any thread). Each
// body takes its bytes from it as they arrive and gives them back when the reply is
// delivered or abandoned; a body whose growth would take the total past the limit fails,
// and the others go on.
class ReplyBudget {
public:
    // 1 GiB: one listing at the largest size a reply may have, with room to spare for the
    // others.
    static constexpr qint64 kDefaultLimit = qint64(1024) * 1024 * 1024;

    explicit ReplyBudget(qint64 limit = kDefaultLimit) : m_limit(limit) {}
    ReplyBudget(const ReplyBudget&) = delete;
    ReplyBudget& operator=(const ReplyBudget&) = delete;

    qint64 limit() const { return m_limit; }
    // The bytes the bodies under way hold now.
    qint64 inUse() const { return m_inUse.load(std::memory_order_relaxed); }

    // Takes `bytes` more; false (and nothing taken) when the total would pass the limit.
    bool take(qint64 bytes);
    void give(qint64 bytes);

private:
    const qint64 m_limit;
    std::atomic<qint64> m_inUse{0};
};
