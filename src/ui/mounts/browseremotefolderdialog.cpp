/*
 * A modal picker with a list of remotes, a folder tree and, in file mode, a table of the files in
 * the clicked folder. Choosing a remote resets the tree's root and starts loadPath(), which walks
 * to the opening folder; a clicked folder also starts loadListChildren() in file mode. Both are
 * coroutines that outlive the call that started them, so a generation or serial number tells them
 * when a later request has replaced them. Handlers change the selection fields and then call
 * updateView(), which derives from them what is shown and whether OK is enabled.
 */
#include "mounts/browseremotefolderdialog.h"

#include "explorer/explorerglyphs.h"
#include "explorer/explorerpanelview.h"
#include "explorer/explorersession.h"
#include "explorer/explorertableservices.h"
#include "explorer/filetypes.h"
#include "kit/dialogkeys.h"
#include "kit/apptheme.h"
#include "kit/customcontainerindlg.h"
#include "kit/customfilledbutton.h"
#include "kit/dlgutil.h"
#include "kit/windowfit.h"
#include "l10n/applocalizations.h"
#include "mounts/folderpickertree.h"
#include "mounts/pickerparts.h"
#include "rclone/folderlisting.h"
#include "remotes/fetchremotelist.h"
#include "shell/appcontext.h"
#include "util/detachedtask.h"
#include "util/exceptiontext.h"
#include "util/filesizeformatter.h"
#include "util/isodatetime.h"
#include "util/remotepath.h"

#include <QApplication>
#include <QDateTime>
#include <QGuiApplication>
#include <QScreen>
#include <QHeaderView>
#include <QListWidget>
#include <QProgressBar>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QStyle>
#include <QTableWidget>
#include <QTimer>

#include <algorithm>

namespace {

// Used for the style sheet, the item size hints and the scroll offset in the constructor, which
// counts on each row having this height.
constexpr int kRemoteRowHeight = 48;
constexpr int kTreeIndentation = 20;
constexpr int kTreeNameWidth = 300;
constexpr int kNoticeMs = 5000;

// The widths that decide how many pixels file mode needs; fileModeColumnWidth() subtracts the
// fixed ones from the screen's width.
constexpr int kRemoteColumn = 250;
constexpr int kWideColumn = 450;
constexpr int kNarrowestColumn = 300;
constexpr int kColumnGap = 20;
constexpr int kDialogMargins = 2 * 28 + 40;

// The values are the table's column indexes and also what the header reports when clicked.
// sortFiles() takes any other number as its default order.
enum Column { nameColumn, dateColumn, typeColumn, sizeColumn };

// The folder and file columns of file mode: 450 px each, narrower (down to 300 px) on a
// screen too small for three full columns, so the dialog is not cut off.
int fileModeColumnWidth(QWidget* parent)
{
    QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return kWideColumn;
    // Two gaps separate three columns, and what remains is split between folders and files. A 1280
    // px wide area leaves 1280 - 96 - 250 - 40 = 894, so 447 each; 1024 px gives 319, and 800 px
    // would give 207, which is raised to 300.
    const int room = screen->availableGeometry().width() - kDialogMargins - kRemoteColumn - 2 * kColumnGap;
    return std::clamp(room / 2, kNarrowestColumn, kWideColumn);
}

// The entries for the folder itself and its parent, which loadListChildren() drops so that they
// can't be chosen as files.
bool isTopName(const QString& name)
{
    return name == QLatin1String(".") || name == QLatin1String("..");
}

// Tries the cloud type's icon, then the remote's own icon, then a standard question mark. Each
// step is judged by rendering a pixmap, because a QIcon made from an unreadable path may not be
// null and would otherwise show as a blank.
QIcon remoteIcon(const RemoteItem& remote)
{
    QIcon icon;
    const std::optional<QJsonValue> cloud = remote.getOption(QStringLiteral("_isLocalCloudFolder"));
    if (cloud && cloud->toBool()) {
        const std::optional<QJsonValue> type = remote.getOption(QStringLiteral("_localCloudRemoteType"));
        icon = QIcon(RemoteItem::getIcon(type ? type->toString() : QString()));
    }
    if (icon.pixmap(30, 30).isNull())
        icon = readableIcon(remote.getIconPath());
    if (icon.pixmap(30, 30).isNull())
        icon = QApplication::style()->standardIcon(QStyle::SP_MessageBoxQuestion);
    return icon;
}

// A missing or unparsable time gives an empty cell. The parsed value is in microseconds and Qt
// takes milliseconds, so 1500000 becomes 1500 before the conversion to local time.
QString dateText(const FileItem& item)
{
    if (item.modTime.isEmpty())
        return {};
    const std::optional<qint64> micros = isodatetime::toEpochMicros(item.modTime);
    if (!micros)
        return {};
    return QDateTime::fromMSecsSinceEpoch(*micros / 1000).toLocalTime().toString(QStringLiteral("MM/dd/yyyy HH:mm"));
}

QString typeText(const FileItem& item)
{
    if (item.name == QLatin1String(".."))
        return {};
    if (item.isDir)
        return AppLocalizations::of().folder();
    return filetypes::getDisplayFileType(filetypes::extensionOf(item.name), item.mimeType);
}

// The file table's order: by a column in a direction, or folders first and then by name.
void sortFiles(QList<FileItem>& rows, int column, Qt::SortOrder order)
{
    const bool ascending = order == Qt::AscendingOrder;
    // Turns a three-way comparison into the "goes before" answer for the chosen direction. Equal
    // values give false both ways, as std::stable_sort requires, and so keep the order they had.
    const auto directed = [ascending](int compared) { return ascending ? compared < 0 : compared > 0; };
    std::stable_sort(rows.begin(), rows.end(), [&](const FileItem& a, const FileItem& b) {
        switch (column) {
        case nameColumn:
            return directed(a.name.compare(b.name));
        case dateColumn:
            return directed(a.modTime.compare(b.modTime));
        case typeColumn:
            // Folders come first in either direction.
            if (a.isDir != b.isDir)
                return a.isDir;
            return directed(a.mimeType.compare(b.mimeType));
        case sizeColumn:
            // The sizes are compared instead of subtracted, since a difference of large files
            // would not fit the int that directed() takes.
            return directed(a.size < b.size ? -1 : (a.size > b.size ? 1 : 0));
        default:
            if (a.isDir != b.isDir)
                return a.isDir;
            return a.name.compare(b.name) < 0;
        }
    });
}

} // namespace

