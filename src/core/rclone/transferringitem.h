/*
 * Declares a value type for one file being transferred, built from a plain Fields struct and then
 * read through accessors. StatsItem holds a list of these, and its equality and hash rest on
 * theirs.
 */
#pragma once

#include "util/orderedjson.h"
#include "util/parseresult.h"

#include <QJsonObject>
#include <QString>

#include <optional>

// One file in flight in a statistics reply of rclone (an element of core/stats'
// "transferring"). Immutable; "name" and "size" are required.
class TransferringItem {
public:
    struct Fields {
        std::optional<qint64> bytes{};
        std::optional<qint64> eta{};
        std::optional<QString> group{};
        // Name and size cannot be unset, but only fromJson() insists on them: a record built from
        // a default Fields has an empty name and size 0.
        QString name{};
        std::optional<qint64> percentage{};
        qint64 size = 0;
        std::optional<double> speed{};
        std::optional<double> speedAvg{};
        bool isWaiting = false;
        bool operator==(const Fields&) const = default;
    };

    TransferringItem() = default;
    explicit TransferringItem(Fields fields) : m(std::move(fields)) {}

    static ParseResult<TransferringItem> fromJson(const QJsonObject& object);
    OrderedJson toJson() const;
    QString toString() const;

    // References point into the record and last only as long as it does.
    const std::optional<qint64>& bytes() const { return m.bytes; }
    const std::optional<qint64>& eta() const { return m.eta; }
    const std::optional<QString>& group() const { return m.group; }
    const QString& name() const { return m.name; }
    const std::optional<qint64>& percentage() const { return m.percentage; }
    qint64 size() const { return m.size; }
    const std::optional<double>& speed() const { return m.speed; }
    const std::optional<double>& speedAvg() const { return m.speedAvg; }
    bool isWaiting() const { return m.isWaiting; }

    // Must agree with qHash() below: equal records need equal hashes.
    bool operator==(const TransferringItem&) const = default;

private:
    Fields m;
};

size_t qHash(const TransferringItem& item, size_t seed = 0);
