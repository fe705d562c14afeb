// The job dialog's Save, Save to Jobs, Run and Dry run against the real rclone and a real
// database file: a new job stored and the schedules registered again; the name check (exact
// title taken, another letter case free, empty); scheduling switched on without values; a
// size field that takes only a size; an edit that replaces the child rows and moves their
// history, and a failure in the middle of it that keeps every stored row; one press stores
// one job; Save to Jobs with its name dialog; the one-time Run copying to every destination
// under the job monitor; the dry run opened over the dialog.
#include "folderbrowser.h"
#include "jobdialogfixture.h"
#include "storedruns.h"
#include "testmain.h"

#include "db/history.h"
#include "jobs/jobconfig.h"
#include "jobs/jobdryrundialog.h"
#include "jobs/jobgroupmanager.h"
#include "jobs/joblimits.h"
#include "jobs/schedulingwidget.h"
#include "jobs/taskscheduler.h"
#include "l10n/applocalizations.h"
#include "mounts/browseremotefolderdialog.h"
#include "shell/shellservices.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace {

// Builds the row in memory only; the caller inserts it. The fixed stamps lie in the past, so a
// test can tell values kept from the stored row from values a save writes anew.
Job storedJob(const QString& title, const QString& dstPath, bool child)
{
    Job job;
    job.title = title;
    // The same type number that a save from a sync dialog stores.
    job.type = qint64(7);
    job.lastUpdated = QStringLiteral("2025-03-05 14:07:09");
    job.created = QStringLiteral("2025-03-05 14:07:09");
    job.lastExecution = QStringLiteral("2025-03-06 01:00:00");
    job.srcRemote = QStringLiteral("left");
    job.srcPath = QStringLiteral("docs");
    job.dstRemote = QStringLiteral("right");
    job.dstPath = dstPath;
    JobConfig config;
    config.source = QStringLiteral("left");
    config.sourcePath = QStringLiteral("docs");
    config.target = QStringLiteral("right");
    // The document names "backup" even for a child row; a child's own destination stands in the
    // row's dstPath.
    config.targetPath = QStringLiteral("backup");
    job.configJson = config.toJson();
    job.isChildJob = child ? QStringLiteral("true") : QStringLiteral("false");
    return job;
}

// A parent with two children ("right:mirror" and "right:copy") as a save stores them.
struct StoredFamily {
    qint64 parent = -1;
    QList<qint64> children;
};

// Stores the three rows in one call. The ids in `children` follow the order of the list below:
// at(0) is "mirror", at(1) is "copy", and the edit test relies on that.
StoredFamily storeFamily(const QString& title)
{
    JobDialog::SavedJobs saved{.parent = storedJob(title, QStringLiteral("backup"), false),
                               .children = {storedJob(title, QStringLiteral("mirror"), true),
                                            storedJob(title, QStringLiteral("copy"), true)}};
    StoredFamily family;
    family.parent = storeJobs(saved, &family.children);
    return family;
}

// Reads which job a run belongs to now. A missing run gives -2, which differs from row ids and
// from the -1 of one-time runs, so a lost history row cannot pass for a match.
qint64 jobIdOfRun(qint64 runId)
{
    const std::optional<History> run = awaitTask(History::getHistory(runId));
    return run ? run->jobId.value() : -2;
}

} // namespace

// Each test drives the dialog through its widgets, found by object name, and then reads the
// database or the remotes to see what really happened. Saving and running go on after a click
// returns, so results are awaited with QTRY checks before any row is read.
class TestJobDialogCommands : public QObject, public JobDialogFixture {
    Q_OBJECT

private:
    // A dialog on the panels "left:docs" and "right:backup", loaded.
    JobDialog* openDialog(JobDialogMode mode, JobDialogType type, std::optional<Job> job = {})
    {
        // The tests go on reading this pointer after a save has closed the dialog (isVisible()
        // turning false is their sign of success), so the dialog has to outlive its closing.
        auto* dialog = new JobDialog(*m_context, mode, type, std::move(job), 0, std::function<void()>(),
                                     m_window.get());
        dialog->show();
        // QVERIFY returns without a value and so cannot stand in a function that returns a
        // pointer. A failed load is only logged here, and the test goes on with the dialog it
        // gets.
        if (!waitLoaded(*dialog))
            qWarning("the job dialog did not load");
        return dialog;
    }

