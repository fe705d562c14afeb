// The schedule views: the job dialog's field cleaning (blanks only); the scheduling step's run table,
// calendar marks and month chips over the schedule matcher, with "now" given (a clock change
// in Europe/Berlin included); Simulate and the fields while the schedule is off; the schedule
// information dialog's read-only fields and month chips; and both views grabbed at 1024x768.
#include "jobs/arrowpainter.h"
#include "jobs/jobdialog.h"
#include "jobs/schedule.h"
#include "jobs/schedulecalendar.h"
#include "jobs/schedulepreview.h"
#include "jobs/schedulingdialog.h"
#include "jobs/schedulingwidget.h"
#include "kit/customfilledbutton.h"
#include "kit/customtabitem.h"
#include "testmain.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QTableWidget>
#include <QTest>
#include <QTimeZone>

namespace {

// A named zone keeps the expected times the same on machines set to other local zones.
const QTimeZone berlin("Europe/Berlin");

QDateTime berlinTime(int year, int month, int day, int hour, int minute)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute), berlin);
}

// Years, months and focused day all derive from the one run list, so the table, chips and calendar
// describe the same schedule. Without runs there is no first month, and today stands in so that
// the calendar still has a valid date to show.
SchedulingWidget::Preview previewFrom(const QList<QDateTime>& runTimes)
{
    SchedulingWidget::Preview preview;
    preview.runTimes = runTimes;
    preview.years = schedulepreview::distinctYears(runTimes);
    preview.months = schedulepreview::distinctMonths(runTimes);
    preview.focusedDay = preview.months.isEmpty() ? QDate::currentDate() : preview.months.first();
    return preview;
}

// The chips are found by object name, and tests address them by position. A view may replace its
// chips after a click, so look them up again instead of keeping the pointers.
QList<CustomTabItem*> chips(const QWidget& view)
{
    return view.findChildren<CustomTabItem*>(QStringLiteral("monthChip"));
}

// A grab of `widget` at 1024x768 saved under /tmp; every label's text fits its label.
void grabAndCheck(QWidget& widget)
{
    QVERIFY(!widget.grab().isNull());
    for (QLabel* label : widget.findChildren<QLabel*>()) {
        // Hidden labels may never have been laid out, and wrapped text may rightly be wider than
        // its label when measured as one line, so neither is measured.
        if (!label->isVisible() || label->wordWrap() || label->text().isEmpty())
            continue;
        const int needed = label->fontMetrics().boundingRect(label->text()).width();
        QVERIFY2(label->contentsRect().width() >= needed,
                 qPrintable(QStringLiteral("clipped: ") + label->text()));
    }
}

} // namespace

