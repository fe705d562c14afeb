/*
 * Shows one folder of a remote as a table and switches between a busy bar, a message plate and the
 * rows. A folder change drops the rows and starts a listing: a coroutine fetches the entries, a
 * worker thread puts them in order, and applyListing hands the outcome to the model or shows the
 * error. A header click instead sorts the rows held and, when they are old enough, lists the
 * folder again behind them. Results arrive late and out of order, so three counters (listings, row
 * sets, sorts) are compared before a result is used. Selection and scroll position are carried
 * over such a refresh.
 */
#include "explorer/explorerlistview.h"

#include "rclone/api.h"
#include "explorer/fileoperation.h"
#include "rclone/folderlisting.h"
#include "explorer/explorerlisttable.h"
#include "explorer/explorernamecelldelegate.h"
#include "explorer/explorerpanelview.h"
#include "explorer/explorersession.h"
#include "explorer/explorertableservices.h"
#include "l10n/applocalizations.h"
#include "explorer/cutcopypaste.h"
#include "kit/apptheme.h"
#include "util/applog.h"
#include "kit/dlgutil.h"
#include "util/filesizeformatter.h"
#include "explorer/localroots.h"
#include "util/remotepath.h"
#include "kit/retranslate.h"
#include "kit/customdialog.h"
#include "kit/viewhandle.h"
#include "shell/appcontext.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedLayout>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

#include <utility>

namespace {

// Time between arming the empty-area menu and its opening.
constexpr int kEmptyMenuDelayMs = 400;
constexpr int kMessageMs = 5000;
// After a header click, rows held from this many on are sorted on a worker thread; fewer at once.
constexpr qsizetype kSortOnWorkerFrom = 10000;
// A header click's listing lets go of rows held from this many on once its reply has arrived,
// before the new ones are made: two listings of a large folder would be held at once.
constexpr qsizetype kReleaseRowsFrom = 10000;

QString localTransfersText()
{
    return AppLocalizations::of().localTransfersNeedThisMachine();
}

} // namespace

// Members are initialised in the order the class declares them, not the order written here. The
// m_input members copy remoteItem and selectedFolder while the m_current members move from them,
// so the copies must be declared first or they would read moved-from values.
ExplorerListView::ExplorerListView(AppContext& context, QList<RemoteItem> rootItems, RemoteItem remoteItem,
                                   FileItem selectedFolder, int panelIndex, int tabIndex, ExplorerViewCallbacks callbacks,
                                   QWidget* parent)
    : QWidget(parent),
      m_context(context),
      m_rootItems(std::move(rootItems)),
      m_inputRemoteItem(remoteItem),
      m_inputFolder(selectedFolder),
      m_currentRemoteItem(std::move(remoteItem)),
      m_currentFolder(std::move(selectedFolder)),
      m_panelIndex(panelIndex),
      m_tabIndex(tabIndex),
      m_model(new ExplorerListTableModel(this))
{
    setObjectName(QStringLiteral("explorerListView"));
    setMouseTracking(true);
    buildUi();
    // Needs buildUi to have run, because it is handed the table. The theme callback below asks the
    // controller for its border state, so the controller must also exist before that is
    // registered.
    m_input = new ExplorerInputController(m_context, this, m_table, *this, std::move(callbacks), m_panelIndex);
    followTheme(m_context.theme(), this, [this] {
        paintBorder(m_input->borderState());
        showEmptyText();
    });
    retranslate::bind(m_context.core().localization(), this, [this] {
        m_model->retranslate();
        showEmptyText();
        m_duplicatesButton->setText(AppLocalizations::of().duplicateNamesFound());
        updateSummary();
    });
    // Comes last: it touches the table, the model and the stack, which must exist by then.
    loadListChildren();
}

ExplorerListView::~ExplorerListView()
{
    // The controller goes first: it answers events through this view, which is being taken down.
    delete m_input;
}

