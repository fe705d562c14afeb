// The explorer as the user drives it, from a panel's tab down to the files on disk: the real
// file operations against the real rclone, the real job monitor publishing the finished
// folders, and the tab's table listing them again.
#include "awaittask.h"
#include "rcloneconnection.h"
#include "rcloneserver.h"
#include "temppreferences.h"
#include "dialogs.h"

#include "remotes/fetchremotelist.h"
#include "rclone/folderlisting.h"
#include "settings/settingscontroller.h"
#include "explorer/cutcopypaste.h"
#include "kit/dlgutil.h"
#include "explorer/explorerlisttable.h"
#include "explorer/explorerlisttablemodel.h"
#include "explorer/explorerlistview.h"
#include "explorer/explorerpanelview.h"
#include "explorer/explorersession.h"
#include "explorer/explorerview.h"
#include "shell/appcontext.h"
#include "testmain.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QDropEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <memory>

namespace {

// Upper limit, in milliseconds, for waits on rclone's work: the polling macros go on as soon as
// their condition holds, so only a failing run spends the 20 seconds. Waits for a dialog keep
// QTest's shorter default.
constexpr int kWaitMs = 20000;

// Reads the model's rows in shown order, the top row ("." or "..") included, so callers look for
// single names instead of comparing the whole list.
QStringList shownNames(ExplorerListView* table)
{
    QStringList names;
    const ExplorerListTableModel* model = table->tableModel();
    for (int row = 0; row < model->rowCount(); ++row)
        names.append(model->row(row).name);
    return names;
}

// Builds an entry by hand, without asking rclone. The name is the last segment of the path:
// "from/r.txt" gives "r.txt", and "Fresh" gives itself. A folder has no size of its own, hence -1.
FileItem folderItem(const QString& remote, const QString& path)
{
    FileItem item;
    item.setRemote(remote);
    item.setPath(path);
    item.name = path.section(u'/', -1);
    item.isDir = true;
    item.size = -1;
    return item;
}

// Takes the remote, path and name from folderItem and turns the folder into a file. The size is a
// fixed 1, not read from disk; it matches the one-byte files the tests write.
FileItem fileItem(const QString& remote, const QString& path)
{
    FileItem item = folderItem(remote, path);
    item.isDir = false;
    item.size = 1;
    return item;
}

} // namespace

class TestExplorerEndToEnd : public QObject {
    Q_OBJECT

private:
    // Declared in order of dependence: the panel keeps to the context it was built with, so it has
    // to go first. Members are destroyed in reverse order, and cleanup() does the same by hand
    // after each test.
    std::unique_ptr<TempPreferences> m_preferences;
    std::unique_ptr<AppContext> m_context;
    std::unique_ptr<ExplorerPanelView> m_panel;

    // The right panel with one tab on the remote "left", showing its root.
    ExplorerView* openLeftTab()
    {
        m_panel = std::make_unique<ExplorerPanelView>(*m_context, false, 1, ExplorerPanelView::TabDroppedCallback());
        // The session gets a plain pointer while m_panel keeps ownership, so the panel must be
        // registered anew for each test's context.
        m_context->explorerSession().panels()[1] = m_panel.get();
        m_context->explorerSession().setPanelCount(2);
        m_panel->resize(1200, 800);
        m_panel->show();
        m_panel->addTab(QStringLiteral("left"));
        ExplorerView* view = nullptr;
        // The QTRY macros leave the enclosing function with a bare return, which a function
        // returning a pointer cannot have. The lambda takes that return, so after a failure the
        // code below still runs.
        [&] { QTRY_VERIFY((view = m_panel->findChild<ExplorerView*>())); }();
        if (view)
            [&] { QTRY_VERIFY_WITH_TIMEOUT(!view->listView()->isLoading(), kWaitMs); }();
        // Null when no tab appeared, which callers must check. After a listing that timed out the
        // view is still returned, with the failure already recorded.
        return view;
    }

    // Serves both New folder and Rename, which ask through the same dialog. It relies on the
    // view's call having returned with the dialog still open. If the dialog never shows, only this
    // helper returns early; the test itself goes on to its next wait.
    static void answerNameDialog(const QString& name)
    {
        QDialog* dialog = nullptr;
        QTRY_VERIFY((dialog = visibleDialog(QStringLiteral("nameDialog"))));
        auto* field = dialog->findChild<QLineEdit*>(QStringLiteral("nameField"));
        field->selectAll();
        field->setText(name);
        QTest::keyClick(field, Qt::Key_Return);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(RcloneServer::shared().start());
    }

