#pragma once

#include "compare/excluderule.h"
#include "jobs/filtertree.h"
#include "kit/customdialog.h"
#include "util/parseresult.h"

#include <QList>
#include <QStringList>

#include <optional>

#include <qcoro/qcorotask.h>

class FilterSettingsNotifier;
class FilterTreeModel;
class FilterTreeView;
class UsageDataCollector;
class QCheckBox;
class QLineEdit;

// What the folder comparison leaves out: files above a size, and files whose names match the
// ticked patterns of the built-in groups or of the user's own patterns under "Others". It
// shows the stored exclusion rules as a tree and writes the whole list back on OK; Cancel,
// the close button and a click outside store nothing. Resetting to the defaults removes the
// stored list at once and shows the table's default ticks.
class FilterSettingsDialog : public CustomDialog {
    Q_OBJECT
public:
    // Records the usage event and opens the dialog modally over `context`'s window; it is
    // deleted when closed. The caller neither waits for nor reads a result.
    static FilterSettingsDialog* showDialog(QWidget* context, FilterSettingsNotifier& filters,
                                            UsageDataCollector& usage);

    // Shows a progress indicator until the stored list has been loaded, after the first frame.
    explicit FilterSettingsDialog(FilterSettingsNotifier& filters, QWidget* parent = nullptr);

    bool isLoaded() const { return m_loaded; }
    FilterTreeModel* treeModel() const { return m_model; }
    FilterTreeView* treeView() const { return m_tree; }

    // The roots shown for a stored list: the six built-in groups with exactly the patterns of
    // the list's existRule rules ticked, then `others` with one removable node per customRule
    // (ticked when any customRule of that text is), group states recomputed.
    static QList<FilterTreeNode> treeFromRules(const QList<ExcludeRule>& rules, FilterTreeNode others);
    // The size field as a stored size: none for an empty field, the value when it is a
    // decimal count from 0 to ExcludeRule::kMaxSize ("007" is 7), otherwise the reason.
    static ParseResult<std::optional<qint64>> parseSize(const QString& text);

    // The labels of the ticked pattern nodes (never a group), breadth-first.
    QStringList getEnabledFilterRules() const;

Q_SIGNALS:
    // The stored list has been loaded and the tree built.
    void loaded();
    // A confirmed reset has removed the stored list and shown the defaults.
    void resetDone();

private:
    QCoro::Task<void> load();
    struct Parts;
    FilterSettingsDialog(FilterSettingsNotifier& filters, Parts parts, QWidget* parent);

    void initializeFilterTreeController(const QList<ExcludeRule>& rules);
    // OK: checks the fields first; a refused field keeps what is stored, says why and leaves
    // the dialog open (false). Otherwise replaces the stored list with what is shown.
    bool buildExcludeRules();
    QCoro::Task<void> resetToDefault();
    void addOthersPattern();
    void keepDigitsOnly(const QString& typed);
    void setLoaded(bool loaded);

    FilterSettingsNotifier& m_filters;
    QWidget* m_titleRow;
    QWidget* m_form;
    QList<QWidget*> m_buttons;
    QCheckBox* m_sizeLimit;
    QLineEdit* m_sizeField;
    QLineEdit* m_patternField;
    FilterTreeModel* m_model;
    FilterTreeView* m_tree;
    bool m_loaded = false;
};
