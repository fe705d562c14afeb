// The job manager against a real database file and the real rclone: the list of the selected
// connection's parents with the children of expanded parents (deleted children skipped), the
// preselected job, the row clicks; duplicate and delete with their child jobs and runs; the
// scheduling switch; run and stop of a slowed job, and a refused stop that starts nothing.
// Export and import have their own test.
#include "jobmanagerfixture.h"
#include "stubhttpserver.h"

#include "connections/connectioncontroller.h"
#include "db/database.h"
#include "db/history.h"
#include "db/job.h"
#include "jobs/corestatsnotifier.h"
#include "jobs/jobconfig.h"
#include "jobs/jobgroupmanager.h"
#include "jobs/jobdialog.h"
#include "jobs/jobdryrundialog.h"
#include "jobs/joblistdelegate.h"
#include "jobs/joblistmodel.h"
#include "jobs/jobhistorydialog.h"
#include "jobs/jobmanager.h"
#include "jobs/jobrunner.h"
#include "jobs/schedulepreview.h"
#include "jobs/schedulingdialog.h"
#include "jobs/taskscheduler.h"
#include "kit/apptheme.h"
#include "kit/customfilledbutton.h"
#include "kit/dlgutil.h"
#include "l10n/applocalizations.h"
#include "l10n/localization.h"
#include "l10n/uilanguage.h"
#include "mounts/browseremotefolderdialog.h"
#include "remotes/fetchremotelist.h"
#include "settings/preferences.h"
#include "shell/appcontext.h"
#include "shell/desktopjobrunnerviews.h"
#include "shell/shellservices.h"
#include "telemetry/usagedatacollector.h"
#include "testmain.h"

#include <QAbstractButton>
#include <QHeaderView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>

#include <memory>

// Drives the job manager window through its buttons, table cells and dialogs, then compares what
// the window shows with what the database holds and what rclone or a stub server was asked. Most
// slots store their jobs first and then open the manager, which reads them on loading; a job
// inserted behind an open manager shows only after a refresh. Work started by a click ends later,
// so the checks retry, wait for a signal or wait for the action to finish before they read
// results. The rclone process is started once for the whole run, while the fixture is set up and
// torn down around each slot.
class TestJobManager : public QObject, protected JobManagerFixture {
    Q_OBJECT

private:
    // Finds the button by its object name. A missing button gives red, a valid colour, so a check
    // that expects an invalid colour (no override set) fails for a wrong name instead of passing
    // unnoticed.
    static QColor textColorOf(JobManager* manager, const QString& name)
    {
        auto* filled = manager->findChild<CustomFilledButton*>(name);
        return filled ? filled->textColor() : QColor(Qt::red);
    }

    // Keeps the order in which the events were recorded. An event without an "event" key still
    // adds an empty string, so positions and counts stay in step with usage.events().
    static QStringList eventNames(const UsageDataCollector& usage)
    {
        QStringList names;
        for (const OrderedJson& event : usage.events())
            names.append(QString::fromStdString(event.value("event", std::string())));
        return names;
    }

private Q_SLOTS:
    // Qt Test calls this once before the other slots, and init() and cleanup() around each slot; a
    // slot with data rows gets them around each row. If it fails, no slot runs.
    void initTestCase() { QVERIFY(startSharedRclone()); }
    void init() { QVERIFY(setUpFixture()); }
    void cleanup() { tearDownFixture(); }

    // --- The list ---------------------------------------------------------------------------

