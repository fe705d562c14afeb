/*
 * Declares a value type that wraps a plain struct of optional fields: fill a Fields, move it into
 * a StatsItem, then read it through accessors. fromJson() takes that path for replies, and code
 * that has the values already can use the constructor. Equality and hashing let records be
 * compared and used as keys in Qt's hash containers.
 */
#pragma once

#include "rclone/transferringitem.h"

#include "util/orderedjson.h"
#include "util/parseresult.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

// The statistics of one rclone statistics group (reply of core/stats). Immutable; every field
// is optional. The record with every field unset is what a failed statistics request gives.
class StatsItem {
public:
    // The writable form of the record. Each member starts unset, so a caller names just the values
    // it has; unset is distinct from 0, false or an empty text, also in comparisons.
    struct Fields {
        std::optional<qint64> bytes{};
        std::optional<qint64> checks{};
        std::optional<qint64> deletedDirs{};
        std::optional<qint64> deletes{};
        std::optional<double> elapsedTime{};
        std::optional<qint64> errors{};
        std::optional<qint64> eta{};
        std::optional<bool> fatalError{};
        std::optional<qint64> renames{};
        std::optional<bool> retryError{};
        std::optional<qint64> serverSideCopies{};
        std::optional<qint64> serverSideCopyBytes{};
        std::optional<qint64> serverSideMoveBytes{};
        std::optional<qint64> serverSideMoves{};
        std::optional<double> speed{};
        std::optional<qint64> totalBytes{};
        std::optional<qint64> totalChecks{};
        std::optional<qint64> totalTransfers{};
        std::optional<double> transferTime{};
        std::optional<QList<TransferringItem>> transferring{};
        std::optional<qint64> transfers{};
        std::optional<QString> lastError{};
        // Compares members one by one, reals exactly, so a NaN speed makes a record unequal even
        // to itself.
        bool operator==(const Fields&) const = default;
    };

    StatsItem() = default;
    // Takes the struct by value so that a caller can move it in, and checks nothing. Explicit, so
    // a Fields never turns into a record unnoticed.
    explicit StatsItem(Fields fields) : m(std::move(fields)) {}

    static ParseResult<StatsItem> fromJson(const QJsonObject& object);
    OrderedJson toJson() const;
    QString toString() const;

    // The accessors return references into this object: they must not outlive it, so copy the
    // value when the record is a temporary.
    const std::optional<qint64>& bytes() const { return m.bytes; }
    const std::optional<qint64>& checks() const { return m.checks; }
    const std::optional<qint64>& deletedDirs() const { return m.deletedDirs; }
    const std::optional<qint64>& deletes() const { return m.deletes; }
    const std::optional<double>& elapsedTime() const { return m.elapsedTime; }
    const std::optional<qint64>& errors() const { return m.errors; }
    const std::optional<qint64>& eta() const { return m.eta; }
    const std::optional<bool>& fatalError() const { return m.fatalError; }
    const std::optional<qint64>& renames() const { return m.renames; }
    const std::optional<bool>& retryError() const { return m.retryError; }
    const std::optional<qint64>& serverSideCopies() const { return m.serverSideCopies; }
    const std::optional<qint64>& serverSideCopyBytes() const { return m.serverSideCopyBytes; }
    const std::optional<qint64>& serverSideMoveBytes() const { return m.serverSideMoveBytes; }
    const std::optional<qint64>& serverSideMoves() const { return m.serverSideMoves; }
    const std::optional<double>& speed() const { return m.speed; }
    const std::optional<qint64>& totalBytes() const { return m.totalBytes; }
    const std::optional<qint64>& totalChecks() const { return m.totalChecks; }
    const std::optional<qint64>& totalTransfers() const { return m.totalTransfers; }
    const std::optional<double>& transferTime() const { return m.transferTime; }
    const std::optional<QList<TransferringItem>>& transferring() const { return m.transferring; }
    const std::optional<qint64>& transfers() const { return m.transfers; }
    const std::optional<QString>& lastError() const { return m.lastError; }

    bool operator==(const StatsItem&) const = default;

private:
    Fields m;
};

// The default seed stands here alone; the definition must not repeat it.
size_t qHash(const StatsItem& item, size_t seed = 0);
