// What the job manager's cells read and its duplicate is named: duplicate names, the short
// dates (also of short or malformed texts), the next run of a schedule (on, off, never
// matching, unreadable), and the scheduling switch that keeps the rest of a job's document.
#include "jobs/jobconfig.h"
#include "jobs/jobexport.h"
#include "jobs/jobmanagerlist.h"
#include "testmain.h"

#include <QTest>

// Checks functions that work on plain values: texts, job documents and job lists go in, and the
// results are compared, without a database or the system clock. The first three tests take their
// cases from the _data function of the same name; the last two build their own input. A recurring
// rule is that unreadable input gives an empty result or counts as switched off.
class TestJobManagerList : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void duplicateName_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QStringList>("taken");
        QTest::addColumn<QString>("expected");
        QTest::newRow("first copy") << "Backup" << QStringList{"Backup"} << "Backup (1)";
        QTest::newRow("next free number") << "Backup" << QStringList{"Backup", "Backup (1)"} << "Backup (2)";
        // The number in the title is the starting point: 1 is raised to 2, which is taken, so the
        // copy gets 3.
        QTest::newRow("bracketed number raised") << "Backup (1)" << QStringList{"Backup (1)", "Backup (2)"}
                                                 << "Backup (3)";
        // The spelling in front of the bracket is kept, so no blank is added.
        QTest::newRow("without a blank") << "Job(9)" << QStringList{"Job(9)"} << "Job(10)";
        // Only a number at the end is raised. The copy gets a number even though nothing is taken
        // here.
        QTest::newRow("number not at the end") << "(2) Backup" << QStringList{} << "(2) Backup (1)";
        QTest::newRow("other letter case is free") << "Backup" << QStringList{"backup (1)"} << "Backup (1)";
        // The number does not fit into 64 bits, so it is treated as part of the title and a new
        // number is appended.
        QTest::newRow("number beyond 64 bits") << "Job(99999999999999999999)" << QStringList{}
                                               << "Job(99999999999999999999) (1)";
    }

    void duplicateName()
    {
        QFETCH(QString, title);
        QFETCH(QStringList, taken);
        QFETCH(QString, expected);
        QCOMPARE(jobmanagerlist::duplicateName(title, QSet<QString>(taken.begin(), taken.end())), expected);
    }

    void shortDate_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("expected");
        // The first five characters (year and dash) and the last three (seconds) are cut, which
        // leaves 11 of 19.
        QTest::newRow("job date") << "2024-03-05 14:07:59" << "03-05 14:07";
        QTest::newRow("empty") << "" << "";
        QTest::newRow("shorter than the cut") << "2024-03" << "2024-03";
        // The cut takes eight characters, so a text needs at least nine; up to eight it is
        // returned as it is.
        QTest::newRow("exactly eight") << "20240305" << "20240305";
        // Without the first five "03-0" is left, and without the last three of those only "0".
        QTest::newRow("nine") << "2024-03-0" << "0";
    }

    void shortDate()
    {
        QFETCH(QString, stored);
        QFETCH(QString, expected);
        QCOMPARE(jobmanagerlist::shortDate(stored), expected);
    }

    void nextRun_data()
    {
        QTest::addColumn<QString>("document");
        QTest::addColumn<bool>("scheduled");
        QTest::addColumn<QString>("text");
        JobConfig daily;
        daily.enableScheduling = true;
        daily.minutes = QStringLiteral("30");
        daily.hours = QStringLiteral("2");
        JobConfig off = daily;
        off.enableScheduling = false;
        // 30 February does not exist. The job still counts as scheduled, but there is no next run
        // to show.
        JobConfig never = daily;
        never.daysOfMonth = QStringLiteral("30");
        never.months = QStringLiteral("2");
        QTest::newRow("scheduled") << daily.toJson() << true << "2025-03-06 02:30";
        QTest::newRow("switched off") << off.toJson() << false << "";
        QTest::newRow("never matches") << never.toJson() << true << "";
        QTest::newRow("not a document") << "{broken" << false << "";
        // The switch has to be a JSON boolean; the text "true" does not turn scheduling on.
        QTest::newRow("enabled as a text") << R"({"enableScheduling":"true","minutes":"1"})" << false << "";
        QTest::newRow("no document") << "" << false << "";
    }

    void nextRun()
    {
        QFETCH(QString, document);
        QFETCH(bool, scheduled);
        QFETCH(QString, text);
        // A fixed time, so the result does not depend on the day of the test. 14:07 is past the
        // daily 02:30, which puts the next run on 6 March.
        const QDateTime now(QDate(2025, 3, 5), QTime(14, 7, 59));
        const jobmanagerlist::NextRun next = jobmanagerlist::nextRun(document, now);
        QCOMPARE(next.scheduled, scheduled);
        QCOMPARE(next.text, text);
    }

    // Switching keeps every other key in its place; what is not a document stays unchanged.
    void schedulingSwitchKeepsTheDocument()
    {
        // The keys are deliberately not in alphabetical order: a round trip through QJsonObject
        // would sort them, and "custom" would move to the front.
        const QString stored = QStringLiteral(R"({"source":"left","enableScheduling":true,"custom":[1,2],"minutes":"5"})");
        QCOMPARE(jobmanagerlist::withScheduling(stored, false),
                 QStringLiteral(R"({"source":"left","enableScheduling":false,"custom":[1,2],"minutes":"5"})"));
        // A document without the key gets it at the end.
        QCOMPARE(jobmanagerlist::withScheduling(QStringLiteral(R"({"minutes":"5"})"), true),
                 QStringLiteral(R"({"minutes":"5","enableScheduling":true})"));
        // Valid JSON, but an array and not an object, so there is nothing to switch.
        QVERIFY(!jobmanagerlist::withScheduling(QStringLiteral("[1]"), true));
        QVERIFY(!jobmanagerlist::withScheduling(QStringLiteral("{broken"), true));

        ExportedJob imported;
        imported.configJson = stored;
        const auto unscheduled = jobexport::unscheduled({imported});
        QVERIFY(unscheduled);
        QVERIFY(!jobmanagerlist::schedulingEnabled(*unscheduled->first().configJson));
        // What cannot be rewritten is refused, never passed on unchanged.
        imported.configJson = QStringLiteral("{broken");
        QString error;
        QVERIFY(!jobexport::unscheduled({imported}, &error));
        // The message names the job by its place in the list, counted from 1.
        QVERIFY2(error.startsWith(QStringLiteral("job 1: ")), qPrintable(error));
        QVERIFY(!jobmanagerlist::schedulingEnabled(QStringLiteral("{broken")));
    }

    // The history opens on the parent's tab, or on the tab of the child whose destination the
    // clicked row has; children that are not stored get no tab.
    void historyTabs()
    {
        // All jobs share the same remote, so only the path tells their destinations apart. The
        // child list stays unset when none is given.
        const auto job = [](qint64 id, const QString& dst, const QString& children = {}) {
            Job j;
            j.id = id;
            j.dstRemote = QStringLiteral("right");
            j.dstPath = dst;
            if (!children.isEmpty())
                j.anotherAddTargetList = children;
            return j;
        };
        // Child 9 is listed here but missing from the stored jobs below.
        const Job parent = job(1, QStringLiteral("p"), QStringLiteral("[2,9,3]"));
        const QList<Job> all{parent, job(2, QStringLiteral("a")), job(3, QStringLiteral("b"))};
        // The clicked row is job 3. The tabs are the parent, job 2 and job 3, so it is found at
        // index 2; job 9 does not take up a place.
        const jobmanagerlist::HistoryTabs second = jobmanagerlist::historyTabs(all.at(2), parent, all);
        QCOMPARE(second.jobs.size(), 3);
        QCOMPARE(second.initialIndex, 2);
        QCOMPARE(jobmanagerlist::historyTabs(parent, parent, all).initialIndex, 0);
    }
};

NIMBARA_TEST_MAIN(TestJobManagerList)
#include "tst_jobmanagerlist.moc"