    void listsTheConnectionsParentsWithExpandedChildren()
    {
        // The family is three stored jobs, a parent and two children. With the three single
        // inserts below that makes the 6 in allJobs(), of which only the parents "First" and
        // "Single" belong in the collapsed list.
        const Family first = storeFamily(QStringLiteral("First"), {QStringLiteral("one"), QStringLiteral("two")},
                                         kHome, true);
        awaitTask(Job::insert(makeJob(QStringLiteral("Elsewhere"), QStringLiteral("x"), false, QStringLiteral("Other"))));
        // Connection names are compared with their letter case: this job counts in allJobs() but
        // must stay out of the list, just like the one stored for "Other".
        awaitTask(Job::insert(makeJob(QStringLiteral("Letter case"), QStringLiteral("x"), false, QStringLiteral("home"))));
        const qint64 single = awaitTask(Job::insert(makeJob(QStringLiteral("Single"), QStringLiteral("solo"), false)));

        JobManager* manager = openManager();
        QVERIFY(!manager->isLoading());
        QCOMPARE(manager->allJobs().size(), 6);
        QCOMPARE(titlesAndDestinations(manager->filteredJobs()),
                 QStringList({QStringLiteral("First|backup"), QStringLiteral("Single|solo")}));
        const JobListModel* model = manager->model();
        QVERIFY(model->view(0).expandable);
        QVERIFY(!model->view(1).expandable);
        QCOMPARE(model->index(0, JobListModel::created).data().toString(), QStringLiteral("03-05 14:07"));
        QCOMPARE(model->index(0, JobListModel::upcomingSchedule).data().toString(),
                 AppLocalizations::of().unscheduled());
        QCOMPARE(model->index(0, JobListModel::dst).data().toString(), QStringLiteral("right:backup"));
        // Source, destination and the two stored children's destinations.
        QCOMPARE(model->view(0).iconPaths.size(), 4);

        // The expand button shows the stored children under their parent; the id without a
        // job is skipped.
        clickCell(manager, 0, JobListModel::expand, &JobListDelegate::expandButtonRect);
        QTRY_COMPARE(titlesAndDestinations(manager->filteredJobs()),
                     QStringList({QStringLiteral("First|backup"), QStringLiteral("First|one"),
                                  QStringLiteral("First|two"), QStringLiteral("Single|solo")}));
        QVERIFY(model->view(0).expanded);
        // A child row shows its own destination and no name or source.
        QCOMPARE(model->index(1, JobListModel::dst).data().toString(), QStringLiteral("right:one"));
        QCOMPARE(model->index(1, JobListModel::src).data().toString(), QString());
        QCOMPARE(model->index(1, JobListModel::jobName).data().toString(), QString());

        // A tap on a parent selects it; a tap on a child leaves the selection.
        clickCell(manager, 3, JobListModel::jobType);
        QTRY_COMPARE(manager->selectedJobId(), single);
        clickCell(manager, 1, JobListModel::jobType);
        // A tap that must change nothing gives no signal to wait for. Pending events are run
        // first, so that a wrong change of selection would already be visible in the next check.
        QCoreApplication::processEvents();
        QCOMPARE(manager->selectedJobId(), single);

        // Sorting by name descending keeps each parent's children under it.
        manager->table()->horizontalHeader()->sectionClicked(JobListModel::jobName);
        manager->table()->horizontalHeader()->sectionClicked(JobListModel::jobName);
        QCOMPARE(titlesAndDestinations(manager->filteredJobs()),
                 QStringList({QStringLiteral("Single|solo"), QStringLiteral("First|backup"),
                              QStringLiteral("First|one"), QStringLiteral("First|two")}));

        // Collapsing removes the child rows again.
        clickCell(manager, 1, JobListModel::expand, &JobListDelegate::expandButtonRect);
        QTRY_COMPARE(manager->filteredJobs().size(), 2);
        // The expanded state is kept by job id and not by row, which is why it could survive the
        // sort above and is checked here with the parent's id.
        QVERIFY(!manager->expandedJobIds().contains(first.parent));
    }

    // Without a selected job the action buttons stay pressable with grey text; a press does
    // nothing beyond its usage event, which Edit, Dry run and Run record also then.
    void opensWithThePreselectedJobAndNothingStored()
    {
        JobManager* empty = openManager();
        QCOMPARE(empty->filteredJobs().size(), 0);
        const QStringList actions{QStringLiteral("editJobButton"), QStringLiteral("duplicateButton"),
                                  QStringLiteral("deleteButton"), QStringLiteral("schedulingButton"),
                                  QStringLiteral("dryRunButton"), QStringLiteral("runButton")};
        // An invalid colour means that the button has no text colour of its own set. Add needs no
        // selected job, so it is never greyed here, unlike the six actions checked below.
        QVERIFY(!textColorOf(empty, QStringLiteral("addJobButton")).isValid());
        UsageDataCollector& usage = m_context->core().usage();
        // Opening the window may already have recorded events. Remembering the count lets the
        // comparison below look only at those that the presses add.
        const qsizetype before = usage.events().size();
        for (const QString& name : actions) {
            QAbstractButton* action = button(empty, name);
            QVERIFY2(action->isEnabled(), qPrintable(name));
            QCOMPARE(textColorOf(empty, name), AppTheme::current().caption);
            QTest::mouseClick(action, Qt::LeftButton);
        }
        // Six presses leave three events, in the order of the list above: Duplicate, Delete and
        // the scheduling switch record nothing when no job is selected.
        QTRY_COMPARE(eventNames(usage).mid(before),
                     QStringList({QStringLiteral("click_edit_job"), QStringLiteral("click_dry_run_job"),
                                  QStringLiteral("click_run_job")}));
        QVERIFY(dlgutil::openDialogs().isEmpty());
        QVERIFY(empty->isVisible());
        empty->close();

        awaitTask(Job::insert(makeJob(QStringLiteral("A"), QStringLiteral("a"), false)));
        const qint64 second = awaitTask(Job::insert(makeJob(QStringLiteral("B"), QStringLiteral("b"), false)));
        // The two jobs were stored after the first manager had loaded, so a new one is opened,
        // this time with the id of the second job to preselect. Without that id the selection
        // could not tell a preselection from a default of the first row.
        JobManager* manager = openManager(second);
        QCOMPARE(manager->selectedJobId(), second);
        QCOMPARE(manager->model()->selectedId(), second);
        QVERIFY(manager->selectedJob());
        QCOMPARE(manager->selectedJob()->title.value(), QStringLiteral("B"));
        for (const QString& name : actions)
            QVERIFY2(!textColorOf(manager, name).isValid(), qPrintable(name));
    }

