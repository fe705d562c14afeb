/*
 * Joins the folder tree and the file list of an explorer tab under a path bar and keeps them on
 * the same folder. A folder chosen in the tree, in the list, in the popup or by typing a path ends
 * in setSelectedFolder, which updates the field, both views, the owner and the buttons. Typed text
 * runs through a debounce timer to showFolderPopup, which offers matching subfolders; Enter runs
 * through handlePathChange, which first asks the remote whether the folder exists. Both wait for
 * the remote, so they check afterwards that the view still exists. Finished jobs mark the shown
 * folder for listing again.
 */
#include "explorer/explorerview.h"

#include "explorer/explorerdialogs.h"
#include "explorer/explorerlisttable.h"
#include "explorer/explorerlistview.h"
#include "explorer/explorerpanelview.h"
#include "explorer/explorerservices.h"
#include "explorer/explorersession.h"
#include "explorer/explorertreeview.h"

#include "rclone/api.h"
#include "rclone/folderlisting.h"
#include "jobs/jobstatusnotifier.h"
#include "settings/settingscontroller.h"
#include "remotes/remotecontroller.h"
#include "l10n/applocalizations.h"
#include "explorer/cutcopypaste.h"
#include "kit/dialogkeys.h"
#include "kit/apptheme.h"
#include "util/applog.h"
#include "kit/dlgutil.h"
#include "util/remotepath.h"
#include "kit/retranslate.h"
#include "kit/snackbar.h"
#include "telemetry/usagedatacollector.h"
#include "kit/customdialog.h"
#include "shell/appcontext.h"
#include "util/detachedtask.h"

#include <QApplication>
#include <QClipboard>
#include <QFocusEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPointer>
#include <QRegularExpressionValidator>
#include <QSplitter>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

using namespace explorerdialogs;
using namespace remotepath;

namespace {

// Also used by renderPopup to place the popup under the field.
constexpr int kPathBarHeight = 40;
// applyShares takes this off the splitter's extent before it divides the rest.
constexpr int kHandleWidth = 10;
constexpr int kPopupWidth = 300;
constexpr int kPopupMaxHeight = 300;
constexpr int kPopupRowHeight = 28;
// Shared by two waits: the pause after the last typed character and the pause after a change of
// focus.
constexpr auto kDebounce = std::chrono::milliseconds(200);

bool optionIsTrue(const RemoteItem& item, const QString& key)
{
    // The option may be stored as a boolean or as the text "true". QJsonValue converts a value of
    // the other type to false or to an empty string, so both tests can run on either; a missing
    // option is false.
    const std::optional<QJsonValue> value = item.getOption(key);
    return value && (value->toBool() || value->toString() == QLatin1String("true"));
}

// Turns a remote item into the root node the tree shows for it. The result carries a remote item
// without exception, which the constructor relies on when it dereferences that pointer.
FileItem rootFolderOf(const RemoteItem& item)
{
    FileItem folder;
    folder.setId(QString());
    folder.isDir = true;
    if (optionIsTrue(item, QStringLiteral("_isLocalCloudFolder")))
        folder.mimeType = item.getOption(QStringLiteral("_localCloudRemoteType")).value_or(QJsonValue()).toString();
    folder.name = item.isLocal ? item.remoteName : QStringLiteral("/");
    // A disk of this machine is the whole disk in the tree, whatever folder its tab opens
    // at (the home folder): the tree names it and can follow any path typed on it. A cloud
    // folder is a root of its own.
    const bool wholeDisk = item.isLocal && !optionIsTrue(item, QStringLiteral("_isLocalCloudFolder"));
    // A disk whose tab opens at home/docs gets a root with the empty path here, while the
    // constructor takes home/docs for the selected folder from the remote item.
    folder.setPath(wholeDisk ? QString() : item.path);
    folder.size = -1;
    folder.setRemote(item.remoteName);
    folder.setDisplayName(item.displayName);
    // A copy of its own, shared by the file items made from this root; it is not tied to the entry
    // in m_rootItems.
    folder.setRemoteItem(std::make_shared<RemoteItem>(item));
    return folder;
}

QToolButton* barButton(const QString& objectName, QStyle::StandardPixmap pixmap, const QString& text = {})
{
    // Has no parent yet: the layout it is added to gives it one. The pixmap matters only when
    // there is no text.
    auto* button = new QToolButton;
    button->setObjectName(objectName);
    button->setAutoRaise(true);
    button->setFixedSize(30, 30);
    if (text.isEmpty())
        button->setIcon(QApplication::style()->standardIcon(pixmap));
    else
        button->setText(text);
    return button;
}

} // namespace

