// The folder tree on the offscreen platform, listing folders of the real rclone: the lazy
// listing and its cache, clicks, reload marks, scrolling to a folder, menus per node kind,
// focus and keys, and drops on nodes.
#include "rclone/apicalllognotifier.h"
#include "rcloneconnection.h"
#include "rcloneserver.h"

#include "explorer/copycutpastestatenotifier.h"
#include "explorer/dragtargetnotifier.h"
#include "explorer/cutcopypaste.h"
#include "explorer/explorermenu.h"
#include "explorer/explorertableservices.h"
#include "explorer/explorertreemodel.h"
#include "explorer/explorertreeview.h"
#include "explorer/fileitemsmimedata.h"
#include "shell/appcontext.h"
#include "testmain.h"

#include <QAbstractItemModelTester>
#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QMenu>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTreeView>

namespace {

// Arguments of one onDrop call. open() fills this by position, so the field order must follow the
// callback's parameters; swapping two of the bools would still compile and mix up the flags.
struct DropCall {
    QList<FileItem> items;
    FileItem target;
    bool ctrl = false;
    bool isCut = false;
    bool isKeyPaste = false;
};

// The local flag and the type string are set independently, so a test that wants a local remote
// has to pass both.
RemoteItem remoteOf(const QString& name, const QString& type = QStringLiteral("alias"), bool local = false)
{
    RemoteItem::Extras extras;
    extras.isLocal = local;
    return RemoteItem(name, type, extras);
}

// Builds the folder item for a path inside a remote. Paths carry no leading slash, and the empty
// path stands for the remote's root: "photos/a/b" gets the name "b", the empty path the name "/".
FileItem folderOf(const RemoteItem& remote, const QString& path)
{
    FileItem folder;
    folder.setId(QString());
    folder.isDir = true;
    folder.name = path.isEmpty() ? QStringLiteral("/") : path.section(u'/', -1);
    folder.setPath(path);
    folder.size = -1;
    folder.setRemote(remote.remoteName);
    // The item shares ownership of its own copy of the remote, so it stays valid after a temporary
    // passed by the caller is gone.
    folder.setRemoteItem(std::make_shared<RemoteItem>(remote));
    return folder;
}

QStringList names(const QList<FileItem>& items)
{
    QStringList result;
    for (const FileItem& item : items)
        result.append(item.name);
    return result;
}

// Collects object names rather than visible texts, so the expected lists don't depend on labels.
// Order counts, and an action without an object name would show up as an empty string.
QStringList menuEntries(QMenu* menu)
{
    QStringList entries;
    for (QAction* action : menu->actions())
        entries.append(action->objectName());
    return entries;
}

// Sends the enter event straight to the widget, so no real cursor is needed. sendEvent returns
// after the handler has run, and the caller can check the result at once.
void pointerInto(QWidget* widget)
{
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), widget->mapToGlobal(QPointF(5, 5)));
    QApplication::sendEvent(widget, &enter);
}

} // namespace