// Builds the three pages of the stack without filling them. Text and colours that depend on
// language or state are largely set later, by showEmptyText, updateSummary and paintBorder, so
// that the same code serves for the first display and for later changes.
void ExplorerListView::buildUi()
{
    m_stack = new QStackedLayout(this);
    m_stack->setContentsMargins(0, 0, 0, 0);

    m_spinner = new QProgressBar;
    m_spinner->setObjectName(QStringLiteral("explorerListSpinner"));
    // An equal minimum and maximum of 0 makes the bar run as a busy indicator, as a listing has no
    // known length.
    m_spinner->setRange(0, 0);
    m_spinner->setTextVisible(false);
    m_spinner->setFixedWidth(120);
    auto* spinnerPage = new QWidget;
    auto* spinnerLayout = new QVBoxLayout(spinnerPage);
    spinnerLayout->addWidget(m_spinner, 0, Qt::AlignCenter);

    m_emptyLabel = new QLabel;
    m_emptyLabel->setObjectName(QStringLiteral("explorerListEmpty"));
    m_emptyLabel->setAlignment(Qt::AlignCenter);
    m_emptyLabel->setAutoFillBackground(true);
    // The label also shows error messages. As plain text, a "<" in one of them is displayed and
    // not read as markup.
    m_emptyLabel->setTextFormat(Qt::PlainText);
    m_emptyLabel->setWordWrap(true);
    // The filter sits on the label as well as on the table's viewport, because the table is hidden
    // while the label's page is shown.
    m_emptyLabel->installEventFilter(this);

    m_fileList = new QFrame;
    m_fileList->setObjectName(QStringLiteral("explorerFileList"));
    auto* listLayout = new QVBoxLayout(m_fileList);
    listLayout->setContentsMargins(2, 2, 2, 2);
    listLayout->setSpacing(0);
    m_table = new ExplorerListTable;
    m_table->setModel(m_model);
    m_table->fitColumns();
    m_table->viewport()->installEventFilter(this);
    m_table->horizontalHeader()->viewport()->installEventFilter(this);
    m_table->horizontalHeader()->setSortIndicatorShown(true);
    // Section -1 means no column carries the arrow: the rows start in the unsorted order.
    m_table->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    connect(m_table->horizontalHeader(), &QHeaderView::sectionClicked, this, &ExplorerListView::onHeaderClicked);
    listLayout->addWidget(m_table, 1);

    auto* summaryRow = new QFrame;
    summaryRow->setObjectName(QStringLiteral("explorerListSummaryRow"));
    summaryRow->setFixedHeight(40);
    // The selector names this frame, so that the labels and buttons inside do not get the line
    // too.
    summaryRow->setStyleSheet(QStringLiteral("#explorerListSummaryRow { border-top: 1px solid #E0E0E0; }"));
    auto* summaryLayout = new QHBoxLayout(summaryRow);
    summaryLayout->setContentsMargins(8, 8, 8, 8);
    m_summary = new QLabel;
    m_summary->setObjectName(QStringLiteral("explorerListSummary"));
    m_duplicatesButton = new QPushButton;
    m_duplicatesButton->setObjectName(QStringLiteral("explorerDuplicateNamesButton"));
    m_duplicatesButton->setFlat(true);
    m_duplicatesButton->setStyleSheet(QStringLiteral("QPushButton { color: %1; }").arg(AppTheme::current().onError.name()));
    m_duplicatesButton->hide();
    // Reads m_duplicateNames at the moment of the click, so the dialog lists the duplicates of the
    // latest listing.
    connect(m_duplicatesButton, &QPushButton::clicked, this, [this] { showDuplicateNameDialog(m_duplicateNames); });
    summaryLayout->addWidget(m_summary, 1);
    summaryLayout->addWidget(m_duplicatesButton);
    listLayout->addWidget(summaryRow);

    // The order of these three calls fixes the page numbers that showState uses: 0 busy, 1
    // message, 2 rows. A page added before them would shift those numbers.
    m_stack->addWidget(spinnerPage);
    m_stack->addWidget(m_emptyLabel);
    m_stack->addWidget(m_fileList);

    m_emptyMenuTimer = new QTimer(this);
    m_emptyMenuTimer->setSingleShot(true);
    m_emptyMenuTimer->setInterval(kEmptyMenuDelayMs);
    // No row is passed, so the menu offers what applies to the folder or to an existing selection.
    connect(m_emptyMenuTimer, &QTimer::timeout, this, [this] { showPopupMenu(m_emptyMenuPos, std::nullopt); });
}

// ---- Inputs and listing ------------------------------------------------------------------

void ExplorerListView::setSelectedFolder(const FileItem& folder, const RemoteItem& remoteItem)
{
    // Compares with the previous inputs, not with m_currentFolder, and so must come before they
    // are overwritten. A row that was opened has already changed m_currentFolder; comparing with
    // that would make the following call look like no change and the folder would not be listed.
    const bool same = m_inputRemoteItem == remoteItem && m_inputFolder.path() == folder.path();
    m_inputRemoteItem = remoteItem;
    m_inputFolder = folder;
    // Taken over even when nothing else changed. The next listing builds its top row from this
    // item's path.
    m_currentRemoteItem = remoteItem;
    if (same)
        return;
    m_currentFolder = folder;
    m_model->clearSelection();
    loadListChildren();
}

