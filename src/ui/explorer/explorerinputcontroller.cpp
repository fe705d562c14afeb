/*
 * Turns the keys, menu choices and drags of one item view into calls of the view's callbacks, and
 * keeps the state of the frame around it. Events arrive through event filters on the view, the
 * item view and its viewport, and the Host supplies the entries and folders a command acts on.
 * Commands that need file records pass through one queue, which runs them in order even when a
 * worker thread has to make the records. The clipboard, its waiting state and the drag target live
 * in the application's core and are shared with other views, so the frame also reacts to changes
 * made elsewhere.
 */
#include "explorer/explorerinputcontroller.h"

#include "explorer/copycutpastestatenotifier.h"
#include "explorer/cutcopypaste.h"
#include "explorer/dragfeedback.h"
#include "explorer/dragtargetnotifier.h"
#include "explorer/droprule.h"
#include "explorer/explorermenu.h"
#include "explorer/explorersession.h"
#include "explorer/explorertableservices.h"
#include "explorer/fileitemsmimedata.h"
#include "explorer/fileoperation.h"
#include "kit/retranslate.h"
#include "kit/viewhandle.h"
#include "l10n/applocalizations.h"
#include "shell/appcontext.h"
#include "shell/windowhelpers.h"
#include "util/applog.h"

#include <QAbstractItemView>
#include <QAction>
#include <QCursor>
#include <QDrag>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFutureWatcher>
#include <QGuiApplication>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMenu>
#include <QPointer>
#include <QScopeGuard>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

namespace {

// The keys whose moves of the current row are reported to the Host. Left and Right are not among
// them and reach the item view in the normal way.
bool isNavigationKey(int key)
{
    switch (key) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown: return true;
    default: return false;
    }
}

} // namespace

ExplorerInputController::ExplorerInputController(AppContext& context, QWidget* view, QAbstractItemView* itemView,
                                                 Host& host, ExplorerViewCallbacks callbacks, int panelIndex)
    : QObject(view),
      m_context(context),
      m_view(view),
      m_itemView(itemView),
      m_viewport(itemView->viewport()),
      m_host(host),
      m_callbacks(std::move(callbacks)),
      m_panelIndex(panelIndex)
{
    // Focus by click and by Tab; Tab leaves the view instead of walking its cells.
    m_itemView->setFocusPolicy(Qt::StrongFocus);
    // Three filters for three kinds of events: the item view gets the keys, its viewport the mouse
    // and drag events, and the outer view the enter and leave events that drive the frame.
    m_itemView->setTabKeyNavigation(false);
    m_itemView->installEventFilter(this);
    m_itemView->viewport()->installEventFilter(this);
    m_view->installEventFilter(this);

    addKeyAction(MenuAction::copy, QKeySequence::Copy);
    addKeyAction(MenuAction::cut, QKeySequence::Cut);
    addKeyAction(MenuAction::paste, QKeySequence::Paste);
    addKeyAction(MenuAction::deleteItem, QKeySequence::Delete);
    addKeyAction(MenuAction::rename, QKeySequence(Qt::Key_F2));
    addKeyAction(MenuAction::reload, QKeySequence::Refresh);
    retranslate::bind(m_context.core().localization(), this, [this] { retranslateKeyActions(); });

    // The item view needs its model before this constructor runs: setting a model replaces the
    // selection model, and this connection would stay with the old one. Moves by mouse or by code
    // arrive here too, but m_keyMove is false for them and the Host is not told.
    connect(m_itemView->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) {
                if (m_keyMove)
                    m_host.currentMovedByKey(current, m_keyModifiers);
            });
    connect(&m_context.core().copyCutPaste(), &CopyCutPasteStateNotifier::changed, this,
            &ExplorerInputController::updateBorder);
    // m_borderState starts empty and so differs from "none": this first call reaches
    // Host::paintBorder while the constructor is still running. The Host must be able to paint its
    // frame by then.
    updateBorder();
}

ExplorerInputController::~ExplorerInputController() = default;

bool ExplorerInputController::ctrlHeldNow()
{
    return QGuiApplication::queryKeyboardModifiers().testFlag(Qt::ControlModifier);
}

