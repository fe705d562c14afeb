/*
 * Takes an HTTP/1.x reply apart piece by piece, as its bytes arrive, without blocking. process()
 * works through the raw bytes in m_in, with m_pos marking how far they are used up: first the
 * head, then the body in the framing the head called for. A body with a known length, or one that
 * runs until the connection closes, can then bypass m_in: bodyWant() says how much to read and
 * bodyRead() accounts for it. Chunked bodies keep going through m_in and process(). Once m_result
 * leaves Result::more it is final, and later calls just return it.
 */
#include "rclone/httpreplyreader.h"

#include <QList>

HttpReplyReader::HttpReplyReader(bool headRequest, qint64 maxBodySize, std::shared_ptr<ReplyBudget> budget)
    : m_headRequest(headRequest), m_body(maxBodySize, std::move(budget))
{
}

HttpReplyReader::Result HttpReplyReader::process()
{
    if (m_result != Result::more)
        return m_result;
    // readHead() returns false both when it needs more bytes and when the reply ended there, by a
    // failure or a redirect; m_result tells which.
    if (m_stage == Stage::head && !readHead())
        return m_result;
    if (m_stage == Stage::body)
        readBody();
    return m_result;
}

// Chunked bodies are excluded because their size lines have to be stripped in m_in first.
bool HttpReplyReader::readsBodyStraight() const
{
    return m_result == Result::more && m_stage == Stage::body
           && (m_framing == Framing::length || m_framing == Framing::untilClose);
}

qint64 HttpReplyReader::bodyWant(qint64 most) const
{
    if (!readsBodyStraight())
        return 0;
    // With a known length the reader never asks for bytes past the reply's end: with 300 remaining
    // and room for 16384, it asks for 300.
    return m_framing == Framing::length ? qMin(most, m_remaining) : most;
}

HttpReplyReader::Result HttpReplyReader::bodyRead(qint64 got)
{
    if (m_result != Result::more)
        return m_result;
    // A failed read may report a negative count; it is settled as zero bytes, so that it cannot
    // reduce the body's accounting.
    const ReplyBody::Fit fit = m_body.settle(qsizetype(qMax<qint64>(got, 0)));
    if (fit != ReplyBody::Fit::fits) {
        failBody(fit);
        return m_result;
    }
    // A body that runs until the close has no count to reach, so only connectionClosed() can
    // complete it.
    if (got > 0 && m_framing == Framing::length) {
        m_remaining -= got;
        if (m_remaining == 0)
            complete();
    }
    return m_result;
}

// A close is a regular end only for a reply delimited by it; in other cases the reply was cut
// short and is reported as an error, not as a shorter body.
HttpReplyReader::Result HttpReplyReader::connectionClosed()
{
    if (m_result != Result::more)
        return m_result;
    if (endsAtClose())
        complete();
    else
        fail(QNetworkReply::RemoteHostClosedError, QStringLiteral("Connection closed"));
    return m_result;
}

void HttpReplyReader::readBody()
{
    switch (m_framing) {
    case Framing::none:
        complete();
        return;
    case Framing::length:
    case Framing::untilClose: {
        // What came with the head; the rest is better read straight into the body.
        const qsizetype available = m_in.size() - m_pos;
        // Bytes behind the declared length are not part of this body and stay out of it.
        const qsizetype take = m_framing == Framing::length ? qsizetype(qMin<qint64>(m_remaining, available)) : available;
        if (!appendBody(m_in.constData() + m_pos, take))
            return;
        m_pos += take;
        // A declared length of 0 completes here at once, without waiting for more input.
        if (m_framing == Framing::length) {
            m_remaining -= take;
            if (m_remaining == 0) {
                complete();
                return;
            }
        }
        // The buffer must be empty before the caller reads straight into the body, or bytes would
        // be taken twice or out of order. Nothing is lost: reaching this point means that all of
        // m_in was taken.
        m_in.clear();
        m_pos = 0;
        return;
    }
    case Framing::chunked:
        decodeChunks();
        return;
    }
}

