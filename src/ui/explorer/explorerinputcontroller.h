#pragma once

#include "explorer/chosenitems.h"
#include "explorer/explorerviewcallbacks.h"
#include "explorer/menuaction.h"
#include "rclone/fileitem.h"

#include <QList>
#include <QObject>
#include <QPoint>
#include <QString>

#include <deque>
#include <functional>
#include <optional>

class AppContext;
class QAbstractItemView;
class QAction;
class QEvent;
class QKeySequence;
class QMenu;
class QModelIndex;
class QWidget;

// The input rules the file table and the folder tree share: focus, the keys (arrows, Enter and
// the clipboard keys as actions with the standard shortcuts on the view that has the focus),
// the context menu's actions, the start of a drag, and drops of explorer entries with their
// copy-or-move rule. Each view keeps what is its own (its model, its painting, which entries
// a command takes) and answers through its Host.
class ExplorerInputController : public QObject {
    Q_OBJECT
public:
    // What the view tells the controller and what the controller asks of it.
    class Host {
    public:
        virtual ~Host() = default;
        // The entries that Copy, Cut and Delete by key act on.
        virtual ChosenItems keyItems() const = 0;
        // The folder that a paste by key goes into.
        virtual FileItem keyPasteTarget() const = 0;
        // What Rename by key renames; none when nothing single is chosen.
        virtual std::optional<FileItem> keyRenameTarget() const = 0;
        // The folder that Reload by key lists again.
        virtual FileItem keyReloadTarget() const = 0;
        // The folder that takes a drop at this point of the item view's viewport; none where
        // nothing does.
        virtual std::optional<FileItem> dropTargetAt(const QPoint& viewportPos) const = 0;
        // Enter on the current row.
        virtual void openIndex(const QModelIndex& index) = 0;
        // An arrow (or Home, End, Page Up, Page Down) moved the current row.
        virtual void currentMovedByKey(const QModelIndex& index, Qt::KeyboardModifiers modifiers) = 0;
        // A drag that carries no explorer entries (files from the desktop): handled or not.
        virtual bool otherDragEvent(QEvent* event) = 0;
        // A menu's Paste has handed the clipboard to the view.
        virtual void menuPasted() {}
        // The frame's state changed: "none", "accept" (green) or "refuse" (red).
        virtual void paintBorder(const QString& state) = 0;
    };

    // What a context-menu entry acts on.
    struct MenuTarget {
        // Cut, Copy, Delete and Download.
        ChosenItems items;
        // The entry under the pointer: Rename (else the one item), Get Size, the public link,
        // opening in the file manager, and Paste into it.
        std::optional<FileItem> item;
        // Upload, New Folder, Reload, and Paste without an entry.
        FileItem folder;
    };

    // The controller serves `view` (the widget dialogs open over and that carries the
    // shortcuts) and its item view; both outlive it.
    ExplorerInputController(AppContext& context, QWidget* view, QAbstractItemView* itemView, Host& host,
                            ExplorerViewCallbacks callbacks, int panelIndex);
    ~ExplorerInputController() override;

    const ExplorerViewCallbacks& callbacks() const { return m_callbacks; }
    // The keys' actions, one per command: copy, cut, paste, delete, rename and reload.
    QAction* keyAction(MenuAction action) const;

    // The clipboard commands of the keys. Cut takes nothing when a remote's root is among
    // the entries.
    void copyItems();
    void cutItems();
    void pasteItems();

    // Runs `command` with the records of `items`: at once when they are few, else once a
    // worker thread has made them. Commands run in the order given: one given while records
    // are being made waits for them.
    void runWithItems(ChosenItems items, std::function<void(const QList<FileItem>&)> command);
    void runInOrder(std::function<void()> command);

    // A context menu deleting itself when closed, and its entries. Each entry acts on
    // `target` once the menu has closed; a transfer entry is disabled with the reason when
    // rclone runs on another machine.
    QMenu* createMenu();
    QAction* addMenuEntry(QMenu* menu, MenuAction action, const QString& title, const MenuTarget& target);
    QAction* addTransferEntry(QMenu* menu, MenuAction action, const QString& title, const MenuTarget& target);
    void runMenuAction(MenuAction action, const MenuTarget& target);

    // Starts a drag of `items` (`dragged` is the entry under the pointer, `source` the folder
    // it leaves); returns when the drag ends. Many entries are made into records on a worker
    // thread first; the drag starts only when the button is still held then.
    void startDrag(const ChosenItems& items, const FileItem& dragged, const FileItem& source);

    // A drag over the view that the view handles itself (files from the desktop): the frame
    // shows whether it would be taken, until clearDropHover.
    void setDropHover(bool accepted);
    void clearDropHover();
    void setPointerInside(bool inside);
    // "none", "accept" (green) or "refuse" (red).
    QString borderState() const { return m_borderState; }
    // The frame's colour for a border state.
    static QString borderColor(const QString& state);

    // Whether Ctrl is held on the keyboard now, asked of the window system: never a state
    // remembered from earlier events, which misses a release while a dialog was open.
    static bool ctrlHeldNow();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QAction* addKeyAction(MenuAction action, const QKeySequence& keys);
    void retranslateKeyActions();
    bool keyPress(QEvent* event);
    bool dragEvent(QEvent* event);
    void updateBorder();
    void runSteps();
    void dragItems(const QList<FileItem>& items, const FileItem& dragged, const FileItem& source);

    AppContext& m_context;
    QWidget* m_view;
    QAbstractItemView* m_itemView;
    // Compared with, never used: the item view takes it down before this controller.
    QObject* m_viewport;
    Host& m_host;
    ExplorerViewCallbacks m_callbacks;
    int m_panelIndex = 0;
    QList<QAction*> m_keyActions;

    bool m_keyMove = false;
    Qt::KeyboardModifiers m_keyModifiers;
    bool m_pointerInside = false;
    bool m_dragHover = false;
    bool m_dropAccepted = false;
    QString m_borderState;

    // Commands waiting for their turn, and whether records are being made for the first.
    struct Step {
        ChosenItems items;
        std::function<void(const QList<FileItem>&)> command;
    };
    std::deque<Step> m_steps;
    bool m_making = false;
};