// ---- Keys ------------------------------------------------------------------------------------

QAction* ExplorerInputController::addKeyAction(MenuAction action, const QKeySequence& keys)
{
    auto* entry = new QAction(m_view);
    // The first five characters of the menu entry's object name are replaced by "key_", which
    // keeps the names of the two kinds of action apart.
    entry->setObjectName(QStringLiteral("key_") + explorermenu::objectNameFor(action).mid(5));
    // The command's number is how keyAction and retranslateKeyActions find the action again.
    entry->setData(int(action));
    entry->setShortcut(keys);
    // Only while the focus is in this view: the table's and the tree's keys never clash.
    entry->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    connect(entry, &QAction::triggered, this, [this, action] {
        switch (action) {
        case MenuAction::copy: copyItems(); break;
        case MenuAction::cut: cutItems(); break;
        case MenuAction::paste: pasteItems(); break;
        case MenuAction::deleteItem: {
            // The entries are fixed at the key press. The callback may run later, after records
            // are made or earlier commands finish, and a selection changed in between does not
            // alter what is deleted.
            const ChosenItems items = m_host.keyItems();
            if (!items.isEmpty() && m_callbacks.onDelete) {
                runWithItems(items, [this](const QList<FileItem>& chosen) {
                    if (m_callbacks.onDelete)
                        m_callbacks.onDelete(m_view, chosen);
                });
            }
            break;
        }
        case MenuAction::rename:
            if (const std::optional<FileItem> target = m_host.keyRenameTarget(); target && m_callbacks.onRename)
                m_callbacks.onRename(m_view, *target);
            break;
        case MenuAction::reload:
            if (m_callbacks.onReload)
                m_callbacks.onReload(m_view, m_host.keyReloadTarget());
            break;
        default: break;
        }
    });
    m_view->addAction(entry);
    m_keyActions.append(entry);
    return entry;
}

// A command added in the constructor needs a case here as well; without one its action keeps an
// empty text.
void ExplorerInputController::retranslateKeyActions()
{
    const AppLocalizations& l10n = AppLocalizations::of();
    for (QAction* entry : std::as_const(m_keyActions)) {
        switch (MenuAction(entry->data().toInt())) {
        case MenuAction::copy: entry->setText(l10n.copy()); break;
        case MenuAction::cut: entry->setText(l10n.cut()); break;
        case MenuAction::paste: entry->setText(l10n.paste()); break;
        case MenuAction::deleteItem: entry->setText(l10n.delete_()); break;
        case MenuAction::rename: entry->setText(l10n.rename()); break;
        case MenuAction::reload: entry->setText(l10n.reload()); break;
        default: break;
        }
    }
}

// Returns null for a command that has no key, such as MenuAction::mount.
QAction* ExplorerInputController::keyAction(MenuAction action) const
{
    for (QAction* entry : m_keyActions) {
        if (MenuAction(entry->data().toInt()) == action)
            return entry;
    }
    return nullptr;
}

// Returns true when the key has been dealt with, which keeps it from the item view; other keys get
// false and take their normal way. Enter counts as handled even without a current row.
bool ExplorerInputController::keyPress(QEvent* event)
{
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
        const QModelIndex current = m_itemView->currentIndex();
        if (current.isValid())
            m_host.openIndex(current);
        return true;
    }
    if (!isNavigationKey(key->key()))
        return false;
    // The item view moves its current row; the view hears of the move with these modifiers.
    m_keyMove = true;
    m_keyModifiers = key->modifiers();
    // Lowers the flag on leaving the function. The flag has to be up during the call below,
    // because currentChanged is emitted from inside it.
    const auto done = qScopeGuard([this] { m_keyMove = false; });
    // Calling event directly goes past the event filters, so this filter is not entered again for
    // the same key. The cast is needed because event is public in QObject but protected in the
    // item view. The item view has then had the key, and returning true prevents a second
    // delivery.
    static_cast<QObject*>(m_itemView)->event(event);
    return true;
}

// ---- Clipboard -------------------------------------------------------------------------------