    // Opens the manager through the shell's callback instead of the fixture's openManager(), so
    // that both the parent widget and the job id have to pass through that entry.
    void theShellOpensTheManager()
    {
        // The composition root's wiring is the application's; here the shell's entries are put
        // in as it does and opened over the main window.
        const qint64 id = awaitTask(Job::insert(makeJob(QStringLiteral("Saved"), QStringLiteral("s"), false)));
        m_context->shellServices().showJobManagerWithJob = [this](QWidget* view, qint64 jobId) {
            JobManager::showDialog(*m_context, view, jobId);
        };
        m_context->shellServices().showJobManagerWithJob(m_window.get(), id);
        // The search starts at the main window, so it finds the manager only if the view handed to
        // the callback became its parent.
        JobManager* manager = m_window->findChild<JobManager*>();
        QVERIFY(manager && manager->isVisible());
        // showDialog() returns before the jobs are loaded. The selection is read only after
        // loading has ended.
        QTRY_VERIFY(!manager->isLoading());
        QCOMPARE(manager->selectedJobId(), id);
    }

    // --- Run, stop, proceed, dry run ----------------------------------------------------------

    // A slowed copy started from the manager closes it with the snack bar; reopened, the
    // manager shows the run and a second Run asks first: Cancel leaves the run alone, Proceed
    // stops it on rclone, waits for its end and starts the job again.
    void runAndStopOfASlowedJob()
    {
        RcloneServer& rclone = RcloneServer::shared();
        // 2 MiB at the limit of 100 KiB a second set below takes about 20 seconds (2048 / 100),
        // which leaves time to reopen the manager and press Run twice while the first copy is
        // still going.
        rclone.writeFile(QStringLiteral("left"), QStringLiteral("big/slow.bin"), QByteArray(2 * 1024 * 1024, 's'));
        rclone.call(QStringLiteral("core/bwlimit"), {{QStringLiteral("rate"), QStringLiteral("100k")}});
        Job job = makeJob(QStringLiteral("Slow"), QStringLiteral("out"), false);
        // The source must be the folder written above; otherwise the run would have no large file
        // to copy and could end before the second press.
        job.srcPath = QStringLiteral("big");
        const qint64 id = awaitTask(Job::insert(job));
        JobRunner& runner = m_context->core().jobRunner();
        // This connection is what closes the manager when a job starts. The runner only emits the
        // signal, so without it the wait for the closed window below would run out.
        connect(&runner, &JobRunner::snackBarRequested, &m_context->jobRunnerViews(),
                &DesktopJobRunnerViews::closeDialogAndShowSnackBar);
        // Each started job gives one snack bar request, so the size of this spy serves as the
        // number of starts through the whole test.
        QSignalSpy started(&runner, &JobRunner::snackBarRequested);

        // Closing the manager may also delete it. The QPointer then turns null, and the check
        // after the start accepts either a deleted or a hidden window.
        QPointer<JobManager> manager = openManager(id);
        QCOMPARE(button(manager, QStringLiteral("runButton"))->text(), AppLocalizations::of().run());
        button(manager, QStringLiteral("runButton"))->click();
        QTRY_COMPARE(started.size(), 1);
        QCOMPARE(started.first().at(1).toString(), AppLocalizations::of().jobStartedMessage(QStringLiteral("Slow")));
        QTRY_VERIFY(!manager || !manager->isVisible());

        manager = openManager(id);
        // The reopened manager learns of the run from the monitored state and not from the click
        // that started it, hence the longer timeout.
        QTRY_VERIFY_WITH_TIMEOUT(manager->runningState().running, 15000);
        QTRY_COMPARE(button(manager, QStringLiteral("runButton"))->text(), AppLocalizations::of().running());
        // The rclone job id is copied now, because after Proceed the running state will describe
        // the second run, and the first one must still be asked about by its own id.
        const QList<int> running = manager->runningState().jobIds;
        QCOMPARE(running.size(), 1);

        button(manager, QStringLiteral("runButton"))->click();
        QTRY_COMPARE(dialogMessage(), AppLocalizations::of().jobAlreadyProgress());
        QVERIFY(pressChoice(AppLocalizations::of().cancel()));
        // Leaves time for a wrong stop or start to reach rclone; checked at once, the unfinished
        // state and the single start would prove little.
        QTest::qWait(300);
        QCOMPARE(rclone.call(QStringLiteral("job/status"), {{QStringLiteral("jobid"), running.first()}})
                     .value(QStringLiteral("finished")).toBool(),
                 false);
        QCOMPARE(started.size(), 1);

        button(manager, QStringLiteral("runButton"))->click();
        QTRY_COMPARE(dialogMessage(), AppLocalizations::of().jobAlreadyProgress());
        QVERIFY(pressChoice(AppLocalizations::of().proceed()));
        // The second start comes only after the stop request, the end of the first run and the new
        // start call, so it gets a longer limit than a plain start.
        QTRY_COMPARE_WITH_TIMEOUT(started.size(), 2, 20000);
        // rclone saw the stop: the first run ended cancelled before the second started.
        const QJsonObject first = rclone.call(QStringLiteral("job/status"), {{QStringLiteral("jobid"), running.first()}});
        QVERIFY(first.value(QStringLiteral("finished")).toBool());
        QVERIFY2(first.value(QStringLiteral("error")).toString().contains(QStringLiteral("cancel")),
                 qPrintable(first.value(QStringLiteral("error")).toString()));
        // Both runs leave an entry in the history, the cancelled one as well as the one started by
        // Proceed.
        QTRY_COMPARE_WITH_TIMEOUT(awaitTask(History::getHistoryOfJob(id)).size(), 2, 10000);
    }

