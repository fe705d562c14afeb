// The folder comparison window against the real rclone: rows per display toggle, toggles
// clearing the selection, the drag box selecting by coordinates, copies that turn rows equal
// with the status line's text (and the question before different files are overwritten),
// deletes with the warning off taking exactly the chosen side, a delete that ends after a
// toggle changed the rows, the refusal of identical sides, a side without a folder, a side
// changed with its folder button, the top bar after a run that ended early, and the folder
// finder.
#include "awaittask.h"
#include "dialogs.h"
#include "folderbrowser.h"
#include "rcloneconnection.h"
#include "rcloneserver.h"
#include "temppreferences.h"

#include "compare/comparedeleteitemnotifier.h"
#include "compare/comparedisplay.h"
#include "compare/comparefileoperations.h"
#include "compare/comparelistview.h"
#include "compare/compareresultview.h"
#include "compare/comparerun.h"
#include "compare/syncfoldercomparedlg.h"
#include "l10n/localization.h"
#include "db/database.h"
#include "kit/customcontainericonbutton.h"
#include "kit/dlgutil.h"
#include "l10n/applocalizations.h"
#include "mounts/browseremotefolderdialog.h"
#include "mounts/folderpickertree.h"
#include "remotes/fetchremotelist.h"
#include "settings/preferences.h"
#include "settings/settingscontroller.h"
#include "shell/appcontext.h"
#include "stubhttpserver.h"
#include "testdisplays.h"
#include "testmain.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <algorithm>
#include <memory>

namespace {

// The name comes from the left side if there is one, else from the right. A row without either
// side would be a null dereference here, so the tests count on each compared row having at least
// one.
QString nameOf(const CompareItem& row)
{
    return row.left ? row.left->name : row.right->name;
}

// Names in the order the window shows them. Rows hidden by a toggle are not in the list, and
// callers that compare it with a fixed list sort it first.
QStringList shownNames(const CompareDisplay& display)
{
    QStringList names;
    for (const CompareItemPtr& row : display.displayItems())
        names.append(nameOf(*row));
    return names;
}

// The position counts the displayed rows, which is what selections and click points use, and not
// the rows of the run. It is -1 when a toggle or a delete has taken the row away. The first match
// wins, so the trees must keep file names unique across folders.
int positionOf(const CompareDisplay& display, const QString& name)
{
    const QList<CompareItemPtr>& rows = display.displayItems();
    for (int i = 0; i < rows.size(); ++i) {
        if (nameOf(*rows.at(i)) == name)
            return i;
    }
    return -1;
}

// Searches all rows of the run, also those a toggle hides at the moment, so a test can look at a
// row's type or sides whatever the display shows. Null means the run has no such row.
CompareItemPtr rowNamed(const CompareRun& run, const QString& name)
{
    for (const CompareItemPtr& row : run.compareItems()) {
        if (nameOf(*row) == name)
            return row;
    }
    return nullptr;
}

// Finds a child widget by object name at any depth. The type is part of the search, so a wrong T
// gives null just as a wrong name does. Most callers dereference the result at once; the warning
// then tells which name was at fault before the test crashes.
template <typename T>
T* part(const QWidget& dialog, const QString& name)
{
    T* found = dialog.findChild<T*>(name);
    if (!found)
        qWarning("no widget named %s", qPrintable(name));
    return found;
}

// Matches the visible text, so callers pass the string of the current language. Null stands both
// for no open dialog and for a dialog without such a button, which is why the tests first wait for
// topDialog().
QAbstractButton* dialogButton(const QString& text)
{
    QDialog* top = topDialog();
    if (!top)
        return nullptr;
    for (QAbstractButton* button : top->findChildren<QAbstractButton*>()) {
        if (button->text() == text)
            return button;
    }
    return nullptr;
}

// Joins the texts of all labels in the top dialog, one per line, so a test can ask whether a
// message appears without knowing which label carries it. Without a dialog the result is empty and
// such a check fails.
QString dialogText()
{
    QDialog* top = topDialog();
    if (!top)
        return {};
    QStringList texts;
    for (QLabel* label : top->findChildren<QLabel*>())
        texts.append(label->text());
    return texts.join(u'\n');
}

// Delivers the event directly with sendEvent, so the widget has handled it when this returns and
// the next line can check the outcome. `buttons` is the state after the event: the left button for
// a press or a drag, none for a release.
void mouse(QWidget* target, QEvent::Type type, QPoint at, Qt::MouseButtons buttons,
           Qt::KeyboardModifiers keys = Qt::NoModifier)
{
    // Qt reports a move with no causing button; the button held during a drag is seen in `buttons`
    // alone.
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, at, target->mapToGlobal(at), button, buttons, keys);
    QApplication::sendEvent(target, &event);
}

} // namespace