    // The callers use the result at once, so `name` must be the object name of an existing
    // QPushButton; findChild gives null for any other.
    static QPushButton* button(const JobDialog& dialog, const QString& name)
    {
        return dialog.findChild<QPushButton*>(name);
    }

    // Adds an extra destination through the folder browser: `folder` of `remote`.
    static void addDestination(JobDialog& dialog, const QString& remote, const QString& folder)
    {
        // Taken before the click, because a test may add several destinations: on the second call
        // the count has to go from 1 to 2, not merely be above zero.
        const qsizetype before = dialog.extraDestinations().size();
        button(dialog, QStringLiteral("addDestinationButton"))->click();
        BrowseRemoteFolderDialog* browser = nullptr;
        // The lambda runs again on each try until the browser shows. Only a visible one counts,
        // since a browser from an earlier call may still be a hidden child of the dialog.
        QTRY_VERIFY([&] {
            for (auto* candidate : dialog.findChildren<BrowseRemoteFolderDialog*>()) {
                if (candidate->isVisible())
                    browser = candidate;
            }
            return browser != nullptr;
        }());
        chooseRemoteFolder(*browser, remote, folder);
        // A failed check inside chooseRemoteFolder() ends only that helper, so the failure has to
        // be asked for here before OK is pressed on a half-made choice.
        if (QTest::currentTestFailed())
            return;
        browser->findChild<QAbstractButton*>(QStringLiteral("okButton"))->click();
        QTRY_COMPARE(dialog.extraDestinations().size(), before + 1);
    }

private Q_SLOTS:
    // One rclone server serves the whole run. If it does not start, QtTest skips the test
    // functions and the reason from rclone is printed.
    void initTestCase()
    {
        QString error;
        QVERIFY2(RcloneServer::shared().start(&error), qPrintable(error));
    }

    // Runs before each test function and before each row of its data table. The tests compare the
    // total number of stored jobs, so they need a database that starts without any.
    void init()
    {
        QVERIFY(setUpFixture());
        // The one source file; the Run test looks for the text "alpha" at each destination, the
        // dry run test for its absence.
        RcloneServer::shared().writeFile(QStringLiteral("left"), QStringLiteral("docs/a.txt"), "alpha");
        // Panel 0 becomes the source and panel 1 the target of a new job, so both must exist
        // before a dialog is opened in add or one-time mode.
        makePanel(0, aliasRoot(QStringLiteral("left"), QStringLiteral("docs")));
        makePanel(1, aliasRoot(QStringLiteral("right"), QStringLiteral("backup")));
    }

    // QtTest calls this after a failed test too, so the next one does not inherit its window or
    // rows.
    void cleanup()
    {
        tearDownFixture();
    }

    // --- Save -------------------------------------------------------------------------------