bool HttpReplyReader::appendBody(const char* data, qsizetype size)
{
    const ReplyBody::Fit fit = m_body.append(data, size);
    if (fit != ReplyBody::Fit::fits) {
        failBody(fit);
        return false;
    }
    return true;
}

// Called when the parser has to wait for more input. Used bytes are dropped when nothing follows
// them or when more than kMaxLineSize have piled up, so a long chunked body neither keeps its raw
// bytes nor moves the buffer at each small step. Views into m_in are invalid afterwards.
void HttpReplyReader::compact()
{
    if (m_pos == m_in.size()) {
        m_in.clear();
        m_pos = 0;
    } else if (m_pos > kMaxLineSize) {
        m_in.remove(0, m_pos);
        m_pos = 0;
    }
}

bool HttpReplyReader::readHead()
{
    for (;;) {
        // Blank lines left over before a status line are skipped.
        while (m_pos < m_in.size() && (m_in.at(m_pos) == '\r' || m_in.at(m_pos) == '\n'))
            ++m_pos;
        const QByteArrayView rest = QByteArrayView(m_in).sliced(m_pos);
        qsizetype end = -1;
        // The head ends at a line feed followed by an empty line, with or without carriage
        // returns. For "HTTP/1.1 200 OK\r\n\r\n" the first line feed is at 16, so end is 19, just
        // past the blank line.
        for (qsizetype at = rest.indexOf('\n'); at >= 0; at = rest.indexOf('\n', at + 1)) {
            if (at + 1 < rest.size() && rest.at(at + 1) == '\n') {
                end = at + 2;
                break;
            }
            if (at + 2 < rest.size() && rest.at(at + 1) == '\r' && rest.at(at + 2) == '\n') {
                end = at + 3;
                break;
            }
        }
        if (end < 0) {
            if (rest.size() > kMaxHeadSize)
                fail(QNetworkReply::ProtocolFailure, QStringLiteral("The reply's headers are too large"));
            else
                compact();
            return false;
        }
        // A whole head is held to the same limit as an unfinished one, so the outcome does not
        // depend on how the bytes were split on arrival.
        if (end > kMaxHeadSize) {
            fail(QNetworkReply::ProtocolFailure, QStringLiteral("The reply's headers are too large"));
            return false;
        }
        const QByteArrayView head = rest.first(end);
        // Only the position moves; head still points into m_in, which must not change until
        // parseHead() has copied what it keeps.
        m_pos += end;
        if (!parseHead(head))
            return false;
        // An interim answer (100 Continue) is followed by the real one.
        if (m_status >= 100 && m_status < 200 && m_status != 101)
            continue;
        break;
    }
    return startBody();
}