// The rclone server is shared by all tests, while preferences, database folder, context and parent
// window are made new for each test in init() and taken down in cleanup(). A test owns its
// comparison window through a local unique_ptr, so the window is gone before cleanup() removes the
// context it refers to.
class TestSyncFolderCompareDlg : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<TempPreferences> m_preferences;
    std::unique_ptr<QTemporaryDir> m_dbDir;
    std::unique_ptr<AppContext> m_context;
    // Parent of the comparison windows. It has to outlive them, which holds because they are
    // locals of the tests and this is reset in cleanup().
    std::unique_ptr<QWidget> m_window;

    // The two trees: the left folder "a" and the right folder "b".
    static void writeTrees()
    {
        // Both trees together hold ten files, five on each side. They compare as two left-only
        // (leftonly.txt, inner.txt), two right-only (rightonly.txt, keep.txt), one different
        // (diff.txt) and two identical files. Counts and byte sums in the tests below rest on
        // these names and sizes, so a change here changes them too.
        RcloneServer& rclone = RcloneServer::shared();
        rclone.writeFile("left", "a/diff.txt", "1");
        rclone.writeFile("left", "a/equal_a.txt", "x");
        rclone.writeFile("left", "a/equal_b.txt", "y");
        rclone.writeFile("left", "a/leftonly.txt", "LL");
        // The folder "sub" exists on both sides but shares no file: inner.txt is on the left,
        // keep.txt on the right. It therefore has one row that holds files of both kinds.
        rclone.writeFile("left", "a/sub/inner.txt", "qqq");
        rclone.writeFile("right", "b/diff.txt", "22");
        rclone.writeFile("right", "b/equal_a.txt", "x");
        rclone.writeFile("right", "b/equal_b.txt", "y");
        rclone.writeFile("right", "b/rightonly.txt", "R");
        rclone.writeFile("right", "b/sub/keep.txt", "k");
    }

    // The window on "left:a" and "right:b" after its first run.
    std::unique_ptr<SyncFolderCompareDlg> openCompared(const QString& leftPath = QStringLiteral("a"),
                                                       const QString& rightPath = QStringLiteral("b"))
    {
        // The left remote is given with its colon and the right one without, so both spellings are
        // used each time a window is opened this way.
        auto dialog = std::make_unique<SyncFolderCompareDlg>(*m_context, leftPath, QStringLiteral("left:"), rightPath,
                                                             QStringLiteral("right"), m_window.get());
        // The spy is attached before show(), since wait() reacts to signals that arrive while it
        // waits and an early end must at least be recorded.
        QSignalSpy ended(dialog.get(), &SyncFolderCompareDlg::runEnded);
        dialog->show();
        // A run that does not end in time gives a warning and the window is still returned; the
        // checks of the calling test then fail on the missing rows.
        if (!ended.wait(15000))
            qWarning("the first run did not end");
        return dialog;
    }

    // Clicks 10 pixels below the top edge of the row, less the scroll offset. With rows 26 high
    // and no scrolling, position 3 gives y = 3 * 26 + 10 = 88, inside the span 78 to 103. It does
    // not scroll, so the row must already be in view.
    static void click(SyncFolderCompareDlg& dialog, int position, Qt::KeyboardModifiers keys = Qt::NoModifier)
    {
        CompareListView* list = dialog.listView();
        const QPoint at(40, position * CompareDisplay::kRowHeight + 10 - list->scrollOffset());
        // Press and release at the same point with no move between them make a click; a move would
        // start the drag box instead.
        mouse(list->viewport(), QEvent::MouseButtonPress, at, Qt::LeftButton, keys);
        mouse(list->viewport(), QEvent::MouseButtonRelease, at, Qt::NoButton, keys);
    }
    // Looks the position up at the moment of the click, because toggles and deletes shift the
    // rows.
    static void clickNamed(SyncFolderCompareDlg& dialog, const QString& name, Qt::KeyboardModifiers keys = Qt::NoModifier)
    {
        const int position = positionOf(dialog.display(), name);
        // A failure here leaves this helper but not the calling test, which goes on without the
        // click while already marked as failed.
        QVERIFY2(position >= 0, qPrintable(name));
        click(dialog, position, keys);
    }
    static void press(SyncFolderCompareDlg& dialog, const QString& name)
    {
        // Looked up as a plain QWidget because toggles, push buttons and the custom icon buttons
        // have different classes. Without a point given, mouseClick takes the centre of the
        // widget.
        QTest::mouseClick(part<QWidget>(dialog, name), Qt::LeftButton);
    }
    // The picker that a side's folder button opens.
    static BrowseRemoteFolderDialog* pressFolderButton(SyncFolderCompareDlg& dialog, bool left)
    {
        press(dialog, left ? QStringLiteral("leftFolderButton") : QStringLiteral("rightFolderButton"));
        // The picker is found as a child of the comparison window. Null means that the button
        // opened none, so the tests check the result before using it.
        return dialog.findChild<BrowseRemoteFolderDialog*>();
    }
    // Chooses the folder `path` (one level below the root) of `remote` and presses OK.
    static void choose(BrowseRemoteFolderDialog& picker, const QString& remote, const QString& path)
    {
        // The helper's own checks can return from it alone, so the failed state is asked for
        // afterwards; going on would wait for a folder of a remote that was not selected.
        selectRemoteNamed(picker, remote);
        if (QTest::currentTestFailed())
            return;
        // The folder rows arrive some time after the remote is selected, hence the repeated check
        // before the row is fetched.
        QTRY_VERIFY(picker.folderTree()->rowOf(path));
        QTreeWidgetItem* row = picker.folderTree()->rowOf(path);
        // visualItemRect() is in viewport coordinates, so the row has to be scrolled into view for
        // the click point to lie inside the viewport.
        picker.folderTree()->scrollToItem(row);
        QTest::mouseClick(picker.folderTree()->viewport(), Qt::LeftButton, {},
                          picker.folderTree()->visualItemRect(row).center());
        // Confirms that the click reached the wanted folder before OK hands it on, so a missed
        // click is reported here and not as a wrong path in the window.
        QCOMPARE(picker.selectedFolder()->path(), path);
        QTest::mouseClick(part<QWidget>(picker, QStringLiteral("okButton")), Qt::LeftButton);
    }

