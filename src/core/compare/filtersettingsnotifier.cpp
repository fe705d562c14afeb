/*
 * Loads, saves and edits the list of exclusion rules. The state in memory and the stored list can
 * differ: addFilter touches only the state, so a rule lasts beyond this object only after
 * saveFilters. Loading works the other way and replaces the state, including additions not yet
 * saved. extractCheckedFilters reads a filter tree and changes neither.
 */
#include "compare/filtersettingsnotifier.h"

#include "settings/preferences.h"
#include "util/applog.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <QSettings>
#include <QStringList>

FilterSettingsNotifier::FilterSettingsNotifier(QObject* parent) : StateNotifier<QList<ExcludeRule>>({}, parent)
{
    load();
}

void FilterSettingsNotifier::load()
{
    // A missing key reads as an empty list, so the loop is skipped and the state becomes empty;
    // that is no error.
    const QStringList stored = Preferences::store().value(QLatin1String(kStoreKey)).toStringList();
    QList<ExcludeRule> rules;
    rules.reserve(stored.size());
    for (qsizetype i = 0; i < stored.size(); ++i) {
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(stored.at(i).toUtf8(), &error);
        QString problem;
        if (error.error != QJsonParseError::NoError) {
            problem = error.errorString();
        } else if (!document.isObject()) {
            problem = QStringLiteral("not a JSON object");
        } else {
            const ParseResult<ExcludeRule> rule = ExcludeRule::fromJson(document.object());
            if (rule)
                rules.append(*rule);
            else
                problem = rule.error();
        }
        if (!problem.isEmpty()) {
            appLogError(QStringLiteral("loadFilters: stored exclusion rule %1 cannot be read (%2); the rules are left as they were")
                            .arg(i)
                            .arg(problem));
            // Leaving here drops the rules collected so far. With a bad second of three texts, the
            // first is discarded too and the third is not read.
            return;
        }
    }
    setState(std::move(rules));
}

QCoro::Task<QList<ExcludeRule>> FilterSettingsNotifier::loadFilters()
{
    load();
    co_return state();
}

QCoro::Task<void> FilterSettingsNotifier::saveFilters()
{
    QStringList texts;
    texts.reserve(state().size());
    for (const ExcludeRule& rule : state())
        texts.append(orderedjson::compactString(rule.toJson()));
    Preferences::store().setValue(QLatin1String(kStoreKey), texts);
    co_return;
}

void FilterSettingsNotifier::addFilter(const ExcludeRule& rule)
{
    for (const ExcludeRule& existing : state()) {
        // isChecked and size do not count: a second maxSize rule with the same text but another
        // size is ignored, and the first keeps its size.
        if (existing.type == rule.type && existing.rule == rule.rule)
            return;
    }
    QList<ExcludeRule> rules = state();
    rules.append(rule);
    setState(std::move(rules));
}

QCoro::Task<void> FilterSettingsNotifier::clearFilters()
{
    setState({});
    Preferences::store().remove(QLatin1String(kStoreKey));
    co_return;
}

namespace {

void collectChecked(const QList<FilterTreeNode>& nodes, QList<ExcludeRule>& into)
{
    for (const FilterTreeNode& node : nodes) {
        if (node.isChecked)
            into.append(ExcludeRule{ExcludeRuleType::existRule, node.label, false, 0});
        // Children are visited even below an unticked node, so a ticked child counts without its
        // parent.
        collectChecked(node.children, into);
    }
}

} // namespace

QList<ExcludeRule> FilterSettingsNotifier::extractCheckedFilters(const QList<FilterTreeNode>& roots)
{
    QList<ExcludeRule> rules;
    collectChecked(roots, rules);
    return rules;
}
