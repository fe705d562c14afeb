// The run history's date ranges and cell texts. The ranges are read from a real SQLite file
// with the clock set next to both changes of summer time in Europe/Berlin (the whole binary
// runs in that zone), where a day has 23 or 25 hours and 24-hour steps land on the wrong day.
// The cell texts come from rows as the database hands them back, malformed values included.
#include "awaittask.h"
#include "temppreferences.h"

#include "db/database.h"
#include "db/databaseworker.h"
#include "db/history.h"
#include "jobs/daterange.h"
#include "jobs/jobhistoryformat.h"
#include "testmain.h"

#include <QTemporaryDir>
#include <QtTest>

#include <ctime>
#include <memory>

// QFETCH and addColumn carry values through QVariant, so both types have to be known to the meta
// type system. The declaration stands at global scope and before the class that uses them.
// Declaring ErrorDetail also covers the QList of it that errorDetails fetches.
Q_DECLARE_METATYPE(HistoryPreset)
Q_DECLARE_METATYPE(jobhistoryformat::ErrorDetail)

namespace {

// No time zone is passed, so the result is in the zone of the process. It means Berlin time only
// once initTestCase has set TZ; a static or global value built from it would be made too early.
QDateTime berlin(int year, int month, int day, int hour, int minute)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute));
}

} // namespace

// Qt Test calls initTestCase once, then each _data function once, and runs init, the test and
// cleanup for each of its rows. The _data functions therefore run while the members below are
// still empty and must not touch the database. The zone is shared by the whole run, while
// preferences, folder and worker are new for each row, so runs stored by one row cannot show up in
// another.
class TestJobHistory : public QObject {
    Q_OBJECT

private:
    // TZ as it was before the run. Empty also stands for a variable that was not set.
    QByteArray m_previousZone;
    std::unique_ptr<TempPreferences> m_prefs;
    std::unique_ptr<QTemporaryDir> m_dir;
    // Declared last, so it is also destroyed first if cleanup did not get to run, while the folder
    // still exists.
    std::unique_ptr<DatabaseWorker> m_worker;

private Q_SLOTS:
    void initTestCase()
    {
        // The old value has to be read before the next line overwrites it.
        m_previousZone = qgetenv("TZ");
        qputenv("TZ", "Europe/Berlin");
        // Changing the variable alone is not enough: tzset makes the C library read TZ again.
        tzset();
        // The zone really has the two changes the cases rely on.
        QCOMPARE(berlin(2026, 3, 29, 0, 0).secsTo(berlin(2026, 3, 30, 0, 0)), 23 * 3600);
        // The hour from 02:00 to 03:00 happens twice on this day, so 24 hours after midnight it is
        // only 23:00 on the same date.
        QCOMPARE(berlin(2026, 10, 25, 0, 0).secsTo(berlin(2026, 10, 26, 0, 0)), 25 * 3600);
    }

    void cleanupTestCase()
    {
        // Writing an empty TZ back is not the same as having none, so an empty saved value removes
        // the variable.
        if (m_previousZone.isEmpty())
            qunsetenv("TZ");
        else
            qputenv("TZ", m_previousZone);
        tzset();
    }

    void init()
    {
        // The order matters: the preferences object comes before the write to the store, and the
        // folder setting is written before the worker exists, so it already names the temporary
        // folder when the worker starts.
        m_prefs = std::make_unique<TempPreferences>();
        m_dir = std::make_unique<QTemporaryDir>();
        Preferences::store().setValue(Database::folderSettingKey(), m_dir->path());
        m_worker = std::make_unique<DatabaseWorker>();
    }

    void cleanup()
    {
        // The reverse of init: the worker goes before the folder, since QTemporaryDir deletes its
        // directory when destroyed, and the setting's store outlives both.
        m_worker.reset();
        m_dir.reset();
        m_prefs.reset();
    }

