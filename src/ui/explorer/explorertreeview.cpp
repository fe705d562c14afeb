/*
 * Shows the folders under a tab's roots as a tree whose nodes are listed when they are needed. A
 * click, Enter or an expansion leads to loadTreeChildren, which fetches the subfolders, stores
 * them in the model and may expand the node. A folder opened elsewhere arrives through
 * folderSelected: expandToFolder walks down to it, listing on the way, and scrollToRowAbove then
 * brings it into view. Folders marked dirty wait until they are on screen before they are listed
 * again. Listings are coroutines that can outlast the widget, so they check a QPointer after a
 * wait before touching members.
 */
#include "explorer/explorertreeview.h"

#include "rclone/folderlisting.h"
#include "explorer/explorertableservices.h"
#include "explorer/explorertreemodel.h"
#include "l10n/applocalizations.h"
#include "explorer/cutcopypaste.h"
#include "kit/apptheme.h"
#include "explorer/localroots.h"
#include "util/remotepath.h"
#include "shell/appcontext.h"

#include <QApplication>
#include <QHeaderView>
#include <QMenu>
#include <QMouseEvent>
#include <QPropertyAnimation>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Time for the expanded rows to settle before scrollToRowAbove measures them.
constexpr int kScrollDelayMs = 500;
constexpr int kScrollDurationMs = 500;
constexpr int kMessageMs = 5000;
constexpr int kSideMargin = 4;  // left of a folder scrolled into view sideways

} // namespace

