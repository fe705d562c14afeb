/*
 * Checks how cron fields are parsed, typed, stored and turned into run times, including days on
 * which the clocks change. Most slots are data driven: a slot ending in _data fills a table, and
 * Qt Test then calls the slot of the same name once per row, which reads its columns with QFETCH.
 * The helpers in the unnamed namespace build times in one fixed zone, so the expected values do
 * not depend on the zone of the machine. The later tests tie the readers together: text against
 * fields, typing rule against parser, and a minute-by-minute matcher against the computed list of
 * runs.
 */
#include "jobs/customrangeformatter.h"
#include "jobs/schedule.h"
#include "jobs/taskschedule.h"
#include "testmain.h"

#include <QSet>
#include <QTest>
#include <QTimeZone>

using IntList = QList<int>;

namespace {

// Built on the first call and shared from then on; it is also the default zone of at().
const QTimeZone& berlin()
{
    static const QTimeZone zone("Europe/Berlin");
    return zone;
}

// The arguments are wall-clock time in the zone, so the same hour has a different UTC offset in
// January and in July.
QDateTime at(int year, int month, int day, int hour, int minute, const QTimeZone& zone = berlin())
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute), zone);
}

// Needs five entries in the order minutes, hours, weekdays, days of month, months. Cron text
// differs: there the weekday comes last. A bad field ends the whole run through qFatal, because
// QVERIFY leaves with a plain return and so cannot be used in a function that returns a value.
CronSchedule parsed(const QStringList& fields)
{
    QString error;
    const auto schedule = schedule::parseSchedule(fields[0], fields[1], fields[2], fields[3], fields[4], &error);
    if (!schedule)
        qFatal("%s", qPrintable(error));
    return *schedule;
}

// The ISO text carries the UTC offset, so a failed comparison shows which side of a clock change a
// time lies on.
QStringList texts(const QList<QDateTime>& times)
{
    QStringList result;
    for (const QDateTime& time : times)
        result.append(time.toString(Qt::ISODate));
    return result;
}

} // namespace

