#pragma once

#include "compare/compareitem.h"

#include <QAbstractListModel>

class CompareDisplay;

// The visible rows of a comparison as a list model: one model row per visible row, the row
// itself under RowRole and whether it is selected under SelectedRole. It follows the
// display's resets, appends and selection changes.
class CompareListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { RowRole = Qt::UserRole + 1, SelectedRole };

    explicit CompareListModel(CompareDisplay& display, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    // The row of a model index (nullptr when it is not a row any more).
    const CompareItem* rowAt(const QModelIndex& index) const;
    // The rows changed in place (sides, type, flags): every shown row is drawn again.
    void refreshRows();

private:
    void onSelectionChanged();

    CompareDisplay& m_display;
    QList<int> m_shownSelection;
};