ExplorerTreeView::ExplorerTreeView(AppContext& context, QList<RemoteItem> rootItems, QList<FileItem> rootFolders,
                                   FileItem selectedFolder, int panelIndex, ExplorerViewCallbacks callbacks,
                                   QWidget* parent)
    : QWidget(parent),
      m_context(context),
      m_rootItems(std::move(rootItems)),
      m_rootFolders(std::move(rootFolders)),
      m_selectedFolder(std::move(selectedFolder)),
      m_panelIndex(panelIndex),
      m_model(new ExplorerTreeModel(this)),
      m_tree(new QTreeView(this))
{
    // The style sheet in paintBorder selects the widget by this name; under another name the frame
    // would not be drawn.
    setObjectName(QStringLiteral("explorerTreeView"));
    setMouseTracking(true);
    auto* layout = new QVBoxLayout(this);
    // As wide as the border paintBorder draws, so that the tree does not cover it.
    layout->setContentsMargins(2, 2, 2, 2);
    layout->addWidget(m_tree);

    m_tree->setObjectName(QStringLiteral("explorerTree"));
    m_tree->setHeaderHidden(true);
    m_tree->setIndentation(22);
    // scrollToRowAbove relies on this: it multiplies a number of rows by the height of the first
    // one.
    m_tree->setUniformRowHeights(true);
    m_tree->setExpandsOnDoubleClick(false);
    // The highlighted row comes from the model's selected folder, not from a selection held by the
    // view.
    m_tree->setSelectionMode(QAbstractItemView::NoSelection);
    m_tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The scroll bar then counts pixels, which is the unit scrollToRowAbove computes its offset
    // in.
    m_tree->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_tree->setMouseTracking(true);
    // Drags start in eventFilter and go through the input controller, so the view's own dragging
    // stays off.
    m_tree->setDragEnabled(false);
    m_tree->viewport()->setAcceptDrops(true);
    // The menu opens on the right press in eventFilter; a context menu event on top of it would be
    // a second request for the same click.
    m_tree->setContextMenuPolicy(Qt::PreventContextMenu);
    m_tree->viewport()->setContextMenuPolicy(Qt::PreventContextMenu);
    m_tree->setModel(m_model);
    // A scroll area gets its mouse events on the viewport, so that is where presses, drags and
    // resizes are watched.
    m_tree->viewport()->installEventFilter(this);
    // The one column is sized by fitColumn rather than stretched to the view.
    m_tree->header()->setStretchLastSection(false);

    m_model->onFetchMore = [this](const FileItem& folder) {
        // Expanding a folder that was never listed lists it; it expands when listed.
        QTimer::singleShot(0, this, [this, folder] {
            // The default arguments expand the node once it is listed, show it as loading and
            // leave a folder alone that is listed already.
            auto task = loadTreeChildren(folder);
            QCoro::connect(std::move(task), this, [] {});
        });
    };
    m_model->setRoots(m_rootFolders);
    m_model->setSelectedFolder(m_selectedFolder);

    connect(m_tree, &QTreeView::clicked, this, [this](const QModelIndex& index) {
        if (index.isValid())
            openNode(m_model->item(index));
    });
    // Many signals in one turn of the event loop lead to one pass: the flag stays set until
    // listDirtyNodesOnScreen runs and clears it.
    auto queueDirtyCheck = [this] {
        if (m_dirtyCheckQueued)
            return;
        m_dirtyCheckQueued = true;
        QTimer::singleShot(0, this, &ExplorerTreeView::listDirtyNodesOnScreen);
    };
    // Expanding, scrolling and inserting rows can each bring a dirty node on screen, which is when
    // it gets listed.
    connect(m_tree, &QTreeView::expanded, this, queueDirtyCheck);
    connect(m_tree->verticalScrollBar(), &QScrollBar::valueChanged, this, queueDirtyCheck);
    connect(m_model, &QAbstractItemModel::rowsInserted, this, queueDirtyCheck);
    // Whatever changes the rows on screen or their names can change the width the column needs.
    connect(m_tree, &QTreeView::expanded, this, &ExplorerTreeView::queueColumnFit);
    connect(m_tree, &QTreeView::collapsed, this, &ExplorerTreeView::queueColumnFit);
    connect(m_tree->verticalScrollBar(), &QScrollBar::valueChanged, this, &ExplorerTreeView::queueColumnFit);
    connect(m_model, &QAbstractItemModel::rowsInserted, this, &ExplorerTreeView::queueColumnFit);
    connect(m_model, &QAbstractItemModel::rowsRemoved, this, &ExplorerTreeView::queueColumnFit);
    connect(m_model, &QAbstractItemModel::modelReset, this, &ExplorerTreeView::queueColumnFit);
    connect(m_model, &QAbstractItemModel::dataChanged, this, &ExplorerTreeView::queueColumnFit);
    // Created once the tree and its model exist, and before followTheme, whose function reads the
    // border state from it. The callbacks are moved in, so from here on they are reached through
    // m_input.
    m_input = new ExplorerInputController(m_context, this, m_tree, *this, std::move(callbacks), m_panelIndex);
    followTheme(m_context.theme(), this, [this] { paintBorder(m_input->borderState()); });
    QTimer::singleShot(0, this, [this] {
        auto task = listRootsAtStart();
        QCoro::connect(std::move(task), this, [] {});
    });
}

ExplorerTreeView::~ExplorerTreeView()
{
    // The controller goes first: it answers events through this view, which is being taken down.
    delete m_input;
}

const QHash<QString, QList<FileItem>>& ExplorerTreeView::childrenCache() const
{
    return m_model->childrenCache();
}

bool ExplorerTreeView::isExpanded(const FileItem& folder) const
{
    // A folder that has no node in the tree counts as collapsed.
    const QModelIndex index = m_model->findNode(folder.remote(), folder.path());
    return index.isValid() && m_tree->isExpanded(index);
}