void ExplorerListView::reloadRequired(const QString& path)
{
    // Changes the path alone; the remote and the inputs last set from outside stay as they are.
    m_currentFolder.setPath(path);
    m_model->clearSelection();
    loadListChildren();
}

void ExplorerListView::setLoading()
{
    // Shows the busy page without starting a listing. Header clicks are ignored from here on,
    // until applyListing clears the flag.
    m_isLoading = true;
    showState();
}

// The view may be destroyed while this coroutine is suspended, so it is reached through a guarded
// pointer that is tested after the fetch. The other arguments are held by value, as the caller has
// long returned when they are used; the listing object behind the raw pointer has to outlive the
// fetch. A failure is returned in result.error and not thrown on.
QCoro::Task<ExplorerListView::ListingResult> ExplorerListView::listEntries(QPointer<ExplorerListView> view,
                                                                         quint64 serial, bool refresh,
                                                                         FolderListing* listing, FileItem folder,
                                                                         localroots::Sources sources)
{
    ListingResult result;
    QList<FileItem> entries;
    try {
        ListingOptions options;
        // Needed for a refresh alone: a first load has dropped its rows before the fetch begins.
        if (refresh) {
            options.onReplyArrived = [view, serial] {
                if (view)
                    view->releaseRowsForRefresh(serial);
            };
        }
        auto listed = listing->fetchChildFileItems(folder, false, options);
        entries = co_await std::move(listed);
        if (!view)
            co_return result;
        // Inside the try block, so that an exception from here also ends up as the listing's
        // error.
        localroots::injectLocalCloudFolders(entries, folder, sources);
    } catch (const std::exception& error) {
        result.error = QString::fromUtf8(error.what());
        co_return result;
    } catch (...) {
        result.error = QStringLiteral("unknown error");
        co_return result;
    }
    // A newer listing replaces this one: it is not made ready for nothing.
    if (!view || serial != view->m_listingSerial)
        co_return result;
    // The order of the latest header click, and the selection the rows shown have now.
    result.column = view->m_sortColumn;
    QStringList keepSelectedPaths;
    // Rows already released have left an empty model, and their selection was stored at that time;
    // reading it again would lose it. Otherwise the present selection is stored, which lets
    // applyListing tell whether the user changed it while the worker was busy.
    if (refresh) {
        if (!view->m_rowsReleased)
            view->m_refreshSelection = view->m_model->selectedPaths();
        keepSelectedPaths = view->m_refreshSelection;
    }
    // Order, duplicate scan and counts of a large folder take long enough to freeze the window.
    // The future is named: a temporary in a co_await expression is not safe with this compiler.
    QFuture<ExplorerListTableModel::PreparedListing> preparing = QtConcurrent::run(
        &ExplorerListTableModel::prepare, std::move(entries), result.column, std::move(keepSelectedPaths));
    // The view is not touched after this point, so it needs no further test. Whether the result is
    // still wanted is decided by the serial in applyListing.
    result.prepared = co_await preparing;
    co_return result;
}

// Takes its own copy of the list, so the model may change its rows while the worker sorts. The
// result holds positions, not entries, and therefore fits no other list than the one passed in.
QCoro::Task<QList<int>> ExplorerListView::sortRows(QList<FileItem> entries, SortColumn column)
{
    QFuture<QList<int>> sorting = QtConcurrent::run(&ExplorerListTableModel::orderOf, std::move(entries),
                                                    std::optional<SortColumn>(column));
    co_return co_await sorting;
}

// Starts over with an empty table, unlike the refresh of a header click, which keeps the rows in
// view. The order passed in replaces the one in force; without a column the arrow disappears.
void ExplorerListView::loadListChildren(std::optional<SortColumn> sortColumn)
{
    m_sortColumn = sortColumn;
    // The column id is used as the section number here, while a click is translated by columnId.
    // The two must agree, or the arrow would stand over the wrong column.
    m_table->horizontalHeader()->setSortIndicator(sortColumn ? int(sortColumn->id) : -1,
                                                  sortColumn ? sortColumn->order : Qt::AscendingOrder);
    m_isLoading = true;
    // A refresh still under way is outdated by the new listing and returns from applyListing
    // before it could clear this flag. Left set, it would keep later header clicks from
    // refreshing.
    m_refreshing = false;
    m_rowsReleased = false;
    m_model->clearRows();
    // Makes a worker's sort of the old rows be thrown away when it finishes.
    ++m_rowsSerial;
    m_rowsListedAt.reset();
    showState();
    startListing(false);
}

void ExplorerListView::setRelistAfter(std::chrono::milliseconds span)
{
    m_relistAfter = span;
}