void ExplorerInputController::copyItems()
{
    CopyCutPasteStateNotifier& notifier = m_context.core().copyCutPaste();
    const ChosenItems items = m_host.keyItems();
    // The earlier waiting mark goes even when nothing is chosen; the clipboard's contents are left
    // alone in that case.
    notifier.resetState();
    if (items.isEmpty())
        return;
    // The clipboard is filled only when the records exist, and the waiting mark is set after it.
    // The mark therefore does not announce entries that are still being made.
    runWithItems(items, [this](const QList<FileItem>& chosen) {
        m_context.core().clipboard().clearItems();
        m_context.core().clipboard().copyItems(chosen);
        m_context.core().copyCutPaste().setCopyWaiting();
    });
}

void ExplorerInputController::cutItems()
{
    CopyCutPasteStateNotifier& notifier = m_context.core().copyCutPaste();
    const ChosenItems items = m_host.keyItems();
    notifier.resetState();
    if (items.isEmpty())
        return;
    // One root among the entries refuses the whole cut: with four files and a root chosen, none of
    // the five is taken and the clipboard keeps what it had. The check comes before clearItems for
    // that reason.
    runWithItems(items, [this](const QList<FileItem>& chosen) {
        // A remote's root cannot be moved; no menu offers Cut for it either.
        for (const FileItem& item : chosen) {
            if (item.path().isEmpty()) {
                appLogDebug(QStringLiteral("Cut refused: the root of ") + item.remote().value_or(QString()));
                return;
            }
        }
        m_context.core().clipboard().clearItems();
        m_context.core().clipboard().cutItems(chosen);
        m_context.core().copyCutPaste().setCopyWaiting();
    });
}

void ExplorerInputController::pasteItems()
{
    m_context.core().copyCutPaste().resetState();
    // After a copy or cut whose records are still being made.
    runInOrder([this] {
        CutCopyPaste& clipboard = m_context.core().clipboard();
        if (!clipboard.hasItems())
            return;
        // Copies are taken before the callback runs, so the values passed on do not depend on what
        // it does to the clipboard. The target folder and the Ctrl key are read when this step
        // runs, which can be later than the key press.
        const QList<FileItem> items = clipboard.items;
        const bool isCut = clipboard.isCut;
        if (m_callbacks.onDrop)
            m_callbacks.onDrop(items, m_host.keyPasteTarget(), ctrlHeldNow(), isCut, true);
        // A paste by key uses the entries up: pressing it again pastes nothing until something is
        // copied or cut. They are cleared even when there is no onDrop callback.
        clipboard.clearItems();
    });
}

void ExplorerInputController::runWithItems(ChosenItems items, std::function<void(const QList<FileItem>&)> command)
{
    m_steps.push_back(Step{std::move(items), std::move(command)});
    runSteps();
}

// An empty set of entries gives the command a place in the queue without records of its own. That
// is how a paste waits for the copy given before it.
void ExplorerInputController::runInOrder(std::function<void()> command)
{
    runWithItems({}, [command = std::move(command)](const QList<FileItem>&) { command(); });
}

// Runs waiting steps until the queue is empty or one needs the worker. Copying many entries and
// pasting at once goes like this: the copy sets m_making, the paste is queued and the loop does
// not run for it, then the finished handler fills the clipboard and calls runSteps, which starts
// the paste.
void ExplorerInputController::runSteps()
{
    while (!m_making && !m_steps.empty()) {
        // The step leaves the queue before its command runs, because a command may add steps and
        // enter this function again; the same step must not be found twice.
        Step step = std::move(m_steps.front());
        m_steps.pop_front();
        if (!step.items.makesOnWorker()) {
            step.command(step.items.make());
            continue;
        }
        m_making = true;
        // A child of the controller: if the controller is destroyed while the worker is busy, the
        // watcher goes with it and the command does not run.
        auto* watcher = new QFutureWatcher<QList<FileItem>>(this);
        // Connected before setFuture, so that a worker that finishes at once is not missed. The
        // handler runs in the controller's thread, where the commands may touch widgets and the
        // clipboard.
        connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, command = std::move(step.command)] {
            const QList<FileItem> made = watcher->result();
            watcher->deleteLater();
            // Lowered before the command, so that steps the command adds can run, and before
            // runSteps, whose loop would otherwise stop at once.
            m_making = false;
            command(made);
            runSteps();
        });
        // The entries are moved into the task, so the worker holds its own set and does not touch
        // the queue.
        watcher->setFuture(QtConcurrent::run([items = std::move(step.items)] { return items.make(); }));
    }
}

