#pragma once

#include <QTreeView>

class FilterTreeModel;

// The exclusion pattern tree of the job dialog: one row per group or pattern, 22 px
// indentation, the expansion chevron, the tri-state box, the filter icon with the label
// (its tooltip), and a remove button at the end of each of the user's patterns. Space ticks
// the current row; Delete removes it when it is one of the user's patterns.
class FilterTreeView : public QTreeView {
    Q_OBJECT
public:
    explicit FilterTreeView(FilterTreeModel* model, QWidget* parent = nullptr);

    FilterTreeModel* filterModel() const { return m_model; }

Q_SIGNALS:
    // A user's pattern was removed through the view.
    void patternRemoved();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void removeAt(const QModelIndex& index);

    FilterTreeModel* m_model;
};
