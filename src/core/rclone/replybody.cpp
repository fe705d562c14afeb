/*
 * Collects a reply's body in one buffer, held to its own limit and, if there is one, to a shared
 * budget. Bytes come through append, or through extend, which opens room to write into, followed
 * by settle with the count written. m_charged records what the budget has given, so only growth is
 * charged.
 */
#include "rclone/replybody.h"

#include "rclone/httpclient.h"
#include "rclone/replybudget.h"

ReplyBody::Fit ReplyBody::expect(qint64 length)
{
    if (length > m_limit)
        return Fit::pastLimit;
    if (length > 0)
        m_bytes.reserve(qsizetype(length));
    return Fit::fits;
}

void ReplyBody::makeRoom(qsizetype more)
{
    const qsizetype needed = m_bytes.size() + more;
    if (needed <= m_bytes.capacity() || needed <= kLargeBody)
        return;
    // Never more room than the limit lets the body hold.
    const qsizetype room = qMax(needed * 2, kLargeBodyRoom);
    // The needed size wins even over the limit, because extend resizes to it right afterwards.
    m_bytes.reserve(qMax(needed, m_limit < room ? qsizetype(m_limit) : room));
}

char* ReplyBody::extend(qsizetype more)
{
    m_extendedAt = m_bytes.size();
    makeRoom(more);
    m_bytes.resize(m_extendedAt + more);
    return m_bytes.data() + m_extendedAt;
}

ReplyBody::Fit ReplyBody::settle(qsizetype written)
{
    // Cuts off the unwritten part: with 100 bytes held, extend(50) and settle(20) leave 120. A
    // negative count is treated as nothing written.
    m_bytes.resize(m_extendedAt + qMax<qsizetype>(written, 0));
    if (m_bytes.size() > m_limit)
        return Fit::pastLimit;
    return charge();
}

ReplyBody::Fit ReplyBody::append(const char* data, qsizetype size)
{
    if (m_bytes.size() + size > m_limit)
        return Fit::pastLimit;
    if (m_budget && !m_budget->take(m_bytes.size() + size - m_charged))
        return Fit::pastBudget;
    if (m_budget)
        m_charged = m_bytes.size() + size;
    makeRoom(size);
    m_bytes.append(data, size);
    return Fit::fits;
}

ReplyBody::Fit ReplyBody::charge()
{
    if (!m_budget || m_bytes.size() <= m_charged)
        return Fit::fits;
    if (!m_budget->take(m_bytes.size() - m_charged))
        return Fit::pastBudget;
    m_charged = m_bytes.size();
    return Fit::fits;
}

void ReplyBody::release()
{
    if (m_budget && m_charged > 0)
        m_budget->give(m_charged);
    // A second release then gives nothing back twice.
    m_charged = 0;
}

QByteArray ReplyBody::take()
{
    release();
    return std::exchange(m_bytes, {});
}

QString ReplyBody::failureText(Fit fit) const
{
    if (fit == Fit::pastBudget && m_budget)
        return HttpClient::overBudgetText(m_budget->limit());
    return HttpClient::tooLargeText(m_limit);
}
