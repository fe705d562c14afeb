#pragma once

#include "explorer/chosenitems.h"
#include "explorer/columnid.h"
#include "rclone/fileitem.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QIcon>
#include <QList>
#include <QStringList>

#include <optional>
#include <vector>

// The file table's rows with their four columns, and the table's selection. The rows are a
// listing's entries, held once in listing order, shown through an order of indices below an
// optional top row ("." or ".."): sorting moves indices, never entries. A listing is made
// ready (order, duplicate names, counts) by prepare(), which keeps no state and runs on a
// worker thread.
//
// The selection holds the indices of selected entries of the listing shown, in the order they
// were added; a new order of the same entries keeps it. A new listing retires the selection:
// the entries it held are kept as records (and still count as selected), but no row of the
// new listing is shown selected.
class ExplorerListTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { NameColumn, DateModifiedColumn, SizeColumn, TypeColumn, ColumnCount };
    enum Role { SelectedRole = Qt::UserRole + 1 };

    // A clicked column and its direction.
    struct SortColumn {
        ColumnId id = ColumnId::name;
        Qt::SortOrder order = Qt::AscendingOrder;
        friend bool operator==(const SortColumn&, const SortColumn&) = default;
    };

    // A listing ready for the table: its entries in listing order, the rows' order, the
    // entries whose names are used more than once and the counts of the summary line.
    struct PreparedListing {
        QList<FileItem> entries;
        QList<int> order;
        QList<FileItem> duplicates;
        int files = 0;
        int folders = 0;
        qint64 bytes = 0;
        // Indices into entries of the paths asked to be kept selected, in the order asked.
        QList<int> keptSelection;
    };

    explicit ExplorerListTableModel(QObject* parent = nullptr);
    ~ExplorerListTableModel() override;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    static ColumnId columnId(int column);

    // Shows a new listing: the top row (if any) above the entries in this order. With
    // keptSelection the selection becomes those entries (a fresh listing of the same
    // folder); without, the selection is retired.
    void setListing(std::optional<FileItem> top, QList<FileItem> entries, QList<int> order,
                    std::optional<QList<int>> keptSelection = std::nullopt);
    // The same entries in another order; the selection stays with its entries.
    void setOrder(QList<int> order);
    void clearRows();
    // The entries of the listing shown, in listing order (without the top row).
    const QList<FileItem>& entries() const { return m_entries; }
    const FileItem& row(int index) const;
    // The "." or ".." row.
    bool isTopRow(int index) const;
    // Counts the listings and orders shown; a row is identified by this and its index.
    quint64 generation() const { return m_generation; }

    // The selection, in the order entries were added (copies, made on demand).
    QList<FileItem> selectedItems() const;
    // The selection as it is now, copied only when a command makes its records (the copies
    // may be made on a worker thread).
    ChosenItems chosenItems() const;
    // The first entry of the selection; none when nothing is selected.
    std::optional<FileItem> firstSelected() const;
    // The paths of the selected entries of the listing shown, in the order they were added.
    QStringList selectedPaths() const;
    qsizetype selectedCount() const { return m_retired.size() + m_selected.size(); }
    bool isSelected(int row) const;
    // Replaces the selection by an empty one.
    void clearSelection();
    void toggle(int row);
    void select(int row);
    void deselect(int row);
    // Replaces the selection by these rows, in this order (top rows left out).
    void selectRows(const QList<int>& rows);
    // Replaces the selection by every row but the top row, in row order.
    void selectAll();
    // The top row's box: ticked, partly ticked or unticked.
    Qt::CheckState headerCheckState() const;

    // The cells' texts as the table shows them.
    QString dateText(const FileItem& item) const;
    QString sizeText(const FileItem& item) const;
    QString typeText(const FileItem& item) const;

    // Default order: folders first, then by name by character code. By a column: that
    // column in its direction (the type column keeps folders first); entries named "." or
    // ".." are left out. Equal keys keep listing order. Locale-independent.
    static QList<int> orderOf(const QList<FileItem>& entries, const std::optional<SortColumn>& column);
    // Sorts the entries themselves by orderOf (for callers that hold a plain list).
    static void sortEntries(QList<FileItem>& entries, const std::optional<SortColumn>& column);
    // One entry per name used more than once, the first of each in listing order.
    static QList<FileItem> findDuplicateNames(const QList<FileItem>& entries);
    // Order, duplicate names, counts and the kept selection of a listing, in one go. Keeps
    // no state: safe on a worker thread.
    static PreparedListing prepare(QList<FileItem> entries, std::optional<SortColumn> column,
                                   QStringList keepSelectedPaths = {});
    // The indices of the entries with these paths, in the order of the paths (those not
    // found left out).
    static QList<int> entriesWithPaths(const QList<FileItem>& entries, const QStringList& paths);
    // The "." or ".." row on top of a folder's entries.
    static FileItem topRow(const FileItem& folder, const QString& startPath);

    // Texts changed language: headers and cells are drawn again.
    void retranslate();

private:
    int offset() const { return m_top ? 1 : 0; }
    // The entry index of a row; -1 for the top row or a row out of range.
    int entryOf(int row) const;
    void addSelected(int entry);
    void resetSelectionMask();
    void rowsChanged(int first, int last);

    std::optional<FileItem> m_top;
    QList<FileItem> m_entries;
    QList<int> m_order;        // row - offset() -> entry index
    QList<int> m_rowOfEntry;   // entry index -> row - offset(); -1 when not shown
    quint64 m_generation = 0;
    QList<FileItem> m_retired;  // selected records of listings no longer shown
    QList<int> m_selected;      // selected entry indices, in the order added
    std::vector<bool> m_selectedMask;  // per entry index
    mutable QHash<QString, QString> m_typeTexts;
    mutable QHash<QString, QIcon> m_icons;
};