void ExplorerListView::startListing(bool refresh)
{
    // Counted up before the coroutine is called, which compares this number with the member.
    // Listings already running are not stopped; they find a higher number and their results are
    // dropped.
    const quint64 serial = ++m_listingSerial;
    const Clock::time_point started = Clock::now();
    // Folder and sources are handed over as they are now, so a folder change during the fetch does
    // not affect this listing.
    auto task = listEntries(this, serial, refresh, &m_context.core().folderListing(), m_currentFolder,
                            m_context.core().localRootSources());
    QCoro::connect(std::move(task), this, [this, serial, refresh, started](ListingResult result) {
        applyListing(serial, refresh, started, std::move(result));
    });
}

// Called when the reply of a refresh has arrived, before its entries are built. With 9999 entries
// the old rows stay visible until they are replaced; with 10000 they go now and the busy page
// takes their place. An outdated listing must not empty the table, hence the serial.
void ExplorerListView::releaseRowsForRefresh(quint64 serial)
{
    // A few rows stay on screen until the new ones are ready; many would be held twice.
    if (serial != m_listingSerial || m_rowsReleased || m_model->entries().size() < kReleaseRowsFrom)
        return;
    // Selection and scroll position must be read before setListing empties the model.
    m_refreshSelection = m_model->selectedPaths();
    m_releasedScroll = m_table->verticalScrollBar()->value();
    m_rowsReleased = true;
    // The selection goes with the rows and comes back by path.
    m_model->setListing(std::nullopt, {}, {}, QList<int>());
    // A sort still running on a worker was made for the rows just dropped.
    ++m_rowsSerial;
    m_isLoading = true;
    showState();
}

// Brings a finished listing on screen, or its error. Whatever is remembered about the old rows has
// to be read before the model takes the new ones, and the states set by a refresh are reset ahead
// of the error branch, so that a failed refresh does not leave them behind.
void ExplorerListView::applyListing(quint64 serial, bool refresh, Clock::time_point started, ListingResult result)
{
    // Of overlapping listings only the latest is shown.
    if (serial != m_listingSerial) {
        // Emitted for a dropped result too, so a listener hears of it whether or not it was shown.
        Q_EMIT listingFinished();
        return;
    }
    const bool released = std::exchange(m_rowsReleased, false);
    m_refreshing = false;
    // Set on success as well, where it clears an earlier error. showEmptyText and updateSummary
    // read it, so it comes before both.
    m_listingError = result.error;
    showEmptyText();
    if (result.error) {
        m_context.explorerTableServices().showTransientMessage(
            this, QStringLiteral("Failed to load data: ") + *result.error, Qt::red, kMessageMs);
        // The folder could not be listed: the panel says why instead of reading as empty.
        m_model->clearRows();
        ++m_rowsSerial;
        // Without a listing time the rows do not count as fresh, and the next header click lists
        // the folder again.
        m_rowsListedAt.reset();
        m_numFiles = 0;
        m_numFolders = 0;
        m_totalSize = 0;
        m_duplicateNames.clear();
        updateSummary();
        m_isLoading = false;
        showState();
        Q_EMIT listingFinished();
        return;
    }
    ExplorerListTableModel::PreparedListing& prepared = result.prepared;
    m_duplicateNames = std::move(prepared.duplicates);
    m_numFiles = prepared.files;
    m_numFolders = prepared.folders;
    m_totalSize = prepared.bytes;
    // Stays empty for a first load, which has no earlier selection to carry over.
    std::optional<QList<int>> kept;
    if (refresh) {
        // The selection of the rows shown moves to the same paths in the fresh listing; one
        // changed while the listing was made ready is looked up here.
        const QStringList selected = released ? m_refreshSelection : m_model->selectedPaths();
        // If the selection is the one the worker was given, its result is used as it is. If it was
        // A and B then and is A alone now, the paths are searched again here. This must happen
        // before the entries are moved into the model below.
        kept = selected == m_refreshSelection ? std::move(prepared.keptSelection)
                                              : ExplorerListTableModel::entriesWithPaths(prepared.entries, selected);
    }
    m_refreshSelection.clear();
    QScrollBar* scroll = m_table->verticalScrollBar();
    // Read before the rows are replaced. After a release the table is empty and its bar no longer
    // knows the position, so the stored one is used.
    const int scrolled = released ? m_releasedScroll : scroll->value();
    m_model->setListing(ExplorerListTableModel::topRow(m_currentFolder, m_currentRemoteItem.path),
                        std::move(prepared.entries), std::move(prepared.order), std::move(kept));
    ++m_rowsSerial;
    // The age counts from the request, not from the answer: a change made on the remote during a
    // slow listing may be absent from it.
    m_rowsListedAt = started;
    m_table->fitColumns();
    updateSummary();
    m_isLoading = false;
    showState();
    if (refresh) {
        // The rows are laid out now, so that the scroll range holds them.
        m_table->doItemsLayout();
        // The scroll bar limits the value to its range, so a listing that became shorter ends up
        // at its last rows.
        scroll->setValue(scrolled);
    }
    // A header click after the entries were put in order.
    if (m_sortColumn && result.column != m_sortColumn)
        sortHeldRows();
    Q_EMIT listingFinished();
}