// Each test builds its tree with open(), whose callbacks record into the m_ lists instead of
// acting. Listings arrive asynchronously, so tests wait with QTRY_ macros or a signal spy before
// they look at nodes.
class TestExplorerTreeView : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(RcloneServer::shared().start());
        m_window.resize(600, 700);
        m_window.show();
        // Row rectangles, scrolling and focus are checked later, so the shared window has to be on
        // screen before the first tree is put into it.
        QVERIFY(QTest::qWaitForWindowExposed(&m_window));
    }

    // Runs before each test. The fresh context keeps clipboard, paste state and replaced services
    // of one test out of the next; the server and the window are shared by all of them.
    void init()
    {
        m_context = std::make_unique<AppContext>(
            CoreContext::Options{.loadStoredJobGroups = false, .sessionBusNotifications = false});
        selectSharedRclone();
        m_opened.clear();
        m_drops.clear();
        m_renames.clear();
        m_deletes.clear();
    }

    // Runs after each test, also after a failed one. The tree goes first because it was built on a
    // reference to the context, which is therefore released last.
    void cleanup()
    {
        m_tree.reset();
        // A failing check returns from the test at once and skips its own menu->close(), so popups
        // still open are closed here, one per round, until none is active.
        while (QWidget* popup = QApplication::activePopupWidget())
            popup->close();
        checkNoPasswordLogged();
        m_context.reset();
    }

    void remoteTabOpensWithItsRootListedAndExpanded()
    {
        auto& rclone = RcloneServer::shared();
        rclone.writeFile("left", "a/x.txt", "x");
        rclone.writeFile("left", "b/c/y.txt", "y");
        rclone.writeFile("left", "file.txt", "f");
        ExplorerTreeView& tree = open({remoteOf("left")});
        // Cache keys are the remote name directly followed by the path, with no separator: the
        // root of "left" is "left", its folder "b" is "leftb".
        QTRY_VERIFY(tree.childrenCache().contains("left"));
        // The root also holds file.txt; only folders enter the tree's cache.
        QCOMPARE(names(tree.childrenCache().value("left")), (QStringList{"a", "b"}));
        QTRY_VERIFY(tree.isExpanded(folderOf(remoteOf("left"), QString())));
        // Subfolders are listed only when needed.
        QVERIFY(!tree.childrenCache().contains("leftb"));
        auto* model = tree.treeModel();
        const QModelIndex b = model->findNode(QStringLiteral("left"), QStringLiteral("b"));
        QVERIFY(model->hasChildren(b));  // never listed: it may have subfolders
        // The spy has to exist before the expansion, or a quick answer could be missed.
        QSignalSpy listed(&tree, &ExplorerTreeView::nodeListed);
        tree.treeView()->expand(b);
        QVERIFY(listed.wait());
        QCOMPARE(listed.last().first().toString(), QStringLiteral("leftb"));
        QCOMPARE(names(tree.childrenCache().value("leftb")), (QStringList{"c"}));
        QTRY_VERIFY(tree.isExpanded(folderOf(remoteOf("left"), "b")));
        // A folder listed without subfolders shows no expander.
        const QModelIndex a = model->findNode(QStringLiteral("left"), QStringLiteral("a"));
        // "a" holds just x.txt. Its listing is cached as an empty list, which differs from having
        // no entry: an entry that is empty removes the expander, a missing one keeps it.
        tree.treeView()->expand(a);
        QTRY_VERIFY(tree.childrenCache().contains("lefta"));
        QVERIFY(!model->hasChildren(a));
    }

    // A listing's new folders go in as one insertion, and every node finds its parent and
    // its row after folders moved, went and came (checked throughout by the model tester).
    void listingsInsertInOneBatchAndNodesKnowTheirParents()
    {
        // The model is driven directly through setListing, with neither a view nor rclone
        // involved, so each change happens synchronously and its signals can be counted.
        ExplorerTreeModel model;
        // The tester checks the model's consistency as its signals arrive and reports violations
        // as test failures. Declared after the model, it is destroyed before it.
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        const RemoteItem remote = remoteOf("left");
        const FileItem root = folderOf(remote, QString());
        model.setRoots({root});
        const QModelIndex rootIndex = model.index(0, 0);
        auto folders = [&](const QStringList& paths) {
            QList<FileItem> list;
            for (const QString& path : paths)
                list.append(folderOf(remote, path));
            return list;
        };
        // Reads the children's paths and checks on the way that each child leads back to this
        // parent and row. A mismatch returns "misplaced", so the caller's comparison fails with a
        // readable value.
        auto childPaths = [&](const QModelIndex& parent) {
            QStringList paths;
            for (int row = 0; row < model.rowCount(parent); ++row) {
                const QModelIndex child = model.index(row, 0, parent);
                if (model.parent(child) != parent || child.row() != row)
                    return QStringList{QStringLiteral("misplaced")};
                paths.append(model.item(child).path());
            }
            return paths;
        };

        // Created after setRoots, so the insertion of the root itself is not counted.
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        model.setListing(root, folders({"a", "b", "c", "d"}));
        QCOMPARE(inserted.size(), 1);
        // rowsInserted carries parent, first row and last row. Four new folders in an empty root
        // give rows 0 to 3 in a single signal.
        QCOMPARE(inserted.first().at(1).toInt(), 0);
        QCOMPARE(inserted.first().at(2).toInt(), 3);
        // Gives "a" a child, so that the next root listing also shows whether a subtree survives
        // when its node changes rows.
        model.setListing(folderOf(remote, "a"), folders({"a/x"}));

        // "b" goes, "d" moves up, "x" and "y" come side by side.
        inserted.clear();
        // The kept nodes end up as d, a, c. The new x and y belong between a and c, which makes
        // one insertion of rows 2 to 3.
        model.setListing(root, folders({"d", "a", "x", "y", "c"}));
        QCOMPARE(inserted.size(), 1);
        QCOMPARE(inserted.first().at(1).toInt(), 2);
        QCOMPARE(inserted.first().at(2).toInt(), 3);
        QCOMPARE(childPaths(rootIndex), (QStringList{"d", "a", "x", "y", "c"}));
        const QModelIndex a = model.findNode(QStringLiteral("left"), QStringLiteral("a"));
        // "a" was row 0 and now stands behind "d", so its row must have been updated along with
        // the move.
        QCOMPARE(a.row(), 1);
        QCOMPARE(model.parent(a), rootIndex);
        // The root was listed again but "a" was not; its child has to come through untouched.
        QCOMPARE(childPaths(a), (QStringList{"a/x"}));
        QCOMPARE(model.parent(model.index(0, 0, a)), a);
    }

    void localTabOpensCollapsed()
    {
        RcloneServer::shared().writeFile("left", "a/x", "x");
        ExplorerTreeView& tree = open({remoteOf("left", "local", true)});
        // That nothing happens can't be awaited by a signal, so the test allows a fixed 300 ms in
        // which an unwanted listing could arrive.
        QTest::qWait(300);
        QVERIFY(tree.childrenCache().isEmpty());
        QVERIFY(!tree.isExpanded(folderOf(remoteOf("left", "local", true), QString())));
    }

    void clickListsAgainOpensAndKeepsCollapsed()
    {
        auto& rclone = RcloneServer::shared();
        rclone.writeFile("left", "a/one/x", "x");
        ExplorerTreeView& tree = open({remoteOf("left")});
        QTRY_VERIFY(tree.childrenCache().contains("left"));
        auto* model = tree.treeModel();
        QModelIndex a = model->findNode(QStringLiteral("left"), QStringLiteral("a"));
        tree.treeView()->expand(a);
        QTRY_VERIFY(tree.childrenCache().contains("lefta"));
        // Collapsed after being listed, so the click below meets a node that has cached children
        // but is closed.
        tree.treeView()->collapse(a);

        // Added after the first listing of "a": "two" can appear in the cache only if the click
        // really lists the folder again.
        rclone.writeFile("left", "a/two/y", "y");
        QSignalSpy listed(&tree, &ExplorerTreeView::nodeListed);
        const QRect row = tree.treeView()->visualRect(a);
        // Item views take mouse events on their viewport, and visualRect gives viewport
        // coordinates, so the click goes there and not to the view.
        QTest::mouseClick(tree.treeView()->viewport(), Qt::LeftButton, {}, row.center());
        QCOMPARE(m_opened.size(), 1);
        QCOMPARE(m_opened.first().path(), QStringLiteral("a"));
        QVERIFY(listed.wait());
        QCOMPARE(names(tree.childrenCache().value("lefta")), (QStringList{"one", "two"}));
        // The new listing has arrived by now, and neither it nor the click may have expanded the
        // node.
        QVERIFY(!tree.isExpanded(m_opened.first()));
        QTRY_VERIFY(tree.loadingPaths().isEmpty());
    }

    void reloadMarkDropsVanishedSubtrees()
    {
        auto& rclone = RcloneServer::shared();
        rclone.writeFile("left", "photos/2020/p.jpg", "p");
        rclone.writeFile("left", "photos2/q/q.jpg", "q");
        ExplorerTreeView& tree = open({remoteOf("left")});
        QTRY_VERIFY(tree.childrenCache().contains("left"));
        auto* model = tree.treeModel();
        // Parents come before children, because "photos/2020" has no node until "photos" is
        // listed. "photos2" is there because its key "leftphotos2" begins with "leftphotos":
        // dropping keys by bare prefix would take the sibling along.
        for (const char* path : {"photos", "photos/2020", "photos2"}) {
            const QModelIndex index = model->findNode(QStringLiteral("left"), QString::fromLatin1(path));
            QVERIFY(index.isValid());
            tree.treeView()->expand(index);
            QTRY_VERIFY(tree.childrenCache().contains(QStringLiteral("left") + path));
        }
        // Removed on disk behind the tree's back, so the tree can learn of it only by listing
        // again.
        QVERIFY(QDir(rclone.folder("left") + "/photos").removeRecursively());
        tree.reloadRequired(QString());
        // The reload lists every open node again; the root's answer may not be the first.
        QTRY_COMPARE(names(tree.childrenCache().value("left")), (QStringList{"photos2"}));
        QTRY_VERIFY(!tree.childrenCache().contains("leftphotos"));
        // The subfolder's entry must go as well, although its own path is never named by the
        // root's new listing.
        QTRY_VERIFY(!tree.childrenCache().contains("leftphotos/2020"));
        QVERIFY(tree.childrenCache().contains("leftphotos2"));
        // The sibling keeps its node and its expansion.
        QVERIFY(tree.isExpanded(folderOf(remoteOf("left"), "photos2")));
    }

    void expandToFolderListsTheWayAndScrolls()
    {
        auto& rclone = RcloneServer::shared();
        // Eighty sibling folders surround the photos folders, f00 to f39 sorting before them and
        // q00 to q39 after. The rows below are needed too: without them the view could not scroll
        // far enough to bring the target to the top. Zero padding, as in f07, keeps name order
        // equal to number order.
        for (int i = 0; i < 40; ++i) {
            QDir().mkpath(rclone.folder("left") + QStringLiteral("/f%1").arg(i, 2, 10, QLatin1Char('0')));
            QDir().mkpath(rclone.folder("left") + QStringLiteral("/q%1").arg(i, 2, 10, QLatin1Char('0')));
        }
        rclone.writeFile("left", "photos/a/b/x", "x");
        rclone.writeFile("left", "photos2/x/y", "y");
        ExplorerTreeView& tree = open({remoteOf("left")});
        QTRY_VERIFY(tree.childrenCache().contains("left"));

        QSignalSpy scrolled(&tree, &ExplorerTreeView::scrolledToFolder);
        // Just the root is listed so far. To reach "photos2/x" the tree has to list "photos2"
        // first, and scrolledToFolder comes once the node exists and has been scrolled to.
        tree.folderSelected(folderOf(remoteOf("left"), "photos2/x"));
        QVERIFY(scrolled.wait(5000));
        QVERIFY(tree.childrenCache().contains("leftphotos2"));
        QVERIFY(!tree.childrenCache().contains("leftphotos"));  // the sibling is not listed

        tree.folderSelected(folderOf(remoteOf("left"), "photos/a/b"));
        QVERIFY(scrolled.wait(5000));
        QVERIFY(tree.isExpanded(folderOf(remoteOf("left"), "photos")));
        QVERIFY(tree.isExpanded(folderOf(remoteOf("left"), "photos/a")));
        // The row above photos/a/b is at the top.
        QTreeView* view = tree.treeView();
        // Looked up only now, since the node did not exist before "photos/a" was listed.
        const QModelIndex target = tree.treeModel()->findNode(QStringLiteral("left"), QStringLiteral("photos/a/b"));
        // "b" is the first child of the expanded "photos/a", so the row above it is "photos/a",
        // and that one must lie at the viewport's upper edge.
        QCOMPARE(view->indexAt(QPoint(5, 2)), view->indexAbove(target));
    }

    // In a narrow tree (a small window, a large scale) the names of deep folders stay whole:
    // the column takes the width they need and the tree scrolls sideways; in a wide tree the
    // column fills the view.
    void namesOfDeepFoldersStayWhole()
    {
        auto& rclone = RcloneServer::shared();
        const QString deepest = QStringLiteral("deep/deeper/deepest/A folder with a long readable name");
        rclone.writeFile("left", deepest + QStringLiteral("/x"), "x");
        ExplorerTreeView& tree = open({remoteOf("left")});
        // At 150 pixels the view is too narrow for the indentation of four levels plus the long
        // name, which forces the column to grow past it.
        tree.setGeometry(0, 0, 150, 400);
        QTRY_VERIFY(tree.childrenCache().contains("left"));
        QSignalSpy scrolled(&tree, &ExplorerTreeView::scrolledToFolder);
        tree.folderSelected(folderOf(remoteOf("left"), deepest));
        QVERIFY(scrolled.wait(5000));
        QTreeView* view = tree.treeView();
        const QModelIndex target = tree.treeModel()->findNode(QStringLiteral("left"), deepest);
        QVERIFY(target.isValid());
        const int nameWidth = view->fontMetrics().horizontalAdvance(target.data().toString());
        // In the tree column visualRect starts behind the indentation, so its width is what
        // remains for the node itself. It must exceed the bare text width; the column is resized
        // with a delay, hence the retry.
        QTRY_VERIFY(view->visualRect(target).width() > nameWidth);
        QVERIFY(view->horizontalScrollBar()->maximum() > 0);
        // The folder shown was scrolled into view sideways: its row begins inside the view.
        const QRect cell = view->visualRect(target);
        QVERIFY(cell.left() >= 0);
        // With a viewport of at most 150 pixels the row has to begin within the first 75, so that
        // a good part of the name can be seen.
        QVERIFY(cell.left() < view->viewport()->width() / 2);
        QCOMPARE(target.data(Qt::ToolTipRole).toString(), QStringLiteral("A folder with a long readable name"));

        tree.setGeometry(0, 0, 900, 400);
        // Widening has to bring the column back from its content width to exactly the viewport's
        // width, neither leaving a gap nor a sideways scroll range.
        QTRY_COMPARE(view->header()->sectionSize(0), view->viewport()->width());
    }

    // One row per node kind. The entries are listed in menu order, because the test compares the
    // lists element by element.
    void menuEntriesPerNodeKind_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<bool>("local");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QStringList>("entries");
        using explorermenu::objectNameFor;
        auto list = [](std::initializer_list<MenuAction> actions) {
            QStringList names;
            for (MenuAction action : actions)
                names.append(objectNameFor(action));
            return names;
        };
        // A root lacks cut, delete and rename, which the folder row below has; everything else is
        // the same.
        QTest::newRow("root") << "drive" << false << ""
                              << list({MenuAction::sync, MenuAction::mount, MenuAction::download, MenuAction::upload,
                                       MenuAction::copy, MenuAction::newFolder, MenuAction::getSize,
                                       MenuAction::reload});
        QTest::newRow("folder") << "drive" << false << "a"
                                << list({MenuAction::sync, MenuAction::mount, MenuAction::download,
                                         MenuAction::upload, MenuAction::cut, MenuAction::copy,
                                         MenuAction::deleteItem, MenuAction::rename, MenuAction::newFolder,
                                         MenuAction::getSize, MenuAction::reload});
        // Differs from the plain folder only by the missing mount entry, so the remote's type
        // alone decides it.
        QTest::newRow("alias folder") << "alias" << false << "a"
                                      << list({MenuAction::sync, MenuAction::download, MenuAction::upload,
                                               MenuAction::cut, MenuAction::copy, MenuAction::deleteItem,
                                               MenuAction::rename, MenuAction::newFolder, MenuAction::getSize,
                                               MenuAction::reload});
        // A local folder has no download or upload, and gains openInExplorer instead.
        QTest::newRow("local folder") << "local" << true << "a"
                                      << list({MenuAction::sync, MenuAction::mount, MenuAction::cut,
                                               MenuAction::copy, MenuAction::deleteItem, MenuAction::rename,
                                               MenuAction::newFolder, MenuAction::openInExplorer,
                                               MenuAction::getSize, MenuAction::reload});
    }

    void menuEntriesPerNodeKind()
    {
        QFETCH(QString, type);
        QFETCH(bool, local);
        QFETCH(QString, path);
        QFETCH(QStringList, entries);
        RemoteItem remote = remoteOf(local ? QStringLiteral("/") : QStringLiteral("left"), type, local);
        ExplorerTreeView& tree = open({remote});
        // showPopupMenu returns the menu while it is still open, so its actions can be inspected
        // and triggered from here.
        QMenu* menu = tree.showPopupMenu(tree.mapToGlobal(QPoint(10, 10)), folderOf(remote, path));
        QCOMPARE(menuEntries(menu), entries);

        // Sync and Mount go through the dialogs' seam with the panel index.
        QList<int> panels;
        // Replaced before the action is triggered, so the call lands in the list and no dialog
        // opens. The replacement belongs to this test's context and goes away with it.
        m_context->explorerTableServices().showOneTimeSyncDialog = [&](QWidget*, int panel) { panels.append(panel); };
        menu->findChild<QAction*>(explorermenu::objectNameFor(MenuAction::sync))->trigger();
        // 1 is the panel index that open() passes to the tree.
        QTRY_COMPARE(panels, QList<int>{1});
        menu->close();
    }

    // The keys act on the tab's selected folder while the tree has the focus, wherever the
    // pointer is; the current row moves apart from it and Enter opens it.
    void keysOnTheFocusedTree()
    {
        RcloneServer::shared().writeFile("left", "a/b/x", "x");
        RcloneServer::shared().writeFile("left", "c/y", "y");
        ExplorerTreeView& tree = open({remoteOf("left")});
        QTRY_VERIFY(tree.childrenCache().contains("left"));
        QTRY_VERIFY(tree.isExpanded(folderOf(remoteOf("left"), QString())));
        m_window.activateWindow();
        QApplication::setActiveWindow(&m_window);
        // A widget reports focus only in the active window, so the focus check and the key presses
        // below depend on this wait.
        QVERIFY(QTest::qWaitForWindowActive(&m_window));
        QTreeView* view = tree.treeView();
        auto* model = tree.treeModel();
        auto& state = m_context->core().copyCutPaste();

        // A click gives the tree the focus and opens the folder.
        const QModelIndex a = model->findNode(QStringLiteral("left"), QStringLiteral("a"));
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(a).center());
        QVERIFY(view->hasFocus());
        QCOMPARE(m_opened.size(), 1);
        // The onFolderSelected callback here merely records the folder, so the test has to report
        // the selection back to the tree itself.
        tree.setSelectedFolder(folderOf(remoteOf("left"), "a"));

        // Arrows move the current row without opening; Enter opens it.
        QTest::keyClick(view, Qt::Key_Down);
        // "a" is collapsed, which makes "c" the next visible row.
        QCOMPARE(model->item(view->currentIndex()).path(), QStringLiteral("c"));
        QCOMPARE(m_opened.size(), 1);
        QTest::keyClick(view, Qt::Key_Return);
        QCOMPARE(m_opened.size(), 2);
        QCOMPARE(m_opened.last().path(), QStringLiteral("c"));

        // From here the current row is "c" while the selected folder is still "a". Ctrl+C must
        // copy "a", which shows that the keys follow the selection and not the current row.
        state.resetState();
        QTest::keyClick(view, Qt::Key_C, Qt::ControlModifier);
        QVERIFY(state.state().isCopyWaiting);
        QCOMPARE(m_context->core().clipboard().items.size(), 1);
        QCOMPARE(m_context->core().clipboard().items.first().path(), QStringLiteral("a"));
        QVERIFY(!m_context->core().clipboard().isCut);
        pointerInto(&tree);
        // With a copy waiting, the pointer entering the tree marks it as a possible paste target.
        QCOMPARE(tree.borderState(), QStringLiteral("accept"));

        // A remote's root can be neither cut nor renamed by key.
        tree.setSelectedFolder(folderOf(remoteOf("left"), QString()));
        QTest::keyClick(view, Qt::Key_X, Qt::ControlModifier);
        // The refused cut ends the waiting state but leaves the clipboard alone: it still holds
        // the copied "a", not marked as cut.
        QCOMPARE(state.state(), CopyCutPasteState{});
        QVERIFY(!m_context->core().clipboard().isCut);
        QCOMPARE(m_context->core().clipboard().items.first().path(), QStringLiteral("a"));
        QTest::keyClick(view, Qt::Key_F2);
        QVERIFY(m_renames.isEmpty());

        // The selected folder is still the root, so the clipboard's "a" is pasted there. The paste
        // arrives through the same onDrop callback as a mouse drop and is told apart by
        // isKeyPaste.
        QTest::keyClick(view, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(m_drops.size(), 1);
        QCOMPARE(m_drops.first().target.path(), QString());
        QVERIFY(m_drops.first().isKeyPaste);
        QCOMPARE(names(m_drops.first().items), (QStringList{"a"}));
        // A paste uses up the clipboard and clears the waiting state, even though the items were
        // copied and not cut.
        QVERIFY(!m_context->core().clipboard().hasItems());
        QCOMPARE(state.state(), CopyCutPasteState{});

        tree.setSelectedFolder(folderOf(remoteOf("left"), "c"));
        QTest::keyClick(view, Qt::Key_F2);
        QCOMPARE(names(m_renames), QStringList{"c"});
        QTest::keyClick(view, Qt::Key_Delete);
        QCOMPARE(m_deletes.size(), 1);
        QCOMPARE(names(m_deletes.first()), QStringList{"c"});
    }

    void dropsOnNodes()
    {
        RcloneServer::shared().writeFile("left", "a/b/x", "x");
        RcloneServer::shared().writeFile("left", "c/y", "y");
        ExplorerTreeView& tree = open({remoteOf("left")});
        QTRY_VERIFY(tree.childrenCache().contains("left"));
        auto* model = tree.treeModel();
        const QModelIndex a = model->findNode(QStringLiteral("left"), QStringLiteral("a"));
        const QModelIndex c = model->findNode(QStringLiteral("left"), QStringLiteral("c"));
        QWidget* port = tree.treeView()->viewport();
        // The events below keep only a pointer to this data, so it has to outlive them.
        FileItemsMimeData data({folderOf(remoteOf("left"), "a/b")});

        // Its own parent refuses; a sibling of the parent accepts.
        const QPoint onA = tree.treeView()->visualRect(a).center();
        // The drag has to enter the viewport before it moves, as in a real one; the events are
        // sent by hand in that order.
        QDragMoveEvent enter(onA, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, {}, QEvent::DragEnter);
        QApplication::sendEvent(port, &enter);
        QDragMoveEvent refused(onA, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, {});
        QApplication::sendEvent(port, &refused);
        QVERIFY(!refused.isAccepted());
        QCOMPARE(tree.borderState(), QStringLiteral("refuse"));
        // A refused node must not be left behind as the shared drag target.
        QVERIFY(!m_context->core().dragTarget().state());
        const QPoint onC = tree.treeView()->visualRect(c).center();
        QDragMoveEvent accepted(onC, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, {});
        QApplication::sendEvent(port, &accepted);
        QVERIFY(accepted.isAccepted());
        QCOMPARE(m_context->core().dragTarget().state()->path(), QStringLiteral("c"));
        QDropEvent drop(onC, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, {});
        QApplication::sendEvent(port, &drop);
        // The event's return doesn't guarantee that onDrop has already been called, so the count
        // is awaited.
        QTRY_COMPARE(m_drops.size(), 1);
        QCOMPARE(m_drops.first().target.path(), QStringLiteral("c"));
        QVERIFY(!m_drops.first().isKeyPaste);
        // The drop also ends the marking that the accepted move had put on the border.
        QCOMPARE(tree.borderState(), QStringLiteral("none"));
    }