// The root folders and the selected folder are worked out first, since the path bar, the tree and
// the list are built from them. The path bar is built before the two views and the timer exist, so
// nothing in it may reach them yet.
ExplorerView::ExplorerView(AppContext& context, QList<RemoteItem> rootItems, ExplorerViewLayout layout,
                           RemoteItem selectedRemoteItem, int panelIndex, int tabIndex,
                           SelectedItemChanged onSelectedItemChanged, QWidget* parent)
    : QWidget(parent),
      m_context(context),
      m_rootItems(std::move(rootItems)),
      m_layout(layout),
      m_selectedRemoteItem(std::move(selectedRemoteItem)),
      m_panelIndex(panelIndex),
      m_tabIndex(tabIndex),
      m_onSelectedItemChanged(std::move(onSelectedItemChanged))
{
    setObjectName(QStringLiteral("explorerView"));
    for (const RemoteItem& item : m_rootItems)
        m_rootFolders.append(rootFolderOf(item));

    // The folder the view opens on: the root equal to the selected remote item, else the first.
    m_selectedFolder.setId(QString());
    m_selectedFolder.isDir = true;
    m_selectedFolder.size = -1;
    // Without roots the selected folder keeps neither a remote nor a remote item, and the code
    // that reads them has to cope with that.
    if (!m_rootFolders.isEmpty()) {
        const FileItem* root = &m_rootFolders.first();
        for (const FileItem& candidate : m_rootFolders) {
            if (*candidate.remoteItem() == m_selectedRemoteItem) {
                root = &candidate;
                break;
            }
        }
        // Name and path come from the remote item and not from the root folder, whose path is
        // empty for a whole disk.
        m_selectedFolder.name = lastPathElement(root->remoteItem()->path);
        m_selectedFolder.setPath(root->remoteItem()->path);
        m_selectedFolder.setRemote(root->remoteItem()->remoteName);
        m_selectedFolder.setRemoteItem(root->remoteItem());
    }

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(buildPathBar());

    m_splitter = new QSplitter(this);
    m_splitter->setObjectName(QStringLiteral("explorerSplit"));
    m_splitter->setHandleWidth(kHandleWidth);
    m_splitter->setChildrenCollapsible(true);
    m_tree = new ExplorerTreeView(m_context, m_rootItems, m_rootFolders, m_selectedFolder, m_panelIndex,
                                  callbacks(true));
    m_list = new ExplorerListView(m_context, m_rootItems, selectedRemoteItemOf(m_selectedFolder), m_selectedFolder, m_panelIndex,
                                  m_tabIndex, callbacks(false));
    m_splitter->addWidget(m_tree);
    m_splitter->addWidget(m_list);
    m_splitter->installEventFilter(this);
    // The position of the handle is kept as a share, so it survives resizing and a change of
    // orientation. Sizes of 300 and 700 give 0.3; a total of 0 keeps the former share instead of
    // dividing by zero.
    connect(m_splitter, &QSplitter::splitterMoved, this, [this] {
        const QList<int> sizes = m_splitter->sizes();
        const int total = sizes.value(0) + sizes.value(1);
        if (total > 0)
            m_treeShare = std::clamp(double(sizes.value(0)) / total, 0.0, 1.0);
    });
    column->addWidget(m_splitter, 1);
    applyLayout();

    m_debounce = new QTimer(this);
    m_debounce->setSingleShot(true);
    m_debounce->setInterval(kDebounce);
    connect(m_debounce, &QTimer::timeout, this, &ExplorerView::onDebounceFired);

    // Fires for a change of whatever setting, so the layout is compared first and the splitter
    // left alone if it is the same.
    connect(&m_context.core().settings(), &StateNotifierBase::changed, this, [this] {
        const ExplorerViewLayout layout = m_context.core().settings().state().explorerViewLayout;
        if (layout != m_layout) {
            m_layout = layout;
            applyLayout();
        }
    });
    connect(&m_context.core().jobStatus(), &StateNotifierBase::changed, this, &ExplorerView::onJobStatusChanged);

    // After the first frame: finished paths already published, and (outside the left panel)
    // the initial folder for the tab.
    QTimer::singleShot(0, this, [this] {
        onJobStatusChanged();
        if (m_panelIndex != 0 && m_onSelectedItemChanged)
            m_onSelectedItemChanged(m_selectedFolder);
    });
}

ExplorerView::~ExplorerView()
{
    // No popup listing starts while the view is being taken down.
    m_debounce->stop();
}

void ExplorerView::logEvent(const char* event)
{
    m_context.core().usage().logEvent(QString::fromLatin1(event));
}

