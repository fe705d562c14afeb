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

namespace {

constexpr int kEmptyMenuDelayMs = 400;
constexpr int kMessageMs = 5000;

QString localTransfersText()
{
    return AppLocalizations::of().localTransfersNeedThisMachine();
}

} // namespace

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
    loadListChildren();
}

ExplorerListView::~ExplorerListView()
{
    // The controller goes first: it answers events through this view, which is being taken down.
    delete m_input;
}

void ExplorerListView::buildUi()
{
    m_stack = new QStackedLayout(this);
    m_stack->setContentsMargins(0, 0, 0, 0);

    m_spinner = new QProgressBar;
    m_spinner->setObjectName(QStringLiteral("explorerListSpinner"));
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
    m_emptyLabel->setTextFormat(Qt::PlainText);
    m_emptyLabel->setWordWrap(true);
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
    m_table->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    connect(m_table->horizontalHeader(), &QHeaderView::sectionClicked, this, &ExplorerListView::onHeaderClicked);
    listLayout->addWidget(m_table, 1);

    auto* summaryRow = new QFrame;
    summaryRow->setObjectName(QStringLiteral("explorerListSummaryRow"));
    summaryRow->setFixedHeight(40);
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
    connect(m_duplicatesButton, &QPushButton::clicked, this, [this] { showDuplicateNameDialog(m_duplicateNames); });
    summaryLayout->addWidget(m_summary, 1);
    summaryLayout->addWidget(m_duplicatesButton);
    listLayout->addWidget(summaryRow);

    m_stack->addWidget(spinnerPage);
    m_stack->addWidget(m_emptyLabel);
    m_stack->addWidget(m_fileList);

    m_emptyMenuTimer = new QTimer(this);
    m_emptyMenuTimer->setSingleShot(true);
    m_emptyMenuTimer->setInterval(kEmptyMenuDelayMs);
    connect(m_emptyMenuTimer, &QTimer::timeout, this, [this] { showPopupMenu(m_emptyMenuPos, std::nullopt); });
}

// ---- Inputs and listing ------------------------------------------------------------------

void ExplorerListView::setSelectedFolder(const FileItem& folder, const RemoteItem& remoteItem)
{
    const bool same = m_inputRemoteItem == remoteItem && m_inputFolder.path == folder.path;
    m_inputRemoteItem = remoteItem;
    m_inputFolder = folder;
    m_currentRemoteItem = remoteItem;
    if (same)
        return;
    m_currentFolder = folder;
    m_model->clearSelection();
    loadListChildren();
}

void ExplorerListView::reloadRequired(const QString& path)
{
    m_currentFolder.path = path;
    m_model->clearSelection();
    loadListChildren();
}

void ExplorerListView::setLoading()
{
    m_isLoading = true;
    showState();
}

QCoro::Task<ExplorerListView::ListingResult> ExplorerListView::listEntries(QPointer<const QObject> view,
                                                                         FolderListing* listing, FileItem folder,
                                                                         localroots::Sources sources,
                                                                         std::optional<SortColumn> sortColumn,
                                                                         QStringList keepSelectedPaths)
{
    ListingResult result;
    QList<FileItem> entries;
    try {
        auto listed = listing->fetchChildFileItems(folder, false);
        entries = co_await std::move(listed);
        if (!view)
            co_return result;
        localroots::injectLocalCloudFolders(entries, folder, sources);
    } catch (const std::exception& error) {
        result.error = QString::fromUtf8(error.what());
        co_return result;
    } catch (...) {
        result.error = QStringLiteral("unknown error");
        co_return result;
    }
    // Order, duplicate scan and counts of a large folder take long enough to freeze the window.
    // The future is named: a temporary in a co_await expression is not safe with this compiler.
    QFuture<ExplorerListTableModel::PreparedListing> preparing =
        QtConcurrent::run(&ExplorerListTableModel::prepare, std::move(entries), sortColumn, std::move(keepSelectedPaths));
    result.prepared = co_await preparing;
    co_return result;
}

QCoro::Task<QList<int>> ExplorerListView::sortRows(QList<FileItem> entries, SortColumn column)
{
    QFuture<QList<int>> sorting = QtConcurrent::run(&ExplorerListTableModel::orderOf, std::move(entries),
                                                    std::optional<SortColumn>(column));
    co_return co_await sorting;
}

