// The job history window over a real SQLite file: one tab per job with the chosen tab shown,
// the date presets counted from an injected clock on the day after summer time starts in
// Europe/Berlin (the whole binary runs in that zone), picked dates, the table's texts and error
// details, deleting a run and deleting all runs of the shown job (answered yes, no, or by a
// click outside), and the layout at 1024 x 768 in English and German. The table's model on
// its own: the order of a header click by each column, and a sort that keeps the selected run
// and gives way to newer rows and newer sorts.
#include "awaittask.h"
#include "dialogs.h"
#include "logsearch.h"
#include "temppreferences.h"

#include "db/database.h"
#include "db/history.h"
#include "db/job.h"
#include "jobs/jobhistorydialog.h"
#include "jobs/jobhistorymodel.h"
#include "jobs/jobhistorytabcontent.h"
#include "kit/customfilledbutton.h"
#include "kit/customtabitem.h"
#include "kit/datepickerfield.h"
#include "l10n/applocalizations.h"
#include "l10n/localization.h"
#include "settings/preferences.h"
#include "shell/appcontext.h"
#include "testmain.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCalendarWidget>
#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

#include <ctime>
#include <memory>

// Lets Qt Test carry a UILanguage in its table of test data; layoutFitsTheScreen_data has a column
// of this type.
Q_DECLARE_METATYPE(UILanguage)

namespace {

// 30 minutes into the day after the 23-hour day on which summer time starts.
const QDateTime kNow(QDate(2026, 3, 30), QTime(0, 30));

// Stores a job and returns it with the id of its new row. The runs refer to their job by this id,
// so a test needs the returned copy and not one built by hand.
Job storedJob(const QString& title, qint64 type, const QString& dstRemote, const QString& dstPath)
{
    Job job;
    job.title = title;
    job.type = type;
    job.srcRemote = QStringLiteral("local");
    job.srcPath = QStringLiteral("/data");
    job.dstRemote = dstRemote;
    job.dstPath = dstPath;
    job.isChildJob = QStringLiteral("false");
    job.id = awaitTask(Job::insert(job));
    return job;
}

// Stores one run of a job and returns its id. The figures are fixed: 5242880 bytes in 5 seconds, 3
// files, execution type 0. tableTextsAndErrorDetails compares the texts made from them, so a
// change here changes what that test must expect.
qint64 storeRun(qint64 jobId, const QDateTime& start, const QString& status = QStringLiteral("completed"),
                const QString& failure = {})
{
    History run;
    run.jobId = jobId;
    // The time is written as local time without a zone, so its meaning depends on the TZ that
    // initTestCase sets.
    run.startTime = start.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
    run.status = status;
    run.elapsedTime = qint64(5);
    run.numBytes = qint64(5242880);
    run.numFiles = qint64(3);
    run.executionType = qint64(0);
    // Without a failure text the field stays unset, which is not the same as an empty text.
    if (!failure.isEmpty())
        run.failureDetails = failure;
    return awaitTask(History::insert(run));
}

// Reads the start times from the database and not from a table on screen, so the delete tests see
// what is really left in storage.
QStringList storedStarts(qint64 jobId)
{
    QStringList starts;
    for (const History& run : awaitTask(History::getHistoryOfJob(jobId)))
        starts.append(run.startTime.value());
    // Sorting makes the comparison independent of the database's order. The stored form has a
    // fixed width, so text order is also time order.
    starts.sort();
    return starts;
}

// True when no tab is reading any more. Opening the dialog and changing its range start reads that
// finish later, so the tests poll this before they look at rows.
bool settled(JobHistoryDialog* dialog)
{
    for (JobHistoryTabContent* tab : dialog->tabContents()) {
        if (tab->isReading())
            return false;
    }
    return true;
}

// Collects the start times as the table shows them. A stored "2026-03-29T12:00:00.000" is shown as
// "2026-03-29 12:00:00", so this list cannot be compared with storedStarts directly.
QStringList shownStarts(JobHistoryTabContent* tab)
{
    QStringList starts;
    for (int row = 0; row < tab->model()->rowCount(); ++row)
        starts.append(tab->model()->text(row, JobHistoryModel::startTime));
    starts.sort();
    return starts;
}

// Sends a real mouse click to the middle of a cell. The rectangle is in viewport coordinates, so
// the click goes to the viewport and the cell has to be scrolled into sight.
void clickCell(QTableView* table, int row, int column)
{
    const QRect cell = table->visualRect(table->model()->index(row, column));
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, cell.center());
}

// A stored run as the database hands it back.
QVariantMap storedRun(qint64 id, const QVariantMap& values)
{
    QVariantMap row{{"id", id}, {"jobId", 1}, {"startTime", "2026-03-07T09:05:03"}, {"status", "completed"}};
    // A given value replaces the default of the same key. A null value is inserted too, which is
    // how a test asks for a run without a status, for instance.
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        row.insert(it.key(), it.value());
    return row;
}

// Builds the runs with History::fromMap from maps like the database's, so nulls and values of the
// wrong type go through the conversion as well.
QList<History> runsOf(const QVariantList& stored)
{
    QList<History> runs;
    for (const QVariant& row : stored)
        runs.append(History::fromMap(row.toMap()));
    return runs;
}

// Lists the run ids in the order of the rows, so a sort can be checked without reading cell texts.
// The runs must have an id.
QList<qint64> shownIds(const JobHistoryModel& model)
{
    QList<qint64> ids;
    for (int row = 0; row < model.rowCount(); ++row)
        ids.append(model.run(row).id.value());
    return ids;
}

// Finds a button by object name and clicks it with the mouse. The check leaves this helper before
// a null button is clicked, but the calling test runs on with the failure recorded.
void clickButton(QWidget* parent, const QString& name)
{
    auto* button = parent->findChild<QAbstractButton*>(name);
    QVERIFY2(button, qPrintable(name));
    QTest::mouseClick(button, Qt::LeftButton);
}

} // namespace

