/*
 * Shows the exclusion patterns in a stretching label column and a fixed 28 px remove column. A
 * click on the latter and the Delete key both end in removeAt, which asks the model whether the
 * row may go and signals only after the model has removed it.
 */
#include "jobs/filtertreeview.h"

#include "jobs/filtertreemodel.h"

#include <QHeaderView>
#include <QKeyEvent>

FilterTreeView::FilterTreeView(FilterTreeModel* model, QWidget* parent) : QTreeView(parent), m_model(model)
{
    setObjectName(QStringLiteral("filterTree"));
    setModel(model);
    setHeaderHidden(true);
    setIndentation(22);
    setUniformRowHeights(true);
    setIconSize(QSize(16, 16));
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    header()->setStretchLastSection(false);
    header()->setSectionResizeMode(FilterTreeModel::LabelColumn, QHeaderView::Stretch);
    header()->setSectionResizeMode(FilterTreeModel::RemoveColumn, QHeaderView::Fixed);
    header()->resizeSection(FilterTreeModel::RemoveColumn, 28);
    connect(this, &QAbstractItemView::clicked, this, [this](const QModelIndex& index) {
        if (index.column() == FilterTreeModel::RemoveColumn)
            removeAt(index);
    });
}

void FilterTreeView::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Delete && currentIndex().isValid()) {
        removeAt(currentIndex());
        event->accept();
        return;
    }
    QTreeView::keyPressEvent(event);
}

void FilterTreeView::removeAt(const QModelIndex& index)
{
    // The removable flag is read from the label cell, so a click in the remove column and Delete
    // pressed in either column come to the same answer.
    const QModelIndex label = index.siblingAtColumn(FilterTreeModel::LabelColumn);
    if (!label.data(FilterTreeModel::RemovableRole).toBool())
        return;
    if (m_model->removeUserPattern(label))
        Q_EMIT patternRemoved();
}
