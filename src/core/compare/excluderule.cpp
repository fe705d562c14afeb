/*
 * Converts one exclusion rule to an ordered JSON object, back from a JSON object, and to a
 * readable text. Both JSON directions go through excluderuletype::name(), so its strings are the
 * stored format: changing one makes rules stored before unreadable. Reading is strict and stops at
 * the first bad field, giving a failure with a message instead of a partly filled rule.
 */
#include "compare/excluderule.h"

#include <QJsonValue>

#include <array>

namespace {

// The kinds fromJson accepts. A kind added to the enum must be added here and in name(); otherwise
// toJson still writes it but fromJson refuses it.
constexpr std::array kTypes{ExcludeRuleType::customRule, ExcludeRuleType::existRule, ExcludeRuleType::maxSize};

} // namespace

namespace excluderuletype {

QString name(ExcludeRuleType type)
{
    switch (type) {
    case ExcludeRuleType::customRule:
        return QStringLiteral("customRule");
    case ExcludeRuleType::existRule:
        return QStringLiteral("existRule");
    case ExcludeRuleType::maxSize:
        return QStringLiteral("maxSize");
    }
    return {};
}

} // namespace excluderuletype

OrderedJson ExcludeRule::toJson() const
{
    OrderedJson json = OrderedJson::object();
    json["type"] = orderedjson::str(excluderuletype::name(type));
    json["rule"] = orderedjson::str(rule);
    json["isChecked"] = isChecked;
    json["size"] = size;
    return json;
}

ParseResult<ExcludeRule> ExcludeRule::fromJson(const QJsonObject& object)
{
    ExcludeRule result;
    const QJsonValue type = object.value(QStringLiteral("type"));
    bool known = false;
    for (const ExcludeRuleType candidate : kTypes) {
        if (type.isString() && type.toString() == excluderuletype::name(candidate)) {
            result.type = candidate;
            known = true;
            break;
        }
    }
    if (!known)
        return ParseResult<ExcludeRule>::failure(QStringLiteral("unknown exclusion rule type"));
    const QJsonValue rule = object.value(QStringLiteral("rule"));
    if (!rule.isString())
        return ParseResult<ExcludeRule>::failure(QStringLiteral("\"rule\" is not a text"));
    const QJsonValue checked = object.value(QStringLiteral("isChecked"));
    if (!checked.isBool())
        return ParseResult<ExcludeRule>::failure(QStringLiteral("\"isChecked\" is not a boolean"));
    const QJsonValue size = object.value(QStringLiteral("size"));
    // toInteger gives -1 when the number is no whole qint64, so 1.5 becomes -1, differs from 1.5
    // and is refused. A stored -1 passes that comparison and is caught by the test for negatives.
    const qint64 whole = size.toInteger(-1);
    if (!size.isDouble() || double(whole) != size.toDouble() || whole < 0 || whole > kMaxSize)
        return ParseResult<ExcludeRule>::failure(QStringLiteral("\"size\" is not an integer from 0 to %1").arg(kMaxSize));
    result.rule = rule.toString();
    result.isChecked = checked.toBool();
    result.size = whole;
    return ParseResult<ExcludeRule>::success(std::move(result));
}

QString ExcludeRule::toString() const
{
    return QStringLiteral("ExcludeRule(type: \"%1\", rule: \"%2\", isChecked: \"%3\", size: \"%4\")")
        .arg(excluderuletype::name(type), rule, isChecked ? QStringLiteral("true") : QStringLiteral("false"))
        .arg(size);
}
