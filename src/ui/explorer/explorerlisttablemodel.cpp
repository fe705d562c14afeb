/*
 * Serves a folder listing to a table view and keeps its selection while the rows are sorted. The
 * static functions work on plain lists and turn entries into lists of indices, so prepare() can do
 * the costly part without a model; its result holds the lists that setListing() takes. A visible
 * row is resolved by taking off the top row, looking up m_order and then reading m_entries. The
 * selection is held both as an ordered list and as a mask, and the two must change together.
 * Selection changes report through rowsChanged(), while a new listing or order resets the model.
 */
#include "explorer/explorerlisttablemodel.h"

#include "explorer/explorerglyphs.h"
#include "l10n/applocalizations.h"
#include "kit/apptheme.h"
#include "util/filesizeformatter.h"
#include "explorer/filetypes.h"
#include "util/isodatetime.h"
#include "util/remotepath.h"
#include "platform/freedmemory.h"

#include <QDateTime>
#include <QThreadPool>

#include <algorithm>
#include <numeric>
#include <utility>

namespace {

bool isTopName(const QString& name)
{
    return name == QLatin1String(".") || name == QLatin1String("..");
}

// Entries of a listing this large are freed on a worker thread (freeing 300,000 of them
// would hold the window for a moment), and the memory they held is handed back to the system.
constexpr qsizetype kLargeListing = 10000;

// Takes the list by value so that callers move theirs in and the reference count tells whether
// this is the last holder. Work handed out by chosenItems() may still share the list; then just
// one reference is dropped here, and whoever lets go last frees the records.
void disposeOf(QList<FileItem> entries)
{
    if (entries.size() < kLargeListing || !entries.isDetached())
        return;  // small, or still held elsewhere: it goes where it goes
    QThreadPool::globalInstance()->start([entries = std::move(entries)]() mutable {
        // Assigning an empty list frees the records now, before release() runs. Left to the
        // lambda's own destruction, they would still be held when the memory is handed back.
        entries = QList<FileItem>();
        freedmemory::release();
    });
}

// Character-code order, the same under every locale.
int compareText(const QString& a, const QString& b)
{
    return QString::compare(a, b, Qt::CaseSensitive);
}

} // namespace

ExplorerListTableModel::ExplorerListTableModel(QObject* parent) : QAbstractTableModel(parent) { }

ExplorerListTableModel::~ExplorerListTableModel()
{
    disposeOf(std::move(m_entries));
}

int ExplorerListTableModel::rowCount(const QModelIndex& parent) const
{
    // Zero for a valid parent tells views that cells have no children, as a flat table requires.
    return parent.isValid() ? 0 : offset() + int(m_order.size());
}

int ExplorerListTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

ColumnId ExplorerListTableModel::columnId(int column)
{
    switch (column) {
    case NameColumn: return ColumnId::name;
    case DateModifiedColumn: return ColumnId::dateModified;
    case SizeColumn: return ColumnId::size;
    case TypeColumn: return ColumnId::type;
    default: return ColumnId::icon;
    }
}

// Expects 0 <= index < rowCount(); nothing is checked here. Callers such as data() and isTopRow()
// test the range first, since an index below the offset reads m_top directly.
const FileItem& ExplorerListTableModel::row(int index) const
{
    if (index < offset())
        return *m_top;
    return m_entries.at(m_order.at(index - offset()));
}

int ExplorerListTableModel::entryOf(int row) const
{
    // With a top row, row 3 becomes position 2 in m_order, and row 0 becomes -1 and is refused.
    // Without one, rows and positions are the same.
    const int at = row - offset();
    return at >= 0 && at < m_order.size() ? m_order.at(at) : -1;
}

bool ExplorerListTableModel::isTopRow(int index) const
{
    // The range tests must come first, because row() does not check its index. The name decides,
    // not the position, so a listing entry named "." or ".." counts as well.
    return index >= 0 && index < rowCount() && isTopName(row(index).name);
}

// Gives an empty text for a missing time and for one that cannot be parsed, so a bad value leaves
// a blank cell.
QString ExplorerListTableModel::dateText(const FileItem& item) const
{
    if (item.modTime.isEmpty())
        return {};
    const std::optional<qint64> micros = isodatetime::toEpochMicros(item.modTime);
    if (!micros)
        return {};
    // The parsed value is in microseconds and Qt wants milliseconds: 1,500,000 becomes 1500. The
    // result is shown in the local time zone.
    return QDateTime::fromMSecsSinceEpoch(*micros / 1000).toLocalTime().toString(QStringLiteral("MM/dd/yyyy HH:mm"));
}