// Fills the plate for both of its uses, an empty folder and a failed listing. It runs again on a
// change of theme or language; showState alone decides whether the plate is visible.
void ExplorerListView::showEmptyText()
{
    // A light grey plate in the light theme, the dialogs' grey in the dark one; the error
    // in red that stands out from either.
    const AppTheme theme = AppTheme::current();
    const QColor plate = theme.isDark() ? theme.surface : QColor(0xEE, 0xEE, 0xEE);
    const QColor text = m_listingError ? readableOn(QColor(0xC6, 0x28, 0x28), plate) : theme.onSurface;
    m_emptyLabel->setText(m_listingError ? QStringLiteral("Failed to load data: ") + *m_listingError
                                         : AppLocalizations::of().noFilesFound());
    m_emptyLabel->setStyleSheet(QStringLiteral("QLabel { background: %1; color: %2; }").arg(plate.name(), text.name()));
}

void ExplorerListView::showState()
{
    // Loading goes before the row count, since the model is empty then and the folder would read
    // as having no files. The top row counts as a row, so an empty folder that has one still shows
    // the table.
    if (m_isLoading)
        m_stack->setCurrentIndex(0);
    else if (m_model->rowCount() == 0)
        m_stack->setCurrentIndex(1);
    else
        m_stack->setCurrentIndex(2);
}

QString ExplorerListView::summaryText() const
{
    const AppLocalizations& l10n = AppLocalizations::of();
    return l10n.nFiles(m_numFiles) + QStringLiteral(", ") + l10n.nFolders(m_numFolders) + QStringLiteral(", ")
        + l10n.totalFileSize() + QStringLiteral(": ") + FileSizeFormatter::readableFileSize(double(m_totalSize));
}

void ExplorerListView::updateSummary()
{
    // A folder that could not be listed has no counts to give.
    m_summary->setText(m_listingError ? QString() : summaryText());
    // Follows the list of duplicates, which therefore has to be updated or cleared before this is
    // called.
    m_duplicatesButton->setVisible(!m_duplicateNames.isEmpty());
}

bool ExplorerListView::rowsAreFresh() const
{
    // With a span of 5000 ms, rows requested 3000 ms ago are fresh and a header click just sorts
    // them; at exactly 5000 ms they are not, and it also lists again. Rows without a listing time
    // are not fresh.
    return m_rowsListedAt && Clock::now() - *m_rowsListedAt < m_relistAfter;
}

// QHeaderView moves its own arrow on a click before this is called, so each path sets the arrow
// again from m_sortColumn.
void ExplorerListView::onHeaderClicked(int section)
{
    QHeaderView* header = m_table->horizontalHeader();
    if (m_isLoading) {
        // No rows to sort; the indicator stays with the order shown.
        header->setSortIndicator(m_sortColumn ? int(m_sortColumn->id) : -1,
                                 m_sortColumn ? m_sortColumn->order : Qt::AscendingOrder);
        return;
    }
    const ColumnId id = ExplorerListTableModel::columnId(section);
    // A first click on a column sorts ascending, a second descending, a third ascending again;
    // changing to another column starts at ascending. No click leads back to the unsorted order.
    SortColumn column{id, Qt::AscendingOrder};
    if (m_sortColumn && m_sortColumn->id == id)
        column.order = m_sortColumn->order == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder;
    m_sortColumn = column;
    header->setSortIndicator(section, column.order);
    // The rows held are sorted at once. A fresh listing of the folder follows behind them,
    // unless one is under way already (it takes this order when it arrives) or the rows are
    // only seconds old.
    sortHeldRows();
    if (!m_refreshing && !rowsAreFresh()) {
        m_refreshing = true;
        startListing(true);
    }
}