QWidget* ExplorerView::buildPathBar()
{
    auto* bar = new QWidget;
    bar->setObjectName(QStringLiteral("pathBar"));
    bar->setFixedHeight(kPathBarHeight);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(0, 5, 8, 5);
    row->setSpacing(0);

    auto* box = new QFrame;
    box->setObjectName(QStringLiteral("pathBox"));
    box->setFixedHeight(30);
    auto* boxRow = new QHBoxLayout(box);
    boxRow->setContentsMargins(8, 0, 8, 0);
    boxRow->setSpacing(4);
    m_remoteLabel = new QLabel;
    m_remoteLabel->setObjectName(QStringLiteral("remoteLabel"));
    m_remoteLabel->setTextFormat(Qt::PlainText);
    QFont bold = m_remoteLabel->font();
    bold.setBold(true);
    m_remoteLabel->setFont(bold);
    boxRow->addWidget(m_remoteLabel);
    boxRow->addWidget(new QLabel(QStringLiteral("›")));
    m_pathField = new QLineEdit;
    m_pathField->setObjectName(QStringLiteral("pathField"));
    m_pathField->setFrame(false);
    m_pathField->setContextMenuPolicy(Qt::CustomContextMenu);
    // Brings the field's focus changes and key presses to eventFilter before the field handles
    // them.
    m_pathField->installEventFilter(this);
    boxRow->addWidget(m_pathField, 1);
    boxRow->addSpacing(10);
    m_aliasButton = barButton(QStringLiteral("createAliasButton"), QStyle::SP_CustomBase, QStringLiteral("☆"));
    boxRow->addWidget(m_aliasButton);
    row->addWidget(box, 1);
    row->addSpacing(8);
    m_mountButton = barButton(QStringLiteral("mountButton"), QStyle::SP_DriveHDIcon);
    m_editButton = barButton(QStringLiteral("editRemoteButton"), QStyle::SP_FileDialogDetailedView);
    m_reloadButton = barButton(QStringLiteral("reloadButton"), QStyle::SP_BrowserReload);
    row->addWidget(m_mountButton);
    row->addWidget(m_editButton);
    row->addWidget(m_reloadButton);

    // This signal also comes when the code sets the text; showPathInField raises m_settingPathText
    // to tell the two apart.
    connect(m_pathField, &QLineEdit::textChanged, this, &ExplorerView::onPathTextChanged);
    // Reached when handlePathKey lets Enter through; an entry highlighted in the popup is taken
    // there instead, and this signal does not come.
    connect(m_pathField, &QLineEdit::returnPressed, this, [this] {
        runDetached(handlePathChange(m_pathField->text()), QStringLiteral("Going to the typed path"));
    });
    connect(m_pathField, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        // The standard menu is built anew for each request and deletes itself when closed, as the
        // field does not keep it.
        QMenu* menu = m_pathField->createStandardContextMenu();
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->addSeparator();
        QAction* copy = menu->addAction(AppLocalizations::of().copyFullPath());
        copy->setObjectName(QStringLiteral("copyFullPathAction"));
        connect(copy, &QAction::triggered, this, &ExplorerView::copyFullPath);
        menu->popup(m_pathField->mapToGlobal(pos));
    });
    connect(m_reloadButton, &QToolButton::clicked, this, [this] {
        closePopup();
        logEvent("click_reload");
        onReload(this, m_selectedFolder);
    });
    connect(m_editButton, &QToolButton::clicked, this, [this] {
        logEvent("click_edit_remote");
        // The dialog can finish after the view is gone, so its callback holds a guarded pointer.
        QPointer<ExplorerView> self(this);
        m_context.explorerServices().showRemoteAddDialog(this, AppLocalizations::of().editRemote(),
                                                         m_selectedFolder.remote().value_or(QString()), [self] {
                                                             if (self)
                                                                 self->update();
                                                         });
    });
    connect(m_mountButton, &QToolButton::clicked, this, [this] {
        logEvent("click_mount");
        m_context.explorerServices().showMountDialog(this, m_panelIndex);
    });
    connect(m_aliasButton, &QToolButton::clicked, this, [this] {
        logEvent("click_show_create_alias");
        showCreateAliasDialog();
    });

    // A child of the view and not of the bar, so that it can lie over the tree and the list.
    m_popup = new QFrame(this);
    m_popup->setObjectName(QStringLiteral("folderPopup"));
    m_popup->setFrameShape(QFrame::StyledPanel);
    // Neither the popup nor its list takes the focus. The field keeps it, so typing and the arrow
    // keys go on working, and a click on an entry does not count as leaving the field, which would
    // close the popup.
    m_popup->setFocusPolicy(Qt::NoFocus);
    auto* popupColumn = new QVBoxLayout(m_popup);
    popupColumn->setContentsMargins(2, 2, 2, 2);
    m_popupList = new QListWidget;
    m_popupList->setObjectName(QStringLiteral("folderPopupList"));
    m_popupList->setFocusPolicy(Qt::NoFocus);
    m_popupList->setUniformItemSizes(true);
    popupColumn->addWidget(m_popupList);
    connect(m_popupList, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        // Rows and m_popupEntries share their indexes, because renderPopup adds one row per entry
        // in the same order.
        const int row = m_popupList->row(item);
        if (row >= 0 && row < m_popupEntries.size())
            selectFolderFromPopup(m_popupEntries.at(row));
    });
    m_popup->hide();

    // Passing false keeps onPathTextChanged from reacting, which matters here because the debounce
    // timer is created after the bar.
    showPathInField(m_selectedFolder.path(), false);
    m_remoteLabel->setText(m_selectedFolder.remote().value_or(m_selectedFolder.name));
    // Bound at the end, when the buttons that updateButtons touches exist.
    retranslate::bind(m_context.core().localization(), this, [this] { updateButtons(); });
    return bar;
}

