// The job dialog against the real rclone and a real database file: a new job's places from
// the two explorer panels, built through the steps and stored; an edited job loaded with its
// extra destinations; stored jobs that cannot be loaded whole refused; swap, direction and
// kind; the advanced arrows and Restore Default; the filter step; the frame's steps and
// actions; and the keyboard (Tab order, Enter, Escape asking before input is thrown away).
// The scheduling step has its own test.
#include "jobdialogfixture.h"

#include "explorer/explorertableservices.h"
#include "jobs/filtertreemodel.h"
#include "jobs/jobconfig.h"
#include "jobs/jobgroupmanager.h"
#include "jobs/filtertreeview.h"
#include "jobs/stepindicator.h"
#include "l10n/applocalizations.h"
#include "mounts/browseremotefolderdialog.h"
#include "shell/compositionroot.h"
#include "shell/shellservices.h"
#include "testmain.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <memory>

// Each test prepares its input first, either folders opened in the explorer panels or job rows in
// the database, then opens a dialog in one of the modes and works its widgets by object name. The
// outcome is read from the dialog's accessors, from buildConfigJson() and buildSavedJobs(), which
// show what a save would write, or from the stored rows. The server is started once; the fixture
// is set up and torn down around every test and every data row.
class TestJobDialog : public QObject, protected JobDialogFixture {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QVERIFY(startSharedRclone()); }
    // Runs before each data row as well, so a row finds no panels or stored jobs of the one
    // before.
    void init() { QVERIFY(setUpFixture()); }
    void cleanup() { tearDownFixture(); }

    // --- Opening: places from the panels, steps and actions --------------------------------

    void newJobTakesItsPlacesFromThePanels_data()
    {
        // panelIndex is the panel the dialog is opened from. It gives the source, and the other
        // panel shown gives the target.
        QTest::addColumn<int>("panelCount");
        QTest::addColumn<int>("panelIndex");
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("target");

        QTest::newRow("left panel, two shown") << 2 << 0 << "left:docs" << "right:backup";
        QTest::newRow("right panel, two shown") << 2 << 1 << "right:backup" << "left:docs";
        // The second panel is filled in this row too but is not among those shown, so the one
        // panel serves for both ends.
        QTest::newRow("one panel shown") << 1 << 0 << "left:docs" << "left:docs";
    }

    void newJobTakesItsPlacesFromThePanels()
    {
        QFETCH(int, panelCount);
        QFETCH(int, panelIndex);
        QFETCH(QString, source);
        QFETCH(QString, target);

        m_context->explorerSession().setPanelCount(panelCount);
        makePanel(0, aliasRoot(QStringLiteral("left"), QStringLiteral("docs")));
        makePanel(1, aliasRoot(QStringLiteral("right"), QStringLiteral("backup")));
        auto dialog = openDialog(JobDialogMode::add, JobDialogType::sync, {}, panelIndex);
        // The dialog fills in its places after it has opened, so they are read once loading has
        // finished.
        QVERIFY(waitLoaded(*dialog));
        QCOMPARE(dialog->sourceRemote() + u':' + dialog->sourcePath(), source);
        QCOMPARE(dialog->targetRemote() + u':' + dialog->targetPath(), target);
        // The rows on the screen are compared as well as the accessors, since a row could show
        // something other than what the dialog holds.
        QCOMPARE(locationTexts(*dialog, QStringLiteral("sourceRow")), QStringList{source});
        QCOMPARE(locationTexts(*dialog, QStringLiteral("destinationRow")), QStringList{target});
        QVERIFY(dialog->jobName().startsWith(QStringLiteral("Job_")));
        // The places and the made-up name are the dialog's own defaults and do not count as input,
        // so closing now would ask nothing.
        QVERIFY(!dialog->hasUnsavedInput());
    }

    // Select opens the remote folder browser on the row's remote and folder; a place chosen
    // there becomes the row's. Add Destination opens it without a remote.
    void selectAndAddDestinationUseTheFolderBrowser()
    {
        // Writing a file below backup/daily makes the folder exist on the remote, so it is a real
        // place to choose.
        RcloneServer::shared().writeFile(QStringLiteral("right"), QStringLiteral("backup/daily/c.txt"), "c");
        makePanel(0, aliasRoot(QStringLiteral("left"), QStringLiteral("docs")));
        makePanel(1, aliasRoot(QStringLiteral("right"), QStringLiteral("backup")));
        auto dialog = openDialog(JobDialogMode::add, JobDialogType::sync);
        QVERIFY(waitLoaded(*dialog));

        // Every location row has a button of this name, so the search starts from the destination
        // row. From the dialog it could find the source's button.
        dialog->findChild<QWidget*>(QStringLiteral("destinationRow"))
            ->findChild<QPushButton*>(QStringLiteral("selectButton"))
            ->click();
        BrowseRemoteFolderDialog* browser = nullptr;
        // The assignment sits inside the condition, so each attempt searches again until the
        // browser has opened. The second pair of parentheses marks the assignment as meant.
        QTRY_VERIFY((browser = dialog->findChild<BrowseRemoteFolderDialog*>()));
        QTRY_VERIFY(browser->selectedFolder());
        QCOMPARE(browser->selectedRemote()->remoteName, QStringLiteral("right"));
        QCOMPARE(browser->selectedFolder()->path(), QStringLiteral("backup"));
        // Starts from the item the browser already holds and changes just the name and the path,
        // so its other values stay those of a real entry.
        FileItem daily = *browser->selectedFolder();
        daily.name = QStringLiteral("daily");
        daily.setPath(QStringLiteral("backup/daily"));
        // Reports the choice to the browser directly, in place of a click in its folder tree.
        browser->onFolderSelected(daily, true);
        browser->findChild<QAbstractButton*>(QStringLiteral("okButton"))->click();
        // The dialog takes over the place after the browser has been confirmed, hence the wait.
        // The remote has to stay "right", as just the folder was changed.
        QTRY_COMPARE(dialog->targetPath(), QStringLiteral("backup/daily"));
        QCOMPARE(dialog->targetRemote(), QStringLiteral("right"));
        QCOMPARE(locationTexts(*dialog, QStringLiteral("destinationRow")), QStringList{"right:backup/daily"});

        dialog->findChild<QAbstractButton*>(QStringLiteral("addDestinationButton"))->click();
        QTRY_VERIFY((browser = dialog->findChild<BrowseRemoteFolderDialog*>()));
        QVERIFY(!browser->selectedRemote());
        // The position of "right" in the browser's list. If it is not there, the result equals the
        // list's size, which the next check turns into a failure before the index is used.
        const int right = int(std::find_if(browser->remoteItems().cbegin(), browser->remoteItems().cend(),
                                           [](const RemoteItem& item) { return item.remoteName == "right"; }) -
                              browser->remoteItems().cbegin());
        QVERIFY(right < browser->remoteItems().size());
        browser->selectRemote(right);
        QTRY_VERIFY(browser->selectedFolder());
        browser->findChild<QAbstractButton*>(QStringLiteral("okButton"))->click();
        // The place chosen becomes an entry in the list of extra destinations and does not replace
        // the row's own destination.
        QTRY_COMPARE(dialog->extraDestinations().size(), 1);
        QCOMPARE(dialog->extraDestinations().first().remote, QStringLiteral("right"));
    }

    void localDiskRootAndMissingDestination()
    {
        // A drive root's folder gets "/" in front.
        makePanel(0, localRoot(QStringLiteral("C:/"), QStringLiteral("Users/me")));
        // With one panel shown, the job's places come from panel 0, whose root is the drive.
        m_context->explorerSession().setPanelCount(1);
        auto dialog = openDialog(JobDialogMode::oneTime, JobDialogType::copy);
        QVERIFY(waitLoaded(*dialog));
        QCOMPARE(dialog->sourceRemote(), QStringLiteral("C:/"));
        QCOMPARE(dialog->sourcePath(), QStringLiteral("/Users/me"));
        // The drive's name ends in "/" and the path now begins with one; the row shows them joined
        // with a single slash.
        QCOMPARE(locationTexts(*dialog, QStringLiteral("sourceRow")), QStringList{QStringLiteral("C:/Users/me")});

        // A destination panel without an open folder (its remote cards only, as after a first
        // start) gives no destination, never a disk's root; Run asks for one and starts nothing.
        m_context->explorerSession().setPanelCount(2);
        // Two panels are shown, but makePanel() has been called for the first alone, so the second
        // has no folder to offer.
        auto second = openDialog(JobDialogMode::oneTime, JobDialogType::sync);
        QVERIFY(waitLoaded(*second));
        QCOMPARE(second->targetRemote(), QString());
        QCOMPARE(second->targetPath(), QString());
        QCOMPARE(locationTexts(*second, QStringLiteral("destinationRow")), QStringList{QString()});
        // Run is shown on the last step, so the test goes there before clicking it.
        second->goToStep(second->stepCount());
        part<QPushButton>(*second, QStringLiteral("runButton"))->click();
        const AppLocalizations& texts = AppLocalizations::of();
        QTRY_COMPARE(dialogMessage(), texts.jobPlaceMissing(texts.destination()));
        dialogButton(texts.ok())->click();
        QVERIFY(second->isVisible());
        // After the message the dialog is back on its first step, where the missing destination
        // can be chosen.
        QCOMPARE(second->currentStep(), 1);
        // A run started by mistake would reach rclone a moment later. The pause gives it time to
        // show up in the call log, which has to stay empty.
        QTest::qWait(100);
        QVERIFY(m_context->core().callLog().state().isEmpty());
        second->reject();

        // Add Job (the main page's panels): Save asks likewise and stores nothing.
        auto added = openDialog(JobDialogMode::add, JobDialogType::sync);
        QVERIFY(waitLoaded(*added));
        QCOMPARE(added->targetRemote(), QString());
        // A job to be saved has four steps, and Save belongs to the last one.
        added->goToStep(4);
        added->save();
        QTRY_COMPARE(dialogMessage(), texts.jobPlaceMissing(texts.destination()));
        dialogButton(texts.ok())->click();
        // Asked of the database itself, so a row written despite the message would be found.
        QVERIFY(awaitTask(Job::getAll()).isEmpty());

        // The root of a Unix host's disk shows its folder only.
        makePanel(0, localRoot(QStringLiteral("/"), QStringLiteral("home/me")));
        auto unix = openDialog(JobDialogMode::oneTime, JobDialogType::copy);
        QVERIFY(waitLoaded(*unix));
        QCOMPARE(unix->sourcePath(), QStringLiteral("/home/me"));
        // The "/" of the disk is not shown as a remote in front of the path, so the row reads
        // "/home/me" and has neither a doubled slash nor a colon.
        QCOMPARE(locationTexts(*unix, QStringLiteral("sourceRow")), QStringList{QStringLiteral("/home/me")});
    }

    void stepsAndActionsByMode()
    {
        const AppLocalizations& texts = AppLocalizations::of();
        auto once = openDialog(JobDialogMode::oneTime, JobDialogType::sync);
        // A job that runs once has no schedule and so one step fewer than a job to be saved. The
        // step list has to agree with the count.
        QCOMPARE(once->stepCount(), 3);
        QCOMPARE(once->findChildren<StepIndicator*>().size(), 3);
        QCOMPARE(part<QLabel>(*once, QStringLiteral("jobDialogTitle"))->text(), texts.sync());
        QVERIFY(part<QPushButton>(*once, QStringLiteral("saveToJobsButton"))->isVisible());
        // In this mode the button is not created at all, which is a stronger demand than being
        // hidden, as the Run button is on this first step.
        QVERIFY(!once->findChild<QPushButton*>(QStringLiteral("saveButton")));
        QVERIFY(!part<QPushButton>(*once, QStringLiteral("runButton"))->isVisible());
        // On the first step there is nothing to go back to: the button is there but cannot be
        // used.
        QVERIFY(!part<QPushButton>(*once, QStringLiteral("previousButton"))->isEnabled());
        // The name is not asked for; the title follows the kind.
        QVERIFY(!part<QLineEdit>(*once, QStringLiteral("jobNameField"))->isVisible());
        part<QRadioButton>(*once, QStringLiteral("copyChoice"))->click();
        // In the one-time mode the title names the kind of job, so choosing Copy has to change it
        // at once. The titles of the other modes, checked elsewhere in this class, name the
        // action: adding or editing a job.
        QCOMPARE(part<QLabel>(*once, QStringLiteral("jobDialogTitle"))->text(), texts.copy());
        once->goToStep(3);
        QVERIFY(part<QPushButton>(*once, QStringLiteral("runButton"))->isVisible());
        QVERIFY(!part<QPushButton>(*once, QStringLiteral("nextButton"))->isVisible());

        auto add = openDialog(JobDialogMode::add, JobDialogType::sync);
        QCOMPARE(add->stepCount(), 4);
        QCOMPARE(part<QLabel>(*add, QStringLiteral("jobDialogTitle"))->text(), texts.addJob());
        // Each pass checks one step and then clicks Next, so the loop ends on step 4, where Save
        // takes the place of Next.
        for (int step = 1; step <= 3; ++step) {
            QCOMPARE(add->currentStep(), step);
            QVERIFY(part<QPushButton>(*add, QStringLiteral("nextButton"))->isVisible());
            QVERIFY(!part<QPushButton>(*add, QStringLiteral("saveButton"))->isVisible());
            if (step == 2) {
                // A step counts as visited once the dialog has been on it, so step 3 does not
                // before the click and does after it.
                QVERIFY(!add->isStepVisited(3));
                part<QPushButton>(*add, QStringLiteral("nextButton"))->click();
                QVERIFY(add->isStepVisited(2) && add->isStepVisited(3));
            } else {
                part<QPushButton>(*add, QStringLiteral("nextButton"))->click();
            }
        }
        QVERIFY(part<QPushButton>(*add, QStringLiteral("saveButton"))->isVisible());
        part<QPushButton>(*add, QStringLiteral("previousButton"))->click();
        QCOMPARE(add->currentStep(), 3);

        // The step list reaches any step at once.
        auto jump = openDialog(JobDialogMode::add, JobDialogType::sync);
        // Goes from step 1 straight to 4. Step 2 was passed over and must not be marked as
        // visited.
        part<StepIndicator>(*jump, QStringLiteral("stepIndicator4"))->click();
        QCOMPARE(jump->currentStep(), 4);
        QVERIFY(part<QPushButton>(*jump, QStringLiteral("saveButton"))->isVisible());
        QVERIFY(part<StepIndicator>(*jump, QStringLiteral("stepIndicator4"))->isCurrent());
        QVERIFY(!part<StepIndicator>(*jump, QStringLiteral("stepIndicator2"))->isVisited());
    }

    // --- A new job through the steps, stored ------------------------------------------------

    void newJobBuiltThroughTheStepsIsStored()
    {
        makePanel(0, aliasRoot(QStringLiteral("left"), QStringLiteral("docs")));
        makePanel(1, aliasRoot(QStringLiteral("right"), QStringLiteral("backup")));
        auto dialog = openDialog(JobDialogMode::add, JobDialogType::sync);
        QVERIFY(waitLoaded(*dialog));

        auto* name = part<QLineEdit>(*dialog, QStringLiteral("jobNameField"));
        name->clear();
        // The name field drops characters it does not accept: of the typed text the "." and the
        // "/" are lost, while blanks and parentheses stay.
        QTest::keyClicks(name, QStringLiteral("Nightly.backup/2 (b)"));
        QCOMPARE(name->text(), QStringLiteral("Nightlybackup2 (b)"));
        // The name has 18 characters by now. Of the 100 typed here, 62 fit before the limit of 80
        // is reached.
        QTest::keyClicks(name, QString(100, u'x'));
        QCOMPARE(name->text().size(), 80);
        name->setText(QStringLiteral("Nightly backup"));
        part<QRadioButton>(*dialog, QStringLiteral("copyChoice"))->click();
        part<QPushButton>(*dialog, QStringLiteral("nextButton"))->click();

        // One click raises the default of 4 transfers to the 5 expected below.
        part<QToolButton>(*dialog, QStringLiteral("transfersFieldUp"))->click();
        part<QLineEdit>(*dialog, QStringLiteral("retriesField"))->setText(QStringLiteral("5"));
        part<QCheckBox>(*dialog, QStringLiteral("checkSumBox"))->click();
        part<QPushButton>(*dialog, QStringLiteral("nextButton"))->click();

        part<QCheckBox>(*dialog, QStringLiteral("maxAgeEnabled"))->click();
        part<QLineEdit>(*dialog, QStringLiteral("maxAgeField"))->setText(QStringLiteral("2y30d"));
        // The size is filled in although its limit was not switched on. The text is to be stored
        // all the same, so the expected settings below have maxSize but leave its switch at the
        // default.
        part<QLineEdit>(*dialog, QStringLiteral("maxSizeField"))->setText(QStringLiteral("100"));
        auto* pattern = part<QLineEdit>(*dialog, QStringLiteral("patternField"));
        // The blanks around the pattern have to go when it is added; the stored rule is "*.iso".
        pattern->setText(QStringLiteral(" *.iso "));
        part<QPushButton>(*dialog, QStringLiteral("addPatternButton"))->click();
        QVERIFY(pattern->text().isEmpty());
        FilterTreeModel* tree = dialog->filterModel();
        // A pattern that was just added is not ticked. It is the first entry under the group of
        // the user's own patterns, and ticking it there makes it take effect.
        QVERIFY(tree->toggle(tree->index(0, 0, tree->othersIndex())));
        part<QPushButton>(*dialog, QStringLiteral("nextButton"))->click();
        QCOMPARE(dialog->currentStep(), 4);
        QVERIFY(dialog->hasUnsavedInput());

        // A fixed time lets the stored texts be compared exactly. Its one-digit month, day and
        // second also show that these are padded with zeros.
        const QDateTime saveTime(QDate(2025, 3, 5), QTime(14, 7, 9));
        // Builds the rows without storing them. storeJobs() then writes them, and the checks read
        // the parent back from the database.
        const std::optional<JobDialog::SavedJobs> saved = dialog->buildSavedJobs(saveTime);
        QVERIFY(saved);
        QVERIFY(saved->children.isEmpty());
        const qint64 id = storeJobs(*saved);
        const Job stored = awaitTask(Job::get(id));
        QCOMPARE(stored.title.value(), QStringLiteral("Nightly backup"));
        // 9 is the number stored for a copy job; swapDirectionAndKind() shows the numbers of the
        // two kinds of sync.
        QCOMPARE(stored.type.value(), 9);
        QCOMPARE(stored.srcRemote.value(), QStringLiteral("left"));
        QCOMPARE(stored.srcPath.value(), QStringLiteral("docs"));
        QCOMPARE(stored.dstRemote.value(), QStringLiteral("right"));
        QCOMPARE(stored.dstPath.value(), QStringLiteral("backup"));
        QCOMPARE(stored.created.value(), QStringLiteral("2025-03-05 14:07:09"));
        QCOMPARE(stored.lastUpdated.value(), QStringLiteral("2025-03-05 14:07:09"));
        QCOMPARE(stored.isChildJob.value(), QStringLiteral("false"));
        QCOMPARE(stored.anotherAddTargetList.value(), QStringLiteral("[]"));
        // A job that has never run may have either no value or an empty one here.
        QVERIFY(stored.lastExecution.isNull() || stored.lastExecution.value().isEmpty());

        QStringList unusable;
        // Names of settings that could not be used are collected in the list, so an empty list
        // means the whole document was understood.
        const JobConfig config = JobConfig::fromJson(stored.configJson.value(), &unusable);
        QVERIFY(unusable.isEmpty());
        // Starts from the defaults and sets what the steps above changed. Comparing whole objects
        // therefore also shows that no other setting was touched.
        JobConfig expected;
        expected.source = QStringLiteral("left");
        expected.sourcePath = QStringLiteral("docs");
        expected.target = QStringLiteral("right");
        expected.targetPath = QStringLiteral("backup");
        expected.transfers = 5;
        expected.retries = 5;
        expected.checkSumEnabled = true;
        expected.maxSize = QStringLiteral("100");
        expected.maxAge = QStringLiteral("2y30d");
        expected.maxAgeEnabled = true;
        expected.excludeRules = {QStringLiteral("*.iso")};
        // The patterns ticked by default come first and the new one last, as the user's own group
        // stands at the end of the tree. The comparison depends on this order.
        expected.excludeRulesEnabled = filtertree::checkedPatterns(filtertree::defaultTreeWithOthers());
        expected.excludeRulesEnabled.append(QStringLiteral("*.iso"));
        QCOMPARE(config, expected);
    }

    // --- Editing ---------------------------------------------------------------------------

    void editedJobLoadsItsExtraDestinations()
    {
        JobConfig config;
        config.source = QStringLiteral("left");
        config.sourcePath = QStringLiteral("docs");
        config.target = QStringLiteral("right");
        config.targetPath = QStringLiteral("backup");
        config.transfers = 12;
        config.forceSync = true;
        config.syncDirection = 0;
        // Two patterns of the user's own, one of them ticked. "*.mp3" is also a built-in pattern,
        // which matters for the checks of the tree below.
        config.excludeRules = {QStringLiteral("*.mp3"), QStringLiteral("*.tmp")};
        config.excludeRulesEnabled = {QStringLiteral("*.mp3")};
        config.enableScheduling = true;
        config.minutes = QStringLiteral("5");
        JobDialog::SavedJobs saved;
        saved.parent = storedParent(QStringLiteral("Two more"), config.toJson(), QString());
        // An extra destination is a row of its own: a copy of the parent that is marked as a child
        // and differs in its destination.
        Job first = saved.parent;
        first.isChildJob = QStringLiteral("true");
        first.dstRemote = QStringLiteral("left");
        first.dstPath = QStringLiteral("mirror");
        Job second = first;
        // The second child points to the local disk. Its root is "/", so its row is expected to
        // show the path alone, while the first shows "left:mirror".
        second.dstRemote = QStringLiteral("/");
        second.dstPath = QStringLiteral("/srv/copy");
        saved.children = {first, second};
        const qint64 id = storeJobs(saved);
        const Job job = awaitTask(Job::get(id));

        auto dialog = openDialog(JobDialogMode::edit, JobDialogType::sync, job);
        QVERIFY(waitLoaded(*dialog));
        QCOMPARE(part<QLabel>(*dialog, QStringLiteral("jobDialogTitle"))->text(), AppLocalizations::of().editJob());
        QCOMPARE(dialog->jobName(), QStringLiteral("Two more"));
        QCOMPARE(dialog->extraDestinations().size(), 2);
        // The children are stored before their parent, so the ids run in sequence: with the parent
        // at 3, the children have 1 and 2, and the first is the parent's id less 2.
        QCOMPARE(dialog->extraDestinations().at(0).jobId, std::optional<qint64>(id - 2));
        // The parentheses around the list keep the macro from taking the comma inside the braces
        // as one between its own arguments.
        QTRY_COMPARE(locationTexts(*dialog, QStringLiteral("extraDestinationRow")),
                     (QStringList{QStringLiteral("left:mirror"), QStringLiteral("/srv/copy")}));
        // Swapping is for one source and one destination, so the button is hidden while there are
        // extra ones.
        QVERIFY(!part<QToolButton>(*dialog, QStringLiteral("swapButton"))->isVisible());
        QCOMPARE(part<QLineEdit>(*dialog, QStringLiteral("transfersField"))->text(), QStringLiteral("12"));
        QVERIFY(part<QCheckBox>(*dialog, QStringLiteral("forceSyncBox"))->isChecked());
        // The stored tick stands in Music and under "Others".
        FilterTreeModel* tree = dialog->filterModel();
        QCOMPARE(tree->userPatterns(), config.excludeRules);
        QCOMPARE(tree->checkedPatterns(), (QStringList{QStringLiteral("*.mp3"), QStringLiteral("*.mp3")}));
        // Filling the dialog from a stored job is not input, even though nearly every field now
        // differs from the defaults.
        QVERIFY(!dialog->hasUnsavedInput());
        // What a save would write keeps the schedule and the row's own id.
        const auto again = dialog->buildSavedJobs(QDateTime::currentDateTime());
        QVERIFY(again);
        // Keeping the parent's id lets a save change the stored row and not add a second one.
        QCOMPARE(again->parent.id.value(), id);
        QCOMPARE(again->children.size(), 2);
        QCOMPARE(again->children.at(1).dstPath.value(), QStringLiteral("/srv/copy"));
        JobConfig rebuilt = JobConfig::fromJson(again->parent.configJson.value());
        // The tree reports the pattern for both places where it is ticked, so what is written
        // holds it twice where the stored job had it once.
        QCOMPARE(rebuilt.excludeRulesEnabled, (QStringList{QStringLiteral("*.mp3"), QStringLiteral("*.mp3")}));
        // Levels out that one known difference, so that all the other settings, the schedule among
        // them, can be compared as a whole.
        rebuilt.excludeRulesEnabled = config.excludeRulesEnabled;
        QCOMPARE(rebuilt, config);

        // Removing one extra destination brings the swap button back once none is left.
        QList<QPushButton*> removes = dialog->findChildren<QPushButton*>(QStringLiteral("removeDestinationButton"));
        // The first button belongs to "left:mirror", so "/srv/copy" moves up to the front of the
        // list.
        removes.first()->click();
        QCOMPARE(dialog->extraDestinations().size(), 1);
        QCOMPARE(dialog->extraDestinations().first().path, QStringLiteral("/srv/copy"));
        QVERIFY(dialog->hasUnsavedInput());
    }

    void jobThatCannotBeLoadedWholeIsNotOpened_data()
    {
        QTest::addColumn<QString>("document");
        QTest::addColumn<QString>("childList");
        // Says which of the two messages is expected: the one about the job's settings or the one
        // about its extra destinations.
        QTest::addColumn<bool>("settingsFail");

        // The rows with a bad child list use a valid document, so the list is the one reason for
        // their refusal.
        const QString good = JobConfig().toJson();
        QTest::newRow("document not JSON") << "{\"source\": \"left\"" << "[]" << true;
        QTest::newRow("value of the wrong type") << "{\"transfers\":\"four\"}" << "[]" << true;
        QTest::newRow("no document") << "" << "[]" << true;
        QTest::newRow("child list not JSON") << good << "[1," << false;
        QTest::newRow("child list of texts") << good << "[\"x\"]" << false;
        // The list is well formed, but no row has the id 9999. A destination that is silently left
        // out would change what the job does, so the whole job is refused.
        QTest::newRow("child row gone") << good << "[9999]" << false;
    }

    void jobThatCannotBeLoadedWholeIsNotOpened()
    {
        QFETCH(QString, document);
        QFETCH(QString, childList);
        QFETCH(bool, settingsFail);

        // Inserted straight into the database, since the dialog itself would not write such a row.
        const qint64 id = awaitTask(Job::insert(storedParent(QStringLiteral("Damaged"), document, childList)));
        const Job before = awaitTask(Job::get(id));
        auto dialog = openDialog(JobDialogMode::edit, JobDialogType::sync, before);
        // Loading has to report the failure, after which the dialog closes by itself and the
        // message appears.
        QVERIFY(!waitLoaded(*dialog));
        QTRY_VERIFY(!dialog->isVisible());
        const AppLocalizations& texts = AppLocalizations::of();
        QTRY_COMPARE(dialogMessage(), settingsFail ? texts.jobSettingsUnreadable(QStringLiteral("Damaged"))
                                                   : texts.jobExtraDestinationUnreadable(QStringLiteral("Damaged")));
        // The damaged row has to remain exactly as it was, so that a failed attempt to open it
        // loses nothing. The count below rules out an additional row.
        QCOMPARE(awaitTask(Job::get(id)), before);
        QCOMPARE(awaitTask(Job::getAll()).size(), 1);
    }

    // --- Storage step: swap, direction, kind --------------------------------------------------

    void swapDirectionAndKind()
    {
        const AppLocalizations& texts = AppLocalizations::of();
        makePanel(0, aliasRoot(QStringLiteral("left"), QStringLiteral("docs")));
        makePanel(1, aliasRoot(QStringLiteral("right"), QStringLiteral("backup")));
        auto dialog = openDialog(JobDialogMode::add, JobDialogType::sync);
        QVERIFY(waitLoaded(*dialog));
        auto* swap = part<QToolButton>(*dialog, QStringLiteral("swapButton"));
        QVERIFY(swap->isVisible());
        // Swapping exchanges the remotes together with their folders, and the rows on the screen
        // follow.
        swap->click();
        QCOMPARE(dialog->sourceRemote() + u':' + dialog->sourcePath(), QStringLiteral("right:backup"));
        QCOMPARE(dialog->targetRemote() + u':' + dialog->targetPath(), QStringLiteral("left:docs"));
        QCOMPARE(locationTexts(*dialog, QStringLiteral("sourceRow")), QStringList{QStringLiteral("right:backup")});
        QVERIFY(dialog->hasUnsavedInput());
        swap->click();
        // A second swap restores the places from the opening, and the dialog no longer counts as
        // changed: the current input is measured against the state at the start, not against
        // whether something was ever touched.
        QVERIFY(!dialog->hasUnsavedInput());

        auto* notice = part<QLabel>(*dialog, QStringLiteral("jobNotice"));
        auto* addDestination = part<QPushButton>(*dialog, QStringLiteral("addDestinationButton"));
        auto* resync = part<QCheckBox>(*dialog, QStringLiteral("resyncBox"));
        auto* force = part<QCheckBox>(*dialog, QStringLiteral("forceSyncBox"));
        QCOMPARE(notice->text(), texts.noticeSync());
        QVERIFY(addDestination->isEnabled());
        // isHidden() tells whether the row itself was hidden. isVisible() would also be false
        // because of a hidden parent, so it could not tell a row switched off from one on a step
        // not being shown.
        QVERIFY(resync->parentWidget()->isHidden());
        QVERIFY(force->parentWidget()->isHidden());

        part<QRadioButton>(*dialog, QStringLiteral("bothWaysChoice"))->click();
        // Both ways is direction 1 and one way 0. With both ways, extra destinations cannot be
        // added, while the options for resync and force appear.
        QCOMPARE(dialog->syncDirection(), 1);
        QCOMPARE(notice->text(), texts.noticeBisync());
        QVERIFY(!addDestination->isEnabled());
        QVERIFY(!resync->parentWidget()->isHidden());
        QVERIFY(!force->parentWidget()->isHidden());

        // Copy hides the direction but keeps it, with Add Destination still off.
        part<QRadioButton>(*dialog, QStringLiteral("copyChoice"))->click();
        QCOMPARE(notice->text(), texts.noticeCopy());
        QVERIFY(!part<QWidget>(*dialog, QStringLiteral("syncDirectionRow"))->isVisible());
        QVERIFY(!addDestination->isEnabled());
        // A copy is stored as 9 even though the direction behind it is still both ways.
        QCOMPARE(dialog->buildSavedJobs(QDateTime::currentDateTime())->parent.type.value(), 9);
        part<QRadioButton>(*dialog, QStringLiteral("syncChoice"))->click();
        // Back on Sync the direction kept earlier counts again, which gives 8 for a sync both
        // ways. Choosing one way then makes it 7 and allows extra destinations once more.
        QCOMPARE(dialog->buildSavedJobs(QDateTime::currentDateTime())->parent.type.value(), 8);
        part<QRadioButton>(*dialog, QStringLiteral("oneWayChoice"))->click();
        QCOMPARE(dialog->buildSavedJobs(QDateTime::currentDateTime())->parent.type.value(), 7);
        QVERIFY(addDestination->isEnabled());
    }

    // --- Advanced settings ------------------------------------------------------------------

    void arrowsAndRestoreDefault_data()
    {
        // The field's object name and the arrow together give the name of the button, as in
        // "transfersField" and "Up".
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("arrow");
        QTest::addColumn<QString>("expected");

        QTest::newRow("transfers up") << "transfersField" << "4" << "Up" << "5";
        // Counting down goes below zero: -1 is a value this field accepts.
        QTest::newRow("streams down to -1") << "multiThreadStreamsField" << "0" << "Down" << "-1";
        QTest::newRow("checkers beyond any bound") << "checkersField" << "64" << "Up" << "65";
        QTest::newRow("retries down") << "retriesField" << "3" << "Down" << "2";
        // The arrow leaves a text it cannot count from as it is, so the user's typing is not lost.
        QTest::newRow("not a whole number stays") << "transfersField" << "4x" << "Up" << "4x";
    }

    void arrowsAndRestoreDefault()
    {
        QFETCH(QString, field);
        QFETCH(QString, typed);
        QFETCH(QString, arrow);
        QFETCH(QString, expected);

        auto dialog = openDialog(JobDialogMode::add, JobDialogType::sync);
        dialog->goToStep(2);
        auto* edit = part<QLineEdit>(*dialog, field);
        edit->setText(typed);
        part<QToolButton>(*dialog, field + arrow)->click();
        QCOMPARE(edit->text(), expected);

        // A text that is no whole number stops the document; the field is named.
        QString invalid;
        // For "4x" no settings are built, and the parameter receives the object name of the field
        // at fault. For the other rows the result exists.
        QCOMPARE(bool(dialog->buildConfigJson(&invalid)), expected != QStringLiteral("4x"));
        if (expected == QStringLiteral("4x"))
            QCOMPARE(invalid, field);

        // The resync option is offered for a sync both ways, so the direction is set before its
        // box is ticked.
        part<QRadioButton>(*dialog, QStringLiteral("bothWaysChoice"))->click();
        part<QCheckBox>(*dialog, QStringLiteral("resyncBox"))->setChecked(true);
        part<QCheckBox>(*dialog, QStringLiteral("checkSumBox"))->setChecked(true);
        part<QPushButton>(*dialog, QStringLiteral("restoreDefaultButton"))->click();
        const std::optional<JobConfig> config = dialog->buildConfigJson();
        // Restoring the defaults also replaced the "4x" of the last row, so the settings can be
        // built again in every row.
        QVERIFY(config);
        QCOMPARE(config->transfers, 4);
        QCOMPARE(config->multiThreadStreams, 4);
        QCOMPARE(config->numEqualityCheckers, 8);
        QCOMPARE(config->retries, 3);
        // The checksum option belongs to what is restored. The resync option does not, and stays
        // ticked.
        QVERIFY(!config->checkSumEnabled);
        QVERIFY(config->resyncEnabled);
    }

    // --- Filter step ------------------------------------------------------------------------

    void addedPatternGoesToTheJob()
    {
        auto dialog = openDialog(JobDialogMode::add, JobDialogType::sync);
        dialog->goToStep(3);
        auto* add = part<QPushButton>(*dialog, QStringLiteral("addPatternButton"));
        auto* field = part<QLineEdit>(*dialog, QStringLiteral("patternField"));
        field->setText(QStringLiteral("*.iso"));
        add->click();
        field->setText(QStringLiteral("*.iso  "));
        // Without its trailing blanks this is the pattern already there. It is not added a second
        // time, but the field is emptied just as after a new one.
        add->click();
        QVERIFY(field->text().isEmpty());
        QCOMPARE(dialog->filterModel()->userPatterns(), QStringList{QStringLiteral("*.iso")});
        auto* view = part<FilterTreeView>(*dialog, QStringLiteral("filterTree"));
        // The group has been opened, so the user sees where the pattern went.
        QVERIFY(view->isExpanded(dialog->filterModel()->othersIndex()));
        const std::optional<JobConfig> config = dialog->buildConfigJson();
        QCOMPARE(config->excludeRules, QStringList{QStringLiteral("*.iso")});
        // The job knows the pattern but does not apply it until it is ticked, unlike in
        // newJobBuiltThroughTheStepsIsStored(), where the test ticks it.
        QVERIFY(!config->excludeRulesEnabled.contains(QStringLiteral("*.iso")));
    }

    // --- Keyboard and closing ---------------------------------------------------------------

    void tabFollowsReadingOrder_data()
    {
        QTest::addColumn<int>("step");
        QTest::addColumn<QStringList>("order");

        QTest::newRow("storage")
            << 1
            << QStringList{"jobNameField", "selectButton", "swapButton", "selectButton", "addDestinationButton",
                           // One stop per choice group, on its chosen button (arrows move within).
                           "syncChoice", "oneWayChoice", "createEmptyDirBox", "cancelButton"};
        QTest::newRow("advanced settings")
            << 2
            << QStringList{"transfersField", "multiThreadStreamsField", "checkersField", "checkSumBox", "retriesField",
                           "restoreDefaultButton", "cancelButton"};
        // The limits are all switched off here, so the Tab key passes over their value fields and
        // stops at the three switches.
        QTest::newRow("filters") << 3
                                 << QStringList{"maxSizeEnabled", "maxAgeEnabled", "maxDepthEnabled", "filterTree",
                                                "patternField", "addPatternButton", "cancelButton"};
    }

    void tabFollowsReadingOrder()
    {
        QFETCH(int, step);
        QFETCH(QStringList, order);

        auto dialog = openDialog(JobDialogMode::add, JobDialogType::sync);
        // The focus widget exists only in an active window, so the dialog is made active before
        // any key is sent.
        QApplication::setActiveWindow(dialog.get());
        QVERIFY(QTest::qWaitForWindowActive(dialog.get()));
        dialog->goToStep(step);
        // The first name in the list is the starting point, so the Tab key is pressed once fewer
        // than there are names.
        dialog->findChild<QWidget*>(order.first())->setFocus(Qt::TabFocusReason);
        QStringList reached{QApplication::focusWidget()->objectName()};
        for (int i = 1; i < order.size(); ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            // The names are gathered and compared at the end, so a failure shows the comparison of
            // the whole path and not just one wrong stop.
            reached.append(QApplication::focusWidget()->objectName());
        }
        QCOMPARE(reached, order);
    }

    void enterAdvancesAndEscapeAsks()
    {
        const AppLocalizations& texts = AppLocalizations::of();
        auto dialog = openDialog(JobDialogMode::add, JobDialogType::sync);
        QApplication::setActiveWindow(dialog.get());
        QVERIFY(QTest::qWaitForWindowActive(dialog.get()));
        auto* name = part<QLineEdit>(*dialog, QStringLiteral("jobNameField"));
        name->setFocus();
        QTest::keyClick(name, Qt::Key_Return);
        // In the name field Enter acts as Next.
        QCOMPARE(dialog->currentStep(), 2);
        dialog->goToStep(3);
        auto* pattern = part<QLineEdit>(*dialog, QStringLiteral("patternField"));
        pattern->setFocus();
        pattern->setText(QStringLiteral("*.bak"));
        QTest::keyClick(pattern, Qt::Key_Return);
        // In the pattern field, when it holds a text, Enter adds the pattern and does not go on,
        // so the step stays 3.
        QCOMPARE(dialog->currentStep(), 3);
        QCOMPARE(dialog->filterModel()->userPatterns(), QStringList{QStringLiteral("*.bak")});

        // With input not saved, Escape asks; keeping it leaves the dialog as it was.
        QTest::keyClick(dialog.get(), Qt::Key_Escape);
        // The question opens after the key has been handled, so the test waits for its button.
        QTRY_VERIFY(dialogButton(texts.keepEditing()));
        QCOMPARE(dialogMessage(), texts.discardUnsavedJobInput());
        QVERIFY(dialog->isVisible());
        dialogButton(texts.keepEditing())->click();
        // Waits until the question is gone before checking that the dialog behind it is unchanged
        // and still open.
        QTRY_VERIFY(!dialogButton(texts.keepEditing()));
        QVERIFY(dialog->isVisible());
        QCOMPARE(dialog->filterModel()->userPatterns(), QStringList{QStringLiteral("*.bak")});

        // Cancel asks too; discarding closes.
        part<QPushButton>(*dialog, QStringLiteral("cancelButton"))->click();
        QTRY_VERIFY(dialogButton(texts.discardChanges()));
        dialogButton(texts.discardChanges())->click();
        QTRY_VERIFY(!dialog->isVisible());

        // Nothing typed: Escape closes at once.
        auto untouched = openDialog(JobDialogMode::add, JobDialogType::sync);
        QApplication::setActiveWindow(untouched.get());
        QVERIFY(QTest::qWaitForWindowActive(untouched.get()));
        QTest::keyClick(untouched.get(), Qt::Key_Escape);
        // Checked without a wait, as no question may come between the key and the closing. That no
        // dialog is left open confirms it.
        QVERIFY(!untouched->isVisible());
        QVERIFY(dlgutil::openDialogs().isEmpty());
    }

    // The focus starts in the first step, never on the close mark ahead of it: Enter right
    // after opening goes on to the next step and leaves the dialog open, and a new job's name
    // opens selected, so typing names the job anew. Keys go where the platform sends them, to
    // the focus window.
    void focusStartsInTheFirstStep_data()
    {
        QTest::addColumn<bool>("fromRibbon");
        QTest::addColumn<QString>("focused");
        // A job that runs once does not ask for a name, so no field on its first step takes
        // typing, and the focus starts on Next.
        QTest::newRow("Copy in the ribbon") << true << "nextButton";
        QTest::newRow("new job") << false << "jobNameField";
    }

    void focusStartsInTheFirstStep()
    {
        QFETCH(bool, fromRibbon);
        QFETCH(QString, focused);
        // Connects the services through which the ribbon opens dialogs; showOneTimeJobDialog()
        // below goes through them.
        compositionroot::wireServices(*m_context);
        makePanel(0, aliasRoot(QStringLiteral("left"), QStringLiteral("docs")));
        makePanel(1, aliasRoot(QStringLiteral("right"), QStringLiteral("backup")));
        m_window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
        JobDialog* dialog = nullptr;
        if (fromRibbon) {
            m_context->shellServices().showOneTimeJobDialog(m_window.get(), JobGroupType::copy);
            dialog = m_window->findChild<JobDialog*>();
        } else {
            dialog = JobDialog::showDialog(*m_context, m_window.get(), JobDialogMode::add, JobDialogType::sync);
        }
        QVERIFY(dialog);
        // The dialog deletes itself after closing. The QPointer then becomes null, which the end
        // of the test waits for.
        QPointer<JobDialog> open(dialog);
        QVERIFY(waitLoaded(*dialog));
        // The comparison macro needs both sides to have the same type, hence the cast.
        QTRY_COMPARE(QApplication::activeWindow(), static_cast<QWidget*>(dialog));
        QTRY_VERIFY(QApplication::focusWidget() && QApplication::focusWidget()->objectName() == focused);

        if (!fromRibbon) {
            typeAtFocus(QStringLiteral("Nightly"));
            // The name made up at the start was selected, so the typed text replaces it. Otherwise
            // the result would hold both.
            QCOMPARE(dialog->jobName(), QStringLiteral("Nightly"));
        }
        // Sent to the window and not to a chosen widget, so the key arrives wherever the focus
        // really is. On the dialog's close mark it would close the dialog.
        QTest::keyClick(QGuiApplication::focusWindow(), Qt::Key_Return);
        QVERIFY(open && open->isVisible());
        QCOMPARE(open->currentStep(), 2);

        if (fromRibbon) {
            // Save to Jobs asks for the name it has made up, selected, so typing replaces it;
            // Escape gives the keyboard back to the job dialog.
            part<QPushButton>(*open, QStringLiteral("saveToJobsButton"))->click();
            // Also watches a dialog that is deleted when it closes, so that its end can be waited
            // for after Escape.
            QPointer<QDialog> naming;
            QTRY_VERIFY((naming = visibleDialog(QStringLiteral("saveToJobDialog"))));
            QTRY_COMPARE(QApplication::activeWindow(), static_cast<QWidget*>(naming.data()));
            typeAtFocus(QStringLiteral("Nightly"));
            QCOMPARE(part<QLineEdit>(*naming, QStringLiteral("saveToJobNameField"))->text(), QStringLiteral("Nightly"));
            QTest::keyClick(QGuiApplication::focusWindow(), Qt::Key_Escape);
            QTRY_VERIFY(!naming);
            QTRY_COMPARE(QApplication::activeWindow(), static_cast<QWidget*>(open.data()));
        }
        // Calls the base class's version directly, so the dialog closes without the question that
        // the input typed before would raise.
        open->DraggableDialog::reject();
        QTRY_VERIFY(!open);
    }

    // Each step the dialog goes on to opens with the focus in its first field that takes
    // typing (a limit switched off takes none), wherever the focus was when Enter pressed
    // Next; the schedule's step, while scheduling is off, on the switch that turns it on. On
    // the filter step typed text goes into the pattern field and Enter adds it, leaving the
    // step as it is; on the last step of a job that runs once, Enter in a field starts nothing.
    void everyStepTakesTyping_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("scheduled");
        // The field expected to have the focus on each step, in the order of the steps. The length
        // also tells the modes apart: three entries for a job that runs once, four for one that is
        // saved.
        QTest::addColumn<QStringList>("firstFields");
        QTest::newRow("Home: Copy") << int(JobDialogMode::oneTime) << false
                                    << QStringList{"nextButton", "transfersField", "patternField"};
        QTest::newRow("new job") << int(JobDialogMode::add) << false
                                 << QStringList{"jobNameField", "transfersField", "patternField", "enableSchedulingBox"};
        QTest::newRow("saved job") << int(JobDialogMode::edit) << false
                                   << QStringList{"jobNameField", "transfersField", "patternField", "enableSchedulingBox"};
        // With scheduling on, its fields take typing, so the focus goes to the first of them and
        // not to the switch.
        QTest::newRow("saved job on a schedule") << int(JobDialogMode::edit) << true
                                                 << QStringList{"jobNameField", "transfersField", "patternField", "minutesField"};
    }

    void everyStepTakesTyping()
    {
        QFETCH(int, mode);
        QFETCH(bool, scheduled);
        QFETCH(QStringList, firstFields);
        compositionroot::wireServices(*m_context);
        makePanel(0, aliasRoot(QStringLiteral("left"), QStringLiteral("docs")));
        makePanel(1, aliasRoot(QStringLiteral("right"), QStringLiteral("backup")));
        m_window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
        if (JobDialogMode(mode) == JobDialogMode::oneTime) {
            m_context->shellServices().showOneTimeJobDialog(m_window.get(), JobGroupType::copy);
        } else {
            // Stays empty for a new job; in edit mode it carries the stored row.
            std::optional<Job> job;
            if (JobDialogMode(mode) == JobDialogMode::edit) {
                JobConfig config;
                config.source = QStringLiteral("left");
                config.sourcePath = QStringLiteral("docs");
                config.target = QStringLiteral("right");
                config.targetPath = QStringLiteral("backup");
                config.enableScheduling = scheduled;
                config.minutes = QStringLiteral("30");
                job = storedParent(QStringLiteral("Nightly"), config.toJson(), QStringLiteral("[]"));
                // The dialog is given a job as it would come from the database, and that includes
                // the id assigned by the insert.
                job->id = awaitTask(Job::insert(*job));
            }
            JobDialog::showDialog(*m_context, m_window.get(), JobDialogMode(mode), JobDialogType::sync, job);
        }
        QPointer<JobDialog> dialog = m_window->findChild<JobDialog*>();
        QVERIFY(dialog);
        QVERIFY(waitLoaded(*dialog));
        QTRY_COMPARE(QApplication::activeWindow(), static_cast<QWidget*>(dialog.data()));
        // Gives a readable name even when nothing has the focus, so a failed comparison says so
        // and no null pointer is followed.
        const auto focusedName = [] {
            return QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QStringLiteral("nothing");
        };
        QTRY_COMPARE(focusedName(), firstFields.at(0));
        // Enter is pressed on steps 1 and 2, each time from the field the dialog has focused by
        // itself. The list starts at 0, so step 2 is compared with entry 1.
        for (int step = 2; step <= 3; ++step) {
            QTest::keyClick(QGuiApplication::focusWindow(), Qt::Key_Return);
            QCOMPARE(dialog->currentStep(), step);
            QTRY_COMPARE(focusedName(), firstFields.at(step - 1));
        }

        // Typed at the focus and not into a named field: the pattern arrives only if the focus
        // really is in the pattern field.
        typeAtFocus(QStringLiteral("*.bin"));
        QTest::keyClick(QGuiApplication::focusWindow(), Qt::Key_Return);
        QCOMPARE(dialog->filterModel()->userPatterns(), QStringList{QStringLiteral("*.bin")});
        QVERIFY(part<QLineEdit>(*dialog, QStringLiteral("patternField"))->text().isEmpty());
        QVERIFY(dialog && dialog->isVisible());
        QCOMPARE(dialog->currentStep(), 3);
        // The focus stays in the pattern field after Enter, so the next pattern can be typed at
        // once.
        QCOMPARE(focusedName(), QStringLiteral("patternField"));

        // A limit switched on takes typing; Enter there goes on to the schedule, and on the
        // last step of a job that runs once it starts nothing.
        part<QCheckBox>(*dialog, QStringLiteral("maxSizeEnabled"))->click();
        // Puts the focus on the switch, so that one Tab has to lead to the field beside it. While
        // the limit was off, that field took no focus.
        part<QCheckBox>(*dialog, QStringLiteral("maxSizeEnabled"))->setFocus(Qt::TabFocusReason);
        QTest::keyClick(QGuiApplication::focusWindow(), Qt::Key_Tab);
        QCOMPARE(focusedName(), QStringLiteral("maxSizeField"));
        typeAtFocus(QStringLiteral("100"));
        QTest::keyClick(QGuiApplication::focusWindow(), Qt::Key_Return);
        QVERIFY(dialog && dialog->isVisible());
        // Four entries mean a step for the schedule follows, and Enter leads there. With three,
        // this is already the last step, and both the step and the focus stay where they are.
        if (firstFields.size() == 4) {
            QCOMPARE(dialog->currentStep(), 4);
            QTRY_COMPARE(focusedName(), firstFields.at(3));
        } else {
            QCOMPARE(dialog->currentStep(), 3);
            QCOMPARE(focusedName(), QStringLiteral("maxSizeField"));
        }
        QCOMPARE(dialog->buildConfigJson()->maxSize, QStringLiteral("100"));
        // No job was started, although Enter was pressed on the last step of the job that runs
        // once.
        QVERIFY(m_context->core().jobGroups().jobGroupInfosNoWait().isEmpty());
        // The pattern and the limit are input not yet saved. The base class's version closes the
        // dialog without asking about them.
        dialog->DraggableDialog::reject();
        QTRY_VERIFY(!dialog);
    }

    void clickOutsideAsksBeforeDiscarding()
    {
        const AppLocalizations& texts = AppLocalizations::of();
        JobDialog* dialog =
            JobDialog::showDialog(*m_context, m_window.get(), JobDialogMode::add, JobDialogType::sync);
        // Discarding deletes the dialog, so the checks after the click go through this pointer and
        // not the plain one.
        QPointer<JobDialog> open(dialog);
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
        // Gives the dialog something to lose. Without input it would close with no question, as it
        // does for Escape.
        part<QLineEdit>(*dialog, QStringLiteral("jobNameField"))->setText(QStringLiteral("Typed"));
        // A point 40 pixels right of and below the dialog's corner. It is computed in screen
        // coordinates and mapped back, as the click is sent to the main window.
        const QPoint outside = dialog->frameGeometry().bottomRight() + QPoint(40, 40);
        QTest::mouseClick(m_window.get(), Qt::LeftButton, {}, m_window->mapFromGlobal(outside));
        QTRY_VERIFY(dialogButton(texts.keepEditing()));
        // While the question is open the dialog has to stay, since the user may still decide to
        // keep editing.
        QVERIFY(open && open->isVisible());
        dialogButton(texts.discardChanges())->click();
        QTRY_VERIFY(!open);
    }

    // --- Entry points -----------------------------------------------------------------------

    void explorerAndRibbonOpenTheDialog()
    {
        compositionroot::wireServices(*m_context);
        makePanel(0, aliasRoot(QStringLiteral("left"), QStringLiteral("docs")));
        ExplorerPanelView* right =
            makePanel(1, aliasRoot(QStringLiteral("right"), QStringLiteral("backup")));
        // The panel with index 1 starts the sync, so its folder is expected as the source.
        m_context->explorerTableServices().showOneTimeSyncDialog(right, 1);
        JobDialog* fromTree = m_window->findChild<JobDialog*>();
        QVERIFY(fromTree && fromTree->isVisible());
        QCOMPARE(fromTree->mode(), JobDialogMode::oneTime);
        QCOMPARE(fromTree->dialogType(), JobDialogType::sync);
        QCOMPARE(fromTree->sourceRemote(), QStringLiteral("right"));
        QPointer<JobDialog> first(fromTree);
        fromTree->reject();
        // The first dialog has to be gone, not merely hidden, before the next one opens: the
        // search among the window's children could otherwise return the old one.
        QTRY_VERIFY(!first);

        m_context->shellServices().showOneTimeJobDialog(m_window.get(), JobGroupType::copy);
        JobDialog* fromRibbon = m_window->findChild<JobDialog*>();
        QVERIFY(fromRibbon && fromRibbon->isVisible());
        QCOMPARE(fromRibbon->dialogTitle(), AppLocalizations::of().copy());
        // The ribbon names no panel, and the source is taken from the first one.
        QCOMPARE(fromRibbon->sourceRemote(), QStringLiteral("left"));
        fromRibbon->reject();
    }
};

NIMBARA_TEST_MAIN(TestJobDialog)
#include "tst_jobdialog.moc"