private Q_SLOTS:
    void initTestCase()
    {
        // One server process serves all tests of the class; if it cannot start, Qt Test skips them
        // all.
        QString error;
        QVERIFY2(RcloneServer::shared().start(&error), qPrintable(error));
    }

    void init()
    {
        // The temporary preferences come first because the next lines store the database folder in
        // them, and the context must find that setting when it is created.
        m_preferences = std::make_unique<TempPreferences>();
        m_dbDir = std::make_unique<QTemporaryDir>();
        Preferences::store().setValue(Database::folderSettingKey(), m_dbDir->path());
        m_context = std::make_unique<AppContext>(
            CoreContext::Options{.loadStoredJobGroups = false, .sessionBusNotifications = false});
        // The connection is chosen before the remotes are fetched, since the fetch has to ask the
        // shared server.
        selectSharedRclone();
        QVERIFY(awaitTask(m_context->core().remotes().fetchAllRemoteDetails()));
        // Otherwise the completion message would open after each run, and topDialog() could find
        // it in place of the dialog a test waits for. completionMessageCountsTheRows turns it on
        // again for itself.
        m_context->core().settings().updateShowComparisonCompleted(false);
        m_window = std::make_unique<QWidget>();
        m_window->resize(1400, 900);
        m_window->show();
        // Written anew for each test, because copies and deletes change the files on the shared
        // server. diff.txt on the left, for instance, holds "22" after the overwrite test and must
        // be "1" again.
        writeTrees();
    }

    void cleanup()
    {
        // The order matters: open dialogs are ended while the context they use still exists, then
        // the parent window goes, then the context, and last the folders and settings the context
        // worked with.
        rejectOpenDialogs();
        closeAllDialogs();
        m_window.reset();
        checkNoPasswordLogged();
        // Set back here as well, so that a test which fails while German is active does not pass
        // the language on. It needs the context and so comes before its reset.
        m_context->core().localization().apply(UILanguage::english);
        m_context.reset();
        m_dbDir.reset();
        m_preferences.reset();
    }

    // --- Run and display toggles ---------------------------------------------------------------

    void showsTheRowsOfEachToggle_data()
    {
        // `toggles` holds object names of buttons, pressed in the given order. `shown` must be
        // sorted, because the test sorts the displayed names before it compares.
        QTest::addColumn<QStringList>("toggles");
        QTest::addColumn<QStringList>("shown");

        const QStringList everything{"diff.txt", "equal_a.txt", "equal_b.txt", "inner.txt", "keep.txt",
                                     "leftonly.txt", "rightonly.txt", "sub"};
        QTest::newRow("after the run") << QStringList() << everything;
        // A folder row shows while a shown file lies directly in it.
        QTest::newRow("left only") << QStringList{"toggleCopyToRight"}
                                   << QStringList{"inner.txt", "leftonly.txt", "sub"};
        QTest::newRow("right only") << QStringList{"toggleCopyToLeft"}
                                    << QStringList{"keep.txt", "rightonly.txt", "sub"};
        // The identical files and the different one lie directly in the compared folders, so no
        // folder row goes with them.
        QTest::newRow("identical") << QStringList{"toggleEqual"} << QStringList{"equal_a.txt", "equal_b.txt"};
        QTest::newRow("different") << QStringList{"toggleNotEqual"} << QStringList{"diff.txt"};
        // The run has no errors, so with this toggle alone on, the list is empty.
        QTest::newRow("errors only") << QStringList{"toggleShowError"} << QStringList();
        // All off once more: every file, and no folder without a file directly in it.
        QTest::newRow("on and off again") << QStringList{"toggleEqual", "toggleEqual"} << everything;
    }

    void showsTheRowsOfEachToggle()
    {
        QFETCH(QStringList, toggles);
        QFETCH(QStringList, shown);
        auto dialog = openCompared();
        // Seven files are counted: two on the left only, two on the right only, one different and
        // two identical. The folder "sub" has a row but is not in the counts.
        QCOMPARE(dialog->run().completionCounts(), (CompareCounts{2, 2, 1, 2}));
        for (const QString& toggle : toggles)
            press(*dialog, toggle);
        QStringList names = shownNames(dialog->display());
        names.sort();
        QCOMPARE(names, shown);
        // The list view's model must follow the display; a stale row count would leave blank or
        // unreachable rows in the view.
        QCOMPARE(dialog->listView()->model()->rowCount(), shown.size());
        // The toggles are kept for the next window.
        const CompareDisplayToggles stored = CompareDisplayToggles::load();
        QCOMPARE(stored, dialog->run().toggles());
    }

    // A selection is kept as positions in the displayed rows. A toggle puts other rows at those
    // positions, so a selection that survived it would let a copy or delete act on files the user
    // did not pick.
    void toggleClearsTheSelection()
    {
        auto dialog = openCompared();
        clickNamed(*dialog, QStringLiteral("diff.txt"));
        clickNamed(*dialog, QStringLiteral("equal_b.txt"), Qt::ControlModifier);
        QCOMPARE(dialog->display().selectedIndices().size(), 2);
        QCOMPARE(part<QLabel>(*dialog, "statusText")->text(), AppLocalizations::of().itemsSelected(2));
        press(*dialog, QStringLiteral("toggleNotEqual"));
        QVERIFY(dialog->display().selectedIndices().isEmpty());
        // The anchor goes as well, since a later shift click would otherwise start its range from
        // a position that now belongs to another row.
        QVERIFY(!dialog->display().lastSelectedIndex());
        QCOMPARE(part<QLabel>(*dialog, "statusText")->text(), QString());
        // A following copy has nothing to act on.
        QVERIFY(part<CustomContainerIconButton>(*dialog, "copyToRight")->isDisabled());
        // Pressed although it is disabled, to show that the click starts nothing and does not
        // merely look inactive.
        press(*dialog, QStringLiteral("copyToRight"));
        QCOMPARE(dialog->fileOperations().transferState(), TransferState::none);
    }

    // Plain, shift and control clicks on the eight rows shown after the run, positions 0 to 7.
    void clicksSelectAsTheKeysSay()
    {
        auto dialog = openCompared();
        CompareDisplay& display = dialog->display();
        click(*dialog, 3);
        QCOMPARE(display.selectedIndices(), QList<int>{3});
        click(*dialog, 3);  // the only selected row again: nothing
        QVERIFY(display.selectedIndices().isEmpty());
        // Row 5 becomes the anchor and the shift click extends from there up to row 1, so a range
        // taken backwards is covered too.
        click(*dialog, 5);
        click(*dialog, 1, Qt::ShiftModifier);
        QList<int> range = display.selectedIndices();
        // The order in which a range is stored is not part of what is checked, so a copy is sorted
        // first.
        std::sort(range.begin(), range.end());
        QCOMPARE(range, (QList<int>{1, 2, 3, 4, 5}));
        // A control click on a selected row takes out that row alone: 1, 2, 4 and 5 stay.
        click(*dialog, 3, Qt::ControlModifier);
        QCOMPARE(display.selectedIndices().size(), 4);
        QVERIFY(!display.isSelected(3));
    }

    void dragBoxSelectsByCoordinates_data()
    {
        // `from` and `to` are y coordinates in the viewport. For 5 to 60 the box starts in row 0
        // and ends in row 2, which spans 52 to 77.
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::addColumn<QList<int>>("selected");
        // Row i spans i * 26 to i * 26 + 25.
        QTest::newRow("three rows") << 5 << 60 << QList<int>{0, 1, 2};
        QTest::newRow("upwards") << 60 << 5 << QList<int>{0, 1, 2};
        QTest::newRow("inside one row") << 30 << 45 << QList<int>{1};
        // 52 is the first pixel of row 2, so touching it is enough to select the row; 51 would
        // still be row 1.
        QTest::newRow("touching a row's edge") << 40 << 52 << QList<int>{1, 2};
        // Eight rows end at 8 * 26 - 1 = 207, so this box lies in the empty area. It also clears
        // the row selected before the drag.
        QTest::newRow("below the last row") << 700 << 720 << QList<int>{};
    }

    void dragBoxSelectsByCoordinates()
    {
        QFETCH(int, from);
        QFETCH(int, to);
        QFETCH(QList<int>, selected);
        auto dialog = openCompared();
        // Gives the drag an earlier selection to replace and an anchor to leave alone.
        clickNamed(*dialog, QStringLiteral("sub"));
        const std::optional<int> anchor = dialog->display().lastSelectedIndex();
        QWidget* viewport = dialog->listView()->viewport();
        mouse(viewport, QEvent::MouseButtonPress, QPoint(200, from), Qt::LeftButton);
        // The first move goes half way, for 5 to 60 to y = 32, and must already count as dragging.
        // The second one reaches the end point, so the selection has to follow the box as it
        // grows.
        mouse(viewport, QEvent::MouseMove, QPoint(210, (from + to) / 2), Qt::LeftButton);
        QVERIFY(dialog->listView()->isDragging());
        mouse(viewport, QEvent::MouseMove, QPoint(220, to), Qt::LeftButton);
        mouse(viewport, QEvent::MouseButtonRelease, QPoint(220, to), Qt::NoButton);
        QVERIFY(!dialog->listView()->isDragging());
        // Compared without sorting: the box gives ascending positions also when it is drawn
        // upwards.
        QCOMPARE(dialog->display().selectedIndices(), selected);
        // A drag does not move the anchor, so a later shift click still starts from the row that
        // was last clicked.
        QCOMPARE(dialog->display().lastSelectedIndex(), anchor);
    }

    void identicalSidesAskForInput()
    {
        // "left" and "left:" name the same remote and the paths are equal, so the refusal must not
        // depend on how the remote is spelled.
        auto dialog = std::make_unique<SyncFolderCompareDlg>(*m_context, QStringLiteral("a"), QStringLiteral("left"),
                                                             QStringLiteral("a"), QStringLiteral("left:"), m_window.get());
        QSignalSpy ended(dialog.get(), &SyncFolderCompareDlg::runEnded);
        dialog->show();
        // The refused run also reports its end, although nothing was compared.
        QVERIFY(ended.wait(10000));
        QTRY_VERIFY(topDialog());
        QVERIFY(dialogText().contains(AppLocalizations::of().compareSelectRemoteAndPath()));
        QVERIFY(dialogText().contains(AppLocalizations::of().compareSelectRemote()));
        QVERIFY(dialog->run().compareItems().isEmpty());
        QVERIFY(!dialog->run().isComparing());
    }

    // The right panel without a tab (its state after a first start) gives no right side:
    // nothing is compared (no other folder, such as the root of the file system, takes its
    // place) until the side's folder button has chosen a folder and Reload is pressed.
    void sideWithoutAFolderWaitsForOne()
    {
        // Empty strings for path and remote stand for the side without a folder.
        auto dialog = std::make_unique<SyncFolderCompareDlg>(*m_context, QStringLiteral("a"), QStringLiteral("left"),
                                                             QString(), QString(), m_window.get());
        QSignalSpy ended(dialog.get(), &SyncFolderCompareDlg::runEnded);
        dialog->show();
        // The end is signalled here too, with no rows and, unlike for identical sides, no dialog.
        QVERIFY(ended.wait(10000));
        QVERIFY(dialog->run().compareItems().isEmpty());
        QVERIFY(!topDialog());
        QCOMPARE(part<QLabel>(*dialog, "progressText")->text(), QString());
        QCOMPARE(part<QLabel>(*dialog, "rightPath")->toolTip(), AppLocalizations::of().selectRemoteAndFolder());
        auto* reload = part<QPushButton>(*dialog, "reloadButton");
        // Reload stays off while one side has no folder and is enabled once the picker has filled
        // it.
        QVERIFY(!reload->isEnabled());

        // The button of the empty side opens the picker without a remote.
        BrowseRemoteFolderDialog* picker = pressFolderButton(*dialog, false);
        QVERIFY(picker);
        QVERIFY(!picker->selectedRemote());
        choose(*picker, QStringLiteral("right"), QStringLiteral("b"));
        // The path label is changed some time after OK, hence the repeated check.
        QTRY_COMPARE(part<QLabel>(*dialog, "rightPath")->toolTip(), QStringLiteral("right:b"));
        // Choosing a folder compares nothing by itself; the rows stay empty until Reload is
        // pressed.
        QVERIFY(dialog->run().compareItems().isEmpty());
        QVERIFY(reload->isEnabled());
        press(*dialog, QStringLiteral("reloadButton"));
        // The same spy serves again, because wait() waits for a new signal and not for the one
        // already recorded.
        QVERIFY(ended.wait(15000));
        QCOMPARE(dialog->run().completionCounts(), (CompareCounts{2, 2, 1, 2}));
    }

    // A side changed with its folder button, which offers the side's own remote (here an
    // alias): the rows compared in the earlier folder go with their selection, so that no
    // copy or delete reaches a file of the new place that was never shown.
    void changedSideDropsTheEarlierRows()
    {
        RcloneServer& rclone = RcloneServer::shared();
        // Where the right-only row would point on the left remote; never shown.
        rclone.writeFile("left", "b/rightonly.txt", "unseen");
        rclone.writeFile("left", "other/x.txt", "x");
        // With the warning off a delete would start at once, so its absence below cannot be due to
        // a question waiting for an answer.
        m_context->core().settings().updateConfirmDeleteFilesCompare(false);
        auto dialog = openCompared();
        clickNamed(*dialog, QStringLiteral("rightonly.txt"));

        BrowseRemoteFolderDialog* picker = pressFolderButton(*dialog, false);
        QVERIFY(picker);
        // The picker opens at the side's present place, with the remote found by name and its
        // folder selected once the tree has loaded.
        QCOMPARE(picker->selectedRemote()->remoteName, QStringLiteral("right"));
        QTRY_VERIFY(picker->selectedFolder());
        QCOMPARE(picker->selectedFolder()->path(), QStringLiteral("b"));
        choose(*picker, QStringLiteral("left"), QStringLiteral("other"));
        QTRY_COMPARE(part<QLabel>(*dialog, "rightPath")->toolTip(), QStringLiteral("left:other"));

        // The rows go as soon as the side changes and not first at the next run, so there is no
        // time in which old rows stand beside a new folder.
        QVERIFY(dialog->run().compareItems().isEmpty());
        QVERIFY(dialog->display().selectedIndices().isEmpty());
        QCOMPARE(dialog->listView()->model()->rowCount(), 0);
        QCOMPARE(part<QLabel>(*dialog, "progressText")->text(), QString());
        QVERIFY(part<CustomContainerIconButton>(*dialog, "deleteRightSide")->isDisabled());
        // Both actions that would use the right side of the earlier row are tried: neither a
        // delete nor a transfer may start, and the files on both remotes stay.
        press(*dialog, QStringLiteral("deleteRightSide"));
        press(*dialog, QStringLiteral("copyToLeft"));
        QVERIFY(!m_context->core().compareDeletes().state().isLoading);
        QCOMPARE(dialog->fileOperations().transferState(), TransferState::none);
        QVERIFY(rclone.exists("left", "b/rightonly.txt"));
        QVERIFY(rclone.exists("right", "b/rightonly.txt"));
        // The place a copy to the left would have used if it had put the row's whole path
        // "b/rightonly.txt" below "a".
        QVERIFY(!rclone.exists("left", "a/b/rightonly.txt"));

        // Reload compares the folders shown.
        QSignalSpy ended(dialog.get(), &SyncFolderCompareDlg::runEnded);
        press(*dialog, QStringLiteral("reloadButton"));
        QVERIFY(ended.wait(15000));
        // `false` asks for the right side, which the new run must have read from the left remote.
        QCOMPARE(dialog->run().comparedRemoteName(false), QStringLiteral("left"));
        QVERIFY(rowNamed(dialog->run(), QStringLiteral("x.txt")));
        QVERIFY(!rowNamed(dialog->run(), QStringLiteral("rightonly.txt")));
    }

    // A run that ended early never reads "All data retrieved", also when the size requests
    // failed so that the expected total is what arrived. The stub fails the size requests
    // and, for one row, a listing on demand.
    void earlyEndNeverSaysAllDataRetrieved_data()
    {
        QTest::addColumn<bool>("stop");
        QTest::newRow("stopped") << true;
        QTest::newRow("a folder not listed") << false;
    }
    void earlyEndNeverSaysAllDataRetrieved()
    {
        QFETCH(bool, stop);
        // Runs against a stub in place of rclone, so that failures and the moment of stopping are
        // under the test's control.
        StubHttpServer stub;
        QVERIFY(stub.listen());
        ConnectionInfoPtr stubConnection = connectionTo(stub.url());
        // The lambda holds its own copy of the connection pointer, so the source stays usable for
        // as long as it is set.
        API::setConnectionSource([stubConnection] { return stubConnection; });
        stub.setReply("/operations/size", StubReply::json(R"({"error":"no size"})", 500));
        // Answers the listing of the left folder with one file and one subfolder. Requests for
        // other folders have a different body and get the general reply set below.
        stub.setReplyForBody("/operations/list", R"("remote":"a")",
                             StubReply::json(R"({"list":[{"Path":"a/x.txt","Name":"x.txt","Size":1,"IsDir":false,)"
                                             R"("MimeType":"text/plain","ModTime":"2024-01-01T00:00:00Z"},)"
                                             R"({"Path":"a/d","Name":"d","Size":-1,"IsDir":true,)"
                                             R"("MimeType":"inode/directory","ModTime":"2024-01-01T00:00:00Z"}]})"));
        // For the stopped case other folders list as empty, so nothing but the stop ends the run
        // early. In the other case they fail with status 500.
        stub.setReply("/operations/list", stop ? StubReply::json(R"({"list":[]})")
                                               : StubReply::json(R"({"error":"gone"})", 500));
        auto dialog = std::make_unique<SyncFolderCompareDlg>(*m_context, QStringLiteral("a"), QStringLiteral("left"),
                                                             QStringLiteral("b"), QStringLiteral("right"), m_window.get());
        SyncFolderCompareDlg* window = dialog.get();
        if (stop) {
            // Stops the run from within, as soon as its first rows arrive. The check keeps a later
            // batch of rows from requesting the stop twice. The window is the context object, so
            // the connection ends with it.
            connect(&dialog->run(), &CompareRun::rowsAppended, window, [window] {
                if (!window->run().isStopRequested())
                    window->stopComparison();
            });
        }
        QSignalSpy ended(window, &SyncFolderCompareDlg::runEnded);
        dialog->show();
        QVERIFY(ended.wait(20000));
        // The stopped run has received x.txt; the subfolder d is not counted. Without a total from
        // the size requests the expected number equals the received one, so the text must not take
        // equal numbers, 1 of 1 or 0 of 0, for a complete run.
        const int received = stop ? 1 : 0;
        QCOMPARE(part<QLabel>(*dialog, "progressText")->text(), AppLocalizations::of().dataRetrieved(received, received));
        // Gives the API the shared server again, since the stub ends with this test.
        ConnectionInfoPtr shared = rcloneConnection();
        API::setConnectionSource([shared] { return shared; });
    }

    // The path bar names a remote's folder as "remote:path" and a local folder by its own path.
    void pathBarNamesEachPlace()
    {
        // Declared before the window, so the folder still exists while the window is open.
        QTemporaryDir local;
        QVERIFY(local.isValid());
        const QString localPath = local.path().mid(1);  // the local disk's paths have no leading "/"
        auto dialog = std::make_unique<SyncFolderCompareDlg>(*m_context, localPath, QStringLiteral("/"),
                                                             QStringLiteral("b"), QStringLiteral("right"), m_window.get());
        QSignalSpy ended(dialog.get(), &SyncFolderCompareDlg::runEnded);
        dialog->show();
        QVERIFY(ended.wait(15000));
        // The leading "/" cut off above is back: a folder /tmp/x is passed as "tmp/x" on the
        // remote "/" and shown as "/tmp/x", without a remote name and colon.
        QCOMPARE(dialog->findChild<QLabel*>(QStringLiteral("leftPath"))->toolTip(), local.path());
        QCOMPARE(dialog->findChild<QLabel*>(QStringLiteral("rightPath"))->toolTip(), QStringLiteral("right:b"));
    }

    // The file-operation buttons follow a language switch while the window is open.
    void copyLabelsFollowTheLanguage()
    {
        auto dialog = openCompared();
        auto* copyRight = dialog->findChild<CustomContainerIconButton*>(QStringLiteral("copyToRight"));
        auto* copyLeft = dialog->findChild<CustomContainerIconButton*>(QStringLiteral("copyToLeft"));
        QCOMPARE(copyRight->label(), QStringLiteral("Copy"));
        m_context->core().localization().apply(UILanguage::german);
        // The expected text is read after the switch, so it is the German one.
        QCOMPARE(copyRight->label(), AppLocalizations::of().copy());
        QCOMPARE(copyLeft->label(), AppLocalizations::of().copy());
        // If both languages had the same word, the checks above would pass without the labels
        // having changed.
        QVERIFY(copyRight->label() != QStringLiteral("Copy"));
        m_context->core().localization().apply(UILanguage::english);
        QCOMPARE(copyLeft->label(), QStringLiteral("Copy"));
    }

    void completionMessageCountsTheRows()
    {
        // Set before the window opens, so that the setting is in force when the run ends.
        m_context->core().settings().updateShowComparisonCompleted(true);
        auto dialog = openCompared();
        QTRY_VERIFY(visibleDialog(QStringLiteral("comparisonCompleted")));
        const AppLocalizations& texts = AppLocalizations::of();
        QVERIFY(dialogText().contains(texts.leftRightOnlyFiles(2, 2)));
        QVERIFY(dialogText().contains(texts.differIdenticalFiles(1, 2)));
        // Ten of ten are the files of both sides added up, five each. Only the start is compared,
        // because more text may follow the counts.
        QVERIFY(part<QLabel>(*dialog, "progressText")->text().startsWith(texts.allDataRetrieved(10, 10)));

        // The box takes the keyboard: it is the active window with the focus on OK, which Enter presses.
        QDialog* box = visibleDialog(QStringLiteral("comparisonCompleted"));
        // The window system activates a window with some delay, so activation and focus are waited
        // for. The cast gives both arguments of the comparison the same type.
        QTRY_COMPARE(QApplication::activeWindow(), static_cast<QWidget*>(box));
        QWidget* ok = box->findChild<QWidget*>(QStringLiteral("okButton"));
        QTRY_VERIFY(ok->hasFocus());
        QTest::keyClick(ok, Qt::Key_Return);
        QTRY_VERIFY(!visibleDialog(QStringLiteral("comparisonCompleted")));
    }

    // --- Copies --------------------------------------------------------------------------------

    void copyToRightTurnsRowsEqual()
    {
        // Of the three selected rows two have a left side to copy. The third must be left out of
        // the count, the size and the transfer.
        auto dialog = openCompared();
        clickNamed(*dialog, QStringLiteral("leftonly.txt"));
        clickNamed(*dialog, QStringLiteral("inner.txt"), Qt::ControlModifier);
        clickNamed(*dialog, QStringLiteral("rightonly.txt"), Qt::ControlModifier);  // not copied to the right

        // Pointing at the button names what it would copy.
        auto* copy = part<CustomContainerIconButton>(*dialog, "copyToRight");
        // The enter event is made by hand, as there is no real pointer over the button. The three
        // points are its local, scene and global positions.
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
        QApplication::sendEvent(copy, &enter);
        // 5 B is leftonly.txt with 2 bytes and inner.txt with 3; rightonly.txt adds nothing.
        QCOMPARE(part<QLabel>(*dialog, "statusText")->text(),
                 AppLocalizations::of().copyItemsRight(2) + QStringLiteral(" (5 B)"));
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(copy, &leave);

        QTest::mouseClick(copy, Qt::LeftButton);
        // The transfer state must change within the click itself, so that there is no gap in which
        // the window looks idle.
        QVERIFY(dialog->fileOperations().transferState() != TransferState::none);
        QTRY_COMPARE_WITH_TIMEOUT(dialog->fileOperations().transferState(), TransferState::finish, 20000);
        QCOMPARE(dialog->fileOperations().statusText(), QStringLiteral("2/2 copied."));
        QCOMPARE(part<QLabel>(*dialog, "transferStatusText")->text(), QStringLiteral("2/2 copied."));
        QCOMPARE(part<QLabel>(*dialog, "transferText")->text(), QStringLiteral("100%(5 B/5 B) Completed."));
        QVERIFY(part<QLabel>(*dialog, "speedText")->text().startsWith(QStringLiteral("Speed: ")));
        // The rows were brought up to date in place without a new comparison, and the window notes
        // that a reload is due.
        QVERIFY(dialog->fileOperations().needsReload());
        QVERIFY(dialog->display().selectedIndices().isEmpty());

        RcloneServer& rclone = RcloneServer::shared();
        QCOMPARE(rclone.readFile("right", "b/leftonly.txt"), QByteArray("LL"));
        QCOMPARE(rclone.readFile("right", "b/sub/inner.txt"), QByteArray("qqq"));
        // The copied rows get their right side and the type `equal` without another run.
        for (const QString& name : {QStringLiteral("leftonly.txt"), QStringLiteral("inner.txt")}) {
            const CompareItemPtr row = rowNamed(dialog->run(), name);
            QCOMPARE(row->type, FileComparisonType::equal);
            QVERIFY(row->right);
        }
        // The copied side names the file where it now is: deleting it takes that file.
        QCOMPARE(rowNamed(dialog->run(), QStringLiteral("inner.txt"))->right->path, QStringLiteral("b/sub/inner.txt"));
        QCOMPARE(rowNamed(dialog->run(), QStringLiteral("rightonly.txt"))->type, FileComparisonType::copyToLeft);
        QVERIFY(!rclone.exists("left", "a/rightonly.txt"));

        // A click dismisses the finished copy's status.
        click(*dialog, 0);
        QCOMPARE(dialog->fileOperations().transferState(), TransferState::none);
        QCOMPARE(part<QLabel>(*dialog, "statusText")->text(), AppLocalizations::of().itemsSelected(1));
    }

    void copyingDifferentFilesAsksFirst()
    {
        // diff.txt exists on both sides with different content and keep.txt on the right only, so
        // a copy to the left overwrites one file and adds one.
        auto dialog = openCompared();
        clickNamed(*dialog, QStringLiteral("diff.txt"));
        clickNamed(*dialog, QStringLiteral("keep.txt"), Qt::ControlModifier);
        const AppLocalizations& texts = AppLocalizations::of();

        // Cancel: nothing is copied.
        press(*dialog, QStringLiteral("copyToLeft"));
        QTRY_VERIFY(topDialog());
        // The question counts the files that would be overwritten, here 1, and not the two that
        // would be copied.
        QVERIFY(dialogText().contains(texts.compareOverwriteDifferentFiles(1)));
        QTest::mouseClick(dialogButton(texts.cancel()), Qt::LeftButton);
        QTRY_VERIFY(!topDialog());
        QCOMPARE(dialog->fileOperations().transferState(), TransferState::none);
        QCOMPARE(RcloneServer::shared().readFile("left", "a/diff.txt"), QByteArray("1"));

        // Continue: both are copied to the left, the different one overwritten.
        press(*dialog, QStringLiteral("copyToLeft"));
        QTRY_VERIFY(topDialog());
        QTest::mouseClick(dialogButton(texts.continueMsg()), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(dialog->fileOperations().transferState(), TransferState::finish, 20000);
        QCOMPARE(dialog->fileOperations().statusText(), QStringLiteral("2/2 copied."));
        QCOMPARE(RcloneServer::shared().readFile("left", "a/diff.txt"), QByteArray("22"));
        QCOMPARE(RcloneServer::shared().readFile("left", "a/sub/keep.txt"), QByteArray("k"));
        QCOMPARE(rowNamed(dialog->run(), QStringLiteral("diff.txt"))->type, FileComparisonType::equal);
    }

    // --- Deletes -------------------------------------------------------------------------------

    void deleteWithoutWarningTakesTheSelectedSide_data()
    {
        // `rightFile` is empty where the right side has no such file. `typeAfter` is read just for
        // rows that remain, so its 0 in the last case has no meaning.
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("leftSide");
        QTest::addColumn<QString>("leftFile");
        QTest::addColumn<QString>("rightFile");
        QTest::addColumn<bool>("rowRemains");
        QTest::addColumn<int>("typeAfter");

        // With its left side gone, the pair becomes a right-only file, which is the type
        // `copyToLeft`. The next case is the mirror image.
        QTest::newRow("left of an identical pair") << "equal_a.txt" << true << "a/equal_a.txt" << "b/equal_a.txt" << true
                                                   << int(FileComparisonType::copyToLeft);
        QTest::newRow("right of a different pair") << "diff.txt" << false << "a/diff.txt" << "b/diff.txt" << true
                                                   << int(FileComparisonType::copyToRight);
        QTest::newRow("left-only file") << "leftonly.txt" << true << "a/leftonly.txt" << QString() << false << 0;
    }

    void deleteWithoutWarningTakesTheSelectedSide()
    {
        QFETCH(QString, name);
        QFETCH(bool, leftSide);
        QFETCH(QString, leftFile);
        QFETCH(QString, rightFile);
        QFETCH(bool, rowRemains);
        QFETCH(int, typeAfter);
        m_context->core().settings().updateConfirmDeleteFilesCompare(false);
        auto dialog = openCompared();
        // Kept from before the delete, so the test can ask afterwards whether this very row is
        // still in the run.
        const CompareItemPtr row = rowNamed(dialog->run(), name);
        const int rowsBefore = int(dialog->run().compareItems().size());
        clickNamed(*dialog, name);
        // Attached before the press, so that the end of the delete cannot be missed.
        QSignalSpy updated(dialog.get(), &SyncFolderCompareDlg::rowsUpdated);
        press(*dialog, leftSide ? QStringLiteral("deleteLeftSide") : QStringLiteral("deleteRightSide"));
        QVERIFY(!visibleDialog(QStringLiteral("deleteWarning")));
        QVERIFY(updated.wait(15000));

        RcloneServer& rclone = RcloneServer::shared();
        const QString gone = leftSide ? leftFile : rightFile;
        const QString kept = leftSide ? rightFile : leftFile;
        QVERIFY(!rclone.exists(leftSide ? "left" : "right", gone));
        // A left-only file has no counterpart to look for.
        if (!kept.isEmpty())
            QVERIFY(rclone.exists(leftSide ? "right" : "left", kept));
        // A row stays while one of its sides remains and leaves the run when its last side is
        // deleted.
        QCOMPARE(dialog->run().compareItems().contains(row), rowRemains);
        if (rowRemains) {
            QCOMPARE(int(row->type), typeAfter);
            QCOMPARE(bool(row->left), !leftSide);
            QCOMPARE(bool(row->right), leftSide);
        } else {
            QCOMPARE(int(dialog->run().compareItems().size()), rowsBefore - 1);
            QVERIFY(positionOf(dialog->display(), name) < 0);
        }
        // Nothing else was touched.
        QVERIFY(rclone.exists("left", "a/equal_b.txt"));
        QVERIFY(rclone.exists("right", "b/equal_b.txt"));
        QCOMPARE(rowNamed(dialog->run(), QStringLiteral("equal_b.txt"))->type, FileComparisonType::equal);
    }

    void deleteWarningAsksAndCanBeTurnedOff()
    {
        auto dialog = openCompared();
        clickNamed(*dialog, QStringLiteral("equal_a.txt"));
        press(*dialog, QStringLiteral("deleteRightSide"));
        QTRY_VERIFY(visibleDialog(QStringLiteral("deleteWarning")));
        QDialog* warning = visibleDialog(QStringLiteral("deleteWarning"));
        // The setting changes with the click on the box, before the dialog is answered, so Cancel
        // does not take it back.
        QTest::mouseClick(part<QAbstractButton>(*warning, "dontShowAgain"), Qt::LeftButton);
        QVERIFY(!m_context->core().settings().state().confirmDeleteFilesCompare);
        QTest::mouseClick(part<QWidget>(*warning, "cancelButton"), Qt::LeftButton);
        QTRY_VERIFY(!visibleDialog(QStringLiteral("deleteWarning")));
        // Cancelled: the selection stays and nothing is deleted.
        QCOMPARE(dialog->display().selectedIndices().size(), 1);
        // Leaves a delete started by mistake some time to reach the server, since the file would
        // still be there right after the click.
        QTest::qWait(100);
        QVERIFY(RcloneServer::shared().exists("right", "b/equal_a.txt"));
    }

    // The delete reports the position it was asked for; by then a toggle has put another row
    // there. The side goes from the row it was asked for, and the other row keeps its sides.
    void deleteEndingAfterAToggleTakesTheRightRow()
    {
        m_context->core().settings().updateConfirmDeleteFilesCompare(false);
        auto dialog = openCompared();
        CompareDisplay& display = dialog->display();
        const CompareItemPtr target = rowNamed(dialog->run(), QStringLiteral("equal_a.txt"));
        const CompareItemPtr other = rowNamed(dialog->run(), QStringLiteral("equal_b.txt"));
        // Remembered before the toggle, because the delete is reported with this position.
        const int position = positionOf(display, QStringLiteral("equal_a.txt"));
        click(*dialog, position);
        QSignalSpy updated(dialog.get(), &SyncFolderCompareDlg::rowsUpdated);
        press(*dialog, QStringLiteral("deleteRightSide"));
        // Only the two identical files remain shown, so equal_b.txt moves up to the position
        // equal_a.txt had when the delete was asked for.
        press(*dialog, QStringLiteral("toggleEqual"));
        // Makes sure the toggle really came before the end of the delete; otherwise the test would
        // pass without having tried the case.
        QVERIFY(updated.isEmpty());  // the delete is still running
        QCOMPARE(display.at(position), other);

        QVERIFY(updated.wait(15000));
        // The right side was taken from the remembered row, which now is a left-only file.
        QCOMPARE(target->type, FileComparisonType::copyToRight);
        QVERIFY(target->left);
        QVERIFY(!target->right);
        QCOMPARE(other->type, FileComparisonType::equal);
        QVERIFY(other->left && other->right);
        QVERIFY(!RcloneServer::shared().exists("right", "b/equal_a.txt"));
        QVERIFY(RcloneServer::shared().exists("right", "b/equal_b.txt"));
        // The finished delete has been taken out of the shared state, so it cannot be applied to
        // the rows a second time.
        QVERIFY(m_context->core().compareDeletes().state().completed.isEmpty());
    }

    // --- Folder finder and navigation ----------------------------------------------------------------

    void finderJumpsAmongChangedFolders()
    {
        // Three more left-only files make "big" the folder with the most changes. Their names are
        // new, so looking rows up by name stays unique.
        RcloneServer& rclone = RcloneServer::shared();
        rclone.writeFile("left", "a/big/one.bin", QByteArray(10, 'a'));
        rclone.writeFile("left", "a/big/two.bin", QByteArray(10, 'b'));
        rclone.writeFile("left", "a/big/three.bin", QByteArray(10, 'c'));
        auto dialog = openCompared();
        // "sub" holds two changed files (inner.txt, keep.txt), "big" three.
        const auto& ranking = dialog->run().foldersByCount();
        QCOMPARE(ranking.size(), 2);
        // The labels give the smallest and the largest count as shares of the largest: 2 / 3 is
        // rounded to 67% and 3 / 3 is 100%.
        QCOMPARE(part<QLabel>(*dialog, "sliderLow")->text(), QStringLiteral("67%"));
        QCOMPARE(part<QLabel>(*dialog, "sliderHigh")->text(), QStringLiteral("100%"));
        CompareDisplay& display = dialog->display();
        // Empty unless exactly one row is selected, so a finder that added to the selection
        // instead of replacing it would fail the checks.
        const auto selectedName = [&display] {
            return display.selectedIndices().size() == 1 ? nameOf(*display.at(display.selectedIndices().first()))
                                                          : QString();
        };
        press(*dialog, QStringLiteral("findSmallest"));
        QCOMPARE(selectedName(), QStringLiteral("sub"));
        press(*dialog, QStringLiteral("findSmaller"));  // first already: nothing
        QCOMPARE(selectedName(), QStringLiteral("sub"));
        press(*dialog, QStringLiteral("findLarger"));
        QCOMPARE(selectedName(), QStringLiteral("big"));
        // The slider follows the buttons; the last folder of the ranking stands at its right end,
        // 1.0.
        QCOMPARE(dialog->resultView().findFolderSliderValue(), 1.0);
        // The row is selected already and must stay so, whereas a plain click on a row selected
        // alone would clear it.
        press(*dialog, QStringLiteral("findLargest"));
        QCOMPARE(selectedName(), QStringLiteral("big"));
        // With two ranked folders, 0.2 lies nearer to the first, so the selection jumps back to
        // "sub".
        dialog->resultView().moveFinderSlider(0.2);
        QCOMPARE(selectedName(), QStringLiteral("sub"));
        // Lower and Upper Folder walk the folder rows.
        press(*dialog, QStringLiteral("upperFolder"));
        QCOMPARE(selectedName(), QStringLiteral("big"));

        // A file row selected: Larger does nothing.
        clickNamed(*dialog, QStringLiteral("diff.txt"));
        press(*dialog, QStringLiteral("findLarger"));
        QCOMPARE(selectedName(), QStringLiteral("diff.txt"));

        // Rows removed by a delete: the rankings are counted again, never read past the rows.
        m_context->core().settings().updateConfirmDeleteFilesCompare(false);
        // keep.txt has a right side only, so its row disappears and "sub" is left with one changed
        // file, inner.txt.
        clickNamed(*dialog, QStringLiteral("keep.txt"));
        QSignalSpy updated(dialog.get(), &SyncFolderCompareDlg::rowsUpdated);
        press(*dialog, QStringLiteral("deleteRightSide"));
        QVERIFY(updated.wait(15000));
        // The ranking stores indexes into the rows of the run and not displayed positions. The
        // index is looked up after the delete, since a removed row shifts those behind it.
        const int subRow = int(dialog->run().compareItems().indexOf(rowNamed(dialog->run(), QStringLiteral("sub"))));
        QCOMPARE(dialog->run().foldersByCount().size(), 2);
        // Each entry pairs the index of the folder's row with its count of changed files: "sub"
        // now has 1 instead of 2 and is still first, before "big" with 3.
        QCOMPARE(dialog->run().foldersByCount().first(), (QPair<int, qint64>{subRow, 1}));
        press(*dialog, QStringLiteral("findSmallest"));
        QCOMPARE(selectedName(), QStringLiteral("sub"));
    }
};

// The tests compute click and drag points in pixels, so they run on a display described here and
// do not depend on the machine's own screen size or scaling.
int main(int argc, char** argv)
{
    // A display with room for the window's full 1280 x 760 (on a smaller one it shrinks to fit).
    return testdisplays::run<TestSyncFolderCompareDlg>(argc, argv, R"({"screens": [
        {"name": "large", "x": 0, "y": 0, "width": 1920, "height": 1080, "logicalDpi": 96}]})");
}
#include "tst_syncfoldercomparedlg.moc"
