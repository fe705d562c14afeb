#include "explorer/explorerlisttablemodel.h"

#include "explorer/explorerglyphs.h"
#include "l10n/applocalizations.h"
#include "kit/apptheme.h"
#include "util/filesizeformatter.h"
#include "explorer/filetypes.h"
#include "util/isodatetime.h"
#include "util/remotepath.h"

#include <QDateTime>

#include <algorithm>

namespace {

bool isTopName(const QString& name)
{
    return name == QLatin1String(".") || name == QLatin1String("..");
}

// Character-code order, the same under every locale.
int compareText(const QString& a, const QString& b)
{
    return QString::compare(a, b, Qt::CaseSensitive);
}

} // namespace

ExplorerListTableModel::ExplorerListTableModel(QObject* parent) : QAbstractTableModel(parent) { }

int ExplorerListTableModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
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

bool ExplorerListTableModel::isTopRow(int index) const
{
    return index >= 0 && index < m_rows.size() && isTopName(m_rows.at(index).name);
}

QString ExplorerListTableModel::dateText(const FileItem& item) const
{
    if (item.modTime.isEmpty())
        return {};
    const std::optional<qint64> micros = isodatetime::toEpochMicros(item.modTime);
    if (!micros)
        return {};
    return QDateTime::fromMSecsSinceEpoch(*micros / 1000).toLocalTime().toString(QStringLiteral("MM/dd/yyyy HH:mm"));
}

QString ExplorerListTableModel::sizeText(const FileItem& item) const
{
    if (item.isDir || item.size < 0)
        return {};
    return FileSizeFormatter::readableFileSize(double(item.size));
}

QString ExplorerListTableModel::typeText(const FileItem& item) const
{
    if (item.name == QLatin1String(".."))
        return {};
    if (item.isDir)
        return QStringLiteral("Folder");
    const QString extension = filetypes::extensionOf(item.name);
    const QString key = extension + u'\n' + item.mimeType;
    auto it = m_typeTexts.constFind(key);
    if (it == m_typeTexts.constEnd())
        it = m_typeTexts.insert(key, filetypes::getDisplayFileType(extension, item.mimeType));
    return *it;
}

QVariant ExplorerListTableModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const FileItem& item = m_rows.at(index.row());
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
        const QString key = filetypes::glyphName(icon.glyph) + icon.color;
        auto it = m_icons.constFind(key);
        if (it == m_icons.constEnd())
            it = m_icons.insert(key, explorerglyphs::displayIcon(item));
        return *it;
    }
    case Qt::CheckStateRole:
        if (column != NameColumn)
            return {};
        if (isTopName(item.name))
            return headerCheckState();
        return m_selectedRows.contains(index.row()) ? Qt::Checked : Qt::Unchecked;
    case Qt::TextAlignmentRole:
        if (column == SizeColumn)
            return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
        if (column == TypeColumn)
            return QVariant::fromValue(Qt::AlignCenter);
        return QVariant::fromValue(Qt::AlignLeft | Qt::AlignVCenter);
    case SelectedRole: return m_selectedRows.contains(index.row());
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

void ExplorerListTableModel::setRows(QList<FileItem> rows)
{
    beginResetModel();
    m_rows = std::move(rows);
    ++m_generation;
    m_selectedRows.clear();
    endResetModel();
}

void ExplorerListTableModel::clearRows()
{
    setRows({});
}

QList<FileItem> ExplorerListTableModel::selectedItems() const
{
    QList<FileItem> items;
    items.reserve(m_selected.size());
    for (const SelectedEntry& entry : m_selected)
        items.append(entry.item);
    return items;
}

void ExplorerListTableModel::rowsChanged(int first, int last)
{
    if (m_rows.isEmpty())
        return;
    first = std::clamp(first, 0, int(m_rows.size()) - 1);
    last = std::clamp(last, 0, int(m_rows.size()) - 1);
    Q_EMIT dataChanged(index(first, 0), index(last, ColumnCount - 1));
    // The top row's box follows the count.
    if (first > 0)
        Q_EMIT dataChanged(index(0, NameColumn), index(0, NameColumn));
}

void ExplorerListTableModel::clearSelection()
{
    m_selected = QList<SelectedEntry>();
    m_selectedRows.clear();
    rowsChanged(0, int(m_rows.size()) - 1);
}

