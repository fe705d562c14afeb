/*
 * Converts one statistics record between JSON and its typed form, and gives it a log text and a
 * hash. Reading goes through a JsonFieldReader that gathers values into a Fields struct; its error
 * state is looked at before the record is built, so a caller gets either a whole record or an
 * error. Writing, text and hash walk the same fields in the same order through the recordfields
 * helpers. A field added to the struct has to be added by hand to all four functions, while
 * equality picks it up by itself.
 */
#include "rclone/statsitem.h"

#include "util/jsonfieldreader.h"
#include "util/recordfields.h"

// Fills a local Fields first and moves it into the record at the end, because a finished StatsItem
// has no setters. The keys are the exact spellings that toJson() writes, so the two must change
// together.
ParseResult<StatsItem> StatsItem::fromJson(const QJsonObject& object)
{
    JsonFieldReader reader(object, QStringLiteral("StatsItem"));
    Fields f;
    f.bytes = reader.optionalInt(QStringLiteral("bytes"));
    f.checks = reader.optionalInt(QStringLiteral("checks"));
    f.deletedDirs = reader.optionalInt(QStringLiteral("deletedDirs"));
    f.deletes = reader.optionalInt(QStringLiteral("deletes"));
    f.elapsedTime = reader.optionalReal(QStringLiteral("elapsedTime"));
    f.errors = reader.optionalInt(QStringLiteral("errors"));
    f.eta = reader.optionalInt(QStringLiteral("eta"));
    f.fatalError = reader.optionalBool(QStringLiteral("fatalError"));
    f.renames = reader.optionalInt(QStringLiteral("renames"));
    f.retryError = reader.optionalBool(QStringLiteral("retryError"));
    f.serverSideCopies = reader.optionalInt(QStringLiteral("serverSideCopies"));
    f.serverSideCopyBytes = reader.optionalInt(QStringLiteral("serverSideCopyBytes"));
    f.serverSideMoveBytes = reader.optionalInt(QStringLiteral("serverSideMoveBytes"));
    f.serverSideMoves = reader.optionalInt(QStringLiteral("serverSideMoves"));
    f.speed = reader.optionalReal(QStringLiteral("speed"));
    f.totalBytes = reader.optionalInt(QStringLiteral("totalBytes"));
    f.totalChecks = reader.optionalInt(QStringLiteral("totalChecks"));
    f.totalTransfers = reader.optionalInt(QStringLiteral("totalTransfers"));
    f.transferTime = reader.optionalReal(QStringLiteral("transferTime"));
    // A missing array leaves the field unset, whereas an array with no elements gives a list that
    // is set and empty; the two compare as different records.
    if (const auto transferring = reader.optionalArray(QStringLiteral("transferring"))) {
        QList<TransferringItem> items;
        items.reserve(transferring->size());
        // The reader is tested before each element, so a failure in an earlier field means that no
        // element is parsed at all.
        for (qsizetype i = 0; i < transferring->size() && !reader.failed(); ++i) {
            const QJsonValue element = transferring->at(i);
            if (!element.isObject()) {
                // The index counts from 0: a number as third element is reported as
                // "transferring"[2] must be an object.
                reader.fail(QStringLiteral("\"transferring\"[%1] must be an object").arg(i));
                break;
            }
            const auto item = TransferringItem::fromJson(element.toObject());
            if (!item) {
                // Puts the element's position before its own error, so the message leads to the
                // bad entry. The index is filled in first and the error text last, so a percent
                // sign inside that text is not taken for a placeholder.
                reader.fail(QStringLiteral("\"transferring\"[%1]: %2").arg(i).arg(item.error()));
                break;
            }
            items.append(*item);
        }
        // After a break the list is only partly filled, but it goes no further: the check of the
        // reader below returns a failure and drops all of f.
        f.transferring = std::move(items);
    }
    f.transfers = reader.optionalInt(QStringLiteral("transfers"));
    f.lastError = reader.optionalText(QStringLiteral("lastError"));
    // One check covers all the reads above, which is why none of them is tested by itself.
    if (reader.failed())
        return ParseResult<StatsItem>::failure(reader.error());
    return ParseResult<StatsItem>::success(StatsItem(std::move(f)));
}