void ExplorerListView::loadListChildren(std::optional<SortColumn> sortColumn)
{
    m_isLoading = true;
    m_refreshing = false;
    m_model->clearRows();
    showState();
    startListing(sortColumn, false);
}

void ExplorerListView::startListing(std::optional<SortColumn> sortColumn, bool refresh)
{
    const quint64 serial = ++m_listingSerial;
    m_refreshSelection = refresh ? m_model->selectedPaths() : QStringList();
    auto task = listEntries(this, &m_context.core().folderListing(), m_currentFolder, m_context.core().localRootSources(),
                            sortColumn, m_refreshSelection);
    QCoro::connect(std::move(task), this, [this, serial, refresh](ListingResult result) {
        applyListing(serial, refresh, std::move(result));
    });
}

void ExplorerListView::applyListing(quint64 serial, bool refresh, ListingResult result)
{
    // Of overlapping listings only the latest is shown.
    if (serial != m_listingSerial) {
        Q_EMIT listingFinished();
        return;
    }
    m_refreshing = false;
    m_listingError = result.error;
    showEmptyText();
    if (result.error) {
        m_context.explorerTableServices().showTransientMessage(
            this, QStringLiteral("Failed to load data: ") + *result.error, Qt::red, kMessageMs);
        // The folder could not be listed: the panel says why instead of reading as empty.
        m_model->clearRows();
        m_numFiles = 0;
        m_numFolders = 0;
        m_totalSize = 0;
        m_duplicateNames.clear();
        updateSummary();
    } else {
        ExplorerListTableModel::PreparedListing& prepared = result.prepared;
        m_duplicateNames = std::move(prepared.duplicates);
        m_numFiles = prepared.files;
        m_numFolders = prepared.folders;
        m_totalSize = prepared.bytes;
        std::optional<QList<int>> kept;
        if (refresh) {
            // The selection of the rows shown moves to the same paths in the fresh listing;
            // one changed while the listing ran is looked up here.
            const QStringList selected = m_model->selectedPaths();
            kept = selected == m_refreshSelection
                ? std::move(prepared.keptSelection)
                : ExplorerListTableModel::entriesWithPaths(prepared.entries, selected);
        }
        m_refreshSelection.clear();
        QScrollBar* scroll = m_table->verticalScrollBar();
        const int scrolled = scroll->value();
        m_model->setListing(ExplorerListTableModel::topRow(m_currentFolder, m_currentRemoteItem.path),
                            std::move(prepared.entries), std::move(prepared.order), std::move(kept));
        if (refresh)
            scroll->setValue(scrolled);
        m_table->fitColumns();
        updateSummary();
    }
    m_isLoading = false;
    showState();
    Q_EMIT listingFinished();
}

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
    m_duplicatesButton->setVisible(!m_duplicateNames.isEmpty());
}

void ExplorerListView::onHeaderClicked(int section)
{
    QHeaderView* header = m_table->horizontalHeader();
    if (m_isLoading || m_refreshing) {
        header->setSortIndicator(m_sortColumn ? int(m_sortColumn->id) : -1,
                                 m_sortColumn ? m_sortColumn->order : Qt::AscendingOrder);
        return;
    }
    const ColumnId id = ExplorerListTableModel::columnId(section);
    SortColumn column{id, Qt::AscendingOrder};
    if (m_sortColumn && m_sortColumn->id == id)
        column.order = m_sortColumn->order == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder;
    m_sortColumn = column;
    header->setSortIndicator(section, column.order);
    // The rows held are sorted at once; a fresh listing of the folder follows behind them.
    m_refreshing = true;
    const quint64 serial = ++m_listingSerial;
    auto task = sortRows(m_model->entries(), column);
    QCoro::connect(std::move(task), this, [this, serial, column](QList<int> order) {
        if (serial != m_listingSerial)
            return;  // another listing replaced the rows meanwhile
        QScrollBar* scroll = m_table->verticalScrollBar();
        const int scrolled = scroll->value();
        m_model->setOrder(std::move(order));
        scroll->setValue(scrolled);
        startListing(column, true);
    });
}