// Most of these tests compute run times from a fixed Berlin "now", hand them to the scheduling
// step or the information dialog as a finished preview, and read back what the run table, calendar
// and month chips show. The views do not choose "now" themselves, which keeps the expected dates
// stable. Clicks are checked through callbacks that write to local variables, declared before the
// widget so that they outlive it. The remaining tests cover field cleaning, typed input, the arrow
// drawing and the layout at 1024x768.
class TestSchedulingWidgets : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // An invalid zone would make the date-times built from it invalid and the later failures
    // misleading, so it is checked first.
    void initTestCase() { QVERIFY(berlin.isValid()); }

    // Blanks go from the ends and from the middle alike: "  5 " becomes "5" and "1, 2" becomes
    // "1,2".
    void cleaningOneField_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("cleaned");

        QTest::newRow("empty") << "" << "";
        QTest::newRow("blanks only") << "   " << "";
        QTest::newRow("number with blanks") << "  5 " << "5";
        QTest::newRow("list") << "1,2,3" << "1,2,3";
        QTest::newRow("range") << "1-5" << "1-5";
        QTest::newRow("stepped range") << "0-59/15" << "0-59/15";
        QTest::newRow("stepped range, then numbers") << "0-30/10,45" << "0-30/10,45";
        // Cleaning removes blanks and nothing else: what the schedule rule refuses is kept for
        // the user to see and correct, never emptied into "every value".
        QTest::newRow("range after a comma") << "1,3-5" << "1,3-5";
        QTest::newRow("star") << "*" << "*";
        QTest::newRow("blank inside") << "1, 2" << "1,2";
        QTest::newRow("trailing comma") << "1," << "1,";
        QTest::newRow("letters") << "mon" << "mon";
        QTest::newRow("negative") << "-1" << "-1";
    }

    void cleaningOneField()
    {
        QFETCH(QString, text);
        QFETCH(QString, cleaned);
        QCOMPARE(JobDialog::validateInputValue(text), cleaned);
    }

    // The table lists the wall-clock minutes the matcher fires on: 02:30 does not exist on the
    // day the clocks go forward and occurs once on the day they go back.
    void runTableAcrossClockChanges_data()
    {
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<QStringList>("firstRows");

        // On 29 March 2026 the clock jumps from 02:00 to 03:00, so the rows go from the 28th
        // straight to the 30th.
        QTest::newRow("clocks forward") << berlinTime(2026, 3, 27, 12, 0)
                                        << QStringList{"2026-03-28 02:30", "2026-03-30 02:30", "2026-03-31 02:30",
                                                       "2026-04-01 02:30"};
        // At 03:00 on the 24th that day's run is already past, so the first row is the 25th, the
        // day of the change. The clock shows 02:30 twice that night, but the row appears once.
        QTest::newRow("clocks back") << berlinTime(2026, 10, 24, 3, 0)
                                     << QStringList{"2026-10-25 02:30", "2026-10-26 02:30", "2026-10-27 02:30",
                                                    "2026-10-28 02:30"};
    }

    void runTableAcrossClockChanges()
    {
        QFETCH(QDateTime, now);
        QFETCH(QStringList, firstRows);

        // The fields are minutes, hours, days of week, days of month and months, in that order. An
        // empty field places no limit, so this schedule runs daily at 02:30.
        const QList<QDateTime> runs = schedule::getNextRunTimes(QStringLiteral("30"), QStringLiteral("2"), QString(),
                                                                QString(), QString(), 3, 0, now);
        SchedulingWidget widget({});
        widget.setPreview(previewFrom(runs));
        const QStringList rows = schedulepreview::runTableTimes(widget.runTable());
        // The table has ten rows even when there are no runs, and unused ones read as empty text.
        // The count alone therefore proves little, and the filter below shows that all ten hold a
        // 02:30 run.
        QCOMPARE(rows.size(), 10);
        QCOMPARE(rows.mid(0, firstRows.size()), firstRows);
        QCOMPARE(rows.filter(QStringLiteral("02:30")).size(), 10);
        // The preview and the scheduler agree on every listed minute.
        const auto parsed = schedule::parseSchedule(QStringLiteral("30"), QStringLiteral("2"), {}, {}, {});
        // The parsed schedule is dereferenced in the loop below, so a refused one has to stop the
        // test here.
        QVERIFY(parsed);
        for (const QDateTime& run : runs)
            QVERIFY2(schedule::matches(*parsed, run), qPrintable(run.toString(Qt::ISODate)));
        // Each day with a run is marked once: one run a day.
        QCOMPARE(widget.calendar()->runDayCount(), int(runs.size()));
        QCOMPARE(widget.calendar()->monthShown(), now.date().month());
    }

    // Month, day of month and weekday must all match: Fridays the 13th.
    void previewKeepsDaysWhereEveryDayFieldMatches()
    {
        // Classic cron accepts a day when either the weekday or the day of month matches if both
        // are restricted. Here both have to match, and joining them the other way would add other
        // Fridays and other 13ths.
        const QList<QDateTime> runs =
            schedule::getNextRunTimes(QStringLiteral("0"), QStringLiteral("9"), QStringLiteral("5"),
                                      QStringLiteral("13"), QString(), 3, 0, berlinTime(2026, 1, 1, 0, 0));
        QCOMPARE(runs.size() >= 3, true);
        for (const QDateTime& run : runs) {
            QCOMPARE(run.date().day(), 13);
            // Qt counts weekdays from Monday as 1, so 5 is Friday, the same number the schedule
            // field uses.
            QCOMPARE(run.date().dayOfWeek(), 5);
        }
        // 13 January 2026 is a Tuesday, so the first match is in February.
        QCOMPARE(runs.first(), berlinTime(2026, 2, 13, 9, 0));
    }

    void monthChipsLabelTheYearOnlyAcrossNewYear_data()
    {
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<QStringList>("labels");
        QTest::addColumn<int>("width");

        // Within one year the month number is enough for a label. Once the runs cross into another
        // year each label carries its year, "2026-11" instead of "11", and the chip doubles from
        // 40 to 80.
        QTest::newRow("one year") << berlinTime(2026, 7, 1, 0, 0) << QStringList{"07", "08", "09"} << 40;
        QTest::newRow("across new year") << berlinTime(2026, 11, 20, 0, 0)
                                         << QStringList{"2026-11", "2026-12", "2027-01"} << 80;
    }

    void monthChipsLabelTheYearOnlyAcrossNewYear()
    {
        QFETCH(QDateTime, now);
        QFETCH(QStringList, labels);
        QFETCH(int, width);

        // Hours 0 and 12 on days 1 and 20 give two runs on each chosen day, which is why the
        // calendar check below halves the run count.
        const QList<QDateTime> runs = schedule::getNextRunTimes(QStringLiteral("0"), QStringLiteral("0,12"), {},
                                                                QStringLiteral("1,20"), {}, 3, 0, now);
        QList<int> selected;
        SchedulingWidget widget({.onSchedulingChanged = {},
                                 .onSelectMonth = [&](int index) { selected.append(index); },
                                 .onSimulate = {}});
        widget.setPreview(previewFrom(runs));
        QStringList shown;
        for (CustomTabItem* chip : chips(widget)) {
            shown.append(chip->options().label);
            QCOMPARE(chip->options().width, width);
        }
        QCOMPARE(shown, labels);
        QVERIFY(chips(widget).first()->options().isSelected);
        // Two runs a day are marked as one day.
        QCOMPARE(widget.calendar()->runDayCount(), int(runs.size()) / 2);
        // The simulated click goes to a position inside the chip, so the widget needs a real size
        // and layout first.
        widget.resize(1024, 768);
        widget.show();
        QTest::mouseClick(chips(widget).at(2), Qt::LeftButton);
        // The callback gets the zero-based position of the chip, not the month number: the third
        // chip reports 2.
        QCOMPARE(selected, QList<int>{2});
    }

    void scheduleWithoutRunsShowsNothing()
    {
        // February has no 31st, so the two restricted fields can never match together, however
        // open the minutes and hours are.
        const QList<QDateTime> runs = schedule::getNextRunTimes({}, {}, {}, QStringLiteral("31"), QStringLiteral("2"),
                                                                3, 0, berlinTime(2026, 1, 1, 0, 0));
        QVERIFY(runs.isEmpty());
        SchedulingWidget widget({});
        widget.setPreview(previewFrom(runs));
        QVERIFY(chips(widget).isEmpty());
        QCOMPARE(widget.calendar()->runDayCount(), 0);
        // The ten rows stay in place and read as empty text.
        QCOMPARE(schedulepreview::runTableTimes(widget.runTable()), QStringList(10, QString()));
    }

    // With the schedule off, Simulate is disabled and the fields still take input (within
    // their bounds).
    void simulateFollowsTheEnableBox()
    {
        QList<bool> changes;
        int simulations = 0;
        SchedulingWidget widget({.onSchedulingChanged = [&](bool on) { changes.append(on); },
                                 .onSelectMonth = {},
                                 .onSimulate = [&] { ++simulations; }});
        widget.resize(1024, 768);
        widget.show();
        auto* simulate = widget.findChild<CustomFilledButton*>(QStringLiteral("simulateButton"));
        QVERIFY(simulate);
        QVERIFY(!simulate->isEnabled());
        // The keys arrive one by one: "5", "," and "7" are taken, "0" would make 70, which is
        // beyond 59, and "a" is no part of a number list. That leaves "5,7".
        QTest::keyClicks(widget.minutesController(), QStringLiteral("5,70a"));
        QCOMPARE(widget.minutesController()->text(), QStringLiteral("5,7"));
        // "0" may still become "01"; "32" can become no day.
        QTest::keyClicks(widget.daysOfMonthController(), QStringLiteral("32"));
        QCOMPARE(widget.daysOfMonthController()->text(), QStringLiteral("3"));

        widget.findChild<QCheckBox*>(QStringLiteral("enableSchedulingBox"))->click();
        QCOMPARE(changes, QList<bool>{true});
        QVERIFY(simulate->isEnabled());
        // A disabled button ignores click(), so the count of one also depends on the box having
        // enabled it.
        simulate->click();
        QCOMPARE(simulations, 1);
    }

    void schedulingDialogShowsTheScheduleReadOnly()
    {
        QWidget window;
        window.resize(1024, 768);
        window.show();
        // The stepped range 3-10/3 gives months 3, 6 and 9, hence three chips with "06" in the
        // middle. Weekdays 1, 3 and 5 are Monday, Wednesday and Friday, and 2 March 2026 is a
        // Monday, so the first row is that day at 02:20.
        const QList<QDateTime> runs = schedule::getNextRunTimes(QStringLiteral("20"), QStringLiteral("2"),
                                                                QStringLiteral("1,3,5"), {}, QStringLiteral("3-10/3"),
                                                                3, 0, berlinTime(2026, 2, 1, 0, 0));
        QList<int> reported;
        // The dialog takes the field texts and the computed runs side by side, so both have to
        // describe the same schedule.
        SchedulingDialog::Options options;
        options.minutes = QStringLiteral("20");
        options.hours = QStringLiteral("2");
        options.daysOfWeek = QStringLiteral("1,3,5");
        options.months = QStringLiteral("3-10/3");
        options.runTimes = runs;
        options.yearList = schedulepreview::distinctYears(runs);
        options.monthList = schedulepreview::distinctMonths(runs);
        options.focusedDay = options.monthList.first();
        options.onSelectMonth = [&](int index) { reported.append(index); };
        SchedulingDialog* dialog = SchedulingDialog::showDialog(&window, options);
        // Closing deletes the dialog, and the guard lets the last check see that without touching
        // freed memory.
        QPointer<SchedulingDialog> guard(dialog);
        QCOMPARE(chips(*dialog).size(), 3);
        QCOMPARE(chips(*dialog).at(1)->options().label, QStringLiteral("06"));
        for (const char* name : {"minutesField", "hoursField", "daysOfWeekField", "daysOfMonthField", "monthsField"})
            QVERIFY(dialog->findChild<QLineEdit*>(QString::fromLatin1(name))->isReadOnly());
        QCOMPARE(schedulepreview::runTableTimes(dialog->runTable()).first(), QStringLiteral("2026-03-02 02:20"));
        QCOMPARE(dialog->calendar()->monthShown(), 3);

        // The third chip is September. One click has to reach the callback, the selected tab, the
        // focused day and the calendar month together.
        QTest::mouseClick(chips(*dialog).at(2), Qt::LeftButton);
        QCOMPARE(reported, QList<int>{2});
        QCOMPARE(dialog->selectedTab(), 2);
        QCOMPARE(dialog->focusedDay(), QDate(2026, 9, 1));
        QCOMPARE(dialog->calendar()->monthShown(), 9);
        // The chips are looked up on every try because a click may rebuild them. The size test
        // comes first so that at(2) is never asked of a shorter list.
        QTRY_VERIFY(chips(*dialog).size() == 3 && chips(*dialog).at(2)->options().isSelected);

        // The width ends at exactly 1024 and the height at no more than 768. A hint of 900x800,
        // for example, becomes 1024x800 and then 1024x768.
        dialog->resize(dialog->sizeHint().expandedTo(QSize(1024, 0)).boundedTo(QSize(1024, 768)));
        grabAndCheck(*dialog);
        QVERIFY(dialog->width() >= dialog->minimumSizeHint().width());
        dialog->findChild<CustomFilledButton*>(QStringLiteral("closeButton"))->click();
        QTRY_VERIFY(guard.isNull());
    }

    void arrowHeadTouchesTheRightEdge()
    {
        // The 120x2 canvas starts at (10, 10), which leaves a margin of 10 on every side where
        // paint outside the canvas can be seen. The pixel checks below add that 10 to canvas
        // coordinates.
        QImage image(140, 22, QImage::Format_ARGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.translate(10, 10);
        ArrowPainter::paint(painter, QSizeF(120, 2), Qt::black);
        painter.end();
        // The stroke, the head above the canvas and near its tip, and nothing past the tip.
        QVERIFY(qGray(image.pixel(10 + 50, 10 + 1)) < 64);
        // Pixel (118, 8) lies two rows above the canvas, so it is dark only if the head is taller
        // than the stroke's canvas.
        QVERIFY(qGray(image.pixel(10 + 108, 10 - 2)) < 128);
        QVERIFY(qGray(image.pixel(10 + 115, 10 + 1)) < 128);
        QCOMPARE(QColor(image.pixel(10 + 50, 10 + 4)), QColor(Qt::white));
        // The canvas ends before x = 130, so pixel (135, 11) has to stay white.
        QCOMPARE(QColor(image.pixel(10 + 125, 10 + 1)), QColor(Qt::white));
    }

    void schedulingStepGrab()
    {
        SchedulingWidget widget({});
        // From 20 November the next runs are 1 and 15 December and then January. The chips
        // therefore carry years and take their wider form, which is the harder case for the width.
        const QList<QDateTime> runs = schedule::getNextRunTimes(QStringLiteral("0"), QStringLiteral("9"), {},
                                                                QStringLiteral("1,15"), {}, 3, 0,
                                                                berlinTime(2026, 11, 20, 0, 0));
        widget.setPreview(previewFrom(runs));
        widget.setEnableScheduling(true);
        widget.resize(1024, 768);
        widget.show();
        QVERIFY(QTest::qWaitForWindowExposed(&widget));
        // A layout that needed more than 1024 would force the window wider, and the label check
        // would then no longer be about the intended size.
        QVERIFY(widget.minimumSizeHint().width() <= 1024);
        grabAndCheck(widget);
    }
};

NIMBARA_TEST_MAIN(TestSchedulingWidgets)
#include "tst_schedulingwidgets.moc"