QCoro::Task<void> ExplorerTreeView::listRootsAtStart()
{
    // The view can be closed while a root is being listed; the pointer is then null and the loop
    // ends without touching members.
    const QPointer<ExplorerTreeView> self(this);
    // A copy, because refreshTreeView may replace m_rootFolders while the loop waits for a
    // listing.
    const QList<FileItem> roots = m_rootFolders;
    for (const FileItem& root : roots) {
        // The local-disk tab opens with its roots collapsed, down to the folder it shows
        // when that lies inside a disk (the home folder).
        if (root.remoteItem() && root.remoteItem()->isLocal) {
            // If the selected folder is itself a root there is nothing to expand. With the root at
            // the empty path and the tab opened on home/docs, no root matches and the way down to
            // home/docs is expanded.
            const bool isRoot = std::any_of(roots.cbegin(), roots.cend(), [this](const FileItem& other) {
                return other.remote() == m_selectedFolder.remote() && other.path() == m_selectedFolder.path();
            });
            if (!isRoot) {
                auto expand = expandToFolder(m_selectedFolder);
                co_await std::move(expand);
            }
            co_return;
        }
        // Roots are listed one after the other, each expanded when its listing arrives and without
        // a loading mark.
        auto task = loadTreeChildren(root, true, false, false);
        co_await std::move(task);
        if (!self)
            co_return;
    }
}

void ExplorerTreeView::setSelectedFolder(const FileItem& folder)
{
    // Moves the highlight only; expanding and scrolling to the folder is left to folderSelected.
    m_selectedFolder = folder;
    m_model->setSelectedFolder(folder);
    m_tree->viewport()->update();
}

void ExplorerTreeView::folderSelected(const FileItem& folder)
{
    // The highlight changes at once, while the expansion starts on the next turn of the event loop
    // and may wait for listings.
    setSelectedFolder(folder);
    QTimer::singleShot(0, this, [this, folder] {
        auto task = expandToFolder(folder);
        QCoro::connect(std::move(task), this, [] {});
    });
}

void ExplorerTreeView::reloadRequired(const QString& path)
{
    const QModelIndex index = m_model->findNodeByPath(path);
    if (!index.isValid())
        return;
    // Nothing is fetched here. A node inside a collapsed parent or scrolled out of view keeps its
    // mark until it is shown, so folders nobody looks at cost no listing.
    m_model->setDirty(index, true);
    // Shares its flag with the check queued in the constructor, so both together lead to one pass.
    if (!m_dirtyCheckQueued) {
        m_dirtyCheckQueued = true;
        QTimer::singleShot(0, this, &ExplorerTreeView::listDirtyNodesOnScreen);
    }
}

void ExplorerTreeView::refreshTreeView(const QList<RemoteItem>& rootItems, const QList<FileItem>& rootFolders)
{
    // Goes over the old roots, before they are replaced below, so that a disk which is no longer a
    // root loses its listings as well. Listings of roots that are not local stay cached.
    for (const FileItem& root : std::as_const(m_rootFolders)) {
        if (root.remoteItem() && root.remoteItem()->isLocal)
            m_model->forgetKeysStartingWith(root.remote().value_or(QString()));
    }
    m_rootItems = rootItems;
    m_rootFolders = rootFolders;
    m_model->setRoots(m_rootFolders);
}

void ExplorerTreeView::renameRoots(const QString& remote, const QString& displayName)
{
    // The view's own copies change along with the model's, because expandToFolder starts from
    // them.
    for (FileItem& root : m_rootFolders) {
        if (root.remote().value_or(QString()) == remote)
            root.setDisplayName(displayName);
    }
    m_model->renameRoots(remote, displayName);
}

void ExplorerTreeView::setLoading(const QString& path, bool loading)
{
    // Changed after the frame, as the rows that show them are drawn.
    QTimer::singleShot(0, this, [this, path, loading] {
        // Until the timer fires, loadingPaths() still gives the former state.
        if (loading)
            m_loadingPaths.insert(path);
        else
            m_loadingPaths.remove(path);
        m_model->setLoadingPaths(m_loadingPaths);
    });
}

