#pragma once

#include "rclone/httpclient.h"
#include "util/logsafe.h"
#include "util/orderedjson.h"

#include <QString>

#include <initializer_list>
#include <utility>

// Small pieces the API's request files share: the texts of a reply for the log, and a
// request body of text fields.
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

// {"key": "value", ...} in the order given.
inline QByteArray body(std::initializer_list<std::pair<const char*, QString>> fields)
{
    OrderedJson json = OrderedJson::object();
    for (const auto& [key, value] : fields)
        json[key] = orderedjson::str(value);
    return orderedjson::compact(json);
}

} // namespace apireply
