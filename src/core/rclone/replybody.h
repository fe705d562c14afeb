#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <memory>

class ReplyBudget;

// The body of one reply as it arrives, for the plain client and Qt's layer alike: it holds
// at most its request's own limit, takes its bytes from the process's reply budget (when it
// is given one) as they arrive, and gives them back when it is taken or dropped.
class ReplyBody {
public:
    enum class Fit { fits, pastLimit, pastBudget };

    explicit ReplyBody(qint64 limit, std::shared_ptr<ReplyBudget> budget = {})
        : m_limit(limit), m_budget(std::move(budget))
    {
    }
    ~ReplyBody() { release(); }
    ReplyBody(const ReplyBody&) = delete;
    ReplyBody& operator=(const ReplyBody&) = delete;

    qint64 limit() const { return m_limit; }
    qsizetype size() const { return m_bytes.size(); }

    // The length the reply declares: past the limit, or room set aside for it (address
    // space only: pages are used as they are written).
    Fit expect(qint64 length);
    // Room at the end for up to `more` bytes that the caller writes in place: where they go.
    // settle() follows with how many were written.
    char* extend(qsizetype more);
    Fit settle(qsizetype written);
    // Appends `size` bytes unless they would take the body past its limit or the budget.
    Fit append(const char* data, qsizetype size);
    // The bytes received; they leave the budget with it.
    QByteArray take();

    // "Reply too large: ..." for a body that did not fit.
    QString failureText(Fit fit) const;

private:
    // Takes from the budget what the body holds beyond what it has taken already.
    Fit charge();
    void release();

    // A body of unknown length that outgrows this takes its room in one large step (address
    // space only: pages are used as they are written, and growth past it moves pages instead
    // of copying them). Growing it by doublings copied it each time: at 30 MB one step held
    // the event loop for over 100 ms.
    static constexpr qsizetype kLargeBody = qsizetype(1) * 1024 * 1024;
    static constexpr qsizetype kLargeBodyRoom = qsizetype(64) * 1024 * 1024;
    void makeRoom(qsizetype more);

    QByteArray m_bytes;
    // Where the room extend() gave begins.
    qsizetype m_extendedAt = 0;
    qint64 m_limit;
    std::shared_ptr<ReplyBudget> m_budget;
    qint64 m_charged = 0;
};
