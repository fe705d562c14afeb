/*
 * Serves the call log to a table view from two lists: the entries as handed in, and the shown copy
 * that is made again from them when the entries or the sort order change. Row numbers coming from
 * a view refer to the shown copy. Texts, colours and titles are worked out on request from the
 * current localization and theme, and the model stores none of them.
 */
#include "info/apicalllogmodel.h"

#include "info/jobtransfermodel.h"

#include "l10n/applocalizations.h"
#include "kit/apptheme.h"

#include <algorithm>

ApiCallLogModel::ApiCallLogModel(QObject* parent) : QAbstractTableModel(parent) { }

void ApiCallLogModel::setEntries(QList<APICallLog> entries)
{
    beginResetModel();
    m_entries = std::move(entries);
    applyOrder();
    endResetModel();
}

// Emits no signals itself, so callers wrap it in a model reset or a layout change.
void ApiCallLogModel::applyOrder()
{
    // Starting from the untouched list is what brings the log's own order back once sorting is
    // off.
    m_shown = m_entries;
    if (m_sortColumn != Time)
        return;
    const bool ascending = m_sortOrder == Qt::AscendingOrder;
    // Descending swaps the operands instead of negating the result, so equal times still compare
    // as equal and keep their log order.
    std::stable_sort(m_shown.begin(), m_shown.end(), [ascending](const APICallLog& a, const APICallLog& b) {
        // Compares the texts the column shows: their fixed-width fields run from year to
        // millisecond, so 2024-01-09 comes before 2024-01-10.
        const QString left = timeText(a.time);
        const QString right = timeText(b.time);
        return ascending ? left < right : right < left;
    });
}

void ApiCallLogModel::sort(int column, Qt::SortOrder order)
{
    Q_EMIT layoutAboutToBeChanged();
    // The choice is remembered, so a later setEntries() orders the new entries the same way.
    m_sortColumn = column == Time ? Time : -1;
    m_sortOrder = order;
    applyOrder();
    Q_EMIT layoutChanged();
}

int ApiCallLogModel::rowCount(const QModelIndex& parent) const
{
    // The table is flat: a valid parent is a cell, and cells have no child rows.
    return parent.isValid() ? 0 : int(m_shown.size());
}

int ApiCallLogModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QString ApiCallLogModel::timeText(const QDateTime& time)
{
    return time.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
}

QString ApiCallLogModel::summary(const APICallLog& entry)
{
    const AppLocalizations& l10n = AppLocalizations::of();
    switch (entry.status) {
    case OperationStatus::success: return l10n.operationSuccess(entry.name);
    case OperationStatus::failed: return l10n.operationFail(entry.name);
    case OperationStatus::exception: return l10n.operationError(entry.name);
    }
    return QString();
}

int ApiCallLogModel::columnWidth(int column)
{
    switch (column) {
    case Time: return 220;
    case EventType: return 100;
    case JobType: return 120;
    case Message: return 350;
    default: return 0;
    }
}

QVariant ApiCallLogModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_shown.size())
        return {};
    const APICallLog& entry = m_shown.at(index.row());
    // A lambda, so that requests for colours or alignment build no text.
    auto text = [&]() -> QString {
        switch (index.column()) {
        case Time: return timeText(entry.time);
        case EventType: return entry.eventType;
        case JobType: return entry.name;
        case Message: return summary(entry);
        case Details: return entry.message;
        default: return QString();
        }
    };
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        return text();
    case Qt::ToolTipRole:
        // Only the two long columns get a tooltip; an empty QVariant means none.
        return index.column() == Message || index.column() == Details ? QVariant(text()) : QVariant();
    case Qt::BackgroundRole:
        // Takes the row's shown position, not the entry, so the colouring stays put when the sort
        // order changes.
        return JobTransferModel::rowColor(index.row(), AppTheme::current().isDark());
    case Qt::ForegroundRole:
        return AppTheme::current().onSurface;
    case Qt::TextAlignmentRole:
        return index.column() == Time || index.column() == Details ? int(Qt::AlignLeft | Qt::AlignVCenter)
                                                                   : int(Qt::AlignCenter);
    default:
        return {};
    }
}

Qt::ItemFlags ApiCallLogModel::flags(const QModelIndex& index) const
{
    Qt::ItemFlags flags = QAbstractTableModel::flags(index);
    // The summary and the details open as selectable, read-only text.
    if (index.column() == Message || index.column() == Details)
        flags |= Qt::ItemIsEditable;
    return flags;
}

QVariant ApiCallLogModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal)
        return {};
    if (role == Qt::TextAlignmentRole)
        return int(Qt::AlignCenter);
    if (role != Qt::DisplayRole)
        return {};
    const AppLocalizations& l10n = AppLocalizations::of();
    switch (section) {
    case Time: return l10n.time();
    case EventType: return l10n.eventType();
    case JobType: return l10n.jobType();
    case Message: return l10n.message();
    case Details: return l10n.details();
    default: return {};
    }
}