    void presetsAreCalendarDays_data()
    {
        // Both ends of a span belong to it, so a single day has the same first and last date.
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<HistoryPreset>("preset");
        QTest::addColumn<QDate>("first");
        QTest::addColumn<QDate>("last");

        const QDateTime june = berlin(2026, 6, 10, 14, 0);
        QTest::newRow("today") << june << HistoryPreset::today << QDate(2026, 6, 10) << QDate(2026, 6, 10);
        QTest::newRow("yesterday") << june << HistoryPreset::yesterday << QDate(2026, 6, 9) << QDate(2026, 6, 9);
        QTest::newRow("last week: eight days") << june << HistoryPreset::lastWeek << QDate(2026, 6, 3)
                                               << QDate(2026, 6, 10);
        // The start is 30 days back, not the same date a month earlier: 11 to 31 May are 21 days,
        // and 10 days of June make 31. A calendar month back would give 10 May.
        QTest::newRow("last month: 31 days") << june << HistoryPreset::lastMonth << QDate(2026, 5, 11)
                                             << QDate(2026, 6, 10);
        // 24 hours before these moments is two days back, or still today.
        QTest::newRow("yesterday after a 23-hour day")
            << berlin(2026, 3, 30, 0, 30) << HistoryPreset::yesterday << QDate(2026, 3, 29) << QDate(2026, 3, 29);
        // 23:30 is 22:30 UTC here. 24 hours earlier is 00:30 summer time on the same 25 October,
        // so counting hours would show today instead of the 24th.
        QTest::newRow("yesterday late on a 25-hour day")
            << berlin(2026, 10, 25, 23, 30) << HistoryPreset::yesterday << QDate(2026, 10, 24) << QDate(2026, 10, 24);
        // Seven times 24 hours before 00:30 on 1 April is 23:30 on 24 March, because the week is
        // an hour short. Counting dates gives the 25th.
        QTest::newRow("last week over a 23-hour day")
            << berlin(2026, 4, 1, 0, 30) << HistoryPreset::lastWeek << QDate(2026, 3, 25) << QDate(2026, 4, 1);
        // Berlin is two hours ahead of UTC in June, so 22:30 on the 10th is already 00:30 on the
        // 11th.
        QTest::newRow("a time given in UTC counts on the local day")
            << QDateTime(QDate(2026, 6, 10), QTime(22, 30), Qt::UTC) << HistoryPreset::today << QDate(2026, 6, 11)
            << QDate(2026, 6, 11);
    }

    void presetsAreCalendarDays()
    {
        QFETCH(QDateTime, now);
        QFETCH(HistoryPreset, preset);
        QFETCH(QDate, first);
        QFETCH(QDate, last);
        // The extra parentheses keep the comma inside the braces from splitting the macro's
        // arguments.
        QCOMPARE(presetDays(preset, now), (DaySpan{first, last}));
    }