// Fetches, stores, then optionally expands. The node is taken by value, as a reference could
// dangle while the coroutine is suspended. An early return for a folder already listed emits no
// nodeListed; a finished listing emits it whether it succeeded or failed.
QCoro::Task<void> ExplorerTreeView::loadTreeChildren(FileItem node, bool expand, bool force, bool updateState)
{
    if (m_model->isListed(node) && !force)
        co_return;
    const QPointer<ExplorerTreeView> self(this);
    if (updateState)
        setLoading(node.path(), true);
    // Kept for after the try block, so that success and failure share the same check for a closed
    // view and the same ending.
    std::optional<QString> error;
    try {
        auto listing = m_context.core().folderListing().fetchChildFileItems(node, true);
        QList<FileItem> list = co_await std::move(listing);
        if (!self)
            co_return;
        // Done before the listing is stored, so that the added folders are cached together with
        // the fetched ones.
        localroots::injectLocalCloudFolders(list, node, m_context.core().localRootSources());
        m_model->setListing(node, list);
        if (expand) {
            // Looked up after the listing is stored: rows may have changed during the wait, and an
            // index taken earlier could be stale.
            const QModelIndex index = m_model->findNode(node.remote(), node.path());
            if (index.isValid())
                m_tree->expand(index);
        }
    } catch (const std::exception& e) {
        error = QString::fromUtf8(e.what());
    } catch (...) {
        error = QStringLiteral("unknown error");
    }
    // Needed in addition to the check inside the try block, which an exception thrown by the
    // listing skips.
    if (!self)
        co_return;
    if (error)
        m_context.explorerTableServices().showTransientMessage(this, QStringLiteral("Failed to load data: ") + *error,
                                                               Qt::red, kMessageMs);
    // Done even when updateState is false: removing a path that is not in the set changes nothing.
    // The removal runs a turn later, so nodeListed below is emitted while the path is still
    // marked.
    setLoading(node.path(), false);
    Q_EMIT nodeListed(ExplorerTreeModel::cacheKey(node));
}

void ExplorerTreeView::listDirtyNodesOnScreen()
{
    // Cleared first, so that rows inserted or scrolled during this pass can queue the next one.
    m_dirtyCheckQueued = false;
    const QRect visible = m_tree->viewport()->rect();
    for (const QModelIndex& index : m_model->dirtyNodes()) {
        // A node is on screen if its ancestors are all expanded and its row meets the viewport.
        // One collapsed ancestor is enough to skip it, and its mark then stays for a later pass.
        bool shown = true;
        for (QModelIndex up = index.parent(); up.isValid(); up = up.parent())
            shown = shown && m_tree->isExpanded(up);
        if (!shown || !m_tree->visualRect(index).intersects(visible))
            continue;
        const FileItem item = m_model->item(index);
        // The mark goes before the listing starts: a reloadRequired that arrives during the fetch
        // sets it again and leads to another listing, instead of being wiped out by the older one.
        m_model->setDirty(index, false);
        auto task = loadTreeChildren(item, false, true, false);
        QCoro::connect(std::move(task), this, [this] { m_tree->viewport()->update(); });
    }
}

void ExplorerTreeView::openNode(const FileItem& node)
{
    // Lists the folder again without changing its expansion, and shows it at once.
    auto task = loadTreeChildren(node, false, true, true);
    // The folder is handed on without waiting for the listing, so the rest of the tab follows the
    // click even if the remote is slow.
    QCoro::connect(std::move(task), this, [this] { m_tree->viewport()->update(); });
    if (m_input->callbacks().onFolderSelected)
        m_input->callbacks().onFolderSelected(node);
}

void ExplorerTreeView::openIndex(const QModelIndex& index)
{
    // Takes the same way as a click, including the forced listing.
    openNode(m_model->item(index));
}

std::optional<FileItem> ExplorerTreeView::keyRenameTarget() const
{
    // A remote's root has no name of its own to change.
    if (m_selectedFolder.path().isEmpty())
        return std::nullopt;
    return m_selectedFolder;
}

std::optional<FileItem> ExplorerTreeView::dropTargetAt(const QPoint& viewportPos) const
{
    // The empty area below the last row is no target.
    const QModelIndex index = m_tree->indexAt(viewportPos);
    if (!index.isValid())
        return std::nullopt;
    return m_model->item(index);
}

bool ExplorerTreeView::otherDragEvent(QEvent* event)
{
    event->ignore();
    return true;
}

