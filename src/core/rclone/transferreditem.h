#pragma once

#include "util/orderedjson.h"
#include "util/parseresult.h"

#include <QJsonObject>
#include <QString>

#include <optional>

// One file of a statistics group that rclone reports as transferred (an element of
// core/transferred's "transferred"); the job groups also make them for files seen in flight.
// Immutable; every field is optional.
class TransferredItem {
public:
    struct Fields {
        std::optional<QString> error{};
        std::optional<QString> name{};
        std::optional<qint64> size{};
        std::optional<qint64> bytes{};
        std::optional<bool> checked{};
        std::optional<QString> started_at{};
        std::optional<QString> completed_at{};
        std::optional<QString> group{};
        bool operator==(const Fields&) const = default;
    };

    TransferredItem() = default;
    explicit TransferredItem(Fields fields) : m(std::move(fields)) {}

    static ParseResult<TransferredItem> fromJson(const QJsonObject& object);
    OrderedJson toJson() const;
    QString toString() const;

    const std::optional<QString>& error() const { return m.error; }
    const std::optional<QString>& name() const { return m.name; }
    const std::optional<qint64>& size() const { return m.size; }
    const std::optional<qint64>& bytes() const { return m.bytes; }
    const std::optional<bool>& checked() const { return m.checked; }
    const std::optional<QString>& started_at() const { return m.started_at; }
    const std::optional<QString>& completed_at() const { return m.completed_at; }
    const std::optional<QString>& group() const { return m.group; }
    const Fields& fields() const { return m; }

    // Bytes per second over the file's start and end times: 0 when either time is unset,
    // when they lie less than 0.1 s apart or when no bytes were moved. A time that is not an
    // ISO-8601 date-time fails with a format error.
    ParseResult<double> getSpeed() const;

    bool operator==(const TransferredItem&) const = default;

private:
    Fields m;
};

size_t qHash(const TransferredItem& item, size_t seed = 0);
