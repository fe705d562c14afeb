// The operations the folder tree and the file table hand to their explorer view: drops and
// paste, new folder, rename, delete, reload, size and public link.
#include "explorer/explorerview.h"

#include "explorer/cutcopypaste.h"
#include "explorer/droprule.h"
#include "explorer/explorerdialogs.h"
#include "explorer/explorerlistview.h"
#include "explorer/explorerservices.h"
#include "explorer/explorertreeview.h"
#include "kit/customdialog.h"
#include "kit/dlgutil.h"
#include "kit/snackbar.h"
#include "kit/viewhandle.h"
#include "l10n/applocalizations.h"
#include "rclone/api.h"
#include "settings/settingscontroller.h"
#include "shell/appcontext.h"
#include "util/applog.h"
#include "util/detachedtask.h"
#include "util/filesizeformatter.h"
#include "util/remotepath.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDateTime>
#include <QHeaderView>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QTableWidget>
#include <QVBoxLayout>

using namespace explorerdialogs;
using namespace remotepath;

// The items go to the services in one call and nothing is returned to the caller. Both the
// unconfirmed drop and the confirmed one end here, so `move` alone decides between moving and
// copying.
void OperationStarter::transfer(const QList<FileItem>& items, const FileItem& targetFolder, bool move) const
{
    if (move)
        services->moveFileItems(handle(), items, targetFolder);
    else
        services->copyFileItems(handle(), items, targetFolder);
}

// Made anew for each operation, so it reflects the window at the moment the operation starts, not
// when the dialog was opened. Once the window is destroyed the pointer reads null, and that null
// is what the handle is made from.
ViewHandle OperationStarter::handle() const
{
    return viewHandle(window.data());
}

// The returned functions are copied into the tree and the table and may be called at a time when
// this view is gone. Each one therefore holds a guarded pointer and does nothing once the view is
// destroyed. `this` must not be captured directly here.
ExplorerViewCallbacks ExplorerView::callbacks(bool forTree)
{
    QPointer<ExplorerView> self(this);
    ExplorerViewCallbacks callbacks;
    // The flag is captured by value, so the tree and the table each get their own routing: a
    // selection reported by the tree takes the tree's path, one from the table the table's path.
    callbacks.onFolderSelected = [self, forTree](const FileItem& folder) {
        if (!self)
            return;
        if (forTree)
            self->onFolderSelectedByTreeView(folder);
        else
            self->onFolderSelectedByListView(folder);
    };
    callbacks.onCreateDirectory = [self](QWidget* context, const FileItem& parent) {
        if (self)
            self->onCreateDirectory(context, parent);
    };
    callbacks.onDelete = [self](QWidget* context, const QList<FileItem>& items) {
        if (self)
            self->onDelete(context, items);
    };
    callbacks.onPaste = [self](QWidget* context, const FileItem& target) {
        if (self)
            self->onPaste(context, target);
    };
    callbacks.onRename = [self](QWidget* context, const FileItem& item) {
        if (self)
            self->onRename(context, item);
    };
    callbacks.onReload = [self](QWidget* context, const FileItem& folder) {
        if (self)
            self->onReload(context, folder);
    };
    callbacks.onDrop = [self](const QList<FileItem>& items, const FileItem& target, bool ctrlHeld, bool isCut,
                              bool isKeyPaste) {
        if (self)
            self->onDrop(items, target, ctrlHeld, isCut, isKeyPaste);
    };
    // The two queries are coroutines, and a std::function returning void can't hand back their
    // task, so it is run detached under a label. The item arrives by reference but the coroutine
    // takes it by value, so its copy lives on in the coroutine after this call returns.
    callbacks.onGetPublicLink = [self](QWidget* context, const FileItem& item) {
        if (self) {
            runDetached(self->onGetPublicLink(context, item), QStringLiteral("Getting a public link"));
        }
    };
    callbacks.onGetSize = [self](QWidget* context, const FileItem& item) {
        if (self) {
            runDetached(self->onGetSize(context, item), QStringLiteral("Getting a folder size"));
        }
    };
    return callbacks;
}