bool HttpReplyReader::parseHead(QByteArrayView head)
{
    QList<QByteArrayView> lines;
    qsizetype from = 0;
    while (from < head.size()) {
        qsizetype to = head.indexOf('\n', from);
        if (to < 0)
            to = head.size();
        QByteArrayView line = head.sliced(from, to - from);
        if (line.endsWith('\r'))
            line.chop(1);
        from = to + 1;
        if (line.isEmpty())
            break;
        lines.append(line);
    }
    // value(0) gives an empty view when there are no lines, which the length check below turns
    // into a failure.
    const QByteArrayView statusLine = lines.value(0);
    // "HTTP/1.1 200 OK"
    if (statusLine.size() < 12 || !statusLine.startsWith("HTTP/1.") || statusLine.at(8) != ' ') {
        fail(QNetworkReply::ProtocolFailure, QStringLiteral("The server's reply is not HTTP"));
        return false;
    }
    bool number = false;
    const int status = statusLine.sliced(9, 3).toInt(&number);
    // The code must be exactly three digits: "HTTP/1.1 200" without a reason passes, "HTTP/1.1
    // 2000" does not.
    if (!number || status < 100 || status > 999 || (statusLine.size() > 12 && statusLine.at(12) != ' ')) {
        fail(QNetworkReply::ProtocolFailure, QStringLiteral("The server's reply is not HTTP"));
        return false;
    }
    m_status = status;
    m_reasonPhrase = statusLine.size() > 13 ? statusLine.sliced(13).toByteArray() : QByteArray();
    // Header fields start afresh for each head, so that nothing from an interim answer carries
    // over into the real one.
    m_contentLength = -1;
    m_chunked = false;
    m_otherCoding = false;
    m_closes = statusLine.at(7) == '0';  // HTTP/1.0 closes unless it says keep-alive
    m_location = false;
    m_contentType.clear();
    m_rcloneJobId = 0;
    bool typeSeen = false;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArrayView line = lines.at(i);
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0)
            continue;
        const QByteArray name = line.first(colon).trimmed().toByteArray().toLower();
        const QByteArrayView value = line.sliced(colon + 1).trimmed();
        if (name == "content-length") {
            bool ok = false;
            const qint64 length = value.toLongLong(&ok);
            // A repeated Content-Length is accepted only if the values agree; with two different
            // ones the body's end would be ambiguous.
            if (!ok || length < 0 || (m_contentLength >= 0 && m_contentLength != length)) {
                fail(QNetworkReply::ProtocolFailure, QStringLiteral("The reply's length is invalid"));
                return false;
            }
            m_contentLength = length;
        } else if (name == "transfer-encoding") {
            const QByteArray codings = value.toByteArray().toLower();
            // Chunked framing marks its own end only as the last coding, as in "gzip, chunked";
            // with another one last, the body runs until the close.
            m_chunked = codings.trimmed().endsWith("chunked");
            m_otherCoding = !m_chunked;
        } else if (name == "connection") {
            const QByteArray tokens = value.toByteArray().toLower();
            if (tokens.contains("close"))
                m_closes = true;
            else if (tokens.contains("keep-alive"))
                m_closes = false;
        } else if (name == "content-type" && !typeSeen) {
            typeSeen = true;
            m_contentType = value.toByteArray();
        } else if (name == "location") {
            m_location = !value.isEmpty();
        } else if (name == "x-rclone-jobid" && m_rcloneJobId == 0) {
            m_rcloneJobId = rcloneJobId(value);
        }
    }
    return true;
}

qint64 HttpReplyReader::rcloneJobId(QByteArrayView value)
{
    bool ok = false;
    const qint64 id = value.trimmed().toLongLong(&ok);
    return ok && id > 0 ? id : 0;
}

bool HttpReplyReader::startBody()
{
    // A redirect ends the reading at the head; its body is left unread.
    if (m_status >= 300 && m_status < 400 && m_location) {
        m_stage = Stage::done;
        m_result = Result::redirect;
        return false;
    }
    // These replies have no body whatever their headers say; a HEAD reply may still declare a
    // length, and waiting for it would hang.
    const bool noBody = m_headRequest || m_status == 204 || m_status == 304 || m_status < 200;
    if (noBody) {
        // Chunked coding is tested before the length, so it wins when a reply carries both.
        m_framing = Framing::none;
    } else if (m_chunked) {
        m_framing = Framing::chunked;
    } else if (m_otherCoding || m_contentLength < 0) {
        m_framing = Framing::untilClose;
        m_closes = true;
    } else {
        m_framing = Framing::length;
        m_remaining = m_contentLength;
        // The declared length is checked before body bytes are taken, so an oversized reply fails
        // early.
        const ReplyBody::Fit fit = m_body.expect(m_contentLength);
        if (fit != ReplyBody::Fit::fits) {
            failBody(fit);
            return false;
        }
    }
    m_stage = Stage::body;
    return true;
}

