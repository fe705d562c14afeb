// The information panel: its tabs and header, the transfers table fed by real rclone jobs
// (completion, filters, expanding, opening the remotes, cancelling, clearing the stored
// groups), a cancel that rclone refuses, the call-log table and the feature news tab.
#include "rclone/apicalllognotifier.h"

#include "awaittask.h"
#include "rcloneconnection.h"
#include "rcloneserver.h"
#include "stubhttpserver.h"
#include "temppreferences.h"

#include "rclone/api.h"
#include "jobs/jobgroupmanager.h"
#include "jobs/coretransferrednotifier.h"
#include "jobs/jobstatusnotifier.h"
#include "jobs/jobtransfernotifier.h"
#include "settings/settingscontroller.h"
#include "context/corecontext.h"
#include "db/database.h"
#include "db/dbjobgroupinfo.h"
#include "telemetry/usagedatacollector.h"
#include "kit/customtabitem.h"
#include "shell/appcontext.h"
#include "info/apicalllogmodel.h"
#include "info/infoview.h"
#include "info/infoviewfeaturestab.h"
#include "info/infoviewlogtab.h"
#include "info/infoviewshelltab.h"
#include "platform/pseudoterminal.h"
#include "info/infoviewtransferstab.h"
#include "info/infoviewtransferstabview.h"
#include "info/jobtransfermodel.h"
#include "info/transfercelldelegate.h"
#include "testmain.h"

#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QPushButton>
#include <QStackedLayout>
#include <QSignalSpy>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <algorithm>
#include <memory>

namespace {

// Returns null when nothing matches. Hidden widgets are skipped, so a dialog that has been closed
// but not yet deleted counts as gone. The tests rely on this to see a dialog disappear.
QWidget* topLevel(const QString& objectName)
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->objectName() == objectName && widget->isVisible())
            return widget;
    }
    return nullptr;
}

// Clicks the centre of a cell, or of the part of it that `area` cuts out, such as the button or
// status chip drawn by the delegate. visualRect() answers in viewport coordinates, so the click
// goes to the viewport and not to the table itself.
void clickCell(QTableView* table, int row, int column, QRect (*area)(const QRect&) = nullptr)
{
    const QRect cell = table->visualRect(table->model()->index(row, column));
    const QPoint at = (area ? area(cell) : cell).center();
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, at);
}

// With `_async` rclone answers at once with a job id instead of waiting for the copy to end. A
// reply without a job id gives -1, which is why callers check for an id above 0.
qint64 startCopy(const QString& src, const QString& dst)
{
    const QJsonObject reply = RcloneServer::shared().call(
        QStringLiteral("sync/copy"),
        {{QStringLiteral("srcFs"), src}, {QStringLiteral("dstFs"), dst}, {QStringLiteral("_async"), true}});
    return reply.value(QStringLiteral("jobid")).toInteger(-1);
}

// Hands a started rclone job to the window process's job monitor, as the explorer does.
void monitor(JobStatusNotifier& jobStatus, qint64 id, const QString& src, const QString& dst)
{
    QStringList paths{dst};
    QString dstFs = dst;
    QString srcFs = src;
    awaitTask(jobStatus.addJobStatusFetch(int(id), paths, dstFs, JobGroupType::copy, srcFs));
}

// Counts the stored events with this name whose "tab" parameter matches. Events pile up over the
// whole run, so callers compare with a count taken earlier. The check for "parameters" comes
// before the subscript because `entry` is const and a missing key cannot be added by reading it.
int usageEventCount(const UsageDataCollector& usage, const QString& event, const QString& tab)
{
    int count = 0;
    for (const OrderedJson& entry : usage.events()) {
        if (entry.value("event", std::string()) == event.toStdString() && entry.contains("parameters")
            && entry["parameters"].value("tab", std::string()) == tab.toStdString())
            ++count;
    }
    return count;
}

// Builds a topic list of `count` features plus one pinned notice. Each feature has as many votes
// as its id, so ordering by votes reverses the ids: with 30, topic 30 comes first and topic 1
// last. The notice has 1000 votes and would lead the list if it were not dropped.
QByteArray topicsJson(int count)
{
    QJsonArray topics;
    // The pinned notice is not a feature.
    topics.append(QJsonObject{{"id", 900}, {"title", QStringLiteral("  \U0001F4CC About this category")}, {"vote_count", 1000}});
    for (int id = 1; id <= count; ++id) {
        topics.append(QJsonObject{{"id", id},
                                  {"title", QStringLiteral("Feature %1").arg(id)},
                                  {"slug", QStringLiteral("feature-%1").arg(id)},
                                  {"excerpt", QStringLiteral("Excerpt %1").arg(id)},
                                  {"posts_count", 3},
                                  {"vote_count", id}});
    }
    return QJsonDocument(QJsonObject{{"topic_list", QJsonObject{{"topics", topics}}}}).toJson(QJsonDocument::Compact);
}

} // namespace

