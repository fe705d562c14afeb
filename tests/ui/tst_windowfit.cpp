// Every window fits a small screen: its size is bounded by the screen's available area, it
// opens over the window it belongs to (or the screen), wholly on the screen, and every
// button it shows lies on the screen; the buttons that confirm, the chosen file and every tab
// of the information panel are in view without scrolling. On a screen with room to spare,
// every window opens whole: nothing in it scrolls and every button is in view. Runs on
// displays of its own (see main()): 700 x 450 (a 1400 x 900 screen at scale factor 2),
// 1024 x 768, 1400 x 900 and 1920 x 1080.
#include "productwindows.h"
#include "rcloneconnection.h"
#include "temppreferences.h"
#include "testdisplays.h"
#include "testmain.h"
#include "windowreach.h"

#include "connections/connectioncontroller.h"
#include "db/database.h"
#include "db/dbjobgroupinfo.h"
#include "db/dbtransferreditem.h"
#include "jobs/joblistdelegate.h"
#include "jobs/joblistmodel.h"
#include "kit/customtabitem.h"
#include "kit/dlgutil.h"
#include "kit/windowfit.h"
#include "mounts/folderpickertree.h"
#include "remotes/fetchremotelist.h"
#include "settings/preferences.h"
#include "shell/compositionroot.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QDialog>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMainWindow>
#include <QPointer>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStyle>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidgetItem>
#include <QVBoxLayout>

#include <memory>
#include <set>

using windowreach::expectCentredOver;
using windowreach::expectOnScreen;
using windowreach::Reach;
using windowreach::unreachableReason;
using productwindows::declaredWindowClasses;
using productwindows::previewJob;
using productwindows::productWindows;
using productwindows::shownWindowOf;
using productwindows::WindowOpener;

namespace {

// The available area of display `index`: 0 is a 1400 x 900 screen at scale 2, 1 a 1024 x 768
// one, 2 a 1400 x 900 one, 3 a 1920 x 1080 one.
QRect availableArea(int index = 0)
{
    return testdisplays::availableArea(index);
}

constexpr int kRoomyScreen = 3;

// A scrolling area that holds a list longer than the box its window gives it: the grid of every
// provider in a tab of the provider picker.
bool holdsALongList(const QScrollArea* scroll)
{
    return scroll->window()->inherits("NewRemoteDialog") && scroll->objectName().startsWith(QLatin1String("tab_"));
}

// The window shows all that it holds as it opens, on a screen with room for it: it lies in the
// available area, none of its scrolling areas has anything to scroll (a list longer than its
// box aside), and every button it shows is in view.
void expectWhole(QWidget* window, int screen)
{
    expectOnScreen(window, screen);
    for (QScrollArea* scroll : window->findChildren<QScrollArea*>()) {
        if (!scroll->isVisibleTo(window) || scroll->window() != window || !scroll->widget())
            continue;
        if (holdsALongList(scroll))
            continue;
        const QSize content = scroll->widget()->size();
        const QSize view = scroll->viewport()->size();
        QVERIFY2(scroll->horizontalScrollBar()->maximum() <= 0 && scroll->verticalScrollBar()->maximum() <= 0,
                 qPrintable(QStringLiteral("%1 (%6) scrolls: %2 x %3 in %4 x %5")
                                .arg(scroll->objectName().isEmpty() ? scroll->widget()->objectName() : scroll->objectName())
                                .arg(content.width())
                                .arg(content.height())
                                .arg(view.width())
                                .arg(view.height())
                                .arg(scroll->widget()->metaObject()->className())));
    }
    for (QAbstractButton* button : window->findChildren<QAbstractButton*>()) {
        if (!button->isVisibleTo(window) || button->window() != window)
            continue;
        bool inLongList = false;
        for (QWidget* up = button->parentWidget(); up && !inLongList; up = up->parentWidget()) {
            auto* scroll = qobject_cast<QScrollArea*>(up);
            inLongList = scroll && holdsALongList(scroll);
        }
        if (inLongList)
            continue;
        const QString reason = unreachableReason(button, window, Reach::inView);
        QVERIFY2(reason.isEmpty(), qPrintable(button->objectName() + u' ' + button->text() + QStringLiteral(": ") + reason));
    }
}

} // namespace