    // A stop that rclone refuses, or a stopped run that does not end in time, starts nothing
    // and says why.
    void proceedWithoutAStopStartsNothing_data()
    {
        // Each row is a separate run of the slot below. "refuse" chooses how the stub answers the
        // stop request, and "message" is the text the manager has to show for that outcome.
        QTest::addColumn<bool>("refuse");
        QTest::addColumn<QString>("message");
        QTest::newRow("stop refused") << true << AppLocalizations::of().jobStopFailed();
        QTest::newRow("run does not end") << false << AppLocalizations::of().jobStopTimedOut();
    }

    // Uses a stub in place of rclone, because a real server would not refuse a stop or keep a
    // stopped job unfinished on demand.
    void proceedWithoutAStopStartsNothing()
    {
        QFETCH(bool, refuse);
        QFETCH(QString, message);
        StubHttpServer stub;
        QVERIFY(stub.listen());
        // With "refuse" set, the stop itself fails with status 500. Without it the stop is
        // accepted with an empty object, but the status reply below keeps saying that job 41 is
        // unfinished, so the wait for its end has to run out.
        stub.setReply("/job/stop", refuse ? StubReply::json(R"({"error":"job not found"})", 500) : StubReply::json("{}"));
        stub.setReply("/job/status", StubReply::json(R"({"id":41,"finished":false})"));
        ConnectionInfo::Fields fields = connectionTo(stub.url())->fields();
        // The jobs are stored under the connection name kHome. The stub's connection must carry
        // the same display name, or the job would not be in the list of the selected connection.
        fields.displayName = kHome;
        selectConnection(ConnectionInfo::create(fields));
        const qint64 id = awaitTask(Job::insert(makeJob(QStringLiteral("Busy"), QStringLiteral("out"), false)));
        // The job monitor follows rclone job 41, a run of this job.
        JobGroupInfoPtr group = awaitTask(m_context->core().jobGroups().addOrUpdateJobGroupInfo(
            QStringLiteral("right"), true, QStringLiteral("job/41"), JobGroupType::copy, QStringLiteral("docs"),
            QStringLiteral("left"), QDateTime::currentDateTime()));
        // Ties the monitored group to the stored job. The number 41 has to agree in the group's
        // "job/41", in the status reply and in the state set below, or the manager would not show
        // this job as running.
        group->setSavedJobId(int(id));
        m_context->core().coreStats().setState({JobStatsItemJobId{41, StatsItem(), true}});

        JobManager* manager = openManager(id);
        // Short times for the stop keep the row whose run never ends well inside the 10 seconds
        // that the wait for actionFinished allows.
        manager->setStopOptions({std::chrono::milliseconds(600), std::chrono::milliseconds(100)});
        QCOMPARE(button(manager, QStringLiteral("runButton"))->text(), AppLocalizations::of().running());
        // Opening the window and following the connection may have sent requests already. Clearing
        // them leaves only those that follow the press of Run.
        stub.clearRequests();
        // Created before the press, so that no end of the action can be missed, however soon it
        // comes.
        QSignalSpy finished(manager, &JobManager::actionFinished);
        button(manager, QStringLiteral("runButton"))->click();
        QTRY_COMPARE(dialogMessage(), AppLocalizations::of().jobAlreadyProgress());
        QVERIFY(pressChoice(AppLocalizations::of().proceed()));
        QVERIFY(finished.wait(10000));
        QTRY_COMPARE(dialogMessage(), message);
        QVERIFY(manager->isVisible());
        QStringList paths;
        for (const RecordedRequest& request : stub.requests())
            paths.append(QString::fromLatin1(request.path));
        // The stop request must be there, or the test would also pass if Proceed did nothing. No
        // path under /sync/, where rclone has its copy, move and sync calls, and an empty history
        // show that no new run began.
        QVERIFY2(paths.contains(QStringLiteral("/job/stop")), qPrintable(paths.join(u' ')));
        QVERIFY2(!paths.join(u' ').contains(QStringLiteral("/sync/")), qPrintable(paths.join(u' ')));
        QCOMPARE(awaitTask(History::getHistoryOfJob(id)).size(), 0);
    }

