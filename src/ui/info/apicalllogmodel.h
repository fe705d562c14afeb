#pragma once

#include "rclone/apicalllog.h"

#include <QAbstractTableModel>
#include <QList>

// The call-log table: one row per entry in the log's order (newest first), or sorted by
// time when the user asked for it. Five columns: time, event type, job type, the summary
// of the outcome and the details.
class ApiCallLogModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { Time, EventType, JobType, Message, Details, ColumnCount };

    explicit ApiCallLogModel(QObject* parent = nullptr);

    void setEntries(QList<APICallLog> entries);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // Only the time column sorts; any other column (or -1) restores the log's own order.
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

    // Local time as "yyyy-MM-dd HH:mm:ss.zzz".
    static QString timeText(const QDateTime& time);
    // The outcome in words, for the entry's name.
    static QString summary(const APICallLog& entry);
    // Column width; 0 for the details column, which takes the remaining width.
    static int columnWidth(int column);

private:
    void applyOrder();

    QList<APICallLog> m_entries;
    QList<APICallLog> m_shown;
    int m_sortColumn = -1;
    Qt::SortOrder m_sortOrder = Qt::AscendingOrder;
};