// Runs for a new language and for each newly selected folder. The kind of tab is taken from the
// first root, so local and alias are the same for the whole tab.
void ExplorerView::updateButtons()
{
    const AppLocalizations& l10n = AppLocalizations::of();
    const bool local = firstRootIsLocal();
    const bool alias = firstRootIsAlias();
    m_reloadButton->setToolTip(l10n.reload());
    m_editButton->setVisible(!local);
    m_editButton->setToolTip(l10n.editRemote());
    m_mountButton->setVisible(!local);
    // An alias cannot be mounted: the button stays visible but disabled, and its tooltip gives the
    // reason.
    m_mountButton->setEnabled(!alias);
    m_mountButton->setToolTip(alias ? l10n.cannotMountAliasRemote() : l10n.mount());
    m_aliasButton->setEnabled(!alias);
    m_aliasButton->setToolTip(alias ? QString() : l10n.createAsAlias());
    // The filled star marks a tab that shows an alias already, the hollow one offers to create
    // one. The empty style sheet takes the colour away again.
    const bool filled = alias && m_selectedFolder.remote().has_value();
    m_aliasButton->setText(filled ? QStringLiteral("★") : QStringLiteral("☆"));
    m_aliasButton->setStyleSheet(filled ? QStringLiteral("color: %1;").arg(AppTheme::current().secondary.name())
                                        : QString());
}

bool ExplorerView::firstRootIsLocal() const
{
    // False when the tab has no roots at all.
    return !m_rootItems.isEmpty() && m_rootItems.first().isLocal;
}

bool ExplorerView::firstRootIsAlias() const
{
    return !m_rootItems.isEmpty() && m_rootItems.first().remoteType == QLatin1String("alias");
}

// Looks for an item in three steps: the folder's own, then the first root's, then the one the view
// was created with. It therefore has a result even for a folder without a remote item.
RemoteItem ExplorerView::selectedRemoteItemOf(const FileItem& folder) const
{
    if (folder.remoteItem())
        return *folder.remoteItem();
    if (!m_rootItems.isEmpty())
        return m_rootItems.first();
    return m_selectedRemoteItem;
}

void ExplorerView::applyLayout()
{
    // Vertical puts the tree above the list, otherwise they stand side by side. The shares follow,
    // because the extent to divide is now measured along the other axis.
    m_splitter->setOrientation(m_layout == ExplorerViewLayout::vertical ? Qt::Vertical : Qt::Horizontal);
    applyShares();
}

void ExplorerView::applyShares()
{
    const int extent = (m_splitter->orientation() == Qt::Horizontal ? m_splitter->width() : m_splitter->height())
        - kHandleWidth;
    // Before the first real layout there is nothing to divide; the share is kept, and the Resize
    // event applies it later.
    if (extent <= 0)
        return;
    // Adding 0.5 rounds to the nearest pixel, and the list gets the remainder, so the two sizes
    // fill the extent exactly. A width of 1010 leaves 1000 beside the handle; a share of 0.3 gives
    // 300 and 700.
    const int tree = int(extent * m_treeShare + 0.5);
    m_splitter->setSizes({tree, extent - tree});
}