    // A bidirectional job asks about --resync before its first run and after a failed one,
    // and runs at once after a completed one.
    void bisyncAsksAboutResync()
    {
        Job job = makeJob(QStringLiteral("Both"), QStringLiteral("both"), false, kHome, JobRunner::kTypeBisync);
        const qint64 id = awaitTask(Job::insert(job));
        // Counts the starts: it must stay at 0 after Cancel, reach 1 after the choice to run with
        // resync and 2 after the press that asks nothing.
        QSignalSpy started(&m_context->core().jobRunner(), &JobRunner::snackBarRequested);
        JobManager* manager = openManager(id);
        const AppLocalizations& texts = AppLocalizations::of();

        button(manager, QStringLiteral("runButton"))->click();
        QTRY_COMPARE(dialogMessage(), texts.confirmRunBisyncJobWithResyncItIsFirstRun());
        QVERIFY(pressChoice(texts.cancel()));
        QTest::qWait(200);
        QCOMPARE(started.size(), 0);

        // The run is stored while the manager stays open, so the question has to follow the
        // history as it is at the press and not as it was when the window opened.
        addRun(id, QStringLiteral("error"));
        button(manager, QStringLiteral("runButton"))->click();
        QTRY_COMPARE(dialogMessage(), texts.confirmRunBisyncJobWasFailedBefore());
        QVERIFY(pressChoice(texts.runWithResync()));
        QTRY_COMPARE(started.size(), 1);

        addRun(id, QStringLiteral("completed"));
        // The earlier question must be gone before the next press, or the last check could mistake
        // it for a new one.
        QTRY_VERIFY(dlgutil::openDialogs().isEmpty());
        button(manager, QStringLiteral("runButton"))->click();
        QTRY_COMPARE(started.size(), 2);
        QVERIFY(dlgutil::openDialogs().isEmpty());
    }