// Walks down from the root, one level per pass. For a/b/c under a root with the empty path, the
// passes choose a, then a/b, and the third finds a/b/c among the children of a/b. The parents end
// up expanded, the folder itself is left as it was.
QCoro::Task<void> ExplorerTreeView::expandToFolder(FileItem folder)
{
    const QPointer<ExplorerTreeView> self(this);
    if (m_rootFolders.isEmpty()) {
        // Emitted even though nothing scrolls, so that whoever waits for the signal is not left
        // waiting.
        Q_EMIT scrolledToFolder();
        co_return;
    }
    // The first root stands in when the folder has no remote item or none of the roots has an
    // equal one.
    FileItem root = m_rootFolders.first();
    for (const FileItem& candidate : std::as_const(m_rootFolders)) {
        if (candidate.remoteItem() && folder.remoteItem() && *candidate.remoteItem() == *folder.remoteItem()) {
            root = candidate;
            break;
        }
    }
    FileItem target = folder;
    // scrollToRowAbove finds the node by remote and path, so the target must carry the remote its
    // root has in the tree.
    target.setRemote(root.remote());
    if (folder.path() != root.path()) {
        FileItem node = root;
        // The bound ends the walk even if a listing gave a child the same path as its parent.
        for (int depth = 0; depth < 4096; ++depth) {
            if (!m_model->isListed(node)) {
                auto task = loadTreeChildren(node, true, false, false);
                co_await std::move(task);
                if (!self)
                    co_return;
            }
            const QModelIndex index = m_model->findNode(node.remote(), node.path());
            // The node can be gone after the wait, for instance when the roots were replaced.
            if (!index.isValid())
                break;
            m_tree->expand(index);
            std::optional<FileItem> next;
            bool found = false;
            for (const FileItem& child : m_model->childrenProvider(node)) {
                if (child.path() == folder.path()) {
                    found = true;
                    break;
                }
                // The added slash makes whole names match: for the folder docs/a, a child doc
                // gives doc/, which is no prefix, while docs gives docs/, which is.
                if (folder.path().startsWith(child.path() + u'/')) {
                    next = child;
                    break;
                }
            }
            // Stops at the folder, or where no child leads on, as when the folder was deleted. In
            // that case the levels reached stay expanded and scrollToRowAbove finds no node to
            // scroll to.
            if (found || !next)
                break;
            node = *next;
        }
    } else {
        target = root;
    }
    QTimer::singleShot(0, this, [this, target] {
        QTimer::singleShot(kScrollDelayMs, this, [this, target] { scrollToRowAbove(target); });
    });
}

