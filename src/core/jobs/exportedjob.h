#pragma once

#include "util/orderedjson.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>

// One saved job as the job export file holds it: the fifteen columns of the job table under
// their column names, in column order. A column without a value is std::nullopt and is
// written as null. The job table record converts to and from this through the same
// column-named maps (`Job.toJson` / `Job.fromMap`).
struct ExportedJob {
    std::optional<qint64> id;
    std::optional<QString> title;
    std::optional<qint64> type;
    std::optional<QString> lastUpdated;
    std::optional<QString> lastExecution;
    std::optional<QString> created;
    std::optional<QString> srcRemote;
    std::optional<QString> srcPath;
    std::optional<QString> dstRemote;
    std::optional<QString> dstPath;
    std::optional<QString> configJson;
    std::optional<QString> anotherAddTargetList;
    std::optional<QString> isChildJob;
    std::optional<QString> parentId;
    std::optional<QString> connectionName;

    bool operator==(const ExportedJob&) const = default;

    // The column names in column order.
    static QStringList columns();

    // The ids of a child list (`anotherAddTargetList`); none when the text is not a JSON list
    // of whole numbers.
    static std::optional<QList<qint64>> targetIds(const QString& anotherAddTargetList);

    bool isChild() const { return isChildJob == QStringLiteral("true"); }

    // The object of the export file: every column in column order, null where there is no value.
    OrderedJson toOrderedJson() const;

    // A row for inserting into the job table: every column under its name, a missing value as
    // a null entry, except a missing id, which is left out so that the table assigns one.
    QVariantMap toMap() const;

    // Reads one object of the export file (or `Job.toJson()`): "id" and "type" must be whole
    // numbers or null, every other column a text or null; an absent key leaves its column
    // without a value. A value of another kind gives none and `error`.
    static std::optional<ExportedJob> fromJsonObject(const QJsonObject& object, QString* error = nullptr);
};
