#pragma once

#include <QByteArray>
#include <QtGlobal>

namespace replybody {

// A reply body of unknown length that outgrows this takes its room in one large step (address
// space only: pages are used as they are written, and growth past it moves pages instead of
// copying them). Growing it by doublings copied it each time: at 30 MB one step held the
// event loop for over 100 ms.
inline constexpr qsizetype kLargeBody = qsizetype(1) * 1024 * 1024;
inline constexpr qsizetype kLargeBodyRoom = qsizetype(64) * 1024 * 1024;

// Room in `body` for `more` bytes, taken as above once the body is large.
inline void makeRoom(QByteArray& body, qsizetype more)
{
    const qsizetype needed = body.size() + more;
    if (needed <= body.capacity() || needed <= kLargeBody)
        return;
    body.reserve(qMax(needed * 2, kLargeBodyRoom));
}

} // namespace replybody
