/*
 * Feeds the history table with one job's runs from two lists: the runs as stored, and an order
 * that maps each view row to a position among them. A new set of runs and a sort each raise a
 * generation number. Sorting runs on the thread pool, and its result is applied only if that
 * number has not moved meanwhile. Both lists change in showRows(), either as a layout change that
 * keeps the selection or as a model reset.
 */
#include "jobs/jobhistorymodel.h"

#include "jobs/jobhistoryformat.h"
#include "kit/apptheme.h"
#include "l10n/applocalizations.h"

#include <QFont>
#include <QFutureWatcher>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <numeric>
#include <vector>

JobHistoryModel::JobHistoryModel(qint64 jobType, QObject* parent)
    : QAbstractTableModel(parent), m_jobType(jobType), m_deleteIcon(onSurfaceIcon(QStringLiteral(":/icons/info_view/delete.svg")))
{
}

void JobHistoryModel::setRows(QList<History> rows)
{
    // A sort still running for earlier rows carries the old number, so its result is dropped when
    // it finishes.
    ++m_generation;
    // QList shares its data between copies, so m_latestRows and the rows shown later have the same
    // data pointer. showRows() relies on that to recognise a mere re-sort.
    m_latestRows = rows;
    if (m_sortColumn >= 0) {
        orderInBackground(std::move(rows));
        return;
    }
    // The identity order: three runs give 0, 1, 2, so view row and stored position agree.
    QList<int> order(rows.size());
    std::iota(order.begin(), order.end(), 0);
    showRows(std::move(rows), std::move(order));
    if (m_ordering == 0)
        Q_EMIT orderApplied();
}

bool JobHistoryModel::hasDetails(const History& run)
{
    const QString status = run.status.value();
    return status == QLatin1String("error") || status == QLatin1String("unknown");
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

QString JobHistoryModel::shownText(int row, int column) const
{
    // The delete column is the last of the enum, so this also turns away every column past it.
    if (column < 0 || column >= remove)
        return {};
    const qsizetype stored = m_order.at(row);
    if (const RowTexts* texts = m_texts.object(stored))
        return texts->at(size_t(column));
    auto* texts = new RowTexts;
    const History& of = m_rows.at(stored);
    for (int c = 0; c < remove; ++c)
        texts->at(size_t(c)) = cellText(of, c);
    // Taken before the insert, because the cache owns the array from then on and may delete it.
    const QString text = texts->at(size_t(column));
    m_texts.insert(stored, texts);
    return text;
}

QString JobHistoryModel::text(int row, int column) const
{
    return shownText(row, column);
}

void JobHistoryModel::retranslate()
{
    // Cleared before the signals, since a view that repaints on them reads its texts through
    // shownText() again.
    m_texts.clear();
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
        return shownText(index.row(), column);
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
        if (column == status && hasDetails(row)) {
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
    // An ignored column leaves m_sortColumn as it was, so a sort chosen earlier still applies to
    // later setRows() calls.
    if (column < 0 || column >= remove)
        return;
    m_sortColumn = column;
    m_sortOrder = order;
    ++m_generation;
    // Sorts the newest rows, not m_rows: those may still be the previous set while newer ones are
    // being ordered, and the newer ones would be lost.
    orderInBackground(m_latestRows);
}

void JobHistoryModel::orderInBackground(QList<History> rows)
{
    const AppLocalizations& texts = AppLocalizations::of();
    // Compared here in the language in use, so the worker needs just a flag and no translations.
    const bool manualFirst = !(texts.scheduled() < texts.manual());
    // The number is carried over unchanged, so SortColumn has to number its columns as Column
    // does.
    const auto column = jobhistoryformat::SortColumn(m_sortColumn);
    const bool descending = m_sortOrder == Qt::DescendingOrder;
    const quint64 generation = m_generation;
    // Counts sorts under way, including superseded ones. With two overlapping, the first to finish
    // brings it to 1 and stays silent; the second brings it to 0 and emits orderApplied().
    ++m_ordering;
    auto* watcher = new QFutureWatcher<QList<int>>(this);
    // Connected before setFuture(), so that a quick finish is not missed. The watcher is a child
    // of the model, so this handler cannot run once the model is gone.
    connect(watcher, &QFutureWatcher<QList<int>>::finished, this, [this, watcher, rows, generation] {
        watcher->deleteLater();
        --m_ordering;
        // Otherwise a newer set of rows or a newer sort has come since.
        if (generation == m_generation)
            showRows(rows, watcher->result());
        if (m_ordering == 0)
            Q_EMIT orderApplied();
    });
    // The worker gets copies and touches no member, so the model may change while it sorts.
    watcher->setFuture(QtConcurrent::run([rows, column, descending, manualFirst] {
        return jobhistoryformat::sortedOrder(rows, column, descending, manualFirst);
    }));
}

void JobHistoryModel::showRows(QList<History> rows, QList<int> order)
{
    // The same runs in another order keep their selection; other runs start without one.
    if (rows.constData() == m_rows.constData() && rows.size() == m_rows.size()) {
        // Has to come before persistentIndexList(), because selection models store their selection
        // as persistent indexes in answer to this signal.
        Q_EMIT layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
        const QModelIndexList before = persistentIndexList();
        QModelIndexList after;
        after.reserve(before.size());
        if (!before.isEmpty()) {
            // The inverse of the order: {2, 0, 1} shows run 2 in row 0, so this becomes {1, 2, 0},
            // the row of each run.
            std::vector<int> rowOfRun(size_t(order.size()));
            for (int row = 0; row < order.size(); ++row)
                rowOfRun[size_t(order.at(row))] = row;
            // Looks up each run through the old m_order, which is why the new one is assigned only
            // afterwards.
            for (const QModelIndex& index : before)
                after.append(index.isValid() ? this->index(rowOfRun[size_t(m_order.at(index.row()))], index.column())
                                             : QModelIndex());
        }
        m_order = std::move(order);
        changePersistentIndexList(before, after);
        Q_EMIT layoutChanged({}, QAbstractItemModel::VerticalSortHint);
    } else {
        // Other runs make the old positions meaningless, so the cached texts, keyed by position,
        // go along with the selection.
        beginResetModel();
        m_rows = std::move(rows);
        m_order = std::move(order);
        m_texts.clear();
        endResetModel();
    }
}
