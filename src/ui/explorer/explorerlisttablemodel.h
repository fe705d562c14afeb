#pragma once

#include "explorer/columnid.h"
#include "rclone/fileitem.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QIcon>
#include <QList>
#include <QSet>

#include <optional>

// The file table's rows (the top row "." or ".." first) with their four columns, and the
// table's selection. Rows are replaced as a whole by each listing and never reordered here;
// sorting happens when a listing builds the rows. Selected entries are remembered as the
// records of a listing: a row is shown selected only while its own record is selected, so
// a new listing shows no row selected even when the selection list still holds entries.
class ExplorerListTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { NameColumn, DateModifiedColumn, SizeColumn, TypeColumn, ColumnCount };
    enum Role { SelectedRole = Qt::UserRole + 1 };

    // A clicked column and its direction.
    struct SortColumn {
        ColumnId id = ColumnId::name;
        Qt::SortOrder order = Qt::AscendingOrder;
    };

    explicit ExplorerListTableModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    static ColumnId columnId(int column);

    void setRows(QList<FileItem> rows);
    void clearRows();
    const QList<FileItem>& rows() const { return m_rows; }
    const FileItem& row(int index) const { return m_rows.at(index); }
    // The "." or ".." row.
    bool isTopRow(int index) const;
    // Counts each listing's rows anew; a row is identified by this and its index.
    quint64 generation() const { return m_generation; }

    // The selection, in the order entries were added.
    QList<FileItem> selectedItems() const;
    qsizetype selectedCount() const { return m_selected.size(); }
    bool isSelected(int row) const { return m_selectedRows.contains(row); }
    // Replaces the selection by an empty one.
    void clearSelection();
    void toggle(int row);
    void select(int row);
    void deselect(int row);
    // Replaces the selection by these rows, in this order (top rows left out).
    void selectRows(const QList<int>& rows);
    // The top row's box: ticked, partly ticked or unticked.
    Qt::CheckState headerCheckState() const;

    // The cells' texts as the table shows them.
    QString dateText(const FileItem& item) const;
    QString sizeText(const FileItem& item) const;
    QString typeText(const FileItem& item) const;

    // Default order: folders first, then by name by character code. By a column: that
    // column in its direction (the type column keeps folders first). Locale-independent.
    static void sortEntries(QList<FileItem>& entries, const std::optional<SortColumn>& column);
    // One entry per name used more than once, the first of each in listing order.
    static QList<FileItem> findDuplicateNames(const QList<FileItem>& entries);
    // The "." or ".." row on top of a folder's entries.
    static FileItem topRow(const FileItem& folder, const QString& startPath);

    // Texts changed language: headers and cells are drawn again.
    void retranslate();

private:
    struct SelectedEntry {
        quint64 generation = 0;
        int row = -1;
        FileItem item;
    };

    void rowsChanged(int first, int last);

    QList<FileItem> m_rows;
    quint64 m_generation = 0;
    QList<SelectedEntry> m_selected;
    QSet<int> m_selectedRows;  // rows of the current generation that are selected
    mutable QHash<QString, QString> m_typeTexts;
    mutable QHash<QString, QIcon> m_icons;
};
