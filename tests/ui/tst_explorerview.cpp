// The explorer view against the real rclone: going to a typed path, the folder popup with its
// debounce and keys, the focus of the tree and the table, the full path, the copy-or-move rule of drops with its confirmation,
// the operations handed to the file operations, the size dialog and the refresh after
// finished jobs.
#include "dialogs.h"
#include "rclone/apicalllognotifier.h"

#include "awaittask.h"
#include "rcloneconnection.h"
#include "rcloneserver.h"
#include "temppreferences.h"

#include "remotes/fetchremotelist.h"
#include "rclone/folderlisting.h"
#include "jobs/jobstatusnotifier.h"
#include "settings/settingscontroller.h"
#include "explorer/cutcopypaste.h"
#include "kit/dlgutil.h"
#include "util/global.h"
#include "explorer/explorerservices.h"
#include "explorer/explorerinputcontroller.h"
#include "explorer/explorerlisttable.h"
#include "explorer/explorerlistview.h"
#include "explorer/explorertreemodel.h"
#include "explorer/explorertreeview.h"
#include "explorer/explorerview.h"
#include "util/remotepath.h"
#include "shell/appcontext.h"
#include "testmain.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDialog>
#include <QDir>
#include <QTemporaryDir>
#include <QLabel>
#include <QLineEdit>
#include <QAction>
#include <QSignalSpy>
#include <QSplitter>
#include <QStackedWidget>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <QTcpServer>
#include <QTest>
#include <QToolButton>
#include <QTreeView>

#include <memory>

using remotepath::removeLeadingSlash;

namespace {

// One call that reached the file operations: "copy", "move", "delete", "mkdir" or "rename",
// the items' paths and the destination (or name).
struct OperationCall {
    QString operation;
    QStringList items;
    // For "copy" and "move" this is the remote and the folder joined by a colon, such as
    // "left:Docs/Work". For "mkdir" and "rename" it is the bare new name, and for "delete" it
    // stays empty.
    QString target;
    // Whether the handle it came with was shown: its failure would be told.
    bool shown = false;
};

// Builds an item by hand, without a listing, so its path need not exist on the remote. The name is
// the last section of the path: "Docs/Work/a.txt" gives "a.txt", and an empty path gives an empty
// name. The size is a filler, -1 for a folder and 10 for a file. No parent is set; a test that
// wants one attaches it itself.
FileItem entry(const QString& remote, const QString& path, bool isDir)
{
    FileItem item;
    item.setRemote(remote);
    item.setPath(path);
    item.name = path.section(u'/', -1);
    item.isDir = isDir;
    item.size = isDir ? -1 : 10;
    return item;
}

// A rename whose job is under way.
QCoro::Task<bool> started()
{
    // Nothing is awaited here, so the task is already finished with true when the recorder for
    // renames hands it back to the view.
    co_return true;
}

// Keeps the order and any duplicates of the items, so comparing the result also checks the order
// in which the view passed them on.
QStringList pathsOf(const QList<FileItem>& items)
{
    QStringList paths;
    for (const FileItem& item : items)
        paths.append(item.path());
    return paths;
}

// Searches the whole widget tree below the window and gives null when no message has been shown
// there, so the caller checks the pointer before it reads the text.
QLabel* snackBar(QWidget* window)
{
    return window->findChild<QLabel*>(QStringLiteral("snackBar"));
}

} // namespace

// Each test gets a fresh preferences object, context and window from init() and makeView(), while
// one rclone server serves them all. By default the file operations are replaced by recorders that
// fill m_calls, so a test drives the view and then reads what it asked for. The last constructor
// callback of the view fills m_reported in the same way.
class TestExplorerView : public QObject {
    Q_OBJECT

private:
    // The members are declared in the order they depend on each other: the window holds a view
    // that refers to the context, and the context is created after the preferences. Destruction
    // runs backwards, and cleanup() resets them in that same backward order.
    std::unique_ptr<TempPreferences> m_preferences;
    std::unique_ptr<AppContext> m_context;
    QList<OperationCall> m_calls;
    // The folders the view reported to its tab, oldest first. Tests look at last() for the newest
    // one, so a report from the start of the view must have arrived before they navigate.
    QList<FileItem> m_reported;
    std::unique_ptr<QWidget> m_window;

    // Makes a view on the root of "left" in a new window that is not shown yet. The window owns
    // the view, so the returned pointer is good until cleanup() or the next makeView(), which
    // destroys the earlier window and its view with it.
    ExplorerView* makeView(int panelIndex = 1)
    {
        m_window = std::make_unique<QWidget>();
        m_window->resize(1000, 700);
        // The result is dereferenced without a check. This relies on init() having fetched the
        // remotes of the shared server, among them "left".
        const RemoteItem left = *m_context->core().remotes().getRemoteItem(QStringLiteral("left"));
        auto* view = new ExplorerView(*m_context, {left}, ExplorerViewLayout::horizontal, left, panelIndex, 0,
                                      [this](const FileItem& folder) { m_reported.append(folder); }, m_window.get());
        view->resize(1000, 700);
        return view;
    }

    // Takes a view made by makeView(), because it shows m_window. Key events and focus checks need
    // an active window, so the wait for activation comes before the focus. QVERIFY returns from
    // this helper alone, not from the test that called it.
    void showAndFocus(ExplorerView* view)
    {
        m_window->show();
        QApplication::setActiveWindow(m_window.get());
        QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
        // The reason matters: a mouse focus counts as a click, which opens the folder popup when
        // the field is empty, whereas a Tab focus does not.
        view->pathField()->setFocus(Qt::MouseFocusReason);
        QTRY_VERIFY(view->pathField()->hasFocus());
    }

    void record(const QString& operation, const QList<FileItem>& items, const QString& target,
                const ViewHandle& handle)
    {
        // isShown() is read now, while the call is being made. The recorded value therefore tells
        // the state of the handle at the start of the operation, whatever happens to the handle
        // later.
        m_calls.append({operation, pathsOf(items), target, handle.isShown()});
    }

private Q_SLOTS:
    // The server is started once for the whole class; init() then selects it and writes the files
    // again before each test.
    void initTestCase()
    {
        QVERIFY(RcloneServer::shared().start());
    }

