#include "jobs/jobhistorymodel.h"

#include "jobs/jobhistoryformat.h"
#include "kit/apptheme.h"
#include "l10n/applocalizations.h"

#include <QFont>
#include <QtConcurrent/QtConcurrentMap>

#include <algorithm>
#include <numeric>
#include <vector>

JobHistoryModel::JobHistoryModel(qint64 jobType, QObject* parent)
    : QAbstractTableModel(parent), m_jobType(jobType), m_deleteIcon(onSurfaceIcon(QStringLiteral(":/icons/info_view/delete.svg"), 18))
{
}

void JobHistoryModel::setRows(QList<History> rows)
{
    beginResetModel();
    m_rows = std::move(rows);
    m_order.resize(m_rows.size());
    std::iota(m_order.begin(), m_order.end(), 0);
    if (m_sortColumn >= 0)
        applySort();
    endResetModel();
}

bool JobHistoryModel::isError(const History& run)
{
    return run.status.value() == QLatin1String("error");
}

QString JobHistoryModel::cellText(const History& run, int column) const
{
    switch (column) {
    case executionType:
        return jobhistoryformat::executionTypeText(run.executionType);
    case startTime:
        return jobhistoryformat::startTimeText(run.startTime);
    case timeSpent:
        return jobhistoryformat::timeSpentText(run.elapsedTime);
    case status:
        return run.status.value();
    case totalSize:
        return jobhistoryformat::totalSizeText(run.numBytes);
    case speed:
        return jobhistoryformat::speedText(run.numBytes, run.elapsedTime);
    case files:
        return jobhistoryformat::filesText(run.numFiles);
    case jobType:
        return jobhistoryformat::jobTypeText(m_jobType);
    default:
        return {};
    }
}

QString JobHistoryModel::text(int row, int column) const
{
    return cellText(run(row), column);
}

void JobHistoryModel::retranslate()
{
    Q_EMIT headerDataChanged(Qt::Horizontal, 0, kColumns - 1);
    if (!m_rows.isEmpty())
        Q_EMIT dataChanged(index(0, 0), index(int(m_rows.size()) - 1, kColumns - 1));
}

int JobHistoryModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int JobHistoryModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : kColumns;
}

QVariant JobHistoryModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_order.size())
        return {};
    const History& row = run(index.row());
    const int column = index.column();
    switch (role) {
    case Qt::DisplayRole:
        return cellText(row, column);
    case Qt::ToolTipRole:
        return column == remove ? AppLocalizations::of().delete_() : QVariant();
    case Qt::DecorationRole:
        return column == remove ? QVariant(m_deleteIcon) : QVariant();
    case Qt::TextAlignmentRole:
        return int((column == executionType || column == startTime ? Qt::AlignLeft : Qt::AlignHCenter) |
                   Qt::AlignVCenter);
    case Qt::ForegroundRole:
        return AppTheme::current().onSurface;
    case Qt::FontRole:
        if (column == status && isError(row)) {
            QFont font;
            font.setUnderline(true);
            return font;
        }
        return {};
    default:
        return {};
    }
}

QVariant JobHistoryModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal)
        return {};
    if (role == Qt::TextAlignmentRole)
        return int((section == executionType || section == startTime ? Qt::AlignLeft : Qt::AlignHCenter) |
                   Qt::AlignVCenter);
    if (role != Qt::DisplayRole)
        return {};
    const AppLocalizations& texts = AppLocalizations::of();
    switch (section) {
    case executionType:
        return texts.executionType();
    case startTime:
        return texts.startTime();
    case timeSpent:
        return texts.timeSpent();
    case status:
        return texts.status();
    case totalSize:
        return texts.totalSize();
    case speed:
        return texts.speed();
    case files:
        return texts.files();
    case jobType:
        return texts.jobType();
    case remove:
        return texts.delete_();
    default:
        return {};
    }
}

void JobHistoryModel::sort(int column, Qt::SortOrder order)
{
    if (column < 0 || column >= remove)
        return;
    m_sortColumn = column;
    m_sortOrder = order;
    beginResetModel();
    applySort();
    endResetModel();
}

void JobHistoryModel::applySort()
{
    // Each text once, then the order by them; equal texts keep the database order. The texts
    // of a long history are made in blocks on the thread pool while the event loop waits:
    // making 100,000 of them alone takes longer than a frame should.
    const qsizetype count = m_rows.size();
    std::vector<QString> keys(static_cast<size_t>(count));
    constexpr qsizetype kBlock = 8192;
    std::vector<qsizetype> blocks;
    for (qsizetype first = 0; first < count; first += kBlock)
        blocks.push_back(first);
    const int column = m_sortColumn;
    QString* texts = keys.data();
    QtConcurrent::blockingMap(blocks, [this, texts, column, count](qsizetype first) {
        const qsizetype end = std::min(count, first + kBlock);
        for (qsizetype i = first; i < end; ++i)
            texts[i] = cellText(m_rows.at(i), column);
    });
    std::iota(m_order.begin(), m_order.end(), 0);
    const bool ascending = m_sortOrder == Qt::AscendingOrder;
    std::stable_sort(m_order.begin(), m_order.end(), [&keys, ascending](int a, int b) {
        return ascending ? keys[size_t(a)] < keys[size_t(b)] : keys[size_t(b)] < keys[size_t(a)];
    });
}