Q_DECLARE_METATYPE(productwindows::WindowOpener)

class TestWindowFit : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<TempPreferences> m_preferences;
    std::unique_ptr<QTemporaryDir> m_dbDir;
    std::unique_ptr<AppContext> m_context;
    std::unique_ptr<QMainWindow> m_window;

    // The rows of a test on each small display: "screen", its index.
    static void smallScreens()
    {
        QTest::addColumn<int>("screen");
        QTest::newRow("scale 2") << 0;
        QTest::newRow("1024 x 768") << 1;
    }

    // Opens `window` over the main window spread over display `screen`; the window opened,
    // once it is ready and has done what it does after its first frame.
    QWidget* openOn(const WindowOpener& window, int screen)
    {
        if (!startSharedRclone())
            return nullptr;
        selectSharedRclone();
        awaitTask(m_context->core().providers().fetchProviders());
        if (!awaitTask(m_context->core().remotes().fetchAllRemoteDetails()))
            return nullptr;
        m_window->setGeometry(availableArea(screen));
        window.open(*m_context, m_window.get());
        QWidget* opened = nullptr;
        if (!QTest::qWaitFor([&] { return (opened = shownWindowOf(window.className)) && opened != m_window.get(); }))
            return nullptr;
        if (window.ready && !QTest::qWaitFor([&] { return window.ready(opened); }, 30000))
            return nullptr;
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        return opened;
    }

