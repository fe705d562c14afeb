// The job dialog's scheduling step against a real database file: the typed fields reach the
// document as they stand; Simulate and Save take a field exactly as the schedule rule (the
// scheduler's own) reads it and refuse, naming it, a field the rule refuses; the preview from
// a given "now"; a stored schedule opening with its preview, or reported when a field of it
// is not valid, never widened into "every minute".
#include "jobdialogfixture.h"

#include "jobs/jobconfig.h"
#include "jobs/schedulecalendar.h"
#include "jobs/schedulepreview.h"
#include "jobs/schedulingwidget.h"
#include "jobs/taskscheduler.h"
#include "l10n/applocalizations.h"
#include "testmain.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QTimeZone>

class TestJobDialogScheduling : public QObject, protected JobDialogFixture {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QVERIFY(startSharedRclone()); }
    void init() { QVERIFY(setUpFixture()); }
    void cleanup() { tearDownFixture(); }

    // What is typed into the step reaches the collected document (without blanks); turning
    // the schedule off keeps the texts.
    void schedulingStepWritesItsFieldsIntoTheDocument()
    {
        makePanel(0, aliasRoot(QStringLiteral("left"), QStringLiteral("docs")));
        makePanel(1, aliasRoot(QStringLiteral("right"), QStringLiteral("backup")));
        auto dialog = openDialog(JobDialogMode::add, JobDialogType::sync);
        QVERIFY(waitLoaded(*dialog));
        dialog->goToStep(4);
        SchedulingWidget* step = dialog->schedulingWidget();
        QVERIFY(step && step->isVisible());
        auto* enable = part<QCheckBox>(*dialog, QStringLiteral("enableSchedulingBox"));
        enable->click();
        QTest::keyClicks(step->minutesController(), QStringLiteral("0-59/15"));
        QTest::keyClicks(step->daysOfWeekController(), QStringLiteral("1,3"));
        step->hoursController()->setText(QStringLiteral(" 4 "));
        QVERIFY(dialog->hasUnsavedInput());

        auto document = [&] {
            const auto saved = dialog->buildSavedJobs(QDateTime::currentDateTime());
            return saved ? JobConfig::fromJson(saved->parent.configJson.value()) : JobConfig();
        };
        JobConfig config = document();
        QVERIFY(config.enableScheduling);
        QCOMPARE(config.minutes, QStringLiteral("0-59/15"));
        QCOMPARE(config.hours, QStringLiteral("4"));
        QCOMPARE(config.daysOfWeek, QStringLiteral("1,3"));
        QCOMPARE(config.daysOfMonth, QString());

        enable->click();
        config = document();
        QVERIFY(!config.enableScheduling);
        QCOMPARE(config.minutes, QStringLiteral("0-59/15"));
        QCOMPARE(step->daysOfWeekController()->text(), QStringLiteral("1,3"));
    }

    // Simulate removes blanks and previews the fields as they stand; a field the rule refuses
    // is named and kept for the user, and with every field empty the step asks for values;
    // either way the preview stays as it was.
    void simulateTakesTheFieldsAsTheyStand()
    {
        const AppLocalizations& texts = AppLocalizations::of();
        auto dialog = openDialog(JobDialogMode::add, JobDialogType::copy);
        QVERIFY(waitLoaded(*dialog));
        dialog->goToStep(4);
        SchedulingWidget* step = dialog->schedulingWidget();
        part<QCheckBox>(*dialog, QStringLiteral("enableSchedulingBox"))->click();
        const QList<QDate> initialMonths = dialog->previewMonths();
        QCOMPARE(initialMonths.size(), 3);
        auto* simulate = part<QAbstractButton>(*dialog, QStringLiteral("simulateButton"));

        simulate->click();
        QTRY_COMPARE(dialogMessage(), texts.schedulingPleaseEnterValidValuesForScheduling());
        dialogButton(texts.ok())->click();

        // Still being typed: named, kept, nothing previewed.
        QTest::keyClicks(step->hoursController(), QStringLiteral("1-"));
        QCOMPARE(step->hoursController()->text(), QStringLiteral("1-"));
        simulate->click();
        QTRY_COMPARE(dialogMessage(), texts.schedulingInvalidValue(texts.schedulingHour(), QStringLiteral("1-")));
        QCOMPARE(step->hoursController()->text(), QStringLiteral("1-"));
        QCOMPARE(dialog->previewMonths(), initialMonths);
        QVERIFY(dialog->runTimes().isEmpty());
        dialogButton(texts.ok())->click();

        step->daysOfWeekController()->setText(QStringLiteral(" 1 "));
        step->hoursController()->setText(QStringLiteral("9"));
        step->minutesController()->setText(QStringLiteral("0"));
        simulate->click();
        QCOMPARE(step->daysOfWeekController()->text(), QStringLiteral("1"));
        QVERIFY(!dialog->runTimes().isEmpty());
        for (const QDateTime& run : dialog->runTimes())
            QCOMPARE(run.date().dayOfWeek(), 1);
        QCOMPARE(schedulepreview::runTableTimes(step->runTable()).first(),
                 dialog->runTimes().first().toString(QStringLiteral("yyyy-MM-dd HH:mm")));
    }

    // Minutes "1,3-5" at hour 9: typed, previewed, saved and read back by the scheduler as
    // exactly those minutes; what the rule refuses cannot be typed.
    void typedScheduleMeansTheSameEverywhere()
    {
        makePanel(0, aliasRoot(QStringLiteral("left"), QStringLiteral("docs")));
        makePanel(1, aliasRoot(QStringLiteral("right"), QStringLiteral("backup")));
        auto dialog = openDialog(JobDialogMode::add, JobDialogType::sync);
        QVERIFY(waitLoaded(*dialog));
        dialog->goToStep(4);
        SchedulingWidget* step = dialog->schedulingWidget();
        part<QCheckBox>(*dialog, QStringLiteral("enableSchedulingBox"))->click();
        QTest::keyClicks(step->minutesController(), QStringLiteral("1,3-5"));
        QTest::keyClicks(step->hoursController(), QStringLiteral("9"));
        QCOMPARE(step->minutesController()->text(), QStringLiteral("1,3-5"));

        // Typing refuses what the rule refuses: the step of 0 never stands in the field.
        QTest::keyClicks(step->monthsController(), QStringLiteral("1-10/0"));
        QCOMPARE(step->monthsController()->text(), QStringLiteral("1-10/"));
        step->monthsController()->clear();

        part<QAbstractButton>(*dialog, QStringLiteral("simulateButton"))->click();
        QCOMPARE(step->minutesController()->text(), QStringLiteral("1,3-5"));
        QVERIFY(dialog->runTimes().size() >= 4);
        for (const QDateTime& run : dialog->runTimes()) {
            QCOMPARE(run.time().hour(), 9);
            QVERIFY2(QList<int>({1, 3, 4, 5}).contains(run.time().minute()), qPrintable(run.toString()));
        }

        QSignalSpy saved(dialog.get(), &JobDialog::jobSaved);
        dialog->save();
        QVERIFY(saved.wait(10000));
        const Job stored = awaitTask(Job::get(saved.first().first().toLongLong()));
        const JobConfig config = JobConfig::fromJson(stored.configJson.value());
        QCOMPARE(config.minutes, QStringLiteral("1,3-5"));
        QCOMPARE(config.hours, QStringLiteral("9"));
        const std::optional<TaskSchedule> task = TaskScheduler::loadSchedule(stored);
        QVERIFY(task && task->enableScheduling);
        QCOMPARE(task->cronText(), QStringLiteral("1,3-5 9 * * *"));
    }

    // The preview from a given "now": the Berlin clock change, the years across New Year, a
    // chosen month, and a schedule that never runs leaving the selection as it was.
    void previewFromAGivenNow()
    {
        const QTimeZone berlin("Europe/Berlin");
        auto dialog = openDialog(JobDialogMode::add, JobDialogType::sync);
        QVERIFY(waitLoaded(*dialog));
        SchedulingWidget* step = dialog->schedulingWidget();
        step->minutesController()->setText(QStringLiteral("30"));
        step->hoursController()->setText(QStringLiteral("2"));
        dialog->previewSchedule(QDateTime(QDate(2026, 3, 28), QTime(1, 0), berlin));
        const QStringList rows = schedulepreview::runTableTimes(step->runTable());
        QCOMPARE(rows.mid(0, 3), (QStringList{"2026-03-28 02:30", "2026-03-30 02:30", "2026-03-31 02:30"}));
        QCOMPARE(dialog->previewMonths(), (QList<QDate>{QDate(2026, 3, 1), QDate(2026, 4, 1), QDate(2026, 5, 1)}));
        QCOMPARE(dialog->previewYears(), QList<QDate>{QDate(2026, 1, 1)});

        dialog->previewSchedule(QDateTime(QDate(2026, 12, 1), QTime(0, 0), berlin));
        QCOMPARE(dialog->previewYears(), (QList<QDate>{QDate(2026, 1, 1), QDate(2027, 1, 1)}));
        dialog->selectMonth(2);
        QCOMPARE(dialog->selectedMonthIndex(), 2);
        QCOMPARE(dialog->focusedDay(), QDate(2027, 2, 1));
        QCOMPARE(step->calendar()->monthShown(), 2);

        step->daysOfMonthController()->setText(QStringLiteral("31"));
        step->monthsController()->setText(QStringLiteral("2"));
        dialog->previewSchedule(QDateTime(QDate(2026, 12, 1), QTime(0, 0), berlin));
        QVERIFY(dialog->runTimes().isEmpty());
        QVERIFY(dialog->previewMonths().isEmpty());
        QCOMPARE(dialog->selectedMonthIndex(), 2);
        QCOMPARE(dialog->focusedDay(), QDate(2027, 2, 1));
    }

    // A stored schedule opens with its preview, its fields exactly as stored.
    void loadedScheduleOpensWithItsPreview()
    {
        JobConfig config;
        config.source = QStringLiteral("left");
        config.sourcePath = QStringLiteral("docs");
        config.target = QStringLiteral("right");
        config.targetPath = QStringLiteral("backup");
        config.enableScheduling = true;
        config.minutes = QStringLiteral("15");
        config.hours = QStringLiteral("1,3-5");
        config.daysOfMonth = QStringLiteral("1");
        Job parent = storedParent(QStringLiteral("Scheduled"), config.toJson(), QString());
        const qint64 id = awaitTask(Job::insert(parent));
        auto dialog = openDialog(JobDialogMode::edit, JobDialogType::sync, awaitTask(Job::get(id)));
        QVERIFY(waitLoaded(*dialog));
        SchedulingWidget* step = dialog->schedulingWidget();
        QVERIFY(step->enableScheduling());
        QCOMPARE(step->minutesController()->text(), QStringLiteral("15"));
        QCOMPARE(step->hoursController()->text(), QStringLiteral("1,3-5"));
        QCOMPARE(dialog->previewMonths().size(), 3);
        QVERIFY(dialog->runTimes().size() >= 4 * 2);
        for (const QDateTime& run : dialog->runTimes()) {
            QCOMPARE(run.date().day(), 1);
            QCOMPARE(run.time().minute(), 15);
            QVERIFY(QList<int>({1, 3, 4, 5}).contains(run.time().hour()));
        }
        QCOMPARE(dialog->focusedDay(), dialog->previewMonths().first());
        QVERIFY(!dialog->hasUnsavedInput());
    }

    // A stored field that the rule refuses is reported when the job opens and kept as stored;
    // Save names it and stores nothing, whether the schedule is on or off.
    void storedFieldTheRuleRefusesIsReported_data()
    {
        QTest::addColumn<bool>("enabled");
        QTest::newRow("scheduling on") << true;
        QTest::newRow("scheduling off") << false;
    }

    void storedFieldTheRuleRefusesIsReported()
    {
        QFETCH(bool, enabled);
        const AppLocalizations& texts = AppLocalizations::of();
        JobConfig config;
        config.source = QStringLiteral("left");
        config.target = QStringLiteral("right");
        config.enableScheduling = enabled;
        config.minutes = QStringLiteral("1-10/0");
        config.hours = QStringLiteral("9");
        const Job parent = storedParent(QStringLiteral("Damaged"), config.toJson(), QString());
        const qint64 id = awaitTask(Job::insert(parent));
        auto dialog = openDialog(JobDialogMode::edit, JobDialogType::sync, awaitTask(Job::get(id)));
        QVERIFY(waitLoaded(*dialog));
        const QString named = texts.schedulingInvalidValue(texts.schedulingMinute(), QStringLiteral("1-10/0"));
        QTRY_COMPARE(dialogMessage(), named);
        dialogButton(texts.ok())->click();
        SchedulingWidget* step = dialog->schedulingWidget();
        QCOMPARE(step->minutesController()->text(), QStringLiteral("1-10/0"));
        QVERIFY(dialog->runTimes().isEmpty());

        QSignalSpy saved(dialog.get(), &JobDialog::jobSaved);
        dialog->goToStep(4);
        dialog->save();
        QTRY_COMPARE(dialogMessage(), named);
        dialogButton(texts.ok())->click();
        QVERIFY(saved.isEmpty());
        QCOMPARE(awaitTask(Job::get(id)).configJson.value(), config.toJson());
    }

    // Minutes "1, 2" (from an import or an older stored job; typing refuses a blank) mean
    // "1,2" whether the schedule is on or off, stored so or standing so in the field at Save:
    // Save stores the job renamed, with the field without its blank, and reports nothing.
    void fieldWithBlanksIsCleanedAndSaved_data()
    {
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<bool>("inTheField");  // set into the field after loading, not stored
        QTest::newRow("stored, scheduling on") << true << false;
        QTest::newRow("stored, scheduling off") << false << false;
        QTest::newRow("in the field, scheduling on") << true << true;
        QTest::newRow("in the field, scheduling off") << false << true;
    }

    void fieldWithBlanksIsCleanedAndSaved()
    {
        QFETCH(bool, enabled);
        QFETCH(bool, inTheField);
        JobConfig config;
        config.source = QStringLiteral("left");
        config.sourcePath = QStringLiteral("docs");
        config.target = QStringLiteral("right");
        config.targetPath = QStringLiteral("backup");
        config.enableScheduling = enabled;
        config.hours = QStringLiteral("9");
        QString document = config.toJson();
        if (!inTheField) {
            // The document as an older version wrote it: the blank stays in the stored text.
            document.replace(QStringLiteral("\"minutes\":\"\""), QStringLiteral("\"minutes\":\"1, 2\""));
            QVERIFY(document.contains(QStringLiteral("1, 2")));
        }
        const qint64 id = awaitTask(Job::insert(storedParent(QStringLiteral("Blanks"), document, QString())));
        auto dialog = openDialog(JobDialogMode::edit, JobDialogType::sync, awaitTask(Job::get(id)));
        QVERIFY(waitLoaded(*dialog));
        QCOMPARE(dialogMessage(), QString());
        if (inTheField)
            dialog->schedulingWidget()->minutesController()->setText(QStringLiteral("1, 2"));
        part<QLineEdit>(*dialog, QStringLiteral("jobNameField"))->setText(QStringLiteral("Blanks renamed"));

        QSignalSpy saved(dialog.get(), &JobDialog::jobSaved);
        dialog->goToStep(4);
        dialog->save();
        QVERIFY2(saved.wait(10000), qPrintable(dialogMessage()));
        const Job stored = awaitTask(Job::get(id));
        QCOMPARE(stored.title.value(), QStringLiteral("Blanks renamed"));
        const JobConfig reread = JobConfig::fromJson(stored.configJson.value());
        QCOMPARE(reread.minutes, QStringLiteral("1,2"));
        QCOMPARE(reread.enableScheduling, enabled);
        if (enabled) {
            const std::optional<TaskSchedule> task = TaskScheduler::loadSchedule(stored);
            QVERIFY(task && task->enableScheduling);
            QCOMPARE(task->cronText(), QStringLiteral("1,2 9 * * *"));
        }
    }
};

NIMBARA_TEST_MAIN(TestJobDialogScheduling)
#include "tst_jobdialogscheduling.moc"
