#pragma once

#include "compare/excluderule.h"
#include "jobs/filtertree.h"
#include "util/statenotifier.h"

#include <QList>

#include <qcoro/qcorotask.h>

// The folder comparison's exclusion rules, kept in the preference store under
// "excludedFilters" as one JSON text per rule. The state is replaced on every change.
// Creating the notifier loads the stored list.
class FilterSettingsNotifier : public StateNotifier<QList<ExcludeRule>> {
    Q_OBJECT
public:
    static constexpr const char* kStoreKey = "excludedFilters";

    explicit FilterSettingsNotifier(QObject* parent = nullptr);

    // Reads the stored list; it becomes the state only when every element reads as a rule
    // (otherwise the state stays as it was, with a log line). Gives the state.
    QCoro::Task<QList<ExcludeRule>> loadFilters();
    // Stores the state, replacing what was stored.
    QCoro::Task<void> saveFilters();
    // Adds a rule in memory unless one of the same type and text is there already.
    void addFilter(const ExcludeRule& rule);
    // Empties the state at once and removes the stored key.
    QCoro::Task<void> clearFilters();

    // The ticked nodes of a tree, depth first, each node before its children, as existRule
    // rules (groups included).
    static QList<ExcludeRule> extractCheckedFilters(const QList<FilterTreeNode>& roots);

private:
    void load();
};