// Each test gets its own database with three stored jobs and no runs, and adds the runs it needs
// before it opens the dialog. The dialog reads in the background and may delete itself, so the
// tests wait for settled() and hold the dialog in a QPointer.
class TestJobHistoryDialog : public QObject {
    Q_OBJECT

private:
    // The TZ value found at the start, put back when the tests are done.
    QByteArray m_previousZone;
    std::unique_ptr<TempPreferences> m_preferences;
    std::unique_ptr<QTemporaryDir> m_dbDir;
    std::unique_ptr<AppContext> m_context;
    std::unique_ptr<QWidget> m_window;
    // The three jobs become tabs 0, 1 and 2 in this order. Their destinations differ because the
    // tabs are labelled by destination.
    Job m_parent;
    Job m_child;
    Job m_second;

    // Opens the history of the three jobs with a clock that stands at kNow, so "today" and the
    // other presets do not depend on the day the tests run.
    JobHistoryDialog* open(int initialTab)
    {
        JobHistoryDialog* dialog = JobHistoryDialog::showDialog(*m_context, m_window.get(), {m_parent, m_child, m_second},
                                                                initialTab, [] { return kNow; });
        return dialog;
    }

private Q_SLOTS:
    // Sets the zone for the whole process; tzset makes the C library read the changed variable.
    void initTestCase()
    {
        m_previousZone = qgetenv("TZ");
        qputenv("TZ", "Europe/Berlin");
        tzset();
        // Shows that the zone took effect: the clock jumps from 2:00 to 3:00 on 29 March 2026, so
        // that day has 23 hours. In a zone without the jump it would have 24, and the range tests
        // would lose their point.
        QCOMPARE(QDateTime(QDate(2026, 3, 29), QTime(0, 0)).secsTo(QDateTime(QDate(2026, 3, 30), QTime(0, 0))),
                 23 * 3600);
    }

    void cleanupTestCase()
    {
        // qgetenv gives an empty value both for an unset and for an empty variable; either way the
        // variable ends up unset.
        if (m_previousZone.isEmpty())
            qunsetenv("TZ");
        else
            qputenv("TZ", m_previousZone);
        tzset();
    }