    void init()
    {
        m_preferences = std::make_unique<TempPreferences>();
        // Stored job groups are not loaded and session bus notifications are off, so neither
        // earlier jobs nor the desktop session of the machine take part in a test.
        m_context = std::make_unique<AppContext>(
            CoreContext::Options{.loadStoredJobGroups = false, .sessionBusNotifications = false});
        // Selected anew for each test, since a test may replace the connection source with one of
        // its own, as the one about the unreachable rclone does.
        selectSharedRclone();
        // The server outlives the single test, so cached listings are dropped before the files are
        // written and the views list what is there now.
        m_context->core().folderListing().clearCache();
        auto& rclone = RcloneServer::shared();
        // The tree is chosen for the checks below. Docs holds Work, Words and Other, of which two
        // contain "wo". The contents are 1, 2, 3 and 4 bytes long, so Docs adds up to 3 files with
        // 6 bytes and the remote to 4 files.
        rclone.writeFile(QStringLiteral("left"), QStringLiteral("Docs/Work/a.txt"), "a");
        rclone.writeFile(QStringLiteral("left"), QStringLiteral("Docs/Words/b.txt"), "bb");
        rclone.writeFile(QStringLiteral("left"), QStringLiteral("Docs/Other/c.txt"), "ccc");
        rclone.writeFile(QStringLiteral("left"), QStringLiteral("Photos/x.jpg"), "xxxx");
        // Must succeed before a view is made: makeView() dereferences the "left" item that this
        // fetch provides.
        QVERIFY(awaitTask(m_context->core().remotes().fetchAllRemoteDetails()));
        // With the question off, a drop reaches the recorders within the onDrop() call itself.
        // Tests about the confirmation dialog switch it on again.
        m_context->core().settings().updateConfirmDragAndDrop(false);

        // The test object lives through all test functions, so what the previous one recorded has
        // to be dropped here.
        m_calls.clear();
        m_reported.clear();
        // The recorders are installed before a test makes its view. While they are in place no
        // file operation reaches rclone; they write into m_calls and return, so tests can compare
        // the calls without waiting for a job.
        ExplorerServices& services = m_context->explorerServices();
        services.copyFileItems = [this](ViewHandle handle, QList<FileItem> items, FileItem folder) {
            // The remote of an item is optional. A missing one becomes an empty string, which
            // would show in a comparison as a target that starts with the colon.
            record(QStringLiteral("copy"), items, folder.remote().value_or(QString()) + u':' + folder.path(), handle);
        };
        services.moveFileItems = [this](ViewHandle handle, QList<FileItem> items, FileItem folder) {
            record(QStringLiteral("move"), items, folder.remote().value_or(QString()) + u':' + folder.path(), handle);
        };
        services.deleteFileItems = [this](ViewHandle handle, QList<FileItem> items) {
            record(QStringLiteral("delete"), items, QString(), handle);
        };
        services.createDirectory = [this](ViewHandle handle, FileItem parent, QString name) {
            record(QStringLiteral("mkdir"), {parent}, name, handle);
        };
        // Unlike the other recorders this one also returns a task, because the view gets a result
        // for a rename.
        services.renameFileItem = [this](ViewHandle handle, FileItem item, QString name) {
            record(QStringLiteral("rename"), {item}, name, handle);
            return started();
        };
    }

    // Tears down from the outside in. Dialogs go first, as one can still be open at the end of a
    // test or outlive its view; then the window with the view, and after that the context the view
    // refers to. The preferences go last.
    void cleanup()
    {
        rejectOpenDialogs();
        m_window.reset();
        checkNoPasswordLogged();
        m_context.reset();
        m_preferences.reset();
    }

    void theTabLearnsTheFirstFolderOnlyOutsideTheLeftPanel()
    {
        makeView(1);
        // The first report may come from the event loop rather than from the constructor, so it is
        // waited for. Its path is empty because the view starts at the root of the remote.
        QTRY_COMPARE(m_reported.size(), 1);
        QCOMPARE(m_reported.first().remote(), QStringLiteral("left"));
        QCOMPARE(m_reported.first().path(), QString());
        makeView(0);
        // Building the second view has destroyed the first one, so from here on only the view in
        // panel 0 could add a report. The wait gives the event loop time to deliver one.
        m_reported.clear();
        QTest::qWait(50);
        QVERIFY(m_reported.isEmpty());
    }

    void goingToATypedPath()
    {
        ExplorerView* view = makeView();
        // Waits for the report of the starting folder, so that m_reported.last() below belongs to
        // the navigation and not to a late first report.
        QTRY_COMPARE(m_reported.size(), 1);
        // The slashes at both ends are dropped: "/Docs/Work/" becomes "Docs/Work" in the selected
        // folder, in the field and in the report to the tab.
        awaitTask(view->handlePathChange(QStringLiteral("/Docs/Work/")));
        QCOMPARE(view->selectedFolder().path(), QStringLiteral("Docs/Work"));
        QCOMPARE(view->selectedFolder().remote(), QStringLiteral("left"));
        QCOMPARE(view->pathField()->text(), QStringLiteral("Docs/Work"));
        QCOMPARE(m_reported.last().path(), QStringLiteral("Docs/Work"));
        QCOMPARE(view->fullPath(), QStringLiteral("left:Docs/Work"));
        view->copyFullPath();
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("left:Docs/Work"));

        // A folder that does not exist: the message, and the field shows the folder again.
        m_window->show();
        // The text is put into the field as if it had been typed. Without it the field would still
        // hold "Docs/Work" and the check that it is restored would prove nothing.
        view->pathField()->setText(QStringLiteral("Docs/Missing"));
        awaitTask(view->handlePathChange(QStringLiteral("Docs/Missing")));
        QCOMPARE(view->selectedFolder().path(), QStringLiteral("Docs/Work"));
        QTRY_COMPARE(view->pathField()->text(), QStringLiteral("Docs/Work"));
        QVERIFY(snackBar(m_window.get()));
        QCOMPARE(snackBar(m_window.get())->text(), QStringLiteral("Folder not found"));
        // A failed navigation reports nothing, so the newest report is still the one of the last
        // folder that was found.
        QCOMPARE(m_reported.last().path(), QStringLiteral("Docs/Work"));

        // "/" goes to the root.
        awaitTask(view->handlePathChange(QStringLiteral("/")));
        QCOMPARE(view->selectedFolder().path(), QString());
        QCOMPARE(view->fullPath(), QStringLiteral("left:"));