void ExplorerTreeView::scrollToRowAbove(const FileItem& folder)
{
    const QModelIndex index = m_model->findNode(folder.remote(), folder.path());
    const int rowHeight = m_tree->visualRect(m_model->index(0, 0)).height();
    // An empty tree has no first row and so no height; scrolledToFolder is still emitted, as for a
    // folder without a node.
    if (!index.isValid() || rowHeight <= 0) {
        Q_EMIT scrolledToFolder();
        return;
    }
    // Counts the rows that are laid out above the folder; those inside collapsed nodes are not
    // among them.
    int rowsAbove = 0;
    for (QModelIndex up = m_tree->indexAbove(index); up.isValid(); up = m_tree->indexAbove(up))
        ++rowsAbove;
    // A folder below a root ends one row under the top; a root at the top.
    const int rows = index.parent().isValid() ? rowsAbove - 1 : rowsAbove;
    // A name that ends beyond the right edge (a deep folder in a narrow tree): the tree
    // scrolls sideways to where the folder's row begins.
    fitColumn();
    // The cell's left edge is relative to the viewport, so the current scroll value turns it into
    // a position in the whole column. Scrolled by 20 with the cell at 130, the new value is 20 +
    // 130 - 4 = 146.
    QScrollBar* across = m_tree->horizontalScrollBar();
    if (const QRect cell = m_tree->visualRect(index); cell.right() > m_tree->viewport()->width())
        across->setValue(std::clamp(across->value() + cell.left() - kSideMargin, 0, across->maximum()));
    QScrollBar* bar = m_tree->verticalScrollBar();
    // With rows 24 pixels high and 9 rows above a folder below a root, the offset is 8 * 24 = 192.
    // If the bar ends at 150 it stops there, and the folder sits lower in the view.
    const int offset = std::clamp(rows * rowHeight, 0, bar->maximum());
    // Moving the bar step by step emits valueChanged, so the dirty check and the column fit follow
    // the scroll as they would a manual one.
    auto* animation = new QPropertyAnimation(bar, "value", this);
    animation->setDuration(kScrollDurationMs);
    animation->setEasingCurve(QEasingCurve::InOutCubic);
    animation->setStartValue(bar->value());
    animation->setEndValue(offset);
    connect(animation, &QPropertyAnimation::finished, this, &ExplorerTreeView::scrolledToFolder);
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

// ---- Context menu ----------------------------------------------------------------------------

QMenu* ExplorerTreeView::showPopupMenu(const QPoint& globalPos, const FileItem& node)
{
    const AppLocalizations& l10n = AppLocalizations::of();
    // Local and alias are judged by the tab's first root, while the entries that need a name of
    // their own depend on the node.
    const bool local = !m_rootFolders.isEmpty() && remotepath::isLocalFs(m_rootFolders.first().remote());
    const bool root = node.path().isEmpty();
    const bool alias = !m_rootItems.isEmpty() && m_rootItems.first().remoteType == QLatin1String("alias");
    // The menu acts on this one node, whatever folder the tab has selected.
    const ExplorerInputController::MenuTarget target{QList<FileItem>{node}, node, node};

    QMenu* menu = m_input->createMenu();
    auto add = [&](MenuAction action, const QString& title) { m_input->addMenuEntry(menu, action, title, target); };
    auto addTransfer = [&](MenuAction action, const QString& title) {
        m_input->addTransferEntry(menu, action, title, target);
    };
    add(MenuAction::sync, l10n.sync());
    if (!alias)
        add(MenuAction::mount, l10n.mount());
    if (!local) {
        addTransfer(MenuAction::download, l10n.download());
        addTransfer(MenuAction::upload, l10n.upload());
    }
    // Cut, delete and rename are left out for the root of a remote, the same rule keyRenameTarget
    // keeps for the keys.
    if (!root)
        add(MenuAction::cut, l10n.cut());
    add(MenuAction::copy, l10n.copy());
    if (m_context.core().clipboard().hasItems())
        add(MenuAction::paste, l10n.pasteMultipleItems(QString::number(m_context.core().clipboard().items.size())));
    if (!root) {
        add(MenuAction::deleteItem, l10n.delete_());
        add(MenuAction::rename, l10n.rename());
    }
    add(MenuAction::newFolder, l10n.newFolder());
    if (local)
        add(MenuAction::openInExplorer, QStringLiteral("Open in Explorer"));
    add(MenuAction::getSize, l10n.getSize());
    // A remote whose feature is not known counts as one without public links.
    if (!root && !m_rootItems.isEmpty() && m_rootItems.first().getFeature().value_or(false))
        add(MenuAction::publicLink, l10n.getPublicLink());
    add(MenuAction::reload, QStringLiteral("Reload"));
    // Returns while the menu is still open, so the caller gets a live menu and not a choice.
    menu->popup(globalPos);
    return menu;
}

// ---- Frame, drags and presses ----------------------------------------------------------------

void ExplorerTreeView::paintBorder(const QString& state)
{
    const QString color = ExplorerInputController::borderColor(state);
    // The selector names this one widget; a bare border rule would be inherited by the tree and
    // its scroll bars.
    setStyleSheet(QStringLiteral("#explorerTreeView { border: 2px solid %1; background: %2; }")
                      .arg(color, AppTheme::current().surfaceBright.name()));
    // Without this attribute a QWidget subclass does not paint the border and background of its
    // style sheet.
    setAttribute(Qt::WA_StyledBackground);
}

void ExplorerTreeView::queueColumnFit()
{
    if (m_columnFitQueued)
        return;
    m_columnFitQueued = true;
    QTimer::singleShot(0, this, &ExplorerTreeView::fitColumn);
}

// The column is as wide as the names of the rows on screen need, and at least as wide as the
// view: in a narrow panel (a small window, a large scale) the names of deep folders stay whole
// and the tree scrolls sideways, rather than cutting them down to their icons.
void ExplorerTreeView::fitColumn()
{
    // scrollToRowAbove also calls this directly, because it needs the new range of the horizontal
    // bar at once. A call queued before that still comes and finds the width unchanged.
    m_columnFitQueued = false;
    QStyleOptionViewItem option;
    option.initFrom(m_tree);
    option.font = m_tree->font();
    const int icon = m_tree->style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, m_tree);
    // The tree's icon size is invalid unless it was set; the style's small icon is the fallback.
    option.decorationSize = m_tree->iconSize().isValid() ? m_tree->iconSize() : QSize(icon, icon);
    option.features = QStyleOptionViewItem::HasDisplay | QStyleOptionViewItem::HasDecoration;
    // Negative when the tree is scrolled sideways, which keeps the result independent of the
    // scroll. Scrolled by 30, a row at 14 with a hint of 120 needs 14 + 30 + 120 = 164.
    const int start = m_tree->columnViewportPosition(0);
    const int bottom = m_tree->viewport()->height();
    int needed = 0;
    // Starts at the top row on screen and ends below the viewport, so the cost depends on the
    // visible rows and not on the size of the tree. An empty tree needs 0 and gets the width of
    // the view.
    for (QModelIndex index = m_tree->indexAt(QPoint(start + 1, 1)); index.isValid(); index = m_tree->indexBelow(index)) {
        const QRect row = m_tree->visualRect(index);
        if (row.top() > bottom)
            break;
        const int hint = m_tree->itemDelegateForIndex(index)->sizeHint(option, index).width();
        needed = std::max(needed, row.left() - start + hint);
    }
    const int width = std::max(needed, m_tree->viewport()->width());
    // Resizing can show or hide the horizontal bar, which resizes the viewport and queues another
    // fit; an unchanged width ends that round.
    if (m_tree->header()->sectionSize(0) != width)
        m_tree->header()->resizeSection(0, width);
}

