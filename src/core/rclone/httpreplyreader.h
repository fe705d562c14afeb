#pragma once

#include "rclone/replybody.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QNetworkReply>
#include <QString>

#include <memory>

// Reads one HTTP/1.x reply from what arrives on its connection: the status line and the
// headers (interim 1xx answers skipped), then the body framed by its length, by the chunked
// encoding or by the end of the connection. It does no input or output itself: the bytes
// the connection gives are appended to input() and process() reads on; a body framed by its
// length or by the connection's end is better read straight into place (bodyRoom(),
// bodyRead()). Everything in it is bounded: the head, a line of the chunked encoding, and
// the body (ReplyBody).
class HttpReplyReader {
public:
    // The status line and the headers together; a longer head is refused.
    static constexpr qsizetype kMaxHeadSize = qsizetype(64) * 1024;
    // One line of the chunked encoding (a chunk's size, a trailer).
    static constexpr qsizetype kMaxLineSize = qsizetype(8) * 1024;

    enum class Result {
        more,      // the reply goes on
        complete,  // the whole reply has arrived (see endsAtEnd)
        redirect,  // a redirection (3xx with a Location): its head is read, its body is not
        failed     // see error(), errorText()
    };

    // `headRequest`: the reply to a HEAD request, which has no body whatever its headers say.
    HttpReplyReader(bool headRequest, qint64 maxBodySize, std::shared_ptr<ReplyBudget> budget = {});
    HttpReplyReader(const HttpReplyReader&) = delete;
    HttpReplyReader& operator=(const HttpReplyReader&) = delete;

    // Where the bytes read from the connection go; process() reads them.
    QByteArray& input() { return m_in; }
    Result process();

    // Whether the body is now read straight into place, and how many of at most `most` bytes
    // to read for it; bodyRoom() gives where they go, and bodyRead() follows with how many
    // were written there.
    bool readsBodyStraight() const;
    qint64 bodyWant(qint64 most) const;
    char* bodyRoom(qint64 want) { return m_body.extend(qsizetype(want)); }
    Result bodyRead(qint64 got);

    // The connection has ended: the end of a body that runs until then, else a failure.
    Result connectionClosed();

    Result result() const { return m_result; }
    // The status line and the headers have been read.
    bool headRead() const { return m_stage != Stage::head; }
    bool endsAtClose() const { return m_stage == Stage::body && m_framing == Framing::untilClose; }
    int status() const { return m_status; }
    const QByteArray& reasonPhrase() const { return m_reasonPhrase; }
    const QByteArray& contentType() const { return m_contentType; }
    // The job named by the X-Rclone-Jobid header; 0 without a readable one.
    qint64 rcloneJobId() const { return m_rcloneJobId; }
    // The job a header value names: a positive decimal number, else 0.
    static qint64 rcloneJobId(QByteArrayView value);
    // The server means to close the connection after this reply (HTTP/1.0 without
    // keep-alive, "Connection: close", a body that runs until the end).
    bool closes() const { return m_closes; }
    // Nothing arrived beyond the reply: the next one would start exactly here.
    bool endsAtEnd() const { return m_pos == m_in.size(); }
    QNetworkReply::NetworkError error() const { return m_error; }
    const QString& errorText() const { return m_errorText; }
    // The body (once complete); it leaves the reply budget with it.
    QByteArray takeBody() { return m_body.take(); }

private:
    enum class Stage { head, body, done };
    enum class Framing { none, length, chunked, untilClose };
    enum class Chunk { size, data, dataEnd, trailer };

    bool readHead();
    bool parseHead(QByteArrayView head);
    bool startBody();
    void readBody();
    void decodeChunks();
    qsizetype chunkLine(QByteArrayView rest);
    bool appendBody(const char* data, qsizetype size);
    void compact();
    void complete();
    void fail(QNetworkReply::NetworkError error, const QString& text);
    void failChunked();
    void failBody(ReplyBody::Fit fit);

    bool m_headRequest;
    Result m_result = Result::more;
    Stage m_stage = Stage::head;
    Framing m_framing = Framing::none;
    Chunk m_chunk = Chunk::size;
    qint64 m_remaining = 0;
    int m_status = 0;
    qint64 m_contentLength = -1;
    bool m_chunked = false;
    bool m_otherCoding = false;
    bool m_closes = false;
    bool m_location = false;
    QByteArray m_reasonPhrase;
    QByteArray m_contentType;
    qint64 m_rcloneJobId = 0;
    // Bytes read and not yet consumed from m_pos on (the head, the chunked framing).
    QByteArray m_in;
    qsizetype m_pos = 0;
    ReplyBody m_body;
    QNetworkReply::NetworkError m_error = QNetworkReply::NoError;
    QString m_errorText;
};
