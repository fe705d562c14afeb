/*
 * Converts a job's settings between a struct and JSON text, with a single field walk serving the
 * key list, the reader and the writer. visitFields pairs a key with its member, and the overloaded
 * read and write helpers are chosen by the member's type, so a key added there is listed, parsed
 * and written at once. Reading starts from a default-constructed struct and replaces a member when
 * the stored value fits its type. Schedule texts are cleaned in both directions.
 */
#include "jobs/jobconfig.h"

#include "jobs/schedule.h"

#include "util/applog.h"
#include "util/storedjson.h"

#include <QJsonArray>
#include <QJsonObject>

#include <cmath>
#include <limits>
#include <type_traits>

namespace {

// Calls `visit(key, member)` for every key of the document, in the written order.
template <typename Config, typename Visitor>
void visitFields(Config& config, Visitor&& visit)
{
    // The key texts are the stored format. After a rename, documents holding the former key would
    // fall back to the default without a warning, because a missing key is not reported.
    visit("source", config.source);
    visit("sourcePath", config.sourcePath);
    visit("target", config.target);
    visit("targetPath", config.targetPath);
    visit("syncDirection", config.syncDirection);
    visit("createEmptyDir", config.createEmptyDir);
    visit("transfers", config.transfers);
    visit("multiThreadStreams", config.multiThreadStreams);
    visit("numEqualityCheckers", config.numEqualityCheckers);
    visit("resyncEnabled", config.resyncEnabled);
    visit("checkSumEnabled", config.checkSumEnabled);
    visit("forceSync", config.forceSync);
    visit("retries", config.retries);
    visit("maxSize", config.maxSize);
    visit("maxSizeEnabled", config.maxSizeEnabled);
    visit("maxAge", config.maxAge);
    visit("maxAgeEnabled", config.maxAgeEnabled);
    visit("maxDepth", config.maxDepth);
    visit("maxDepthEnabled", config.maxDepthEnabled);
    visit("excludeRules", config.excludeRules);
    visit("excludeRulesEnabled", config.excludeRulesEnabled);
    visit("enableScheduling", config.enableScheduling);
    visit("minutes", config.minutes);
    visit("hours", config.hours);
    visit("daysOfWeek", config.daysOfWeek);
    visit("daysOfMonth", config.daysOfMonth);
    visit("months", config.months);
}

// These names have to match the keys in visitFields exactly; a schedule key absent from this list
// would be read and written uncleaned.
bool isScheduleField(const char* key)
{
    static const QStringList fields{QStringLiteral("minutes"), QStringLiteral("hours"), QStringLiteral("daysOfWeek"),
                                    QStringLiteral("daysOfMonth"), QStringLiteral("months")};
    return fields.contains(QLatin1String(key));
}

bool read(const QJsonValue& value, QString& into)
{
    if (!value.isString())
        return false;
    into = value.toString();
    return true;
}

bool read(const QJsonValue& value, bool& into)
{
    if (!value.isBool())
        return false;
    into = value.toBool();
    return true;
}

// JSON has one number type, so whole numbers are recognised by value: 4 and 4.0 both give 4, while
// 4.5 is refused and leaves `into` as it was.
bool read(const QJsonValue& value, int& into)
{
    if (!value.isDouble())
        return false;
    // The range is checked before any conversion: a double outside the integer types (1e19)
    // has no integer value to convert to.
    const double number = value.toDouble();
    // Both int limits are exact as doubles, so 2147483647 passes and 2147483648 does not. The
    // negated form also refuses NaN, for which both comparisons are false.
    if (!(number >= std::numeric_limits<int>::min() && number <= std::numeric_limits<int>::max())
        || number != std::trunc(number))
        return false;
    into = int(number);
    return true;
}

bool read(const QJsonValue& value, QStringList& into)
{
    if (!value.isArray())
        return false;
    // Items are gathered in a local list, so an array such as ["*.mp3", 5] is refused as a whole
    // and does not leave `into` half filled.
    QStringList items;
    for (const QJsonValue& item : value.toArray()) {
        if (!item.isString())
            return false;
        items.append(item.toString());
    }
    into = items;
    return true;
}

OrderedJson write(const QString& value)
{
    return orderedjson::str(value);
}

OrderedJson write(bool value)
{
    return value;
}

OrderedJson write(int value)
{
    return value;
}

OrderedJson write(const QStringList& value)
{
    OrderedJson array = OrderedJson::array();
    for (const QString& item : value)
        array.push_back(orderedjson::str(item));
    return array;
}

} // namespace

QStringList JobConfig::keys()
{
    QStringList result;
    // The throwaway object is there because the walk needs members to pass; the visitor ignores
    // them and takes the key.
    JobConfig config;
    visitFields(config, [&](const char* key, auto&) { result.append(QLatin1String(key)); });
    return result;
}

JobConfig JobConfig::fromJson(const QString& text, QStringList* unusableKeys)
{
    JobConfig config;
    // Cleared before the early returns, so a list the caller reuses does not keep keys from a
    // former read.
    if (unusableKeys)
        unusableKeys->clear();
    if (text.isEmpty())
        return config;
    QString error;
    const std::optional<QJsonObject> document = storedjson::parseObject(text.toUtf8(), &error);
    if (!document) {
        appLogWarning(QStringLiteral("Job configuration is not a JSON object, defaults used: %1").arg(error));
        if (unusableKeys)
            *unusableKeys = keys();
        return config;
    }
    const QJsonObject& object = *document;
    QStringList wrongType;
    visitFields(config, [&](const char* key, auto& member) {
        // A missing key never reaches read() and keeps its default unreported. A value that does
        // not fit keeps the default too, since the read overloads assign on success only, but its
        // key is reported.
        const auto found = object.constFind(QLatin1String(key));
        if (found != object.constEnd() && !read(*found, member))
            wrongType.append(QLatin1String(key));
        // A stored schedule field is read as it is written: cleaned.
        if constexpr (std::is_same_v<std::decay_t<decltype(member)>, QString>) {
            if (isScheduleField(key))
                member = schedule::cleanField(member);
        }
    });
    if (!wrongType.isEmpty()) {
        appLogWarning(QStringLiteral("Job configuration values of the wrong type, defaults used: %1")
                          .arg(wrongType.join(QStringLiteral(", "))));
        if (unusableKeys)
            *unusableKeys = wrongType;
    }
    return config;
}

OrderedJson JobConfig::toOrderedJson() const
{
    OrderedJson object = OrderedJson::object();
    visitFields(*this, [&](const char* key, const auto& member) {
        if constexpr (std::is_same_v<std::decay_t<decltype(member)>, QString>) {
            if (isScheduleField(key)) {
                // Returns at once, or the general write below would replace the cleaned text with
                // the raw member.
                object[key] = write(schedule::cleanField(member));
                return;
            }
        }
        object[key] = write(member);
    });
    return object;
}

QString JobConfig::toJson() const
{
    return orderedjson::compactString(toOrderedJson());
}

// The switch is tested first, so a bad text is not logged while the limit is off. With it on, " 3
// " gives 3 and "0" gives 0, a real limit distinct from none; "", "2.5" and "-1" are logged and
// give none.
std::optional<int> JobConfig::maxDepthLimit() const
{
    if (!maxDepthEnabled)
        return std::nullopt;
    bool ok = false;
    const int depth = maxDepth.trimmed().toInt(&ok);
    if (!ok || depth < 0) {
        appLogWarning(QStringLiteral("Ignoring a maximum depth that is not a whole number: %1").arg(maxDepth));
        return std::nullopt;
    }
    return depth;
}