    // The dry run covers the parent and its stored child, two setups with the parent first, and
    // leaves the destination untouched.
    void dryRunOfTheJobAndItsStoredChildren()
    {
        RcloneServer::shared().writeFile(QStringLiteral("left"), QStringLiteral("docs/a.txt"), "alpha");
        const Family family = storeFamily(QStringLiteral("Dry"), {QStringLiteral("one")}, kHome, true);
        JobManager* manager = openManager(family.parent);
        button(manager, QStringLiteral("dryRunButton"))->click();
        JobDryRunDialog* dryRun = nullptr;
        // The assignment sits inside the retried condition, so each try searches again and the
        // pointer is set once the dialog exists and is visible.
        QTRY_VERIFY((dryRun = manager->findChild<JobDryRunDialog*>()) && dryRun->isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(!dryRun->inProgress(), 60000);
        const QList<DryRunSetup>& setups = dryRun->dryRun()->setups();
        QCOMPARE(setups.size(), 2);
        QCOMPARE(setups.at(0).dstFs, QStringLiteral("right:backup"));
        QCOMPARE(setups.at(1).dstFs, QStringLiteral("right:one"));
        // A real run would have put the file written above at this place on the destination; its
        // absence shows that nothing was copied.
        QVERIFY(!RcloneServer::shared().exists(QStringLiteral("right"), QStringLiteral("backup/a.txt")));
    }

    // --- Add, edit, duplicate, delete, scheduling, history, schedule preview ------------------

    // The copy takes a name no stored job has (other connections' jobs count too), copies the
    // child jobs in order and links them, and the schedules are registered again.
    void duplicateCopiesTheChildJobs()
    {
        const Family family = storeFamily(QStringLiteral("Backup"), {QStringLiteral("one"), QStringLiteral("two")});
        // Gives the original a run, so that the empty history of the copy further down shows that
        // runs are not duplicated.
        addRun(family.parent);
        // Takes the first candidate name, and the next line takes the second one under another
        // connection. The search therefore passes "Backup (1)" and "Backup (2)" and ends at
        // "Backup (3)".
        awaitTask(Job::insert(makeJob(QStringLiteral("Backup (1)"), QStringLiteral("x"), false)));
        awaitTask(Job::insert(makeJob(QStringLiteral("Backup (2)"), QStringLiteral("x"), false, QStringLiteral("Other"))));
        JobManager* manager = openManager(family.parent);
        waitForAction(manager, [&] { button(manager, QStringLiteral("duplicateButton"))->click(); });

        QCOMPARE(manager->selectedJobId(), family.parent);
        // The rows are "Backup", "Backup (1)" and the copy. "Backup (2)" belongs to another
        // connection, and the child jobs are hidden because no parent is expanded.
        QCOMPARE(manager->filteredJobs().size(), 3);
        const Job copy = manager->filteredJobs().last();
        QCOMPARE(copy.title.value(), QStringLiteral("Backup (3)"));
        QCOMPARE(copy.connectionName.value(), kHome);
        QCOMPARE(copy.lastExecution.value(), QString());
        QCOMPARE(copy.isChildJob.value(), QStringLiteral("false"));
        const QList<qint64> childIds = jobmanagerlist::childIds(copy);
        QCOMPARE(childIds.size(), 2);
        QStringList destinations;
        for (qint64 childId : childIds) {
            const Job child = awaitTask(Job::get(childId));
            // The copy needs child jobs of its own: if it shared ids with the original, deleting
            // one family would take the children of the other.
            QVERIFY(!family.children.contains(childId));
            QCOMPARE(child.parentId.value(), QString::number(copy.id.value()));
            QCOMPARE(child.isChildJob.value(), QStringLiteral("true"));
            QCOMPARE(child.title.value(), QStringLiteral("Backup (3)"));
            QCOMPARE(child.created.value(), copy.created.value());
            QCOMPARE(child.connectionName.value(), kHome);
            destinations.append(child.dstPath.value());
        }
        QCOMPARE(destinations, QStringList({QStringLiteral("one"), QStringLiteral("two")}));
        QCOMPARE(awaitTask(History::getHistoryOfJob(copy.id.value())).size(), 0);
        // Three registered jobs match the three parents in the list; child jobs are not registered
        // on their own. The registration may lag behind the action, so the check retries.
        QTRY_COMPARE(m_context->core().scheduler().jobs().size(), 3);
    }

    // Delete asks first, each time over the manager and centred on it (also when asked again
    // at once, while the first box is only just gone); it removes the parent, its child jobs
    // and their runs, and nothing else.
    void deleteRemovesTheChildJobsAndTheirRuns()
    {
        const Family family = storeFamily(QStringLiteral("Gone"), {QStringLiteral("one"), QStringLiteral("two")});
        const qint64 kept = awaitTask(Job::insert(makeJob(QStringLiteral("Kept"), QStringLiteral("k"), false)));
        // Every job gets one run, so the end of the test can tell the three histories that must go
        // from the one that must stay.
        for (qint64 id : {family.parent, family.children.at(0), family.children.at(1), kept})
            addRun(id);
        JobManager* manager = openManager(family.parent);
        // Expanding first gives four rows, the family and "Kept". The deletion then has to remove
        // visible child rows as well as stored jobs.
        manager->toggleExpand(0);
        QCOMPARE(manager->filteredJobs().size(), 4);

        manager->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(manager));
        // Checks the parent as well as the place, since a box with another parent could still
        // happen to be centred. The centres may differ by 2 in the sum of both axes, which leaves
        // room for rounding: 1 and 1 passes, 2 and 1 does not.
        const auto askedOverTheManager = [manager] {
            QPointer<QDialog> box;
            QTRY_VERIFY((box = topDialog()) && box->isVisible());
            QCOMPARE(box->parentWidget(), static_cast<QWidget*>(manager));
            QTRY_VERIFY((box->frameGeometry().center() - manager->frameGeometry().center()).manhattanLength() <= 2);
        };
        button(manager, QStringLiteral("deleteButton"))->click();
        QTRY_COMPARE(dialogMessage(), AppLocalizations::of().confirmDeleteThisJob(QStringLiteral("Gone")));
        askedOverTheManager();
        QVERIFY(pressChoice(AppLocalizations::of().cancel()));
        button(manager, QStringLiteral("deleteButton"))->click();
        QTRY_COMPARE(dialogMessage(), AppLocalizations::of().confirmDeleteThisJob(QStringLiteral("Gone")));
        askedOverTheManager();
        QVERIFY(pressChoice(AppLocalizations::of().cancel()));
        QTest::qWait(100);
        // After two cancelled questions all four jobs, children included, are still stored.
        QCOMPARE(awaitTask(Job::getAll()).size(), 4);

        button(manager, QStringLiteral("deleteButton"))->click();
        QTRY_COMPARE(dialogMessage(), AppLocalizations::of().confirmDeleteThisJob(QStringLiteral("Gone")));
        QSignalSpy finished(manager, &JobManager::actionFinished);
        QVERIFY(pressChoice(AppLocalizations::of().delete_()));
        QVERIFY(finished.wait(10000));
        // -1 is the id for no selection. The deleted job must not stay selected, and the action
        // buttons turn grey again as in an empty manager.
        QCOMPARE(manager->selectedJobId(), -1);
        QCOMPARE(textColorOf(manager, QStringLiteral("runButton")), AppTheme::current().caption);
        QCOMPARE(titlesAndDestinations(manager->filteredJobs()), QStringList{QStringLiteral("Kept|k")});
        const QList<Job> stored = awaitTask(Job::getAll());
        // Counts the stored jobs and not the rows, so child jobs left behind without a parent
        // would show up here.
        QCOMPARE(stored.size(), 1);
        for (qint64 id : {family.parent, family.children.at(0), family.children.at(1)})
            QCOMPARE(awaitTask(History::getHistoryOfJob(id)).size(), 0);
        QCOMPARE(awaitTask(History::getHistoryOfJob(kept)).size(), 1);
        QTRY_COMPARE(m_context->core().scheduler().jobs().size(), 1);
    }