private Q_SLOTS:
    void init()
    {
        m_preferences = std::make_unique<TempPreferences>();
        m_dbDir = std::make_unique<QTemporaryDir>();
        Preferences::store().setValue(Database::folderSettingKey(), m_dbDir->path());
        CoreContext::Options options{.loadStoredJobGroups = false, .sessionBusNotifications = false};
        options.process.serverPort = 0;
        m_context = std::make_unique<AppContext>(options);
        m_context->windows().setExitHandler([](int) {});
        // The main window fills the screen, as a maximised window does.
        m_window = std::make_unique<QMainWindow>();
        m_window->setWindowFlag(Qt::FramelessWindowHint);  // the main window draws its own title bar
        m_window->setGeometry(availableArea());
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    }

    void cleanup()
    {
        // Every window opened deletes itself when closed.
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (qobject_cast<QDialog*>(widget) && widget->isVisible())
                widget->close();
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        m_window.reset();
        m_context.reset();
        m_dbDir.reset();
        m_preferences.reset();
    }

    void windowsFitTheScreen_data()
    {
        QTest::addColumn<WindowOpener>("window");
        for (const WindowOpener& window : productWindows())
            QTest::newRow(window.name) << window;
    }
    void windowsFitTheScreen()
    {
        QFETCH(WindowOpener, window);
        QWidget* opened = openOn(window, window.screen);
        QVERIFY(opened);
        expectOnScreen(opened, window.screen);
        if (opened->parentWidget() && window.centred)
            expectCentredOver(opened, m_window.get());
        else
            delete opened;  // the root window: closing it would end the process
        RcloneServer::shared().printOutputIfFailed();
    }

    // The complement: on a screen with room to spare, every window opens at the size it asks
    // for, without scrolling, every button in view.
    void windowsOpenWholeWhereThereIsRoom_data()
    {
        QTest::addColumn<WindowOpener>("window");
        for (const WindowOpener& window : productWindows()) {
            if (window.roomy)
                QTest::newRow(window.name) << window;
        }
    }
    void windowsOpenWholeWhereThereIsRoom()
    {
        QFETCH(WindowOpener, window);
        QWidget* opened = openOn(window, kRoomyScreen);
        QVERIFY(opened);
        expectWhole(opened, kRoomyScreen);
        if (!opened->parentWidget())
            delete opened;
        RcloneServer::shared().printOutputIfFailed();
    }

    // Every window class of the product's views is among the windows checked above.
    void everyWindowClassIsChecked()
    {
        std::set<QString> missing = declaredWindowClasses();
        QVERIFY2(missing.size() > 10, "the window classes were not found in the sources");
        for (const WindowOpener& window : productWindows())
            missing.erase(QLatin1String(window.className));
        QVERIFY2(missing.empty(), qPrintable(QStringList(missing.begin(), missing.end()).join(QStringLiteral(", "))));
    }

    // The comparison's file operations stand between its navigation and its folder finder on
    // every screen: on a narrow one the toolbar scrolls sideways with them, never squeezing
    // them away.
    void comparisonFileOperationsReachable_data()
    {
        smallScreens();
    }
    void comparisonFileOperationsReachable()
    {
        QFETCH(int, screen);
        m_window->setGeometry(availableArea(screen));
        QWidget* window = SyncFolderCompareDlg::showDialog(m_window.get(), *m_context, QString(), QString(), QString(),
                                                           QString());
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QCoreApplication::sendPostedEvents();
        for (const char* name : {"deleteLeftSide", "copyToRight", "copyToLeft", "deleteRightSide"}) {
            auto* button = window->findChild<QWidget*>(QLatin1String(name));
            QVERIFY2(button && button->isVisibleTo(window), name);
            QVERIFY2(button->width() >= button->sizeHint().width() && button->height() > 0,
                     qPrintable(QStringLiteral("%1 is %2 x %3").arg(QLatin1String(name)).arg(button->width()).arg(button->height())));
            const QString reason = unreachableReason(button, window);
            QVERIFY2(reason.isEmpty(), qPrintable(QLatin1String(name) + QStringLiteral(": ") + reason));
        }
        expectOnScreen(window, screen);
        // At 1024 across nothing needs scrolling sideways: the right-hand ends of the rows
        // are in view.
        if (availableArea(screen).width() >= 1024) {
            for (const char* name : {"reloadButton", "findLargest", "rightTotals"}) {
                auto* control = window->findChild<QWidget*>(QLatin1String(name));
                QVERIFY2(control, name);
                const QString reason = unreachableReason(control, window, Reach::inView);
                QVERIFY2(reason.isEmpty(), qPrintable(QLatin1String(name) + QStringLiteral(": ") + reason));
            }
        }
    }

    // The details of a run with many transferred files, opened from its notification, fit a
    // small screen: the dialog lies in the available area, its list scrolls inside it, and
    // Close is in view without scrolling.
    void jobDetailsWithManyFilesFit_data()
    {
        smallScreens();
    }
    void jobDetailsWithManyFilesFit()
    {
        QFETCH(int, screen);
        m_window->setGeometry(availableArea(screen));
        DbJobGroupInfo group;
        group.jobGroupIdString = QStringLiteral("job/7");
        group.jobGroupType = QStringLiteral("Copy");
        group.srcRemote = QStringLiteral("left");
        group.srcPath = QStringLiteral("docs");
        group.dstRemote = QStringLiteral("right");
        group.dstPath = QStringLiteral("backup");
        group.startTime = QStringLiteral("2025-03-06T01:00:00Z");
        group.transfers = 100;
        group.totalTransfers = 100;
        QList<DbTransferredItem> items;
        for (int i = 0; i < 100; ++i) {
            DbTransferredItem item;
            item.name = QStringLiteral("docs/report-%1.pdf").arg(i);
            item.size = 1024 * (i + 1);
            item.started_at = QStringLiteral("2025-03-06T01:00:00Z");
            item.completed_at = QStringLiteral("2025-03-06T01:00:05Z");
            items.append(item);
        }
        QDialog* dialog = JobGroupInfoDialog::showDialog(m_window.get(), group, items);
        expectOnScreen(dialog, screen);
        QCoreApplication::processEvents();
        auto* close = dialog->findChild<QAbstractButton*>(QStringLiteral("closeButton"));
        QVERIFY(close && close->isVisible());
        const QString reason = unreachableReason(close, dialog, Reach::inView);
        QVERIFY2(reason.isEmpty(), qPrintable(reason));
        auto* table = dialog->findChild<QTableView*>(QStringLiteral("transferredItemsTable"));
        QVERIFY(table && table->model()->rowCount() == 100);
        QVERIFY(table->verticalScrollBar()->maximum() > 0);
    }

    // Every button of the Job Manager's row below its table (those that edit the list, Dry run
    // and Run) lies whole in the window, none cut, narrowed or behind a sideways scroll: a
    // window too narrow for one line of them takes two, and the height for them.
    void jobManagerButtonRowInView_data()
    {
        jobManagerActionColumnsInView_data();
    }
    void jobManagerButtonRowInView()
    {
        QFETCH(int, screen);
        m_window->setGeometry(availableArea(screen));
        JobManager* manager = JobManager::showDialog(*m_context, m_window.get());
        QVERIFY(QTest::qWaitForWindowExposed(manager));
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        expectOnScreen(manager, screen);
        auto* row = manager->findChild<QWidget*>(QStringLiteral("jobManagerActionRow"));
        QVERIFY(row);
        // Its lines have the height they need, below the table rather than over it.
        QVERIFY2(row->height() >= row->heightForWidth(row->width()),
                 qPrintable(QStringLiteral("%1 px of %2").arg(row->height()).arg(row->heightForWidth(row->width()))));
        auto* body = manager->findChild<QWidget*>(QStringLiteral("jobManagerContainer"));
        QVERIFY(body && body->parentWidget() == row->parentWidget());
        QVERIFY2(body->geometry().bottom() < row->y(),
                 qPrintable(QStringLiteral("the table ends at %1, the row starts at %2").arg(body->geometry().bottom()).arg(row->y())));
        const QList<QAbstractButton*> buttons = row->findChildren<QAbstractButton*>();
        QCOMPARE(buttons.size(), 7);
        for (QAbstractButton* button : buttons) {
            QVERIFY2(button->isVisible(), qPrintable(button->objectName()));
            const QString reason = unreachableReason(button, manager, Reach::inView);
            QVERIFY2(reason.isEmpty(), qPrintable(button->objectName() + QStringLiteral(": ") + reason));
            QVERIFY2(button->width() >= button->sizeHint().width(),
                     qPrintable(QStringLiteral("%1 is %2 px wide of %3")
                                    .arg(button->objectName())
                                    .arg(button->width())
                                    .arg(button->sizeHint().width())));
        }
    }

    // The Job Manager's columns that hold an action (the expand button, the name with its
    // schedule mark, the next-run link and the history button, the only way to a job's
    // history) are in view without scrolling sideways from 1024 across on; the columns of
    // text alone give up their width first. On a 1400 x 900 screen at scale 2 the name and
    // next run give way too, and the row's buttons stay in view.
    void jobManagerActionColumnsInView_data()
    {
        QTest::addColumn<int>("screen");
        QTest::newRow("1400 x 900 at scale 2") << 0;
        QTest::newRow("1024 x 768") << 1;
        QTest::newRow("1400 x 900") << 2;
    }
    void jobManagerActionColumnsInView()
    {
        QFETCH(int, screen);
        QVERIFY(startSharedRclone());
        const ConnectionInfoPtr connection = selectSharedRclone();
        m_context->core().connections().setSelectedConnection(connection);
        // A scheduled job with a second destination.
        JobConfig document;
        document.enableScheduling = true;
        document.minutes = QStringLiteral("5");
        Job job = previewJob();
        job.id = DbField<qint64>();
        job.configJson = document.toJson();
        job.created = QStringLiteral("2025-03-05 14:07:09");
        job.lastExecution = QStringLiteral("2025-03-06 01:00:00");
        job.connectionName = connection->displayName;
        Job child = job;
        child.isChildJob = QStringLiteral("true");
        child.dstPath = QStringLiteral("second");
        const qint64 childId = awaitTask(Job::insert(child));
        job.anotherAddTargetList = QStringLiteral("[%1]").arg(childId);
        const qint64 parentId = awaitTask(Job::insert(job));
        awaitTask(Job::updateParentId(childId, parentId));

        m_window->setGeometry(availableArea(screen));
        JobManager* manager = JobManager::showDialog(*m_context, m_window.get());
        QVERIFY(QTest::qWaitForWindowExposed(manager));
        QTRY_VERIFY(!manager->isLoading() && manager->model()->rowCount() == 1);
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        expectOnScreen(manager, screen);
        QTableView* table = manager->table();
        const QRect view = table->viewport()->rect();
        QCOMPARE(table->horizontalScrollBar()->value(), 0);
        for (int column : {JobListModel::expand, JobListModel::jobName, JobListModel::upcomingSchedule,
                           JobListModel::history}) {
            const QRect cell = table->visualRect(manager->model()->index(0, column));
            QVERIFY2(view.contains(cell), qPrintable(QStringLiteral("column %1 at %2..%3 in a view %4 wide")
                                                         .arg(column)
                                                         .arg(cell.left())
                                                         .arg(cell.right())
                                                         .arg(view.width())));
        }
        const QRect history = JobListDelegate::historyButtonRect(
            table->visualRect(manager->model()->index(0, JobListModel::history)));
        QVERIFY(view.contains(history));
        const QRect nextRun = JobListDelegate::linkRect(
            table->visualRect(manager->model()->index(0, JobListModel::upcomingSchedule)),
            manager->model()->index(0, JobListModel::upcomingSchedule).data().toString(), table->font());
        QVERIFY(view.contains(nextRun));
        // The columns of text alone are in view too, narrowed rather than pushed off.
        const QRect created = table->visualRect(manager->model()->index(0, JobListModel::created));
        QVERIFY2(view.contains(created) && created.width() >= 40, qPrintable(QString::number(created.width())));
    }

    // Where a step of the job dialog scrolls, the field the step gives the focus to is in view
    // from where it starts (a field's text, a switch's box): what is typed shows where it goes,
    // and the switch shows what Space does to it, also when it is wider than the view.
    void jobDialogFocusInView_data()
    {
        smallScreens();
    }
    void jobDialogFocusInView()
    {
        QFETCH(int, screen);
        m_window->setGeometry(availableArea(screen));
        JobDialog* dialog = JobDialog::showDialog(*m_context, m_window.get(), JobDialogMode::add, JobDialogType::sync);
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
        for (const char* name : {"transfersField", "patternField", "enableSchedulingBox"}) {
            dialog->nextStep();
            QWidget* focus = dialog->focusWidget();
            QVERIFY2(focus && focus->objectName() == QLatin1String(name),
                     qPrintable(focus ? focus->objectName() : QStringLiteral("nothing")));
            const QPoint start(QStyle::visualPos(focus->layoutDirection(), focus->rect(), QPoint(4, focus->height() / 2)));
            QTRY_VERIFY2(focus->visibleRegion().contains(start), name);
        }
    }

    // Every tab of the main window's information panel is in view on a small screen, beside
    // the buttons of the tab shown.
    void informationTabsInView_data()
    {
        smallScreens();
    }
    void informationTabsInView()
    {
        QFETCH(int, screen);
        QVERIFY(startSharedRclone());
        // The page as the running window has it: its services wired, its connection tested.
        compositionroot::wireServices(*m_context);
        m_context->core().connections().setSelectedConnection(selectSharedRclone());
        auto root = std::make_unique<Nimbara>(*m_context);
        // As the running window does: shown at its own size first, then given the screen.
        root->show();
        QVERIFY(QTest::qWaitForWindowExposed(root.get()));
        root->setGeometry(availableArea(screen));
        QTRY_COMPARE(root->geometry(), availableArea(screen));
        const auto shownTabs = [&root] {
            QList<CustomTabItem*> shown;
            for (CustomTabItem* tab : root->findChildren<CustomTabItem*>()) {
                if (tab->objectName().startsWith(QLatin1String("infoViewTab_")) && tab->isVisible())
                    shown.append(tab);
            }
            return shown;
        };
        QList<CustomTabItem*> tabs;
        QTRY_COMPARE_WITH_TIMEOUT((tabs = shownTabs()).size(), 4, 20000);
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        for (CustomTabItem* tab : std::as_const(tabs)) {
            QVERIFY2(tab->isVisible() && tab->width() >= 24, qPrintable(tab->objectName()));
            const QString reason = unreachableReason(tab, root.get(), Reach::inView);
            QVERIFY2(reason.isEmpty(), qPrintable(tab->objectName() + QStringLiteral(": ") + reason));
        }
        // The buttons of the tab shown stay whole beside them.
        for (QAbstractButton* button : root->findChild<QWidget*>(QStringLiteral("infoViewHeader"))->findChildren<QAbstractButton*>()) {
            const QString reason = unreachableReason(button, root.get(), Reach::inView);
            QVERIFY2(reason.isEmpty(), qPrintable(button->objectName() + QStringLiteral(": ") + reason));
        }
    }

    // The import picker widens when its file column shows: it stays on the screen, and on a
    // screen too small for it, its columns scroll inside it.
    void importPickerFitsWithItsFileColumn_data()
    {
        QTest::addColumn<int>("screen");
        QTest::newRow("1400 x 900") << 2;
        QTest::newRow("scale 2") << 0;
    }
    void importPickerFitsWithItsFileColumn()
    {
        QFETCH(int, screen);
        QVERIFY(startSharedRclone());
        selectSharedRclone();
        RcloneServer::shared().writeFile("left", "exports/jobs.json", "{}");
        QVERIFY(awaitTask(m_context->core().remotes().fetchAllRemoteDetails()));
        m_window->setGeometry(availableArea(screen));
        BrowseRemoteFolderDialog::Options options;
        options.remoteItem = RemoteItem(QStringLiteral("left"), QStringLiteral("alias"));
        options.initPath = QStringLiteral("exports");
        options.selectFile = true;
        options.fileExtension = QStringLiteral(".json");
        // Opened a second time, the picker finds the folder's files already listed: they
        // come at once, in the click itself.
        for (int opening = 1; opening <= 2; ++opening) {
            QCoro::connect(BrowseRemoteFolderDialog::showDialog(m_window.get(), *m_context, options), this,
                           [](std::optional<FileItem>) {});
            QPointer<BrowseRemoteFolderDialog> dialog = m_window->findChild<BrowseRemoteFolderDialog*>();
            QVERIFY(dialog);
            QVERIFY(QTest::qWaitForWindowExposed(dialog));
            QTRY_VERIFY(dialog->selectedFolder());
            QSignalSpy listed(dialog, &BrowseRemoteFolderDialog::fileListLoaded);
            FolderPickerTree* tree = dialog->folderTree();
            QTreeWidgetItem* row = tree->rowOf(QStringLiteral("exports"));
            QVERIFY(row);
            tree->scrollToItem(row);
            QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(row).center());
            QTRY_VERIFY(!listed.isEmpty());
            QWidget* fileColumn = dialog->findChild<QWidget*>(QStringLiteral("fileColumn"));
            QVERIFY(fileColumn->isVisible());
            // Grown to show the column where the screen has room.
            QTRY_VERIFY2(dialog->width() >= std::min(1200, availableArea(screen).width()),
                         qPrintable(QStringLiteral("opening %1: %2 px wide").arg(opening).arg(dialog->width())));
            expectOnScreen(dialog, screen);
            // The column of files to choose from is in view across, its top with its heading
            // and first rows too, where the screen is too small for all three columns as well.
            QCoreApplication::processEvents();
            auto* columns = qobject_cast<QScrollArea*>(fileColumn->parentWidget()->parentWidget()->parentWidget());
            QVERIFY(columns && columns->widget() == fileColumn->parentWidget());
            const QRect shown(fileColumn->mapTo(columns->viewport(), QPoint(0, 0)), fileColumn->size());
            QVERIFY2(shown.left() >= 0 && shown.right() < columns->viewport()->width() && shown.top() >= 0
                         && shown.top() < columns->viewport()->height() / 2,
                     qPrintable(QStringLiteral("opening %1: the column at %2,%3 in a view of %4 x %5")
                                    .arg(opening)
                                    .arg(shown.left())
                                    .arg(shown.top())
                                    .arg(columns->viewport()->width())
                                    .arg(columns->viewport()->height())));
            dialog->reject();
            QTRY_VERIFY(!dialog || !dialog->isVisible());
            delete dialog;
        }
        RcloneServer::shared().printOutputIfFailed();
    }

    // A window fitted to its content straight after a part of it was shown, before its
    // layouts have run, takes the size with that part.
    void fitTakesContentShownJustBefore()
    {
        QWidget window;
        auto* content = new QWidget;
        auto* row = new QHBoxLayout(content);
        auto* narrow = new QWidget;
        narrow->setFixedSize(200, 100);
        auto* wide = new QWidget;
        wide->setFixedSize(600, 100);
        wide->hide();
        row->addWidget(narrow);
        row->addWidget(wide);
        (new QVBoxLayout(&window))->addWidget(windowfit::scrolling(content));
        window.move(availableArea(2).topLeft() + QPoint(20, 20));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        windowfit::fitToContent(&window, nullptr);
        QVERIFY2(window.width() < 600, qPrintable(QString::number(window.width())));
        wide->show();
        windowfit::fitToContent(&window, nullptr);
        QVERIFY2(window.width() >= 800, qPrintable(QString::number(window.width())));
    }

    // A question asked without a view (the embedded rclone stopped) opens centred over the
    // window that is active, not in a corner of the screen.
    void questionsOpenOverTheirWindow()
    {
        m_window->setGeometry(QRect(availableArea().topLeft() + QPoint(20, 20), QSize(400, 300)));
        QApplication::setActiveWindow(m_window.get());
        auto question = showChoiceDialog(QStringLiteral("Embedded rclone"),
                                         QStringLiteral("The embedded rclone stopped unexpectedly."),
                                         {ButtonAction{QStringLiteral("OK"), [] { closeTopDialog(true); }}});
        QTRY_VERIFY(!dlgutil::openDialogs().isEmpty());
        QDialog* dialog = dlgutil::openDialogs().last();
        expectOnScreen(dialog);
        expectCentredOver(dialog, m_window.get());
        closeTopDialog(true);
        QVERIFY(awaitTask(std::move(question)));
    }

    // A message raised by a dialog opens centred over that dialog, also where the dialog
    // changes its step (and its size) as it raises it.
    void messagesOpenOverTheDialogThatRaisesThem_data()
    {
        QTest::addColumn<int>("screen");
        QTest::newRow("1400 x 900") << 2;
        QTest::newRow("scale 2") << 0;
    }
    void messagesOpenOverTheDialogThatRaisesThem()
    {
        QFETCH(int, screen);
        m_window->setGeometry(availableArea(screen));
        JobDialog* dialog = JobDialog::showDialog(*m_context, m_window.get(), JobDialogMode::add, JobDialogType::sync);
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
        dialog->goToStep(4);
        dialog->save();  // no source is chosen
        QTRY_VERIFY(!dlgutil::openDialogs().isEmpty());
        QDialog* message = dlgutil::openDialogs().last();
        QVERIFY(message != dialog);
        expectOnScreen(message, screen);
        QTRY_VERIFY(dialog->currentStep() == 1);
        expectCentredOver(message, dialog);
    }
};

int main(int argc, char** argv)
{
    return testdisplays::run<TestWindowFit>(argc, argv, R"({"screens": [
        {"name": "1 scale 2", "x": 0, "y": 0, "width": 700, "height": 450, "logicalDpi": 96},
        {"name": "2 small", "x": 700, "y": 0, "width": 1024, "height": 768, "logicalDpi": 96},
        {"name": "3 large", "x": 1724, "y": 0, "width": 1400, "height": 900, "logicalDpi": 96},
        {"name": "4 roomy", "x": 3124, "y": 0, "width": 1920, "height": 1080, "logicalDpi": 96}]})");
}

#include "tst_windowfit.moc"