// ---- Context menu ----------------------------------------------------------------------------

QMenu* ExplorerInputController::createMenu()
{
    return explorermenu::createMenu(m_view);
}

QAction* ExplorerInputController::addMenuEntry(QMenu* menu, MenuAction action, const QString& title,
                                               const MenuTarget& target)
{
    QAction* entry = explorermenu::addEntry(menu, action, title);
    // `target` is captured by value: the entry acts on what was under the pointer when the menu
    // was built, even if the listing changes meanwhile.
    connect(entry, &QAction::triggered, this, [this, action, target] {
        // Acted on once the menu has closed.
        QTimer::singleShot(0, this, [this, action, target] { runMenuAction(action, target); });
    });
    return entry;
}

QAction* ExplorerInputController::addTransferEntry(QMenu* menu, MenuAction action, const QString& title,
                                                   const MenuTarget& target)
{
    QAction* entry = addMenuEntry(menu, action, title, target);
    if (!m_context.explorerTableServices().rcloneHostIsThisMachine()) {
        entry->setEnabled(false);
        entry->setToolTip(AppLocalizations::of().localTransfersNeedThisMachine());
    }
    return entry;
}

// Carries out one menu command for `target`. Commands on several entries go through the queue, and
// so does Paste, to keep its place behind a copy that is still being made; the others act at once.
// A command whose entry or callback is absent does nothing.
void ExplorerInputController::runMenuAction(MenuAction action, const MenuTarget& target)
{
    ExplorerTableServices& services = m_context.explorerTableServices();
    FileOperation& fileOperations = m_context.core().fileOperations();
    switch (action) {
    case MenuAction::sync: services.showOneTimeSyncDialog(m_view, m_panelIndex); break;
    case MenuAction::mount: services.showMountDialog(m_view, m_panelIndex); break;
    case MenuAction::download:
        if (!target.items.isEmpty()) {
            runWithItems(target.items, [this](const QList<FileItem>& items) {
                m_context.core().fileOperations().downloadFilesLocalRclone(viewHandle(m_view), items);
            });
        }
        break;
    case MenuAction::upload: {
        auto task = fileOperations.uploadFilesLocalRclone(viewHandle(m_view), target.folder);
        QCoro::connect(std::move(task), this, [] {});
        break;
    }
    case MenuAction::cut:
    case MenuAction::copy:
        // Unlike the keys' versions, this fills the clipboard without touching the waiting state,
        // so the frame does not turn green for it.
        runWithItems(target.items, [this, action](const QList<FileItem>& items) {
            CutCopyPaste& board = m_context.core().clipboard();
            board.clearItems();
            if (action == MenuAction::cut)
                board.cutItems(items);
            else
                board.copyItems(items);
        });
        break;
    case MenuAction::paste:
        runInOrder([this, target] {
            m_context.core().clipboard().toStringItems();
            // The entry under the pointer wins over the folder being shown. menuPasted follows
            // even when no onPaste callback is set.
            if (m_callbacks.onPaste)
                m_callbacks.onPaste(m_view, target.item.value_or(target.folder));
            m_host.menuPasted();
        });
        break;
    case MenuAction::deleteItem:
        if (!target.items.isEmpty() && m_callbacks.onDelete) {
            runWithItems(target.items, [this](const QList<FileItem>& items) {
                if (m_callbacks.onDelete)
                    m_callbacks.onDelete(m_view, items);
            });
        }
        break;
    case MenuAction::rename: {
        // The entry under the pointer comes first; without one, the chosen entries count only if
        // single() yields one.
        const std::optional<FileItem> renamed = target.item ? target.item : target.items.single();
        if (renamed && m_callbacks.onRename)
            m_callbacks.onRename(m_view, *renamed);
        break;
    }
    case MenuAction::newFolder:
        if (m_callbacks.onCreateDirectory)
            m_callbacks.onCreateDirectory(m_view, target.folder);
        break;
    case MenuAction::openInExplorer:
        if (target.item)
            windowhelpers::openInFileManager(*target.item);
        break;
    case MenuAction::getSize:
        if (target.item && m_callbacks.onGetSize)
            m_callbacks.onGetSize(m_view, *target.item);
        break;
    case MenuAction::publicLink:
        if (target.item && m_callbacks.onGetPublicLink)
            m_callbacks.onGetPublicLink(m_view, *target.item);
        break;
    case MenuAction::reload:
        if (m_callbacks.onReload)
            m_callbacks.onReload(m_view, target.folder);
        break;
    case MenuAction::info: break;
    }
}