QString ExplorerListTableModel::sizeText(const FileItem& item) const
{
    // A negative size means there is no size to show; topRow() sets -1 for this reason.
    if (item.isDir || item.size < 0)
        return {};
    return FileSizeFormatter::readableFileSize(double(item.size));
}

// Looks up the text by extension and MIME type and asks filetypes only on the first meeting of a
// pair. The method is const but writes to the m_typeTexts cache, so it must not run on two threads
// at once for the same model.
QString ExplorerListTableModel::typeText(const FileItem& item) const
{
    if (item.name == QLatin1String(".."))
        return {};
    if (item.isDir)
        return QStringLiteral("Folder");
    const QString extension = filetypes::extensionOf(item.name);
    // The line break keeps the two parts apart: without it, "ab" with "c" and "a" with "bc" would
    // share a key.
    const QString key = extension + u'\n' + item.mimeType;
    auto it = m_typeTexts.constFind(key);
    if (it == m_typeTexts.constEnd())
        it = m_typeTexts.insert(key, filetypes::getDisplayFileType(extension, item.mimeType));
    return *it;
}

QVariant ExplorerListTableModel::data(const QModelIndex& index, int role) const
{
    // The row is tested against the current count because row() below would read past the lists
    // with a stale index.
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const FileItem& item = row(index.row());
    const int column = index.column();
    switch (role) {
    case Qt::DisplayRole:
        switch (column) {
        case NameColumn: return item.name;
        case DateModifiedColumn: return dateText(item);
        case SizeColumn: return sizeText(item);
        case TypeColumn: return typeText(item);
        default: return {};
        }
    case Qt::DecorationRole: {
        if (column != NameColumn)
            return {};
        const filetypes::DisplayIcon icon = filetypes::getDisplayIcon(item);
        // Icons are shared by glyph and colour, so files of the same kind reuse one QIcon. This
        // holds as long as displayIcon() draws nothing that depends on more than those two; a
        // further trait must join the key.
        const QString key = filetypes::glyphName(icon.glyph) + icon.color;
        auto it = m_icons.constFind(key);
        if (it == m_icons.constEnd())
            it = m_icons.insert(key, explorerglyphs::displayIcon(item));
        return *it;
    }
    case Qt::CheckStateRole:
        if (column != NameColumn)
            return {};
        // The top row has no selection of its own: its box sums up the whole selection.
        if (isTopName(item.name))
            return headerCheckState();
        return isSelected(index.row()) ? Qt::Checked : Qt::Unchecked;
    case Qt::TextAlignmentRole:
        if (column == SizeColumn)
            return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
        if (column == TypeColumn)
            return QVariant::fromValue(Qt::AlignCenter);
        return QVariant::fromValue(Qt::AlignLeft | Qt::AlignVCenter);
    case SelectedRole: return isSelected(index.row());
    default: return {};
    }
}

QVariant ExplorerListTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal)
        return {};
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(Qt::AlignCenter);
    if (role != Qt::DisplayRole)
        return {};
    const AppLocalizations& l10n = AppLocalizations::of();
    switch (section) {
    case NameColumn: return l10n.name();
    case DateModifiedColumn: return l10n.dateModified();
    case SizeColumn: return l10n.size();
    case TypeColumn: return l10n.type();
    default: return {};
    }
}

Qt::ItemFlags ExplorerListTableModel::flags(const QModelIndex& index) const
{
    // The table handles presses itself: no item-view selection, editing or check toggling.
    return index.isValid() ? Qt::ItemIsEnabled : Qt::NoItemFlags;
}

