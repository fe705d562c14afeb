// The job manager against a real database file and the real rclone: the list of the selected
// connection's parents with the children of expanded parents (deleted children skipped), the
// preselected job, the row clicks; duplicate and delete with their child jobs and runs; the
// scheduling switch; run and stop of a slowed job, and a refused stop that starts nothing;
// the export and import round trip through a local-folder remote.
#include "awaittask.h"
#include "dialogs.h"
#include "rcloneconnection.h"
#include "rcloneserver.h"
#include "stubhttpserver.h"
#include "temppreferences.h"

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

namespace {

const QString kHome = QStringLiteral("Home");

QString dialogMessage()
{
    const QList<QDialog*> dialogs = dlgutil::openDialogs();
    if (dialogs.isEmpty())
        return {};
    for (QLabel* label : dialogs.last()->findChildren<QLabel*>(QStringLiteral("dialogMessage")))
        return label->text();
    for (QLabel* label : dialogs.last()->findChildren<QLabel*>()) {
        if (label->objectName() != QStringLiteral("dialogTitle") && !label->text().isEmpty())
            return label->text();
    }
    return {};
}

// Presses the button of the topmost choice dialog with this text.
bool pressChoice(const QString& text)
{
    const QList<QDialog*> dialogs = dlgutil::openDialogs();
    if (dialogs.isEmpty())
        return false;
    for (QAbstractButton* button : dialogs.last()->findChildren<QAbstractButton*>()) {
        if (button->text() == text) {
            button->click();
            return true;
        }
    }
    return false;
}

QString config(bool scheduled, const QString& minutes = QStringLiteral("5"))
{
    JobConfig document;
    document.enableScheduling = scheduled;
    document.minutes = minutes;
    document.hours = QStringLiteral("3");
    return document.toJson();
}

Job makeJob(const QString& title, const QString& dstPath, bool child, const QString& connection = kHome,
            qint64 type = JobRunner::kTypeCopy)
{
    Job job;
    job.title = title;
    job.type = type;
    job.lastUpdated = QStringLiteral("2024-03-05 14:07:59");
    job.created = QStringLiteral("2024-03-05 14:07:59");
    job.lastExecution = QString();
    job.srcRemote = QStringLiteral("left");
    job.srcPath = QStringLiteral("docs");
    job.dstRemote = QStringLiteral("right");
    job.dstPath = dstPath;
    job.configJson = config(false);
    job.isChildJob = child ? QStringLiteral("true") : QStringLiteral("false");
    job.connectionName = connection;
    return job;
}

struct Family {
    qint64 parent = -1;
    QList<qint64> children;
};

// A parent with one child per destination path; `missing` adds an id that names no job.
Family storeFamily(const QString& title, const QStringList& childPaths, const QString& connection = kHome,
                   bool missing = false, const QString& configJson = {})
{
    Family family;
    QJsonArray ids;
    for (const QString& path : childPaths) {
        const qint64 id = awaitTask(Job::insert(makeJob(title, path, true, connection)));
        family.children.append(id);
        ids.append(id);
        if (missing && ids.size() == 1)
            ids.append(99999);
    }
    Job parent = makeJob(title, QStringLiteral("backup"), false, connection);
    if (!configJson.isEmpty())
        parent.configJson = configJson;
    parent.anotherAddTargetList = QString::fromUtf8(QJsonDocument(ids).toJson(QJsonDocument::Compact));
    family.parent = awaitTask(Job::insert(parent));
    for (qint64 id : family.children)
        awaitTask(Job::updateParentId(id, family.parent));
    return family;
}

QStringList titlesAndDestinations(const QList<Job>& rows)
{
    QStringList out;
    for (const Job& job : rows)
        out.append(job.title.value() + u'|' + job.dstPath.value());
    return out;
}

qint64 addRun(qint64 jobId, const QString& status = QStringLiteral("completed"))
{
    History run;
    run.jobId = jobId;
    run.startTime = QStringLiteral("2025-03-06T01:00:00.000");
    run.status = status;
    return awaitTask(History::insert(run));
}

} // namespace