// Expects m_sortColumn to be set, as the worker path dereferences it; onHeaderClicked sets it and
// applyListing tests it before calling.
void ExplorerListView::sortHeldRows()
{
    // Counted up for a sort done at once as well, so that an older one still on a worker cannot
    // overwrite it.
    const quint64 sortSerial = ++m_sortSerial;
    // Keeps the scroll position and not the row: after sorting, other entries stand at the same
    // place in the view.
    const auto apply = [this](QList<int> order) {
        QScrollBar* scroll = m_table->verticalScrollBar();
        const int scrolled = scroll->value();
        m_model->setOrder(std::move(order));
        scroll->setValue(scrolled);
    };
    // A few rows are sorted here and now; many on a worker thread.
    if (m_model->entries().size() < kSortOnWorkerFrom) {
        apply(ExplorerListTableModel::orderOf(m_model->entries(), m_sortColumn));
        return;
    }
    // The order is a list of positions in the present rows. Applied to rows that replaced them it
    // would mix up entries or point past the end. Skipping it loses nothing in a refresh, whose
    // result is checked against the latest column by applyListing.
    const quint64 rows = m_rowsSerial;
    auto task = sortRows(m_model->entries(), *m_sortColumn);
    QCoro::connect(std::move(task), this, [this, sortSerial, rows, apply](QList<int> order) {
        // A later click sorts again; other rows were shown meanwhile.
        if (sortSerial == m_sortSerial && rows == m_rowsSerial)
            apply(std::move(order));
    });
}

bool ExplorerListView::isTabSelected() const
{
    // Without a panel of this index the tab counts as not selected.
    const ExplorerPanelView* panel = m_context.explorerSession().panel(m_panelIndex);
    return panel && panel->selectedIndex() == m_tabIndex;
}

// ---- Opening rows and selection -------------------------------------------------------------

void ExplorerListView::onDataRowDoubleTap(int row)
{
    if (row < 0 || row >= m_model->rowCount())
        return;
    // A copy, because the folder callback may lead to a new listing of this view, which clears the
    // rows while the item is still in use.
    const FileItem item = m_model->row(row);
    if (item.isDir) {
        // Set before the callback, so that code called from it already sees the new folder.
        m_currentFolder = item;
        if (m_input->callbacks().onFolderSelected)
            m_input->callbacks().onFolderSelected(item);
        return;
    }
    // The download is made by the machine rclone runs on. When that is another one, the files
    // would not arrive here, so a warning is shown instead.
    if (!m_context.explorerTableServices().rcloneHostIsThisMachine()) {
        showMessageDialog(AppLocalizations::of().warning(), localTransfersText());
        return;
    }
    m_context.core().fileOperations().downloadFilesLocalRclone(viewHandle(this), QList<FileItem>{item});
}

// The modifiers are tested in order: Ctrl wins over Shift, so both together toggle the row. The
// ".." row opens the parent whatever key is held.
void ExplorerListView::onDataRowSingleTap(int row, Qt::KeyboardModifiers modifiers)
{
    if (row < 0 || row >= m_model->rowCount())
        return;
    const FileItem& item = m_model->row(row);
    if (item.isDir && item.name == QLatin1String("..")) {
        FileItem parent = item;
        // The row is named "..", which would not do as the name of the folder shown; the name is
        // taken from the path.
        parent.name = remotepath::lastPathElement(item.path());
        m_currentFolder = parent;
        if (m_input->callbacks().onFolderSelected)
            m_input->callbacks().onFolderSelected(parent);
        return;
    }
    if (item.name == QLatin1String("."))
        return;
    if (modifiers.testFlag(Qt::ControlModifier)) {
        m_model->toggle(row);
        return;
    }
    if (modifiers.testFlag(Qt::ShiftModifier)) {
        selectRangeTo(row);
        return;
    }
    // A plain click on the one selected row takes the selection away. With several selected, the
    // same click reduces the selection to that row.
    if (m_model->selectedCount() == 1 && m_model->isSelected(row)) {
        m_model->clearSelection();
        return;
    }
    m_model->selectRows({row});
    // Set by a plain click but not by Ctrl or Shift, so ranges keep starting from the last row
    // clicked plainly.
    m_anchorIndex = row;
}

// Selects from the anchor to the row in either direction and leaves the anchor in place: with the
// anchor at 4, Shift on row 7 gives 4 to 7, then Shift on row 2 gives 2 to 4. Before there is an
// anchor it does nothing. The anchor may date from an earlier listing: 40 in a table of 10 rows
// becomes 9.
void ExplorerListView::selectRangeTo(int row)
{
    if (!m_anchorIndex)
        return;
    // An anchor beyond the rows of this listing counts as the last row.
    const int anchor = std::min(*m_anchorIndex, m_model->rowCount() - 1);
    QList<int> rows;
    for (int i = std::min(anchor, row); i <= std::max(anchor, row); ++i)
        rows.append(i);
    m_model->selectRows(rows);
}