void ExplorerListTableModel::setListing(std::optional<FileItem> top, QList<FileItem> entries, QList<int> order,
                                        std::optional<QList<int>> keptSelection)
{
    // Everything between the begin and end of the reset may be inconsistent, as views ask for rows
    // again only after it ends. Selected records have to be copied out before m_entries is
    // replaced, since m_selected holds indices into the old list.
    beginResetModel();
    if (!keptSelection) {
        // The records of the listing that goes are copied only for the entries selected.
        for (int entry : std::as_const(m_selected))
            m_retired.append(m_entries.at(entry));
    }
    m_selected.clear();
    m_top = std::move(top);
    // The new entries are put in place first and the old ones go to disposeOf(), which may free
    // them on a worker thread.
    disposeOf(std::exchange(m_entries, std::move(entries)));
    m_order = std::move(order);
    // Builds the inverse of m_order. For three entries and the order {2, 0} it becomes {1, -1, 0}:
    // entry 1 is not shown. The order must hold valid indices into entries.
    m_rowOfEntry = QList<int>(m_entries.size(), -1);
    for (int at = 0; at < m_order.size(); ++at)
        m_rowOfEntry[m_order.at(at)] = at;
    // Has to follow the change of m_entries, whose size the mask takes; addSelected() below writes
    // into it unchecked.
    resetSelectionMask();
    if (keptSelection) {
        for (int entry : std::as_const(*keptSelection)) {
            // Indices out of range or of entries the order leaves out are skipped, so m_selected
            // holds entries that have a row.
            if (entry >= 0 && entry < m_entries.size() && m_rowOfEntry.at(entry) >= 0)
                addSelected(entry);
        }
    }
    ++m_generation;
    endResetModel();
}

// Indices in the new order must refer to the current m_entries. Since the selection is stored by
// entry and not by row, it needs no translation; the retired records are left as they are.
void ExplorerListTableModel::setOrder(QList<int> order)
{
    beginResetModel();
    m_order = std::move(order);
    m_rowOfEntry.fill(-1);
    for (int at = 0; at < m_order.size(); ++at)
        m_rowOfEntry[m_order.at(at)] = at;
    // Entries the new order leaves out are no longer selectable.
    m_selected.removeIf([this](int entry) {
        if (m_rowOfEntry.at(entry) >= 0)
            return false;
        // The mask is cleared in the same pass that drops the index from the list, which keeps the
        // two in step.
        m_selectedMask[size_t(entry)] = false;
        return true;
    });
    ++m_generation;
    endResetModel();
}

void ExplorerListTableModel::clearRows()
{
    // No kept selection is passed, so the selected entries are retired and still count as selected
    // after the rows are gone.
    setListing(std::nullopt, {}, {});
}

void ExplorerListTableModel::resetSelectionMask()
{
    m_selectedMask.assign(size_t(m_entries.size()), false);
}

// Adds to mask and list together and ignores an entry already there, so an index stands in
// m_selected at most once. It checks no range and emits nothing: callers pass a valid entry and
// announce the change.
void ExplorerListTableModel::addSelected(int entry)
{
    if (m_selectedMask[size_t(entry)])
        return;
    m_selectedMask[size_t(entry)] = true;
    m_selected.append(entry);
}

// Answers from the mask in constant time, so painting need not search m_selected. Retired records
// have no row here and do not show.
bool ExplorerListTableModel::isSelected(int row) const
{
    const int entry = entryOf(row);
    return entry >= 0 && m_selectedMask[size_t(entry)];
}

namespace {

// Puts retired records first, since they were selected before the current ones. Being a free
// function over lists, it can run in the lambda of chosenItems() without touching the model.
QList<FileItem> itemsOf(const QList<FileItem>& retired, const QList<FileItem>& entries, const QList<int>& selected)
{
    QList<FileItem> items;
    items.reserve(retired.size() + selected.size());
    items.append(retired);
    for (int entry : selected)
        items.append(entries.at(entry));
    return items;
}

} // namespace

QList<FileItem> ExplorerListTableModel::selectedItems() const
{
    return itemsOf(m_retired, m_entries, m_selected);
}

ChosenItems ExplorerListTableModel::chosenItems() const
{
    // The lists are shared, not copied: the model replaces its lists rather than changing
    // their entries, and a change of the selection copies the indices it changes.
    return ChosenItems(selectedCount(), firstSelected(),
                       [retired = m_retired, entries = m_entries, selected = m_selected] {
                           return itemsOf(retired, entries, selected);
                       });
}

std::optional<FileItem> ExplorerListTableModel::firstSelected() const
{
    // Same precedence as itemsOf(): the first retired record comes before the current selection.
    if (!m_retired.isEmpty())
        return m_retired.first();
    if (!m_selected.isEmpty())
        return m_entries.at(m_selected.first());
    return std::nullopt;
}

