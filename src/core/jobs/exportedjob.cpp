/*
 * Converts a saved job between its struct, an ordered JSON object and a variant map. One visitor
 * pairs each column name with its member, and every conversion walks it, so names and order agree
 * everywhere. The member's type then picks the text or the whole-number overload that reads or
 * writes the value.
 */
#include "jobs/exportedjob.h"

#include "util/storedjson.h"

#include <QJsonArray>
#include <QJsonValue>

#include <cmath>

namespace {

// Calls `visit(column, member)` for every column of the job table, in column order.
template <typename Job, typename Visitor>
void visitColumns(Job& job, Visitor&& visit)
{
    // This sequence fixes the order of columns() and of the exported object. `Job` may be const,
    // so the same walk serves reading a job and filling one. A new column has to be added here to
    // take part in any conversion.
    visit("id", job.id);
    visit("title", job.title);
    visit("type", job.type);
    visit("lastUpdated", job.lastUpdated);
    visit("lastExecution", job.lastExecution);
    visit("created", job.created);
    visit("srcRemote", job.srcRemote);
    visit("srcPath", job.srcPath);
    visit("dstRemote", job.dstRemote);
    visit("dstPath", job.dstPath);
    visit("configJson", job.configJson);
    visit("anotherAddTargetList", job.anotherAddTargetList);
    visit("isChildJob", job.isChildJob);
    visit("parentId", job.parentId);
    visit("connectionName", job.connectionName);
}

// Leaves `into` as it was when the value is of another kind, so a caller must look at the result.
bool read(const QJsonValue& value, std::optional<QString>& into)
{
    if (!value.isString())
        return false;
    into = value.toString();
    return true;
}

bool read(const QJsonValue& value, std::optional<qint64>& into)
{
    // JSON has one number kind, so 3.0 is read as 3, while 3.5 and the text "3" are refused.
    if (!value.isDouble())
        return false;
    const double number = value.toDouble();
    // Whole numbers that a double holds exactly.
    if (std::trunc(number) != number || std::fabs(number) > 9007199254740992.0)
        return false;
    into = qint64(number);
    return true;
}

OrderedJson write(const std::optional<QString>& value)
{
    return value ? OrderedJson(orderedjson::str(*value)) : OrderedJson(nullptr);
}

OrderedJson write(const std::optional<qint64>& value)
{
    return value ? OrderedJson(std::int64_t(*value)) : OrderedJson(nullptr);
}

template <typename T>
QVariant variant(const std::optional<T>& value)
{
    // An invalid QVariant stands for the missing value, which Qt SQL binds as NULL.
    return value ? QVariant::fromValue(*value) : QVariant();
}

} // namespace

std::optional<QList<qint64>> ExportedJob::targetIds(const QString& anotherAddTargetList)
{
    const std::optional<QJsonArray> list = storedjson::parseArray(anotherAddTargetList.toUtf8());
    if (!list)
        return std::nullopt;
    QList<qint64> ids;
    // One bad entry discards the whole list: [4, 7] gives 4 and 7, but [4, "7"] gives none. An
    // empty array is a valid, empty list.
    for (const QJsonValue& value : *list) {
        std::optional<qint64> id;
        if (!read(value, id))
            return std::nullopt;
        ids.append(*id);
    }
    return ids;
}

QStringList ExportedJob::columns()
{
    QStringList result;
    // A blank job only supplies members for the walk; their values are ignored.
    ExportedJob job;
    visitColumns(job, [&](const char* column, auto&) { result.append(QLatin1String(column)); });
    return result;
}

OrderedJson ExportedJob::toOrderedJson() const
{
    OrderedJson object = OrderedJson::object();
    visitColumns(*this, [&](const char* column, const auto& member) { object[column] = write(member); });
    return object;
}

QVariantMap ExportedJob::toMap() const
{
    QVariantMap map;
    visitColumns(*this, [&](const char* column, const auto& member) {
        if (member || QLatin1String(column) != QLatin1String("id"))
            map.insert(QLatin1String(column), variant(member));
    });
    return map;
}

std::optional<ExportedJob> ExportedJob::fromJsonObject(const QJsonObject& object, QString* error)
{
    ExportedJob job;
    QString wrongKind;
    visitColumns(job, [&](const char* column, auto& member) {
        const auto found = object.constFind(QLatin1String(column));
        // The walk cannot be stopped, so later columns are skipped once one has failed. The error
        // thus names the first wrong column in column order: with numbers in both "title" and
        // "created", it is "title".
        if (found == object.constEnd() || found->isNull() || !wrongKind.isEmpty())
            return;
        if (!read(*found, member))
            wrongKind = QLatin1String(column);
    });
    if (wrongKind.isEmpty())
        return job;
    if (error) {
        // These are the only whole-number members; another one must be listed here too, or the
        // message would ask for a text.
        const bool number = wrongKind == QLatin1String("id") || wrongKind == QLatin1String("type");
        *error = QStringLiteral("the value of \"%1\" is not %2").arg(wrongKind, number ? QStringLiteral("a whole number")
                                                                                       : QStringLiteral("a text"));
    }
    return std::nullopt;
}
