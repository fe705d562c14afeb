#pragma once

#include "explorer/explorerinputcontroller.h"
#include "explorer/explorerlisttablemodel.h"
#include "explorer/explorerviewcallbacks.h"
#include "explorer/localroots.h"
#include "explorer/menuaction.h"
#include "remotes/remoteitem.h"

#include <QPoint>
#include <QPointer>
#include <QWidget>

#include <chrono>
#include <optional>

#include <qcoro/qcorotask.h>

class AppContext;
class ExplorerListTable;
class FolderListing;
class QFrame;
class QLabel;
class QMenu;
class QMimeData;
class QProgressBar;
class QPushButton;
class QStackedLayout;
class QTimer;

// The file table of an explorer tab: the entries of one folder with their columns, a "." or
// ".." row on top, the summary line, sorting by a clicked column, selection by clicks, check
// boxes, a rubber band and the keyboard, context menus, and drops from the desktop. Keys,
// menu actions and drags of entries go through the input controller it shares with the folder
// tree. The operations are the explorer view's callbacks.
//
// The explorer view owns the shown folder: after onFolderSelected it gives the table the
// new folder through setSelectedFolder, which lists it.
class ExplorerListView : public QWidget, private ExplorerInputController::Host {
    Q_OBJECT
public:
    using SortColumn = ExplorerListTableModel::SortColumn;

    ExplorerListView(AppContext& context, QList<RemoteItem> rootItems, RemoteItem remoteItem, FileItem selectedFolder,
                     int panelIndex, int tabIndex, ExplorerViewCallbacks callbacks, QWidget* parent = nullptr);
    ~ExplorerListView() override;

    // The view's selected folder changed: the table shows it. The same remote and the same
    // folder path change nothing (no listing, the selection kept).
    void setSelectedFolder(const FileItem& folder, const RemoteItem& remoteItem);
    // Lists the folder at `path` again (a reload, a finished job); the selection is replaced.
    void reloadRequired(const QString& path);
    // Shows the spinner until the next listing ends.
    void setLoading();
    bool isLoading() const { return m_isLoading; }
    // A header click's new order is shown and the folder is being listed again behind it.
    bool isRefreshing() const { return m_refreshing; }
    // A header click lists the folder again only when the rows shown were listed longer ago
    // than this (5 s unless set).
    void setRelistAfter(std::chrono::milliseconds span);

    // Lists the shown folder and rebuilds the rows, in the default order or by a column.
    void loadListChildren(std::optional<SortColumn> sortColumn = std::nullopt);
    // True when this table's tab is the selected tab of its panel.
    bool isTabSelected() const;

    // Row gestures (the table's presses call these, with the modifiers of the click).
    void onDataRowSingleTap(int row, Qt::KeyboardModifiers modifiers = {});
    void onDataRowDoubleTap(int row);
    // The context menu of a row, or of the empty area without one, at a point of the screen.
    QMenu* showPopupMenu(const QPoint& globalPos, std::optional<int> row);

    // What a drag of this row carries: the selection when there is one, else the row.
    ChosenItems dragItemsForRow(int row) const;
    // The entries of files dropped from the desktop, each with its own folder as parent.
    static QList<FileItem> itemsFromDesktopFiles(const QStringList& localPaths, const FileItem& selectedFolder);

    void showDuplicateNameDialog(const QList<FileItem>& duplicates);

    QList<FileItem> selectedItems() const { return m_model->selectedItems(); }
    const QList<FileItem>& duplicateNames() const { return m_duplicateNames; }
    const FileItem& currentFolder() const { return m_currentFolder; }
    std::optional<int> anchorIndex() const { return m_anchorIndex; }
    std::optional<SortColumn> sortColumn() const { return m_sortColumn; }
    int numFiles() const { return m_numFiles; }
    int numFolders() const { return m_numFolders; }
    qint64 totalSize() const { return m_totalSize; }
    QString summaryText() const;
    ExplorerListTableModel* tableModel() const { return m_model; }
    ExplorerListTable* table() const { return m_table; }
    ExplorerInputController* input() const { return m_input; }
    // "none", "accept" (green) or "refuse" (red): the frame of the file list.
    QString borderState() const { return m_input->borderState(); }

Q_SIGNALS:
    // A listing ended (its rows applied, or dropped for a newer one).
    void listingFinished();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    using Clock = std::chrono::steady_clock;
    struct ListingResult {
        ExplorerListTableModel::PreparedListing prepared;
        // The order the entries were put in.
        std::optional<SortColumn> column;
        std::optional<QString> error;
    };
    // Lists the folder and makes the listing ready for the table on a worker thread, in the
    // order of the latest header click. Once `view` is gone the listing is dropped: the
    // sources may reach into a context being torn down.
    static QCoro::Task<ListingResult> listEntries(QPointer<ExplorerListView> view, quint64 serial, bool refresh,
                                                  FolderListing* listing, FileItem folder,
                                                  localroots::Sources sources);
    static QCoro::Task<QList<int>> sortRows(QList<FileItem> entries, SortColumn column);

