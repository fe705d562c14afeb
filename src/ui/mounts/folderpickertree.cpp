/*
 * Grows a folder tree one level at a time: expanding a row starts loadChildren(), which fetches
 * the folder's children, caches them by path and adds rows for the child folders. The maps m_rows
 * and m_folders tie paths, rows and folders together, and updateIndicator() derives a row's icon
 * and chevron from m_loading and m_cache. setRoot() empties this state and raises the generation,
 * so a fetch still under way for the former root ends without touching the new tree.
 */
#include "mounts/folderpickertree.h"

#include "explorer/explorerglyphs.h"
#include "explorer/filetypes.h"
#include "explorer/localroots.h"
#include "kit/apptheme.h"
#include "rclone/folderlisting.h"
#include "util/applog.h"
#include "util/detachedtask.h"
#include "util/exceptiontext.h"

#include <QApplication>
#include <QHeaderView>
#include <QStyle>

namespace {

constexpr int kRowHeight = 24;
constexpr int kIconSize = 20;

} // namespace

FolderPickerTree::FolderPickerTree(FolderListing& listing, const localroots::Sources& sources, int indentation,
                                   int nameWidth, QWidget* parent)
    : QTreeWidget(parent), m_listing(listing), m_sources(sources), m_nameWidth(nameWidth)
{
    setObjectName(QStringLiteral("folderTree"));
    setHeaderHidden(true);
    setColumnCount(1);
    setIndentation(indentation);
    setIconSize(QSize(kIconSize, kIconSize));
    // Holds because addRow() and the style sheet both fix the height at kRowHeight; the view can
    // then measure one row for the whole tree.
    setUniformRowHeights(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The column follows its contents instead of the view's width, so deeply indented rows bring
    // up the horizontal scroll bar.
    header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    header()->setStretchLastSection(false);
    const AppTheme& theme = AppTheme::current();
    setStyleSheet(QStringLiteral("QTreeWidget { background: transparent; }"
                                 "QTreeWidget::item { height: %1px; }"
                                 "QTreeWidget::item:selected { background: %2; color: %3; }")
                      .arg(kRowHeight)
                      .arg(theme.secondary.name(), theme.onSecondary.name()));
    connect(this, &QTreeWidget::itemExpanded, this, &FolderPickerTree::onItemExpanded);
    connect(this, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item) {
        const auto it = m_folders.constFind(item);
        if (it != m_folders.constEnd())
            Q_EMIT folderClicked(*it);
    });
}

void FolderPickerTree::setRoot(const FileItem& root)
{
    ++m_generation;
    m_root = root;
    m_cache.clear();
    m_loading.clear();
    // These maps hold raw pointers to items that clear() deletes below, so they have to be emptied
    // along with the tree.
    m_rows.clear();
    m_folders.clear();
    m_selectedPath.reset();
    clear();
    addRow(nullptr, m_root);
}

QTreeWidgetItem* FolderPickerTree::addRow(QTreeWidgetItem* parent, const FileItem& folder)
{
    auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(this);
    const QString name = parent ? folder.name : QStringLiteral("/");
    item->setText(0, fontMetrics().elidedText(name, Qt::ElideRight, m_nameWidth));
    item->setToolTip(0, name);
    item->setSizeHint(0, QSize(-1, kRowHeight));
    m_rows.insert(folder.path(), item);
    m_folders.insert(item, folder);
    // Needs the row to be in m_rows already, where updateIndicator() looks it up by path.
    updateIndicator(folder.path());
    return item;
}

