/*
 * Builds and parses the service messages of the inter-window channel. The three parsers share one
 * splitter, which cuts off the prefix and a fixed number of colon-separated fields and leaves the
 * rest as payload; they then check the token and the kind. The builders check nothing, so a
 * malformed token or kind shows only when the receiver's parser gives none.
 */
#include "connections/commmessage.h"

#include <QRegularExpression>

namespace commmessage {

namespace {

const QString kRequest = QStringLiteral("request:");
const QString kReply = QStringLiteral("reply:");
const QString kNotice = QStringLiteral("notice:");

bool isToken(const QString& text)
{
    // Twenty digits are enough for the largest 64-bit token, 18446744073709551615; the value
    // itself is not checked.
    static const QRegularExpression token(QStringLiteral("^[0-9]{1,20}$"));
    return token.match(text).hasMatch();
}

bool isKind(const QString& text)
{
    static const QRegularExpression kind(QStringLiteral("^[a-z_]{1,64}$"));
    return kind.match(text).hasMatch();
}

// The first `count` fields after `prefix`, separated by colons, and the rest of the line.
std::optional<QStringList> fields(const QString& message, const QString& prefix, int count)
{
    if (!message.startsWith(prefix))
        return std::nullopt;
    QStringList parts;
    qsizetype from = prefix.size();
    // With count 2, "request:7:open:a:b" gives "7", "open" and "a:b": the colons after the last
    // counted field stay in the payload.
    for (int i = 0; i < count; ++i) {
        const qsizetype colon = message.indexOf(u':', from);
        // The colon before the payload is required even when the payload is empty: "notice:jobs:"
        // parses, "notice:jobs" does not.
        if (colon < 0)
            return std::nullopt;
        parts.append(message.mid(from, colon - from));
        from = colon + 1;
    }
    parts.append(message.mid(from));
    return parts;
}

} // namespace

// The payload must hold no newline, since the receiver's line reader would end the message there.
QString request(const QString& token, const QString& kind, const QString& payload)
{
    return kRequest + token + u':' + kind + u':' + payload;
}

QString reply(const QString& token, const QString& payload)
{
    return kReply + token + u':' + payload;
}

QString notice(const QString& kind, const QString& payload)
{
    return kNotice + kind + u':' + payload;
}

std::optional<Request> parseRequest(const QString& message)
{
    const std::optional<QStringList> parts = fields(message, kRequest, 2);
    // A result of fields(..., 2) holds exactly three parts, so at(0) to at(2) exist once it is
    // set.
    if (!parts || !isToken(parts->at(0)) || !isKind(parts->at(1)))
        return std::nullopt;
    return Request{parts->at(0), parts->at(1), parts->at(2)};
}

std::optional<Reply> parseReply(const QString& message)
{
    const std::optional<QStringList> parts = fields(message, kReply, 1);
    if (!parts || !isToken(parts->at(0)))
        return std::nullopt;
    return Reply{parts->at(0), parts->at(1)};
}

std::optional<Notice> parseNotice(const QString& message)
{
    const std::optional<QStringList> parts = fields(message, kNotice, 1);
    if (!parts || !isKind(parts->at(0)))
        return std::nullopt;
    return Notice{parts->at(0), parts->at(1)};
}

} // namespace commmessage
