#pragma once

#include "jobs/transferjob.h"

#include <QAbstractTableModel>
#include <QColor>
#include <QList>

class JobGroupManager;

// The rows of the transfers table (group rows and the file rows of expanded groups) in its
// ten columns. Display texts are what the cells show; the cell delegate draws the status
// chip, the progress bar and the buttons over them.
class JobTransferModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column {
        Expand,
        Job,
        Source,
        Destination,
        Status,
        Progress,
        Percentage,
        TimeLeft,
        Speed,
        Cancel,
        ColumnCount
    };

    JobTransferModel(TransferRowContext context, const JobGroupManager& jobGroups, QObject* parent = nullptr);

    // Replaces the rows; a list of the same length updates the cells in place, so the
    // table keeps its scroll position and selection.
    void setRows(QList<TransferJob> rows);
    const QList<TransferJob>& rows() const { return m_rows; }
    const TransferJob& rowAt(int row) const { return m_rows.at(row); }
    TransferJobStatusInfo statusAt(int row) const;
    const JobGroupManager& jobGroups() const { return m_jobGroups; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    static int columnWidth(int column);
    // Background of the table row at `rowIndex` (also the call-log table's).
    static QColor rowColor(int rowIndex, bool dark);
    // Bar colour and icon of a status.
    static QColor statusColor(TransferJobStatus status);
    static QString statusIconPath(TransferJobStatus status);
    // Whether the row has the cancel button: unfinished group rows.
    static bool hasCancelButton(const TransferJob& row) { return !row.isChild && !row.isFinish; }

private:
    QString text(const TransferJob& row, int column) const;

    TransferRowContext m_context;
    const JobGroupManager& m_jobGroups;
    QList<TransferJob> m_rows;
};