bool ExplorerListView::isTabSelected() const
{
    const ExplorerPanelView* panel = m_context.explorerSession().panel(m_panelIndex);
    return panel && panel->selectedIndex() == m_tabIndex;
}

// ---- Opening rows and selection -------------------------------------------------------------

void ExplorerListView::onDataRowDoubleTap(int row)
{
    if (row < 0 || row >= m_model->rowCount())
        return;
    const FileItem item = m_model->row(row);
    if (item.isDir) {
        m_currentFolder = item;
        if (m_input->callbacks().onFolderSelected)
            m_input->callbacks().onFolderSelected(item);
        return;
    }
    if (!m_context.explorerTableServices().rcloneHostIsThisMachine()) {
        showMessageDialog(AppLocalizations::of().warning(), localTransfersText());
        return;
    }
    m_context.core().fileOperations().downloadFilesLocalRclone(viewHandle(this), QList<FileItem>{item});
}

void ExplorerListView::onDataRowSingleTap(int row, Qt::KeyboardModifiers modifiers)
{
    if (row < 0 || row >= m_model->rowCount())
        return;
    const FileItem& item = m_model->row(row);
    if (item.isDir && item.name == QLatin1String("..")) {
        FileItem parent = item;
        parent.name = remotepath::lastPathElement(item.path);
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
    if (m_model->selectedCount() == 1 && m_model->isSelected(row)) {
        m_model->clearSelection();
        return;
    }
    m_model->selectRows({row});
    m_anchorIndex = row;
}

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
    const int row = index.row();
    if (row < 0 || row >= m_model->rowCount())
        return;
    // ".." opens the parent as its click does; "." is the shown folder itself.
    if (m_model->isTopRow(row))
        onDataRowSingleTap(row);
    else
        onDataRowDoubleTap(row);
}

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

QList<FileItem> ExplorerListView::keyItems() const
{
    return m_model->selectedItems();
}

FileItem ExplorerListView::keyPasteTarget() const
{
    const QList<FileItem> selection = m_model->selectedItems();
    return !selection.isEmpty() && selection.first().isDir ? selection.first() : m_currentFolder;
}

std::optional<FileItem> ExplorerListView::keyRenameTarget() const
{
    const QList<FileItem> selection = m_model->selectedItems();
    if (selection.size() == 1)
        return selection.first();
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
    m_emptyMenuTimer->start();
}

QMenu* ExplorerListView::showPopupMenu(const QPoint& globalPos, std::optional<int> row)
{
    if (row && (*row < 0 || *row >= m_model->rowCount()))
        row.reset();
    const AppLocalizations& l10n = AppLocalizations::of();
    const qsizetype n = m_model->selectedCount();
    const bool hasRow = row.has_value();
    const bool local = remotepath::isLocalFs(m_currentFolder.remote);
    const QString count = QString::number(n);

    // What the entries act on: the selection when there is one, else the row.
    ExplorerInputController::MenuTarget target;
    const QList<FileItem> selection = m_model->selectedItems();
    if (row)
        target.item = m_model->row(*row);
    target.items = !selection.isEmpty() ? selection : target.item ? QList<FileItem>{*target.item} : QList<FileItem>();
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
    if (target.item && target.item->isDir)
        add(MenuAction::getSize, l10n.getSize());
    // Without a row there is nothing to link, so the entry is left out there.
    if (hasRow && !m_rootItems.isEmpty() && m_rootItems.first().getFeature().value_or(false))
        add(MenuAction::publicLink, l10n.getPublicLink());
    add(MenuAction::reload, l10n.reload());
    menu->popup(globalPos);
    return menu;
}

// ---- Frame ---------------------------------------------------------------------------------

void ExplorerListView::paintBorder(const QString& state)
{
    const QString color = ExplorerInputController::borderColor(state);
    m_fileList->setStyleSheet(QStringLiteral("#explorerFileList { border: 2px solid %1; background: %2; }")
                                  .arg(color, AppTheme::current().surfaceBright.name()));
}

// ---- Presses, band and drags// ---- Presses, band and drags -----------------------------------------------------------------