class TestSchedule : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test calls this before the other tests and skips them if it fails. Without the zone data
    // the times from at() would be invalid and the later failures would be hard to read.
    void initTestCase() { QVERIFY2(berlin().isValid(), "time zone data for Europe/Berlin is missing"); }

    void parseField_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<int>("min");
        QTest::addColumn<int>("max");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<IntList>("values");
        // An empty field means the full span from min to max, here 0 to 6. That is why a refused
        // field must never be passed on as an empty one.
        QTest::newRow("empty is every value") << "" << 0 << 6 << true << IntList{0, 1, 2, 3, 4, 5, 6};
        QTest::newRow("stepped range") << "0-59/15" << 0 << 59 << true << IntList{0, 15, 30, 45};
        QTest::newRow("reversed range") << "10-5" << 0 << 59 << false << IntList{};
        QTest::newRow("duplicates sorted out") << "5,5,1" << 0 << 59 << true << IntList{1, 5};
        QTest::newRow("list with range") << "1,3-5" << 0 << 59 << true << IntList{1, 3, 4, 5};
        QTest::newRow("list with stepped range") << "15,1-10/2" << 0 << 59 << true << IntList{1, 3, 5, 7, 9, 15};
        QTest::newRow("above the bound") << "70" << 0 << 59 << false << IntList{};
        QTest::newRow("range beyond the bound") << "50-70" << 0 << 59 << false << IntList{};
        // The lower bound counts too: with 1 to 31, as for days of a month, 0 is refused.
        QTest::newRow("below the bound") << "0" << 1 << 31 << false << IntList{};
        QTest::newRow("leading zeros") << "05,09" << 0 << 59 << true << IntList{5, 9};
        QTest::newRow("trailing comma") << "1," << 0 << 59 << false << IntList{};
        QTest::newRow("range without end") << "1-" << 0 << 59 << false << IntList{};
        QTest::newRow("star") << "*" << 0 << 59 << false << IntList{};
        QTest::newRow("step zero") << "0-10/0" << 0 << 59 << false << IntList{};
        QTest::newRow("three bounds") << "1-2-3" << 0 << 59 << false << IntList{};
        QTest::newRow("step without range") << "5/2" << 0 << 59 << false << IntList{};
        QTest::newRow("blank") << "1, 2" << 0 << 59 << false << IntList{};
        // The end must be held against the bound before the range is expanded, or the parser would
        // first build a list of a hundred million numbers.
        QTest::newRow("huge range") << "0-99999999" << 0 << 59 << false << IntList{};
    }

    void parseField()
    {
        QFETCH(QString, field);
        QFETCH(int, min);
        QFETCH(int, max);
        QFETCH(bool, valid);
        QFETCH(IntList, values);
        QString error;
        const auto result = schedule::parseField(field, min, max, &error);
        // Must come before the dereference below: a failed QCOMPARE returns from the slot, so
        // *result is read only when it holds a value.
        QCOMPARE(result.has_value(), valid);
        if (valid)
            QCOMPARE(*result, values);
        else
            QVERIFY(error.contains(field));
    }

    void expandRange_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("expanded");
        QTest::newRow("stepped") << "0-30/10" << "0,10,20,30";
        // The steps give 1, 5 and 9; the next would be 13, above the end of 10, and the end itself
        // is not added.
        QTest::newRow("last value not above end") << "1-10/4" << "1,5,9";
        // Only a single stepped range is written out. A plain range, a number, a list and a range
        // with step zero come back unchanged.
        QTest::newRow("plain range") << "1-5" << "1-5";
        QTest::newRow("number") << "5" << "5";
        QTest::newRow("step zero") << "0-10/0" << "0-10/0";
        // No value lies between 10 and 5, so the result is empty. Put into cron text it leaves two
        // blanks in a row, the case that cronText_data expects to be refused.
        QTest::newRow("reversed") << "10-5/2" << "";
        QTest::newRow("inside a list") << "1-10/2,15" << "1-10/2,15";
    }

    void expandRange()
    {
        QFETCH(QString, field);
        QFETCH(QString, expanded);
        QCOMPARE(schedule::expandRange(field), expanded);
    }

    // The rule judges text while it is being typed, so it also lets through beginnings such as
    // "1-" or "1,", which parseField refuses as whole values.
    void inputRule_data()
    {
        QTest::addColumn<int>("max");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("empty") << 59 << "" << true;
        QTest::newRow("range being typed") << 59 << "1-" << true;
        QTest::newRow("list being typed") << 59 << "1," << true;
        QTest::newRow("step being typed") << 59 << "1-10/" << true;
        QTest::newRow("stepped range") << 59 << "0-59/15" << true;
        QTest::newRow("list with range") << 59 << "1,3-5" << true;
        QTest::newRow("list with stepped range") << 59 << "15,1-10/2" << true;
        QTest::newRow("ranges only") << 59 << "1-2,4-6/2,8" << true;
        QTest::newRow("above the bound") << 59 << "60" << false;
        QTest::newRow("range above the bound") << 59 << "70-80" << false;
        QTest::newRow("start above the bound") << 59 << "75-10" << false;
        // The end 4 can only grow to 40 to 49, which stays below 50, so no further digit could
        // make the range valid.
        QTest::newRow("start after end") << 59 << "50-4" << false;
        QTest::newRow("start after end in a list") << 59 << "1,10-5/2" << false;
        QTest::newRow("step zero") << 59 << "1-10/0" << false;
        QTest::newRow("letter") << 59 << "1a" << false;
        QTest::newRow("blank") << 59 << "1, 2" << false;
        QTest::newRow("star") << 59 << "*" << false;
        QTest::newRow("step on a number") << 59 << "5/2" << false;
        QTest::newRow("double separator") << 59 << "1,,2" << false;
        QTest::newRow("weekday bound") << 6 << "0-6" << true;
        // Weekdays run from 0 to 6 with Sunday as 0; 7 is not taken as a second name for Sunday.
        QTest::newRow("weekday seven") << 6 << "7" << false;
        // The end of a range may be typed one digit at a time.
        QTest::newRow("range end being typed") << 59 << "10-1" << true;
        // In the row above, 1 can still grow to 10 to 19. Here 6 is below 10, and a second digit
        // would make it at least 60, above the bound of 59.
        QTest::newRow("range end that cannot become one") << 59 << "10-6" << false;
        QTest::newRow("step with a leading zero") << 59 << "1-10/05" << false;
        QTest::newRow("separator at the start") << 59 << "," << false;
        QTest::newRow("range after a range") << 59 << "1-10-" << false;
        QTest::newRow("step after a number") << 59 << "5/" << false;
    }

    void inputRule()
    {
        QFETCH(int, max);
        QFETCH(QString, typed);
        QFETCH(bool, accepted);
        const CustomRangeFormatter formatter(0, max);
        // The formatter gets the old text and the new one and returns the one that is to stand. No
        // row types "5" itself, so getting "5" back can only mean a refusal.
        QCOMPARE(formatter.formatEditUpdate(QStringLiteral("5"), typed), accepted ? typed : QStringLiteral("5"));
    }

    // One rule for every reader of a field: what typing lets stand as a whole value, the
    // scheduler, the preview and the calculations read alike; what the rule refuses none of
    // them widens into "every value". A stored document is read after the one cleaning
    // (blanks removed), as it is written.
    void oneRuleForEveryReader_data()
    {
        QTest::addColumn<QString>("minutes");
        QTest::addColumn<IntList>("values");  // empty: refused
        QTest::newRow("range after a comma") << "1,3-5" << IntList{1, 3, 4, 5};
        QTest::newRow("stepped range") << "0-59/15" << IntList{0, 15, 30, 45};
        QTest::newRow("stepped range in a list") << "1-10/4,30" << IntList{1, 5, 9, 30};
        QTest::newRow("number") << "7" << IntList{7};
        QTest::newRow("step zero") << "1-10/0" << IntList{};
        QTest::newRow("above the bound") << "60" << IntList{};
        QTest::newRow("reversed") << "10-5" << IntList{};
        QTest::newRow("range without its end") << "1-" << IntList{};
        QTest::newRow("star") << "*" << IntList{};
        QTest::newRow("blank") << "1, 2" << IntList{};
    }

    void oneRuleForEveryReader()
    {
        QFETCH(QString, minutes);
        QFETCH(IntList, values);
        // An empty list marks a refused row, so a row cannot expect a valid field without values.
        const bool accepted = !values.isEmpty();
        QCOMPARE(schedule::checkField(minutes, 0, 59), accepted);
        QCOMPARE(schedule::checkTypedField(minutes, 0, 59) == schedule::TypedField::acceptable, accepted);
        // A refused field becomes an empty list through value_or, which matches the empty list in
        // its row.
        QCOMPARE(schedule::parseField(minutes, 0, 59).value_or(IntList()), values);

        // The scheduler's reading of a stored document: after the cleaning, "1, 2" is "1,2",
        // as the job dialog stores it.
        const QString document =
            QStringLiteral(R"({"enableScheduling":true,"minutes":"%1","hours":"9"})").arg(minutes);
        const std::optional<TaskSchedule> task = TaskSchedule::fromConfigJson(document);
        const bool blanks = minutes.contains(u' ');
        // The row with a blank is the one case where the readers differ on purpose: as typed "1,
        // 2" is refused, but the stored document is cleaned first and then gives a task.
        QCOMPARE(task.has_value(), accepted || blanks);
        if (accepted)
            QCOMPARE(schedule::parseCronText(task->cronText())->minutes, values);
        // The expected text is fixed because "1, 2" is the only row with a blank; another such row
        // would need its own expected value.
        if (blanks)
            QCOMPARE(task->minutes, QStringLiteral("1,2"));

        // The preview.
        const QList<QDateTime> runs = schedule::getNextRunTimes(minutes, QStringLiteral("9"), {}, {}, {}, 1, 0,
                                                                at(2026, 3, 2, 8, 0));
        // The start is 8:00, before the hour 9, so the accepted minutes all still lie ahead on the
        // first day. The limit of 0 means no limit, and the set below folds the repeats on later
        // days into one entry per minute.
        QCOMPARE(runs.isEmpty(), !accepted);
        QSet<int> seen;
        for (const QDateTime& run : runs) {
            QCOMPARE(run.time().hour(), 9);
            seen.insert(run.time().minute());
        }
        QCOMPARE(QSet<int>(values.begin(), values.end()), seen);
    }

    void cronText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::newRow("five stars") << "* * * * *" << true;
        QTest::newRow("lists") << "0,30 9 1-7 * 1-5" << true;
        QTest::newRow("four fields") << "0 9 * *" << false;
        // An empty field counts as every value in parseField, but in cron text it is an error;
        // there "every value" must be written as a star.
        QTest::newRow("empty field from a reversed stepped range") << "0  * * *" << false;
        QTest::newRow("star in a list") << "0,* 9 * * *" << false;
        QTest::newRow("step zero") << "0 9 * * 1-5/0" << false;
    }

    void cronText()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QString error;
        const auto result = schedule::parseCronText(text, &error);
        QCOMPARE(result.has_value(), valid);
        // The error text is set exactly when parsing fails, so a caller may rely on either sign.
        QCOMPARE(error.isEmpty(), valid);
    }

    void cronTextMeansWhatTheFieldsMean()
    {
        // The scheduler's cron text (empty fields as "*") and the five fields give one schedule.
        QCOMPARE(*schedule::parseCronText(QStringLiteral("0,30 9 * * *")),
                 parsed({QStringLiteral("0,30"), QStringLiteral("9"), QString(), QString(), QString()}));
        // A star is stored as the full list of values, not as an empty list or a flag. It is valid
        // only as a whole field of cron text; parseField refuses it.
        const CronSchedule everyMinute = *schedule::parseCronText(QStringLiteral("* * * * *"));
        QCOMPARE(everyMinute.minutes.size(), 60);
        QCOMPARE(everyMinute.daysOfWeek, (IntList{0, 1, 2, 3, 4, 5, 6}));
    }

    // The count of months takes in the current one, so three months from 15 January end on 31
    // March and not on 15 April. Both runs of 15 January are over by 10:00, so the list starts on
    // the 16th.
    void twiceDailyOverThreeMonths()
    {
        const auto times = schedule::getNextRunTimes(QStringLiteral("0,30"), QStringLiteral("9"), QString(), QString(),
                                                     QString(), 3, 0, at(2025, 1, 15, 10, 0));
        // 16 January to 31 March: 16 + 28 + 31 days, two runs each.
        QCOMPARE(times.size(), (16 + 28 + 31) * 2);
        QCOMPARE(times.first(), at(2025, 1, 16, 9, 0));
        QCOMPARE(times[1], at(2025, 1, 16, 9, 30));
        QCOMPARE(times.last(), at(2025, 3, 31, 9, 30));
        QVERIFY(std::is_sorted(times.begin(), times.end()));
        // A run later today still counts.
        const auto fromEarly = schedule::getNextRunTimes(QStringLiteral("0,30"), QStringLiteral("9"), QString(),
                                                         QString(), QString(), 1, 1, at(2025, 1, 15, 9, 10));
        QCOMPARE(fromEarly, QList<QDateTime>{at(2025, 1, 15, 9, 30)});
    }

    void weekdays_data()
    {
        QTest::addColumn<QString>("daysOfWeek");
        QTest::addColumn<IntList>("weekdays");
        // Cron counts Sunday as 0, while QDate::dayOfWeek() gives 1 for Monday to 7 for Sunday, so
        // the expected values are in Qt's numbering.
        QTest::newRow("Sunday is 0") << "0" << IntList{7};
        QTest::newRow("Monday to Friday") << "1-5" << IntList{1, 2, 3, 4, 5};
        QTest::newRow("weekend") << "6,0" << IntList{6, 7};
    }

    void weekdays()
    {
        QFETCH(QString, daysOfWeek);
        QFETCH(IntList, weekdays);
        const auto times = schedule::getNextRunTimes(QStringLiteral("0"), QStringLiteral("12"), daysOfWeek, QString(),
                                                     QString(), 2, 0, at(2025, 6, 1, 0, 0));
        QSet<int> seen;
        for (const QDateTime& time : times)
            seen.insert(time.date().dayOfWeek());
        QCOMPARE(seen, QSet<int>(weekdays.begin(), weekdays.end()));
        // Two months from 1 June are June and July, so the last run must fall in July.
        QCOMPARE(times.last().date().month(), 7);
    }

    // Months without a run do not use up the count: February and April have no 31st, so the three
    // months are January, March and May.
    void thirtyFirstCoversThreeMonthsThatHaveOne()
    {
        const auto times = schedule::getNextRunTimes(QStringLiteral("0"), QStringLiteral("0"), QString(),
                                                     QStringLiteral("31"), QString(), 3, 0, at(2025, 1, 15, 10, 0));
        QCOMPARE(texts(times), (QStringList{QStringLiteral("2025-01-31T00:00:00+01:00"),
                                            QStringLiteral("2025-03-31T00:00:00+02:00"),
                                            QStringLiteral("2025-05-31T00:00:00+02:00")}));
    }

    // At 10:00:20 the minute 10:00 has already begun, so the first run of an every-minute schedule
    // is 10:01, on the full minute.
    void limitGivesTheNextRun()
    {
        const auto times = schedule::getNextRunTimes(QString(), QString(), QString(), QString(), QString(), 1, 1,
                                                     at(2025, 1, 15, 10, 0).addSecs(20));
        QCOMPARE(times, QList<QDateTime>{at(2025, 1, 15, 10, 1)});
    }

    // There is no 31 February, so a search that waits for three months with a run would never get
    // there; it has to end by another rule and return an empty list.
    void scheduleThatNeverMatches()
    {
        QCOMPARE(schedule::getNextRunTimes(QStringLiteral("0"), QStringLiteral("0"), QString(), QStringLiteral("31"),
                                           QStringLiteral("2"), 3, 0, at(2025, 1, 15, 10, 0)),
                 QList<QDateTime>{});
        // An invalid field gives nothing rather than an exception.
        QCOMPARE(schedule::getNextRunTimes(QStringLiteral("1,"), QString(), QString(), QString(), QString(), 3),
                 QList<QDateTime>{});
    }

    void clockChanges_data()
    {
        QTest::addColumn<QStringList>("fields");
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<QStringList>("expected");
        const QStringList daily{QStringLiteral("0"), QStringLiteral("9"), QString(), QString(), QString()};
        // Runs keep their wall-clock time. From 9:00 on 29 March to 9:00 on 30 March only 23 hours
        // pass, and 25 across the change in October, so adding 24 hours would miss the mark.
        QTest::newRow("daily across spring forward") << daily << at(2025, 3, 29, 12, 0)
                                                     << QStringList{"2025-03-30T09:00:00+02:00",
                                                                    "2025-03-31T09:00:00+02:00"};
        QTest::newRow("daily across fall back") << daily << at(2025, 10, 25, 12, 0)
                                                << QStringList{"2025-10-26T09:00:00+01:00",
                                                               "2025-10-27T09:00:00+01:00"};
        const QStringList night{QStringLiteral("30"), QStringLiteral("1-3"), QString(), QString(), QString()};
        // On 30 March the clock jumps from 2:00 to 3:00, so 2:30 does not exist. It is dropped,
        // not moved to 3:30, which is a run of its own.
        QTest::newRow("missing hour is left out") << night << at(2025, 3, 30, 0, 0)
                                                  << QStringList{"2025-03-30T01:30:00+01:00",
                                                                 "2025-03-30T03:30:00+02:00",
                                                                 "2025-03-31T01:30:00+02:00"};
        // On 26 October 2:30 comes twice, first at +02:00 and then at +01:00. Only the first one
        // counts.
        QTest::newRow("repeated hour runs once") << night << at(2025, 10, 26, 0, 0)
                                                 << QStringList{"2025-10-26T01:30:00+02:00",
                                                                "2025-10-26T02:30:00+02:00",
                                                                "2025-10-26T03:30:00+01:00"};
    }

    void clockChanges()
    {
        QFETCH(QStringList, fields);
        QFETCH(QDateTime, now);
        QFETCH(QStringList, expected);
        // The limit is the number of expected runs, so the search stops there and the row says
        // nothing about later ones.
        const auto times = schedule::nextRunTimes(parsed(fields), now, 12, int(expected.size()));
        QCOMPARE(texts(times), expected);
    }

    void matcherAgreesWithNextRunTimes_data()
    {
        QTest::addColumn<QStringList>("fields");
        QTest::addColumn<QDateTime>("start");
        // The third schedule fires in each minute of hours 2 and 3 on Sundays, just where the
        // Berlin clock changes. None of the schedules fires in the very first minute of a start
        // below, so the result does not depend on whether nextRunTimes counts the start itself.
        const QList<QStringList> schedules{
            {"30", "1-3", "", "", ""},
            {"0-59/7", "2", "", "", ""},
            {"", "2,3", "0", "", ""},
            {"15,45", "0-23/5", "1-5", "1,15,26-31", "3,10"},
            {"0", "0", "", "31", ""},
        };
        // The Berlin starts put the change days, 30 March and 26 October, inside the four days.
        // New York has no change in its four days and covers a second zone.
        const QList<QDateTime> starts{at(2025, 3, 28, 0, 0), at(2025, 10, 24, 0, 0),
                                      at(2025, 3, 28, 0, 0, QTimeZone("America/New_York"))};
        for (const QStringList& fields : schedules) {
            for (const QDateTime& start : starts) {
                QTest::addRow("%s from %s", qPrintable(fields.join(QLatin1Char(' '))),
                              qPrintable(start.toString(Qt::ISODate)))
                    << fields << start;
            }
        }
    }

    // Two separate ways to the same answer: matches() judges one given minute, nextRunTimes()
    // lists runs ahead. If they drift apart, the preview promises runs that do not happen or
    // leaves out some that do.
    void matcherAgreesWithNextRunTimes()
    {
        // Every minute of four days around a clock change, as a minute timer would see them.
        QFETCH(QStringList, fields);
        QFETCH(QDateTime, start);
        const CronSchedule schedule = parsed(fields);
        // addDays keeps the wall-clock time, so in Berlin the span is 95 hours in March and 97 in
        // October.
        const QDateTime end = start.addDays(4);
        QStringList fired;
        // Stepping through epoch seconds meets the repeated hour twice and the missing hour not at
        // all, as real time does. Stepping through wall-clock times would not show whether the
        // second 2:30 is held back.
        for (qint64 second = start.toSecsSinceEpoch(); second < end.toSecsSinceEpoch(); second += 60) {
            // The seven seconds stand for a timer that fires a little late: matches() must ignore
            // the seconds. They are taken off again below so that the text equals that of a full
            // minute.
            const QDateTime minute = QDateTime::fromSecsSinceEpoch(second, start.timeZone()).addSecs(7);
            if (schedule::matches(schedule, minute))
                fired.append(minute.addSecs(-7).toString(Qt::ISODate));
        }
        QStringList promised;
        // The two months reach past the four days, so runs from the end onwards are dropped before
        // comparing.
        for (const QDateTime& time : schedule::nextRunTimes(schedule, start, 2)) {
            if (time < end)
                promised.append(time.toString(Qt::ISODate));
        }
        QCOMPARE(fired, promised);
        // Guards against two empty lists agreeing for no reason. The schedule for the 31st is
        // exempt because the span from 24 to 27 October holds no such day.
        QVERIFY(!fired.isEmpty() || fields[3] == QLatin1String("31"));
    }
};

NIMBARA_TEST_GUILESS_MAIN(TestSchedule)
#include "tst_schedule.moc"