    // The switch changes only "enableScheduling"; a schedule without values stays off.
    void schedulingOnAndOff()
    {
        const qint64 id = awaitTask(Job::insert(makeJob(QStringLiteral("Timed"), QStringLiteral("t"), false)));
        Job empty = makeJob(QStringLiteral("Empty"), QStringLiteral("e"), false);
        empty.configJson = JobConfig().toJson();
        const qint64 emptyId = awaitTask(Job::insert(empty));
        // The whole document is kept as text. Comparing complete texts later also reveals a change
        // to a field other than the switch.
        const QString before = awaitTask(Job::get(id)).configJson.value();
        JobManager* manager = openManager(id);
        QAbstractButton* toggle = button(manager, QStringLiteral("schedulingButton"));
        QCOMPARE(toggle->text(), AppLocalizations::of().turnSchedulingOn());

        waitForAction(manager, [&] { toggle->click(); });
        QString after = awaitTask(Job::get(id)).configJson.value();
        QCOMPARE(after, jobmanagerlist::withScheduling(before, true).value());
        QCOMPARE(toggle->text(), AppLocalizations::of().turnSchedulingOff());
        QVERIFY(manager->model()->view(0).nextRun.scheduled);
        QTRY_VERIFY(m_context->core().scheduler().cronScheduler() &&
                    m_context->core().scheduler().jobs().size() == 2);

        waitForAction(manager, [&] { toggle->click(); });
        // The expected text is built from the document as it was before switching on, so going on
        // and off again must leave no trace in other fields.
        QCOMPARE(awaitTask(Job::get(id)).configJson.value(), jobmanagerlist::withScheduling(before, false).value());
        QCOMPARE(toggle->text(), AppLocalizations::of().turnSchedulingOn());

        // The list follows the order of insertion: row 0 is "Timed", row 1 "Empty", and the jobs
        // added below come on rows 2 and 3. The id is compared after each tap to make sure that
        // the intended job is switched.
        manager->handleRowTap(1);
        QCOMPARE(manager->selectedJobId(), emptyId);
        waitForAction(manager, [&] { toggle->click(); });
        QTRY_COMPARE(dialogMessage(), AppLocalizations::of().schedulingPleaseEnterValidValuesForScheduling());
        QCOMPARE(awaitTask(Job::get(emptyId)).configJson.value(), empty.configJson.value());
        // The message has to be gone before the next case, because dialogMessage() would otherwise
        // still find the old text.
        rejectOpenDialogs();

        // A document that cannot be read is left as it is.
        Job damaged = makeJob(QStringLiteral("Damaged"), QStringLiteral("d"), false);
        damaged.configJson = QStringLiteral("{broken");
        const qint64 damagedId = awaitTask(Job::insert(damaged));
        // The job was inserted behind the open manager, so the list has to be read again before
        // its row can be tapped.
        manager->refreshJobs();
        QTRY_COMPARE(manager->filteredJobs().size(), 3);
        manager->handleRowTap(2);
        QCOMPARE(manager->selectedJobId(), damagedId);
        waitForAction(manager, [&] { toggle->click(); });
        QTRY_COMPARE(dialogMessage(), AppLocalizations::of().jobSchedulingUnchanged());
        QCOMPARE(awaitTask(Job::get(damagedId)).configJson.value(), QStringLiteral("{broken"));
        rejectOpenDialogs();

        // A field the schedule rule refuses is named, and the schedule stays off.
        Job invalid = makeJob(QStringLiteral("Invalid"), QStringLiteral("i"), false);
        // The minute field holds a range with a step of 0, which can never advance. The message
        // must name the minute field and repeat the value "1-10/0".
        invalid.configJson = config(false, QStringLiteral("1-10/0"));
        const qint64 invalidId = awaitTask(Job::insert(invalid));
        manager->refreshJobs();
        QTRY_COMPARE(manager->filteredJobs().size(), 4);
        manager->handleRowTap(3);
        QCOMPARE(manager->selectedJobId(), invalidId);
        waitForAction(manager, [&] { toggle->click(); });
        const AppLocalizations& texts = AppLocalizations::of();
        QTRY_COMPARE(dialogMessage(), texts.schedulingInvalidValue(texts.schedulingMinute(), QStringLiteral("1-10/0")));
        QCOMPARE(awaitTask(Job::get(invalidId)).configJson.value(), invalid.configJson.value());
    }

