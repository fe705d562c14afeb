#pragma once

#include "util/orderedjson.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>

#include <optional>

// The one reader of the JSON documents the application stores and carries: a job's
// configuration document and child list, and the job export file. Every reader of such a
// document goes through here, so a document is read alike everywhere or refused everywhere.
//
// The reading is strict JSON: a lone surrogate escape ("\ud800"), a control character left
// raw in a string, bytes that are not UTF-8, a number written ".5" or "1." or beyond a
// double, or nesting deeper than kMaxDepth is refused with the reason.
namespace storedjson {

// Deeper than any document the application writes (an export file nests three levels).
inline constexpr int kMaxDepth = 64;

// The document; none and `error` (the reason, for the user and the log) when it is refused.
std::optional<OrderedJson> parse(const QByteArray& text, QString* error = nullptr);

// The document when it is an object (an array), in Qt's types; none and `error` otherwise.
std::optional<QJsonObject> parseObject(const QByteArray& text, QString* error = nullptr);
std::optional<QJsonArray> parseArray(const QByteArray& text, QString* error = nullptr);

} // namespace storedjson