// Returns the index of the line feed, or -1 when the line is unfinished or too long. After -1 the
// caller must return without touching its view, since compact() may have changed m_in.
qsizetype HttpReplyReader::chunkLine(QByteArrayView rest)
{
    const qsizetype end = rest.indexOf('\n');
    if (end > kMaxLineSize || (end < 0 && rest.size() > kMaxLineSize)) {
        failChunked();
        return -1;
    }
    if (end < 0)
        compact();
    return end;
}

// A state machine that can stop at any byte and resume on the next call. "5\r\nhello\r\n0\r\n\r\n"
// goes through size (5), data (hello), dataEnd, size (0) and trailer, whose blank line completes
// the reply.
void HttpReplyReader::decodeChunks()
{
    for (;;) {
        const QByteArrayView rest = QByteArrayView(m_in).sliced(m_pos);
        switch (m_chunk) {
        case Chunk::size: {
            const qsizetype end = chunkLine(rest);
            if (end < 0)
                return;
            QByteArrayView line = rest.first(end);
            if (const qsizetype extension = line.indexOf(';'); extension >= 0)
                line = line.first(extension);
            bool ok = false;
            // Sizes are hexadecimal, and trimming removes the carriage return: "1a;x=1" gives 26.
            const qint64 size = line.trimmed().toLongLong(&ok, 16);
            if (!ok || size < 0) {
                failChunked();
                return;
            }
            m_pos += end + 1;
            if (size == 0) {
                m_chunk = Chunk::trailer;
            } else {
                // Subtracting keeps a huge announced size from overflowing a sum. With a limit of
                // 100 and 90 held, a chunk of 11 fails before its data is read.
                if (size > m_body.limit() - m_body.size()) {
                    failBody(ReplyBody::Fit::pastLimit);
                    return;
                }
                m_remaining = size;
                m_chunk = Chunk::data;
            }
            break;
        }
        case Chunk::data: {
            const qsizetype take = qsizetype(qMin<qint64>(m_remaining, rest.size()));
            if (take == 0) {
                compact();
                return;
            }
            if (!appendBody(rest.data(), take))
                return;
            m_pos += take;
            m_remaining -= take;
            if (m_remaining == 0)
                m_chunk = Chunk::dataEnd;
            break;
        }
        case Chunk::dataEnd:
            if (rest.startsWith("\r\n")) {
                m_pos += 2;
            } else if (rest.startsWith('\n')) {
                // A lone carriage return is not an error yet, as its line feed may come with the
                // next bytes.
                m_pos += 1;
            } else if (rest.isEmpty() || rest == "\r") {
                compact();
                return;
            } else {
                failChunked();
                return;
            }
            m_chunk = Chunk::size;
            break;
        case Chunk::trailer: {
            const qsizetype end = chunkLine(rest);
            if (end < 0)
                return;
            // Trailer lines are skipped unread until the blank one.
            const bool blank = end == 0 || (end == 1 && rest.at(0) == '\r');
            m_pos += end + 1;
            if (blank) {
                complete();
                return;
            }
            break;
        }
        }
    }
}

void HttpReplyReader::complete()
{
    m_stage = Stage::done;
    m_result = Result::complete;
}

void HttpReplyReader::fail(QNetworkReply::NetworkError error, const QString& text)
{
    // The first outcome stands; a later failure does not replace it.
    if (m_result != Result::more)
        return;
    m_stage = Stage::done;
    m_result = Result::failed;
    m_error = error;
    m_errorText = text;
    // What the body held goes at once, and leaves the budget to the other replies.
    m_body.take();
}

void HttpReplyReader::failChunked()
{
    fail(QNetworkReply::ProtocolFailure, QStringLiteral("The reply's chunked encoding is invalid"));
}

void HttpReplyReader::failBody(ReplyBody::Fit fit)
{
    // The text is made from m_body before fail() empties it.
    fail(QNetworkReply::OperationCanceledError, m_body.failureText(fit));
}