// Three cases, tried in order: a folder is its own target, a file with a parent record gives that
// record, and any other file gets a folder built from its path. A file at docs/a.txt without a
// parent yields a folder with path docs and name docs.
FileItem ExplorerView::targetFolderOf(const FileItem& target)
{
    if (target.isDir)
        return target;
    if (target.parent())
        return *target.parent();
    // A file without its folder record: the folder that holds it, on the same remote.
    FileItem folder;
    // The built folder has no id and a size of -1, which the size column of the drop dialog treats
    // as nothing to show. The remote and the remote item are taken from the file, so that the
    // operation addresses the same place.
    folder.setId(QString());
    folder.isDir = true;
    folder.setPath(getParentPath(target.path()));
    folder.name = lastPathElement(folder.path());
    folder.size = -1;
    folder.setRemote(target.remote());
    folder.setRemoteItem(target.remoteItem());
    return folder;
}

QString ExplorerView::targetLabelOf(const FileItem& folder)
{
    // A folder below another one is named briefly, and its display name wins over its plain name.
    // The forms below are for folders without a parent record, where a name alone would not tell
    // which remote is meant.
    if (folder.parent())
        return folder.displayName().value_or(folder.name);
    const QString remote = folder.remote().value_or(QString());
    // A folder of this machine by its full path ("/" + "home/ann" is /home/ann), a folder
    // inside a remote as rclone writes it (photos:2024), a remote's root by the remote.
    if (isLocalFs(remote))
        return remote == QLatin1String("/") ? addLeadingSlash(folder.path()) : remote + folder.path();
    // Tested only after the local case, so a folder of this machine never gets the colon form.
    // With remote photos and an empty path the label is just photos, without a trailing colon.
    if (folder.path().isEmpty())
        return remote;
    return remote + u':' + folder.path();
}

// Settles the target folder and the kind of operation once, before any dialog, so that the
// confirmation names exactly what will be done. An empty list must stop here because the rule
// below reads the first item.
void ExplorerView::onDrop(const QList<FileItem>& items, const FileItem& target, bool ctrlHeld, bool isCut,
                          bool isKeyPaste)
{
    if (items.isEmpty())
        return;
    const FileItem folder = targetFolderOf(target);
    // A keyboard paste follows the cut or copy that filled the list and ignores `ctrlHeld`. For a
    // real drop the first item's remote stands for the whole list, so one drop is either all moved
    // or all copied.
    const bool move = isKeyPaste ? isCut : droprule::isMove(items.first().remote(), folder.remote(), ctrlHeld);
    // The setting is read at each drop, so a change made in the confirmation's check box counts
    // from the next drop on.
    if (m_context.core().settings().state().confirmDragAndDrop)
        confirmDrop(items, folder, move);
    else
        runDrop(items, folder, move);
}

// Call this while the view still exists and capture the result by value in dialog handlers.
// `window()` gives the top-level widget holding the view, which can outlive the tab.
OperationStarter ExplorerView::operationStarter()
{
    return OperationStarter{&m_context.explorerServices(), window()};
}

void ExplorerView::runDrop(const QList<FileItem>& items, const FileItem& targetFolder, bool move)
{
    operationStarter().transfer(items, targetFolder, move);
}