// Holds the widgets between their creation and the constructor that stores them. The base class
// needs some of them before this dialog's own members exist.
struct BrowseRemoteFolderDialog::Parts {
    QWidget* title = nullptr;
    QScrollArea* body = nullptr;
    QAbstractButton* close = nullptr;
    QListWidget* remoteList = nullptr;
    QStackedWidget* folderStack = nullptr;
    FolderPickerTree* tree = nullptr;
    QWidget* fileColumn = nullptr;
    QStackedWidget* fileStack = nullptr;
    QTableWidget* fileTable = nullptr;
    CustomFilledButton* cancel = nullptr;
    CustomFilledButton* ok = nullptr;

    static Parts make(AppContext& app, const Options& options, QWidget* parent)
    {
        const AppLocalizations& l10n = AppLocalizations::of();
        Parts parts;
        parts.title = pickerparts::titleRow(options.title.value_or(l10n.selectRemoteAndFolder()), &parts.close);

        parts.remoteList = new QListWidget;
        parts.remoteList->setObjectName(QStringLiteral("remoteList"));
        parts.remoteList->setFrameShape(QFrame::NoFrame);
        parts.remoteList->setIconSize(QSize(30, 30));
        parts.remoteList->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
        parts.remoteList->setSelectionMode(QAbstractItemView::SingleSelection);
        const AppTheme& theme = AppTheme::current();
        parts.remoteList->setStyleSheet(QStringLiteral("QListWidget { background: transparent; }"
                                                       "QListWidget::item { height: %1px; }"
                                                       "QListWidget::item:selected { background: %2; color: %3; }")
                                            .arg(kRemoteRowHeight)
                                            .arg(theme.secondary.name(), theme.onSecondary.name()));

        parts.tree = new FolderPickerTree(app.core().folderListing(), app.core().localRootSources(),
                                          kTreeIndentation, kTreeNameWidth);
        auto* pleaseSelect = new QLabel(l10n.pleaseSelectARemote());
        pleaseSelect->setObjectName(QStringLiteral("pleaseSelectARemote"));
        pleaseSelect->setAlignment(Qt::AlignCenter);
        // The page order matters: updateView() shows page 0, the request to select a remote, until
        // there is one, and page 1, the tree, from then on.
        parts.folderStack = new QStackedWidget;
        parts.folderStack->addWidget(pleaseSelect);
        parts.folderStack->addWidget(parts.tree);

        parts.fileTable = new QTableWidget(0, 4);
        parts.fileTable->setObjectName(QStringLiteral("fileTable"));
        parts.fileTable->setHorizontalHeaderLabels({l10n.name(), l10n.dateModified(), l10n.type(), l10n.size()});
        parts.fileTable->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
        parts.fileTable->horizontalHeader()->setSectionsClickable(true);
        parts.fileTable->horizontalHeader()->setSortIndicatorShown(false);
        // The four columns add up to 820 px, more than the 450 px the file column has at most, so
        // the table scrolls sideways, by pixels instead of whole columns.
        parts.fileTable->setColumnWidth(nameColumn, 450);
        parts.fileTable->setColumnWidth(dateColumn, 150);
        parts.fileTable->setColumnWidth(typeColumn, 110);
        parts.fileTable->setColumnWidth(sizeColumn, 110);
        parts.fileTable->verticalHeader()->hide();
        parts.fileTable->verticalHeader()->setDefaultSectionSize(28);
        parts.fileTable->setSelectionBehavior(QAbstractItemView::SelectRows);
        parts.fileTable->setSelectionMode(QAbstractItemView::SingleSelection);
        parts.fileTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
        parts.fileTable->setShowGrid(false);
        parts.fileTable->setFrameShape(QFrame::NoFrame);
        parts.fileTable->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
        parts.fileTable->setIconSize(QSize(20, 20));
        parts.fileTable->setStyleSheet(QStringLiteral("QTableWidget { background: transparent; }"
                                                      "QTableWidget::item:selected { background: %1; color: %2; }")
                                           .arg(theme.secondary.name(), theme.onSecondary.name()));
        auto* busy = new QProgressBar;
        busy->setObjectName(QStringLiteral("fileListLoading"));
        // An empty range from 0 to 0 makes the bar show endless activity, as the length of a
        // listing isn't known.
        busy->setRange(0, 0);
        busy->setTextVisible(false);
        busy->setFixedWidth(120);
        auto* busyBox = new QWidget;
        auto* busyLayout = new QVBoxLayout(busyBox);
        busyLayout->addWidget(busy, 0, Qt::AlignCenter);
        // Here page 0 is the table and page 1 the busy bar; updateView() picks between them by
        // m_fileLoading.
        parts.fileStack = new QStackedWidget;
        parts.fileStack->addWidget(parts.fileTable);
        parts.fileStack->addWidget(busyBox);

        // On a screen too small for the columns, they scroll inside the dialog.
        auto* columns = new QWidget;
        parts.body = windowfit::scrolling(columns);
        auto* row = new QHBoxLayout(columns);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(kColumnGap);
        // Only file mode can show three columns, so folder mode always gives its folder column the
        // full width.
        const int wideColumn = options.selectFile ? fileModeColumnWidth(parent) : kWideColumn;
        row->addWidget(pickerparts::labelledBox(l10n.remote(), parts.remoteList, kRemoteColumn));
        row->addWidget(pickerparts::labelledBox(l10n.folder(), parts.folderStack, wideColumn));
        parts.fileColumn = pickerparts::labelledBox(l10n.file(), parts.fileStack, wideColumn);
        parts.fileColumn->setObjectName(QStringLiteral("fileColumn"));
        // Hidden explicitly, so the column doesn't appear together with the dialog. updateView()
        // shows it once the user has clicked a folder in file mode.
        parts.fileColumn->hide();
        row->addWidget(parts.fileColumn);

        parts.cancel = new CustomFilledButton(l10n.cancel(), {});
        parts.cancel->setObjectName(QStringLiteral("cancelButton"));
        parts.ok = new CustomFilledButton(l10n.ok(), {}, false);
        parts.ok->setObjectName(QStringLiteral("okButton"));
        return parts;
    }
};

