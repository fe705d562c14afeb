#pragma once

#include <QString>

#include <optional>

// The messages that services of the windows exchange over the inter-window channel, beside
// the channel's own: a request a secondary window sends to the main window and its reply, and
// a notice either side sends without waiting for an answer.
//
//   "request:<token>:<kind>:<payload>"   answered by "reply:<token>:<payload>"
//   "notice:<kind>:<payload>"
//
// A token is a decimal number, a kind a word of lower-case letters and underscores; the
// payload is the rest of the line, ASCII text the services encode (it may hold colons).
namespace commmessage {

struct Request {
    QString token;
    QString kind;
    QString payload;
};

struct Reply {
    QString token;
    QString payload;
};

struct Notice {
    QString kind;
    QString payload;
};

QString request(const QString& token, const QString& kind, const QString& payload);
QString reply(const QString& token, const QString& payload);
QString notice(const QString& kind, const QString& payload);

// None when the message is not one of these, or its token or kind is malformed.
std::optional<Request> parseRequest(const QString& message);
std::optional<Reply> parseReply(const QString& message);
std::optional<Notice> parseNotice(const QString& message);

} // namespace commmessage