// Builds the dialog and returns while it is still open, since `open()` doesn't wait for an answer.
// Everything the answer needs is therefore copied into the handler: the items, the folder and the
// choice between move and copy.
void ExplorerView::confirmDrop(const QList<FileItem>& items, const FileItem& targetFolder, bool move)
{
    const AppLocalizations& l10n = AppLocalizations::of();
    const QString target = targetLabelOf(targetFolder);
    const QString title = move ? l10n.confirmDragAndDropMoveText(items.size(), target)
                               : l10n.confirmDragAndDropCopyText(items.size(), target);

    auto* content = new QWidget;
    content->setFixedWidth(600);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 10, 0, 0);
    column->setSpacing(10);
    auto* table = new QTableWidget(int(items.size()), 4);
    table->setObjectName(QStringLiteral("dropItemsTable"));
    table->setHorizontalHeaderLabels({QString(), l10n.name(), l10n.dateModified(), l10n.size()});
    table->verticalHeader()->hide();
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionMode(QAbstractItemView::NoSelection);
    table->setSortingEnabled(false);
    // Only shown: Tab goes from the check box to the buttons, never into the cells.
    table->setFocusPolicy(Qt::NoFocus);
    // The name column takes what the others leave. With 40, 150 and 100 pixels for icon, date and
    // size, about 310 of the 600 remain for it, less the frame and a scroll bar.
    table->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    table->setColumnWidth(0, 40);
    table->setColumnWidth(2, 150);
    table->setColumnWidth(3, 100);
    const QIcon folderIcon = QApplication::style()->standardIcon(QStyle::SP_DirIcon);
    const QIcon fileIcon = QApplication::style()->standardIcon(QStyle::SP_FileIcon);
    for (int row = 0; row < items.size(); ++row) {
        const FileItem& item = items.at(row);
        table->setItem(row, 0, new QTableWidgetItem(item.isDir ? folderIcon : fileIcon, QString()));
        table->setItem(row, 1, new QTableWidgetItem(item.name));
        QString modified;
        // The time is parsed as ISO text and shown in the local time zone: 2024-03-05T14:07:00Z
        // reads 03/05/2024 14:07 on a machine set to UTC. A missing or unreadable time leaves the
        // cell empty.
        if (!item.modTime.isEmpty()) {
            const QDateTime time = QDateTime::fromString(item.modTime, Qt::ISODateWithMs);
            if (time.isValid())
                modified = time.toLocalTime().toString(QStringLiteral("MM/dd/yyyy HH:mm"));
        }
        table->setItem(row, 2, new QTableWidgetItem(modified));
        // Folders and items with a negative size get an empty cell; a file of 0 bytes still shows
        // its size.
        auto* size = new QTableWidgetItem(!item.isDir && item.size >= 0 ? FileSizeFormatter::readableFileSize(double(item.size))
                                                                       : QString());
        size->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        table->setItem(row, 3, size);
    }
    // The table grows with the list up to ten rows, and beyond that it scrolls. With rows 30
    // pixels high, 3 items take 90 and 25 items take 300, plus the header and 4 extra pixels.
    const int rowHeight = table->verticalHeader()->defaultSectionSize();
    table->setFixedHeight(table->horizontalHeader()->sizeHint().height()
                          + rowHeight * std::min<int>(int(items.size()), 10) + 4);
    column->addWidget(table);
    auto* check = new QCheckBox(l10n.settingsConfirmDragAndDrop());
    check->setObjectName(QStringLiteral("confirmDragAndDropCheck"));
    SettingsController* settings = &m_context.core().settings();
    check->setChecked(settings->state().confirmDragAndDrop);
    // The box is set again from the stored setting, so it shows what was actually kept. When that
    // equals the new value, `setChecked` changes nothing and emits no second `toggled`, so the
    // handler doesn't call itself.
    connect(check, &QCheckBox::toggled, check, [check, settings](bool value) {
        settings->updateConfirmDragAndDrop(value);
        check->setChecked(settings->state().confirmDragAndDrop);
    });
    column->addWidget(check);

    auto* cancel = dialogButton(QStringLiteral("cancelButton"), l10n.cancel());
    auto* ok = dialogButton(QStringLiteral("okButton"), l10n.ok());
    answersTheKeyboard(cancel, ok);
    auto* dialog = makeDialog(this, CustomDialog::makeTitle(title), content, {cancel, ok});
    dialog->setObjectName(QStringLiteral("dropConfirmDialog"));
    connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
    // Only acceptance starts the transfer; a rejected dialog does nothing. The starter is made
    // now, while the dialog is being built, so the handler doesn't need the view when the answer
    // comes.
    connect(dialog, &QDialog::accepted, dialog, [starter = operationStarter(), items, targetFolder, move] {
        starter.transfer(items, targetFolder, move);
    });
    dlgutil::closeOnOutsideClick(dialog);
    dialog->open();
}

// Pastes straight away: unlike `onDrop`, it doesn't consult the confirmation setting. Items that
// were cut are moved, copied ones are copied. The list is a copy of its own, and an empty
// clipboard ends the call.
void ExplorerView::onPaste(QWidget*, const FileItem& target)
{
    const QList<FileItem> items = m_context.core().clipboard().items;
    if (items.isEmpty())
        return;
    const FileItem folder = targetFolderOf(target);
    runDrop(items, folder, m_context.core().clipboard().isCut);
}

void ExplorerView::onCreateDirectory(QWidget* context, const FileItem& parent)
{
    logEvent("on_create_directory");
    // A remote's root has no name of its own: it reads "/".
    const QString under = parent.name.isEmpty() ? QStringLiteral("/") : parent.name;
    // The handler holds the starter and the parent folder but not the view, so a name entered
    // after the tab was rebuilt still creates the directory.
    showNameDialog(context ? context : this, AppLocalizations::of().createDirectoryUnder(under),
                   QStringLiteral("Directory Name"), QString(), AppLocalizations::of().create(),
                   [starter = operationStarter(), parent](QString name) {
                       starter.services->createDirectory(starter.handle(), parent, name);
                   });
}

