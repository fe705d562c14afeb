// The job dialog's scheduling step against a real database file: the typed fields reach the
// document; Simulate cleans the fields and previews them; the preview from a given "now"; a
// stored schedule opening with its preview.
#include "jobdialogfixture.h"

#include "jobs/jobconfig.h"
#include "jobs/schedulecalendar.h"
#include "jobs/schedulepreview.h"
#include "jobs/schedulingwidget.h"
#include "l10n/applocalizations.h"
#include "testmain.h"

#include <QCheckBox>
#include <QLineEdit>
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

    // Simulate cleans the fields; with none left it warns and keeps the preview as it was.
    void simulateCleansAndPreviews()
    {
        auto dialog = openDialog(JobDialogMode::add, JobDialogType::copy);
        QVERIFY(waitLoaded(*dialog));
        dialog->goToStep(4);
        SchedulingWidget* step = dialog->schedulingWidget();
        part<QCheckBox>(*dialog, QStringLiteral("enableSchedulingBox"))->click();
        const QList<QDate> initialMonths = dialog->previewMonths();
        QCOMPARE(initialMonths.size(), 3);

        step->hoursController()->setText(QStringLiteral("1,3-5"));
        part<QAbstractButton>(*dialog, QStringLiteral("simulateButton"))->click();
        QTRY_COMPARE(dialogMessage(), AppLocalizations::of().schedulingPleaseEnterValidValuesForScheduling());
        QCOMPARE(step->hoursController()->text(), QString());
        QCOMPARE(dialog->previewMonths(), initialMonths);
        QVERIFY(dialog->runTimes().isEmpty());
        dialogButton(AppLocalizations::of().ok())->click();

        step->daysOfWeekController()->setText(QStringLiteral(" 1 "));
        step->hoursController()->setText(QStringLiteral("9"));
        step->minutesController()->setText(QStringLiteral("0"));
        part<QAbstractButton>(*dialog, QStringLiteral("simulateButton"))->click();
        QCOMPARE(step->daysOfWeekController()->text(), QStringLiteral("1"));
        QVERIFY(!dialog->runTimes().isEmpty());
        for (const QDateTime& run : dialog->runTimes())
            QCOMPARE(run.date().dayOfWeek(), 1);
        QCOMPARE(schedulepreview::runTableTimes(step->runTable()).first(),
                 dialog->runTimes().first().toString(QStringLiteral("yyyy-MM-dd HH:mm")));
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

    // A stored schedule is cleaned on loading and opens with its preview; a field that is
    // not a valid list is cleared.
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
        QCOMPARE(step->hoursController()->text(), QString());
        QCOMPARE(dialog->previewMonths().size(), 3);
        QVERIFY(dialog->runTimes().size() >= 24 * 2);
        for (const QDateTime& run : dialog->runTimes()) {
            QCOMPARE(run.date().day(), 1);
            QCOMPARE(run.time().minute(), 15);
        }
        QCOMPARE(dialog->focusedDay(), dialog->previewMonths().first());
        // Loading cleaned the fields, and that is not input of the user's.
        QVERIFY(!dialog->hasUnsavedInput());
    }
};

NIMBARA_TEST_MAIN(TestJobDialogScheduling)
#include "tst_jobdialogscheduling.moc"