QStringList ExplorerListTableModel::selectedPaths() const
{
    QStringList paths;
    paths.reserve(m_selected.size());
    for (int entry : m_selected)
        paths.append(m_entries.at(entry).path());
    return paths;
}

void ExplorerListTableModel::rowsChanged(int first, int last)
{
    const int count = rowCount();
    if (count == 0)
        return;
    // Clamping lets callers pass loose bounds. The empty table has already returned, so count - 1
    // is at least 0 and clamp gets a valid range.
    first = std::clamp(first, 0, count - 1);
    last = std::clamp(last, 0, count - 1);
    Q_EMIT dataChanged(index(first, 0), index(last, ColumnCount - 1));
    // The top row's box follows the count.
    if (first > 0)
        Q_EMIT dataChanged(index(0, NameColumn), index(0, NameColumn));
}

void ExplorerListTableModel::clearSelection()
{
    m_retired.clear();
    // Visits the selected indices and not the whole mask, so the cost follows the size of the
    // selection. It must run before m_selected is cleared.
    for (int entry : std::as_const(m_selected))
        m_selectedMask[size_t(entry)] = false;
    m_selected.clear();
    rowsChanged(0, rowCount() - 1);
}

void ExplorerListTableModel::select(int row)
{
    const int entry = entryOf(row);
    if (entry < 0 || m_selectedMask[size_t(entry)])
        return;
    addSelected(entry);
    rowsChanged(row, row);
}

void ExplorerListTableModel::deselect(int row)
{
    const int entry = entryOf(row);
    if (entry < 0 || !m_selectedMask[size_t(entry)])
        return;
    m_selectedMask[size_t(entry)] = false;
    // Searches the list from the front, so the cost grows with the selection. Removing one match
    // is enough because addSelected() admits no duplicates.
    m_selected.removeOne(entry);
    rowsChanged(row, row);
}

// For the top row or a row out of range, isSelected() is false and select() then returns early, so
// nothing happens.
void ExplorerListTableModel::toggle(int row)
{
    if (isSelected(row))
        deselect(row);
    else
        select(row);
}

// Drops the retired records too. A row given twice counts once, at its first place, and rows out
// of range are skipped.
void ExplorerListTableModel::selectRows(const QList<int>& rows)
{
    m_retired.clear();
    for (int entry : std::as_const(m_selected))
        m_selectedMask[size_t(entry)] = false;
    m_selected.clear();
    m_selected.reserve(rows.size());
    for (int row : rows) {
        const int entry = entryOf(row);
        if (entry >= 0 && !isTopName(m_entries.at(entry).name))
            addSelected(entry);
    }
    rowsChanged(0, rowCount() - 1);
}

void ExplorerListTableModel::selectAll()
{
    m_retired.clear();
    std::fill(m_selectedMask.begin(), m_selectedMask.end(), false);
    m_selected.clear();
    m_selected.reserve(m_order.size());
    // Walks m_order and not m_entries, so entries without a row stay unselected.
    for (int entry : std::as_const(m_order)) {
        if (!isTopName(m_entries.at(entry).name))
            addSelected(entry);
    }
    rowsChanged(0, rowCount() - 1);
}

Qt::CheckState ExplorerListTableModel::headerCheckState() const
{
    const qsizetype count = selectedCount();
    // One row is taken off for the top row: with 4 rows, 3 selected gives ticked and 1 gives
    // partly ticked. The test for more than one row keeps a lone top row unticked, where 0 would
    // equal 0.
    if (rowCount() > 1 && count == rowCount() - 1)
        return Qt::Checked;
    return count == 0 ? Qt::Unchecked : Qt::PartiallyChecked;
}

void ExplorerListTableModel::retranslate()
{
    Q_EMIT headerDataChanged(Qt::Horizontal, 0, ColumnCount - 1);
    // An empty table has no last row to build an index from, so cell changes are announced only
    // when rows exist.
    if (rowCount() > 0)
        Q_EMIT dataChanged(index(0, 0), index(rowCount() - 1, ColumnCount - 1));
}