// The view is needed only for the table's spinner, the rename itself only for the starter. That is
// why the handler holds both and checks the view separately around the call.
void ExplorerView::onRename(QWidget* context, const FileItem& item)
{
    logEvent("on_rename");
    QPointer<ExplorerView> self(this);
    showNameDialog(context ? context : this,
                   QStringLiteral("Rename \"") + item.name + QStringLiteral("\""), QStringLiteral("New Name"),
                   item.name, AppLocalizations::of().rename(),
                   [self, starter = operationStarter(), item](QString name) {
                       // The spinner starts before the request, so that an answer that the rename
                       // didn't start finds it running and can end it.
                       if (self)
                           self->m_list->setLoading();
                       auto rename = starter.services->renameFileItem(starter.handle(), item, name);
                       // Without a view there is nobody to hear the answer, so the task is run
                       // detached and the rename goes on without it.
                       if (!self) {
                           runDetached(std::move(rename), QStringLiteral("Renaming"));
                           return;
                       }
                       // Without a job no finished folder comes to end the spinner.
                       QCoro::connect(std::move(rename), self.data(), [self](bool started) {
                           if (self && !started)
                               self->m_list->loadListChildren();
                       });
                   });
}

void ExplorerView::onDelete(QWidget* context, const QList<FileItem>& items)
{
    logEvent("on_delete");
    const AppLocalizations& l10n = AppLocalizations::of();
    auto* cancel = dialogButton(QStringLiteral("cancelButton"), l10n.cancel());
    auto* remove = dialogButton(QStringLiteral("deleteButton"), l10n.delete_());
    answersTheKeyboard(cancel, remove);
    auto* dialog = makeDialog(context ? context : this, CustomDialog::makeTitle(l10n.deleteItems(items.size())),
                              plainText(l10n.confirmDeleteItems(items.size())), {cancel, remove});
    dialog->setObjectName(QStringLiteral("deleteDialog"));
    // The buttons answer with fixed texts, whatever the interface language.
    auto result = std::make_shared<QString>(QStringLiteral("null"));
    connect(cancel, &QPushButton::clicked, dialog, [dialog, result] {
        *result = QStringLiteral("Cancel");
        dialog->reject();
    });
    connect(remove, &QPushButton::clicked, dialog, [dialog, result] {
        *result = QStringLiteral("Delete");
        dialog->accept();
    });
    // `finished` comes for every way of closing the dialog, so each outcome is logged. The
    // deletion depends on the text alone, not on the dialog's result code, so it must match what
    // the delete button stores.
    connect(dialog, &QDialog::finished, dialog, [starter = operationStarter(), items, result] {
        appLogDebug(QStringLiteral("onDelete: value=") + *result);
        if (*result == QLatin1String("Delete"))
            starter.services->deleteFileItems(starter.handle(), items);
    });
    dlgutil::closeOnOutsideClick(dialog);
    dialog->open();
}

void ExplorerView::onReload(QWidget*, const FileItem& folder)
{
    logEvent("on_reload_folder");
    reloadFolder(folder);
}

void ExplorerView::reloadShownFolder()
{
    reloadFolder(m_selectedFolder);
}

// Tree and table are both told, by path alone, so that they don't show different contents for the
// same folder.
void ExplorerView::reloadFolder(const FileItem& folder)
{
    m_tree->reloadRequired(folder.path());
    m_list->reloadRequired(folder.path());
    update();
}

