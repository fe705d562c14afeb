/*
 * Turns a job status record into and out of JSON, and gives it a readable text and a hash. Parsing
 * fills a plain Fields value through one reader and wraps it in the immutable record only if no
 * read failed. Parsing, toJson() and toString() use the same eight keys, so a field added to one
 * belongs in the others too.
 */
#include "rclone/jobstatus.h"

#include "util/jsonfieldreader.h"
#include "util/recordfields.h"

ParseResult<JobStatus> JobStatus::fromJson(const QJsonObject& object)
{
    JsonFieldReader reader(object, QStringLiteral("JobStatus"));
    Fields f;
    f.id = reader.requiredInt(QStringLiteral("id"));
    f.startTime = reader.optionalText(QStringLiteral("startTime"));
    f.endTime = reader.optionalText(QStringLiteral("endTime"));
    f.finished = reader.optionalBool(QStringLiteral("finished"));
    f.success = reader.optionalBool(QStringLiteral("success"));
    f.error = reader.optionalText(QStringLiteral("error"));
    f.group = reader.optionalText(QStringLiteral("group"));
    f.output = reader.optionalObject(QStringLiteral("output"));
    // Asked once, after the last field, so the reads above go unchecked one by one; on a failure
    // the fields gathered so far are dropped.
    if (reader.failed())
        return ParseResult<JobStatus>::failure(reader.error());
    return ParseResult<JobStatus>::success(JobStatus(std::move(f)));
}

OrderedJson JobStatus::toJson() const
{
    using recordfields::json;
    OrderedJson o = OrderedJson::object();
    o["id"] = json(m.id);
    o["startTime"] = json(m.startTime);
    o["endTime"] = json(m.endTime);
    o["finished"] = json(m.finished);
    o["success"] = json(m.success);
    o["error"] = json(m.error);
    o["group"] = json(m.group);
    o["output"] = json(m.output);
    return o;
}

QString JobStatus::toString() const
{
    using recordfields::text;
    return recordfields::recordText(QStringLiteral("JobStatus"), {
        {QStringLiteral("id"), text(m.id)},
        {QStringLiteral("startTime"), text(m.startTime)},
        {QStringLiteral("endTime"), text(m.endTime)},
        {QStringLiteral("finished"), text(m.finished)},
        {QStringLiteral("success"), text(m.success)},
        {QStringLiteral("error"), text(m.error)},
        {QStringLiteral("group"), text(m.group)},
        {QStringLiteral("output"), text(m.output)},
    });
}

// Each field's hash seeds the next. The eight fields mixed in are those operator== compares, so
// equal records hash alike; a field left out of the comparison must stay out here.
size_t qHash(const JobStatus& status, size_t seed)
{
    using recordfields::hash;
    seed = qHash(QStringLiteral("JobStatus"), seed);
    seed = qHashMulti(seed, status.id());
    seed = hash(status.startTime(), seed);
    seed = hash(status.endTime(), seed);
    seed = hash(status.finished(), seed);
    seed = hash(status.success(), seed);
    seed = hash(status.error(), seed);
    seed = hash(status.group(), seed);
    return hash(status.output(), seed);
}