void ExplorerListTableModel::select(int row)
{
    if (row < 0 || row >= m_rows.size() || m_selectedRows.contains(row))
        return;
    m_selected.append(SelectedEntry{m_generation, row, m_rows.at(row)});
    m_selectedRows.insert(row);
    rowsChanged(row, row);
}

void ExplorerListTableModel::deselect(int row)
{
    if (!m_selectedRows.remove(row))
        return;
    m_selected.removeIf([&](const SelectedEntry& e) { return e.generation == m_generation && e.row == row; });
    rowsChanged(row, row);
}

void ExplorerListTableModel::toggle(int row)
{
    if (m_selectedRows.contains(row))
        deselect(row);
    else
        select(row);
}

void ExplorerListTableModel::selectRows(const QList<int>& rows)
{
    m_selected = QList<SelectedEntry>();
    m_selectedRows.clear();
    m_selected.reserve(rows.size());
    for (int row : rows) {
        if (row < 0 || row >= m_rows.size() || isTopRow(row) || m_selectedRows.contains(row))
            continue;
        m_selected.append(SelectedEntry{m_generation, row, m_rows.at(row)});
        m_selectedRows.insert(row);
    }
    rowsChanged(0, int(m_rows.size()) - 1);
}

Qt::CheckState ExplorerListTableModel::headerCheckState() const
{
    if (m_rows.size() > 1 && m_selected.size() == m_rows.size() - 1)
        return Qt::Checked;
    return m_selected.isEmpty() ? Qt::Unchecked : Qt::PartiallyChecked;
}

void ExplorerListTableModel::retranslate()
{
    Q_EMIT headerDataChanged(Qt::Horizontal, 0, ColumnCount - 1);
    if (!m_rows.isEmpty())
        Q_EMIT dataChanged(index(0, 0), index(int(m_rows.size()) - 1, ColumnCount - 1));
}

void ExplorerListTableModel::sortEntries(QList<FileItem>& entries, const std::optional<SortColumn>& column)
{
    if (!column) {
        std::stable_sort(entries.begin(), entries.end(), [](const FileItem& a, const FileItem& b) {
            if (a.isDir != b.isDir)
                return a.isDir;
            return compareText(a.name, b.name) < 0;
        });
        return;
    }
    const bool ascending = column->order == Qt::AscendingOrder;
    auto ordered = [ascending](int comparison) { return ascending ? comparison < 0 : comparison > 0; };
    switch (column->id) {
    case ColumnId::name:
        std::stable_sort(entries.begin(), entries.end(),
                         [&](const FileItem& a, const FileItem& b) { return ordered(compareText(a.name, b.name)); });
        break;
    case ColumnId::dateModified:
        std::stable_sort(entries.begin(), entries.end(), [&](const FileItem& a, const FileItem& b) {
            return ordered(compareText(a.modTime, b.modTime));
        });
        break;
    case ColumnId::size:
        std::stable_sort(entries.begin(), entries.end(), [&](const FileItem& a, const FileItem& b) {
            return ordered(a.size < b.size ? -1 : (a.size > b.size ? 1 : 0));
        });
        break;
    case ColumnId::type:
        std::stable_sort(entries.begin(), entries.end(), [&](const FileItem& a, const FileItem& b) {
            if (a.isDir != b.isDir)
                return a.isDir;
            return ordered(compareText(a.mimeType, b.mimeType));
        });
        break;
    case ColumnId::icon: break;
    }
}

QList<FileItem> ExplorerListTableModel::findDuplicateNames(const QList<FileItem>& entries)
{
    QHash<QString, int> counts;
    counts.reserve(entries.size());
    for (const FileItem& entry : entries)
        ++counts[entry.name];
    QList<FileItem> duplicates;
    QSet<QString> kept;
    for (const FileItem& entry : entries) {
        if (counts.value(entry.name) >= 2 && !kept.contains(entry.name)) {
            kept.insert(entry.name);
            duplicates.append(entry);
        }
    }
    return duplicates;
}

FileItem ExplorerListTableModel::topRow(const FileItem& folder, const QString& startPath)
{
    FileItem top;
    top.id = QString();
    top.isDir = true;
    top.name = !folder.path.isEmpty() && startPath.size() < folder.path.size() ? QStringLiteral("..")
                                                                                : QStringLiteral(".");
    top.path = remotepath::getParentPath(folder.path);
    top.size = -1;
    top.remote = folder.remote;
    top.remoteItem = folder.remoteItem;
    return top;
}