private:
    // Builds the tree under test with one root folder per remote and shows it in the shared
    // window. The list must not be empty, since its first root is also handed over separately. A
    // second call replaces the tree of the first.
    ExplorerTreeView& open(const QList<RemoteItem>& roots)
    {
        QList<FileItem> rootFolders;
        for (const RemoteItem& root : roots)
            rootFolders.append(folderOf(root, QString()));
        ExplorerViewCallbacks callbacks;
        // The callbacks capture this and write into the m_ lists, which init() empties before each
        // test, so counts such as m_opened.size() start at zero.
        callbacks.onFolderSelected = [this](const FileItem& folder) { m_opened.append(folder); };
        callbacks.onDrop = [this](const QList<FileItem>& items, const FileItem& target, bool ctrl, bool isCut,
                                  bool isKeyPaste) { m_drops.append(DropCall{items, target, ctrl, isCut, isKeyPaste}); };
        callbacks.onRename = [this](QWidget*, const FileItem& item) { m_renames.append(item); };
        callbacks.onDelete = [this](QWidget*, const QList<FileItem>& items) { m_deletes.append(items); };
        m_tree = std::make_unique<ExplorerTreeView>(*m_context, roots, rootFolders, rootFolders.first(), 1, callbacks,
                                                     &m_window);
        // A fixed size keeps the number of visible rows small enough for the scrolling test, whose
        // folders need far more than 400 pixels.
        m_tree->setGeometry(0, 0, 300, 400);
        m_tree->show();
        return *m_tree;
    }

    // Members are destroyed in reverse order. The tree is a child of this window, so the window
    // must stay declared before m_tree; otherwise it would delete the tree first and the
    // unique_ptr would delete it again.
    QWidget m_window;
    std::unique_ptr<AppContext> m_context;
    std::unique_ptr<ExplorerTreeView> m_tree;
    QList<FileItem> m_opened;
    QList<DropCall> m_drops;
    QList<FileItem> m_renames;
    // One inner list per onDelete call, so the number of calls and the items of each can be
    // checked apart.
    QList<QList<FileItem>> m_deletes;
};

// The class with Q_OBJECT is declared in this .cpp, so its generated moc code has to be included
// at the end, after the class is complete.
NIMBARA_TEST_MAIN(TestExplorerTreeView)
#include "tst_explorertreeview.moc"