bool ExplorerListView::onCheckBox(int row, int column, const QPoint& viewportPos) const
{
    if (row < 0 || column != ExplorerListTableModel::NameColumn)
        return false;
    const QRect cell = m_table->visualRect(m_model->index(row, column));
    return ExplorerNameCellDelegate::checkBoxRect(cell).adjusted(-3, -3, 3, 3).contains(viewportPos);
}

bool ExplorerListView::onName(int row, int column, const QPoint& viewportPos) const
{
    if (row < 0 || column != ExplorerListTableModel::NameColumn || m_model->isTopRow(row))
        return false;
    const QRect cell = m_table->visualRect(m_model->index(row, column));
    return ExplorerNameCellDelegate::nameRect(cell, m_model->row(row).name, m_table->fontMetrics())
        .contains(viewportPos);
}

void ExplorerListView::pressOnTableArea(const QPoint& viewportPos, Qt::KeyboardModifiers modifiers)
{
    m_primaryDown = true;
    if (modifiers.testFlag(Qt::ControlModifier) || !m_rowHeight)
        return;
    // y is measured in the viewport, below the header.
    const int row = m_table->rowAt(viewportPos.y());
    if (row >= 0 && !m_model->isTopRow(row))
        return;  // the row's own click follows
    m_model->clearSelection();
}

bool ExplorerListView::headerMouseEvent(QEvent* event)
{
    auto* mouse = static_cast<QMouseEvent*>(event);
    if (event->type() == QEvent::MouseButtonPress) {
        m_input->setPointerInside(true);
        if (mouse->button() == Qt::RightButton) {
            armEmptyAreaMenu(mouse->globalPosition().toPoint());
        } else if (mouse->button() == Qt::LeftButton) {
            m_primaryDown = true;
            if (!mouse->modifiers().testFlag(Qt::ControlModifier) && m_rowHeight)
                m_model->clearSelection();
        }
    } else if (event->type() == QEvent::MouseButtonRelease) {
        m_primaryDown = false;
    }
    return false;  // the header still sorts
}

bool ExplorerListView::viewportMouseEvent(QEvent* event)
{
    auto* mouse = static_cast<QMouseEvent*>(event);
    const QPoint pos = mouse->position().toPoint();
    const int row = m_table->rowAt(pos.y());
    const int column = m_table->columnAt(pos.x());
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        if (mouse->button() == Qt::RightButton) {
            m_rightPressRow = row;
            armEmptyAreaMenu(mouse->globalPosition().toPoint());
            return true;
        }
        if (mouse->button() != Qt::LeftButton)
            return true;
        m_pressPos = pos;
        m_pressRow = row;
        m_pressGeneration = m_model->generation();
        // The keys go on from the pressed row.
        if (row >= 0)
            m_table->selectionModel()->setCurrentIndex(m_model->index(row, 0), QItemSelectionModel::NoUpdate);
        if (onCheckBox(row, column, pos)) {
            m_pressKind = PressKind::checkBox;
            m_primaryDown = true;
            onCheckBoxPressed(row);
            return true;
        }
        pressOnTableArea(pos, mouse->modifiers());
        m_pressKind = onName(row, column, pos) ? PressKind::name : PressKind::area;
        return true;
    case QEvent::MouseMove:
        if (!(mouse->buttons() & Qt::LeftButton) || !m_primaryDown)
            return true;
        if (m_bandActive) {
            updateBand(pos);
            return true;
        }
        if ((pos - m_pressPos).manhattanLength() < QApplication::startDragDistance())
            return true;
        if (m_pressKind == PressKind::name && m_pressGeneration == m_model->generation()) {
            m_pressKind = PressKind::none;
            m_primaryDown = false;
            startRowDrag(m_pressRow);
        } else if (m_pressKind == PressKind::area) {
            m_pressKind = PressKind::none;
            m_bandActive = true;
            m_bandStart = m_pressPos;
            m_model->clearSelection();
            updateBand(pos);
        }
        return true;
    case QEvent::MouseButtonRelease:
        if (mouse->button() == Qt::RightButton) {
            if (row >= 0 && row == m_rightPressRow) {
                // The row's secondary tap: no empty-area menu; ".." and "." have none at all.
                m_emptyMenuTimer->stop();
                if (!m_model->isTopRow(row))
                    showPopupMenu(mouse->globalPosition().toPoint(), row);
            }
            m_rightPressRow = -1;
            return true;
        }
        if (mouse->button() != Qt::LeftButton)
            return true;
        m_primaryDown = false;
        if (m_bandActive) {
            m_bandActive = false;
            m_table->setBand(std::nullopt);
        } else if ((m_pressKind == PressKind::name || m_pressKind == PressKind::area) && m_pressRow >= 0
                   && m_pressRow == row && m_pressGeneration == m_model->generation()) {
            onDataRowSingleTap(row, mouse->modifiers());
        }
        m_pressKind = PressKind::none;
        return true;
    case QEvent::MouseButtonDblClick:
        if (mouse->button() != Qt::LeftButton)
            return true;
        m_primaryDown = true;
        m_pressKind = PressKind::none;
        if (onCheckBox(row, column, pos)) {
            m_pressKind = PressKind::checkBox;
            onCheckBoxPressed(row);
        } else if (row >= 0 && row == m_pressRow && m_pressGeneration == m_model->generation()) {
            onDataRowDoubleTap(row);
        }
        return true;
    default: return false;
    }
}