// `item` is taken by value because the coroutine goes on after its caller has returned. While it
// waits, the user can close the progress dialog and the tab can be rebuilt, so both are held by
// guarded pointers and checked after the wait.
QCoro::Task<void> ExplorerView::onGetSize(QWidget* context, FileItem item)
{
    logEvent("on_get_size");
    const AppLocalizations& l10n = AppLocalizations::of();
    QWidget* owner = context ? context : this;

    auto* cancel = dialogButton(QStringLiteral("cancelButton"), l10n.cancel());
    QPointer<CustomDialog> progress = progressDialog(owner, l10n.size(), {cancel});
    progress->setObjectName(QStringLiteral("sizeProgressDialog"));
    // Cancel doesn't reach the request, which runs on; the flag only makes the coroutine drop the
    // answer when it arrives. It is shared because the button's handler and the coroutine both use
    // it.
    auto cancelled = std::make_shared<bool>(false);
    connect(cancel, &QPushButton::clicked, progress, [progress, cancelled] {
        *cancelled = true;
        progress->reject();
    });
    progress->open();

    QPointer<ExplorerView> self(this);
    std::optional<QMap<QString, qint64>> result;
    try {
        auto request = API::getSize(item.remote().value_or(QStringLiteral("/")), item.path());
        result = co_await std::move(request);
    } catch (const std::exception& error) {
        if (progress)
            progress->close();
        showSnackBar(self ? self.data() : nullptr, QStringLiteral("Error: ") + QString::fromUtf8(error.what()));
        co_return;
    }
    if (*cancelled)
        co_return;
    if (progress)
        progress->close();
    if (!self)
        co_return;
    // An empty result is a failure reported without an exception, so it gets its own message.
    // Below this point the result may be dereferenced.
    if (!result) {
        showSnackBar(this, QStringLiteral("Failed to get size"));
        co_return;
    }

    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setSpacing(8);
    const QString separator = QStringLiteral(": ");
    // The root of a remote has an empty path and is shown as "/". For the numbers below, a key
    // absent from the result reads as 0.
    auto* pathLine = plainText(l10n.path() + separator + (item.path().isEmpty() ? QStringLiteral("/") : item.path()));
    pathLine->setObjectName(QStringLiteral("sizePath"));
    auto* countLine = plainText(l10n.fileCount() + separator + QString::number(result->value(QStringLiteral("count"))));
    countLine->setObjectName(QStringLiteral("sizeCount"));
    auto* bytesLine = plainText(l10n.totalSize() + separator
                                + FileSizeFormatter::readableFileSize(double(result->value(QStringLiteral("bytes")))));
    bytesLine->setObjectName(QStringLiteral("sizeBytes"));
    column->addWidget(pathLine);
    column->addWidget(countLine);
    column->addWidget(bytesLine);
    auto* close = dialogButton(QStringLiteral("closeButton"), l10n.close());
    auto* dialog = makeDialog(owner, CustomDialog::makeTitle(l10n.size()), content, {close});
    dialog->setObjectName(QStringLiteral("sizeDialog"));
    connect(close, &QPushButton::clicked, dialog, &QDialog::accept);
    dlgutil::closeOnOutsideClick(dialog);
    dialog->open();
}

// Works like `onGetSize`, but its progress dialog has no Cancel button, and all failures end in
// the same message for the user.
QCoro::Task<void> ExplorerView::onGetPublicLink(QWidget* context, FileItem item)
{
    logEvent("on_get_public_link");
    const AppLocalizations& l10n = AppLocalizations::of();
    QWidget* owner = context ? context : this;

    QPointer<CustomDialog> progress = progressDialog(owner, l10n.publicLink(), {});
    progress->setObjectName(QStringLiteral("publicLinkProgressDialog"));
    progress->open();

    QPointer<ExplorerView> self(this);
    std::optional<QString> link;
    try {
        auto request = API::getPublicLink(item.remote().value_or(QString()), item.path());
        link = co_await std::move(request);
    } catch (const std::exception& error) {
        appLogError(QStringLiteral("onGetPublicLink - An error occurred: ") + QString::fromUtf8(error.what()));
    }
    if (progress)
        progress->close();
    if (!self)
        co_return;
    if (!link || link->isEmpty()) {
        showSnackBar(this, l10n.noPublicLinkAvailable());
        co_return;
    }
    auto* text = plainText(*link);
    text->setObjectName(QStringLiteral("publicLinkText"));
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto* copy = dialogButton(QStringLiteral("copyButton"), l10n.copyToClipboard());
    auto* close = dialogButton(QStringLiteral("closeButton"), l10n.close());
    auto* dialog = makeDialog(owner, CustomDialog::makeTitle(l10n.publicLink()), text, {copy, close});
    dialog->setObjectName(QStringLiteral("publicLinkDialog"));
    const QString value = *link;
    // The link is captured by value, as the handler runs after the coroutine has ended. The view
    // may be gone by then too, so the message gets a null widget in that case, while copying still
    // works.
    connect(copy, &QPushButton::clicked, dialog, [dialog, value, self] {
        QGuiApplication::clipboard()->setText(value);
        showSnackBar(self ? self.data() : nullptr, AppLocalizations::of().copiedToClipboard());
        dialog->accept();
    });
    connect(close, &QPushButton::clicked, dialog, &QDialog::accept);
    dlgutil::closeOnOutsideClick(dialog);
    dialog->open();
}
