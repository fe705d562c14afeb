/*
 * Turns a list of transfer jobs into the cells, headers, colours and icons of a flat table. The
 * owner hands over a complete list each time; the model compares it with the one it holds and
 * announces either the changed rows or a reset. Status, remaining time and destination are not
 * stored in cells but worked out from the row and the job context at each request, so they can
 * change without a new list.
 */
#include "info/jobtransfermodel.h"

#include "jobs/jobgroupmanager.h"
#include "l10n/applocalizations.h"
#include "jobs/jobgrouptype.h"
#include "kit/apptheme.h"

namespace {
// Indexed by the column enum, so the order must follow it; a column added there without a width
// here would get 0.
constexpr int kWidths[JobTransferModel::ColumnCount] = {50, 100, 210, 210, 162, 150, 100, 80, 90, 70};

// True for rows where byte sizes are left out and the file count stands alone: jobs that ended
// with nothing to do, and deletions, new folders and renames. The job type is compared by its
// label text.
bool hidesSizes(const TransferJob& row, TransferJobStatus status)
{
    return status == TransferJobStatus::successNoOperation
           || row.jobType == jobgrouptype::label(JobGroupType::delete_)
           || row.jobType == jobgrouptype::label(JobGroupType::newFolder)
           || row.jobType == jobgrouptype::label(JobGroupType::rename);
}
} // namespace

// The group manager is kept by reference and must outlive the model.
JobTransferModel::JobTransferModel(TransferRowContext context, const JobGroupManager& jobGroups, QObject* parent)
    : QAbstractTableModel(parent), m_context(std::move(context)), m_jobGroups(jobGroups)
{
}

void JobTransferModel::setRows(QList<TransferJob> rows)
{
    if (rows.size() == m_rows.size()) {
        // Only the runs of rows that changed are repainted; most rows of a large table stay
        // as they were from one update to the next. The new list is taken whole (it may be
        // shared with its source: no copy), then the changed runs are told.
        QList<std::pair<int, int>> runs;
        int first = -1;
        // Goes one step past the last row, where nothing counts as changed, so that a run reaching
        // the end is closed too. With five rows of which 1, 2 and 4 changed, row 3 closes {1, 2}
        // and step 5 closes {4, 4}.
        for (int row = 0; row <= int(rows.size()); ++row) {
            const bool changed = row < int(rows.size()) && !(rows.at(row) == m_rows.at(row));
            if (changed && first < 0)
                first = row;
            if (!changed && first >= 0) {
                runs.append({first, row - 1});
                first = -1;
            }
        }
        // Replaced after the comparison, which needs the old rows, and before the signals, because
        // views may read the new data while handling them.
        m_rows = std::move(rows);
        for (const auto& [from, to] : std::as_const(runs))
            Q_EMIT dataChanged(index(from, 0), index(to, ColumnCount - 1));
        return;
    }
    // With a different count, rows may have come or gone anywhere, so the views are told to start
    // over.
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
}

// Does not check the range; the caller must pass a row below rowCount().
TransferJobStatusInfo JobTransferModel::statusAt(int row) const
{
    return m_rows.at(row).getStatusInfo(m_context);
}

int JobTransferModel::rowCount(const QModelIndex& parent) const
{
    // A valid parent is a cell, and cells of a flat table have no children.
    return parent.isValid() ? 0 : int(m_rows.size());
}

int JobTransferModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QString JobTransferModel::text(const TransferJob& row, int column) const
{
    const bool progressShown = jobgrouptype::showProgress(row.jobType);
    switch (column) {
    case Job:
        // Job 12 reads as its type with "#12" on a second line; a child row leaves the cell blank.
        return row.isChild ? QString() : row.jobType + QStringLiteral("\n#") + QString::number(row.jobId);
    case Source:
        return row.getSrcRemotePath();
    case Destination:
        return row.getDstRemotePath(m_jobGroups);
    case Status:
        return row.getStatusInfo(m_context).label();
    case Progress: {
        // Before rclone has counted anything the count reads 0, not nothing.
        const QString counted = row.getFiles();
        const QString files = QStringLiteral("Files ~") + (counted.isEmpty() ? QStringLiteral("0") : counted);
        if (hidesSizes(row, row.getStatusInfo(m_context).status()))
            return files;
        // Two lines: received and total size, then the file count.
        return row.receivedSize() + QStringLiteral(" / ") + row.displaySize() + QLatin1Char('\n') + files;
    }
    case Percentage:
        return progressShown ? row.displayPercentage() : QStringLiteral("-");
    case TimeLeft:
        return progressShown ? row.getRemainingTime(m_jobGroups) : QStringLiteral("-");
    case Speed:
        return progressShown ? row.displaySpeed() : QStringLiteral("-");
    default:
        return QString();
    }
}