void ExplorerListView::updateBand(const QPoint& viewportPos)
{
    m_bandCurrent = viewportPos;
    m_table->setBand(DragSelectionPainter(m_bandStart, m_bandCurrent, AppTheme::current().primary));
    if (m_model->rowCount() > 1) {
        const QRect second = m_table->visualRect(m_model->index(1, ExplorerListTableModel::NameColumn));
        if (second.isValid() && second.intersects(m_table->viewport()->rect()))
            m_rowHeight = second.height();
    }
    if (!m_rowHeight || m_model->rowCount() == 0)
        return;
    const QRect band = QRect(m_bandStart, m_bandCurrent).normalized();
    QList<int> rows;
    const int tableWidth = m_table->horizontalHeader()->length() - m_table->horizontalScrollBar()->value();
    if (band.right() >= 0 && band.left() <= tableWidth) {
        const int last = m_model->rowCount() - 1;
        int first = m_table->rowAt(std::max(band.top(), 0));
        if (first < 0)
            first = band.top() < 0 ? m_table->rowAt(0) : last + 1;
        int end = m_table->rowAt(std::min(band.bottom(), m_table->viewport()->height() - 1));
        if (end < 0)
            end = last;
        for (int i = std::max(first, 0); i <= end && i <= last; ++i) {
            if (!m_model->isTopRow(i))
                rows.append(i);
        }
    }
    m_model->selectRows(rows);
}

QList<FileItem> ExplorerListView::dragItemsForRow(int row) const
{
    const QList<FileItem> selection = m_model->selectedItems();
    if (!selection.isEmpty())
        return selection;
    if (row < 0 || row >= m_model->rowCount())
        return {};
    return {m_model->row(row)};
}

void ExplorerListView::startRowDrag(int row)
{
    if (row < 0 || row >= m_model->rowCount() || m_model->isTopRow(row))
        return;
    m_input->startDrag(dragItemsForRow(row), m_model->row(row), m_currentFolder);
}

std::optional<FileItem> ExplorerListView::dropTargetAt(const QPoint& viewportPos) const
{
    const int row = m_table->rowAt(viewportPos.y());
    const int column = m_table->columnAt(viewportPos.x());
    if (row >= 0 && column == ExplorerListTableModel::NameColumn)
        return m_model->row(row);
    return m_currentFolder;
}

bool ExplorerListView::otherDragEvent(QEvent* event)
{
    // Files from the desktop go into the shown folder of the selected tab.
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        auto* drag = static_cast<QDragMoveEvent*>(event);
        if (drag->mimeData()->hasUrls() && isTabSelected()) {
            m_input->setDropHover(true);
            drag->setDropAction(Qt::CopyAction);
            drag->accept();
        } else {
            drag->ignore();
        }
        return true;
    }
    case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        if (drop->mimeData()->hasUrls() && isTabSelected()) {
            drop->setDropAction(Qt::CopyAction);
            drop->accept();
            dropDesktopFiles(drop->mimeData());
        } else {
            m_input->clearDropHover();
            drop->ignore();
        }
        return true;
    }
    default: return false;
    }
}