// The options are copied here, not moved, because Parts::make() reads them in the same argument
// list and C++ doesn't fix which argument is evaluated first.
BrowseRemoteFolderDialog::BrowseRemoteFolderDialog(AppContext& app, Options options, QWidget* parent)
    : BrowseRemoteFolderDialog(app, options, Parts::make(app, options, parent), parent)
{
}

BrowseRemoteFolderDialog::BrowseRemoteFolderDialog(AppContext& app, Options options, Parts parts, QWidget* parent)
    : CustomDialog(parts.title, parts.body, {parts.cancel, parts.ok}, 25, parent),
      m_app(app),
      m_options(std::move(options)),
      m_remoteList(parts.remoteList),
      m_folderStack(parts.folderStack),
      m_tree(parts.tree),
      m_columns(parts.body),
      m_fileColumn(parts.fileColumn),
      m_fileStack(parts.fileStack),
      m_fileTable(parts.fileTable),
      m_okButton(parts.ok)
{
    setObjectName(QStringLiteral("browseRemoteFolderDialog"));
    connect(parts.close, &QAbstractButton::clicked, this, &QDialog::reject);
    connect(parts.cancel, &QAbstractButton::clicked, this, &QDialog::reject);
    // The check keeps the dialog from being accepted while updateView() has OK disabled, that is,
    // before there is anything to answer.
    connect(parts.ok, &QAbstractButton::clicked, this, [this] {
        if (m_okButton->isEnabled())
            accept();
    });
    dialogkeys::setConfirmButton(this, parts.ok);
    // This signal comes from clicks, so the setCurrentRow() calls made in code don't lead back
    // into selectRemote().
    connect(m_remoteList, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* item) { selectRemote(m_remoteList->row(item)); });
    // True marks a choice made by the user; loadPath() passes false for the folder it reaches by
    // itself.
    connect(m_tree, &FolderPickerTree::folderClicked, this,
            [this](const FileItem& folder) { onFolderSelected(folder, true); });
    connect(m_tree, &FolderPickerTree::listingFailed, this, &BrowseRemoteFolderDialog::showFailure);
    connect(m_fileTable, &QTableWidget::cellClicked, this, [this](int row, int) { chooseFile(row); });
    connect(m_fileTable->horizontalHeader(), &QHeaderView::sectionClicked, this,
            &BrowseRemoteFolderDialog::sortByHeader);

    // The left panel's local roots, opened at their folders, then the configured remotes.
    if (ExplorerPanelView* left = m_app.explorerSession().panel(0)) {
        // Taken by value, as the path is changed for this dialog and the panel's own item must
        // stay as it is.
        for (RemoteItem root : left->localRootItems()) {
            root.path = remotepath::removeLeadingSlash(root.path);
            m_remoteItems.append(root);
        }
    }
    for (const auto& remote : m_app.core().remotes().remoteItemList()) {
        if (remote)
            m_remoteItems.append(*remote);
    }
    showRemoteList();

    // Must come before setRoot(), which builds the tree's root from the selected remote, and
    // before updateView(), which shows the tree only if there is one.
    m_selectedRemote = m_options.remoteItem;
    setRoot();
    updateView();

    QTimer::singleShot(0, this, [this] {
        if (m_selectedRemote) {
            // A preselected remote that is not in the list leaves no row highlighted, but its
            // folders are still opened, since the tree works from m_selectedRemote alone.
            const auto it = std::find(m_remoteItems.cbegin(), m_remoteItems.cend(), *m_selectedRemote);
            const int index = it == m_remoteItems.cend() ? -1 : int(it - m_remoteItems.cbegin());
            if (index >= 0) {
                m_remoteList->setCurrentRow(index);
                // Keeps five rows above the selected one. Row 8 scrolls to 3 * 48 = 144 px, which
                // puts row 3 at the top; the offset is in pixels because the list scrolls per
                // pixel.
                if (index > 5)
                    m_remoteList->verticalScrollBar()->setValue((index - 5) * kRemoteRowHeight);
            }
        }
        runDetached(loadPath(m_options.initPath), QStringLiteral("Opening the picker's folder"));
    });
}