        // A folder opened in the tree or the table: the path bar and the tab follow.
        view->callbacks(true).onFolderSelected(entry(QStringLiteral("left"), QStringLiteral("Photos"), true));
        QCOMPARE(view->pathField()->text(), QStringLiteral("Photos"));
        QCOMPARE(m_reported.last().path(), QStringLiteral("Photos"));
        view->callbacks(false).onFolderSelected(entry(QStringLiteral("left"), QStringLiteral("Docs/Other"), true));
        QCOMPARE(view->selectedFolder().path(), QStringLiteral("Docs/Other"));
        QCOMPARE(view->fullPath(), QStringLiteral("left:Docs/Other"));
    }

    void theFolderPopupFollowsTyping()
    {
        ExplorerView* view = makeView();
        showAndFocus(view);
        QLineEdit* field = view->pathField();
        // A name without "/" lists nothing.
        QTest::keyClicks(field, QStringLiteral("Docs"));
        // A check that nothing appears cannot be polled for, so the test waits longer than the
        // typing pause and then looks once.
        QTest::qWait(400);
        QVERIFY(!view->isPopupShown());
        // The folders of Docs whose names contain "wo", in any case.
        QTest::keyClicks(field, QStringLiteral("/wO"));
        QTRY_VERIFY(view->isPopupShown());
        QStringList names;
        for (const FileItem& folder : view->popupEntries())
            names.append(folder.name);
        // Sorted before comparing, so the test does not depend on the order in which the popup
        // lists the folders.
        names.sort();
        QCOMPARE(names, QStringList({QStringLiteral("Words"), QStringLiteral("Work")}));
        QCOMPARE(view->popupSelectedIndex(), -1);

        // With two entries the selection goes from -1 to 0 on Down, back to -1 on Up, then 0, 1
        // and, by wrapping past the last entry, 0 again. The value -1 means that no entry is
        // selected.
        QTest::keyClick(field, Qt::Key_Down);
        QCOMPARE(view->popupSelectedIndex(), 0);
        QTest::keyClick(field, Qt::Key_Up);
        QCOMPARE(view->popupSelectedIndex(), -1);
        QTest::keyClick(field, Qt::Key_Down);
        QTest::keyClick(field, Qt::Key_Down);
        QCOMPARE(view->popupSelectedIndex(), 1);
        QTest::keyClick(field, Qt::Key_Down);
        QCOMPARE(view->popupSelectedIndex(), 0);
        // Read from the popup because the order is not fixed by the test; it is either "Words" or
        // "Work". The Escape check at the end needs the name again.
        const QString picked = view->popupEntries().at(0).name;
        // With an entry selected, Return goes to that entry and not to the typed "Docs/wO", which
        // is no folder.
        QTest::keyClick(field, Qt::Key_Return);
        QTRY_COMPARE(view->selectedFolder().path(), QStringLiteral("Docs/") + picked);
        QVERIFY(!view->isPopupShown());

        // Escape closes the popup and keeps the focus; a second one restores the path.
        field->selectAll();
        QTest::keyClicks(field, QStringLiteral("Docs/"));
        QTRY_VERIFY(view->isPopupShown());
        // Nothing follows the slash, so there is no filter and Docs shows its three folders Other,
        // Words and Work.
        QCOMPARE(view->popupEntries().size(), 3);
        QTest::keyClick(field, Qt::Key_Escape);
        QVERIFY(!view->isPopupShown());
        QVERIFY(field->hasFocus());
        QTest::keyClick(field, Qt::Key_Escape);
        QCOMPARE(field->text(), QStringLiteral("Docs/") + picked);
    }

    // The popup opens while the user types or on a click into the empty field; a focus the
    // field is only given (Tab, the window coming back, a tab rebuilt after a connection
    // switch) opens nothing.
    void onlyTypingOrAClickOpensThePopup_data()
    {
        // The focus reason travels as an int and is cast back to Qt::FocusReason where it is used.
        QTest::addColumn<int>("reason");
        QTest::addColumn<bool>("opens");
        QTest::newRow("click") << int(Qt::MouseFocusReason) << true;
        QTest::newRow("Tab") << int(Qt::TabFocusReason) << false;
        QTest::newRow("Backtab") << int(Qt::BacktabFocusReason) << false;
        QTest::newRow("window activated") << int(Qt::ActiveWindowFocusReason) << false;
    }

    void onlyTypingOrAClickOpensThePopup()
    {
        QFETCH(int, reason);
        QFETCH(bool, opens);
        ExplorerView* view = makeView();
        m_window->show();
        QApplication::setActiveWindow(m_window.get());
        QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
        // A click opens the popup on an empty field, so the rows mean what they say only while the
        // view stands at the root and the field has no text.
        QCOMPARE(view->pathField()->text(), QString());
        // The focus is parked in the table first. Qt sends no focus event to a widget that already
        // has the focus, so if the field had it from showing the window, the reason under test
        // would not arrive.
        view->listView()->table()->setFocus(Qt::MouseFocusReason);
        QTRY_VERIFY(view->listView()->table()->hasFocus());
        view->pathField()->setFocus(Qt::FocusReason(reason));
        QTRY_VERIFY(view->pathField()->hasFocus());
        if (opens) {
            QTRY_VERIFY(view->isPopupShown());
        } else {
            QTest::qWait(500);  // past the pause after a focus change and a listing
            QVERIFY(!view->isPopupShown());
        }
    }

    // Enter goes to the typed folder and leaves no popup, also when the typing pause had
    // not ended yet.
    void enterLeavesNoPopup()
    {
        ExplorerView* view = makeView();
        showAndFocus(view);
        QLineEdit* field = view->pathField();
        field->selectAll();
        QTest::keyClicks(field, QStringLiteral("Docs/"));
        // Return follows the last character without a wait, so the pause after typing is still
        // running when the navigation starts. A listing it triggered later would open the popup
        // again, which the wait below would catch.
        QTest::keyClick(field, Qt::Key_Return);
        QTRY_COMPARE(view->selectedFolder().path(), QStringLiteral("Docs"));
        QTest::qWait(500);  // past the typing pause and a listing
        QVERIFY(!view->isPopupShown());
    }

    void clearingTheFieldListsTheRoot()
    {
        ExplorerView* view = makeView();
        showAndFocus(view);
        // The view moves to Docs so that the field has text. Clearing an empty QLineEdit changes
        // nothing and would send no signal.
        awaitTask(view->handlePathChange(QStringLiteral("Docs")));
        view->pathField()->setFocus(Qt::MouseFocusReason);
        QTRY_VERIFY(view->pathField()->hasFocus());
        // clear() emits textChanged but not textEdited, as the text is changed by code. A view
        // that listened to textEdited alone would miss it.
        view->pathField()->clear();
        QTRY_VERIFY(view->isPopupShown());
        // The view replaces the emptied text by "/", the written form of the root, and lists the
        // root's folders for it.
        QCOMPARE(view->pathField()->text(), QStringLiteral("/"));
        QStringList names;
        for (const FileItem& folder : view->popupEntries())
            names.append(folder.name);
        names.sort();
        QCOMPARE(names, QStringList({QStringLiteral("Docs"), QStringLiteral("Photos")}));
    }

    // A tab that comes to the front while the widget with the focus goes away (the remote
    // card's Open button, the tab of another remote) gives that focus to its file list: the
    // folder popup stays closed until the user clicks into the path field.
    void focusHandedToANewTabGoesToTheFileList()
    {
        // Builds its own window instead of using makeView(), because the view has to sit on a page
        // behind the one that holds the focus.
        m_window = std::make_unique<QWidget>();
        m_window->resize(1000, 700);
        auto* layout = new QVBoxLayout(m_window.get());
        auto* pages = new QStackedWidget;
        layout->addWidget(pages);
        auto* open = new QPushButton(QStringLiteral("Open"));
        pages->addWidget(open);
        const RemoteItem left = *m_context->core().remotes().getRemoteItem(QStringLiteral("left"));
        // Created without a parent; addWidget() below hands it to the stack, which owns it from
        // then on. Reports of folders are ignored here.
        auto* view = new ExplorerView(*m_context, {left}, ExplorerViewLayout::horizontal, left, 1, 0,
                                      [](const FileItem&) {});
        pages->addWidget(view);
        m_window->show();
        QApplication::setActiveWindow(m_window.get());
        QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
        // The button must really have the focus before the page changes, or there would be no
        // focus to hand over.
        open->setFocus(Qt::MouseFocusReason);
        QTRY_VERIFY(open->hasFocus());

        // Changing the page hides the button, and Qt has to move the focus away from it. Without
        // the view's own choice it could land in the path field, a likely candidate near the start
        // of the Tab order.
        pages->setCurrentWidget(view);
        QTRY_VERIFY(view->listView()->table()->hasFocus());
        QTest::qWait(400);
        QVERIFY(!view->pathField()->hasFocus());
        QVERIFY(!view->isPopupShown());

        // A click into the field still opens the popup on the root's folders.
        view->pathField()->setFocus(Qt::MouseFocusReason);
        QTRY_VERIFY(view->isPopupShown());
    }

    // The tree and the table take the focus by click and by Tab, and the clipboard keys are
    // the actions of the one that has it.
    void theTreeAndTheTableTakeTheFocus()
    {
        ExplorerView* view = makeView();
        showAndFocus(view);
        ExplorerListView* list = view->listView();
        QTableView* table = list->table();
        QTreeView* tree = view->treeView()->treeView();
        // The root holds the two folders Docs and Photos, yet three rows are awaited, so one row
        // stands for something else. The check for docs > 0 further down relies on Docs not being
        // the first row.
        QTRY_VERIFY(!list->isLoading() && list->tableModel()->rowCount() == 3);
        // The tree loads on its own, apart from the table. Its children must be there before the
        // Photos node is looked up and clicked.
        QTRY_VERIFY(view->treeView()->childrenCache().contains("left"));

        // Tab from the path field reaches the tree, then the table; Shift+Tab goes back.
        for (int presses = 0; presses < 10 && !tree->hasFocus(); ++presses)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QVERIFY(tree->hasFocus());
        QTest::keyClick(tree, Qt::Key_Tab);
        QVERIFY(table->hasFocus());
        QTest::keyClick(table, Qt::Key_Backtab, Qt::ShiftModifier);
        QVERIFY(tree->hasFocus());

        // A click on a row takes the focus from the path field.
        view->pathField()->setFocus(Qt::MouseFocusReason);
        QTRY_VERIFY(view->pathField()->hasFocus());
        int docs = -1;
        for (int row = 0; row < list->tableModel()->rowCount(); ++row) {
            if (list->tableModel()->row(row).name == QLatin1String("Docs"))
                docs = row;
        }
        QVERIFY(docs > 0);
        // Item views receive mouse events on their viewport, and visualRect() is given in viewport
        // coordinates, so both must be used together. The click aims at the type column, showing
        // that the row reacts outside its name too.
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {},
                          table->visualRect(list->tableModel()->index(docs, ExplorerListTableModel::TypeColumn)).center());
        QVERIFY(table->hasFocus());

        // The tree and the table each have their own copy and paste actions for the same keys.
        // Spying on all four shows which one fired and that its twin stayed silent.
        QSignalSpy tableCopies(list->input()->keyAction(MenuAction::copy), &QAction::triggered);
        QSignalSpy treeCopies(view->treeView()->input()->keyAction(MenuAction::copy), &QAction::triggered);
        QSignalSpy tablePastes(list->input()->keyAction(MenuAction::paste), &QAction::triggered);
        QSignalSpy treePastes(view->treeView()->input()->keyAction(MenuAction::paste), &QAction::triggered);
        QTest::keyClick(table, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(tableCopies.size(), 1);
        QCOMPARE(treeCopies.size(), 0);
        // This is the application's own clipboard of file items, not the system's text clipboard.
        // It holds the row that was just clicked.
        QCOMPARE(pathsOf(m_context->core().clipboard().items), QStringList{"Docs"});

        // In the path field the keys are the field's own.
        view->pathField()->setFocus(Qt::MouseFocusReason);
        QTRY_VERIFY(view->pathField()->hasFocus());
        QTest::keyClick(view->pathField(), Qt::Key_V, Qt::ControlModifier);
        // The sum is zero only if neither paste action fired, so Ctrl+V stayed a text paste of the
        // field. The copied items are still on the clipboard afterwards.
        QCOMPARE(tablePastes.size() + treePastes.size(), 0);
        QVERIFY(m_context->core().clipboard().hasItems());

        // A click on a folder of the tree gives it the focus; its copy takes the selected folder.
        const QModelIndex photos = view->treeView()->treeModel()->findNode(QStringLiteral("left"), QStringLiteral("Photos"));
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualRect(photos).center());
        QVERIFY(tree->hasFocus());
        // The selection follows the click by way of the event loop. Copying before it arrived
        // would take the folder selected earlier.
        QTRY_COMPARE(view->treeView()->selectedFolder().path(), QStringLiteral("Photos"));
        QTest::keyClick(tree, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(treeCopies.size(), 1);
        QCOMPARE(tableCopies.size(), 1);
        QCOMPARE(pathsOf(m_context->core().clipboard().items), QStringList{"Photos"});
    }

    void dropsCopyOrMove_data()
    {
        QTest::addColumn<QString>("draggedRemote");
        QTest::addColumn<QString>("targetRemote");
        QTest::addColumn<bool>("ctrl");
        QTest::addColumn<bool>("keyPaste");
        QTest::addColumn<bool>("cut");
        QTest::addColumn<QString>("operation");
        // For a mouse drop the same remote means move and another remote means copy, and Ctrl
        // turns either around. For a key paste the clipboard decides: the fifth row goes from
        // "right" to "left" without Ctrl, which as a drop would copy, but after Cut it moves.
        QTest::newRow("same remote") << "left" << "left" << false << false << false << "move";
        QTest::newRow("same remote, Ctrl") << "left" << "left" << true << false << false << "copy";
        QTest::newRow("other remote") << "right" << "left" << false << false << false << "copy";
        QTest::newRow("other remote, Ctrl") << "right" << "left" << true << false << false << "move";
        QTest::newRow("key paste after Cut") << "right" << "left" << false << true << true << "move";
        QTest::newRow("key paste after Copy") << "left" << "left" << true << true << false << "copy";
    }

    void dropsCopyOrMove()
    {
        QFETCH(QString, draggedRemote);
        QFETCH(QString, targetRemote);
        QFETCH(bool, ctrl);
        QFETCH(bool, keyPaste);
        QFETCH(bool, cut);
        QFETCH(QString, operation);
        ExplorerView* view = makeView();
        // Dropped on a file: the items go into the folder holding it.
        FileItem file = entry(targetRemote, QStringLiteral("Docs/Work/a.txt"), false);
        // The folder that holds the file is attached by hand, as entry() leaves the parent unset.
        // It is the target expected below, not the file.
        file.setParent(std::make_shared<FileItem>(entry(targetRemote, QStringLiteral("Docs/Work"), true)));
        // Mind the order of the flags: onDrop() takes Ctrl, cut and key paste, while the data
        // columns list key paste before cut. Swapping two of these bools would still compile.
        view->onDrop({entry(draggedRemote, QStringLiteral("Photos/x.jpg"), false)}, file, ctrl, cut, keyPaste);
        QCOMPARE(m_calls.size(), 1);
        QCOMPARE(m_calls.first().operation, operation);
        QCOMPARE(m_calls.first().items, QStringList({QStringLiteral("Photos/x.jpg")}));
        QCOMPARE(m_calls.first().target, targetRemote + QStringLiteral(":Docs/Work"));
    }

    void aDropAsksFirstWhenTheSettingSaysSo()
    {
        m_context->core().settings().updateConfirmDragAndDrop(true);
        ExplorerView* view = makeView();
        m_window->show();
        FileItem work = entry(QStringLiteral("left"), QStringLiteral("Docs/Work"), true);
        work.setParent(std::make_shared<FileItem>(entry(QStringLiteral("left"), QStringLiteral("Docs"), true)));
        // Three items, two of them without a file on the remote. That is enough because the dialog
        // only counts them and the recorder stores their paths without asking rclone.
        const QList<FileItem> items{entry(QStringLiteral("left"), QStringLiteral("Photos/x.jpg"), false),
                                    entry(QStringLiteral("left"), QStringLiteral("Photos/y.jpg"), false),
                                    entry(QStringLiteral("left"), QStringLiteral("Other"), true)};

        // Items and target are on the same remote and Ctrl is not held, so the question speaks of
        // a move.
        view->onDrop(items, work, false);
        QDialog* dialog = visibleDialog(QStringLiteral("dropConfirmDialog"));
        QVERIFY(dialog);
        // The question is searched among all labels of the dialog, so the test does not depend on
        // which label carries it.
        bool titled = false;
        for (QLabel* label : dialog->findChildren<QLabel*>())
            titled = titled || label->text() == QStringLiteral("Are you sure you want to move 3 item(s) to Work?");
        QVERIFY(titled);
        dialog->findChild<QAbstractButton*>(QStringLiteral("cancelButton"))->click();
        QTRY_VERIFY(!visibleDialog(QStringLiteral("dropConfirmDialog")));
        QVERIFY(m_calls.isEmpty());

        view->onDrop(items, work, false);
        dialog = visibleDialog(QStringLiteral("dropConfirmDialog"));
        QVERIFY(dialog);
        dialog->findChild<QAbstractButton*>(QStringLiteral("okButton"))->click();
        QCOMPARE(m_calls.size(), 1);
        QCOMPARE(m_calls.first().operation, QStringLiteral("move"));
        QCOMPARE(m_calls.first().items.size(), 3);

        // Unticking the box switches the question off for the next drop.
        view->onDrop(items, work, true);
        dialog = visibleDialog(QStringLiteral("dropConfirmDialog"));
        QVERIFY(dialog);
        auto* check = dialog->findChild<QCheckBox*>(QStringLiteral("confirmDragAndDropCheck"));
        QVERIFY(check->isChecked());
        // The setting changes with the click on the box, not when the dialog is accepted. That is
        // why it stays off although the dialog is rejected next, and why the rejected drop adds no
        // call.
        check->click();
        QVERIFY(!check->isChecked());
        QVERIFY(!m_context->core().settings().state().confirmDragAndDrop);
        dialog->reject();
        QCOMPARE(m_calls.size(), 1);
        // No dialog is in the way any more, so the call count rises from 1 to 2 within onDrop()
        // itself.
        view->onDrop(items, work, true);
        QCOMPARE(m_calls.size(), 2);
        QCOMPARE(m_calls.last().operation, QStringLiteral("copy"));

        // A root target is named by its remote.
        m_context->core().settings().updateConfirmDragAndDrop(true);
        // The root folder has an empty path and so no name of its own; the question falls back to
        // "left". This dialog is left open and is closed by cleanup().
        view->onDrop(items, view->rootFolders().first(), false);
        dialog = visibleDialog(QStringLiteral("dropConfirmDialog"));
        QVERIFY(dialog);
        titled = false;
        for (QLabel* label : dialog->findChildren<QLabel*>())
            titled = titled || label->text() == QStringLiteral("Are you sure you want to move 3 item(s) to left?");
        QVERIFY(titled);
    }

    // A tab is rebuilt while its dialog is open (a restart of the embedded rclone resets every
    // tab): what the user confirms then still starts, with a handle that tells its failure.
    void aConfirmedOperationOutlivesItsTab_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("dialog");
        QTest::addColumn<QString>("confirm");
        QTest::newRow("dropped copy") << "copy" << "dropConfirmDialog" << "okButton";
        QTest::newRow("new folder") << "mkdir" << "nameDialog" << "confirmButton";
        QTest::newRow("rename") << "rename" << "nameDialog" << "confirmButton";
        QTest::newRow("delete") << "delete" << "deleteDialog" << "deleteButton";
    }

    void aConfirmedOperationOutlivesItsTab()
    {
        QFETCH(QString, operation);
        QFETCH(QString, dialog);
        QFETCH(QString, confirm);
        m_context->core().settings().updateConfirmDragAndDrop(true);
        // The guarded pointer turns null when the view is deleted, so the test holds no dangling
        // address afterwards.
        QPointer<ExplorerView> view = makeView();
        m_window->show();
        const FileItem docs = entry(QStringLiteral("left"), QStringLiteral("Docs"), true);
        // The file lies on "right" and the target on "left", so the drop without Ctrl is a copy,
        // as the first data row expects.
        const FileItem file = entry(QStringLiteral("right"), QStringLiteral("r.txt"), false);
        if (operation == u"copy")
            view->onDrop({file}, docs, false);
        else if (operation == u"mkdir")
            view->onCreateDirectory(view, docs);
        else if (operation == u"rename")
            view->onRename(view, file);
        else
            view->onDelete(view, {file});
        QPointer<QDialog> open = visibleDialog(dialog);
        QVERIFY(open);
        // The name dialog alone has this field. The drop and delete dialogs skip the step, while
        // the new folder and the rename share the same text.
        if (auto* field = open->findChild<QLineEdit*>(QStringLiteral("nameField")))
            field->setText(QStringLiteral("s.txt"));
        // Stands for the rebuilt tab. If the dialog were a child of the view it would be deleted
        // here too, and the guarded pointer checked next would be null.
        delete view.data();
        QVERIFY(open);
        open->findChild<QAbstractButton*>(confirm)->click();
        QCOMPARE(m_calls.size(), 1);
        QCOMPARE(m_calls.first().operation, operation);
        // A handle tied to the deleted view would no longer count as shown, and a failure would
        // then have nowhere to be told.
        QVERIFY(m_calls.first().shown);
    }

    // The real file operations: a copy confirmed after its tab was rebuilt, while rclone does
    // not answer, ends in the failed request's notice; once rclone answers it copies.
    void aConfirmedCopyWithoutItsTabReachesRclone()
    {
        auto& rclone = RcloneServer::shared();
        // Puts the real operations in place of the recorders from init(). m_calls stays empty in
        // this test, so the outcome is read from the notices and from the files.
        m_context->explorerServices() = ExplorerServices::defaults(m_context->core().fileOperations());
        m_context->core().settings().updateConfirmDragAndDrop(true);
        APICallLogNotifier& callLog = m_context->core().callLog();
        QSignalSpy notices(&callLog, &APICallLogNotifier::networkErrorRaised);
        const ConnectionInfoPtr reachable = API::selectedConnection();
        // Listening without a port number makes the system pick a free one. The number is read
        // while the server still listens, since serverPort() gives 0 after close(); once closed,
        // nothing answers there and a connection is refused.
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        const ConnectionInfoPtr unreachable =
            connectionTo(QStringLiteral("http://127.0.0.1:%1").arg(closed.serverPort()));
        closed.close();

        const FileItem docs = entry(QStringLiteral("left"), QStringLiteral("Docs"), true);
        const FileItem photo = entry(QStringLiteral("left"), QStringLiteral("Photos/x.jpg"), false);
        // The order matters: the unreachable round comes first and must fail, and the reachable
        // one then copies and also leaves a working connection source behind.
        for (const ConnectionInfoPtr& connection : {unreachable, reachable}) {
            QPointer<ExplorerView> view = makeView();
            m_window->show();
            view->onDrop({photo}, docs, true);
            QPointer<QDialog> dialog = visibleDialog(QStringLiteral("dropConfirmDialog"));
            QVERIFY(dialog);
            delete view.data();
            // The source is switched after the dialog has opened and the view is gone, so the copy
            // must use the connection that is current at the confirmation. The lambda keeps its
            // own copy of the pointer, as the loop variable ends with the round.
            API::setConnectionSource([connection] { return connection; });
            dialog->findChild<QAbstractButton*>(QStringLiteral("okButton"))->click();
            if (connection == unreachable) {
                // The notice follows a network attempt, so it gets up to ten seconds. Waiting here
                // also keeps the first copy from running on into the second round.
                QTRY_COMPARE_WITH_TIMEOUT(notices.size(), 1, 10000);
                const APICallLog failure = notices.first().first().value<APICallLog>();
                QCOMPARE(failure.eventType, QStringLiteral("ERROR"));
                QCOMPARE(failure.name, QStringLiteral("Copy"));
            }
        }
        // The four bytes are those init() wrote to Photos/x.jpg. Reading them back from the server
        // proves the copy itself, not just the request.
        QTRY_COMPARE_WITH_TIMEOUT(rclone.readFile(QStringLiteral("left"), QStringLiteral("Docs/x.jpg")),
                                  QByteArray("xxxx"), 10000);
        // Still the single notice of the first round: the successful copy raised none.
        QCOMPARE(notices.size(), 1);
    }

    void confirmationsAnswerTheKeyboard_data()
    {
        QTest::addColumn<QString>("dialogName");
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("operation");  // what reaches the file operations, or nothing
        QTest::newRow("drop, Enter") << "dropConfirmDialog" << int(Qt::Key_Return) << "move";
        QTest::newRow("drop, keypad Enter") << "dropConfirmDialog" << int(Qt::Key_Enter) << "move";
        QTest::newRow("drop, Escape") << "dropConfirmDialog" << int(Qt::Key_Escape) << "";
        QTest::newRow("delete, Enter") << "deleteDialog" << int(Qt::Key_Return) << "delete";
        QTest::newRow("delete, Escape") << "deleteDialog" << int(Qt::Key_Escape) << "";
    }
    // Enter confirms, Escape cancels, and Tab walks the dialog's controls (never into the
    // table of items); Enter on Cancel cancels.
    void confirmationsAnswerTheKeyboard()
    {
        QFETCH(QString, dialogName);
        QFETCH(int, key);
        QFETCH(QString, operation);
        m_context->core().settings().updateConfirmDragAndDrop(true);
        ExplorerView* view = makeView();
        m_window->show();
        const FileItem docs = entry(QStringLiteral("left"), QStringLiteral("Docs"), true);
        const QList<FileItem> items{entry(QStringLiteral("left"), QStringLiteral("Photos/x.jpg"), false),
                                    entry(QStringLiteral("left"), QStringLiteral("Photos/y.jpg"), false)};
        // Opens the dialog of the current row and makes it the active window, so that
        // focusWidget() lies inside it. It gives null when no dialog appeared, which the caller
        // checks. It is used twice, once for Cancel and once for the key under test.
        auto ask = [&] {
            if (dialogName == QLatin1String("dropConfirmDialog"))
                view->onDrop(items, docs, false);
            else
                view->onDelete(view, items);
            QDialog* dialog = visibleDialog(dialogName);
            if (dialog) {
                QApplication::setActiveWindow(dialog);
                [[maybe_unused]] const bool active = QTest::qWaitForWindowActive(dialog);
            }
            return dialog;
        };

        QDialog* dialog = ask();
        QVERIFY(dialog);
        QVERIFY(QApplication::focusWidget() && dialog->isAncestorOf(QApplication::focusWidget()));
        QList<QWidget*> visited;
        // Six presses are meant to go around the controls more than once in a small dialog, so
        // leaving the dialog at the end of the round would be noticed as well.
        for (int press = 0; press < 6; ++press) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QWidget* focus = QApplication::focusWidget();
            QVERIFY(focus && dialog->isAncestorOf(focus));
            // The parent is checked too, because the focus could sit on a child of an item view,
            // such as its viewport, instead of on the view itself.
            QVERIFY2(!qobject_cast<QAbstractItemView*>(focus) && !qobject_cast<QAbstractItemView*>(focus->parentWidget()),
                     qPrintable(focus->objectName()));
            visited.append(focus);
        }
        QVERIFY(visited.contains(dialog->findChild<QAbstractButton*>(QStringLiteral("cancelButton"))));

        // Enter on the focused Cancel cancels.
        dialog->findChild<QAbstractButton*>(QStringLiteral("cancelButton"))->setFocus();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QTRY_VERIFY(!visibleDialog(dialogName));
        QVERIFY(m_calls.isEmpty());

        dialog = ask();
        QVERIFY(dialog);
        // The key goes to whatever the dialog focused when it opened, which is what a user
        // pressing Enter at once would hit. A confirmed drop is a move here, since both ends are
        // on "left" without Ctrl.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key(key));
        QTRY_VERIFY(!visibleDialog(dialogName));
        if (operation.isEmpty()) {
            QVERIFY(m_calls.isEmpty());
        } else {
            QCOMPARE(m_calls.size(), 1);
            QCOMPARE(m_calls.first().operation, operation);
        }
    }

    // After Escape in a paste's confirmation the keyboard is the table's again: the next paste
    // typed there asks again. Keys go where the platform sends them, to the focus window.
    void keysReachTheTableAfterAConfirmation()
    {
        m_context->core().settings().updateConfirmDragAndDrop(true);
        ExplorerView* view = makeView();
        m_window->show();
        m_window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
        ExplorerListView* list = view->listView();
        QTRY_VERIFY(!list->isLoading() && list->tableModel()->rowCount() > 0);
        list->table()->setFocus(Qt::MouseFocusReason);
        QTRY_VERIFY(list->table()->hasFocus());
        // The second round is the real check: its Ctrl+V opens a dialog only if the Escape of the
        // first round gave the keyboard back to the table.
        for (int round = 0; round < 2; ++round) {
            m_context->core().clipboard().copyItems({entry(QStringLiteral("left"), QStringLiteral("Photos/x.jpg"), false)});
            QVERIFY(QGuiApplication::focusWindow());
            // Sent to the window and not to a widget, so Qt itself picks the receiver. A key sent
            // straight to the table would arrive even if the focus had gone elsewhere.
            QTest::keyClick(QGuiApplication::focusWindow(), Qt::Key_V, Qt::ControlModifier);
            QPointer<QDialog> dialog;
            // The dialog is fetched anew on each try, and the inner parentheses make the
            // assignment a single expression for the macro.
            QTRY_VERIFY((dialog = visibleDialog(QStringLiteral("dropConfirmDialog"))));
            // Escape goes to the focus window. Sent before the dialog is active, it would reach
            // the main window and leave the dialog open.
            QTRY_COMPARE(QApplication::activeWindow(), static_cast<QWidget*>(dialog.data()));
            QTest::keyClick(QGuiApplication::focusWindow(), Qt::Key_Escape);
            // A closed dialog may be hidden or already deleted; the guarded pointer is null in the
            // second case, so both count as closed.
            QTRY_VERIFY(!dialog || !dialog->isVisible());
            QTRY_VERIFY(list->table()->hasFocus());
        }
        QVERIFY(m_calls.isEmpty());
    }

    // The local tab opens at a folder inside the disk (the home folder): the tree holds the
    // whole disk down to that folder and follows a path typed elsewhere on it, and a paste
    // into the folder shown names that folder, which is where the files go.
    void theLocalTabNamesTheFolderItShows()
    {
        QTemporaryDir home;
        QTemporaryDir elsewhere;
        QVERIFY(QDir(elsewhere.path()).mkpath(QStringLiteral("Sub")));
        // Paths are relative to the remote, which here is "/" itself. A home at "/tmp/abc" becomes
        // "tmp/abc", and its first section "tmp" is the top folder the tree must show.
        const QString homePath = removeLeadingSlash(home.path());
        const QString top = homePath.section(u'/', 0, 0);
        RemoteItem::Extras extras;
        extras.isLocal = true;
        // The path of the remote item is where the tab opens, while the remote itself still covers
        // the whole disk.
        extras.path = homePath;
        extras.displayName = QStringLiteral("Local Disk (/)");
        const RemoteItem disk(QStringLiteral("/"), QStringLiteral("local"), extras);
        m_window = std::make_unique<QWidget>();
        auto* view = new ExplorerView(*m_context, {disk}, ExplorerViewLayout::horizontal, disk, 0, 0, {},
                                      m_window.get());
        view->resize(1000, 700);
        m_window->show();
        ExplorerTreeView* tree = view->treeView();
        QCOMPARE(view->selectedFolder().path(), homePath);

        // The root "/" lists the disk's top folders, and the tree opens down to the folder shown.
        QTRY_VERIFY(tree->isExpanded(entry(QStringLiteral("/"), top, true)));
        bool topListed = false;
        for (const FileItem& child : tree->childrenCache().value(QStringLiteral("/")))
            topListed = topListed || child.path() == top;
        QVERIFY(topListed);

        // A paste of copied items into the folder shown names it, and goes there.
        m_context->core().settings().updateConfirmDragAndDrop(true);
        const QList<FileItem> items{entry(QStringLiteral("left"), QStringLiteral("Photos/x.jpg"), false)};
        // The flags are no Ctrl, no cut and a key paste, so the copied items stay a copy.
        view->onDrop(items, view->selectedFolder(), false, false, true);
        QDialog* dialog = visibleDialog(QStringLiteral("dropConfirmDialog"));
        QVERIFY(dialog);
        QStringList titles;
        for (QLabel* label : dialog->findChildren<QLabel*>())
            titles.append(label->text());
        // The question shows the full path with its leading slash, unlike selectedFolder().path(),
        // which has none.
        QVERIFY2(titles.contains(QStringLiteral("Are you sure you want to copy 1 item(s) to %1?").arg(home.path())),
                 qPrintable(titles.join(u'|')));
        dialog->findChild<QAbstractButton*>(QStringLiteral("okButton"))->click();
        QCOMPARE(m_calls.size(), 1);
        // The remote "/" and the colon come before the path, so a home at "/tmp/abc" is recorded
        // as "/:tmp/abc".
        QCOMPARE(m_calls.first().target, QStringLiteral("/:") + homePath);

        // A path typed outside the folder: the tree follows it.
        const QString sub = removeLeadingSlash(elsewhere.path()) + QStringLiteral("/Sub");
        // The folder lies in the second temporary directory, outside the folder the tab opened at.
        // Its parent must end up expanded in the tree, which shows that the tree is not limited to
        // the home folder.
        awaitTask(view->handlePathChange(u'/' + sub));
        QCOMPARE(view->selectedFolder().path(), sub);
        QTRY_VERIFY(tree->isExpanded(entry(QStringLiteral("/"), removeLeadingSlash(elsewhere.path()), true)));
    }

    void menuPasteTakesTheClipboard()
    {
        ExplorerView* view = makeView();
        // Cut items from "right" are moved to "left", where a mouse drop without Ctrl would have
        // copied them. The copied items after that stay on "left" and are still copied.
        m_context->core().clipboard().cutItems({entry(QStringLiteral("right"), QStringLiteral("r.txt"), false)});
        view->onPaste(view, entry(QStringLiteral("left"), QStringLiteral("Docs"), true));
        m_context->core().clipboard().copyItems({entry(QStringLiteral("left"), QStringLiteral("Photos/x.jpg"), false)});
        // The target is a file without a parent set, and the paste still goes to "Docs/Work", the
        // folder part of its path.
        view->onPaste(view, entry(QStringLiteral("left"), QStringLiteral("Docs/Work/a.txt"), false));
        QCOMPARE(m_calls.size(), 2);
        QCOMPARE(m_calls.at(0).operation, QStringLiteral("move"));
        QCOMPARE(m_calls.at(0).target, QStringLiteral("left:Docs"));
        QCOMPARE(m_calls.at(1).operation, QStringLiteral("copy"));
        QCOMPARE(m_calls.at(1).target, QStringLiteral("left:Docs/Work"));
        // Copied items stay on the clipboard after the paste, so they can be pasted again.
        QVERIFY(m_context->core().clipboard().hasItems());
    }

    void operationsReachTheFileOperations()
    {
        ExplorerView* view = makeView();
        m_window->show();
        const FileItem docs = entry(QStringLiteral("left"), QStringLiteral("Docs"), true);

        // New folder: Cancel creates nothing; Enter in the field creates it.
        // At the remote's root the title names it "/".
        view->onCreateDirectory(view, view->selectedFolder());
        QDialog* dialog = visibleDialog(QStringLiteral("nameDialog"));
        QVERIFY(dialog);
        QCOMPARE(dialog->findChild<QLabel*>(QStringLiteral("dialogTitle"))->text(),
                 QStringLiteral("Create directory under /"));
        dialog->reject();
        QTRY_VERIFY(!visibleDialog(QStringLiteral("nameDialog")));
        view->onCreateDirectory(view, docs);
        dialog = visibleDialog(QStringLiteral("nameDialog"));
        QVERIFY(dialog);
        dialog->findChild<QLineEdit*>(QStringLiteral("nameField"))->setText(QStringLiteral("New"));
        dialog->findChild<QAbstractButton*>(QStringLiteral("cancelButton"))->click();
        QVERIFY(m_calls.isEmpty());
        view->onCreateDirectory(view, docs);
        dialog = visibleDialog(QStringLiteral("nameDialog"));
        auto* field = dialog->findChild<QLineEdit*>(QStringLiteral("nameField"));
        // The "New" typed into the cancelled dialog is not carried over to the next one.
        QVERIFY(field->text().isEmpty());
        field->setText(QStringLiteral("New"));
        QTest::keyClick(field, Qt::Key_Return);
        QCOMPARE(m_calls.size(), 1);
        QCOMPARE(m_calls.last().operation, QStringLiteral("mkdir"));
        QCOMPARE(m_calls.last().items, QStringList({QStringLiteral("Docs")}));
        QCOMPARE(m_calls.last().target, QStringLiteral("New"));

        // Rename opens with the whole name selected; the table shows its spinner.
        const FileItem file = entry(QStringLiteral("left"), QStringLiteral("Docs/Work/a.txt"), false);
        view->onRename(view, file);
        dialog = visibleDialog(QStringLiteral("nameDialog"));
        field = dialog->findChild<QLineEdit*>(QStringLiteral("nameField"));
        // The selection includes the extension, so typing replaces "a.txt" as a whole.
        QCOMPARE(field->selectedText(), QStringLiteral("a.txt"));
        field->setText(QStringLiteral("b.txt"));
        dialog->findChild<QAbstractButton*>(QStringLiteral("confirmButton"))->click();
        QCOMPARE(m_calls.last().operation, QStringLiteral("rename"));
        QCOMPARE(m_calls.last().target, QStringLiteral("b.txt"));

        // Delete runs only on "Delete".
        Global::logger()->clear();
        view->onDelete(view, {file, docs});
        dialog = visibleDialog(QStringLiteral("deleteDialog"));
        QVERIFY(dialog);
        dialog->findChild<QAbstractButton*>(QStringLiteral("cancelButton"))->click();
        // The two calls are the new folder and the rename; the cancelled delete has added none.
        QCOMPARE(m_calls.size(), 2);
        view->onDelete(view, {file, docs});
        visibleDialog(QStringLiteral("deleteDialog"))->findChild<QAbstractButton*>(QStringLiteral("deleteButton"))->click();
        QCOMPARE(m_calls.size(), 3);
        QCOMPARE(m_calls.last().operation, QStringLiteral("delete"));
        // Files and folders go to the delete in the order they were given, in one call.
        QCOMPARE(m_calls.last().items, QStringList({QStringLiteral("Docs/Work/a.txt"), QStringLiteral("Docs")}));
        QStringList lines;
        for (const LogEntry& entry : Global::logger()->entries())
            lines.append(entry.message);
        QVERIFY(lines.contains(QStringLiteral("onDelete: value=Cancel")));
        QVERIFY(lines.contains(QStringLiteral("onDelete: value=Delete")));
    }

    void theSizeOfAFolder()
    {
        ExplorerView* view = makeView();
        m_window->show();
        awaitTask(view->onGetSize(view, entry(QStringLiteral("left"), QStringLiteral("Docs"), true)));
        QDialog* dialog = visibleDialog(QStringLiteral("sizeDialog"));
        QVERIFY(dialog);
        QCOMPARE(dialog->findChild<QLabel*>(QStringLiteral("sizePath"))->text(), QStringLiteral("Path: Docs"));
        // Work, Words and Other hold one file each, of 1, 2 and 3 bytes: 3 files and 6 bytes,
        // counted through the subfolders.
        QCOMPARE(dialog->findChild<QLabel*>(QStringLiteral("sizeCount"))->text(), QStringLiteral("File Count: 3"));
        QCOMPARE(dialog->findChild<QLabel*>(QStringLiteral("sizeBytes"))->text(), QStringLiteral("Total Size: 6 B"));
        // Closed before the next one opens, so that the lookup by name finds the dialog of the
        // root. That one counts 4 files, as Photos/x.jpg is added.
        dialog->reject();
        awaitTask(view->onGetSize(view, view->rootFolders().first()));
        QTRY_VERIFY(visibleDialog(QStringLiteral("sizeDialog")));
        QCOMPARE(visibleDialog(QStringLiteral("sizeDialog"))->findChild<QLabel*>(QStringLiteral("sizeCount"))->text(),
                 QStringLiteral("File Count: 4"));
    }

    void theLayoutFollowsTheSetting()
    {
        m_context->core().settings().updateExplorerViewLayout(ExplorerViewLayout::horizontal);
        ExplorerView* view = makeView();
        m_window->show();
        auto* split = view->findChild<QSplitter*>(QStringLiteral("explorerSplit"));
        QCOMPARE(split->orientation(), Qt::Horizontal);
        // A splitter has no useful sizes until it has been laid out. Waiting for a width above
        // zero also keeps the division below from running on zeros.
        QTRY_VERIFY(split->sizes().value(0) > 0);
        const QList<int> sizes = split->sizes();
        // Rounded to whole percent because the handle and whole pixels shift the share a little:
        // 298 of 995 pixels give 29.9 and count as 30.
        QCOMPARE(qRound(100.0 * sizes.at(0) / (sizes.at(0) + sizes.at(1))), 30);
        // The open view turns its splitter when the setting changes, without being rebuilt, and
        // the tree keeps its share of 0.3 in the new direction.
        m_context->core().settings().updateExplorerViewLayout(ExplorerViewLayout::vertical);
        QCOMPARE(split->orientation(), Qt::Vertical);
        QCOMPARE(view->treeShare(), 0.3);
        QTRY_COMPARE(qRound(100.0 * split->sizes().at(0) / (split->sizes().at(0) + split->sizes().at(1))), 30);
        m_context->core().settings().updateExplorerViewLayout(ExplorerViewLayout::horizontal);
    }

    void thePathBarButtonsOfAnAliasTab()
    {
        ExplorerView* view = makeView();
        auto* mount = view->findChild<QToolButton*>(QStringLiteral("mountButton"));
        auto* alias = view->findChild<QToolButton*>(QStringLiteral("createAliasButton"));
        QVERIFY(!mount->isEnabled());
        QCOMPARE(mount->toolTip(), QStringLiteral("Cannot mount alias remote"));
        QVERIFY(!alias->isEnabled());
        QCOMPARE(alias->text(), QStringLiteral("★"));
        // isHidden() is asked because the window is not shown here; isVisible() would be false for
        // any of its children.
        QVERIFY(!view->findChild<QToolButton*>(QStringLiteral("editRemoteButton"))->isHidden());
    }

    void theAliasDialogKeepsItsNameValid()
    {
        m_window = std::make_unique<QWidget>();
        // Made by hand and not fetched from the server, with a type other than alias, so that both
        // the mount and the alias button are enabled.
        const RemoteItem photos(QStringLiteral("photos"), QStringLiteral("drive"));
        auto* view = new ExplorerView(*m_context, {photos}, ExplorerViewLayout::vertical, photos, 0, 0, {}, m_window.get());
        m_window->show();
        auto* alias = view->findChild<QToolButton*>(QStringLiteral("createAliasButton"));
        QVERIFY(alias->isEnabled());
        QCOMPARE(alias->toolTip(), QStringLiteral("Create as Alias"));
        QVERIFY(view->findChild<QToolButton*>(QStringLiteral("mountButton"))->isEnabled());

        alias->click();
        QDialog* dialog = visibleDialog(QStringLiteral("createAliasDialog"));
        QVERIFY(dialog);
        auto* field = dialog->findChild<QLineEdit*>(QStringLiteral("aliasNameField"));
        QCOMPARE(field->text(), QStringLiteral("photos_"));
        // Moves the cursor to the end and drops any selection, so the typed characters are added
        // to "photos_" instead of replacing it.
        field->end(false);
        QTest::keyClicks(field, QStringLiteral("a b/c"));
        // The space and the slash are refused while typing, so "a b/c" adds just "abc".
        QCOMPARE(field->text(), QStringLiteral("photos_abc"));
        // The name has 10 characters by now, so 70 of the 100 typed ones fit before the limit of
        // 80.
        QTest::keyClicks(field, QString(100, u'x'));
        QCOMPARE(field->text().size(), 80);
        // A name that is taken keeps the dialog open with the error.
        field->setText(QStringLiteral("left"));
        dialog->findChild<QAbstractButton*>(QStringLiteral("createButton"))->click();
        QTRY_VERIFY(!dlgutil::openDialogs().isEmpty());
        bool told = false;
        // The error is looked for in the last of the open dialogs, while the alias dialog must
        // still be visible with it, so the user can correct the name.
        for (QLabel* label : dlgutil::openDialogs().last()->findChildren<QLabel*>())
            told = told || label->text() == QStringLiteral("A remote with the same name already exists. Please enter a different remote name.");
        QVERIFY(told);
        QVERIFY(visibleDialog(QStringLiteral("createAliasDialog")));
    }

    void finishedJobsOnTheShownRemoteAreWithdrawn()
    {
        ExplorerView* view = makeView();
        Q_UNUSED(view);
        JobStatusNotifier& monitor = m_context->core().jobStatus();
        // Two finished paths, one inside the shown remote and one on another. The view reacts to
        // the state alone; no job has to run for it.
        monitor.setState({JobStatusItem(QStringLiteral("left:Docs/Work")), JobStatusItem(QStringLiteral("right:"))});
        // The view reloads for its own remote and has the path withdrawn a second later;
        // the other remote's path stays for the views that show it.
        QTRY_COMPARE(monitor.state().size(), 1);
        QCOMPARE(monitor.state().first().path, QStringLiteral("right:"));
        monitor.setState({});
    }
};

NIMBARA_TEST_MAIN(TestExplorerView)
#include "tst_explorerview.moc"
