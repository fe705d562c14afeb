#pragma once

#include "util/jsonread.h"
#include "util/orderedjson.h"

#include <QByteArray>
#include <QJsonObject>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>

// What every target does first with the fuzzer's bytes.
namespace fuzzinput {

inline QByteArray bytes(const uint8_t* data, size_t size)
{
    return QByteArray(reinterpret_cast<const char*>(data), qsizetype(size));
}

// The reply as the request functions decode it: a JSON object, or nothing when the bytes are
// not one (the clear error the request functions give; not a finding).
inline std::optional<QJsonObject> replyObject(const uint8_t* data, size_t size)
{
    try {
        return jsonread::decodeObject(bytes(data, size));
    } catch (const JsonTypeError&) {
        return std::nullopt;
    }
}

// A property every input must keep; a broken one stops the run as a finding.
inline void check(bool holds, const char* what)
{
    if (!holds) {
        std::fprintf(stderr, "property broken: %s\n", what);
        std::abort();
    }
}

// A record read from an object with its fromJson (a ParseResult): a failure has a message and
// a success none, and a record that parsed can be written out, shown and hashed.
template <typename Record>
std::optional<Record> readRecord(const QJsonObject& object)
{
    const auto record = Record::fromJson(object);
    check(record.ok() == record.error().isEmpty(), "a failure has a message, a success none");
    if (!record)
        return std::nullopt;
    orderedjson::compact(record->toJson());
    record->toString();
    qHash(*record);
    return *record;
}

} // namespace fuzzinput