    // The order matters: the database folder is set before the context is built, and the jobs are
    // inserted once the context exists.
    void init()
    {
        m_preferences = std::make_unique<TempPreferences>();
        m_dbDir = std::make_unique<QTemporaryDir>();
        Preferences::store().setValue(Database::folderSettingKey(), m_dbDir->path());
        m_context = std::make_unique<AppContext>(
            CoreContext::Options{.loadStoredJobGroups = false, .sessionBusNotifications = false});
        // The tests compare English texts literally, so the language is fixed and not taken from
        // the system.
        m_context->core().localization().apply(UILanguage::english);
        m_window = std::make_unique<QWidget>();
        m_window->resize(1024, 768);
        m_window->show();
        // Waits until the window is really on the screen, as some tests click on it to close a
        // dialog.
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));

        m_parent = storedJob(QStringLiteral("Nightly photos"), 7, QStringLiteral("backup"), QStringLiteral("photos"));
        m_child = storedJob(QStringLiteral("Nightly photos (2)"), 9, QStringLiteral("nas"), QStringLiteral("archive/photos"));
        m_second = storedJob(QStringLiteral("Nightly photos (3)"), 8, QStringLiteral("usb"), QStringLiteral("photos"));
    }

    // Dialogs go first, then the window, then the context, and the database folder after the
    // context that uses it.
    void cleanup()
    {
        closeAllDialogs();
        m_window.reset();
        // Two tests switch to German. The language is put back while the context that owns the
        // localization still exists.
        m_context->core().localization().apply(UILanguage::english);
        m_context.reset();
        m_dbDir.reset();
        m_preferences.reset();
    }

    // The three jobs get one, two and no runs, so a table filled with another job's runs would
    // show by its row count.
    void tabsPerJobWithTheChosenTabShown()
    {
        storeRun(m_parent.id.value(), kNow.addDays(-1));
        storeRun(m_child.id.value(), kNow.addDays(-1));
        storeRun(m_child.id.value(), kNow.addDays(-2));
        QPointer<JobHistoryDialog> dialog = open(1);
        QTRY_VERIFY(settled(dialog));

        // Opened from the child's row: its tab first, the title still the parent's.
        QCOMPARE(dialog->titleWidget()->findChild<QLabel*>(QStringLiteral("dialogTitle"))->text(),
                 QStringLiteral("History of Nightly photos"));
        QCOMPARE(dialog->selectedTabIndex(), 1);
        auto* tables = dialog->findChild<QStackedWidget*>(QStringLiteral("historyTables"));
        QCOMPARE(tables->currentWidget(), dialog->tabContents().at(1));
        QList<CustomTabItem*> tabs = dialog->findChildren<CustomTabItem*>(QStringLiteral("historyTab"));
        QCOMPARE(tabs.size(), 3);
        QStringList labels;
        for (CustomTabItem* tab : tabs) {
            labels.append(tab->options().label);
            // Checks both sides: the tab with index 1 is marked as selected and the other two are
            // not.
            QCOMPARE(tab->options().isSelected, tab->options().index == 1);
        }
        // The labels are the destinations as remote:path, not the titles of the jobs.
        QCOMPARE(labels, (QStringList{"backup:photos", "nas:archive/photos", "usb:photos"}));
        QCOMPARE(dialog->tabContents().at(0)->model()->rowCount(), 1);
        QCOMPARE(dialog->tabContents().at(1)->model()->rowCount(), 2);
        QCOMPARE(dialog->tabContents().at(2)->model()->rowCount(), 0);

        // A tap shows another tab; every table stays built.
        QTest::mouseClick(tabs.at(2), Qt::LeftButton);
        QCOMPARE(dialog->selectedTabIndex(), 2);
        QCOMPARE(tables->currentWidget(), dialog->tabContents().at(2));
        // Switching tabs only changes which page of the stack is shown; no table is added or
        // removed.
        QCOMPARE(tables->count(), 3);

        // A change of language reaches the open window.
        m_context->core().localization().apply(UILanguage::german);
        QCOMPARE(dialog->titleWidget()->findChild<QLabel*>(QStringLiteral("dialogTitle"))->text(),
                 QStringLiteral("Verlauf von Nightly photos"));
        QCOMPARE(dialog->findChild<QAbstractButton*>(QStringLiteral("yesterdayButton"))->text(),
                 AppLocalizations::of().yesterday());
        QCOMPARE(dialog->tabContents().at(1)->model()->headerData(JobHistoryModel::startTime, Qt::Horizontal),
                 QVariant(QStringLiteral("Startzeit")));
        QCOMPARE(dialog->tabContents().at(1)->model()->text(0, JobHistoryModel::executionType),
                 QStringLiteral("Manuell"));

        // The close icon closes it.
        clickButton(dialog->titleWidget(), QStringLiteral("historyCloseIcon"));
        QTRY_VERIFY(!dialog);
    }

    // The window closed and the application ended while its first reads opened the
    // database: the reads come back with the database's error and touch nothing of the window
    // (the sanitizer build sees any touch).
    void readsEndedWithTheAppTouchNothing()
    {
        // A fresh context: nothing opened the database yet.
        m_context.reset();
        // With a new context nothing has opened the database yet, so the reads started by the
        // dialog have to open it first and are still under way when the dialog is deleted.
        m_context = std::make_unique<AppContext>(
            CoreContext::Options{.loadStoredJobGroups = false, .sessionBusNotifications = false});
        QPointer<JobHistoryDialog> dialog = open(0);
        // Deleted directly and not closed, so the window is gone on this line, before the event
        // loop can deliver a result of the reads.
        delete dialog.data();
        m_context.reset();
        // The log entry proves that the reads came back with an error. Without this wait the test
        // could pass before they ended.
        QTRY_VERIFY(logContains(QStringLiteral("Reading the history of job ")));
        // cleanup() uses the context without asking whether there is one, so the test has to leave
        // one behind.
        m_context = std::make_unique<AppContext>(
            CoreContext::Options{.loadStoredJobGroups = false, .sessionBusNotifications = false});
    }

    // Goes through the presets from the narrowest to the widest and then picks dates by hand. The
    // clock stands at 00:30 on 30 March, and the ranges count calendar days, not spans of 24
    // hours.
    void presetsAndPickedDatesFollowTheClock()
    {
        const qint64 parent = m_parent.id.value();
        // The first run is the trap: from 23:45 on the 28th to 00:30 on the 30th are 15 minutes,
        // 23 hours and 30 minutes, so 23 hours 45 minutes. Counting 24 hours back from the clock
        // would take it for a run of yesterday.
        const QList<QDateTime> starts{
            QDateTime(QDate(2026, 3, 28), QTime(23, 45)), // two days back, but within 24 hours
            QDateTime(QDate(2026, 3, 29), QTime(12, 0)),  // yesterday
            QDateTime(QDate(2026, 3, 30), QTime(0, 10)),  // today
            QDateTime(QDate(2026, 3, 23), QTime(8, 0)),   // seven days ago
            QDateTime(QDate(2026, 3, 22), QTime(8, 0)),   // eight days ago
            QDateTime(QDate(2026, 2, 28), QTime(8, 0)),   // thirty days ago
            QDateTime(QDate(2026, 2, 27), QTime(8, 0)),   // thirty-one days ago
        };
        for (const QDateTime& start : starts)
            storeRun(parent, start);
        storeRun(m_child.id.value(), QDateTime(QDate(2026, 3, 29), QTime(9, 0)));
        storeRun(m_child.id.value(), QDateTime(QDate(2026, 3, 1), QTime(9, 0)));

        QPointer<JobHistoryDialog> dialog = open(0);
        QTRY_VERIFY(settled(dialog));
        JobHistoryTabContent* table = dialog->tabContents().at(0);
        JobHistoryTabContent* childTable = dialog->tabContents().at(1);
        // Until a range is chosen, the table shows all seven runs.
        QCOMPARE(table->model()->rowCount(), starts.size());

        clickButton(dialog, QStringLiteral("yesterdayButton"));
        QTRY_VERIFY(settled(dialog));
        QCOMPARE(dialog->fromField()->text(), QStringLiteral("3/29/2026"));
        QCOMPARE(dialog->toField()->text(), QStringLiteral("3/29/2026"));
        // Only the run of the 29th is left. The run at 23:45 on the 28th is outside, although it
        // is less than 24 hours old.
        QCOMPARE(shownStarts(table), QStringList{"2026-03-29 12:00:00"});
        // The tab not shown follows the range too.
        QCOMPARE(shownStarts(childTable), QStringList{"2026-03-29 09:00:00"});

        clickButton(dialog, QStringLiteral("todayButton"));
        QTRY_VERIFY(settled(dialog));
        QCOMPARE(shownStarts(table), QStringList{"2026-03-30 00:10:00"});

        // Seven days back from the 30th is the 23rd, and that day counts in full: the runs of 23,
        // 28, 29 and 30 March make 4, and the run of the 22nd falls out.
        clickButton(dialog, QStringLiteral("lastWeekButton"));
        QTRY_VERIFY(settled(dialog));
        QCOMPARE(dialog->fromField()->text(), QStringLiteral("3/23/2026"));
        QCOMPARE(table->model()->rowCount(), 4);

        // Thirty days back from 30 March is 28 February. Of the seven runs only the one of 27
        // February falls out, which leaves 6; both runs of the child are inside.
        clickButton(dialog, QStringLiteral("lastMonthButton"));
        QTRY_VERIFY(settled(dialog));
        QCOMPARE(dialog->fromField()->text(), QStringLiteral("2/28/2026"));
        QCOMPARE(table->model()->rowCount(), 6);
        QCOMPARE(shownStarts(childTable).size(), 2);

        // A picked From date alone (with To still held) applies the span at once; the field
        // shows it without leading zeros.
        QDialog* picker = dialog->fromField()->openPicker();
        auto* calendar = picker->findChild<QCalendarWidget*>(QStringLiteral("datePickerCalendar"));
        // The picker opens on the system's date, neither on the date in the field nor on the
        // injected clock.
        QCOMPARE(calendar->selectedDate(), QDate::currentDate());
        QCOMPARE(calendar->minimumDate(), QDate(2000, 1, 1));
        QCOMPARE(calendar->maximumDate(), QDate(2100, 1, 1));
        calendar->setSelectedDate(QDate(2026, 3, 7));
        clickButton(picker, QStringLiteral("okButton"));
        QCOMPARE(dialog->fromField()->text(), QStringLiteral("3/7/2026"));
        QTRY_VERIFY(settled(dialog));
        QCOMPARE(dialog->dateRange(), DateRange::ofDays(QDate(2026, 3, 7), QDate(2026, 3, 30)));
        // From 7 to 30 March there are the runs of 22, 23, 28, 29 and 30 March, so 5; the two of
        // February are outside.
        QCOMPARE(table->model()->rowCount(), 5);
        // A cancelled pick changes nothing.
        picker = dialog->toField()->openPicker();
        picker->findChild<QCalendarWidget*>()->setSelectedDate(QDate(2026, 1, 1));
        clickButton(picker, QStringLiteral("cancelButton"));
        QCOMPARE(dialog->toField()->text(), QStringLiteral("3/30/2026"));
        // Nothing can be typed into the field, so a date gets there through the picker or a preset
        // and needs no parsing of user text.
        QVERIFY(dialog->fromField()->lineEdit()->isReadOnly());
    }

    // One run lies in 2026 and one in 2025, so a range over 2026 has something to leave out.
    void onlyOneEndKeepsTheTables()
    {
        storeRun(m_parent.id.value(), QDateTime(QDate(2026, 3, 29), QTime(12, 0)));
        storeRun(m_parent.id.value(), QDateTime(QDate(2025, 3, 29), QTime(12, 0)));
        QPointer<JobHistoryDialog> dialog = open(0);
        QTRY_VERIFY(settled(dialog));
        QDialog* picker = dialog->fromField()->openPicker();
        picker->findChild<QCalendarWidget*>()->setSelectedDate(QDate(2026, 1, 1));
        clickButton(picker, QStringLiteral("okButton"));
        QCOMPARE(dialog->fromField()->text(), QStringLiteral("1/1/2026"));
        // With To still empty there is no range yet. The field shows the picked date, but the
        // tables keep showing all runs, the one of 2025 included.
        QVERIFY(dialog->dateRange().isAll());
        QCOMPARE(dialog->tabContents().at(0)->model()->rowCount(), 2);

        // The second date completes the range, and only now is the table filtered: one of the two
        // runs is left.
        picker = dialog->toField()->openPicker();
        picker->findChild<QCalendarWidget*>()->setSelectedDate(QDate(2026, 12, 31));
        clickButton(picker, QStringLiteral("okButton"));
        QCOMPARE(dialog->toField()->text(), QStringLiteral("12/31/2026"));
        QTRY_VERIFY(settled(dialog));
        QCOMPARE(shownStarts(dialog->tabContents().at(0)), QStringList{"2026-03-29 12:00:00"});
    }

    // Two failed runs: one with a failure text of two "item : message" lines, one with a text
    // without any colon. The first one's seconds are set as well, to see them in the Start Time
    // cell.
    void tableTextsAndErrorDetails()
    {
        const qint64 parent = m_parent.id.value();
        storeRun(parent, QDateTime(QDate(2026, 3, 29), QTime(9, 5, 3)), QStringLiteral("error"),
                 QStringLiteral("a.txt : permission denied\nb/c.txt : open: not found"));
        storeRun(parent, QDateTime(QDate(2026, 3, 29), QTime(10, 0)), QStringLiteral("error"),
                 QStringLiteral("something went wrong"));
        QPointer<JobHistoryDialog> dialog = open(0);
        QTRY_VERIFY(settled(dialog));
        JobHistoryTabContent* tab = dialog->tabContents().at(0);
        JobHistoryModel* model = tab->model();
        QCOMPARE(model->rowCount(), 2);

        QStringList headers;
        for (int column = 0; column < model->columnCount(); ++column)
            headers.append(model->headerData(column, Qt::Horizontal).toString());
        QCOMPARE(headers, (QStringList{"Execution Type", "Start Time", "Time Spent", "Status", "Total Size", "Speed",
                                       "Files", "Job Type", "Delete"}));
        // Stops before the Delete column. This relies on remove being the last column, as the list
        // of headers above shows.
        QStringList first;
        for (int column = 0; column < JobHistoryModel::remove; ++column)
            first.append(model->text(0, column));
        // The texts follow from storeRun: 5242880 bytes are 5 times 1024 times 1024, so 5 MB, and
        // over 5 seconds 1 MB/s. Execution type 0 reads "Manual", and the parent's type 7 reads
        // "Sync".
        QCOMPARE(first, (QStringList{"Manual", "2026-03-29 09:05:03", "00:00:05", "error", "5 MB", "1 MB/s", "3",
                                     "Sync"}));
        // The underline marks the status as something to click, which the test does further down.
        QVERIFY(model->data(model->index(0, JobHistoryModel::status), Qt::FontRole).value<QFont>().underline());
        // The database's order until a header is clicked; the Delete header does not sort.
        QCOMPARE(tab->table()->horizontalHeader()->sortIndicatorSection(), -1);
        // Puts the later run, at 10:00, into row 0 and the one at 9:05 into row 1; the clicks
        // below count on these rows. The sort is applied a little later, hence the wait on the
        // next line.
        tab->table()->sortByColumn(JobHistoryModel::startTime, Qt::DescendingOrder);
        QTRY_COMPARE(model->text(0, JobHistoryModel::startTime), QStringLiteral("2026-03-29 10:00:00"));
        // Choosing the Delete header sets the indicator back to no column and leaves the rows in
        // the order they had.
        tab->table()->horizontalHeader()->setSortIndicator(JobHistoryModel::remove, Qt::AscendingOrder);
        QCOMPARE(tab->table()->horizontalHeader()->sortIndicatorSection(), -1);
        QCOMPARE(model->text(0, JobHistoryModel::startTime), QStringLiteral("2026-03-29 10:00:00"));

        // "error" opens the details: one row per item, the message after the first ":".
        clickCell(tab->table(), 1, JobHistoryModel::status);
        QDialog* details = visibleDialog(QStringLiteral("errorDetailsDialog"));
        QVERIFY(details);
        auto* rows = details->findChild<QTableWidget*>(QStringLiteral("errorDetailsTable"));
        QCOMPARE(rows->rowCount(), 2);
        // The line "b/c.txt : open: not found" is split at its first colon only, so the second
        // colon stays in the message, and the spaces around the first one are dropped.
        QCOMPARE(rows->item(1, 0)->text(), QStringLiteral("b/c.txt"));
        QCOMPARE(rows->item(1, 1)->text(), QStringLiteral("open: not found"));
        // Its copy icon copies the message; elsewhere the cell opens it in full.
        rows->horizontalScrollBar()->setValue(rows->horizontalScrollBar()->maximum());
        // Measured after scrolling to the right end, because the rectangle is in viewport
        // coordinates and moves with the scroll position. The icon is hit 14 pixels inside the
        // cell's right edge.
        const QRect cell = rows->visualItemRect(rows->item(1, 1));
        QTest::mouseClick(rows->viewport(), Qt::LeftButton, {}, QPoint(cell.right() - 14, cell.center().y()));
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("open: not found"));
        // 20 pixels inside the left edge is clear of the icon, so this click opens the full text.
        QTest::mouseClick(rows->viewport(), Qt::LeftButton, {}, QPoint(cell.left() + 20, cell.center().y()));
        QDialog* full = visibleDialog(QStringLiteral("fullErrorTextDialog"));
        QVERIFY(full);
        QCOMPARE(full->findChild<QLabel*>(QStringLiteral("dialogTitle"))->text(), QStringLiteral("b/c.txt"));
        QCOMPARE(full->findChild<QLabel*>(QStringLiteral("fullErrorText"))->text(), QStringLiteral("open: not found"));
        clickButton(full, QStringLiteral("okButton"));
        clickButton(details, QStringLiteral("okButton"));
        QTRY_VERIFY(!visibleDialog(QStringLiteral("errorDetailsDialog")));

        // A failure text without ":" has no details.
        clickCell(tab->table(), 0, JobHistoryModel::status);
        // Row 0 holds the run at 10:00 since the sort above, the one with the text "something went
        // wrong".
        details = visibleDialog(QStringLiteral("errorDetailsDialog"));
        QVERIFY(details);
        QCOMPARE(details->findChild<QLabel*>(QStringLiteral("noDetailsLabel"))->text(),
                 QStringLiteral("No details available"));
        // The details open on top of the history window, and using them does not close it.
        QVERIFY(dialog->isVisible());
    }

    // Deletes two runs one after the other by the icon in their rows and compares the table with
    // the database after each step. Row 1 is selected first, to see what a deletion does to the
    // selection.
    void deletingRuns()
    {
        const qint64 parent = m_parent.id.value();
        storeRun(parent, QDateTime(QDate(2026, 3, 29), QTime(9, 0)));
        storeRun(parent, QDateTime(QDate(2026, 3, 29), QTime(10, 0)));
        QPointer<JobHistoryDialog> dialog = open(0);
        QTRY_VERIFY(settled(dialog));
        JobHistoryTabContent* tab = dialog->tabContents().at(0);
        clickCell(tab->table(), 1, JobHistoryModel::status);
        QVERIFY(tab->selectedHistory().has_value());

        // The trash icon deletes the row at once, without a question.
        const QString deleted = tab->model()->run(0).startTime.value();
        // The start times are noted before the click, because the row numbers shift once a row is
        // gone.
        const QString kept = tab->model()->run(1).startTime.value();
        clickCell(tab->table(), 0, JobHistoryModel::remove);
        // The history window is the only dialog open right after the click, so no question was
        // asked.
        QVERIFY(dlgutil::openDialogs().size() == 1);
        QTRY_COMPARE(tab->model()->rowCount(), 1);
        QTRY_VERIFY(settled(dialog));
        QCOMPARE(storedStarts(parent), QStringList{kept});
        // The selection is cleared by a deletion, even though the selected run was the other one
        // and still exists.
        QVERIFY(!tab->selectedHistory());
        QVERIFY(deleted != kept);

        clickCell(tab->table(), 0, JobHistoryModel::remove);
        QTRY_COMPARE(tab->model()->rowCount(), 0);
        QVERIFY(storedStarts(parent).isEmpty());
    }

    // The column names the button to click in the question; an empty text stands for a click
    // outside it.
    void deleteAll_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::newRow("delete") << "deleteButton";
        QTest::newRow("cancel") << "cancelButton";
        QTest::newRow("click outside") << "";
    }

    // Both jobs have one run of yesterday and an older one, and the range is narrowed to yesterday
    // before the deletion. This shows that "all" means all runs of the shown job and not only the
    // rows in sight.
    void deleteAll()
    {
        QFETCH(QString, answer);
        const qint64 parent = m_parent.id.value();
        const qint64 child = m_child.id.value();
        storeRun(parent, QDateTime(QDate(2026, 3, 29), QTime(9, 0)));
        storeRun(parent, QDateTime(QDate(2026, 3, 20), QTime(9, 0)));
        storeRun(child, QDateTime(QDate(2026, 3, 29), QTime(9, 0)));
        storeRun(child, QDateTime(QDate(2026, 3, 1), QTime(9, 0)));
        const QStringList parentRuns = storedStarts(parent);
        const QStringList childRuns = storedStarts(child);

        QPointer<JobHistoryDialog> dialog = open(1);
        QTRY_VERIFY(settled(dialog));
        // Hides one run of each job, so the deletion starts with more runs stored than shown.
        clickButton(dialog, QStringLiteral("yesterdayButton"));
        QTRY_VERIFY(settled(dialog));
        QCOMPARE(dialog->tabContents().at(0)->model()->rowCount(), 1);

        clickButton(dialog, QStringLiteral("deleteAllButton"));
        QDialog* confirm = visibleDialog(QStringLiteral("confirmDeleteAllDialog"));
        QVERIFY(confirm);
        QCOMPARE(confirm->findChild<QLabel*>(QStringLiteral("dialogTitle"))->text(), QStringLiteral("Confirm Delete"));
        QCOMPARE(confirm->findChild<QLabel*>(QStringLiteral("dialogMessage"))->text(),
                 QStringLiteral("Are you sure you want to delete all history of nas:archive/photos?"));
        // A click near the corner of the main window, outside the question, has to count as "no".
        if (answer.isEmpty())
            QTest::mouseClick(m_window.get(), Qt::LeftButton, {}, QPoint(3, 3));
        else
            clickButton(confirm, answer);
        QTRY_VERIFY(!visibleDialog(QStringLiteral("confirmDeleteAllDialog")));
        // The click outside closes only the question on top; the history window below it stays
        // open.
        QVERIFY(dialog && dialog->isVisible());
        QTRY_VERIFY(settled(dialog));

        // The parent's tab is not the one shown, so its runs must survive whatever the answer was.
        QCOMPARE(storedStarts(parent), parentRuns);
        if (answer == QLatin1String("deleteButton")) {
            // The child's run of 1 March was outside the shown range and is deleted along with the
            // visible one.
            QVERIFY(storedStarts(child).isEmpty());
            QCOMPARE(dialog->tabContents().at(1)->model()->rowCount(), 0);
            // Every other table shows all its runs again; the fields keep their dates.
            QVERIFY(dialog->dateRange().isAll());
            // The range is lifted after the deletion, so the parent's run of 20 March is back
            // beside the one of the 29th.
            QCOMPARE(dialog->tabContents().at(0)->model()->rowCount(), 2);
            QCOMPARE(dialog->fromField()->text(), QStringLiteral("3/29/2026"));
        } else {
            // After "no" nothing changes: both runs are stored, one is shown, and the range is
            // still yesterday.
            QCOMPARE(storedStarts(child), childRuns);
            QCOMPARE(dialog->tabContents().at(1)->model()->rowCount(), 1);
            QCOMPARE(dialog->dateRange(), DateRange::ofDays(QDate(2026, 3, 29), QDate(2026, 3, 29)));
        }

        // With every run shown already, Delete all still empties the table.
        if (answer == QLatin1String("deleteButton")) {
            // The range is already lifted here, so the second deletion cannot count on a change of
            // range to refresh the table.
            dialog->selectTab(0);
            clickButton(dialog, QStringLiteral("deleteAllButton"));
            clickButton(visibleDialog(QStringLiteral("confirmDeleteAllDialog")), QStringLiteral("deleteButton"));
            QTRY_COMPARE(dialog->tabContents().at(0)->model()->rowCount(), 0);
            QVERIFY(storedStarts(parent).isEmpty());
        }
    }

    // A header click orders the runs by what their cells show: numbers as numbers (never as
    // texts, where "100:00:00" would come before "25:00:00"), start times by date and time
    // in whatever form they were stored, a placeholder ("N/A") after every value. Equal values
    // keep the database's order in either direction.
    void sortOrder_data()
    {
        QTest::addColumn<int>("column");
        QTest::addColumn<QVariantList>("stored");
        QTest::addColumn<QList<qint64>>("ascending");
        QTest::addColumn<QList<qint64>>("descending");
        // A null value, which the database gives for an empty column.
        const QVariant none;
        // 90000 seconds are 25:00:00 and 360000 are 100:00:00. A run without a time comes before
        // the one with 5 seconds, while the negative time comes after 100 hours, so the two are
        // not treated alike.
        QTest::newRow("time spent") << int(JobHistoryModel::timeSpent)
                                    << QVariantList{storedRun(1, {{"elapsedTime", 90000}}),
                                                    storedRun(2, {{"elapsedTime", 360000}}),
                                                    storedRun(3, {{"elapsedTime", none}}),
                                                    storedRun(4, {{"elapsedTime", 5}}),
                                                    storedRun(5, {{"elapsedTime", -5}})}
                                    << QList<qint64>{3, 4, 1, 2, 5} << QList<qint64>{5, 2, 1, 4, 3};
        // A size stored as text that is no number shows and sorts as none.
        QTest::newRow("total size") << int(JobHistoryModel::totalSize)
                                    << QVariantList{storedRun(1, {{"numBytes", 900}}), storedRun(2, {{"numBytes", 2048}}),
                                                    storedRun(3, {{"numBytes", 1572864}}),
                                                    storedRun(4, {{"numBytes", none}}),
                                                    storedRun(5, {{"numBytes", "lots"}})}
                                    << QList<qint64>{4, 5, 1, 2, 3} << QList<qint64>{3, 2, 1, 4, 5};
        // 9 comes before 10 because the speeds are compared as numbers. The run without a time
        // counts as the slowest; the one with zero seconds comes after 10 bytes in one second, and
        // the negative time comes last.
        QTest::newRow("speed") << int(JobHistoryModel::speed)
                               << QVariantList{storedRun(1, {{"elapsedTime", 1}, {"numBytes", 10}}),
                                               storedRun(2, {{"elapsedTime", 1}, {"numBytes", 9}}),
                                               storedRun(3, {{"numBytes", 10}}),
                                               storedRun(4, {{"elapsedTime", -1}, {"numBytes", 10}}),
                                               storedRun(5, {{"elapsedTime", 0}, {"numBytes", 2048}})}
                               << QList<qint64>{3, 2, 1, 5, 4} << QList<qint64>{4, 5, 1, 2, 3};
        // As texts "10" would come before "9"; the expected order puts 9 first.
        QTest::newRow("files") << int(JobHistoryModel::files)
                               << QVariantList{storedRun(1, {{"numFiles", 10}}), storedRun(2, {{"numFiles", 9}}),
                                               storedRun(3, {{"numFiles", none}})}
                               << QList<qint64>{3, 2, 1} << QList<qint64>{1, 2, 3};
        // 08:05:02Z is 09:05:02 in Berlin, where winter time still holds on 7 March. So run 2
        // comes before run 4 (09:05:02.999), run 1 (09:05:03) and run 5 (09:05:04). The empty text
        // and "yesterday" are no times: they come after the rest and keep their order, 3 before 6,
        // in both directions.
        QTest::newRow("start time") << int(JobHistoryModel::startTime)
                                    << QVariantList{storedRun(1, {{"startTime", "2026-03-07 09:05:03"}}),
                                                    storedRun(2, {{"startTime", "2026-03-07T08:05:02Z"}}),
                                                    storedRun(3, {{"startTime", ""}}),
                                                    storedRun(4, {{"startTime", "2026-03-07T09:05:02.999"}}),
                                                    storedRun(5, {{"startTime", "2026-03-07T09:05:04"}}),
                                                    storedRun(6, {{"startTime", "yesterday"}})}
                                    << QList<qint64>{2, 4, 1, 5, 3, 6} << QList<qint64>{3, 6, 5, 1, 2, 4};
        // A run without an execution type counts the same as type 0, so runs 2 and 3 are equal and
        // keep the order 2, 3 in either direction.
        QTest::newRow("execution type") << int(JobHistoryModel::executionType)
                                        << QVariantList{storedRun(1, {{"executionType", 1}}),
                                                        storedRun(2, {{"executionType", 0}}),
                                                        storedRun(3, {{"executionType", none}})}
                                        << QList<qint64>{2, 3, 1} << QList<qint64>{1, 2, 3};
        // The status is compared as text: none, completed, error, running.
        QTest::newRow("status") << int(JobHistoryModel::status)
                                << QVariantList{storedRun(1, {{"status", "running"}}), storedRun(2, {{"status", "error"}}),
                                                storedRun(3, {{"status", "completed"}}),
                                                storedRun(4, {{"status", none}})}
                                << QList<qint64>{4, 3, 2, 1} << QList<qint64>{1, 2, 3, 4};
    }

    // Works on the model alone, without a dialog or a database. Each row of data is sorted up and
    // then down on the same model.
    void sortOrder()
    {
        QFETCH(int, column);
        QFETCH(QVariantList, stored);
        QFETCH(QList<qint64>, ascending);
        QFETCH(QList<qint64>, descending);
        JobHistoryModel model(7);
        model.setRows(runsOf(stored));
        // Whatever a stored value holds, its run is listed with a text in every cell.
        for (int row = 0; row < model.rowCount(); ++row) {
            // The status is the one cell that may be empty, since a run without a status has
            // nothing to show there.
            for (int cell = 0; cell < JobHistoryModel::remove; ++cell)
                QVERIFY2(!model.text(row, cell).isEmpty() || cell == JobHistoryModel::status,
                         qPrintable(QStringLiteral("row %1, column %2").arg(row).arg(cell)));
        }
        model.sort(column, Qt::AscendingOrder);
        QTRY_COMPARE(shownIds(model), ascending);
        // Starts from rows that are already sorted upwards, yet equal runs have to come out in the
        // database's order and not reversed.
        model.sort(column, Qt::DescendingOrder);
        QTRY_COMPARE(shownIds(model), descending);
    }

    // The selected run stays selected when the rows are sorted.
    void sortKeepsTheSelectedRun()
    {
        // The model is declared before the view, so the view is destroyed first and never holds a
        // model that is gone.
        JobHistoryModel model(7);
        QTableView view;
        view.setModel(&model);
        view.setSelectionBehavior(QAbstractItemView::SelectRows);
        view.setSelectionMode(QAbstractItemView::SingleSelection);
        model.setRows(runsOf({storedRun(1, {{"numFiles", 3}}), storedRun(2, {{"numFiles", 1}}),
                              storedRun(3, {{"numFiles", 2}})}));
        // Row 0 is run 1 with 3 files. It has the most files, so the sort moves it to row 2 and
        // the selection has to move with it.
        view.selectRow(0);
        model.sort(JobHistoryModel::files, Qt::AscendingOrder);
        QTRY_COMPARE(shownIds(model), (QList<qint64>{2, 3, 1}));
        const QModelIndexList selected = view.selectionModel()->selectedRows();
        QCOMPARE(selected.size(), 1);
        // Compared by the run's id, because a selection that merely stayed on row 0 would now mean
        // run 2.
        QCOMPARE(model.run(selected.first().row()).id.value(), 1);
    }

    // Rows that arrive while a sort is worked out, and a sort chosen before the one before it
    // shows, win over what was asked earlier.
    void newestRowsAndSortWin()
    {
        JobHistoryModel model(7);
        // Records the model's reports of an applied order from the start; the test looks at them
        // at the end.
        QSignalSpy applied(&model, &JobHistoryModel::orderApplied);
        model.setRows(runsOf({storedRun(1, {{"numFiles", 3}}), storedRun(2, {{"numFiles", 1}})}));
        model.sort(JobHistoryModel::files, Qt::AscendingOrder);
        // These rows arrive before the event loop had a turn, so the sort of the earlier rows
        // cannot have been shown. The chosen column still holds for the new rows: 1, 5 and 9 files
        // give the order 4, 6, 5.
        model.setRows(runsOf({storedRun(4, {{"numFiles", 1}}), storedRun(5, {{"numFiles", 9}}),
                              storedRun(6, {{"numFiles", 5}, {"elapsedTime", 1}})}));
        QTRY_VERIFY(!model.isOrdering());
        QCOMPARE(shownIds(model), (QList<qint64>{4, 6, 5}));
        model.sort(JobHistoryModel::files, Qt::DescendingOrder);
        // Asked for right after the sort by files, which would give 5, 6, 4. By time spent, run 6
        // with its one second comes first, and runs 4 and 5 without a time are equal and keep
        // their order.
        model.sort(JobHistoryModel::timeSpent, Qt::DescendingOrder);
        QTRY_VERIFY(!model.isOrdering());
        QCOMPARE(shownIds(model), (QList<qint64>{6, 4, 5}));
        // At least one order was reported. How many is left open, as sorts that were overtaken
        // need not report.
        QVERIFY(!applied.isEmpty());
    }

    // Closes the dialog in two ways: by a click on the main window beside it, then by its Close
    // button.
    void clickOutsideCloses()
    {
        QPointer<JobHistoryDialog> dialog = open(0);
        QTRY_VERIFY(settled(dialog));
        QTest::mouseClick(m_window.get(), Qt::LeftButton, {}, QPoint(3, 3));
        QTRY_VERIFY(!dialog);

        // The pointer is null after the first closing and is used again. This time the test does
        // not wait for the reads, so the dialog may close while they are under way.
        dialog = open(0);
        clickButton(dialog, QStringLiteral("closeButton"));
        QTRY_VERIFY(!dialog);
    }

    // The same layout is measured in both languages, as the width of the texts changes with the
    // language.
    void layoutFitsTheScreen_data()
    {
        QTest::addColumn<UILanguage>("language");
        QTest::newRow("English") << UILanguage::english;
        QTest::newRow("German") << UILanguage::german;
    }

    // Nothing is cut at 1024 x 768: the dialog fits the screen and every button and label has
    // the room its text asks for. NIMBARA_GRAB_DIR keeps the pictures for a look.
    void layoutFitsTheScreen()
    {
        QFETCH(UILanguage, language);
        // Set before the dialog is built, so the first layout already works with the texts of this
        // language.
        m_context->core().localization().apply(language);
        for (int i = 0; i < 3; ++i)
            storeRun(m_parent.id.value(), QDateTime(QDate(2026, 3, 29), QTime(9 + i, 0)),
                     i == 1 ? QStringLiteral("error") : QStringLiteral("completed"));
        QPointer<JobHistoryDialog> dialog = open(0);
        QTRY_VERIFY(settled(dialog));
        clickButton(dialog, QStringLiteral("lastWeekButton"));
        QTRY_VERIFY(settled(dialog));
        // Lets pending layout work finish, so the sizes below are the final ones.
        QCoreApplication::processEvents();

        const QRect screen = m_window->screen()->availableGeometry();
        // The screen comes from the configuration that main() writes. On another screen the
        // measurements would say nothing about 1024 x 768, so the test stops here.
        QCOMPARE(screen.size(), QSize(1024, 768));
        QVERIFY2(dialog->width() <= screen.width() && dialog->height() <= screen.height(),
                 qPrintable(QStringLiteral("%1 x %2").arg(dialog->width()).arg(dialog->height())));
        for (CustomFilledButton* button : dialog->findChildren<CustomFilledButton*>())
            QVERIFY2(button->width() >= button->sizeHint().width(), qPrintable(button->text()));
        for (QLabel* label : dialog->findChildren<QLabel*>()) {
            // Hidden labels may not have been laid out, and labels with word wrap can use more
            // lines, so neither is held to the width of a single line.
            if (label->isVisible() && !label->wordWrap())
                QVERIFY2(label->width() >= label->sizeHint().width(), qPrintable(label->text()));
        }
        // Every header shows its whole text.
        for (JobHistoryTabContent* tab : dialog->tabContents()) {
            // Each tab is shown before it is measured, because a page that has not been shown may
            // not have its final size yet.
            dialog->selectTab(int(dialog->tabContents().indexOf(tab)));
            QCoreApplication::processEvents();
            // A scroll range of 0 means that all columns fit side by side.
            QCOMPARE(tab->table()->horizontalScrollBar()->maximum(), 0);
            const QHeaderView* header = tab->table()->horizontalHeader();
            for (int column = 0; column < tab->model()->columnCount(); ++column) {
                const QString text = tab->model()->headerData(column, Qt::Horizontal).toString();
                // The column has to leave 8 pixels beyond the width of its header text.
                QVERIFY2(header->sectionSize(column) >= header->fontMetrics().horizontalAdvance(text) + 8,
                         qPrintable(text));
            }
        }
        dialog->selectTab(0);
        QCoreApplication::processEvents();
        for (DatePickerField* field : dialog->findChildren<DatePickerField*>()) {
            const QLineEdit* edit = field->lineEdit();
            // The date has to fit with 30 pixels to spare.
            QVERIFY(edit->width() >= edit->fontMetrics().horizontalAdvance(edit->text()) + 30);
        }
        // If the variable is unset or empty, no picture is written. The name of the data row goes
        // into the file name, so the English and the German picture do not overwrite each other.
        const QString folder = qEnvironmentVariable("NIMBARA_GRAB_DIR");
        if (!folder.isEmpty())
            dialog->grab().save(folder + QStringLiteral("/history-%1.png").arg(QTest::currentDataTag()));
    }
};