    // Gives each test its own preferences, context and emptied server. The preferences come before
    // the context, and cleanup() drops them after it, so the context lives entirely within them.
    void init()
    {
        m_preferences = std::make_unique<TempPreferences>();
        m_context = std::make_unique<AppContext>(
            CoreContext::Options{.loadStoredJobGroups = false, .sessionBusNotifications = false});
        RcloneServer::shared().reset();
        selectSharedRclone();
        // Without this a listing remembered from before the reset could stand in for the folders
        // now on disk.
        m_context->core().folderListing().clearCache();
        QVERIFY(awaitTask(m_context->core().remotes().fetchAllRemoteDetails()));
        // Drops run without a question by default here; the drop test turns the question on for
        // the step that checks it.
        m_context->core().settings().updateConfirmDragAndDrop(false);
    }

    // Undoes init() in reverse: open dialogs go first, then the panel, the context it refers to,
    // and the preferences.
    void cleanup()
    {
        rejectOpenDialogs();
        m_panel.reset();
        m_context.reset();
        m_preferences.reset();
        RcloneServer::shared().printOutputIfFailed();
    }

    // New folder, rename and delete through the view's dialogs: each lands on disk, and the
    // table lists the folder again once the monitor publishes the finished job.
    void folderLifecycleOnDisk()
    {
        auto& rclone = RcloneServer::shared();
        // A bystander: its survival at the end shows that the delete took only the folder it was
        // given.
        rclone.writeFile(QStringLiteral("left"), QStringLiteral("keep.txt"), "k");
        ExplorerView* view = openLeftTab();
        QVERIFY(view);
        ExplorerListView* table = view->listView();
        const FileItem root = view->selectedFolder();

        view->onCreateDirectory(view, root);
        answerNameDialog(QStringLiteral("Fresh"));
        // The disk and the table are waited for separately, since the table changes only after the
        // finished job has led to a new listing.
        QTRY_VERIFY_WITH_TIMEOUT(rclone.exists(QStringLiteral("left"), QStringLiteral("Fresh")), kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(shownNames(table).contains(QStringLiteral("Fresh")), kWaitMs);

        view->onRename(view, folderItem(QStringLiteral("left"), QStringLiteral("Fresh")));
        answerNameDialog(QStringLiteral("Renamed"));
        QTRY_VERIFY_WITH_TIMEOUT(rclone.exists(QStringLiteral("left"), QStringLiteral("Renamed")), kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(!rclone.exists(QStringLiteral("left"), QStringLiteral("Fresh")), kWaitMs);
        // Both names are tested in one condition, so a single state of the table has to show the
        // new name without the old one.
        QTRY_VERIFY_WITH_TIMEOUT(shownNames(table).contains(QStringLiteral("Renamed"))
                                     && !shownNames(table).contains(QStringLiteral("Fresh")),
                                 kWaitMs);

        view->onDelete(view, {folderItem(QStringLiteral("left"), QStringLiteral("Renamed"))});
        QDialog* confirm = nullptr;
        QTRY_VERIFY((confirm = visibleDialog(QStringLiteral("deleteDialog"))));
        confirm->findChild<QAbstractButton*>(QStringLiteral("deleteButton"))->click();
        QTRY_VERIFY_WITH_TIMEOUT(!rclone.exists(QStringLiteral("left"), QStringLiteral("Renamed")), kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(!shownNames(table).contains(QStringLiteral("Renamed")), kWaitMs);
        QVERIFY(rclone.exists(QStringLiteral("left"), QStringLiteral("keep.txt")));
    }

    // A drop from another remote copies; a drop inside the remote moves, after the question
    // when the setting asks for it; a paste of cut files moves them.
    void dropsAndPasteMoveOrCopyOnDisk()
    {
        auto& rclone = RcloneServer::shared();
        rclone.writeFile(QStringLiteral("right"), QStringLiteral("from/r.txt"), "r");
        rclone.writeFile(QStringLiteral("left"), QStringLiteral("a/one.txt"), "1");
        rclone.writeFile(QStringLiteral("left"), QStringLiteral("b/two.txt"), "2");
        // The file is there only to make the folder "dst" exist before anything is dropped into
        // it.
        rclone.writeFile(QStringLiteral("left"), QStringLiteral("dst/.keep"), "");
        ExplorerView* view = openLeftTab();
        QVERIFY(view);
        const FileItem dst = folderItem(QStringLiteral("left"), QStringLiteral("dst"));

        // The last argument says that Ctrl is not held. From "right" to "left" that means a copy;
        // the same value within "left" below means a move.
        view->onDrop({fileItem(QStringLiteral("right"), QStringLiteral("from/r.txt"))}, dst, false);
        QTRY_COMPARE_WITH_TIMEOUT(rclone.readFile(QStringLiteral("left"), QStringLiteral("dst/r.txt")), QByteArray("r"),
                                  kWaitMs);
        // The source still being there is what tells this copy from a move.
        QVERIFY(rclone.exists(QStringLiteral("right"), QStringLiteral("from/r.txt")));

        m_context->core().settings().updateConfirmDragAndDrop(true);
        view->onDrop({fileItem(QStringLiteral("left"), QStringLiteral("a/one.txt"))}, dst, false);
        QDialog* question = nullptr;
        QTRY_VERIFY((question = visibleDialog(QStringLiteral("dropConfirmDialog"))));
        question->findChild<QAbstractButton*>(QStringLiteral("okButton"))->click();
        QTRY_COMPARE_WITH_TIMEOUT(rclone.readFile(QStringLiteral("left"), QStringLiteral("dst/one.txt")),
                                  QByteArray("1"), kWaitMs);
        // Polled apart from the target, because a move may remove its source some time after the
        // new file can be read.
        QTRY_VERIFY_WITH_TIMEOUT(!rclone.exists(QStringLiteral("left"), QStringLiteral("a/one.txt")), kWaitMs);

        // The paste takes its items and the cut mark from the clipboard, not from its arguments.
        // The drop question is still switched on, yet no dialog is answered here: a paste has to
        // go through without one.
        m_context->core().clipboard().cutItems({fileItem(QStringLiteral("left"), QStringLiteral("b/two.txt"))});
        view->onPaste(view, dst);
        QTRY_COMPARE_WITH_TIMEOUT(rclone.readFile(QStringLiteral("left"), QStringLiteral("dst/two.txt")),
                                  QByteArray("2"), kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(!rclone.exists(QStringLiteral("left"), QStringLiteral("b/two.txt")), kWaitMs);
    }

    // A file dragged from the desktop onto the table is uploaded into the shown folder of a
    // local-folder remote (rclone runs on this machine here).
    void desktopDropUploadsTheFile()
    {
        // The folder is deleted when this goes out of scope, so the test must wait for the upload
        // before it returns.
        QTemporaryDir desktop;
        QVERIFY(desktop.isValid());
        QFile file(desktop.filePath(QStringLiteral("from desktop.txt")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("desk");
        file.close();
        auto& rclone = RcloneServer::shared();
        rclone.writeFile(QStringLiteral("left"), QStringLiteral("inbox/x.txt"), "x");
        ExplorerView* view = openLeftTab();
        QVERIFY(view);
        ExplorerListView* table = view->listView();
        QTRY_VERIFY_WITH_TIMEOUT(shownNames(table).contains(QStringLiteral("inbox")), kWaitMs);
        view->onFolderSelectedByListView(folderItem(QStringLiteral("left"), QStringLiteral("inbox")));
        // The root's rows may still be shown after the call above. Waiting for "x.txt" makes sure
        // the drop meets "inbox" as the shown folder.
        QTRY_VERIFY_WITH_TIMEOUT(shownNames(table).contains(QStringLiteral("x.txt")) && !table->isLoading(), kWaitMs);

        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(file.fileName())});
        // Qt delivers a table's drag and drop events to its viewport, not to the table itself.
        QWidget* port = table->table()->viewport();
        // Off the name column on purpose: a drop on a folder's name goes into that folder, while
        // one elsewhere on the row goes into the shown folder.
        const QPoint at = table->table()->visualRect(table->tableModel()->index(0, ExplorerListTableModel::TypeColumn)).center();
        // A drop ends a drag that has to enter first. sendEvent returns only once the event is
        // handled, so its acceptance can be checked at once.
        QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, {});
        QApplication::sendEvent(port, &enter);
        QVERIFY(enter.isAccepted());
        QDropEvent drop(at, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, {});
        QApplication::sendEvent(port, &drop);
        QTRY_COMPARE_WITH_TIMEOUT(rclone.readFile(QStringLiteral("left"), QStringLiteral("inbox/from desktop.txt")),
                                  QByteArray("desk"), kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(shownNames(table).contains(QStringLiteral("from desktop.txt")), kWaitMs);
        QVERIFY(QFile::exists(file.fileName()));  // an upload copies
    }
};

NIMBARA_TEST_MAIN(TestExplorerEndToEnd)
#include "tst_explorerendtoend.moc"