void ExplorerListView::openIndex(const QModelIndex& index)
{
    // An invalid index has row -1 and is turned away by the test below.
    const int row = index.row();
    if (row < 0 || row >= m_model->rowCount())
        return;
    // ".." opens the parent as its click does; "." is the shown folder itself.
    if (m_model->isTopRow(row))
        onDataRowSingleTap(row);
    else
        onDataRowDoubleTap(row);
}

// Differs from a click in two ways: moving onto ".." does not open the parent, and a row that is
// already the single selection stays selected.
void ExplorerListView::currentMovedByKey(const QModelIndex& index, Qt::KeyboardModifiers modifiers)
{
    const int row = index.row();
    if (row < 0 || row >= m_model->rowCount() || modifiers.testFlag(Qt::ControlModifier))
        return;  // Ctrl moves the current row alone
    if (modifiers.testFlag(Qt::ShiftModifier)) {
        selectRangeTo(row);
        return;
    }
    // The row under the cursor becomes the selection and the anchor, as its click makes it.
    m_model->selectRows({row});
    m_anchorIndex = row;
}

ChosenItems ExplorerListView::keyItems() const
{
    return m_model->chosenItems();
}

FileItem ExplorerListView::keyPasteTarget() const
{
    // A selected folder receives the paste, otherwise the folder shown. With several rows selected
    // the first one alone decides.
    const std::optional<FileItem> first = m_model->firstSelected();
    return first && first->isDir ? *first : m_currentFolder;
}

std::optional<FileItem> ExplorerListView::keyRenameTarget() const
{
    // A name can be given to one entry at a time, so several selected rows yield no target.
    if (m_model->selectedCount() == 1)
        return m_model->firstSelected();
    return std::nullopt;
}

void ExplorerListView::menuPasted()
{
    m_model->clearSelection();
}

void ExplorerListView::onCheckBoxPressed(int row)
{
    if (m_model->isTopRow(row)) {
        const Qt::CheckState state = m_model->headerCheckState();
        // The box of the top row stands for the whole list. It selects everything when nothing is
        // checked; a partly checked state clears the selection, as a full one does.
        const bool selectAll = state == Qt::Unchecked;
        appLogDebug(QStringLiteral("onChanged: ") + (selectAll ? QStringLiteral("true") : QStringLiteral("false")));
        if (!selectAll) {
            m_model->clearSelection();
            return;
        }
        m_model->selectAll();
        return;
    }
    m_model->toggle(row);
}

// ---- Context menu ----------------------------------------------------------------------------

void ExplorerListView::armEmptyAreaMenu(const QPoint& globalPos)
{
    m_emptyMenuPos = globalPos;
    // Starting a running timer begins its delay anew, so of two calls within 400 ms a single menu
    // results, at the later position.
    m_emptyMenuTimer->start();
}

QMenu* ExplorerListView::showPopupMenu(const QPoint& globalPos, std::optional<int> row)
{
    // A row outside the table is treated like the empty area.
    if (row && (*row < 0 || *row >= m_model->rowCount()))
        row.reset();
    const AppLocalizations& l10n = AppLocalizations::of();
    const qsizetype n = m_model->selectedCount();
    const bool hasRow = row.has_value();
    const bool local = remotepath::isLocalFs(m_currentFolder.remote());
    const QString count = QString::number(n);

    // What the entries act on: the selection when there is one, else the row.
    ExplorerInputController::MenuTarget target;
    if (row)
        target.item = m_model->row(*row);
    // The selection goes before the row under the pointer: with A and B selected and the menu
    // opened on C, the items are A and B while target.item remains C. With neither, the list is
    // empty.
    target.items = n > 0 ? m_model->chosenItems()
        : target.item    ? ChosenItems(QList<FileItem>{*target.item})
                         : ChosenItems();
    target.folder = m_currentFolder;
    QMenu* menu = m_input->createMenu();
    auto add = [&](MenuAction action, const QString& title) { m_input->addMenuEntry(menu, action, title, target); };
    auto addTransfer = [&](MenuAction action, const QString& title) {
        m_input->addTransferEntry(menu, action, title, target);
    };
    if ((hasRow || n > 0) && !local)
        addTransfer(MenuAction::download, l10n.download());
    if (!local)
        addTransfer(MenuAction::upload, l10n.upload());
    if (hasRow || n > 0) {
        // A count of 0 occurs here too, when the menu is opened on a row with nothing selected; it
        // gets the same singular title as 1.
        add(MenuAction::cut, n <= 1 ? l10n.cut() : l10n.cutMultipleItems(count));
        add(MenuAction::copy, n <= 1 ? l10n.copy() : l10n.copyMultipleItems(count));
    }
    if (m_context.core().clipboard().hasItems())
        add(MenuAction::paste, l10n.pasteMultipleItems(QString::number(m_context.core().clipboard().items.size())));
    if (hasRow || n > 0)
        add(MenuAction::deleteItem, n <= 1 ? l10n.delete_() : l10n.deleteMultipleItems(count));
    if (hasRow || n == 1)
        add(MenuAction::rename, l10n.rename());
    add(MenuAction::newFolder, l10n.newFolder());
    if (local && hasRow)
        add(MenuAction::openInExplorer, QStringLiteral("Open in Explorer"));
    // Depends on the row under the pointer, not on the selection.
    if (target.item && target.item->isDir)
        add(MenuAction::getSize, l10n.getSize());
    // Without a row there is nothing to link, so the entry is left out there.
    if (hasRow && !m_rootItems.isEmpty() && m_rootItems.first().getFeature().value_or(false))
        add(MenuAction::publicLink, l10n.getPublicLink());
    add(MenuAction::reload, l10n.reload());
    // popup returns while the menu is still open, so the caller gets a live menu and the chosen
    // action runs later.
    menu->popup(globalPos);
    return menu;
}

