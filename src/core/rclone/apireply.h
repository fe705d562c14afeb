#pragma once

// What the requests of the API make of a reply, and the bodies they send, shared by the files
// that hold them.

#include "rclone/httpclient.h"
#include "util/logsafe.h"
#include "util/orderedjson.h"

#include <QString>

#include <initializer_list>
#include <utility>

namespace apireply {

inline QString status(const HttpResponse& r)
{
    return QString::number(r.statusCode);
}

// A reply body for a log line or a message: rclone echoes the fs strings it was given.
inline QString bodyText(const HttpResponse& r)
{
    return logsafe::text(QString::fromUtf8(r.body));
}

// A request body of text fields, in the order given.
inline QByteArray body(std::initializer_list<std::pair<const char*, QString>> fields)
{
    OrderedJson json = OrderedJson::object();
    for (const auto& [key, value] : fields)
        json[key] = orderedjson::str(value);
    return orderedjson::compact(json);
}

} // namespace apireply