namespace {

// Whether the entries already stand in name order (rclone lists local folders so).
bool inNameOrder(const QList<FileItem>& entries)
{
    for (qsizetype i = 1; i < entries.size(); ++i) {
        // Equal neighbours pass, as listing order is what equal names should keep.
        if (compareText(entries.at(i - 1).name, entries.at(i).name) > 0)
            return false;
    }
    return true;
}

// Every entry index by name, equal names in listing order: free when the listing arrived
// in name order, else a sort of indices.
QList<int> nameOrderOf(const QList<FileItem>& entries)
{
    QList<int> order(entries.size());
    std::iota(order.begin(), order.end(), 0);
    if (!inNameOrder(entries)) {
        std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
            return compareText(entries.at(a).name, entries.at(b).name) < 0;
        });
    }
    return order;
}

// The name order backwards, equal names still in listing order.
QList<int> reversedNameOrder(const QList<FileItem>& entries, const QList<int>& nameOrder)
{
    QList<int> order;
    order.reserve(nameOrder.size());
    qsizetype end = nameOrder.size();
    // Takes runs of equal names from the back and copies each run forwards. With names b, b, a the
    // name order is {2, 0, 1} and the result is {0, 1, 2}; plain reversal would give {1, 0, 2} and
    // swap the two equal names.
    while (end > 0) {
        qsizetype start = end - 1;
        while (start > 0 && entries.at(nameOrder.at(start - 1)).name == entries.at(nameOrder.at(end - 1)).name)
            --start;
        for (qsizetype i = start; i < end; ++i)
            order.append(nameOrder.at(i));
        end = start;
    }
    return order;
}

QList<FileItem> duplicatesIn(const QList<FileItem>& entries, const QList<int>& nameOrder)
{
    // Equal names are neighbours in name order; the first of a run is the first in listing order.
    QList<int> firsts;
    for (qsizetype i = 1; i < nameOrder.size(); ++i) {
        const FileItem& previous = entries.at(nameOrder.at(i - 1));
        if (previous.name != entries.at(nameOrder.at(i)).name)
            continue;
        // Records a run once, at its second member. The test for i == 1 comes first because there
        // is no entry at i - 2 then.
        if (i == 1 || entries.at(nameOrder.at(i - 2)).name != previous.name)
            firsts.append(nameOrder.at(i - 1));
    }
    // Firsts were gathered by name, and sorting the indices restores listing order. For names b,
    // a, b, a, b they are {1, 0} and become {0, 1}.
    std::sort(firsts.begin(), firsts.end());
    QList<FileItem> duplicates;
    duplicates.reserve(firsts.size());
    for (int entry : std::as_const(firsts))
        duplicates.append(entries.at(entry));
    return duplicates;
}

// The name order is read only for the default order and the name column; for other columns it may
// be empty, as orderOf() passes it.
QList<int> orderFrom(const QList<FileItem>& entries, const QList<int>& nameOrder,
                     const std::optional<ExplorerListTableModel::SortColumn>& column)
{
    if (!column) {
        // Folders first: a stable partition of the name order.
        QList<int> order = nameOrder;
        std::stable_partition(order.begin(), order.end(), [&](int entry) { return entries.at(entry).isDir; });
        return order;
    }
    QList<int> order;
    const bool ascending = column->order == Qt::AscendingOrder;
    if (column->id == ColumnId::name) {
        order = ascending ? nameOrder : reversedNameOrder(entries, nameOrder);
    } else {
        // Starting from listing order lets the stable sorts below keep it for equal keys. The icon
        // column has no comparison and stays in this order.
        order = QList<int>(entries.size());
        std::iota(order.begin(), order.end(), 0);
    }
    order.removeIf([&](int entry) { return isTopName(entries.at(entry).name); });
    // Descending flips the comparison and does not reverse the result, so equal keys still compare
    // as equal and stay in listing order.
    auto ordered = [ascending](int comparison) { return ascending ? comparison < 0 : comparison > 0; };
    switch (column->id) {
    case ColumnId::name:
    case ColumnId::icon: break;
    case ColumnId::dateModified:
        std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
            // Times are compared as text without parsing; entries with an empty time come first
            // when ascending.
            return ordered(entries.at(a).modTime.compare(entries.at(b).modTime));
        });
        break;
    case ColumnId::size:
        std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
            const qint64 x = entries.at(a).size;
            const qint64 y = entries.at(b).size;
            // The sizes are compared, not subtracted, because a 64-bit difference may not fit the
            // int that ordered() takes.
            return ordered(x < y ? -1 : (x > y ? 1 : 0));
        });
        break;
    case ColumnId::type:
        std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
            const FileItem& x = entries.at(a);
            const FileItem& y = entries.at(b);
            // Decided outside ordered(), so folders stay on top in both directions. Below that the
            // MIME type is compared, not the text shown in the cell.
            if (x.isDir != y.isDir)
                return x.isDir;
            return ordered(compareText(x.mimeType, y.mimeType));
        });
        break;
    }
    return order;
}

} // namespace