// ---- Drag and drop ---------------------------------------------------------------------------

void ExplorerInputController::startDrag(const ChosenItems& items, const FileItem& dragged, const FileItem& source)
{
    // Entries that need no worker are dragged directly and this call lasts as long as the drag.
    // Otherwise it returns at once, and the drag begins from the queue when the records are ready.
    if (!items.makesOnWorker()) {
        dragItems(items.make(), dragged, source);
        return;
    }
    runWithItems(items, [this, dragged, source](const QList<FileItem>& made) {
        // The press may have ended while the records were made: then there is no drag.
        if (QGuiApplication::mouseButtons().testFlag(Qt::LeftButton))
            dragItems(made, dragged, source);
    });
}

void ExplorerInputController::dragItems(const QList<FileItem>& items, const FileItem& dragged, const FileItem& source)
{
    auto* drag = new QDrag(m_view);
    drag->setMimeData(new FileItemsMimeData(items));
    DragTargetNotifier& dragTarget = m_context.core().dragTarget();
    std::unique_ptr<DragFeedback> feedback(new DragFeedback(dragTarget, dragged, source, ctrlHeldNow()));
    feedback->followPointer(QCursor::pos());
    feedback->show();
    m_context.explorerSession().setDragFeedback(feedback.get());
    // exec runs an event loop of its own, in which the view and this controller can be destroyed.
    // The guard is checked before members are touched again.
    const QPointer<ExplorerInputController> self(this);
    drag->exec(Qt::CopyAction | Qt::MoveAction, Qt::CopyAction);
    // The feedback widget goes first, then the shared target is emptied, so that no view goes on
    // showing a drop folder after a cancelled drag.
    feedback.reset();
    dragTarget.setState(std::nullopt);
    if (self)
        clearDropHover();
}

void ExplorerInputController::setDropHover(bool accepted)
{
    m_dragHover = true;
    m_dropAccepted = accepted;
    updateBorder();
}

void ExplorerInputController::clearDropHover()
{
    m_dragHover = false;
    m_dropAccepted = false;
    updateBorder();
}

