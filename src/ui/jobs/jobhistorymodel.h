#pragma once

#include "db/history.h"

#include <QAbstractTableModel>
#include <QCache>
#include <QIcon>
#include <QList>

#include <array>

// The runs of one job as the rows of the history table, in the order the database gave them
// until a header click sorts them by that column (jobhistoryformat::sortedOrder). Cell texts
// are made when a row is first drawn and kept for the rows drawn lately, so a history of any
// length costs no work up front; a sort is worked out on the thread pool from the stored
// values, and the rows show in their new order once it is done, with the selected run still
// selected.
class JobHistoryModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { executionType, startTime, timeSpent, status, totalSize, speed, files, jobType, remove };
    static constexpr int kColumns = remove + 1;

    explicit JobHistoryModel(qint64 jobType, QObject* parent = nullptr);

    // Takes a new set of runs. Without a sort they show at once; with the sort the user chose
    // they show once they are in its order, and the rows before stay until then.
    void setRows(QList<History> rows);
    // The newest rows, or the newest sort, are still being put in order.
    bool isOrdering() const { return m_ordering > 0; }
    const History& run(int row) const { return m_rows.at(m_order.at(row)); }
    // The text of a cell (none for the delete column).
    QString text(int row, int column) const;
    // Re-reads the header texts after a change of language.
    void retranslate();

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    // Sorts by the column; the delete column (and a negative column) keeps the order.
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

    // Whether the run's status opens its details: a failed run, and one whose end is unknown.
    static bool hasDetails(const History& run);

Q_SIGNALS:
    // The rows show in the order of the newest rows and sort.
    void orderApplied();

private:
    // The texts of one row's cells, the delete column's left out.
    using RowTexts = std::array<QString, remove>;
    // The rows whose texts are kept: a few screens' worth.
    static constexpr int kCachedRows = 512;

    QString cellText(const History& run, int column) const;
    // The text of a cell, made once for all cells of its row.
    QString shownText(int row, int column) const;
    // Puts `rows` in the current sort's order on the thread pool, then shows them.
    void orderInBackground(QList<History> rows);
    void showRows(QList<History> rows, QList<int> order);

    qint64 m_jobType;
    QList<History> m_rows;
    QList<int> m_order;
    // The newest rows given: those shown, or those being put in order.
    QList<History> m_latestRows;
    int m_sortColumn = -1;
    Qt::SortOrder m_sortOrder = Qt::AscendingOrder;
    // Each new set of rows or sort supersedes the orders still being worked out.
    quint64 m_generation = 0;
    int m_ordering = 0;
    QIcon m_deleteIcon;
    // By position in m_rows, so that a new order keeps them.
    mutable QCache<qsizetype, RowTexts> m_texts{kCachedRows};
};
