/*
 * Reads, writes, prints and hashes the record of one file in flight. StatsItem::fromJson() calls
 * the reader here for each element of its array and puts the element's index before an error, so
 * messages from here need not say which element failed. Required fields are plain values and the
 * others optionals, which decides the reader call and the hash helper each one uses.
 */
#include "rclone/transferringitem.h"

#include "util/jsonfieldreader.h"
#include "util/recordfields.h"

ParseResult<TransferringItem> TransferringItem::fromJson(const QJsonObject& object)
{
    JsonFieldReader reader(object, QStringLiteral("TransferringItem"));
    Fields fields;
    fields.bytes = reader.optionalInt(QStringLiteral("bytes"));
    fields.eta = reader.optionalInt(QStringLiteral("eta"));
    fields.group = reader.optionalText(QStringLiteral("group"));
    // A record without its name or size is refused, and with it the whole statistics reply that
    // contains it.
    fields.name = reader.requiredText(QStringLiteral("name"));
    fields.percentage = reader.optionalInt(QStringLiteral("percentage"));
    fields.size = reader.requiredInt(QStringLiteral("size"));
    fields.speed = reader.optionalReal(QStringLiteral("speed"));
    fields.speedAvg = reader.optionalReal(QStringLiteral("speedAvg"));
    // An absent flag becomes false here, so later code cannot tell it from a false that was sent,
    // and toJson() writes the key in both cases.
    fields.isWaiting = reader.optionalBool(QStringLiteral("isWaiting")).value_or(false);
    // Has to come after the last read, since a failure in any field is found only here.
    if (reader.failed())
        return ParseResult<TransferringItem>::failure(reader.error());
    return ParseResult<TransferringItem>::success(TransferringItem(std::move(fields)));
}

OrderedJson TransferringItem::toJson() const
{
    using recordfields::json;
    OrderedJson object = OrderedJson::object();
    object["bytes"] = json(m.bytes);
    object["eta"] = json(m.eta);
    object["group"] = json(m.group);
    object["name"] = json(m.name);
    object["percentage"] = json(m.percentage);
    object["size"] = json(m.size);
    object["speed"] = json(m.speed);
    object["speedAvg"] = json(m.speedAvg);
    object["isWaiting"] = json(m.isWaiting);
    return object;
}

// Lists the fields in the order of toJson().
QString TransferringItem::toString() const
{
    using recordfields::text;
    return recordfields::recordText(QStringLiteral("TransferringItem"), {
        {QStringLiteral("bytes"), text(m.bytes)},
        {QStringLiteral("eta"), text(m.eta)},
        {QStringLiteral("group"), text(m.group)},
        {QStringLiteral("name"), text(m.name)},
        {QStringLiteral("percentage"), text(m.percentage)},
        {QStringLiteral("size"), text(m.size)},
        {QStringLiteral("speed"), text(m.speed)},
        {QStringLiteral("speedAvg"), text(m.speedAvg)},
        {QStringLiteral("isWaiting"), text(m.isWaiting)},
    });
}

size_t qHash(const TransferringItem& item, size_t seed)
{
    using recordfields::hash;
    seed = qHash(QStringLiteral("TransferringItem"), seed);
    seed = hash(item.bytes(), seed);
    seed = hash(item.eta(), seed);
    seed = hash(item.group(), seed);
    // Name, size and isWaiting are not optionals, so they go through Qt's qHashMulti with the
    // running seed as its first argument.
    seed = qHashMulti(seed, item.name());
    seed = hash(item.percentage(), seed);
    seed = qHashMulti(seed, item.size());
    seed = hash(item.speed(), seed);
    seed = hash(item.speedAvg(), seed);
    return qHashMulti(seed, item.isWaiting());
}
