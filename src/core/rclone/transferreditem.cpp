/*
 * Reads, writes, prints and hashes the record of one transferred file, and works out its average
 * speed. The start and end times stay as the text that was received; getSpeed() alone parses them,
 * on each call. A record with a malformed time can therefore be read and written back, and the
 * format error appears when the speed is asked for.
 */
#include "rclone/transferreditem.h"

#include "util/isodatetime.h"
#include "util/jsonfieldreader.h"
#include "util/recordfields.h"

// No key is required here: an empty object gives a record with every field unset.
ParseResult<TransferredItem> TransferredItem::fromJson(const QJsonObject& object)
{
    JsonFieldReader reader(object, QStringLiteral("TransferredItem"));
    Fields f;
    f.error = reader.optionalText(QStringLiteral("error"));
    f.name = reader.optionalText(QStringLiteral("name"));
    f.size = reader.optionalInt(QStringLiteral("size"));
    f.bytes = reader.optionalInt(QStringLiteral("bytes"));
    f.checked = reader.optionalBool(QStringLiteral("checked"));
    f.started_at = reader.optionalText(QStringLiteral("started_at"));
    f.completed_at = reader.optionalText(QStringLiteral("completed_at"));
    f.group = reader.optionalText(QStringLiteral("group"));
    if (reader.failed())
        return ParseResult<TransferredItem>::failure(reader.error());
    return ParseResult<TransferredItem>::success(TransferredItem(std::move(f)));
}

// Uses the keys that fromJson() reads, so renaming one means changing both.
OrderedJson TransferredItem::toJson() const
{
    using recordfields::json;
    OrderedJson o = OrderedJson::object();
    o["error"] = json(m.error);
    o["name"] = json(m.name);
    o["size"] = json(m.size);
    o["bytes"] = json(m.bytes);
    o["checked"] = json(m.checked);
    o["started_at"] = json(m.started_at);
    o["completed_at"] = json(m.completed_at);
    o["group"] = json(m.group);
    return o;
}

QString TransferredItem::toString() const
{
    using recordfields::text;
    return recordfields::recordText(QStringLiteral("TransferredItem"), {
        {QStringLiteral("error"), text(m.error)},
        {QStringLiteral("name"), text(m.name)},
        {QStringLiteral("size"), text(m.size)},
        {QStringLiteral("bytes"), text(m.bytes)},
        {QStringLiteral("checked"), text(m.checked)},
        {QStringLiteral("started_at"), text(m.started_at)},
        {QStringLiteral("completed_at"), text(m.completed_at)},
        {QStringLiteral("group"), text(m.group)},
    });
}

ParseResult<double> TransferredItem::getSpeed() const
{
    // Both times are needed before either is parsed, so a lone malformed time gives 0 and not an
    // error.
    if (!m.started_at || !m.completed_at)
        return ParseResult<double>::success(0.0);
    const auto started = isodatetime::toEpochMicros(*m.started_at);
    if (!started)
        return ParseResult<double>::failure(QStringLiteral("Invalid date format: ") + *m.started_at);
    const auto completed = isodatetime::toEpochMicros(*m.completed_at);
    if (!completed)
        return ParseResult<double>::failure(QStringLiteral("Invalid date format: ") + *m.completed_at);
    // Whole microseconds, so exactly 0.1 s counts as 0.1 s.
    const qint64 micros = *completed - *started;
    // Also catches an end before the start, whose difference is negative, and keeps zero out of
    // the division below.
    if (micros < 100000)
        return ParseResult<double>::success(0.0);
    // Comes after the parsing, so a bad time is an error even for a file without bytes.
    if (!m.bytes || *m.bytes == 0)
        return ParseResult<double>::success(0.0);
    // Microseconds become seconds first: 5000000 bytes over 2000000 microseconds give 5000000 /
    // 2.0 = 2500000 bytes per second.
    return ParseResult<double>::success(double(*m.bytes) / (double(micros) / 1e6));
}

// Covers the same fields as operator==, with the times as text: two spellings of one moment are
// different records.
size_t qHash(const TransferredItem& item, size_t seed)
{
    using recordfields::hash;
    seed = qHash(QStringLiteral("TransferredItem"), seed);
    seed = hash(item.error(), seed);
    seed = hash(item.name(), seed);
    seed = hash(item.size(), seed);
    seed = hash(item.bytes(), seed);
    seed = hash(item.checked(), seed);
    seed = hash(item.started_at(), seed);
    seed = hash(item.completed_at(), seed);
    return hash(item.group(), seed);
}