// Every key is assigned whether its field is set or not; how an unset value looks is left to
// recordfields::json.
OrderedJson StatsItem::toJson() const
{
    using recordfields::json;
    OrderedJson o = OrderedJson::object();
    o["bytes"] = json(m.bytes);
    o["checks"] = json(m.checks);
    o["deletedDirs"] = json(m.deletedDirs);
    o["deletes"] = json(m.deletes);
    o["elapsedTime"] = json(m.elapsedTime);
    o["errors"] = json(m.errors);
    o["eta"] = json(m.eta);
    o["fatalError"] = json(m.fatalError);
    o["renames"] = json(m.renames);
    o["retryError"] = json(m.retryError);
    o["serverSideCopies"] = json(m.serverSideCopies);
    o["serverSideCopyBytes"] = json(m.serverSideCopyBytes);
    o["serverSideMoveBytes"] = json(m.serverSideMoveBytes);
    o["serverSideMoves"] = json(m.serverSideMoves);
    o["speed"] = json(m.speed);
    o["totalBytes"] = json(m.totalBytes);
    o["totalChecks"] = json(m.totalChecks);
    o["totalTransfers"] = json(m.totalTransfers);
    o["transferTime"] = json(m.transferTime);
    o["transferring"] = json(m.transferring);
    o["transfers"] = json(m.transfers);
    o["lastError"] = json(m.lastError);
    return o;
}

// Pairs each name with its text in the order of toJson(), so a record reads alike in both forms.
QString StatsItem::toString() const
{
    using recordfields::text;
    return recordfields::recordText(QStringLiteral("StatsItem"), {
        {QStringLiteral("bytes"), text(m.bytes)},
        {QStringLiteral("checks"), text(m.checks)},
        {QStringLiteral("deletedDirs"), text(m.deletedDirs)},
        {QStringLiteral("deletes"), text(m.deletes)},
        {QStringLiteral("elapsedTime"), text(m.elapsedTime)},
        {QStringLiteral("errors"), text(m.errors)},
        {QStringLiteral("eta"), text(m.eta)},
        {QStringLiteral("fatalError"), text(m.fatalError)},
        {QStringLiteral("renames"), text(m.renames)},
        {QStringLiteral("retryError"), text(m.retryError)},
        {QStringLiteral("serverSideCopies"), text(m.serverSideCopies)},
        {QStringLiteral("serverSideCopyBytes"), text(m.serverSideCopyBytes)},
        {QStringLiteral("serverSideMoveBytes"), text(m.serverSideMoveBytes)},
        {QStringLiteral("serverSideMoves"), text(m.serverSideMoves)},
        {QStringLiteral("speed"), text(m.speed)},
        {QStringLiteral("totalBytes"), text(m.totalBytes)},
        {QStringLiteral("totalChecks"), text(m.totalChecks)},
        {QStringLiteral("totalTransfers"), text(m.totalTransfers)},
        {QStringLiteral("transferTime"), text(m.transferTime)},
        {QStringLiteral("transferring"), text(m.transferring)},
        {QStringLiteral("transfers"), text(m.transfers)},
        {QStringLiteral("lastError"), text(m.lastError)},
    });
}

// Passes the seed from field to field, so the result depends on the order of the calls as well as
// on the values. Equal records must give equal hashes for QHash and QSet to find them, so hash
// only what operator== compares.
size_t qHash(const StatsItem& item, size_t seed)
{
    using recordfields::hash;
    // Starting from the type's name gives records of different types different starting points
    // even when their fields agree.
    seed = qHash(QStringLiteral("StatsItem"), seed);
    seed = hash(item.bytes(), seed);
    seed = hash(item.checks(), seed);
    seed = hash(item.deletedDirs(), seed);
    seed = hash(item.deletes(), seed);
    seed = hash(item.elapsedTime(), seed);
    seed = hash(item.errors(), seed);
    seed = hash(item.eta(), seed);
    seed = hash(item.fatalError(), seed);
    seed = hash(item.renames(), seed);
    seed = hash(item.retryError(), seed);
    seed = hash(item.serverSideCopies(), seed);
    seed = hash(item.serverSideCopyBytes(), seed);
    seed = hash(item.serverSideMoveBytes(), seed);
    seed = hash(item.serverSideMoves(), seed);
    seed = hash(item.speed(), seed);
    seed = hash(item.totalBytes(), seed);
    seed = hash(item.totalChecks(), seed);
    seed = hash(item.totalTransfers(), seed);
    seed = hash(item.transferTime(), seed);
    seed = hash(item.transferring(), seed);
    seed = hash(item.transfers(), seed);
    return hash(item.lastError(), seed);
}