// All tests share one context and one view, built in initTestCase(). Qt Test runs the slots in the
// order they are declared, so what init() does not reset carries over from one test to the next.
class TestInfoView : public QObject {
    Q_OBJECT
private:
    // The members are declared in the order they are built. Each one needs those above it, and
    // destruction runs the other way: view, context, folder, preferences.
    std::unique_ptr<TempPreferences> m_prefs;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<AppContext> m_context;
    std::unique_ptr<InfoView> m_view;
    // Source and destination pairs received by the open-remotes callback, emptied by init() before
    // each test.
    QList<QPair<QString, QString>> m_opened;
    // Presses of the maximize button over the whole run. init() does not reset it, so a second
    // test that presses the button would upset the exact count in headerControlsOfEachTab().
    int m_toggles = 0;

    CoreContext& core() const { return m_context->core(); }
    JobTransferModel* model() const { return m_view->transfersTab()->view()->model(); }
    QTableView* table() const { return m_view->transfersTab()->view()->table(); }
    QWidget* transfersEmpty() const { return m_view->findChild<QWidget*>(QStringLiteral("transfersEmpty")); }
    // Null means that no such widget exists at the moment. The header tests use this to tell which
    // controls belong to the selected tab.
    QWidget* control(const QString& name) const { return m_view->findChild<QWidget*>(name); }

    // A failed QVERIFY2 returns from this helper only. The failure is recorded, but the calling
    // test goes on with its next line.
    void press(const QString& name)
    {
        auto* button = qobject_cast<QAbstractButton*>(control(name));
        QVERIFY2(button, qPrintable(name));
        button->click();
    }

    // Finds the row of the group itself, passing over the file rows beneath an expanded group.
    // Gives -1 when the group has no row, for example because the filter hides it.
    int groupRow(int jobId) const
    {
        for (int row = 0; row < model()->rowCount(); ++row) {
            if (!model()->rowAt(row).isChild && model()->rowAt(row).jobId == jobId)
                return row;
        }
        return -1;
    }

    // A copy group of job `id` in the table, with `stub` as the selected rclone; none when
    // the row does not show.
    JobGroupInfoPtr showGroupOn(const StubHttpServer& stub, int id)
    {
        // The stub stays the selected connection after the test ends, until init() selects the
        // shared rclone again for the next one.
        const ConnectionInfoPtr connection = connectionTo(stub.url());
        API::setConnectionSource([connection] { return connection; });
        // The group is stored under "job/<id>", the same key the other tests use to look up a
        // group by its job id.
        const JobGroupInfoPtr group = awaitTask(core().jobGroups().addOrUpdateJobGroupInfo(
            QStringLiteral("right:x"), true, QStringLiteral("job/%1").arg(id), JobGroupType::copy, QString(),
            QStringLiteral("left:x"), QDateTime::currentDateTime()));
        awaitTask(core().coreTransferred().coreTransferred(id));
        // The row can appear after the awaited call has returned, so the event loop runs until it
        // is there or the default wait of five seconds is over.
        const bool shown = QTest::qWaitFor([&] { return groupRow(id) >= 0; });
        return shown ? group : JobGroupInfoPtr();
    }