// On a screen of 1024 x 768 (the offscreen platform's own is 800 x 600).
int main(int argc, char** argv)
{
    // Declared first, so the folder with the screen file is removed only after the application
    // object is gone.
    QTemporaryDir screenFolder;
    // Only the plain platform name is replaced; a value that already carries its own options is
    // left as it is.
    if (qgetenv("QT_QPA_PLATFORM") == "offscreen") {
        QFile config(screenFolder.filePath(QStringLiteral("screen.json")));
        if (config.open(QIODevice::WriteOnly)) {
            config.write(R"({"screens": [{"name": "screen", "x": 0, "y": 0, "width": 1024, "height": 768,)"
                         R"( "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})");
            // Closing writes the buffered text to disk before the platform plugin reads the file.
            config.close();
            // Has to happen before QApplication is built, because its constructor chooses and
            // loads the platform. If the file cannot be written, the variable stays as it was and
            // the screen check in layoutFitsTheScreen tells.
            qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + config.fileName().toUtf8());
        }
    }
    QApplication app(argc, argv);
    int result = 0;
    {
        // The block destroys the test object, and with it whatever it still holds, before the
        // pending work is finished and while the application object still exists.
        TestJobHistoryDialog test;
        QTEST_SET_MAIN_SOURCE_PATH
        result = QTest::qExec(&test, argc, argv);
    }
    // Background work is finished while the application object still exists; the test result was
    // stored before, so it is returned unchanged.
    testmain::finishPendingWork();
    return result;
}
#include "tst_jobhistorydialog.moc"