class TestJobManager : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<TempPreferences> m_preferences;
    std::unique_ptr<QTemporaryDir> m_dbDir;
    std::unique_ptr<AppContext> m_context;
    std::unique_ptr<QWidget> m_window;

    // Selects `connection` (the shared rclone under the display name "Home" by default).
    void selectConnection(ConnectionInfoPtr connection)
    {
        API::setConnectionSource([connection] { return connection; });
        m_context->core().connections().setSelectedConnection(connection);
    }

    JobManager* openManager(std::optional<qint64> jobId = std::nullopt)
    {
        auto* manager = new JobManager(*m_context, jobId, m_window.get());
        manager->setAttribute(Qt::WA_DeleteOnClose);
        QSignalSpy loaded(manager, &JobManager::jobsLoaded);
        manager->show();
        if (!loaded.wait(10000))
            qWarning("the job manager did not load");
        return manager;
    }

    static QAbstractButton* button(JobManager* manager, const QString& name)
    {
        return manager->findChild<QAbstractButton*>(name);
    }

    static QColor textColorOf(JobManager* manager, const QString& name)
    {
        auto* filled = manager->findChild<CustomFilledButton*>(name);
        return filled ? filled->textColor() : QColor(Qt::red);
    }

    static QStringList eventNames(const UsageDataCollector& usage)
    {
        QStringList names;
        for (const OrderedJson& event : usage.events())
            names.append(QString::fromStdString(event.value("event", std::string())));
        return names;
    }

    // A left click in the middle of `part` of the cell (row, column), as the user makes it.
    static void clickCell(JobManager* manager, int row, int column, QRect (*part)(const QRect&) = nullptr)
    {
        QTableView* table = manager->table();
        table->scrollTo(table->model()->index(row, column));
        QRect cell = table->visualRect(table->model()->index(row, column));
        if (part)
            cell = part(cell);
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, cell.center());
        QCoreApplication::processEvents();
    }

    static void waitForAction(JobManager* manager, const std::function<void()>& action, int timeout = 15000)
    {
        QSignalSpy finished(manager, &JobManager::actionFinished);
        action();
        QVERIFY(finished.wait(timeout));
    }


    // Chooses `folder` of `remote` (and in file mode the file `fileName` in it) in the remote
    // folder browser the manager opened, and confirms.
    static void pickInBrowser(JobManager* manager, const QString& remote, const QString& folder,
                              const QString& fileName = {})
    {
        BrowseRemoteFolderDialog* browser = nullptr;
        QTRY_VERIFY((browser = manager->findChild<BrowseRemoteFolderDialog*>()) && browser->isVisible());
        const QList<RemoteItem>& remotes = browser->remoteItems();
        const auto found = std::find_if(remotes.cbegin(), remotes.cend(),
                                        [&remote](const RemoteItem& item) { return item.remoteName == remote; });
        QVERIFY(found != remotes.cend());
        browser->selectRemote(int(found - remotes.cbegin()));
        QTRY_VERIFY(browser->selectedFolder());
        FileItem chosen = *browser->selectedFolder();
        chosen.name = folder;
        chosen.path = folder;
        QSignalSpy listed(browser, &BrowseRemoteFolderDialog::fileListLoaded);
        browser->onFolderSelected(chosen, true);
        if (!fileName.isEmpty()) {
            QTRY_VERIFY(!browser->isFileListLoading() && !browser->fileList().isEmpty());
            int row = -1;
            for (int i = 0; i < browser->fileList().size(); ++i) {
                if (browser->fileList().at(i).name == fileName)
                    row = i;
            }
            QVERIFY(row >= 0);
            browser->chooseFile(row);
        }
        browser->findChild<QAbstractButton*>(QStringLiteral("okButton"))->click();
    }