    void buildUi();
    // Lists the shown folder. A refresh (a header click's) keeps the rows until its reply has
    // arrived, or until the new rows are ready when they are few; then it keeps the scroll
    // position and the selected entries.
    void startListing(bool refresh);
    void releaseRowsForRefresh(quint64 serial);
    void applyListing(quint64 serial, bool refresh, Clock::time_point started, ListingResult result);
    // Puts the rows held in the order of the latest header click, on a worker thread.
    void sortHeldRows();
    bool rowsAreFresh() const;
    void showState();
    // The empty panel's text: why the folder could not be listed, or that it holds nothing.
    void showEmptyText();
    void updateSummary();
    void onHeaderClicked(int section);
    void armEmptyAreaMenu(const QPoint& globalPos);
    void onCheckBoxPressed(int row);
    // Selects the rows from the anchor to `row`; nothing without an anchor.
    void selectRangeTo(int row);

    bool viewportMouseEvent(QEvent* event);
    bool headerMouseEvent(QEvent* event);
    void pressOnTableArea(const QPoint& viewportPos, Qt::KeyboardModifiers modifiers);
    void updateBand(const QPoint& viewportPos);
    void startRowDrag(int row);
    void dropDesktopFiles(const QMimeData* data);

    // ExplorerInputController::Host
    ChosenItems keyItems() const override;
    FileItem keyPasteTarget() const override;
    std::optional<FileItem> keyRenameTarget() const override;
    FileItem keyReloadTarget() const override { return m_currentFolder; }
    std::optional<FileItem> dropTargetAt(const QPoint& viewportPos) const override;
    void openIndex(const QModelIndex& index) override;
    void currentMovedByKey(const QModelIndex& index, Qt::KeyboardModifiers modifiers) override;
    bool otherDragEvent(QEvent* event) override;
    void menuPasted() override;
    void paintBorder(const QString& state) override;

    bool onCheckBox(int row, int column, const QPoint& viewportPos) const;
    bool onName(int row, int column, const QPoint& viewportPos) const;

    AppContext& m_context;
    QList<RemoteItem> m_rootItems;
    RemoteItem m_inputRemoteItem;
    FileItem m_inputFolder;
    RemoteItem m_currentRemoteItem;
    FileItem m_currentFolder;
    int m_panelIndex = 0;
    int m_tabIndex = 0;
    bool m_isLoading = true;

    ExplorerListTableModel* m_model;
    QList<FileItem> m_duplicateNames;
    int m_numFiles = 0;
    int m_numFolders = 0;
    qint64 m_totalSize = 0;
    quint64 m_listingSerial = 0;
    // Counts the listings shown, and the orders asked for by header clicks.
    quint64 m_rowsSerial = 0;
    quint64 m_sortSerial = 0;
    // When the listing of the rows shown was asked for; none without rows.
    std::optional<Clock::time_point> m_rowsListedAt;
    std::chrono::milliseconds m_relistAfter{5000};
    // A header click's fresh listing is under way behind the rows.
    bool m_refreshing = false;
    // The refresh let go of the rows held; their selected paths and scroll position wait for
    // the new rows.
    bool m_rowsReleased = false;
    int m_releasedScroll = 0;
    // The selected paths the refresh's new rows take.
    QStringList m_refreshSelection;
    std::optional<SortColumn> m_sortColumn;

    std::optional<int> m_anchorIndex;
    std::optional<int> m_rowHeight;
    bool m_primaryDown = false;
    enum class PressKind { none, checkBox, name, area };
    PressKind m_pressKind = PressKind::none;
    QPoint m_pressPos;
    int m_pressRow = -1;
    quint64 m_pressGeneration = 0;
    bool m_bandActive = false;
    QPoint m_bandStart;
    QPoint m_bandCurrent;
    int m_rightPressRow = -1;
    bool m_desktopDragHover = false;

    QStackedLayout* m_stack = nullptr;
    QProgressBar* m_spinner = nullptr;
    QLabel* m_emptyLabel = nullptr;
    // Why the shown folder could not be listed; none after a listing that succeeded.
    std::optional<QString> m_listingError;
    QFrame* m_fileList = nullptr;
    ExplorerListTable* m_table = nullptr;
    QLabel* m_summary = nullptr;
    QPushButton* m_duplicatesButton = nullptr;
    QTimer* m_emptyMenuTimer = nullptr;
    QPoint m_emptyMenuPos;
    ExplorerInputController* m_input = nullptr;
};