bool ExplorerView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_splitter && event->type() == QEvent::Resize) {
        // Applied on each resize, so the tree keeps its share of the new size instead of the
        // splitter's own distribution.
        applyShares();
    } else if (watched == m_pathField) {
        if (event->type() == QEvent::FocusIn
            && static_cast<QFocusEvent*>(event)->reason() == Qt::OtherFocusReason && m_list && m_list->table()) {
            // The focus was handed over when this tab came to the front (the widget that had
            // it went away), not put here by the user: the file list takes it, so a new tab
            // does not open the folder popup over its own tree.
            QPointer<ExplorerListTable> table(m_list->table());
            // Put off until the focus change under way is over; the table may be gone by then,
            // hence the guarded pointer.
            QTimer::singleShot(0, this, [table] {
                if (table)
                    table->setFocus(Qt::OtherFocusReason);
            });
        } else if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) {
            // Noted on the way in only; onPathFocusChange reads it to tell a click from focus that
            // was merely received.
            if (event->type() == QEvent::FocusIn)
                m_pathFocusByClick = static_cast<QFocusEvent*>(event)->reason() == Qt::MouseFocusReason;
            // The handler looks at the focus as it is 200 ms later. If the field loses it and gets
            // it back within that time, the popup is not closed.
            QTimer::singleShot(kDebounce, this, &ExplorerView::onPathFocusChange);
        } else if (event->type() == QEvent::KeyPress) {
            auto* key = static_cast<QKeyEvent*>(event);
            // A held key acts once: its repeats pass by handlePathKey and go to the field. A key
            // that was handled is swallowed here.
            if (!key->isAutoRepeat() && handlePathKey(key->key()))
                return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// ---------------------------------------------------------------------------------------
// Selected folder and path field

void ExplorerView::showPathInField(const QString& path, bool handleAsTyping)
{
    // The same text again would only move the cursor to the end, so nothing is done.
    if (m_pathField->text() == path)
        return;
    // setText emits textChanged before it returns, so the flag has to be up around it. The former
    // value is put back rather than false, which keeps an outer call that raised it intact.
    const bool previous = m_settingPathText;
    m_settingPathText = !handleAsTyping;
    m_pathField->setText(path);
    m_pathField->setCursorPosition(int(path.size()));
    m_settingPathText = previous;
}

// The one place where the shown folder changes. m_selectedFolder is set before the views and the
// owner are told and before updateButtons reads it; a new way to choose a folder should come
// through here, or the parts of the tab drift apart.
void ExplorerView::setSelectedFolder(const FileItem& folder, bool tellTree)
{
    // Also makes a popup listing that is still under way stale, so it cannot open over the new
    // folder.
    closePopup();
    m_selectedFolder = folder;
    showPathInField(folder.path(), false);
    m_remoteLabel->setText(folder.remote().value_or(folder.name));
    m_list->setSelectedFolder(folder, selectedRemoteItemOf(folder));
    m_tree->setSelectedFolder(folder);
    // The highlight has moved by now in either case; this also expands the tree down to the folder
    // and scrolls to it.
    if (tellTree)
        m_tree->folderSelected(folder);
    if (m_onSelectedItemChanged)
        m_onSelectedItemChanged(folder);
    updateButtons();
}

void ExplorerView::onFolderSelectedByTreeView(const FileItem& folder)
{
    // The clicked row is in the tree already, so the tree is not asked to expand and scroll under
    // the pointer.
    setSelectedFolder(folder, false);
}

void ExplorerView::onFolderSelectedByListView(const FileItem& folder)
{
    // A folder opened in the list may lie in a collapsed part of the tree, so the tree has to
    // follow.
    setSelectedFolder(folder, true);
}

QString ExplorerView::fullPath() const
{
    // Taken from the field and not from the selected folder, so a path that was typed but not yet
    // gone to is copied as it stands.
    const QString text = m_pathField->text();
    if (!m_selectedFolder.remote())
        return text;
    // The remote's prefix comes from prepareFs and the path is appended without its leading slash:
    // /docs/a becomes that prefix followed by docs/a.
    const QString rest = removeLeadingSlash(text.trimmed());
    return API::prepareFs(*m_selectedFolder.remote()) + rest;
}

void ExplorerView::copyFullPath()
{
    QGuiApplication::clipboard()->setText(fullPath());
}

// Goes to a typed path on the remote that is shown. The text is taken by value because the
// coroutine may outlast the caller's string.
QCoro::Task<void> ExplorerView::handlePathChange(QString text)
{
    closePopup();
    // An empty text leads nowhere; the root has to be asked for as a single slash.
    if (text.isEmpty() || text == m_selectedFolder.path())
        co_return;
    // One slash is taken off at each end: /docs/a/ becomes docs/a, and a lone slash becomes the
    // empty path of the root.
    QString path = text;
    if (path.startsWith(u'/'))
        path.remove(0, 1);
    if (path.endsWith(u'/'))
        path.chop(1);

    QPointer<ExplorerView> self(this);
    std::optional<FileItem> found;
    bool failed = false;
    try {
        auto check = folderlisting::checkFolderExists(m_selectedFolder.remote().value_or(QString()), path);
        found = co_await std::move(check);
    } catch (const std::exception& error) {
        appLogError(QStringLiteral("handlePathChange - An error occurred: ") + QString::fromUtf8(error.what()));
        // A check that broke off says nothing about the folder, so it is kept apart from an answer
        // that the folder does not exist.
        failed = true;
    }
    if (!self)
        co_return;
    if (failed || !found) {
        // In both cases the field returns to the shown folder. The message about a missing folder
        // appears only if the check itself went through; an error is just logged.
        QTimer::singleShot(0, this, [this] { showPathInField(m_selectedFolder.path(), false); });
        if (!failed) {
            const AppTheme& theme = AppTheme::current();
            showSnackBar(this, QStringLiteral("Folder not found"), std::chrono::seconds(2), theme.error,
                         theme.onError);
        }
        co_return;
    }
    FileItem folder = *found;
    // The folder lies on the remote shown: it keeps the shown folder's remote item.
    folder.setRemoteItem(m_selectedFolder.remoteItem());
    setSelectedFolder(folder, true);
    showPathInField(folder.path(), text != QLatin1String("/"));
}

// ---------------------------------------------------------------------------------------
// Folder popup

bool ExplorerView::isPopupShown() const
{
    // isHidden tells whether the popup itself was hidden; isVisible would also be false while the
    // tab around it is not on screen.
    return !m_popup->isHidden();
}

void ExplorerView::closePopup()
{
    // A listing still under way or still to come shows no popup once it is closed.
    m_debounce->stop();
    // showFolderPopup remembers the number it started with, and a different one after its wait
    // tells it that the popup was closed in between.
    ++m_popupRequest;
    if (!m_popup->isHidden())
        m_popup->hide();
}

void ExplorerView::onPathTextChanged(const QString& text)
{
    // Text set by the code, or changed while the field is without the focus, is not typing and
    // opens nothing.
    if (m_settingPathText || !m_pathField->hasFocus())
        return;
    // A text without a slash names no folder to list, so do closes the popup, while docs/ and
    // docs/re go on to the timer. An empty text goes on as well, since it leads to the root's
    // folders.
    if (!text.isEmpty() && (!text.contains(u'/') || text == m_selectedFolder.path())) {
        closePopup();
        return;
    }
    // Each change starts the wait afresh, so a listing begins only after 200 ms without typing.
    m_debounce->stop();
    m_debounceText = text;
    m_debounce->start();
}

void ExplorerView::onDebounceFired()
{
    const QString text = m_debounceText;
    if (!text.isEmpty()) {
        // The focus is checked again, since it may have left the field during the wait.
        if (!text.contains(u'/') || !m_pathField->hasFocus())
            return;
    } else {
        // An emptied field gets the root's slash. With the focus in the field, the resulting
        // textChanged starts the timer again, and the closePopup in showFolderPopup stops it
        // before it can ask for a second listing.
        m_pathField->setText(QStringLiteral("/"));
    }
    runDetached(showFolderPopup(), QStringLiteral("Listing the folders of the typed path"));
}

void ExplorerView::onPathFocusChange()
{
    // The popup opens while the user types, or on a click into an empty field; a focus the
    // field merely receives (a tab rebuilt after a connection switch, Tab, the window coming
    // back) opens nothing.
    if (!m_pathField->hasFocus()) {
        closePopup();
    } else if (m_pathFocusByClick && !isPopupShown() && m_pathField->text().isEmpty()) {
        // Goes through the same check and the same wait as typing, with an empty text that leads
        // to the root's folders.
        onPathTextChanged(m_pathField->text());
    }
}

// Splits the typed path at its last slash into a folder to list and a word to filter by, lists the
// folder and shows the matches under the field.
QCoro::Task<void> ExplorerView::showFolderPopup()
{
    // One listing at a time: a call that comes while another waits for the remote is dropped.
    if (m_popupLoading)
        co_return;
    m_popupLoading = true;
    closePopup();
    // Read after closePopup, which counts the number up; read before it, the number would differ
    // at the end and no popup would ever open.
    const quint64 request = m_popupRequest;

    QString text = m_pathField->text();
    if (text.startsWith(u'/'))
        text.remove(0, 1);
    // For /docs/re the leading slash goes, the filter is re and the folder docs. For docs/ the
    // filter is empty, and without a slash the whole text is the filter and the root is listed.
    const qsizetype slash = text.lastIndexOf(u'/');
    const QString filter = slash < 0 ? text : text.mid(slash + 1);
    QString folderPath = text.left(text.size() - filter.size());
    if (folderPath.endsWith(u'/'))
        folderPath.chop(1);

    FileItem folder;
    folder.setId(QString());
    folder.isDir = true;
    folder.name = lastPathElement(folderPath);
    folder.setPath(folderPath);
    folder.size = -1;
    // Typed paths lie on the remote that is shown, so the folder to list borrows its remote and
    // remote item.
    folder.setRemote(m_selectedFolder.remote());
    folder.setRemoteItem(m_selectedFolder.remoteItem());

    QPointer<ExplorerView> self(this);
    QList<FileItem> listed;
    try {
        ListingOptions options;
        // A listing made while typing should answer quickly: it asks for few retries and accepts a
        // cached result, which helps when the next letters filter the same folder.
        options.maxRetries = 1;
        options.useCache = true;
        auto listing = m_context.core().folderListing().fetchChildFileItems(folder, true, options);
        listed = co_await std::move(listing);
    } catch (const std::exception& error) {
        appLogError(QStringLiteral("showFolderPopup - An error occurred: ") + QString::fromUtf8(error.what()));
        // A failed listing is logged and ends like an empty one, without a popup.
        listed.clear();
    }
    if (!self)
        co_return;
    // Closed meanwhile (Enter, Escape, another folder chosen) or the focus has gone.
    if (request != m_popupRequest || !m_pathField->hasFocus())
        listed.clear();
    if (!listed.isEmpty()) {
        m_popupEntries.clear();
        // Matches anywhere in the name and regardless of case: re finds Reports and Pictures. If
        // no entry matches, the popup still opens, without rows.
        const QString word = filter.toLower();
        for (const FileItem& entry : listed) {
            if (entry.name.toLower().contains(word))
                m_popupEntries.append(entry);
        }
        // Nothing is highlighted at first, so Enter goes to the typed text until an arrow key
        // picks an entry.
        m_popupSelectedIndex = -1;
        renderPopup();
        m_popup->show();
        m_popup->raise();
    }
    // Reached with and without a popup, after errors too; if the flag stayed set, showFolderPopup
    // would return at once from then on.
    m_popupLoading = false;
}

void ExplorerView::renderPopup()
{
    m_popupList->clear();
    const QIcon folderIcon = QApplication::style()->standardIcon(QStyle::SP_DirIcon);
    for (const FileItem& entry : std::as_const(m_popupEntries)) {
        // Constructed with the list as parent, the item appends itself, so the rows keep the order
        // of m_popupEntries.
        auto* row = new QListWidgetItem(folderIcon, entry.name, m_popupList);
        row->setSizeHint(QSize(kPopupWidth - 8, kPopupRowHeight));
    }
    // The field is nested inside the bar, so its position is mapped to the view, which is the
    // popup's parent.
    const QPoint anchor = m_pathField->mapTo(this, QPoint(0, 0));
    // Three entries give 3 * 28 + 6 = 90 pixels. Twenty would give 566 and are held at 300, with
    // the rest reached by scrolling; no entries give 6, which the line below raises to 12.
    const int height = std::min(kPopupMaxHeight, int(m_popupEntries.size()) * kPopupRowHeight + 6);
    m_popup->setGeometry(anchor.x(), anchor.y() + kPathBarHeight - 5, kPopupWidth, std::max(height, 12));
    highlightPopupEntry(m_popupSelectedIndex);
}

void ExplorerView::highlightPopupEntry(int index)
{
    // An index of -1 stands for no highlight: the loop then clears the bold font and selection of
    // the rows, and the list goes back to its top.
    m_popupSelectedIndex = index;
    for (int i = 0; i < m_popupList->count(); ++i) {
        QListWidgetItem* row = m_popupList->item(i);
        QFont font = row->font();
        font.setBold(i == index);
        row->setFont(font);
        row->setSelected(i == index);
    }
    if (index >= 0 && index < m_popupList->count())
        m_popupList->scrollToItem(m_popupList->item(index));
    else
        m_popupList->scrollToTop();
}

// Replaces the part after the last slash of the typed text with the chosen name. Both docs/re and
// docs/ with the entry reports give docs/reports/, and re alone gives reports/. handlePathChange
// takes the trailing slash off again.
void ExplorerView::selectFolderFromPopup(const FileItem& entry)
{
    const QString text = m_pathField->text();
    QString path;
    if (text.endsWith(u'/')) {
        path = text + entry.name + u'/';
    } else {
        const qsizetype slash = text.lastIndexOf(u'/');
        QString parent = slash < 0 ? QString() : text.left(slash);
        // A parent of . or / stands for the root, so the name alone is used.
        if (parent == QLatin1String(".") || parent == QLatin1String("/"))
            parent.clear();
        path = parent.isEmpty() ? QString(entry.name + u'/') : QString(parent + u'/' + entry.name + u'/');
    }
    runDetached(handlePathChange(path), QStringLiteral("Going to the chosen folder"));
    closePopup();
}

// True means the key is used up and does not reach the field. Without a popup only Escape is
// taken; with one open, the arrows and Escape act on the popup, and Enter does if an entry is
// highlighted.
bool ExplorerView::handlePathKey(int key)
{
    const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
    if (!isPopupShown()) {
        if (key != Qt::Key_Escape)
            return false;
        // Escape gives up the edit: the field loses the focus and shows the path of the current
        // folder again.
        m_pathField->clearFocus();
        showPathInField(m_selectedFolder.path(), false);
        return true;
    }
    const int count = int(m_popupEntries.size());
    switch (key) {
    case Qt::Key_Down:
        // Down starts at the first entry and wraps round: with three entries the index runs -1, 0,
        // 1, 2, 0.
        if (count > 0)
            highlightPopupEntry(m_popupSelectedIndex < 0 ? 0 : (m_popupSelectedIndex + 1) % count);
        return true;
    case Qt::Key_Up:
        // Up does not wrap: from the first entry it goes to -1, no highlight, and stays there.
        if (m_popupSelectedIndex >= 0)
            highlightPopupEntry(m_popupSelectedIndex - 1);
        return true;
    case Qt::Key_Escape:
        closePopup();
        return true;
    default:
        break;
    }
    if (enter) {
        // Swallowing Enter here keeps returnPressed from also going to the text as typed.
        if (count > 0 && m_popupSelectedIndex >= 0 && m_popupSelectedIndex < count) {
            selectFolderFromPopup(m_popupEntries.at(m_popupSelectedIndex));
            return true;
        }
        // handlePathChange ignores an empty text, so an empty field is sent to the root from here.
        // The returnPressed that may still follow carries the empty text and does nothing.
        if (m_pathField->text().isEmpty()) {
            m_pathField->clearFocus();
            runDetached(handlePathChange(QStringLiteral("/")), QStringLiteral("Going to the root folder"));
        }
    }
    return false;
}

// ---------------------------------------------------------------------------------------
// Create alias

QString ExplorerView::suggestedAliasName() const
{
    // On a remote the name is remote and folder joined by an underscore: work and My Files (1)
    // give work_MyFiles1 once the disallowed characters are removed. A local folder goes by its
    // name alone.
    QString name = firstRootIsLocal()
        ? m_selectedFolder.name
        : QString(m_selectedFolder.remote().value_or(QString()) + u'_' + m_selectedFolder.name);
    // The same characters the validator in showCreateAliasDialog accepts; change one with the
    // other, or the dialog may suggest a name it would refuse to have typed.
    static const QRegularExpression disallowed(QStringLiteral("[^a-zA-Z0-9_\\-.]"));
    name.remove(disallowed);
    return name;
}

namespace {

// The "Create" of the alias dialog: refuses a taken name, otherwise creates the alias and
// opens it in the panel; the dialog stays open on a failure.
QCoro::Task<void> createAlias(AppContext* context, QPointer<QDialog> dialog, QString name, QString folderPath,
                              QString remoteName, int panelIndex)
{
    context->core().usage().logEvent(QStringLiteral("click_create_alias"));
    const AppLocalizations& l10n = AppLocalizations::of();
    RemoteController& remotes = context->core().remoteController();
    // Checked before anything is created, and the dialog stays open so another name can be tried.
    if (remotes.remoteNameExists(name)) {
        showMessageDialog(l10n.error(), l10n.createAsAliasFailedAlreadyExists());
        co_return;
    }
    auto create = remotes.createAlias(name, folderPath, remoteName);
    const bool created = co_await std::move(create);
    if (!created) {
        // The texts are fetched again after the wait, not taken from the reference obtained before
        // it.
        showMessageDialog(AppLocalizations::of().error(), AppLocalizations::of().createAsAliasFailedMsg());
        co_return;
    }
    if (ExplorerPanelView* panel = context->explorerSession().panel(std::clamp(panelIndex, 0, 2)))
        panel->addTab(name);
    // The dialog may have been closed during the wait. The alias exists by then and its tab has
    // been opened all the same.
    if (dialog)
        dialog->accept();
}

} // namespace

void ExplorerView::showCreateAliasDialog()
{
    const AppLocalizations& l10n = AppLocalizations::of();
    auto* title = new QWidget;
    auto* titleRow = new QHBoxLayout(title);
    titleRow->setContentsMargins(0, 0, 0, 0);
    titleRow->addWidget(CustomDialog::makeTitle(l10n.createAsAlias()), 1);
    auto* closeButton = new QToolButton;
    closeButton->setObjectName(QStringLiteral("dialogCloseButton"));
    closeButton->setText(QStringLiteral("✕"));
    closeButton->setAutoRaise(true);
    titleRow->addWidget(closeButton);

    auto* content = new QWidget;
    content->setFixedWidth(450);
    auto* row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    auto* fieldColumn = new QVBoxLayout;
    auto* field = new QLineEdit;
    field->setObjectName(QStringLiteral("aliasNameField"));
    field->setPlaceholderText(l10n.aliasName() + QStringLiteral(" *"));
    field->setMaxLength(80);
    // Keeps out other characters as they are typed, while an empty field stays acceptable to it.
    field->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[a-zA-Z0-9_\\-.]{0,80}")), field));
    // Cut to the length the field allows, since a long folder name can exceed it.
    field->setText(suggestedAliasName().left(80));
    fieldColumn->addWidget(field);
    fieldColumn->addWidget(plainText(l10n.allowedCharacters()));
    row->addLayout(fieldColumn, 1);
    auto* create = dialogButton(QStringLiteral("createButton"), l10n.create());
    row->addWidget(create, 0, Qt::AlignTop);

    auto* dialog = makeDialog(this, title, content, {});
    dialog->setObjectName(QStringLiteral("createAliasDialog"));
    // Create stands beside the field rather than in a row of actions: it is what Enter presses.
    dialogkeys::setConfirmButton(dialog, create);
    connect(closeButton, &QToolButton::clicked, dialog, &QDialog::reject);
    QPointer<QDialog> guard(dialog);
    // Copied when the dialog opens, so the alias points to the folder shown at that moment even if
    // the view moves on or closes before Create is pressed. For the same reason the click handler
    // does not capture the view.
    const QString folderPath = m_selectedFolder.path();
    const QString remoteName = m_selectedFolder.remote().value_or(QString());
    const int panel = m_panelIndex;
    AppContext* context = &m_context;
    // The field is captured as a plain pointer: it lives inside the dialog, which is also the
    // context of this connection, and its text is read before createAlias starts.
    connect(create, &QPushButton::clicked, dialog, [context, guard, field, folderPath, remoteName, panel] {
        runDetached(createAlias(context, guard, field->text(), folderPath, remoteName, panel),
                    QStringLiteral("Creating an alias"));
    });
    // Returns at once; the dialog's outcome is handled by the connections above.
    dialog->open();
    // The suggestion selected: typing gives the alias another name.
    QTimer::singleShot(0, field, [field] {
        field->selectAll();
        field->setFocus();
    });
}

// ---------------------------------------------------------------------------------------
// Refresh after finished jobs

void ExplorerView::onJobStatusChanged()
{
    JobStatusNotifier& jobStatus = m_context.core().jobStatus();
    // A copy, so the loop does not depend on the notifier's list staying as it is while paths are
    // being removed from it.
    const QList<JobStatusItem> items = jobStatus.state();
    // Announcements that were withdrawn need no memory any more.
    m_handledJobItems.removeIf([&items](const JobStatusItem& item) { return !items.contains(item); });
    for (const JobStatusItem& item : items) {
        // The notifier hands out its whole list on each change, so without this memory one
        // finished job would reload the folder again and again.
        if (m_handledJobItems.contains(item))
            continue;
        // Remembered before the test below, so an announcement that does not concern this tab is
        // not examined again either.
        m_handledJobItems.append(item);
        const FsAndPath place = getFsAndPath(item.path);
        // The remote decides, not the path on it: a job elsewhere on the same remote also counts.
        // Local paths count for a tab whose first root is local, whichever disk they are on.
        const bool concerns = (isLocalFs(place.fs) && firstRootIsLocal())
            || (m_selectedFolder.remote() && place.fs == *m_selectedFolder.remote());
        if (!concerns)
            continue;
        // The folder that is shown gets marked, not the one named by the job.
        m_tree->reloadRequired(m_selectedFolder.path());
        m_list->reloadRequired(m_selectedFolder.path());
        // Once the path is withdrawn, the notifier's next change brings the call back here, and
        // the removal at the top forgets the item; the same path announced later then counts as
        // new.
        jobStatus.removePathAfterDelay(item.path);
    }
}