    // The runs a preset shows, read from the database with the range the preset gives.
    void presetRangesSelectStoredRuns_data()
    {
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<HistoryPreset>("preset");
        QTest::addColumn<QStringList>("stored");
        // Written in ascending order, because the test sorts what it finds before comparing.
        QTest::addColumn<QStringList>("shown");

        // The entries are placed around the limits of 29 March: half an hour before it, its first
        // moment, after the skipped hour from 02:00 to 03:00, and its last full second. The last
        // two lie on the 30th.
        const QStringList spring{QStringLiteral("2026-03-28T23:30:00.000"), QStringLiteral("2026-03-29T00:00:00.000"),
                                 QStringLiteral("2026-03-29T03:30:00.000"), QStringLiteral("2026-03-29T23:59:59.000"),
                                 QStringLiteral("2026-03-30T00:10:00.000"), QStringLiteral("2026-03-30T23:59:59.500")};
        // Entries 1 and 3 sit exactly on the start and the end of the range, so the row also shows
        // that both limits are included.
        QTest::newRow("yesterday after the change to summer time")
            << berlin(2026, 3, 30, 0, 30) << HistoryPreset::yesterday << spring
            << QStringList{spring.at(1), spring.at(2), spring.at(3)};
        // A run later within the last second of the day lies after the range's end.
        QTest::newRow("today up to 23:59:59.000")
            << berlin(2026, 3, 30, 0, 30) << HistoryPreset::today << spring << QStringList{spring.at(4)};

        // 02:30 happens twice on 25 October and the text has no offset to tell which is meant.
        // Both readings lie within the day, so the run is expected once either way.
        const QStringList autumn{QStringLiteral("2026-10-24T12:00:00.000"), QStringLiteral("2026-10-25T00:30:00.000"),
                                 QStringLiteral("2026-10-25T02:30:00.000"), QStringLiteral("2026-10-25T23:00:00.000")};
        QTest::newRow("yesterday late on the day summer time ends")
            << berlin(2026, 10, 25, 23, 30) << HistoryPreset::yesterday << autumn << QStringList{autumn.at(0)};
        QTest::newRow("today on the day summer time ends")
            << berlin(2026, 10, 25, 23, 30) << HistoryPreset::today << autumn
            << QStringList{autumn.at(1), autumn.at(2), autumn.at(3)};
    }

    void presetRangesSelectStoredRuns()
    {
        QFETCH(QDateTime, now);
        QFETCH(HistoryPreset, preset);
        QFETCH(QStringList, stored);
        QFETCH(QStringList, shown);

        for (const QString& startTime : stored) {
            History run;
            run.jobId = qint64(4);
            run.startTime = startTime;
            run.status = QStringLiteral("completed");
            // The insert returns the new row's id, which is above zero when the row was stored.
            // Stopping here keeps a failed insert from looking like a wrong range.
            QVERIFY(awaitTask(History::insert(run)) > 0);
        }
        // A run of another job at the first stored time. Where that time lies in the range, as for
        // 24 October, a query that ignored the job would return it twice and fail the comparison.
        History otherJob;
        otherJob.jobId = qint64(5);
        otherJob.startTime = stored.first();
        awaitTask(History::insert(otherJob));

        // The preset is first turned into dates and only then into moments, which keeps the length
        // of a day out of the calculation.
        const DaySpan days = presetDays(preset, now);
        const DateRange range = DateRange::ofDays(days.first, days.last);
        QStringList found;
        for (const History& run : awaitTask(History::getHistoryOfJobWithDateRange(4, range.from, range.to)))
            found.append(run.startTime.value());
        // No order is expected of the query. ISO texts of the same form sort by time when sorted
        // as text.
        found.sort();
        QCOMPARE(found, shown);
    }