QCoro::Task<std::optional<FileItem>> BrowseRemoteFolderDialog::showDialog(QWidget* context, AppContext& app,
                                                                          Options options)
{
    QWidget* parent = context ? context->window() : QApplication::activeWindow();
    auto* dialog = new BrowseRemoteFolderDialog(app, std::move(options), parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // Lives apart from the dialog, which is deleted when it closes. Only acceptance writes to it,
    // so every other way of closing returns nothing.
    auto result = std::make_shared<std::optional<FileItem>>();
    connect(dialog, &QDialog::accepted, dialog, [dialog, result] { *result = dialog->chosenResult(); });
    auto finished = dlgutil::untilFinished(dialog);
    dialog->open();
    co_await std::move(finished);
    co_return *result;
}

// The option, not what was clicked last, decides the kind of answer: file mode returns the chosen
// file even though a folder is selected too.
std::optional<FileItem> BrowseRemoteFolderDialog::chosenResult() const
{
    if (m_options.selectFile)
        return m_chosenFile;
    return m_selectedFolder;
}

// Adds exactly one row for each entry of m_remoteItems, in the same order. selectRemote() and the
// constructor use a row number as an index into that list, so filtering or sorting only one of
// them would pick the wrong remote.
void BrowseRemoteFolderDialog::showRemoteList()
{
    m_remoteList->clear();
    QFont font = m_remoteList->font();
    font.setPixelSize(15);
    for (const RemoteItem& remote : std::as_const(m_remoteItems)) {
        auto* item = new QListWidgetItem(remoteIcon(remote), remote.displayName.value_or(remote.remoteName));
        item->setFont(font);
        item->setSizeHint(QSize(-1, kRemoteRowHeight));
        m_remoteList->addItem(item);
    }
}

void BrowseRemoteFolderDialog::setRoot()
{
    // Makes any walk still waiting for a listing of the former root stop when it resumes, before
    // it selects a folder that belongs to another remote.
    ++m_remoteGeneration;
    FileItem root;
    root.setId(QString());
    root.isDir = true;
    root.name = QStringLiteral("/");
    root.size = -1;
    // Without a remote the root stays without one too, and loadPath() then lists nothing. The root
    // gets its own copy of the remote, so a later change of m_selectedRemote doesn't reach it.
    if (m_selectedRemote) {
        root.setRemote(m_selectedRemote->remoteName);
        root.setRemoteItem(std::make_shared<RemoteItem>(*m_selectedRemote));
    }
    m_tree->setRoot(root);
}

void BrowseRemoteFolderDialog::selectRemote(int index)
{
    if (index < 0 || index >= m_remoteItems.size())
        return;
    // The new remote is set before setRoot() reads it. The old folder and file are then dropped
    // and updateView() runs, so OK is disabled until the walk or a click selects a folder on the
    // new remote.
    m_selectedRemote = m_remoteItems.at(index);
    m_remoteList->setCurrentRow(index);
    setRoot();
    m_selectedFolder.reset();
    m_chosenFile.reset();
    m_userSelected = false;
    updateView();
    // The path is copied for the deferred call, so that call doesn't depend on what
    // m_selectedRemote holds by then.
    const QString path = m_selectedRemote->path;
    QTimer::singleShot(0, this, [this, path] {
        runDetached(loadPath(path), QStringLiteral("Opening the picker's folder"));
    });
}

// Walks down from the tree's root by name and selects the last folder. A missing name or a listing
// without a result ends the walk and leaves the selection as it was. Without a path it lists the
// root and selects nothing.
QCoro::Task<void> BrowseRemoteFolderDialog::loadPath(std::optional<QString> path)
{
    const QPointer<BrowseRemoteFolderDialog> self(this);
    const quint64 generation = m_remoteGeneration;
    // False once the dialog is gone or another root has been set; the order of the two tests
    // matters, as the member may only be read from a living dialog. A replaced walk returns
    // without pathLoaded(), because the walk for the new root reports its own end.
    const auto stillCurrent = [&self, generation] { return self && self->m_remoteGeneration == generation; };
    // "a/b", "/a/b" and "a/b/" name the same folder; "" and "/" the root.
    QStringList segments;
    if (path) {
        const QString trimmed = remotepath::removeTrailingSlash(remotepath::removeLeadingSlash(*path));
        if (!trimmed.isEmpty())
            segments = trimmed.split(u'/');
    }
    FileItem current = m_tree->root();
    // A root without a remote, or with an empty remote name and an empty path, names nothing to
    // list, so the first listing is skipped.
    const bool listable = current.remote() && !(current.remote()->isEmpty() && current.path().isEmpty());
    if (listable) {
        auto rootListing = m_tree->loadChildren(current);
        co_await std::move(rootListing);
        if (!stillCurrent())
            co_return;
    }
    for (const QString& segment : std::as_const(segments)) {
        const std::optional<QList<FileItem>> children = m_tree->cachedChildren(current.path());
        if (!children) {
            Q_EMIT pathLoaded();
            co_return;
        }
        const auto found = std::find_if(children->cbegin(), children->cend(),
                                        [&segment](const FileItem& child) { return child.name == segment; });
        if (found == children->cend()) {
            Q_EMIT pathLoaded();
            co_return;
        }
        // Each folder found is listed as well, the last one included. For "a/b" the root, "a" and
        // "b" are listed in turn, so each round finds its children already cached and the selected
        // folder's subfolders are there at the end.
        current = *found;
        auto listing = m_tree->loadChildren(current);
        co_await std::move(listing);
        if (!stillCurrent())
            co_return;
    }
    // False keeps the file column closed: files are listed only after the user has clicked a
    // folder.
    if (path && m_selectedRemote)
        onFolderSelected(current, false);
    Q_EMIT pathLoaded();
}

// Taken by value because the selected remote is attached to it before it is stored, which gives
// the caller of showDialog() a folder that knows its remote.
void BrowseRemoteFolderDialog::onFolderSelected(FileItem folder, bool userSelected)
{
    if (userSelected && m_options.selectFile)
        runDetached(loadListChildren(folder, std::nullopt), QStringLiteral("Listing the picker's files"));
    if (m_selectedRemote)
        folder.setRemoteItem(std::make_shared<RemoteItem>(*m_selectedRemote));
    // A file chosen in another folder is no longer what the table shows.
    if (!m_selectedFolder || m_selectedFolder->path() != folder.path())
        m_chosenFile.reset();
    // Set only after the path comparison above, which needs the previous folder. Clicking the same
    // folder again therefore keeps the chosen file.
    m_userSelected = userSelected;
    m_selectedFolder = folder;
    m_tree->setSelectedPath(folder.path());
    updateView();
}

// Fills the file table, either from a new listing or, for a sort, from the rows at hand. The
// folder is a parameter by value, so it stays valid while the coroutine is suspended.
QCoro::Task<void> BrowseRemoteFolderDialog::loadListChildren(FileItem folder, std::optional<int> sortColumn)
{
    const QPointer<BrowseRemoteFolderDialog> self(this);
    // Each call takes the next number, and only the call with the latest one may fill the table.
    // If folder B is clicked while A is still being listed, A's result arrives with an old number
    // and is dropped.
    const quint64 serial = ++m_fileListSerial;
    m_fileLoading = true;
    m_fileTable->setRowCount(0);
    updateView();
    QList<FileItem> rows;
    QString error;
    bool failed = false;
    // With rows at hand nothing is awaited, so a sort finishes before this call returns. An empty
    // list goes through a listing instead.
    if (sortColumn && !m_fileList.isEmpty()) {
        rows = m_fileList;
    } else {
        try {
            ListingOptions filesOnce;
            filesOnce.filesOnly = true;
            filesOnce.maxRetries = 1;
            auto listing = m_app.core().folderListing().fetchChildFileItems(folder, false, filesOnce);
            rows = co_await std::move(listing);
        } catch (...) {
            // The failure is only noted here and handled after the check below, so that an
            // outdated listing shows no message. The replaced call also leaves m_fileLoading
            // alone, since the newer one still needs it.
            failed = true;
            error = exceptionText(std::current_exception());
        }
        if (!self || serial != m_fileListSerial)
            co_return;
    }
    if (failed) {
        // The old rows are dropped, so no later sort can bring back the files of another folder.
        m_fileList.clear();
        m_fileLoading = false;
        updateView();
        showFailure(error);
        Q_EMIT fileListLoaded();
        co_return;
    }
    rows.removeIf([](const FileItem& item) { return isTopName(item.name); });
    if (m_options.selectFile && m_options.fileExtension && !m_options.fileExtension->isEmpty()) {
        const QString extension = m_options.fileExtension->toLower();
        // A suffix test without regard to case: with ".txt", "NOTES.TXT" stays and "a.txt.bak"
        // goes. Folders are exempt.
        rows.removeIf([&extension](const FileItem& item) {
            return !item.isDir && !item.name.toLower().endsWith(extension);
        });
    }
    // Without a clicked column, -1 selects the default order, folders first and then by name,
    // which ignores m_sortOrder.
    sortFiles(rows, sortColumn.value_or(-1), m_sortOrder);
    // Stored filtered and sorted, before the table is filled from it, so that a table row and an
    // index into m_fileList mean the same file; chooseFile() counts on that.
    m_fileList = rows;
    fillFileTable();
    m_fileLoading = false;
    updateView();
    Q_EMIT fileListLoaded();
}

void BrowseRemoteFolderDialog::fillFileTable()
{
    m_fileTable->setRowCount(int(m_fileList.size()));
    for (int row = 0; row < m_fileList.size(); ++row) {
        const FileItem& item = m_fileList.at(row);
        auto* name = new QTableWidgetItem(explorerglyphs::displayIcon(item), item.name);
        name->setToolTip(item.name);
        m_fileTable->setItem(row, nameColumn, name);
        m_fileTable->setItem(row, dateColumn, new QTableWidgetItem(dateText(item)));
        auto* type = new QTableWidgetItem(typeText(item));
        type->setTextAlignment(Qt::AlignCenter);
        m_fileTable->setItem(row, typeColumn, type);
        // Folders and files with a negative size get an empty cell instead of a number.
        auto* size = new QTableWidgetItem(!item.isDir && item.size >= 0
                                              ? FileSizeFormatter::readableFileSize(double(item.size))
                                              : QString());
        size->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        m_fileTable->setItem(row, sizeColumn, size);
        // The chosen file is found again by its path, because sorting may have moved it to another
        // row.
        if (m_chosenFile && m_chosenFile->path() == item.path())
            m_fileTable->selectRow(row);
    }
}

void BrowseRemoteFolderDialog::sortByHeader(int column)
{
    // The rows already listed are reordered; nothing is listed again.
    if (m_fileLoading || !m_selectedFolder)
        return;
    // A second click on the same column reverses the order, while a click on another column starts
    // ascending. Both fields are set before loadListChildren() runs, as it reads m_sortOrder.
    if (column == m_sortColumn)
        m_sortOrder = m_sortOrder == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder;
    else
        m_sortOrder = Qt::AscendingOrder;
    m_sortColumn = column;
    m_fileTable->horizontalHeader()->setSortIndicatorShown(true);
    m_fileTable->horizontalHeader()->setSortIndicator(column, m_sortOrder);
    runDetached(loadListChildren(*m_selectedFolder, column), QStringLiteral("Sorting the picker's files"));
}

void BrowseRemoteFolderDialog::chooseFile(int row)
{
    // Guards against a row that the list no longer has, as at() must not be called out of range.
    if (row < 0 || row >= m_fileList.size())
        return;
    m_chosenFile = m_fileList.at(row);
    m_fileTable->selectRow(row);
    updateView();
}

// Derives the visible state from the selection fields and changes none of them, so it can be
// called after any change. The page numbers rely on the order in which Parts::make() added the
// pages.
void BrowseRemoteFolderDialog::updateView()
{
    m_folderStack->setCurrentIndex(m_selectedRemote ? 1 : 0);
    m_fileColumn->setVisible(m_options.selectFile && m_userSelected);
    m_fileStack->setCurrentIndex(m_fileLoading ? 1 : 0);
    m_okButton->setEnabled(m_selectedFolder.has_value() || (m_options.selectFile && m_chosenFile.has_value()));
    // As wide as the columns shown, as far as the screen has room; where it has too little
    // for every column, they scroll sideways to the files to choose from (its left edge first
    // where even that column is wider than the room).
    windowfit::fitToContent(this, parentWidget());
    // Asks isHidden() instead of isVisible(), because a column meant to be shown is still not
    // visible while the dialog itself hasn't been opened.
    if (!m_fileColumn->isHidden()) {
        // The position is mapped to the scrolled content, since that is the coordinate system
        // ensureVisible() works in.
        const QRect column(m_fileColumn->mapTo(m_columns->widget(), QPoint(0, 0)), m_fileColumn->size());
        // Passing the current vertical offset lets the two calls below scroll sideways without
        // moving the content up or down.
        const int top = m_columns->verticalScrollBar()->value();
        // QRect::right() is one less than the real edge: a column at 740 that is 450 wide has
        // right() 1189, so 1190 is asked for. The left edge comes second because the last call
        // wins where both can't fit.
        m_columns->ensureVisible(column.right() + 1, top, 0, 0);
        m_columns->ensureVisible(column.left(), top, 0, 0);
    }
}

void BrowseRemoteFolderDialog::showFailure(const QString& error)
{
    QWidget* context = parentWidget() ? parentWidget() : this;
    // The hook may be unset, in which case the failure passes without a message.
    if (m_app.explorerTableServices().showTransientMessage)
        m_app.explorerTableServices().showTransientMessage(context, QStringLiteral("Failed to load data: ") + error,
                                                           Qt::red, kNoticeMs);
}
