/*
 * Supplies the job table with its cells and works out how its columns shrink. setRows stores the
 * listed jobs and indexes the full job list by id, because a parent's children need not be rows
 * themselves. view builds a row through makeView when it is first asked for, and data then answers
 * from that cache until the next setRows. Changing the selection announces the rows concerned and
 * keeps the cache. The width functions are static and touch no model state.
 */
#include "jobs/joblistmodel.h"

#include "jobs/jobrunner.h"
#include "l10n/applocalizations.h"

#include <algorithm>
#include <functional>

namespace {

// One width for each Column value, in the enum's order, 1110 px together. columnWidth indexes by
// the enum, so a column added there needs its entry at the same place here.
constexpr int kWidths[] = {40, 230, 70, 180, 150, 150, 120, 100, 70};
// The least a column of text alone is narrowed to: a few letters and the ellipsis.
constexpr int kLeastTextWidth = 56;

QString locationText(const DbField<QString>& remote, const DbField<QString>& path)
{
    // A job without a remote shows nothing, even if it has a path. With remote "disk" and no path
    // the text is "disk:".
    if (!remote.hasValue())
        return {};
    return remote.value() + u':' + path.valueOr(QString());
}

} // namespace

JobListModel::JobListModel(IconPathFor iconPathFor, QObject* parent)
    : QAbstractTableModel(parent), m_iconPathFor(std::move(iconPathFor))
{
}

int JobListModel::columnWidth(int column)
{
    return column >= 0 && column < columnCount_ ? kWidths[column] : 0;
}

bool JobListModel::holdsAction(int column)
{
    return column == expand || column == jobName || column == upcomingSchedule || column == history;
}

namespace {

// Takes up to `excess` px from the columns that `gives` names, each in proportion to what it
// can give above its floor; what is left to take.
int giveWidth(QList<int>& widths, const QList<int>& floors, int excess, const std::function<bool(int)>& gives)
{
    // Columns already at or below their floor count as zero, so they do not reduce what the others
    // can give.
    int givable = 0;
    for (int column = 0; column < widths.size(); ++column) {
        if (gives(column))
            givable += std::max(0, widths.at(column) - floors.at(column));
    }
    const int given = std::min(excess, givable);
    if (given <= 0)
        return excess;
    // Example: widths 180 and 150 with floors of 56 can give 124 and 94, 218 in all. For an excess
    // of 100 the shares round down to 56 and 43, and the pixel left over comes from the first
    // column, which leaves 123 and 107.
    int left = given;
    for (int column = 0; column < widths.size(); ++column) {
        const int above = widths.at(column) - floors.at(column);
        if (!gives(column) || above <= 0)
            continue;
        // Multiplied in 64 bits before dividing, so the product cannot overflow an int. As given
        // is at most givable, no share takes a column below its floor.
        const int share = int(qint64(given) * above / givable);
        widths[column] -= share;
        left -= share;
    }
    // What rounding down left over, a pixel at a time from the columns that can still give.
    for (int column = 0; left > 0; column = (column + 1) % int(widths.size())) {
        // The loop ends because given never exceeds givable: while pixels are left, some column
        // still stands above its floor.
        if (gives(column) && widths.at(column) > floors.at(column)) {
            --widths[column];
            --left;
        }
    }
    return excess - given;
}

} // namespace

QList<int> JobListModel::fittedColumnWidths(const QList<int>& own, const QList<int>& headings, int available)
{
    QList<int> widths = own;
    // Starts at minus the room, so adding the widths gives the overhang: 1110 px of columns in
    // 1000 px leave 110 to take.
    int excess = -available;
    for (int width : own)
        excess += width;
    if (excess <= 0)
        return widths;
    // Down to their headings first, then down to a few letters (the headings cut too).
    QList<int> floors;
    // The floor is capped at the column's own width, so a long heading never widens it: own 70
    // with a heading of 90 stays at 70. A heading that is not given counts as 0.
    for (int column = 0; column < own.size(); ++column)
        floors.append(std::min(own.at(column), std::max(kLeastTextWidth, headings.value(column))));
    const auto textAlone = [](int column) { return !holdsAction(column); };
    excess = giveWidth(widths, floors, excess, textAlone);
    if (excess > 0)
        excess = giveWidth(widths, QList<int>(own.size(), kLeastTextWidth), excess, textAlone);
    // A small screen at a large scale: the name and the next run give way too (their texts
    // elide, the mark and the link stay), before the buttons of a row leave the view.
    if (excess > 0) {
        // What is still left over is dropped, so the result can be wider than the room. From the
        // default widths the text columns can bring 1110 px down to 770, and this step brings it
        // to 614.
        giveWidth(widths, QList<int>(own.size(), 2 * kLeastTextWidth), excess,
                  [](int column) { return column == jobName || column == upcomingSchedule; });
    }
    return widths;
}

void JobListModel::setRows(QList<Job> rows, const QList<Job>& allJobs, QSet<qint64> expandedIds, QDateTime now)
{
    beginResetModel();
    m_rows = std::move(rows);
    m_expandedIds = std::move(expandedIds);
    // One moment serves all rows, whenever they are built, so their next runs are measured from
    // the same time. It moves on only with the next setRows.
    m_now = std::move(now);
    m_dstRemoteById.clear();
    m_dstRemoteById.reserve(allJobs.size());
    // Walked backwards because insert overwrites: if two jobs share an id, the first in the list
    // wins.
    for (auto it = allJobs.crbegin(); it != allJobs.crend(); ++it) {
        if (it->id.hasValue())
            m_dstRemoteById.insert(it->id.value(), it->dstRemote.valueOr(QString()));
    }
    // One empty slot per row. view indexes this list by row without a check, so it must be resized
    // whenever m_rows changes.
    m_views = QList<std::optional<RowView>>(m_rows.size());
    endResetModel();
}