    void saveStoresTheJobAndRegistersItsSchedule()
    {
        JobDialog* dialog = openDialog(JobDialogMode::add, JobDialogType::sync);
        // The spy has to be connected before Save is pressed, or the signal with the new id could
        // be missed.
        QSignalSpy saved(dialog, &JobDialog::jobSaved);
        dialog->findChild<QLineEdit*>(QStringLiteral("jobNameField"))->setText(QStringLiteral("Nightly"));
        dialog->goToStep(4);
        dialog->findChild<QCheckBox*>(QStringLiteral("enableSchedulingBox"))->click();
        // One filled field is enough for a schedule; the others stay empty and Save accepts that.
        dialog->schedulingWidget()->minutesController()->setText(QStringLiteral("5"));
        button(*dialog, QStringLiteral("saveButton"))->click();
        // The dialog hides only once the rows are stored, so the database can be read after this
        // line.
        QTRY_VERIFY(!dialog->isVisible());
        QCOMPARE(saved.size(), 1);
        const qint64 id = saved.first().first().toLongLong();

        const QList<Job> jobs = awaitTask(Job::getAll());
        QCOMPARE(jobs.size(), 1);
        const Job& job = jobs.first();
        QCOMPARE(job.id.value(), id);
        QCOMPARE(job.title.value(), QStringLiteral("Nightly"));
        QCOMPARE(job.type.value(), 7);
        // Without extra destinations the list of child ids is an empty JSON array, not an empty
        // text.
        QCOMPARE(job.anotherAddTargetList.value(), QStringLiteral("[]"));
        QCOMPARE(job.isChildJob.value(), QStringLiteral("false"));
        QVERIFY(!job.created.value().isEmpty());
        // A new job gets one and the same stamp in both columns; only a later edit makes them
        // differ.
        QCOMPARE(job.lastUpdated.value(), job.created.value());
        QCOMPARE(JobConfig::fromJson(job.configJson.value()).minutes, QStringLiteral("5"));
        // The scheduler's pass has read the new job.
        QTRY_COMPARE(m_context->core().scheduler().jobs().size(), 1);
    }