// Handles the drag events of the viewport and returns true when they are dealt with. Drags without
// explorer entries go to the Host on entering, moving and dropping, while leaving is handled here
// for both kinds, which also ends a hover begun with setDropHover.
bool ExplorerInputController::dragEvent(QEvent* event)
{
    DragTargetNotifier& dragTarget = m_context.core().dragTarget();
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        // This cast also holds for DragEnter, as QDragEnterEvent derives from QDragMoveEvent.
        auto* drag = static_cast<QDragMoveEvent*>(event);
        const FileItemsMimeData* data = FileItemsMimeData::from(drag->mimeData());
        if (!data)
            return m_host.otherDragEvent(event);
        m_pointerInside = true;
        const QPoint pos = drag->position().toPoint();
        const std::optional<FileItem> target = m_host.dropTargetAt(pos);
        m_dragHover = true;
        // Two conditions: there must be a folder at this point, and the drop rule must allow these
        // entries into it. Where either fails the frame turns red and the shared target is
        // emptied.
        m_dropAccepted = target && droprule::checkDropAcceptance(data->items(), *target);
        dragTarget.setState(m_dropAccepted ? target : std::nullopt);
        if (DragFeedback* feedback = m_context.explorerSession().dragFeedback()) {
            feedback->followPointer(m_itemView->viewport()->mapToGlobal(pos));
            feedback->setControlKeyPressed(ctrlHeldNow());
        }
        updateBorder();
        // Accepted on entering even where it is refused, so that the move events keep coming.
        if (event->type() == QEvent::DragEnter || m_dropAccepted)
            drag->acceptProposedAction();
        else
            drag->ignore();
        return true;
    }
    case QEvent::DragLeave:
        clearDropHover();
        dragTarget.setState(std::nullopt);
        return true;
    case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        const FileItemsMimeData* data = FileItemsMimeData::from(drop->mimeData());
        if (!data)
            return m_host.otherDragEvent(event);
        const std::optional<FileItem> target = m_host.dropTargetAt(drop->position().toPoint());
        // Worked out again for the point of the drop instead of reusing m_dropAccepted, which
        // belongs to the last move event.
        const bool accepted = target && droprule::checkDropAcceptance(data->items(), *target);
        clearDropHover();
        dragTarget.setState(std::nullopt);
        if (!accepted) {
            drop->ignore();
            return true;
        }
        // Copied out of the event's data, which is gone by the time the delayed call below runs.
        const QList<FileItem> items = data->items();
        // The keys held now: a release missed while a dialog was open must not turn this
        // copy into a move.
        const bool ctrl = ctrlHeldNow();
        // The drag's source is told "copy" whatever happens to the files; whether they are copied
        // or moved is left to onDrop, which receives `ctrl`.
        drop->setDropAction(Qt::CopyAction);
        drop->accept();
        // After the frame: the drag's own loop has ended by then.
        QTimer::singleShot(0, this, [this, items, target = *target, ctrl] {
            if (m_callbacks.onDrop)
                m_callbacks.onDrop(items, target, ctrl, false, false);
        });
        return true;
    }
    default: return false;
    }
}

// ---- Pointer and frame -----------------------------------------------------------------------

void ExplorerInputController::setPointerInside(bool inside)
{
    if (m_pointerInside == inside)
        return;
    m_pointerInside = inside;
    updateBorder();
}

QString ExplorerInputController::borderColor(const QString& state)
{
    return state == QLatin1String("accept") ? QStringLiteral("#4CAF50")
        : state == QLatin1String("refuse")  ? QStringLiteral("#F44336")
                                            : QStringLiteral("transparent");
}

// A drag over the view outranks a waiting copy. With a copy waiting and the pointer inside, the
// frame is green; a refused drag turns it red, and clearing the hover makes it green again. The
// Host is called only when the state differs from the last one painted.
void ExplorerInputController::updateBorder()
{
    QString state = QStringLiteral("none");
    if (m_dragHover)
        state = m_dropAccepted ? QStringLiteral("accept") : QStringLiteral("refuse");
    else if (m_context.core().copyCutPaste().state().isCopyWaiting && m_pointerInside)
        state = QStringLiteral("accept");
    if (state == m_borderState)
        return;
    m_borderState = state;
    m_host.paintBorder(state);
}

// Apart from keys handled by keyPress and drag events handled by dragEvent, the events of the
// three watched objects pass on with false, so the widgets still do their own selecting, scrolling
// and painting.
bool ExplorerInputController::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_view) {
        if (event->type() == QEvent::Enter)
            setPointerInside(true);
        else if (event->type() == QEvent::Leave)
            setPointerInside(false);
        return false;
    }
    if (watched == m_itemView) {
        if (event->type() == QEvent::KeyPress)
            return keyPress(event);
        return false;
    }
    if (watched == m_viewport) {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
            // A press anywhere in the view takes the focus (out of the path field, say).
            if (!m_itemView->hasFocus())
                m_itemView->setFocus(Qt::MouseFocusReason);
            m_pointerInside = true;
            return false;
        case QEvent::Enter:
        case QEvent::MouseMove: m_pointerInside = true; return false;
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::DragLeave:
        case QEvent::Drop: return dragEvent(event);
        default: return false;
        }
    }
    return QObject::eventFilter(watched, event);
}
