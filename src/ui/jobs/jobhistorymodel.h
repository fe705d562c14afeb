#pragma once

#include "db/history.h"

#include <QAbstractTableModel>
#include <QIcon>
#include <QList>

// The runs of one job as the rows of the history table, in the order the database gave them
// until a header click sorts them by the texts of that column. Cell texts are made when a row
// is drawn, so a history of any length costs no work up front.
class JobHistoryModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { executionType, startTime, timeSpent, status, totalSize, speed, files, jobType, remove };
    static constexpr int kColumns = remove + 1;

    explicit JobHistoryModel(qint64 jobType, QObject* parent = nullptr);

    // Takes a new set of runs; a sort the user chose applies to them as well.
    void setRows(QList<History> rows);
    const History& run(int row) const { return m_rows.at(m_order.at(row)); }
    // The text of a cell (none for the delete column).
    QString text(int row, int column) const;
    // Re-reads the header texts after a change of language.
    void retranslate();

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    // Sorts by the column's texts; the delete column (and a negative column) keeps the order.
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

    static bool isError(const History& run);

private:
    QString cellText(const History& run, int column) const;
    void applySort();

    qint64 m_jobType;
    QList<History> m_rows;
    QList<int> m_order;
    int m_sortColumn = -1;
    Qt::SortOrder m_sortOrder = Qt::AscendingOrder;
    QIcon m_deleteIcon;
};