QList<FileItem> ExplorerListView::itemsFromDesktopFiles(const QStringList& localPaths, const FileItem& selectedFolder)
{
    QList<FileItem> items;
    for (const QString& localPath : localPaths) {
        const QFileInfo info(localPath);
        const QString absolute = QDir::fromNativeSeparators(info.absoluteFilePath());
        // The drive is the path's root ("/" here, "C:/" on Windows); paths inside it follow.
        QString root = QStringLiteral("/");
        if (absolute.size() > 2 && absolute.at(1) == u':')
            root = absolute.left(3);
        const QString folderPath = remotepath::removeTrailingSlash(
            QDir::fromNativeSeparators(info.absolutePath()).mid(root.size()));
        auto parent = std::make_shared<FileItem>();
        parent->isDir = true;
        parent->path = folderPath;
        parent->size = -1;
        parent->remote = root;
        parent->remoteItem = selectedFolder.remoteItem;

        FileItem item;
        item.isDir = info.isDir();  // follows links
        if (item.isDir) {
            item.size = 0;
        } else {
            item.modTime = info.lastModified().toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"))
                + QStringLiteral("000");
            item.size = info.size();
        }
        item.name = info.fileName();
        item.path = folderPath.isEmpty() ? item.name : folderPath + u'/' + item.name;
        item.id = item.path;
        item.remote = root;
        item.parent = std::move(parent);
        item.remoteItem = selectedFolder.remoteItem;
        items.append(std::move(item));
    }
    return items;
}

void ExplorerListView::dropDesktopFiles(const QMimeData* data)
{
    m_input->clearDropHover();
    if (!m_context.explorerTableServices().rcloneHostIsThisMachine()) {
        showMessageDialog(AppLocalizations::of().warning(), localTransfersText());
        return;
    }
    QStringList paths;
    for (const QUrl& url : data->urls()) {
        if (url.isLocalFile())
            paths.append(url.toLocalFile());
    }
    if (paths.isEmpty())
        return;
    const QList<FileItem> items = itemsFromDesktopFiles(paths, m_inputFolder);
    const FileItem target = m_currentFolder;
    QTimer::singleShot(0, this, [this, items, target] {
        if (m_input->callbacks().onDrop)
            m_input->callbacks().onDrop(items, target, false, false, false);
    });
}

bool ExplorerListView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_table->viewport()) {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove: return viewportMouseEvent(event);
        default: return false;
        }
    }
    if (watched == m_table->horizontalHeader()->viewport()) {
        if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonRelease)
            return headerMouseEvent(event);
        return false;
    }
    if (watched == m_emptyLabel && event->type() == QEvent::MouseButtonPress) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::RightButton)
            armEmptyAreaMenu(mouse->globalPosition().toPoint());
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// ---- Duplicate names -------------------------------------------------------------------------

void ExplorerListView::showDuplicateNameDialog(const QList<FileItem>& duplicates)
{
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
    const QString title = m_inputFolder.remote.value_or(QString()) + QStringLiteral(": ") + l10n.duplicateNamesFound();
    auto* dialog = new CustomDialog(title, content, {cancel, rename}, 25, this);
    dialog->setObjectName(QStringLiteral("duplicateNamesDialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setModal(true);
    connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    connect(rename, &QPushButton::clicked, this, [this, dialog] {
        const QString path = m_currentFolder.path;
        dialog->accept();
        auto task = API::dedupeWithCoreCommand(m_currentFolder.remote.value_or(QString()), path);
        QCoro::connect(std::move(task), this, [this, path](const CommandOutcome& outcome) {
            const AppLocalizations& texts = AppLocalizations::of();
            if (outcome.error)
                m_context.explorerTableServices().showTransientMessage(
                    this, texts.renameDuplicatesFailed(*outcome.error), Qt::red, kMessageMs);
            else
                m_context.explorerTableServices().showTransientMessage(this, texts.renameDuplicatesDone(),
                                                                       QColor(0xFF, 0x98, 0x00), kMessageMs);
            // A run that failed part of the way may have renamed some names already.
            if (m_currentFolder.path == path)
                loadListChildren();
        });
    });
    dialog->open();
}