    // An empty `refusal` means that the save has to succeed.
    void nameCheck_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("refusal");
        const AppLocalizations& texts = AppLocalizations::of();
        QTest::newRow("the exact title of another job") << "Nightly" << texts.jobNameAlreadyExists();
        QTest::newRow("another letter case") << "nightly" << QString();
        QTest::newRow("empty") << "" << texts.jobNameCannotBeEmpty();
    }

    void nameCheck()
    {
        QFETCH(QString, typed);
        QFETCH(QString, refusal);
        // The other job has to be in the database before Save is pressed, because the check
        // compares against stored titles.
        awaitTask(Job::insert(storedJob(QStringLiteral("Nightly"), QStringLiteral("backup"), false)));
        JobDialog* dialog = openDialog(JobDialogMode::add, JobDialogType::sync);
        dialog->findChild<QLineEdit*>(QStringLiteral("jobNameField"))->setText(typed);
        dialog->goToStep(4);
        button(*dialog, QStringLiteral("saveButton"))->click();
        if (refusal.isEmpty()) {
            QTRY_VERIFY(!dialog->isVisible());
            // Two rows: "Nightly" from above and the new "nightly", as the comparison heeds letter
            // case.
            QCOMPARE(awaitTask(Job::getAll()).size(), 2);
            return;
        }
        QTRY_COMPARE(dialogMessage(), refusal);
        QVERIFY(dialog->isVisible());
        // A refused save must leave the dialog ready for another try: no longer saving, and with
        // the button enabled again.
        QVERIFY(!dialog->isSaving());
        QVERIFY(button(*dialog, QStringLiteral("saveButton"))->isEnabled());
        QCOMPARE(awaitTask(Job::getAll()).size(), 1);
    }

    void schedulingOnWithoutValuesStoresNothing()
    {
        JobDialog* dialog = openDialog(JobDialogMode::add, JobDialogType::sync);
        dialog->goToStep(4);
        dialog->findChild<QCheckBox*>(QStringLiteral("enableSchedulingBox"))->click();
        // A field of blanks counts as empty, so the schedule is on with no value at all and Save
        // asks for some.
        dialog->schedulingWidget()->hoursController()->setText(QStringLiteral("  "));
        button(*dialog, QStringLiteral("saveButton"))->click();
        QTRY_COMPARE(dialogMessage(), AppLocalizations::of().schedulingPleaseEnterValidValuesForScheduling());
        QVERIFY(dialog->isVisible());
        QCOMPARE(awaitTask(Job::getAll()).size(), 0);
    }

    // A saved job whose size limit is on, edited: the size field takes only a size rclone
    // takes (nothing counts only while the limit is off); Save refuses anything else with
    // the reason and leaves the stored job as it was.
    void sizeFieldTakesOnlyASize_data()
    {
        // `on` tells whether the limit stays switched on, `saved` whether Save must accept the
        // text.
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("on");
        QTest::addColumn<bool>("saved");
        QTest::newRow("a pattern") << "*.tmp" << true << false;
        // The field takes a bare number such as "500" or "1.5"; a unit letter after it is refused.
        QTest::newRow("a unit of its own") << "2G" << true << false;
        QTest::newRow("nothing while on") << "" << true << false;
        // Switching the limit off excuses an empty field only. Other text is still checked,
        // because it would be stored in the document.
        QTest::newRow("a pattern while off") << "*.tmp" << false << false;
        QTest::newRow("a fraction") << "1.5" << true << true;
        QTest::newRow("nothing while off") << "" << false << true;
    }

    void sizeFieldTakesOnlyASize()
    {
        QFETCH(QString, typed);
        QFETCH(bool, on);
        QFETCH(bool, saved);
        Job job = storedJob(QStringLiteral("Limited"), QStringLiteral("backup"), false);
        JobConfig config = JobConfig::fromJson(job.configJson.value());
        config.maxSize = QStringLiteral("500");
        config.maxSizeEnabled = true;
        job.configJson = config.toJson();
        // The id has to be set on the copy as well: the dialog edits the row it names, and the
        // checks below read that row again.
        job.id = awaitTask(Job::insert(job));
        JobDialog* dialog = openDialog(JobDialogMode::edit, JobDialogType::sync, job);
        dialog->goToStep(3);
        auto* field = dialog->findChild<QLineEdit*>(QStringLiteral("maxSizeField"));
        QCOMPARE(field->text(), QStringLiteral("500"));
        // Key clicks add to the text already there; without this, typing "1.5" would give
        // "5001.5".
        field->clear();
        if (on) {
            QTest::keyClicks(field, typed);
        } else {
            // The job was stored with the limit on, so one click turns it off.
            dialog->findChild<QCheckBox*>(QStringLiteral("maxSizeEnabled"))->click();
            field->setText(typed);
        }
        dialog->goToStep(4);
        button(*dialog, QStringLiteral("saveButton"))->click();
        if (saved) {
            QTRY_VERIFY(!dialog->isVisible());
            const JobConfig now = JobConfig::fromJson(awaitTask(Job::get(job.id.value())).configJson.value());
            // The text is stored just as typed, so "1.5" stays "1.5".
            QCOMPARE(now.maxSize, typed);
            QCOMPARE(now.maxSizeEnabled, on);
            return;
        }
        QTRY_COMPARE(dialogMessage(), joblimits::sizeRefusal(typed));
        QVERIFY(dialog->isVisible());
        QVERIFY(!dialog->isSaving());
        const JobConfig kept = JobConfig::fromJson(awaitTask(Job::get(job.id.value())).configJson.value());
        QCOMPARE(kept.maxSize, QStringLiteral("500"));
        QVERIFY(kept.maxSizeEnabled);
    }

    void editReplacesTheChildRowsAndMovesTheirHistory()
    {
        // Three rows with one run each, so that the test can follow separately what becomes of the
        // runs of the parent, of a kept destination and of a removed one.
        const StoredFamily family = storeFamily(QStringLiteral("Family"));
        const qint64 parentRun = addRun(family.parent);
        const qint64 keptRun = addRun(family.children.at(0));
        const qint64 droppedRun = addRun(family.children.at(1));
        JobDialog* dialog = openDialog(JobDialogMode::edit, JobDialogType::sync, awaitTask(Job::get(family.parent)));
        QCOMPARE(dialog->extraDestinations().size(), 2);
        // The second destination goes; the first stays under the unchanged name.
        dialog->findChildren<QPushButton*>(QStringLiteral("removeDestinationButton")).at(1)->click();
        dialog->goToStep(4);
        button(*dialog, QStringLiteral("saveButton"))->click();
        QTRY_VERIFY(!dialog->isVisible());

        const QList<Job> jobs = awaitTask(Job::getAll());
        // Three rows before, two after: the parent, updated in place under its old id, and one new
        // child.
        QCOMPARE(jobs.size(), 2);
        const Job parent = awaitTask(Job::get(family.parent));
        QCOMPARE(parent.title.value(), QStringLiteral("Family"));
        QCOMPARE(parent.created.value(), QStringLiteral("2025-03-05 14:07:09"));
        // Of the three stamps only lastUpdated moves; created and lastExecution come through the
        // edit unchanged.
        QVERIFY(parent.lastUpdated.value() != QStringLiteral("2025-03-05 14:07:09"));
        QCOMPARE(parent.lastExecution.value(), QStringLiteral("2025-03-06 01:00:00"));
        const QJsonArray ids = QJsonDocument::fromJson(parent.anotherAddTargetList.value().toUtf8()).array();
        QCOMPARE(ids.size(), 1);
        // JSON numbers are read as doubles, which hold whole numbers exactly up to 2^53, so the id
        // survives the conversion.
        const qint64 newChild = qint64(ids.first().toDouble());
        // A save does not update child rows: it deletes the old ones and inserts others, so even
        // the kept destination has a new id.
        QVERIFY(!family.children.contains(newChild));
        const Job child = awaitTask(Job::get(newChild));
        QCOMPARE(child.dstPath.value(), QStringLiteral("mirror"));
        QCOMPARE(child.parentId.value(), QString::number(family.parent));
        QCOMPARE(child.isChildJob.value(), QStringLiteral("true"));
        QCOMPARE(child.created.value(), QStringLiteral("2025-03-05 14:07:09"));
        // Job::get() gives an empty job for an id that is no longer stored.
        QVERIFY(awaitTask(Job::get(family.children.at(0))).isEmpty());
        QVERIFY(awaitTask(Job::get(family.children.at(1))).isEmpty());
        // The kept destination's runs follow it; the removed one's stay where they were.
        QCOMPARE(jobIdOfRun(keptRun), newChild);
        QCOMPARE(jobIdOfRun(droppedRun), family.children.at(1));
        QCOMPARE(jobIdOfRun(parentRun), family.parent);
    }

    void aFailureInTheMiddleKeepsTheStoredRows()
    {
        const StoredFamily family = storeFamily(QStringLiteral("Family"));
        const qint64 keptRun = addRun(family.children.at(0));
        // Whole rows are kept for the comparison, so any column changed by the failed save would
        // show, not just a missing row.
        const QList<Job> before = awaitTask(Job::getAll());
        // The last step of a save (each new child learning its parent) fails.
        awaitTask(Database::perform([](SqliteConnection& c) {
            // RAISE(ABORT) undoes only the statement that fired the trigger. What the save wrote
            // before it, such as the new title and the new children, disappears only if the save
            // runs in a transaction and rolls it back.
            c.exec(QStringLiteral("CREATE TRIGGER refuseParent BEFORE UPDATE OF parentId ON job "
                                  "BEGIN SELECT RAISE(ABORT, 'injected failure'); END"));
        }));
        JobDialog* dialog = openDialog(JobDialogMode::edit, JobDialogType::sync, awaitTask(Job::get(family.parent)));
        // With a new title, a parent row written before the failure would differ from the
        // snapshot.
        dialog->findChild<QLineEdit*>(QStringLiteral("jobNameField"))->setText(QStringLiteral("Renamed"));
        dialog->goToStep(4);
        button(*dialog, QStringLiteral("saveButton"))->click();
        QTRY_VERIFY(dialogMessage().contains(QStringLiteral("injected failure")));
        // Made with an empty reason, the message is just its fixed beginning; trimming drops the
        // blank left at its end, so it can be compared as a prefix.
        QVERIFY(dialogMessage().startsWith(AppLocalizations::of().jobSaveFailed(QString()).trimmed()));
        QVERIFY(dialog->isVisible());
        QVERIFY(!dialog->isSaving());
        QCOMPARE(awaitTask(Job::getAll()), before);
        // The run was to move to the new child in the same save, so it must point to the old child
        // again.
        QCOMPARE(jobIdOfRun(keptRun), family.children.at(0));
    }

    void onePressStoresOneJob()
    {
        JobDialog* dialog = openDialog(JobDialogMode::add, JobDialogType::copy);
        dialog->goToStep(4);
        QPushButton* save = button(*dialog, QStringLiteral("saveButton"));
        save->click();
        // Checked without waiting: the saving state has to be set before click() returns,
        // otherwise a second press could get in.
        QVERIFY(dialog->isSaving());
        QVERIFY(!save->isEnabled());
        save->click();
        // A click on a disabled button does nothing, so this direct call tests the other guard,
        // the one within save() itself.
        dialog->save();
        QTRY_VERIFY(!dialog->isVisible());
        QCOMPARE(awaitTask(Job::getAll()).size(), 1);
    }

    // --- Save to Jobs -----------------------------------------------------------------------

    void saveToJobsAsksForTheNameThenStores()
    {
        awaitTask(Job::insert(storedJob(QStringLiteral("Taken"), QStringLiteral("backup"), false)));
        QList<QPair<QWidget*, qint64>> opened;
        // Stands in for the job manager window and notes what it was asked to show. It holds
        // `opened` by reference and is therefore valid only while this test runs.
        m_context->shellServices().showJobManagerWithJob = [&opened](QWidget* context, qint64 id) {
            opened.append({context, id});
        };
        JobDialog* dialog = openDialog(JobDialogMode::oneTime, JobDialogType::sync);
        addDestination(*dialog, QStringLiteral("left"), QStringLiteral("mirror"));
        button(*dialog, QStringLiteral("saveToJobsButton"))->click();
        // Looked up without waiting, as the name dialog is open by the time click() returns.
        QDialog* nameDialog = dialog->findChild<QDialog*>(QStringLiteral("saveToJobDialog"));
        QVERIFY(nameDialog && nameDialog->isVisible());
        auto* field = nameDialog->findChild<QLineEdit*>(QStringLiteral("saveToJobNameField"));
        field->clear();
        QTest::keyClicks(field, QStringLiteral("Taken"));
        // Enter in the name field presses Save, whose check refuses the taken name.
        QTest::keyClick(field, Qt::Key_Return);
        QTRY_COMPARE(dialogMessage(), AppLocalizations::of().jobNameAlreadyExists());
        QVERIFY(nameDialog->isVisible());
        QVERIFY(dialog->isVisible());
        rejectOpenDialogs();

        field->clear();
        QTest::keyClicks(field, QStringLiteral("Fresh.job!"));
        // The field drops characters a name may not have while they are typed: "Fresh.job!" loses
        // the dot and the exclamation mark.
        QCOMPARE(field->text(), QStringLiteral("Freshjob"));
        nameDialog->findChild<QAbstractButton*>(QStringLiteral("saveButton"))->click();
        QTRY_VERIFY(!dialog->isVisible());
        QCOMPARE(opened.size(), 1);
        // The job manager is opened over the main window, not over the job dialog, which is
        // closing.
        QCOMPARE(opened.first().first, m_window.get());
        const Job stored = awaitTask(Job::get(opened.first().second));
        QCOMPARE(stored.title.value(), QStringLiteral("Freshjob"));
        QCOMPARE(stored.type.value(), 7);
        QCOMPARE(JobConfig::fromJson(stored.configJson.value()).enableScheduling, false);
        const QList<Job> children = awaitTask(Job::getChildJobs(stored));
        QCOMPARE(children.size(), 1);
        QCOMPARE(children.first().dstRemote.value(), QStringLiteral("left"));
        // The extra destination became a child row tied to the id that was handed to the job
        // manager.
        QCOMPARE(children.first().parentId.value(), QString::number(opened.first().second));
    }

    // --- Run and Dry run --------------------------------------------------------------------

    void oneTimeRunCopiesToEveryDestination()
    {
        RcloneServer& rclone = RcloneServer::shared();
        JobDialog* dialog = openDialog(JobDialogMode::oneTime, JobDialogType::copy);
        addDestination(*dialog, QStringLiteral("right"), QStringLiteral("second"));
        addDestination(*dialog, QStringLiteral("left"), QStringLiteral("third"));
        dialog->goToStep(3);
        button(*dialog, QStringLiteral("runButton"))->click();
        // The dialog closes at once; the runs go on under the window it was opened over.
        QVERIFY(!dialog->isVisible());
        // The copies are made by the real rclone in the background, so each file is read again
        // until its content is there, for up to 30 seconds.
        QTRY_COMPARE_WITH_TIMEOUT(rclone.readFile(QStringLiteral("right"), QStringLiteral("backup/a.txt")),
                                  QByteArray("alpha"), 30000);
        QTRY_COMPARE_WITH_TIMEOUT(rclone.readFile(QStringLiteral("right"), QStringLiteral("second/a.txt")),
                                  QByteArray("alpha"), 30000);
        QTRY_COMPARE_WITH_TIMEOUT(rclone.readFile(QStringLiteral("left"), QStringLiteral("third/a.txt")),
                                  QByteArray("alpha"), 30000);
        // All three reached the job monitor, and their runs are recorded under the one-time id.
        QTRY_COMPARE_WITH_TIMEOUT(m_context->core().jobGroups().jobGroupInfosNoWait().size(), 3, 10000);
        // One history row for each destination: the panel's target and the two added ones. The
        // runs belong to no stored job, hence the shared id -1 and the empty job table below.
        QTRY_COMPARE_WITH_TIMEOUT(awaitTask(History::getHistoryOfJob(-1)).size(), 3, 10000);
        QCOMPARE(awaitTask(Job::getAll()).size(), 0);
    }

    void dryRunOpensOverTheDialog()
    {
        JobDialog* dialog = openDialog(JobDialogMode::add, JobDialogType::copy);
        addDestination(*dialog, QStringLiteral("right"), QStringLiteral("second"));
        button(*dialog, QStringLiteral("dryRunButton"))->click();
        auto* dryRun = dialog->findChild<JobDryRunDialog*>();
        QVERIFY(dryRun && dryRun->isVisible());
        // The checks that follow need finished runs; the missing file at the end would prove
        // nothing if rclone were still working.
        QTRY_VERIFY_WITH_TIMEOUT(!dryRun->inProgress(), 60000);
        const QList<DryRunSetup>& setups = dryRun->dryRun()->setups();
        QCOMPARE(setups.size(), 2);
        // The job's own target comes first, then the extra destinations in the order they were
        // added.
        QCOMPARE(setups.at(0).dstFs, QStringLiteral("right:backup"));
        QCOMPARE(setups.at(1).dstFs, QStringLiteral("right:second"));
        QVERIFY(setups.at(0).isCopy);
        QCOMPARE(setups.at(0).retries, 3);  // the dialog's document, not the dry run's defaults
        // Closing the dry run leaves the job dialog open; nothing was stored or copied.
        dryRun->accept();
        QVERIFY(dialog->isVisible());
        QCOMPARE(awaitTask(Job::getAll()).size(), 0);
        QVERIFY(!RcloneServer::shared().exists(QStringLiteral("right"), QStringLiteral("backup/a.txt")));
    }
};

// The test class is declared in a .cpp file, so the code moc generates for its Q_OBJECT has to be
// included below, after the class.
NIMBARA_TEST_MAIN(TestJobDialogCommands)
#include "tst_jobdialogcommands.moc"