private Q_SLOTS:
    void initTestCase()
    {
        QString error;
        QVERIFY2(RcloneServer::shared().start(&error), qPrintable(error));
    }

    void init()
    {
        m_preferences = std::make_unique<TempPreferences>();
        m_dbDir = std::make_unique<QTemporaryDir>();
        Preferences::store().setValue(Database::folderSettingKey(), m_dbDir->path());
        m_context = std::make_unique<AppContext>(
            CoreContext::Options{.loadStoredJobGroups = false, .sessionBusNotifications = false});
        ConnectionInfo::Fields fields = selectSharedRclone()->fields();
        fields.displayName = kHome;
        selectConnection(ConnectionInfo::create(fields));
        QVERIFY(awaitTask(m_context->core().remotes().fetchAllRemoteDetails()));
        m_window = std::make_unique<QWidget>();
        m_window->resize(1024, 768);
        m_window->show();
    }

    void cleanup()
    {
        closeAllDialogs();
        m_window.reset();
        RcloneServer::shared().call(QStringLiteral("core/bwlimit"), {{QStringLiteral("rate"), QStringLiteral("off")}});
        checkNoPasswordLogged();
        m_context.reset();
        m_dbDir.reset();
        m_preferences.reset();
    }

    // --- The list ---------------------------------------------------------------------------

    void listsTheConnectionsParentsWithExpandedChildren()
    {
        const Family first = storeFamily(QStringLiteral("First"), {QStringLiteral("one"), QStringLiteral("two")},
                                         kHome, true);
        awaitTask(Job::insert(makeJob(QStringLiteral("Elsewhere"), QStringLiteral("x"), false, QStringLiteral("Other"))));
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
        QVERIFY(!textColorOf(empty, QStringLiteral("addJobButton")).isValid());
        UsageDataCollector& usage = m_context->core().usage();
        const qsizetype before = usage.events().size();
        for (const QString& name : actions) {
            QAbstractButton* action = button(empty, name);
            QVERIFY2(action->isEnabled(), qPrintable(name));
            QCOMPARE(textColorOf(empty, name), QColor(Qt::gray));
            QTest::mouseClick(action, Qt::LeftButton);
        }
        QTRY_COMPARE(eventNames(usage).mid(before),
                     QStringList({QStringLiteral("click_edit_job"), QStringLiteral("click_dry_run_job"),
                                  QStringLiteral("click_run_job")}));
        QVERIFY(dlgutil::openDialogs().isEmpty());
        QVERIFY(empty->isVisible());
        empty->close();

        awaitTask(Job::insert(makeJob(QStringLiteral("A"), QStringLiteral("a"), false)));
        const qint64 second = awaitTask(Job::insert(makeJob(QStringLiteral("B"), QStringLiteral("b"), false)));
        JobManager* manager = openManager(second);
        QCOMPARE(manager->selectedJobId(), second);
        QCOMPARE(manager->model()->selectedId(), second);
        QVERIFY(manager->selectedJob());
        QCOMPARE(manager->selectedJob()->title.value(), QStringLiteral("B"));
        for (const QString& name : actions)
            QVERIFY2(!textColorOf(manager, name).isValid(), qPrintable(name));
    }

    void theShellOpensTheManager()
    {
        // The composition root's wiring is the application's; here the shell's entries are put
        // in as it does and opened over the main window.
        const qint64 id = awaitTask(Job::insert(makeJob(QStringLiteral("Saved"), QStringLiteral("s"), false)));
        m_context->shellServices().showJobManagerWithJob = [this](QWidget* view, qint64 jobId) {
            JobManager::showDialog(*m_context, view, jobId);
        };
        m_context->shellServices().showJobManagerWithJob(m_window.get(), id);
        JobManager* manager = m_window->findChild<JobManager*>();
        QVERIFY(manager && manager->isVisible());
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
        rclone.writeFile(QStringLiteral("left"), QStringLiteral("big/slow.bin"), QByteArray(2 * 1024 * 1024, 's'));
        rclone.call(QStringLiteral("core/bwlimit"), {{QStringLiteral("rate"), QStringLiteral("100k")}});
        Job job = makeJob(QStringLiteral("Slow"), QStringLiteral("out"), false);
        job.srcPath = QStringLiteral("big");
        const qint64 id = awaitTask(Job::insert(job));
        JobRunner& runner = m_context->core().jobRunner();
        connect(&runner, &JobRunner::snackBarRequested, &m_context->jobRunnerViews(),
                &DesktopJobRunnerViews::closeDialogAndShowSnackBar);
        QSignalSpy started(&runner, &JobRunner::snackBarRequested);

        QPointer<JobManager> manager = openManager(id);
        QCOMPARE(button(manager, QStringLiteral("runButton"))->text(), AppLocalizations::of().run());
        button(manager, QStringLiteral("runButton"))->click();
        QTRY_COMPARE(started.size(), 1);
        QCOMPARE(started.first().at(1).toString(), AppLocalizations::of().jobStartedMessage(QStringLiteral("Slow")));
        QTRY_VERIFY(!manager || !manager->isVisible());

        manager = openManager(id);
        QTRY_VERIFY_WITH_TIMEOUT(manager->runningState().running, 15000);
        QTRY_COMPARE(button(manager, QStringLiteral("runButton"))->text(), AppLocalizations::of().running());
        const QList<int> running = manager->runningState().jobIds;
        QCOMPARE(running.size(), 1);

        button(manager, QStringLiteral("runButton"))->click();
        QTRY_COMPARE(dialogMessage(), AppLocalizations::of().jobAlreadyProgress());
        QVERIFY(pressChoice(AppLocalizations::of().cancel()));
        QTest::qWait(300);
        QCOMPARE(rclone.call(QStringLiteral("job/status"), {{QStringLiteral("jobid"), running.first()}})
                     .value(QStringLiteral("finished")).toBool(),
                 false);
        QCOMPARE(started.size(), 1);

        button(manager, QStringLiteral("runButton"))->click();
        QTRY_COMPARE(dialogMessage(), AppLocalizations::of().jobAlreadyProgress());
        QVERIFY(pressChoice(AppLocalizations::of().proceed()));
        QTRY_COMPARE_WITH_TIMEOUT(started.size(), 2, 20000);
        // rclone saw the stop: the first run ended cancelled before the second started.
        const QJsonObject first = rclone.call(QStringLiteral("job/status"), {{QStringLiteral("jobid"), running.first()}});
        QVERIFY(first.value(QStringLiteral("finished")).toBool());
        QVERIFY2(first.value(QStringLiteral("error")).toString().contains(QStringLiteral("cancel")),
                 qPrintable(first.value(QStringLiteral("error")).toString()));
        QTRY_COMPARE_WITH_TIMEOUT(awaitTask(History::getHistoryOfJob(id)).size(), 2, 10000);
    }

    // A stop that rclone refuses, or a stopped run that does not end in time, starts nothing
    // and says why.
    void proceedWithoutAStopStartsNothing_data()
    {
        QTest::addColumn<bool>("refuse");
        QTest::addColumn<QString>("message");
        QTest::newRow("stop refused") << true << AppLocalizations::of().jobStopFailed();
        QTest::newRow("run does not end") << false << AppLocalizations::of().jobStopTimedOut();
    }

    void proceedWithoutAStopStartsNothing()
    {
        QFETCH(bool, refuse);
        QFETCH(QString, message);
        StubHttpServer stub;
        QVERIFY(stub.listen());
        stub.setReply("/job/stop", refuse ? StubReply::json(R"({"error":"job not found"})", 500) : StubReply::json("{}"));
        stub.setReply("/job/status", StubReply::json(R"({"id":41,"finished":false})"));
        ConnectionInfo::Fields fields = connectionTo(stub.url())->fields();
        fields.displayName = kHome;
        selectConnection(ConnectionInfo::create(fields));
        const qint64 id = awaitTask(Job::insert(makeJob(QStringLiteral("Busy"), QStringLiteral("out"), false)));
        // The job monitor follows rclone job 41, a run of this job.
        JobGroupInfoPtr group = awaitTask(m_context->core().jobGroups().addOrUpdateJobGroupInfo(
            QStringLiteral("right"), true, QStringLiteral("job/41"), JobGroupType::copy, QStringLiteral("docs"),
            QStringLiteral("left"), QDateTime::currentDateTime()));
        group->setSavedJobId(int(id));
        m_context->core().coreStats().setState({JobStatsItemJobId{41, StatsItem(), true}});

        JobManager* manager = openManager(id);
        manager->setStopOptions({std::chrono::milliseconds(600), std::chrono::milliseconds(100)});
        QCOMPARE(button(manager, QStringLiteral("runButton"))->text(), AppLocalizations::of().running());
        stub.clearRequests();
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
        QSignalSpy started(&m_context->core().jobRunner(), &JobRunner::snackBarRequested);
        JobManager* manager = openManager(id);
        const AppLocalizations& texts = AppLocalizations::of();

        button(manager, QStringLiteral("runButton"))->click();
        QTRY_COMPARE(dialogMessage(), texts.confirmRunBisyncJobWithResyncItIsFirstRun());
        QVERIFY(pressChoice(texts.cancel()));
        QTest::qWait(200);
        QCOMPARE(started.size(), 0);

        addRun(id, QStringLiteral("error"));
        button(manager, QStringLiteral("runButton"))->click();
        QTRY_COMPARE(dialogMessage(), texts.confirmRunBisyncJobWasFailedBefore());
        QVERIFY(pressChoice(texts.runWithResync()));
        QTRY_COMPARE(started.size(), 1);

        addRun(id, QStringLiteral("completed"));
        QTRY_VERIFY(dlgutil::openDialogs().isEmpty());
        button(manager, QStringLiteral("runButton"))->click();
        QTRY_COMPARE(started.size(), 2);
        QVERIFY(dlgutil::openDialogs().isEmpty());
    }

    void dryRunOfTheJobAndItsStoredChildren()
    {
        RcloneServer::shared().writeFile(QStringLiteral("left"), QStringLiteral("docs/a.txt"), "alpha");
        const Family family = storeFamily(QStringLiteral("Dry"), {QStringLiteral("one")}, kHome, true);
        JobManager* manager = openManager(family.parent);
        button(manager, QStringLiteral("dryRunButton"))->click();
        JobDryRunDialog* dryRun = nullptr;
        QTRY_VERIFY((dryRun = manager->findChild<JobDryRunDialog*>()) && dryRun->isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(!dryRun->inProgress(), 60000);
        const QList<DryRunSetup>& setups = dryRun->dryRun()->setups();
        QCOMPARE(setups.size(), 2);
        QCOMPARE(setups.at(0).dstFs, QStringLiteral("right:backup"));
        QCOMPARE(setups.at(1).dstFs, QStringLiteral("right:one"));
        QVERIFY(!RcloneServer::shared().exists(QStringLiteral("right"), QStringLiteral("backup/a.txt")));
    }

    // --- Add, edit, duplicate, delete, scheduling, history, schedule preview ------------------

    // The copy takes a name no stored job has (other connections' jobs count too), copies the
    // child jobs in order and links them, and the schedules are registered again.
    void duplicateCopiesTheChildJobs()
    {
        const Family family = storeFamily(QStringLiteral("Backup"), {QStringLiteral("one"), QStringLiteral("two")});
        addRun(family.parent);
        awaitTask(Job::insert(makeJob(QStringLiteral("Backup (1)"), QStringLiteral("x"), false)));
        awaitTask(Job::insert(makeJob(QStringLiteral("Backup (2)"), QStringLiteral("x"), false, QStringLiteral("Other"))));
        JobManager* manager = openManager(family.parent);
        waitForAction(manager, [&] { button(manager, QStringLiteral("duplicateButton"))->click(); });

        QCOMPARE(manager->selectedJobId(), family.parent);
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
        QTRY_COMPARE(m_context->core().scheduler().jobs().size(), 3);
    }

    // Delete asks first; it removes the parent, its child jobs and their runs, and nothing else.
    void deleteRemovesTheChildJobsAndTheirRuns()
    {
        const Family family = storeFamily(QStringLiteral("Gone"), {QStringLiteral("one"), QStringLiteral("two")});
        const qint64 kept = awaitTask(Job::insert(makeJob(QStringLiteral("Kept"), QStringLiteral("k"), false)));
        for (qint64 id : {family.parent, family.children.at(0), family.children.at(1), kept})
            addRun(id);
        JobManager* manager = openManager(family.parent);
        manager->toggleExpand(0);
        QCOMPARE(manager->filteredJobs().size(), 4);

        button(manager, QStringLiteral("deleteButton"))->click();
        QTRY_COMPARE(dialogMessage(), AppLocalizations::of().confirmDeleteThisJob(QStringLiteral("Gone")));
        QVERIFY(pressChoice(AppLocalizations::of().cancel()));
        QTest::qWait(100);
        QCOMPARE(awaitTask(Job::getAll()).size(), 4);

        button(manager, QStringLiteral("deleteButton"))->click();
        QTRY_COMPARE(dialogMessage(), AppLocalizations::of().confirmDeleteThisJob(QStringLiteral("Gone")));
        QSignalSpy finished(manager, &JobManager::actionFinished);
        QVERIFY(pressChoice(AppLocalizations::of().delete_()));
        QVERIFY(finished.wait(10000));
        QCOMPARE(manager->selectedJobId(), -1);
        QCOMPARE(textColorOf(manager, QStringLiteral("runButton")), QColor(Qt::gray));
        QCOMPARE(titlesAndDestinations(manager->filteredJobs()), QStringList{QStringLiteral("Kept|k")});
        const QList<Job> stored = awaitTask(Job::getAll());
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
        QCOMPARE(awaitTask(Job::get(id)).configJson.value(), jobmanagerlist::withScheduling(before, false).value());
        QCOMPARE(toggle->text(), AppLocalizations::of().turnSchedulingOn());

        manager->handleRowTap(1);
        QCOMPARE(manager->selectedJobId(), emptyId);
        waitForAction(manager, [&] { toggle->click(); });
        QTRY_COMPARE(dialogMessage(), AppLocalizations::of().schedulingPleaseEnterValidValuesForScheduling());
        QCOMPARE(awaitTask(Job::get(emptyId)).configJson.value(), empty.configJson.value());
        rejectOpenDialogs();

        // A document that cannot be read is left as it is.
        Job damaged = makeJob(QStringLiteral("Damaged"), QStringLiteral("d"), false);
        damaged.configJson = QStringLiteral("{broken");
        const qint64 damagedId = awaitTask(Job::insert(damaged));
        manager->refreshJobs();
        QTRY_COMPARE(manager->filteredJobs().size(), 3);
        manager->handleRowTap(2);
        QCOMPARE(manager->selectedJobId(), damagedId);
        waitForAction(manager, [&] { toggle->click(); });
        QTRY_COMPARE(dialogMessage(), AppLocalizations::of().jobSchedulingUnchanged());
        QCOMPARE(awaitTask(Job::get(damagedId)).configJson.value(), QStringLiteral("{broken"));
    }

    void addAndEditOpenTheJobDialog()
    {
        const qint64 id = awaitTask(Job::insert(makeJob(QStringLiteral("Editable"), QStringLiteral("e"), false)));
        JobManager* manager = openManager(id);
        button(manager, QStringLiteral("addJobButton"))->click();
        auto* added = manager->findChild<JobDialog*>();
        QVERIFY(added && added->isVisible());
        QCOMPARE(added->mode(), JobDialogMode::add);
        added->close();
        added->deleteLater();
        QTRY_VERIFY(!manager->findChild<JobDialog*>());

        button(manager, QStringLiteral("editJobButton"))->click();
        auto* edited = manager->findChild<JobDialog*>();
        QVERIFY(edited && edited->isVisible());
        QCOMPARE(edited->mode(), JobDialogMode::edit);
        QCOMPARE(edited->dialogType(), JobDialogType::copy);
        QTRY_VERIFY(!edited->isLoading());
        QCOMPARE(edited->jobName(), QStringLiteral("Editable"));
    }

    // The next-run link opens the schedule information; the chosen month is kept for the next
    // preview. A schedule without values opens nothing.
    void schedulePreviewFromTheRow()
    {
        JobConfig timed;
        timed.enableScheduling = true;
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
        table->scrollTo(table->model()->index(0, JobListModel::upcomingSchedule));
        const QRect visible = table->visualRect(table->model()->index(0, JobListModel::upcomingSchedule));
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {},
                          JobListDelegate::linkRect(visible, link, table->font()).center());
        SchedulingDialog* preview = nullptr;
        QTRY_VERIFY((preview = manager->findChild<SchedulingDialog*>()) && preview->isVisible());
        QCOMPARE(schedulepreview::runTableTimes(preview->runTable()).first(), link);
        manager->selectMonth(1);
        preview->close();
        QCOMPARE(manager->selectedMonthIndex(), 1);
        QCOMPARE(manager->focusedDay().day(), 1);
    }

    void historyOfAChildRowOpensOverTheManager()
    {
        storeFamily(QStringLiteral("Family"), {QStringLiteral("one"), QStringLiteral("two")});
        JobManager* manager = openManager();
        manager->toggleExpand(0);
        clickCell(manager, 2, JobListModel::history, &JobListDelegate::historyButtonRect);
        // One tab per job, the parent first: the second child's row opens on the third tab.
        JobHistoryDialog* history = nullptr;
        QTRY_VERIFY((history = manager->findChild<JobHistoryDialog*>()) && history->isVisible());
        QCOMPARE(history->tabContents().size(), 3);
        QCOMPARE(history->selectedTabIndex(), 2);
        history->close();
    }

    // --- Export and import --------------------------------------------------------------------

    // Every stored job (of every connection) goes into the file in the chosen folder; imported
    // again they are stored anew with scheduling off, and the list shows this connection's.
    void exportAndImportRoundTrip()
    {
        RcloneServer& rclone = RcloneServer::shared();
        rclone.writeFile(QStringLiteral("right"), QStringLiteral("exports/keep.txt"), "k");
        JobConfig scheduled;
        scheduled.enableScheduling = true;
        scheduled.minutes = QStringLiteral("5");
        const Family family = storeFamily(QStringLiteral("Nightly"), {QStringLiteral("one"), QStringLiteral("two")},
                                          kHome, false, scheduled.toJson());
        awaitTask(Job::insert(makeJob(QStringLiteral("Foreign"), QStringLiteral("f"), false, QStringLiteral("Other"))));
        JobManager* manager = openManager();
        const AppLocalizations& texts = AppLocalizations::of();

        QSignalSpy finished(manager, &JobManager::actionFinished);
        manager->exportJobs();
        pickInBrowser(manager, QStringLiteral("right"), QStringLiteral("exports"));
        QDialog* nameDialog = nullptr;
        QTRY_VERIFY((nameDialog = manager->findChild<QDialog*>(QStringLiteral("exportFileNameDialog"))) &&
                    nameDialog->isVisible());
        QTest::keyClicks(nameDialog->findChild<QLineEdit*>(QStringLiteral("exportFileNameField")), QStringLiteral(" jobs "));
        nameDialog->findChild<QAbstractButton*>(QStringLiteral("okButton"))->click();
        QVERIFY(finished.wait(20000));
        QCOMPARE(dialogMessage(), texts.jobExportSuccessMsg(QStringLiteral("jobs.json"), QStringLiteral("exports"),
                                                            QStringLiteral("right")));
        const QJsonArray exported =
            QJsonDocument::fromJson(rclone.readFile(QStringLiteral("right"), QStringLiteral("exports/jobs.json"))).array();
        QCOMPARE(exported.size(), 4);
        rejectOpenDialogs();

        manager->importJobs();
        pickInBrowser(manager, QStringLiteral("right"), QStringLiteral("exports"), QStringLiteral("jobs.json"));
        QVERIFY(finished.wait(20000));
        QCOMPARE(dialogMessage(), texts.jobImportSuccessMsg(QStringLiteral("jobs.json"), QStringLiteral("exports"),
                                                            QStringLiteral("right")));
        QTRY_VERIFY(!manager->isLoading());
        const QList<Job> stored = awaitTask(Job::getAll());
        QCOMPARE(stored.size(), 8);
        QStringList parents;
        for (const Job& job : manager->filteredJobs())
            parents.append(job.title.value());
        QCOMPARE(parents, QStringList({QStringLiteral("Nightly"), QStringLiteral("Nightly (1)")}));
        const Job imported = manager->filteredJobs().last();
        QVERIFY(imported.id.value() != family.parent);
        QVERIFY(!jobmanagerlist::schedulingEnabled(imported.configJson.value()));
        QCOMPARE(jobmanagerlist::scheduleFields(imported.configJson.value()).minutes, QStringLiteral("5"));
        const QList<qint64> importedChildren = jobmanagerlist::childIds(imported);
        QCOMPARE(importedChildren.size(), 2);
        for (qint64 id : importedChildren) {
            const Job child = awaitTask(Job::get(id));
            QCOMPARE(child.parentId.value(), QString::number(imported.id.value()));
            QVERIFY(!jobmanagerlist::schedulingEnabled(child.configJson.value()));
        }
        // The stored job keeps its schedule; only it is registered.
        QVERIFY(jobmanagerlist::schedulingEnabled(awaitTask(Job::get(family.parent)).configJson.value()));
        QTRY_COMPARE(m_context->core().scheduler().jobs().size(), 2);
    }

    void importOfAFileThatIsNoJobList()
    {
        RcloneServer::shared().writeFile(QStringLiteral("right"), QStringLiteral("bad.json"), "{\"not\": \"a list\"}");
        JobManager* manager = openManager();
        QSignalSpy finished(manager, &JobManager::actionFinished);
        manager->importJobs();
        pickInBrowser(manager, QStringLiteral("right"), QString(), QStringLiteral("bad.json"));
        QVERIFY(finished.wait(20000));
        QCOMPARE(dialogMessage(), AppLocalizations::of().jobImportErrorMsg());
        QCOMPARE(awaitTask(Job::getAll()).size(), 0);
    }

    // The file passes through this computer's temporary folder: with an rclone elsewhere the
    // entries are off and say why.
    void exportAndImportNeedTheLocalRclone()
    {
        JobManager* manager = openManager();
        auto* menu = manager->findChild<QMenu*>(QStringLiteral("jobManagerGearMenu"));
        QVERIFY(menu);
        Q_EMIT menu->aboutToShow();
        auto* exportAction = manager->findChild<QAction*>(QStringLiteral("exportAction"));
        QVERIFY(exportAction->isEnabled());
        // No request goes to the other machine: only the address is looked at.
        ConnectionInfoPtr elsewhere = connectionTo(QStringLiteral("http://192.0.2.10:5572"));
        API::setConnectionSource([elsewhere] { return elsewhere; });
        Q_EMIT menu->aboutToShow();
        for (const QString& name : {QStringLiteral("exportAction"), QStringLiteral("importAction")}) {
            auto* action = manager->findChild<QAction*>(name);
            QVERIFY(!action->isEnabled());
            QCOMPARE(action->toolTip(), AppLocalizations::of().jobExportImportNeedThisMachine());
        }
    }
};

NIMBARA_TEST_MAIN(TestJobManager)
#include "tst_jobmanager.moc"