bool ExplorerTreeView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_tree->viewport())
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::Resize: queueColumnFit(); return false;
    case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        const QModelIndex index = m_tree->indexAt(mouse->position().toPoint());
        if (mouse->button() == Qt::RightButton) {
            if (index.isValid())
                showPopupMenu(mouse->globalPosition().toPoint(), m_model->item(index));
            // The right press is swallowed, on a row or beside one, so the tree does not treat it
            // as a press of its own.
            return true;
        }
        if (mouse->button() == Qt::LeftButton && index.isValid()) {
            m_pressPos = mouse->position().toPoint();
            // The node is kept from the press, because the pointer may be over another row by the
            // time the drag starts. The event goes on to the tree, which still needs it for the
            // click.
            m_pressNode = m_model->item(index);
        }
        return false;
    }
    case QEvent::MouseMove: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        // The drag starts once the pointer has gone the platform's distance: if that is 10, then 6
        // across and 4 down is enough.
        if (m_pressPos && (mouse->buttons() & Qt::LeftButton)
            && (mouse->position().toPoint() - *m_pressPos).manhattanLength() >= QApplication::startDragDistance()) {
            // Reset before the drag begins, so that further moves of the same press do not start a
            // second one.
            m_pressPos.reset();
            m_input->startDrag(QList<FileItem>{m_pressNode}, m_pressNode, m_pressNode);
            return true;
        }
        return false;
    }
    case QEvent::MouseButtonRelease: m_pressPos.reset(); return false;
    default: return false;
    }
}