void JobListModel::setSelectedId(qint64 id)
{
    if (id == m_selectedId)
        return;
    const int before = rowOf(m_selectedId);
    m_selectedId = id;
    const int after = rowOf(id);
    // Either row is -1 when nothing was selected or the job is not listed. Roles are left out of
    // the signal, so the whole row is redrawn, although data itself does not report the selection.
    for (int row : {before, after}) {
        if (row >= 0)
            Q_EMIT dataChanged(index(row, 0), index(row, columnCount_ - 1));
    }
}

int JobListModel::rowOf(qint64 id) const
{
    if (id < 0)
        return -1;
    for (int row = 0; row < m_rows.size(); ++row) {
        if (m_rows.at(row).id.hasValue() && m_rows.at(row).id.value() == id)
            return row;
    }
    return -1;
}

const JobListModel::RowView& JobListModel::view(int row) const
{
    // The row must be in range. The reference returned points into the cache and lasts only until
    // setRows replaces it.
    std::optional<RowView>& cached = m_views[row];
    if (!cached)
        cached = makeView(m_rows.at(row));
    return *cached;
}

JobListModel::RowView JobListModel::makeView(const Job& job) const
{
    const AppLocalizations& texts = AppLocalizations::of();
    RowView view;
    view.isParent = jobmanagerlist::isParentJob(job);
    const QList<qint64> children = jobmanagerlist::childIds(job);
    view.expandable = !children.isEmpty();
    view.expanded = view.expandable && job.id.hasValue() && m_expandedIds.contains(job.id.value());
    const QString document = job.configJson.valueOr(QString());
    view.nextRun = jobmanagerlist::nextRun(document, m_now);
    // Child rows leave the title, source and icons empty and show only type, destination, schedule
    // and dates.
    if (view.isParent) {
        view.title = job.title.valueOr(QString());
        view.scheduleIcon = view.nextRun.scheduled;
        view.srcText = locationText(job.srcRemote, job.srcPath);
        view.twoWay = job.type.valueOr(0) == JobRunner::kTypeBisync;
        view.iconPaths.append(m_iconPathFor(job.srcRemote.valueOr(QString())));
        view.iconPaths.append(m_iconPathFor(job.dstRemote.valueOr(QString())));
        for (qint64 id : children) {
            // A child id with no stored job adds no icon: a parent with two child ids, one of them
            // stored, gets three icons.
            const auto found = m_dstRemoteById.constFind(id);
            if (found != m_dstRemoteById.constEnd())
                view.iconPaths.append(m_iconPathFor(*found));
        }
    }
    switch (job.type.valueOr(0)) {
    case JobRunner::kTypeSync:
        view.typeText = texts.sync();
        break;
    case JobRunner::kTypeBisync:
        view.typeText = texts.bisync();
        break;
    case JobRunner::kTypeCopy:
        view.typeText = texts.copy();
        break;
    default:
        break;
    }
    view.dstText = locationText(job.dstRemote, job.dstPath);
    view.lastExecution = jobmanagerlist::shortDate(job.lastExecution.valueOr(QString()));
    view.created = jobmanagerlist::shortDate(job.created.valueOr(QString()));
    return view;
}

int JobListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int JobListModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : columnCount_;
}

QVariant JobListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    // Builds the row if needed, whatever role is asked for.
    const RowView& row = view(index.row());
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) {
        switch (index.column()) {
        case jobName:
            return row.title;
        case jobType:
            return row.typeText;
        case src:
            return row.srcText;
        case dst:
            return row.dstText;
        case upcomingSchedule:
            return row.nextRun.scheduled ? row.nextRun.text : AppLocalizations::of().unscheduled();
        case lastExecution:
            return row.lastExecution;
        case created:
            return row.created;
        default:
            return {};
        }
    }
    if (role == Qt::ToolTipRole) {
        switch (index.column()) {
        // An empty text gives an invalid value rather than an empty string, which means no
        // tooltip.
        case jobName:
            return row.title.isEmpty() ? QVariant() : QVariant(row.title);
        case src:
            return row.srcText.isEmpty() ? QVariant() : QVariant(row.srcText);
        case dst:
            return row.dstText.isEmpty() ? QVariant() : QVariant(row.dstText);
        case history:
            return AppLocalizations::of().history();
        default:
            return {};
        }
    }
    if (role == Qt::TextAlignmentRole) {
        // Keep these columns the same as in headerData, or headings and cells no longer line up.
        const bool centred = index.column() == expand || index.column() == created || index.column() == history;
        return QVariant::fromValue(Qt::AlignVCenter | (centred ? Qt::AlignHCenter : Qt::AlignLeft));
    }
    return {};
}

QVariant JobListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal)
        return {};
    if (role == Qt::TextAlignmentRole) {
        const bool centred = section == expand || section == created || section == history;
        return QVariant::fromValue(Qt::AlignVCenter | (centred ? Qt::AlignHCenter : Qt::AlignLeft));
    }
    if (role != Qt::DisplayRole)
        return {};
    const AppLocalizations& texts = AppLocalizations::of();
    switch (section) {
    case jobName:
        return texts.jobName();
    case jobType:
        return texts.jobType();
    case src:
        return texts.source();
    case dst:
        return texts.destination();
    case upcomingSchedule:
        return texts.upcomingSchedule();
    case lastExecution:
        return texts.lastExecution();
    case created:
        return texts.createdAt();
    case history:
        return texts.history();
    // The expand column has no heading.
    default:
        return {};
    }
}