// ---- Frame ---------------------------------------------------------------------------------

void ExplorerListView::paintBorder(const QString& state)
{
    // The caller names the state, and a theme change passes the controller's current one, so a
    // border marked at that moment keeps its meaning in the new colours. The selector keeps the
    // border off the widgets inside the frame.
    const QString color = ExplorerInputController::borderColor(state);
    m_fileList->setStyleSheet(QStringLiteral("#explorerFileList { border: 2px solid %1; background: %2; }")
                                  .arg(color, AppTheme::current().surfaceBright.name()));
}

// ---- Duplicate names -------------------------------------------------------------------------

void ExplorerListView::showDuplicateNameDialog(const QList<FileItem>& duplicates)
{
    // The names are copied into the list widget, so the dialog does not depend on the caller's
    // list after it has opened.
    const AppLocalizations& l10n = AppLocalizations::of();
    auto* content = new QWidget;
    content->setFixedSize(600, 300);
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* message = new QLabel(l10n.duplicateNamesFoundMessage());
    message->setWordWrap(true);
    layout->addWidget(message);
    layout->addSpacing(15);
    auto* names = new QListWidget;
    names->setObjectName(QStringLiteral("duplicateNamesList"));
    names->setStyleSheet(QStringLiteral("QListWidget { border: 1px solid grey; border-radius: 4px; padding: 8px; }"));
    for (const FileItem& item : duplicates)
        names->addItem(item.name);
    layout->addWidget(names, 1);
    layout->addSpacing(10);
    auto* ask = new QLabel(l10n.duplicateNamesAskToRename());
    ask->setWordWrap(true);
    layout->addWidget(ask);

    auto* cancel = new QPushButton(l10n.cancel());
    cancel->setObjectName(QStringLiteral("duplicateNamesCancel"));
    cancel->setFlat(true);
    auto* rename = new QPushButton(l10n.rename());
    rename->setObjectName(QStringLiteral("duplicateNamesRename"));
    rename->setFlat(true);
    const QString title = m_inputFolder.remote().value_or(QString()) + QStringLiteral(": ") + l10n.duplicateNamesFound();
    auto* dialog = new CustomDialog(title, content, {cancel, rename}, 25, this);
    dialog->setObjectName(QStringLiteral("duplicateNamesDialog"));
    // The dialog deletes itself when it is closed by either button, so nothing may use it after
    // that.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setModal(true);
    connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    connect(rename, &QPushButton::clicked, this, [this, dialog] {
        // Remembered because the user may move to another folder while the renaming runs; the
        // listing is repeated only if this folder is still the one shown.
        const QString path = m_currentFolder.path();
        dialog->accept();
        auto task = API::dedupeWithCoreCommand(m_currentFolder.remote().value_or(QString()), path);
        QCoro::connect(std::move(task), this, [this, path](const CommandOutcome& outcome) {
            const AppLocalizations& texts = AppLocalizations::of();
            if (outcome.error)
                m_context.explorerTableServices().showTransientMessage(
                    this, texts.renameDuplicatesFailed(*outcome.error), Qt::red, kMessageMs);
            else
                m_context.explorerTableServices().showTransientMessage(this, texts.renameDuplicatesDone(),
                                                                       QColor(0xFF, 0x98, 0x00), kMessageMs);
            // A run that failed part of the way may have renamed some names already.
            if (m_currentFolder.path() == path)
                loadListChildren();
        });
    });
    // Returns at once; the answer arrives through the button connections above.
    dialog->open();
}