    // The end written for a run left "running" never replaces an end its window wrote
    // meanwhile; the row read back from the file says which one stands.
    void anEndIsWrittenOverARunningRowOnly_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("after");
        QTest::newRow("still running") << "running" << "error";
        QTest::newRow("completed meanwhile") << "completed" << "completed";
        // The status is "error" whether or not the late end was written, so in this row only the
        // failure details can tell the two apart.
        QTest::newRow("failed meanwhile") << "error" << "error";
    }
    void anEndIsWrittenOverARunningRowOnly()
    {
        QFETCH(QString, stored);
        QFETCH(QString, after);
        History run;
        run.jobId = qint64(4);
        run.startTime = QStringLiteral("2026-12-17T10:00:00");
        run.status = stored;
        run.failureDetails = QStringLiteral("its own");
        const qint64 id = awaitTask(History::insert(run));
        QVERIFY(id > 0);
        // A copy of the stored run with its id filled in, so that the update addresses the row
        // just inserted and differs from it only in status and details.
        History end = run;
        end.id = id;
        end.status = QStringLiteral("error");
        end.failureDetails = QStringLiteral("the app ended while the job was running");
        awaitTask(History::updateWhileRunning(end));
        const std::optional<History> read = awaitTask(History::getHistory(id));
        // Ends the test here if the row was not found, before the optional is read below.
        QVERIFY(read);
        QCOMPARE(read->status.value(), after);
        QCOMPARE(read->failureDetails.value(), stored == QLatin1String("running") ? end.failureDetails.value()
                                                                                  : QStringLiteral("its own"));
    }

    void dayRangeEnds()
    {
        // The end is the start of the day's last second, not the following midnight. The day is
        // the 23-hour one, and its limits still read 00:00:00 and 23:59:59.
        const DateRange range = DateRange::ofDays(QDate(2026, 3, 29), QDate(2026, 3, 29));
        // This format adds a Z or an offset to times that are not local, so the comparison also
        // requires the limits to be local times.
        QCOMPARE(range.from->toString(Qt::ISODateWithMs), QStringLiteral("2026-03-29T00:00:00.000"));
        QCOMPARE(range.to->toString(Qt::ISODateWithMs), QStringLiteral("2026-03-29T23:59:59.000"));
        // A range with limits is not "all"; a default one, with neither end given, is.
        QVERIFY(!range.isAll());
        QVERIFY(DateRange().isAll());
    }

    // One row as the database hands it back (texts where a number belongs included), and the
    // texts of its cells.
    void cellTexts_data()
    {
        QTest::addColumn<QVariantMap>("stored");
        QTest::addColumn<QString>("startTime");
        QTest::addColumn<QString>("timeSpent");
        QTest::addColumn<QString>("totalSize");
        QTest::addColumn<QString>("speed");
        QTest::addColumn<QString>("files");
        QTest::addColumn<QString>("executionType");

        // The parameters follow the order start, elapsed, bytes, files, type, so the size comes
        // before the number of files. The other columns are the same in each row.
        const auto row = [](QVariant start, QVariant elapsed, QVariant bytes, QVariant files, QVariant type) {
            return QVariantMap{{"id", 1},          {"jobId", 1},          {"startTime", start},
                               {"elapsedTime", elapsed}, {"status", "completed"}, {"numFiles", files},
                               {"numBytes", bytes},  {"executionType", type}, {"failureDetails", QVariant()}};
        };
        // An invalid QVariant, standing for a column without a value.
        const QVariant none;
        // 3725 seconds are 1 h, 2 min and 5 s. 5242880 bytes over that time are about 1407 bytes
        // per second, or 1.37 KB, shown as 1 KB/s. The fraction of the start time is dropped.
        QTest::newRow("hour-long scheduled run") << row("2026-03-07T09:05:03.123", 3725, 5242880, 12, 1)
                                                 << "2026-03-07 09:05:03" << "01:02:05" << "5 MB" << "1 KB/s" << "12"
                                                 << "Scheduled";
        QTest::newRow("5 MB in 5 s") << row("2026-03-07T09:05:03.123", 5, 5242880, 3, 0) << "2026-03-07 09:05:03"
                                     << "00:00:05" << "5 MB" << "1 MB/s" << "3" << "Manual";
        // Zero seconds must not be divided by: the speed then shows the whole size, as if the run
        // had taken one second.
        QTest::newRow("2 KB in no time") << row("2026-03-07T09:05:03", 0, 2048, 1, 0) << "2026-03-07 09:05:03"
                                         << "00:00:00" << "2 KB" << "2 KB/s" << "1" << "Manual";
        // Without bytes the speed is a bare "0", while the size keeps its unit.
        QTest::newRow("nothing in no time") << row("2026-03-07T09:05:03", 0, 0, 0, 0) << "2026-03-07 09:05:03"
                                            << "00:00:00" << "0 B" << "0" << "0" << "Manual";
        // A missing elapsed time reads "0" and not "00:00:00", which is kept for a run that took
        // no time. The .999 is cut off, not rounded up to the next second.
        QTest::newRow("still running") << row("2026-03-07T09:05:03.999", none, none, none, none)
                                       << "2026-03-07 09:05:03" << "0" << "0 B" << "0" << "0" << "Manual";
        // Hours run on past 24 instead of turning into days. One byte over 90000 seconds rounds to
        // "0 B/s", with the unit, unlike a run without bytes.
        QTest::newRow("25 hours") << row("2026-03-07T09:05:03", 90000, 1, 1, 0) << "2026-03-07 09:05:03"
                                  << "25:00:00" << "1 B" << "0 B/s" << "1" << "Manual";
        // 1536 bytes are exactly 1.5 KB and round up to 2 KB.
        QTest::newRow("100 hours") << row("2026-03-07T09:05:03", 360000, 1536, 1, 0) << "2026-03-07 09:05:03"
                                   << "100:00:00" << "2 KB" << "0 B/s" << "1" << "Manual";
        QTest::newRow("a byte and a half per second") << row("2026-03-07T09:05:03", 2, 3, 1, 0)
                                                      << "2026-03-07 09:05:03" << "00:00:02" << "3 B" << "2 B/s"
                                                      << "1" << "Manual";
        // In early March Berlin is one hour ahead of UTC, so 08:05 reads 09:05.
        QTest::newRow("time given in UTC") << row("2026-03-07T08:05:03Z", 1, 1, 1, 0) << "2026-03-07 09:05:03"
                                           << "00:00:01" << "1 B" << "1 B/s" << "1" << "Manual";
        QTest::newRow("long fraction") << row("2026-03-07T09:05:03.123456789", 1, 1, 1, 0) << "2026-03-07 09:05:03"
                                       << "00:00:01" << "1 B" << "1 B/s" << "1" << "Manual";
        // 09:05 at two hours ahead is 07:05 UTC, which is 08:05 in Berlin's winter time.
        QTest::newRow("time with an offset") << row("2026-03-07T09:05:03+02:00", 1, 1, 1, 0) << "2026-03-07 08:05:03"
                                             << "00:00:01" << "1 B" << "1 B/s" << "1" << "Manual";
        QTest::newRow("space for the T") << row("2026-03-07 09:05:03", 1, 1, 1, 0) << "2026-03-07 09:05:03"
                                         << "00:00:01" << "1 B" << "1 B/s" << "1" << "Manual";
        // Damaged rows: placeholders, never a failure.
        QTest::newRow("no start time") << row(none, 1, 1, 1, 0) << "N/A" << "00:00:01" << "1 B" << "1 B/s" << "1"
                                       << "Manual";
        QTest::newRow("empty start time") << row("", 1, 1, 1, 0) << "N/A" << "00:00:01" << "1 B" << "1 B/s" << "1"
                                          << "Manual";
        QTest::newRow("short start time") << row("2026-0", 1, 1, 1, 0) << "N/A" << "00:00:01" << "1 B" << "1 B/s"
                                          << "1" << "Manual";
        QTest::newRow("start time out of range") << row("2026-13-45T99:99:99", 1, 1, 1, 0) << "N/A" << "00:00:01"
                                                 << "1 B" << "1 B/s" << "1" << "Manual";
        // A day that does not exist gives the placeholder; it does not roll over into March.
        QTest::newRow("no such day") << row("2026-02-30T09:05:03.000", 1, 1, 1, 0) << "N/A" << "00:00:01" << "1 B"
                                     << "1 B/s" << "1" << "Manual";
        // The fraction is not shown, but it still has to be made of digits for the time to count.
        QTest::newRow("letters in the fraction") << row("2026-03-07T09:05:03.12x", 1, 1, 1, 0) << "N/A" << "00:00:01"
                                                 << "1 B" << "1 B/s" << "1" << "Manual";
        QTest::newRow("a lone T") << row("T", 1, 1, 1, 0) << "N/A" << "00:00:01" << "1 B" << "1 B/s" << "1"
                                  << "Manual";
        // Texts that are not numbers read like missing values, with the same cells as the row that
        // is still running.
        QTest::newRow("words where numbers belong") << row("2026-03-07T09:05:03", "soon", "many", "few", "later")
                                                    << "2026-03-07 09:05:03" << "0" << "0 B" << "0" << "0" << "Manual";
        // A negative time spoils the two cells that depend on it, time spent and speed; the size
        // is still shown.
        QTest::newRow("negative elapsed time") << row("2026-03-07T09:05:03", -5, 100, 1, 0) << "2026-03-07 09:05:03"
                                               << "N/A" << "100 B" << "N/A" << "1" << "Manual";
        QTest::newRow("any other execution type is scheduled") << row("2026-03-07T09:05:03", 1, 1, 1, 7)
                                                               << "2026-03-07 09:05:03" << "00:00:01" << "1 B"
                                                               << "1 B/s" << "1" << "Scheduled";
    }

    void cellTexts()
    {
        QFETCH(QVariantMap, stored);
        // The map goes through the same conversion as a database row, so the cases cover fromMap
        // as well as the formatting.
        const History run = History::fromMap(stored);
        // QTEST compares with the named column of the current row. The first mismatch ends the
        // row, so later cells are not checked then.
        QTEST(jobhistoryformat::startTimeText(run.startTime), "startTime");
        QTEST(jobhistoryformat::timeSpentText(run.elapsedTime), "timeSpent");
        QTEST(jobhistoryformat::totalSizeText(run.numBytes), "totalSize");
        QTEST(jobhistoryformat::speedText(run.numBytes, run.elapsedTime), "speed");
        QTEST(jobhistoryformat::filesText(run.numFiles), "files");
        QTEST(jobhistoryformat::executionTypeText(run.executionType), "executionType");
    }

    void jobTypeTexts()
    {
        QCOMPARE(jobhistoryformat::jobTypeText(9), QStringLiteral("Copy"));
        QCOMPARE(jobhistoryformat::jobTypeText(7), QStringLiteral("Sync"));
        QCOMPARE(jobhistoryformat::jobTypeText(8), QStringLiteral("Bisync"));
        // 0 is none of the three numbers above and reads as Bisync too.
        QCOMPARE(jobhistoryformat::jobTypeText(0), QStringLiteral("Bisync"));
    }

    void errorDetails_data()
    {
        using Rows = QList<jobhistoryformat::ErrorDetail>;
        QTest::addColumn<QString>("failure");
        QTest::addColumn<Rows>("rows");
        // Each line becomes one row, split at its colon, with the blanks around both parts
        // removed.
        QTest::newRow("one line per file") << "a.txt : permission denied\nb/c.txt : not found"
                                           << Rows{{"a.txt", "permission denied"}, {"b/c.txt", "not found"}};
        QTest::newRow("the job's last error") << "Failure detail: connection reset"
                                              << Rows{{"Failure detail", "connection reset"}};
        // Only the first colon splits, and the carriage return at the end of the line is trimmed
        // away with the blanks.
        QTest::newRow("colons in the message stay") << "x.bin : open: read: timeout\r\n"
                                                    << Rows{{"x.bin", "open: read: timeout"}};
        QTest::newRow("lines without a colon are left out") << "started\na : b\n\n" << Rows{{"a", "b"}};
        QTest::newRow("no colon at all") << "something went wrong" << Rows{};
        QTest::newRow("empty") << "" << Rows{};
        // A colon is enough to make a row, even when both of its parts are empty.
        QTest::newRow("nothing around the colon") << ":" << Rows{{"", ""}};
    }

    void errorDetails()
    {
        QFETCH(QString, failure);
        QFETCH(QList<jobhistoryformat::ErrorDetail>, rows);
        QCOMPARE(jobhistoryformat::errorDetails(failure), rows);
    }
};

NIMBARA_TEST_GUILESS_MAIN(TestJobHistory)
#include "tst_jobhistory.moc"