QList<int> ExplorerListTableModel::orderOf(const QList<FileItem>& entries, const std::optional<SortColumn>& column)
{
    const bool byName = !column || column->id == ColumnId::name;
    return orderFrom(entries, byName ? nameOrderOf(entries) : QList<int>(), column);
}

// Replaces the list by the entries the order names, so with a column set, entries named "." or
// ".." are dropped from it. Moving is sound because an index occurs once in the order.
void ExplorerListTableModel::sortEntries(QList<FileItem>& entries, const std::optional<SortColumn>& column)
{
    const QList<int> order = orderOf(entries, column);
    QList<FileItem> sorted;
    sorted.reserve(order.size());
    for (int entry : order)
        sorted.append(std::move(entries[entry]));
    entries = std::move(sorted);
}

QList<FileItem> ExplorerListTableModel::findDuplicateNames(const QList<FileItem>& entries)
{
    return duplicatesIn(entries, nameOrderOf(entries));
}

QList<int> ExplorerListTableModel::entriesWithPaths(const QList<FileItem>& entries, const QStringList& paths)
{
    if (paths.isEmpty())
        return {};
    QHash<QString, int> wanted;
    wanted.reserve(paths.size());
    // A path given twice keeps its last position, since insert() replaces the earlier value.
    for (qsizetype i = 0; i < paths.size(); ++i)
        wanted.insert(paths.at(i), int(i));
    QList<int> found(paths.size(), -1);
    for (qsizetype entry = 0; entry < entries.size(); ++entry) {
        const auto it = wanted.constFind(entries.at(entry).path());
        // Results go into the slot of their path, which gives the order of the paths whatever the
        // listing order. If several entries share a path, the last one wins. Slots still at -1 are
        // removed at the end.
        if (it != wanted.constEnd())
            found[*it] = int(entry);
    }
    found.removeAll(-1);
    return found;
}

ExplorerListTableModel::PreparedListing ExplorerListTableModel::prepare(QList<FileItem> entries,
                                                                        std::optional<SortColumn> column,
                                                                        QStringList keepSelectedPaths)
{
    PreparedListing prepared;
    // Computed once and used twice: duplicates need the name order whichever column sorts the
    // rows.
    const QList<int> nameOrder = nameOrderOf(entries);
    prepared.duplicates = duplicatesIn(entries, nameOrder);
    prepared.order = orderFrom(entries, nameOrder, column);
    // Counts run over the order, so entries it leaves out are not in the totals.
    for (int entry : std::as_const(prepared.order)) {
        const FileItem& item = entries.at(entry);
        if (item.isDir) {
            ++prepared.folders;
        } else {
            ++prepared.files;
            prepared.bytes += item.size;
        }
    }
    prepared.keptSelection = entriesWithPaths(entries, keepSelectedPaths);
    // Moved last, since the steps above read entries; the indices stay valid because the list
    // itself is not reordered.
    prepared.entries = std::move(entries);
    return prepared;
}

FileItem ExplorerListTableModel::topRow(const FileItem& folder, const QString& startPath)
{
    FileItem top;
    top.setId(QString());
    top.isDir = true;
    // Chosen by length: with "a" as the start path, folder "a/b" gets ".." and folder "a" gets
    // ".". This relies on the folder lying at or below the start path. An empty folder path gives
    // "." as well.
    top.name = !folder.path().isEmpty() && startPath.size() < folder.path().size() ? QStringLiteral("..")
                                                                                : QStringLiteral(".");
    top.setPath(remotepath::getParentPath(folder.path()));
    top.size = -1;
    top.setRemote(folder.remote());
    top.setRemoteItem(folder.remoteItem());
    return top;
}