    // Both buttons open the same dialog class; the mode tells adding from editing, and the edit
    // dialog must be filled from the selected job.
    void addAndEditOpenTheJobDialog()
    {
        const qint64 id = awaitTask(Job::insert(makeJob(QStringLiteral("Editable"), QStringLiteral("e"), false)));
        JobManager* manager = openManager(id);
        button(manager, QStringLiteral("addJobButton"))->click();
        auto* added = manager->findChild<JobDialog*>();
        QVERIFY(added && added->isVisible());
        QCOMPARE(added->mode(), JobDialogMode::add);
        added->close();
        // findChild() returns the first match, so the closed add dialog has to be really deleted,
        // or the search after Edit could return it again. The retry below runs the event loop that
        // carries out the deletion.
        added->deleteLater();
        QTRY_VERIFY(!manager->findChild<JobDialog*>());

        button(manager, QStringLiteral("editJobButton"))->click();
        auto* edited = manager->findChild<JobDialog*>();
        QVERIFY(edited && edited->isVisible());
        QCOMPARE(edited->mode(), JobDialogMode::edit);
        QCOMPARE(edited->dialogType(), JobDialogType::copy);
        // The stored values arrive after the dialog is already visible, so the name is read only
        // once loading has ended.
        QTRY_VERIFY(!edited->isLoading());
        QCOMPARE(edited->jobName(), QStringLiteral("Editable"));
    }

    // The next-run link opens the schedule information; the chosen month is kept for the next
    // preview. A schedule without values opens nothing.
    void schedulePreviewFromTheRow()
    {
        JobConfig timed;
        timed.enableScheduling = true;
        // Minute 0 and hour 6 with scheduling on give row 0 a next run, and so a link to click.
        // The second job has a configuration without values and no such link.
        timed.minutes = QStringLiteral("0");
        timed.hours = QStringLiteral("6");
        Job job = makeJob(QStringLiteral("Timed"), QStringLiteral("t"), false);
        job.configJson = timed.toJson();
        awaitTask(Job::insert(job));
        Job empty = makeJob(QStringLiteral("Empty"), QStringLiteral("e"), false);
        empty.configJson = JobConfig().toJson();
        awaitTask(Job::insert(empty));
        JobManager* manager = openManager();

        manager->showScheduleDialog(1);
        QVERIFY(!manager->findChild<SchedulingDialog*>());

        const QString link = manager->model()->index(0, JobListModel::upcomingSchedule).data().toString();
        QVERIFY(!link.isEmpty());
        QTableView* table = manager->table();
        // Scrolling comes before the rectangle is taken, since a column outside the viewport has
        // no place where a click could land.
        table->scrollTo(table->model()->index(0, JobListModel::upcomingSchedule));
        const QRect visible = table->visualRect(table->model()->index(0, JobListModel::upcomingSchedule));
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {},
                          JobListDelegate::linkRect(visible, link, table->font()).center());
        SchedulingDialog* preview = nullptr;
        QTRY_VERIFY((preview = manager->findChild<SchedulingDialog*>()) && preview->isVisible());
        // The first time in the preview's table must equal the text of the clicked link: both name
        // the same next run.
        QCOMPARE(schedulepreview::runTableTimes(preview->runTable()).first(), link);
        // The month is chosen on the manager, which holds it, while the preview is open. After the
        // preview has closed, the index is still 1 and the focused day is the first of the month.
        manager->selectMonth(1);
        preview->close();
        QCOMPARE(manager->selectedMonthIndex(), 1);
        QCOMPARE(manager->focusedDay().day(), 1);
    }

    // The history opened from a child row shows the whole family but starts on the tab of that
    // child.
    void historyOfAChildRowOpensOverTheManager()
    {
        storeFamily(QStringLiteral("Family"), {QStringLiteral("one"), QStringLiteral("two")});
        JobManager* manager = openManager();
        // Only this family is stored, so the rows are 0 for the parent, 1 for "one" and 2 for
        // "two", and the clicked row number equals the expected tab index.
        manager->toggleExpand(0);
        clickCell(manager, 2, JobListModel::history, &JobListDelegate::historyButtonRect);
        // One tab per job, the parent first: the second child's row opens on the third tab.
        JobHistoryDialog* history = nullptr;
        QTRY_VERIFY((history = manager->findChild<JobHistoryDialog*>()) && history->isVisible());
        QCOMPARE(history->tabContents().size(), 3);
        QCOMPARE(history->selectedTabIndex(), 2);
        history->close();
    }
};

// Supplies the program's main function for this class. The moc file is included after it because a
// class with Q_OBJECT declared in a .cpp file needs its generated code in the same unit.
NIMBARA_TEST_MAIN(TestJobManager)
#include "tst_jobmanager.moc"