QVariant JobTransferModel::data(const QModelIndex& index, int role) const
{
    // An index kept from a longer list may point past the end.
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const TransferJob& row = m_rows.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return text(row, index.column());
    case Qt::BackgroundRole:
        return rowColor(index.row(), AppTheme::current().isDark());
    case Qt::ForegroundRole:
        return AppTheme::current().onSurface;
    case Qt::ToolTipRole:
        if (index.column() == Cancel && hasCancelButton(row))
            return QStringLiteral("Cancel");
        // The tooltip gives the whole path, which may be wider than its fixed column.
        if (index.column() == Source || index.column() == Destination)
            return text(row, index.column());
        return {};
    case Qt::TextAlignmentRole:
        switch (index.column()) {
        case Expand:
        case Status:
        case Percentage:
        case TimeLeft:
        case Cancel:
            return int(Qt::AlignCenter);
        case Speed:
            return int(Qt::AlignRight | Qt::AlignVCenter);
        default:
            return int(Qt::AlignLeft | Qt::AlignVCenter);
        }
    default:
        return {};
    }
}

QVariant JobTransferModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal)
        return {};
    if (role == Qt::TextAlignmentRole)
        return int(Qt::AlignCenter);
    if (role != Qt::DisplayRole)
        return {};
    const AppLocalizations& l10n = AppLocalizations::of();
    switch (section) {
    case Job: return l10n.job();
    case Source: return l10n.source();
    case Destination: return l10n.destination();
    case Status: return l10n.status();
    case Progress: return l10n.progress();
    case Percentage: return l10n.percentage();
    case TimeLeft: return l10n.timeLeft();
    case Speed: return l10n.speed();
    // The expand and cancel columns have no title.
    default: return QString();
    }
}

int JobTransferModel::columnWidth(int column)
{
    return column >= 0 && column < ColumnCount ? kWidths[column] : 100;
}

// Stripes follow the position in the shown list, not the job: row 0 takes the first colour of the
// pair, row 1 the second.
QColor JobTransferModel::rowColor(int rowIndex, bool dark)
{
    const bool even = rowIndex % 2 == 0;
    if (dark)
        return QColor(even ? 0x212121 : 0x424242);
    return QColor(even ? 0xFAFAFA : 0xF5F5F5);
}

QColor JobTransferModel::statusColor(TransferJobStatus status)
{
    switch (status) {
    case TransferJobStatus::queued: return QColor(0x9CA3AF);
    case TransferJobStatus::running: return QColor(0x3B82F6);
    case TransferJobStatus::successOperated: return QColor(0x10B981);
    case TransferJobStatus::successNoOperation: return QColor(0x6EE7B7);
    case TransferJobStatus::failed: return QColor(0xEF4444);
    case TransferJobStatus::canceled: return QColor(0xF59E0B);
    }
    // Reached only by a value outside the cases above, which gets the same grey as queued.
    return QColor(0x9CA3AF);
}

QString JobTransferModel::statusIconPath(TransferJobStatus status)
{
    switch (status) {
    case TransferJobStatus::queued: return QStringLiteral(":/icons/info_view/status_queued.svg");
    case TransferJobStatus::running: return QStringLiteral(":/icons/info_view/status_running.svg");
    case TransferJobStatus::successOperated: return QStringLiteral(":/icons/info_view/status_success_op.svg");
    case TransferJobStatus::successNoOperation: return QStringLiteral(":/icons/info_view/status_success_no_op.svg");
    case TransferJobStatus::failed: return QStringLiteral(":/icons/info_view/status_failed.svg");
    case TransferJobStatus::canceled: return QStringLiteral(":/icons/info_view/status_canceled.svg");
    }
    // A value outside the cases gives a null path.
    return {};
}
