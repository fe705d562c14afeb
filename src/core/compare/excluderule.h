#pragma once

#include "util/orderedjson.h"
#include "util/parseresult.h"

#include <QJsonObject>
#include <QString>

// The kinds of the comparison's exclusion rules, stored by name.
enum class ExcludeRuleType { customRule, existRule, maxSize };

namespace excluderuletype {
QString name(ExcludeRuleType type);
}

// One stored exclusion choice of the folder comparison: a ticked pattern (existRule), a
// pattern the user typed, ticked or not (customRule), or the size limit (maxSize, in
// megabytes of 1048576 bytes, switched on by isChecked). Immutable.
struct ExcludeRule {
    // The largest size whose byte count (size × 1048576) still fits a signed 64-bit integer.
    static constexpr qint64 kMaxSize = 8796093022207;

    ExcludeRuleType type = ExcludeRuleType::existRule;
    QString rule;
    bool isChecked = false;
    qint64 size = 0;

    // {"type","rule","isChecked","size"} in that order.
    OrderedJson toJson() const;
    // The type must name one of the kinds, "rule" be a text, "isChecked" a boolean and
    // "size" an integer from 0 to kMaxSize.
    static ParseResult<ExcludeRule> fromJson(const QJsonObject& object);
    QString toString() const;

    bool operator==(const ExcludeRule&) const = default;
};