void FolderPickerTree::updateIndicator(const QString& path)
{
    QTreeWidgetItem* item = m_rows.value(path);
    if (!item)
        return;
    // A folder being fetched has no chevron until loadChildren() ends and calls this again.
    if (m_loading.contains(path)) {
        item->setIcon(0, QApplication::style()->standardIcon(QStyle::SP_BrowserReload));
        item->setChildIndicatorPolicy(QTreeWidgetItem::DontShowIndicator);
        return;
    }
    item->setIcon(0, QIcon(explorerglyphs::glyphPixmap(filetypes::Glyph::folder, QColor(filetypes::kFolderColor),
                                                       kIconSize)));
    // A folder that was never listed gets a chevron so that it can be opened, one listed as empty
    // gets none, and otherwise the chevron depends on the child rows.
    const auto cached = m_cache.constFind(path);
    if (cached == m_cache.constEnd())
        item->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
    else
        item->setChildIndicatorPolicy(cached->isEmpty() ? QTreeWidgetItem::DontShowIndicator
                                                        : QTreeWidgetItem::DontShowIndicatorWhenChildless);
}

void FolderPickerTree::onItemExpanded(QTreeWidgetItem* item)
{
    // loadChildren() expands the row itself after caching, which leads back here; the cache test
    // stops that from starting another fetch.
    const auto it = m_folders.constFind(item);
    if (it == m_folders.constEnd() || m_cache.contains(it->path()))
        return;
    runDetached(loadChildren(*it), QStringLiteral("Listing a folder of the picker"));
}

QCoro::Task<bool> FolderPickerTree::loadChildren(FileItem folder)
{
    if (m_cache.contains(folder.path()))
        co_return true;
    // A second caller does not wait for the fetch under way: it gets false at once, although the
    // children may still arrive.
    if (m_loading.contains(folder.path()))
        co_return false;
    const QPointer<FolderPickerTree> self(this);
    const quint64 generation = m_generation;
    m_loading.insert(folder.path());
    updateIndicator(folder.path());
    std::optional<QList<FileItem>> children;
    QString error;
    try {
        // One attempt: a folder that is not there is known from its first answer.
        ListingOptions once;
        once.maxRetries = 1;
        auto listing = m_listing.fetchChildFileItems(folder, true, once);
        children = co_await std::move(listing);
    } catch (...) {
        error = exceptionText(std::current_exception());
    }
    // The tree may have been destroyed or given a new root during the await. The pointer is tested
    // first because reading m_generation needs a live object.
    if (!self || generation != m_generation)
        co_return false;
    m_loading.remove(folder.path());
    if (!children) {
        appLogError(QStringLiteral("Listing the folder failed: ") + error);
        updateIndicator(folder.path());
        // Folding the row back lets the next expansion emit itemExpanded again, which starts a new
        // attempt.
        if (QTreeWidgetItem* item = m_rows.value(folder.path()))
            item->setExpanded(false);
        Q_EMIT listingFailed(error);
        co_return false;
    }
    // Done before caching, so that the cache and the rows contain the same added folders.
    localroots::injectLocalCloudFolders(*children, folder, m_sources);
    m_cache.insert(folder.path(), *children);
    if (QTreeWidgetItem* item = m_rows.value(folder.path())) {
        for (const FileItem& child : std::as_const(*children)) {
            if (child.isDir && !m_rows.contains(child.path()))
                addRow(item, child);
        }
        updateIndicator(folder.path());
        item->setExpanded(true);
    }
    // The selected folder may have received its row just now. With "a/b" selected while only "a"
    // has a row, nothing is marked until the listing of "a" adds it.
    if (m_selectedPath)
        setSelectedPath(m_selectedPath);
    co_return true;
}

std::optional<QList<FileItem>> FolderPickerTree::cachedChildren(const QString& path) const
{
    const auto it = m_cache.constFind(path);
    if (it == m_cache.constEnd())
        return std::nullopt;
    return *it;
}

bool FolderPickerTree::isFolderExpanded(const QString& path) const
{
    const QTreeWidgetItem* item = m_rows.value(path);
    return item && item->isExpanded();
}

void FolderPickerTree::setSelectedPath(const std::optional<QString>& path)
{
    // Remembered even when the path has no row yet, so that loadChildren() can mark it later.
    m_selectedPath = path;
    QTreeWidgetItem* item = path ? m_rows.value(*path) : nullptr;
    if (!item) {
        clearSelection();
        return;
    }
    setCurrentItem(item);
    item->setSelected(true);
    scrollToItem(item);
}
