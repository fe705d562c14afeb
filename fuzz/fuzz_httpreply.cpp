// Replies as the plain HTTP client reads them from a connection (HttpReplyReader): the status
// line, the headers, and a body framed by its length, by the chunked encoding or by the end
// of the connection, from any server a user adds as a connection. The first byte says how
// the connection cuts the rest into reads, whether the request was a HEAD request and
// whether the process's reply budget is tight; the rest is what the server sent.
// Properties: the reply read in those pieces is the reply read in one piece (the same
// outcome, status, body and reason), a body never passes its limit, and every byte a body
// took from the budget is given back.
#include "fuzzinput.h"

#include "rclone/httpreplyreader.h"
#include "rclone/replybudget.h"

#include <cstring>
#include <memory>

namespace {

// Small, so that inputs reach the limits.
constexpr qint64 kBodyLimit = 4096;

struct Read {
    HttpReplyReader::Result result = HttpReplyReader::Result::more;
    int status = 0;
    QByteArray reason;
    QByteArray body;
    QString error;
};

Read readReply(QByteArrayView reply, qsizetype piece, bool headRequest, qint64 budgetLimit)
{
    const auto budget = std::make_shared<ReplyBudget>(budgetLimit);
    Read read;
    {
        HttpReplyReader reader(headRequest, kBodyLimit, budget);
        qsizetype at = 0;
        HttpReplyReader::Result result = HttpReplyReader::Result::more;
        while (result == HttpReplyReader::Result::more && at < reply.size()) {
            const qsizetype left = reply.size() - at;
            if (reader.readsBodyStraight()) {
                const qint64 want = reader.bodyWant(piece);
                fuzzinput::check(want > 0 && want <= piece, "a straight read asks for some bytes, no more than offered");
                const qsizetype got = qsizetype(qMin<qint64>(want, left));
                std::memcpy(reader.bodyRoom(want), reply.data() + at, size_t(got));
                at += got;
                result = reader.bodyRead(got);
            } else {
                const qsizetype got = qMin(piece, left);
                reader.input().append(reply.sliced(at, got));
                at += got;
                result = reader.process();
            }
            fuzzinput::check(budget->inUse() <= qMin(kBodyLimit, budgetLimit), "a body stays within its bounds");
        }
        if (result == HttpReplyReader::Result::more)
            result = reader.connectionClosed();
        fuzzinput::check(result != HttpReplyReader::Result::more, "a closed connection ends the reply");
        fuzzinput::check((result == HttpReplyReader::Result::failed) == !reader.errorText().isEmpty(),
                         "a failure has a reason, nothing else has one");
        read.result = result;
        read.error = reader.errorText();
        if (result != HttpReplyReader::Result::failed) {
            fuzzinput::check(reader.status() >= 200 || reader.status() == 101, "a reply read has a final status");
            read.status = reader.status();
            read.reason = reader.reasonPhrase();
            read.body = reader.takeBody();
            fuzzinput::check(read.body.size() <= kBodyLimit, "a body read is within its limit");
            fuzzinput::check(result == HttpReplyReader::Result::complete || read.body.isEmpty(),
                             "a redirection's body is not read");
            fuzzinput::check(budget->inUse() == 0, "a body taken leaves the budget");
        }
    }
    fuzzinput::check(budget->inUse() == 0, "a reader gives back what its body took");
    return read;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    constexpr qsizetype kPieces[] = {1, 2, 3, 7, 16, 61, 512, 4096};
    const uint8_t flags = data[0];
    const qsizetype piece = kPieces[flags & 7];
    const bool headRequest = flags & 8;
    // A budget tighter than the body's own limit fails a body earlier, with its own reason.
    const bool tightBudget = flags & 16;
    const qint64 budgetLimit = tightBudget ? kBodyLimit / 2 : kBodyLimit;
    const QByteArray reply = fuzzinput::bytes(data + 1, size - 1);

    const Read whole = readReply(reply, qMax<qsizetype>(reply.size(), 1), headRequest, budgetLimit);
    const Read pieces = readReply(reply, piece, headRequest, budgetLimit);
    fuzzinput::check(whole.result == pieces.result, "the reads a reply arrives in do not change its outcome");
    fuzzinput::check(whole.status == pieces.status && whole.reason == pieces.reason && whole.body == pieces.body,
                     "the reads a reply arrives in do not change what is read");
    // Under a tight budget a body past both bounds meets one or the other first.
    if (!tightBudget)
        fuzzinput::check(whole.error == pieces.error, "the reads a reply arrives in do not change why it failed");
    return 0;
}