    // Gives an empty string while the job has no row, so a polling check can start before the row
    // exists.
    QString statusOf(int jobId) const
    {
        const int row = groupRow(jobId);
        return row < 0 ? QString() : model()->statusAt(row).label();
    }

private Q_SLOTS:
    // The order matters. The temporary preferences and the database folder are set before the
    // context is built, so what the context reads and stores stays out of the user's own settings.
    // The view comes last because it takes the context by reference.
    void initTestCase()
    {
        QString error;
        QVERIFY2(RcloneServer::shared().start(&error), qPrintable(error));
        m_prefs = std::make_unique<TempPreferences>();
        m_dir = std::make_unique<QTemporaryDir>();
        Preferences::store().setValue(Database::folderSettingKey(), m_dir->path());
        // Stored groups are not loaded, so the table starts empty, and notifications on the
        // session bus are turned off for the test run.
        m_context = std::make_unique<AppContext>(
            CoreContext::Options{.loadStoredJobGroups = false, .sessionBusNotifications = false});
        selectSharedRclone();
        m_view = std::make_unique<InfoView>(*m_context);
        m_view->setOpenRemotes([this](const QString& src, const QString& dst) { m_opened.append({src, dst}); });
        m_view->setOnToggleMaximized([this] { ++m_toggles; });
        // Wide enough for tab titles, which need more than 800.
        m_view->resize(1500, 500);
        m_view->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_view.get()));
    }

    // Puts the shared state back before each test. If a check in here fails, Qt Test skips the
    // test function.
    void init()
    {
        selectSharedRclone();
        m_opened.clear();
        // Waits for jobs left by the previous test before anything is cleared. A job still being
        // watched could otherwise put its group or transfers back after the clearing.
        QTRY_VERIFY_WITH_TIMEOUT(core().jobStatus().activeCount() == 0 && core().jobStatus().queuedCount() == 0, 20000);
        core().coreTransferred().clearAllTransferredJobs();
        awaitTask(core().jobGroups().removeAllJobGroupInfos());
        // The filter, the log setting and the selected tab are all changed by tests, and each of
        // them decides which rows or controls exist.
        core().transfersFilter().setState(TransfersFilter::all);
        core().settings().updateShowJobStateLog(true);
        m_view->selectTab(0);
    }

    // Runs after a failed test too. It lifts the bandwidth limit that cancelRealJob() sets, which
    // would slow later copies, and closes dialogs that a test left open when it stopped halfway.
    void cleanup()
    {
        checkNoPasswordLogged();
        RcloneServer::shared().call(QStringLiteral("core/bwlimit"), {{QStringLiteral("rate"), QStringLiteral("off")}});
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (auto* dialog = qobject_cast<QDialog*>(widget))
                dialog->close();
        }
    }

    // The view goes first because it was built on the context. The job monitor is then disposed of
    // and awaited while the context that owns it still exists.
    void cleanupTestCase()
    {
        m_view.reset();
        awaitTask(core().jobStatus().dispose());
        m_context.reset();
    }

    // The terminal's shell, and rclone's command list, start when its tab is first shown, not
    // with the panel.
    void terminalStartsWhenItsTabIsFirstShown()
    {
        // This has to stay ahead of any test that selects tab 1. The view is shared, so once the
        // terminal has started, the checks for "not started yet" can no longer hold.
        InfoViewShellTab* terminal = m_view->shellTab();
        QSignalSpy started(terminal, &InfoViewShellTab::started);
        // Gives a start that was merely queued the chance to run. Without these turns the two
        // checks below would pass even if the terminal started along with the panel.
        for (int turn = 0; turn < 20; ++turn)
            QCoreApplication::processEvents();
        QVERIFY(!terminal->pty());
        QCOMPARE(started.size(), 0);
        m_view->selectTab(1);
        // wait() counts only signals that arrive after it is called, so this also expects the
        // start to be reported after selectTab() has returned.
        QVERIFY(started.wait(20000));
        QVERIFY(terminal->pty() && terminal->pty()->isRunning());
    }

    // Tabs in their order, the Log tab only with its setting, and the selection kept by
    // position when Log comes and goes.
    void tabsFollowTheLogSetting()
    {
        const QStringList all{"Transferring", "Terminal", "Log", "Features"};
        QCOMPARE(m_view->visibleTabLabels(), all);
        QCOMPARE(int(m_view->findChildren<CustomTabItem*>().size()), 4);
        QVERIFY(m_view->shellTab()->isVisibleTo(m_view.get()) == false);

        const int before = usageEventCount(core().usage(), "click_jobs_tab", "features");
        // Selecting the tab that is already selected still counts as a tap, so two calls add two
        // events. The count is polled because an event may be recorded a little later.
        m_view->selectTab(3);
        m_view->selectTab(3);
        QTRY_COMPARE(usageEventCount(core().usage(), "click_jobs_tab", "features"), before + 2);
        // With four tabs the valid positions are 0 to 3. Both 4 and -1 are ignored, and the
        // selection stays at 3.
        m_view->selectTab(4);
        m_view->selectTab(-1);
        QCOMPARE(m_view->effectiveSelection(), 3);
        QVERIFY(m_view->featuresTab()->isVisible());

        core().settings().updateShowJobStateLog(false);
        QCOMPARE(m_view->visibleTabLabels(), (QStringList{"Transferring", "Terminal", "Features"}));
        // findChildren() still finds an item that has left the bar but is not deleted yet, so the
        // count is polled.
        QTRY_COMPARE(int(m_view->findChildren<CustomTabItem*>().size()), 3);
        // Position 3 no longer exists with three tabs, so the selection in effect falls back to
        // the last one, 2, which is now Features.
        QCOMPARE(m_view->effectiveSelection(), 2);
        QVERIFY(m_view->featuresTab()->isVisible());
        QVERIFY(!m_view->logTab()->isVisible());
        // A tap beyond the visible tabs records nothing.
        const int logTaps = usageEventCount(core().usage(), "click_jobs_tab", "log");
        m_view->selectTab(3);
        // An event may be recorded with a delay, so an unchanged count means something only after
        // the event loop has run for a while.
        QTest::qWait(50);
        QCOMPARE(usageEventCount(core().usage(), "click_jobs_tab", "log"), logTaps);

        // Log selected, then hidden: Features takes its position; shown again, Log is back.
        core().settings().updateShowJobStateLog(true);
        // Position 2 is Log with four tabs and Features with three. The selected position is not
        // rewritten when Log disappears, which is why Log is the selected tab again once it
        // returns.
        m_view->selectTab(2);
        QVERIFY(m_view->logTab()->isVisible());
        core().settings().updateShowJobStateLog(false);
        QVERIFY(m_view->featuresTab()->isVisible());
        core().settings().updateShowJobStateLog(true);
        QVERIFY(m_view->logTab()->isVisible());
    }

    void tabItemWidth_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("tabs");
        QTest::addColumn<int>("itemWidth");
        QTest::newRow("wide") << 1500 << 4 << 200;
        QTest::newRow("1000") << 1000 << 4 << 102;
        QTest::newRow("700") << 700 << 4 << 50;
        // Eight items of 171 take 1368 and fit in 1400, while eight of the full 200 would need
        // 1600.
        QTest::newRow("capped by the count") << 1400 << 8 << 171;
    }
    void tabItemWidth()
    {
        QFETCH(int, width);
        QFETCH(int, tabs);
        QTEST(InfoView::tabItemWidth(width, tabs), "itemWidth");
    }

    void titlesOnlyAbove800()
    {
        // The limit is exclusive: exactly 800 shows no titles. The last entry brings the view back
        // to the width set in initTestCase(), which later tests expect.
        for (const auto& [width, titles] : {std::pair{1000, true}, std::pair{800, false}, std::pair{1500, true}}) {
            m_view->resize(width, 500);
            QTRY_COMPARE(m_view->width(), width);
            const auto items = m_view->findChildren<CustomTabItem*>();
            for (CustomTabItem* item : items) {
                if (item->isVisibleTo(m_view.get()))
                    QCOMPARE(item->options().showLabel, titles);
            }
        }
    }

    // Header controls exist only while their tab is selected, so the checks ask whether a widget
    // is there, not whether it is visible. After a change of tab the result is polled, because the
    // old controls may go a little later.
    void headerControlsOfEachTab()
    {
        QVERIFY(control("transfersFilterAll") && control("clearCompletedButton"));
        QVERIFY(!control("clearLogsButton"));
        m_view->selectTab(1);
        QTRY_VERIFY(!control("clearCompletedButton"));
        QVERIFY(!control("transfersFilterAll") && !control("clearLogsButton"));
        m_view->selectTab(2);
        QTRY_VERIFY(control("clearLogsButton"));

        QCOMPARE(control("maximizeButton")->toolTip(), QStringLiteral("Maximize"));
        press("maximizeButton");
        // The callback from initTestCase() only counts, so the maximized state is passed to the
        // view by hand below.
        QCOMPARE(m_toggles, 1);
        m_view->setMaximized(true);
        QTRY_COMPARE(control("maximizeButton")->toolTip(), QStringLiteral("Restore"));
        // init() does not reset this state, so the test puts it back itself.
        m_view->setMaximized(false);
    }

    // A real copy shows as a group row that ends as "Success"; the filters hide and show it,
    // expanding shows its file, a double click opens source and destination, and clearing
    // completed jobs empties the table and the stored groups.
    void realJobThroughTheTable()
    {
        auto& rclone = RcloneServer::shared();
        rclone.writeFile("left", "one/a.txt", QByteArray(1000, 'a'));
        const qint64 id = startCopy("left:one", "right:one");
        QVERIFY(id > 0);
        // The job already exists in rclone, but the panel knows nothing of it until it is handed
        // to the job monitor.
        QVERIFY(transfersEmpty()->isVisible());
        monitor(core().jobStatus(), id, "left:one", "right:one");
        QTRY_VERIFY_WITH_TIMEOUT(statusOf(int(id)) == QStringLiteral("Success"), 15000);
        QVERIFY(table()->isVisible());
        // The end of the job publishes its folder a moment after its status shows, and applies
        // the filter then: the group is collapsed. (An earlier publish may have collapsed it
        // already, so the collapse alone does not say the end's publish has come.)
        QTRY_VERIFY_WITH_TIMEOUT(std::ranges::any_of(core().jobStatus().state(),
                                                     [](const JobStatusItem& item) { return item.path == "right:one"; }),
                                 15000);
        const JobGroupInfoPtr group = core().jobGroups().getJobGroupInfoNoWait(QStringLiteral("job/%1").arg(id));
        QVERIFY(!group->expanded());
        QCOMPARE(model()->rowCount(), 1);
        QCOMPARE(model()->data(model()->index(0, JobTransferModel::Percentage)).toString(), QStringLiteral("100%"));

        // The click has to land on the arrow inside the cell, so the cell is cut down to the
        // button's rectangle.
        clickCell(table(), 0, JobTransferModel::Expand, &TransferCellDelegate::buttonRect);
        // The file's row comes with the job's transferred list, which may still be on its way.
        QTRY_COMPARE_WITH_TIMEOUT(model()->rowCount(), 2, 30000);
        QVERIFY(model()->rowAt(1).isChild);
        QCOMPARE(model()->rowAt(1).name, QStringLiteral("a.txt"));

        // Filters take effect within the click, so the row counts are compared without waiting.
        press("transfersFilterRunning");
        QCOMPARE(core().transfersFilter().state(), TransfersFilter::running);
        QCOMPARE(model()->rowCount(), 0);
        // A filter that hides every group leaves an empty table in view. The "empty" page is for
        // when there are no groups at all.
        QVERIFY(table()->isVisible());
        // Hidden groups keep their expanded flag.
        QVERIFY(group->expanded());
        press("transfersFilterFailedOrCanceled");
        QCOMPARE(model()->rowCount(), 0);
        press("transfersFilterSuccess");
        // One row and not two: the group was expanded before, but the filter that brings it back
        // also collapses it.
        QCOMPARE(model()->rowCount(), 1);
        press("transfersFilterAll");
        QCOMPARE(model()->rowCount(), 1);
        // The arrow works straight after the filter collapsed the group, while the rows of
        // the group are still to be built again.
        clickCell(table(), 0, JobTransferModel::Expand, &TransferCellDelegate::buttonRect);
        QTRY_COMPARE(model()->rowCount(), 2);
        clickCell(table(), 0, JobTransferModel::Expand, &TransferCellDelegate::buttonRect);
        QTRY_COMPARE(model()->rowCount(), 1);

        const QPoint source = table()->visualRect(model()->index(0, JobTransferModel::Source)).center();
        QTest::mouseClick(table()->viewport(), Qt::LeftButton, {}, source);
        QTest::mouseDClick(table()->viewport(), Qt::LeftButton, {}, source);
        // Exactly one pair is expected: the plain click before it opens nothing, and the double
        // click opens source and destination together, once.
        QCOMPARE(m_opened, (QList<QPair<QString, QString>>{{"left:one", "right:one"}}));

        // The group is written to the database in the background. Its record must be seen first,
        // or the final count of 0 would hold even if clearing removed nothing.
        QTRY_COMPARE_WITH_TIMEOUT(int(awaitTask(DbJobGroupInfo::getAll()).size()), 1, 10000);
        press("clearCompletedButton");
        QTRY_VERIFY(transfersEmpty()->isVisible());
        QTRY_COMPARE(int(awaitTask(DbJobGroupInfo::getAll()).size()), 0);
    }

    // A slowed copy is cancelled through the dialog and ends as "Canceled"; its chip opens
    // the error sheet, whose text can be copied.
    void cancelRealJob()
    {
        auto& rclone = RcloneServer::shared();
        rclone.writeFile("left", "big/slow.bin", QByteArray(2 * 1024 * 1024, 's'));
        // At 100 KiB per second the 2 MiB file needs about 20 seconds, which keeps the job running
        // while the dialog is opened twice. The limit is set before the copy starts, and cleanup()
        // lifts it.
        rclone.call(QStringLiteral("core/bwlimit"), {{QStringLiteral("rate"), QStringLiteral("100k")}});
        const qint64 id = startCopy("left:big", "right:big");
        QVERIFY(id > 0);
        monitor(core().jobStatus(), id, "left:big", "right:big");
        QTRY_VERIFY_WITH_TIMEOUT(groupRow(int(id)) >= 0, 10000);
        const int row = groupRow(int(id));
        QCOMPARE(model()->data(model()->index(row, JobTransferModel::Cancel), Qt::ToolTipRole).toString(),
                 QStringLiteral("Cancel"));

        clickCell(table(), row, JobTransferModel::Cancel, &TransferCellDelegate::buttonRect);
        // The dialog is looked up straight after the click, so it has to open without blocking the
        // click handler.
        QWidget* dialog = topLevel("transferCancellationDialog");
        QVERIFY(dialog);
        // "Cancel" closes the dialog and leaves the job alone.
        dialog->findChild<QAbstractButton*>(QStringLiteral("cancellationDialogCancel"))->click();
        QTRY_VERIFY(!topLevel("transferCancellationDialog"));
        QVERIFY(!core().jobGroups().getJobGroupInfoNoWait(QStringLiteral("job/%1").arg(id))->isCancelJob());

        // The row is looked up again because the table may have been rebuilt since the first
        // click.
        clickCell(table(), groupRow(int(id)), JobTransferModel::Cancel, &TransferCellDelegate::buttonRect);
        dialog = topLevel("transferCancellationDialog");
        QVERIFY(dialog);
        dialog->findChild<QAbstractButton*>(QStringLiteral("cancellationDialogProceed"))->click();
        QTRY_VERIFY(!topLevel("transferCancellationDialog"));
        QTRY_COMPARE_WITH_TIMEOUT(statusOf(int(id)), QStringLiteral("Canceled"), 15000);
        QTRY_VERIFY(core().jobStatus().activeCount() == 0);
        // An ended job can no longer be cancelled, so its Cancel cell has no tooltip where it read
        // "Cancel" before.
        QVERIFY(model()->data(model()->index(groupRow(int(id)), JobTransferModel::Cancel), Qt::ToolTipRole).isNull());

        clickCell(table(), groupRow(int(id)), JobTransferModel::Status, &TransferCellDelegate::statusChipRect);
        QWidget* sheet = topLevel("transferErrorSheet");
        QVERIFY(sheet);
        QCOMPARE(sheet->findChild<QLabel*>("errorSheetMessage")->text(), QStringLiteral("Message: Canceled"));
        QCOMPARE(sheet->findChild<QLabel*>("errorSheetFile")->text(), QStringLiteral("File: left:big"));
        sheet->findChild<QPushButton*>("errorSheetCopy")->click();
        QCOMPARE(QApplication::clipboard()->text(),
                 QStringLiteral("Message: Canceled\nDetails: Stopped by user.\nFile: left:big\n"));
        // Copying also closes the sheet, and a snack bar on the main window confirms it.
        QTRY_VERIFY(!topLevel("transferErrorSheet"));
        QVERIFY(m_view->window()->findChild<QLabel*>("snackBar"));
    }

    // rclone refuses the stop: the mark is taken back, and the job that then fails shows
    // as failed, not as canceled.
    void refusedCancelIsNotShownAsCanceled()
    {
        StubHttpServer stub;
        QVERIFY(stub.listen());
        stub.setReply("/job/stop", StubReply::json(R"({"error": "job not found"})", 500));
        // An invented id that only the stub and the stored group know. No monitor follows this
        // job, so the test has to report its end itself.
        const int id = 4242;
        const JobGroupInfoPtr group = showGroupOn(stub, id);
        QVERIFY(group);

        clickCell(table(), groupRow(id), JobTransferModel::Cancel, &TransferCellDelegate::buttonRect);
        QWidget* dialog = topLevel("transferCancellationDialog");
        QVERIFY(dialog);
        // The stub has already been asked for the transfers while the group was being shown. The
        // count taken here makes entry `before` the first request after Proceed.
        const int before = stub.requestCount();
        dialog->findChild<QAbstractButton*>(QStringLiteral("cancellationDialogProceed"))->click();
        QVERIFY(stub.waitForRequests(before + 1));
        QCOMPARE(stub.requests().at(before).path, QByteArray("/job/stop"));
        // Compared byte for byte, so the order of the keys counts as well as their values.
        QCOMPARE(stub.requests().at(before).body, QByteArray(R"({"jobid":4242,"_group":"nimbara/look"})"));
        // The mark goes only once the refusal has come back, so it is polled.
        QTRY_VERIFY(!group->isCancelJob());

        // Plays the end of the job by hand. The transfers are then fetched again so that the table
        // shows the new status.
        group->markFinished(JobStatus({.id = id, .finished = true, .success = false, .error = QStringLiteral("boom")}));
        awaitTask(core().coreTransferred().coreTransferred(id));
        QTRY_COMPARE(statusOf(id), QStringLiteral("Failed"));
    }

    // Before rclone has counted anything, a row's file count reads 0.
    void uncountedFilesReadZero()
    {
        // Only the id and the type are set, so the counts keep their defaults. The row goes
        // straight into the model, with no job or group behind it.
        TransferJob row;
        row.jobId = 4444;
        row.jobType = QStringLiteral("Copy");
        model()->setRows({row});
        const QString progress = model()->data(model()->index(0, JobTransferModel::Progress)).toString();
        QVERIFY2(progress.endsWith(QStringLiteral("\nFiles ~0")), qPrintable(progress));
    }

    // A job that ends while the question is open closes it, and a Proceed that comes after
    // the end (in the same turn of the event loop) leaves the ended group as it ended.
    void cancelAfterTheEndChangesNothing()
    {
        StubHttpServer stub;
        QVERIFY(stub.listen());
        const int id = 4343;
        const JobGroupInfoPtr group = showGroupOn(stub, id);
        QVERIFY(group);

        clickCell(table(), groupRow(id), JobTransferModel::Cancel, &TransferCellDelegate::buttonRect);
        QVERIFY(topLevel("transferCancellationDialog"));
        group->markFinished(JobStatus({.id = id, .finished = true, .success = false, .error = QStringLiteral("boom")}));
        QTRY_VERIFY(!topLevel("transferCancellationDialog"));

        const int before = stub.requestCount();
        // The dialog is gone by now, so the late Proceed is played by calling the cancel directly.
        // It must see that the group has ended: no cancel mark is set and nothing is sent to
        // rclone.
        awaitTask(m_view->transfersTab()->view()->cancelTransfer(id));
        QVERIFY(!group->isCancelJob());
        QCOMPARE(stub.requestCount(), before);  // no stop request
        awaitTask(core().coreTransferred().coreTransferred(id));
        QTRY_COMPARE(statusOf(id), QStringLiteral("Failed"));
    }

    void callLogTable()
    {
        m_view->selectTab(2);
        auto* empty = m_view->findChild<QLabel*>("logsEmpty");
        // init() does not clear the call log itself, so this needs the earlier tests to have left
        // it empty.
        QVERIFY(empty->isVisible());
        QCOMPARE(empty->text(), QStringLiteral("No logs"));

        // One-digit parts and 12 milliseconds show whether the time column pads with zeros:
        // 2024-03-05 07:08:09.012.
        const QDateTime time(QDate(2024, 3, 5), QTime(7, 8, 9, 12));
        // One entry for each outcome, a second apart, so that the order by time is certain and
        // each form of the message appears once.
        core().callLog().addLog({time, "ERROR", "getVersion", OperationStatus::exception, "connection refused"});
        core().callLog().addLog({time.addSecs(1), "INFO", "copyFile", OperationStatus::success, QString(200, 'd')});
        core().callLog().addLog({time.addSecs(2), "ERROR", "deleteFile", OperationStatus::failed, "status 500"});
        QTableView* log = m_view->logTab()->table();
        QVERIFY(log->isVisible());
        const ApiCallLogModel* logModel = m_view->logTab()->model();
        QCOMPARE(logModel->rowCount(), 3);
        auto cell = [logModel](int row, int column, int role = Qt::DisplayRole) {
            return logModel->data(logModel->index(row, column), role).toString();
        };
        // Newest first.
        QCOMPARE(cell(0, ApiCallLogModel::JobType), QStringLiteral("deleteFile"));
        QCOMPARE(cell(0, ApiCallLogModel::Message), QStringLiteral("Failed to complete deleteFile request."));
        QCOMPARE(cell(1, ApiCallLogModel::Message), QStringLiteral("copyFile request completed successfully."));
        QCOMPARE(cell(2, ApiCallLogModel::Message), QStringLiteral("Error during getVersion request."));
        // The digits in the format are literal text, because the entry is known to carry 12
        // milliseconds.
        QCOMPARE(cell(2, ApiCallLogModel::Time), time.toString("yyyy-MM-dd HH:mm:ss.012"));
        QCOMPARE(cell(2, ApiCallLogModel::EventType), QStringLiteral("ERROR"));
        // The tooltip must hold all 200 characters of the details.
        QCOMPARE(cell(1, ApiCallLogModel::Details, Qt::ToolTipRole), QString(200, 'd'));

        // The cells are read from the log tab's own model, so this holds only if sorting reorders
        // that model itself and not a proxy on top of it.
        log->sortByColumn(ApiCallLogModel::Time, Qt::AscendingOrder);
        QCOMPARE(cell(0, ApiCallLogModel::JobType), QStringLiteral("getVersion"));
        log->sortByColumn(ApiCallLogModel::JobType, Qt::AscendingOrder);
        QCOMPARE(cell(0, ApiCallLogModel::JobType), QStringLiteral("deleteFile"));

        press("clearLogsButton");
        QVERIFY(core().callLog().state().isEmpty());
        QVERIFY(empty->isVisible());
    }

    // With no forum address the tab shows its error and asks no one.
    void featuresWithoutAddress()
    {
        // Confirms the starting point: the temporary preferences hold no forum address.
        QCOMPARE(core().settings().state().forumUrl, QString());
        InfoViewFeaturesTab* tab = m_view->featuresTab();
        QTRY_VERIFY(!tab->isLoading());
        QCOMPARE(tab->errorText(), QStringLiteral("ForumDataException: No forum address is set."));
        m_view->selectTab(3);
        QVERIFY(tab->findChild<QLabel*>("featuresError")->isVisible());
        QVERIFY(tab->findChild<QPushButton*>("featuresRetry")->isVisible());
    }

    // The list from the forum: the pinned notice dropped, most voted first, bodies read for
    // the rows in view only (an unreadable body falls back to the excerpt), all as plain
    // text; a failed load shows its error and Retry loads again.
    void featuresFromTheForum()
    {
        StubHttpServer forum;
        QVERIFY(forum.listen());
        // The list fails at first. Every address without a reply of its own gets the default, a
        // readable post body, and only topic 30 answers with something that is not JSON.
        forum.setReply("/c/feature/5.json", StubReply::json("{}", 500));
        forum.setDefaultReply(StubReply::json(R"({"post_stream": {"posts": [{"post_number": 1, "cooked": "<p>A &lt;b&gt; <i>body</i></p>"}]}})"));
        forum.setReply("/t/30.json", StubReply::json("garbage"));

        // A separate tab with its own address source, so the panel's tab keeps having no address.
        // The lambda refers to `forum`, which is declared first and therefore outlives the tab.
        InfoViewFeaturesTab tab(nullptr, [&forum] { return forum.url(); });
        // Kept low so that only the first few of the 30 rows are in view. The check that topic 1
        // is never asked for depends on it.
        tab.resize(600, 200);
        tab.show();
        QVERIFY(QTest::qWaitForWindowExposed(&tab));
        QTRY_VERIFY(!tab.isLoading());
        QCOMPARE(tab.errorText(), QStringLiteral("ForumDataException: Failed to load feature topics (status 500)."));

        forum.setReply("/c/feature/5.json", StubReply::json(topicsJson(30)));
        tab.findChild<QPushButton*>("featuresRetry")->click();
        // Right after the click the tab may not be loading yet, so the size is part of the
        // condition. The forum sends 31 topics, and 30 remain without the notice.
        QTRY_VERIFY(!tab.isLoading() && tab.features().size() == 30);
        QVERIFY(tab.errorText().isEmpty());
        QCOMPARE(tab.features().first().id, 30);
        QCOMPARE(tab.features().last().id, 1);
        // posts_count is 3 and includes the opening post, which leaves 2 replies.
        QCOMPARE(tab.features().first().replies, 2);
        QCOMPARE(tab.features().first().url, forum.url() + QStringLiteral("t/feature-30/30"));

        // Topic 30 answers garbage: its excerpt stands in; 29 gets its body.
        QTRY_VERIFY(tab.features().at(0).bodyLoaded && tab.features().at(1).bodyLoaded);
        // A body that cannot be read still counts as loaded, so the topic is not asked for again.
        // The single request for it is checked at the end.
        QCOMPARE(tab.features().at(0).body, QStringLiteral("Excerpt 30"));
        QCOMPARE(tab.features().at(1).body, QStringLiteral("A &lt;b&gt; body"));
        auto* row = tab.findChild<QWidget*>("featureRow29");
        auto* body = row->findChild<QLabel*>("featureBody");
        // As plain text the label shows characters from the forum as they are and does not
        // interpret them as markup.
        QCOMPARE(body->textFormat(), Qt::PlainText);
        QCOMPARE(body->text(), QStringLiteral("A &lt;b&gt; body"));
        QCOMPARE(row->findChild<QLabel*>("featureTitle")->textFormat(), Qt::PlainText);

        // Leaves time for stray requests to arrive before the record is read. Otherwise the checks
        // for missing requests could pass too early.
        QTest::qWait(100);
        QStringList asked;
        for (const RecordedRequest& request : forum.requests())
            asked.append(QString::fromLatin1(request.path));
        // Topic 1 is the last row and out of view, and 900 is the notice that was dropped.
        QVERIFY(!asked.contains(QStringLiteral("/t/1.json")));
        QVERIFY(!asked.contains(QStringLiteral("/t/900.json")));
        QCOMPARE(int(asked.count(QStringLiteral("/t/30.json"))), 1);
    }
};

// The class uses Q_OBJECT in a source file, so its moc output has to be included here, after the
// class.
NIMBARA_TEST_MAIN(TestInfoView)
#include "tst_infoview.moc"
