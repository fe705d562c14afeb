/*
 * Exercises the job, history, mount, job group and transferred item records against an actual
 * SQLite database in a temporary folder. Qt Test calls init and cleanup around every test function
 * and every data row, so each case begins with an empty database, and ids can be predicted from
 * insert order. Record calls hand back work that awaitTask waits for, which gives the result or
 * rethrows the DatabaseError. Raw SQL helpers go past the record types, either to plant states
 * they would not write or to look at the stored rows directly.
 */
#include "awaittask.h"
#include "temppreferences.h"

#include "db/database.h"
#include "db/databaseworker.h"
#include "db/dbformat.h"
#include "db/dbjobgroupinfo.h"
#include "db/dbtransferreditem.h"
#include "db/history.h"
#include "db/job.h"
#include "db/mount.h"
#include "util/global.h"
#include "testmain.h"

#include <QTemporaryDir>
#include <QtTest>

namespace {

// The id stays unset, so the insert picks one; a test that wants a given row sets id itself.
Job makeJob(const QString& title, const QString& connection = QStringLiteral("Embedded Rclone"))
{
    Job job;
    job.title = title;
    job.type = qint64(7);
    job.connectionName = connection;
    // The child flag and the target list are text fields, so "false" and "[]" are strings here and
    // also in the JSON form.
    job.isChildJob = QStringLiteral("false");
    job.anotherAddTargetList = QStringLiteral("[]");
    return job;
}

// The jobId is stored as given: historyRows adds runs for jobs 5 and 6 without creating any job
// row. The start time is passed on as text, unparsed.
History makeRun(qint64 jobId, const QString& startTime)
{
    History run;
    run.jobId = jobId;
    run.startTime = startTime;
    run.status = QStringLiteral("completed");
    return run;
}

// Returns the first row only. value(0) gives an empty map when the query finds nothing, so a
// missing row does not crash the test.
QVariantMap rawRow(const QString& sql)
{
    return awaitTask(Database::perform([sql](SqliteConnection& c) { return c.query(sql).value(0); }));
}

void rawExec(const QString& sql)
{
    awaitTask(Database::perform([sql](SqliteConnection& c) { c.exec(sql); }));
}

// Belongs to the current session, which getByJobGroupIdString depends on to find it. The fixed
// start time of 09:00 on 1 March 2025 is compared again after reading back.
DbJobGroupInfo makeGroup(const QString& idString)
{
    DbJobGroupInfo group;
    group.sessionId = Global::sessionId();
    group.jobGroupIdString = idString;
    group.jobGroupType = QStringLiteral("Copy");
    group.setStartTimeAsDateTime(QDateTime(QDate(2025, 3, 1), QTime(9, 0)));
    group.visible = true;
    group.isCancelJob = false;
    return group;
}

// Leaves jobGroupInfoId unset. storeWithItems fills it in, whereas a test that inserts an item
// directly must set it first.
DbTransferredItem makeItem(const QString& name, const QString& startedAt)
{
    DbTransferredItem item;
    item.name = name;
    item.started_at = startedAt;
    item.checked = true;
    return item;
}

} // namespace

class TestDbTables : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        // The order matters: temporary preferences first, so the folder setting is not written to
        // the user's own, then the folder, and the worker last, once the setting points to it.
        m_prefs = std::make_unique<TempPreferences>();
        m_dir = std::make_unique<QTemporaryDir>();
        Preferences::store().setValue(Database::folderSettingKey(), m_dir->path());
        m_worker = std::make_unique<DatabaseWorker>();
    }

    void cleanup()
    {
        // Tears down in reverse: the worker goes before the folder, since QTemporaryDir deletes
        // its contents on destruction, and the preferences that name the folder go last.
        m_worker.reset();
        m_dir.reset();
        m_prefs.reset();
    }

    void jobRowsRoundTrip()
    {
        Job job = makeJob("Backup");
        // Job dates use a space and whole seconds, "2025-03-01 14:05:09", unlike the ISO text with
        // a T and milliseconds in history rows.
        job.created = dbformat::jobDateText(QDateTime(QDate(2025, 3, 1), QTime(14, 5, 9)));
        const qint64 id = awaitTask(Job::insert(job));
        QVERIFY(id > 0);
        Job stored = awaitTask(Job::get(id));
        QCOMPARE(stored.created.value(), QString("2025-03-01 14:05:09"));
        QCOMPARE(stored.type.value(), 7);
        QVERIFY(stored.lastExecution.isNull());

        // An update with only some fields set changes only those columns.
        Job partial;
        // The id selects the row to update; dstPath is the only other field set, so the title must
        // survive.
        partial.id = id;
        partial.dstPath = QStringLiteral("/new");
        awaitTask(Job::update(partial));
        stored = awaitTask(Job::get(id));
        QCOMPARE(stored.dstPath.value(), QString("/new"));
        QCOMPARE(stored.title.value(), QString("Backup"));

        // An insert with a used id replaces the row.
        Job replacement = makeJob("Replaced");
        replacement.id = id;
        QCOMPARE(awaitTask(Job::insert(replacement)), id);
        QCOMPARE(awaitTask(Job::getAll()).size(), 1);
        // The old "/new" is gone because an insert with a used id writes a whole new row; unlike
        // an update, it does not keep columns the record leaves unset.
        QCOMPARE(awaitTask(Job::get(id)).dstPath.isNull(), true);

        // An unknown id gives a record with every field unset.
        QVERIFY(awaitTask(Job::get(999)).isEmpty());
        awaitTask(Job::remove(id));
        QVERIFY(awaitTask(Job::getAll()).isEmpty());
    }

    void jobToJsonHasEveryColumnInOrder()
    {
        Job job = makeJob("Backup");
        job.id = qint64(3);
        const OrderedJson json = job.toJson();
        QStringList keys;
        for (const auto& [key, value] : json.items())
            keys << QString::fromStdString(key);
        // Compares against the column list itself, so a column added to Job but missing from the
        // JSON, or placed elsewhere, is caught here.
        QCOMPARE(keys, dbrecord::columns<Job>());
        // Pins the exact text as well: unset fields appear as null instead of being left out, and
        // the target list is a quoted string, not a JSON array.
        QCOMPARE(orderedjson::compactString(json),
                 QString("{\"id\":3,\"title\":\"Backup\",\"type\":7,\"lastUpdated\":null,\"lastExecution\":null,"
                         "\"created\":null,\"srcRemote\":null,\"srcPath\":null,\"dstRemote\":null,\"dstPath\":null,"
                         "\"configJson\":null,\"anotherAddTargetList\":\"[]\",\"isChildJob\":\"false\","
                         "\"parentId\":null,\"connectionName\":\"Embedded Rclone\"}"));
    }

    void storedValuesAreConverted_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<qint64>("type");
        QTest::addRow("integer") << "INSERT INTO job (id, type) VALUES (1, 9)" << qint64(9);
        QTest::addRow("integer text") << "INSERT INTO job (id, type) VALUES (1, '8')" << qint64(8);
        QTest::addRow("real rounds") << "INSERT INTO job (id, type) VALUES (1, 7.6)" << qint64(8);
        // SQLite accepts text in this column. The -1 is only a marker telling the test to expect a
        // null type.
        QTest::addRow("not a number: null") << "INSERT INTO job (id, type) VALUES (1, 'seven')" << qint64(-1);
    }

    void storedValuesAreConverted()
    {
        QFETCH(QString, sql);
        QFETCH(qint64, type);
        // Raw SQL is needed because Job holds type as a number and could not write the text or the
        // fraction.
        rawExec(sql);
        const Job job = awaitTask(Job::get(1));
        if (type < 0)
            QVERIFY(job.type.isNull());
        else
            QCOMPARE(job.type.value(), type);
    }

    void childJobs()
    {
        // Parent and children share a title, so nothing below can tell them apart by name.
        const qint64 parent = awaitTask(Job::insert(makeJob("Parent")));
        Job child = makeJob("Parent");
        child.isChildJob = QStringLiteral("true");
        const qint64 first = awaitTask(Job::insert(child));
        const qint64 second = awaitTask(Job::insert(child));
        awaitTask(Job::updateParentId(first, parent));
        awaitTask(Job::updateParentId(second, parent));
        // parentId is a text column, hence the comparison with the number written as a string.
        QCOMPARE(awaitTask(Job::get(first)).parentId.value(), QString::number(parent));

        Job listing = awaitTask(Job::get(parent));
        // Lists the children against id order with an unknown id between them. With parent 1 and
        // children 2 and 3 this is "[3, 999, 2]". The result must follow the list, and 999 keeps
        // its place as an empty record, so positions still match the list.
        listing.anotherAddTargetList = QString("[%1, 999, %2]").arg(second).arg(first);
        QList<Job> children = awaitTask(Job::getChildJobs(listing));
        QCOMPARE(children.size(), 3);
        QCOMPARE(children.at(0).id.value(), second);
        QVERIFY(children.at(1).isEmpty());
        QCOMPARE(children.at(2).id.value(), first);

        for (const QString& none : {QString("[]"), QString()}) {
            listing.anotherAddTargetList = none;
            QVERIFY(awaitTask(Job::getChildJobs(listing)).isEmpty());
        }
        QVERIFY(awaitTask(Job::getChildJobs(std::nullopt)).isEmpty());
        // Valid JSON with one entry that is not a number gives no children at all; the usable 1 is
        // not looked up on its own.
        listing.anotherAddTargetList = QStringLiteral("[1, \"two\"]");
        QVERIFY(awaitTask(Job::getChildJobs(listing)).isEmpty());
        // Text that cannot be parsed is an error for the caller, in contrast to the wrongly typed
        // list above.
        listing.anotherAddTargetList = QStringLiteral("not json");
        QVERIFY_THROWS_EXCEPTION(DatabaseError, awaitTask(Job::getChildJobs(listing)));

        // Only rows marked as child jobs go; a plain job with the same parentId stays.
        Job plain = makeJob("Plain");
        plain.parentId = QString::number(parent);
        const qint64 plainId = awaitTask(Job::insert(plain));
        awaitTask(Job::deleteChildJobs(parent));
        QList<qint64> left;
        for (const Job& job : awaitTask(Job::getAll()))
            left << job.id.value();
        // The parent itself also stays. The comparison counts on getAll returning the lower id
        // first.
        QCOMPARE(left, (QList<qint64>{parent, plainId}));
    }

    void jobNameUniqueness_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QList<int>>("exclude");
        QTest::addColumn<bool>("unique");
        // Jobs 1 "Backup" (parent) and its children 2 and 3, also "Backup"; job 4 "Other".
        QTest::addRow("new title") << "Fresh" << QList<int>{} << true;
        QTest::addRow("taken") << "Backup" << QList<int>{} << false;
        // Titles are compared with case, so "backup" does not clash with "Backup".
        QTest::addRow("taken, case differs") << "backup" << QList<int>{} << true;
        // Jobs 2 and 3 still hold the title, so leaving out job 1 alone is not enough.
        QTest::addRow("only the parent excluded") << "Backup" << QList<int>{1} << false;
        QTest::addRow("the edited job and its children") << "Backup" << QList<int>{1, 2, 3} << true;
        QTest::addRow("another job's title") << "Other" << QList<int>{1, 2, 3} << false;
    }

    void jobNameUniqueness()
    {
        QFETCH(QString, title);
        QFETCH(QList<int>, exclude);
        QFETCH(bool, unique);
        // Inserted into an empty table in this order, the rows get ids 1 to 4, which the exclude
        // lists count on. All four are plain jobs; 2 and 3 play the children only by sharing the
        // title.
        for (const char* name : {"Backup", "Backup", "Backup", "Other"})
            awaitTask(Job::insert(makeJob(name)));
        // The data column holds int, while the call takes 64-bit ids.
        QList<qint64> ids(exclude.begin(), exclude.end());
        QCOMPARE(awaitTask(Job::isJobNameUnique(title, ids)), unique);
    }

    void jobsOfAConnection()
    {
        const qint64 a = awaitTask(Job::insert(makeJob("A", "Server")));
        awaitTask(Job::insert(makeJob("B", "Other")));
        awaitTask(History::insert(makeRun(a, "2025-03-01T09:00:00.000")));
        awaitTask(Job::updateConnectionName("Server", "Renamed"));
        QCOMPARE(awaitTask(Job::get(a)).connectionName.value(), QString("Renamed"));
        awaitTask(Job::deleteJobByConnectionName("Renamed"));
        // One job left shows two things: the delete matched by connection, and the rename before
        // it did not touch the job on "Other".
        QCOMPARE(awaitTask(Job::getAll()).size(), 1);
        // Deleting jobs by connection leaves their history rows in place.
        QCOMPARE(awaitTask(History::getHistoryOfJob(a)).size(), 1);
    }

    void historyRows()
    {
        // The lower id gets the later start time, so ordering by time and ordering by id give
        // different answers for the latest run.
        const qint64 first = awaitTask(History::insert(makeRun(5, "2025-03-02T09:00:00.000")));
        const qint64 second = awaitTask(History::insert(makeRun(5, "2025-03-01T09:00:00.000")));
        awaitTask(History::insert(makeRun(6, "2025-03-01T09:00:00.000")));
        QVERIFY(first > 0 && second > first);
        QCOMPARE(awaitTask(History::getHistoryOfJob(5)).size(), 2);
        // The latest run is the highest id, whatever the start times.
        QCOMPARE(awaitTask(History::getLatestHistoryOfJob(5)).id.value(), second);
        // The two lookups report a miss differently: the latest run of an unknown job is an empty
        // record, while an unknown history id gives no value.
        QVERIFY(awaitTask(History::getLatestHistoryOfJob(7)).isEmpty());
        QVERIFY(!awaitTask(History::getHistory(999)));

        History done;
        done.id = second;
        done.status = QStringLiteral("error");
        done.failureDetails = QStringLiteral("line 1");
        awaitTask(History::update(done));
        const auto stored = awaitTask(History::getHistory(second));
        QCOMPARE(stored->status.value(), QString("error"));
        // The update left startTime unset, so the stored one is kept.
        QCOMPARE(stored->startTime.value(), QString("2025-03-01T09:00:00.000"));

        // Moves every run of job 5 to job 8, leaving job 6 alone.
        awaitTask(History::updateJobId(5, 8));
        QCOMPARE(awaitTask(History::getHistoryOfJob(8)).size(), 2);
        awaitTask(History::remove(first));
        QCOMPARE(awaitTask(History::getHistoryOfJob(8)).size(), 1);
        // Deletes by job, not the whole table: the run of job 6 is still there afterwards.
        awaitTask(History::deleteAll(8));
        QVERIFY(awaitTask(History::getHistoryOfJob(8)).isEmpty());
        QCOMPARE(awaitTask(History::getHistoryOfJob(6)).size(), 1);

        // A job's runs are found through the jobId index, not a scan of every run.
        const QString plan = awaitTask(Database::perform([](SqliteConnection& connection) {
            QStringList steps;
            // SQLite describes each plan step in the "detail" column. The steps are joined into
            // one string so the check does not depend on which step uses the index.
            for (const QVariantMap& row :
                 connection.query(QStringLiteral("EXPLAIN QUERY PLAN SELECT * FROM history WHERE jobId = ?"), {6}))
                steps.append(row.value(QStringLiteral("detail")).toString());
            return steps.join(u';');
        }));
        QVERIFY2(plan.contains(QStringLiteral("USING INDEX history_jobId")), qPrintable(plan));
    }

    // Job 1 has runs on 31 December 1999, 1 March 2025 at 09:00 and 5 March 2025; the expected
    // counts refer to these.
    void historyByDateRange_data()
    {
        QTest::addColumn<QDateTime>("from");
        QTest::addColumn<QDateTime>("to");
        QTest::addColumn<int>("found");
        const QDateTime march1(QDate(2025, 3, 1), QTime(0, 0));
        const QDateTime march2(QDate(2025, 3, 2), QTime(0, 0));
        QTest::addRow("the day") << march1 << march2 << 1;
        QTest::addRow("ending at its midnight") << march1.addDays(-1) << march1 << 0;
        // The lower bound is inclusive: a run at exactly 09:00 is found.
        QTest::addRow("bound equal to the start") << QDateTime(QDate(2025, 3, 1), QTime(9, 0)) << march2 << 1;
        // With only an upper bound the search starts at the year 2000, so the 1999 run is left out
        // and just the 1 March run counts.
        QTest::addRow("no from: from 2000 on") << QDateTime() << march2 << 1;
        QTest::addRow("no to") << march1 << QDateTime() << 2;
        // Without either bound there is no limit, so the 1999 run is included, giving 3.
        QTest::addRow("neither") << QDateTime() << QDateTime() << 3;
    }

    void historyByDateRange()
    {
        QFETCH(QDateTime, from);
        QFETCH(QDateTime, to);
        QFETCH(int, found);
        awaitTask(History::insert(makeRun(1, dbformat::isoText(QDateTime(QDate(2025, 3, 1), QTime(9, 0))))));
        awaitTask(History::insert(makeRun(1, "2025-03-05T10:00:00.000")));
        awaitTask(History::insert(makeRun(1, "1999-12-31T23:00:00.000")));
        // Lies within the tested day but belongs to job 2, so it would raise the counts if the job
        // were ignored.
        awaitTask(History::insert(makeRun(2, "2025-03-01T10:00:00.000")));
        // An invalid QDateTime in the data table stands for a bound that is not given.
        const auto optional = [](const QDateTime& t) { return t.isValid() ? std::optional(t) : std::nullopt; };
        QCOMPARE(awaitTask(History::getHistoryOfJobWithDateRange(1, optional(from), optional(to))).size(), found);
    }

    void failingStatements()
    {
        // Dropping the tables makes single statements fail while the database itself stays open,
        // which is a different case from openFailureReachesMountCallers.
        rawExec("DROP TABLE history");
        rawExec("DROP TABLE mounts");
        // Caught: a neutral result.
        QCOMPARE(awaitTask(History::insert(makeRun(1, "x"))), -1);
        QVERIFY(awaitTask(Mount::getAll()).isEmpty());
        QVERIFY(!awaitTask(Mount::getMount(1)));
        QCOMPARE(awaitTask(Mount::insert(Mount())), -1);
        // There is no result to compare; the test passes here if nothing is thrown.
        awaitTask(Mount::updateStatus(1, "mounted"));
        // Passed on.
        QVERIFY_THROWS_EXCEPTION(DatabaseError, awaitTask(History::getHistoryOfJob(1)));
        QVERIFY_THROWS_EXCEPTION(DatabaseError, awaitTask(History::update(makeRun(1, "x"))));
    }

    void openFailureReachesMountCallers()
    {
        // A directory with the database's name keeps SQLite from opening the file. This has to
        // come before the first database call, and relies on the worker not having created the
        // file yet. Calls that turn a failed statement into a neutral result still throw when the
        // database cannot be opened.
        QVERIFY(QDir(m_dir->path()).mkdir("nimbara.db"));
        QVERIFY_THROWS_EXCEPTION(DatabaseError, awaitTask(Mount::getAll()));
        QVERIFY_THROWS_EXCEPTION(DatabaseError, awaitTask(History::insert(makeRun(1, "x"))));
    }

    void mountRows()
    {
        Mount mount;
        mount.rcloneInfo = QStringLiteral("http://127.0.0.1:5572_(linux)");
        mount.remoteName = QStringLiteral("left");
        mount.remotePath = QStringLiteral("docs");
        mount.mountPoint = QStringLiteral("/mnt/docs");
        mount.autoMount = qint64(1);
        const qint64 id = awaitTask(Mount::insert(mount));
        QVERIFY(id > 0);
        auto stored = awaitTask(Mount::getMount(id));
        // Neither status nor readOnly was set above; both come from defaults.
        QCOMPARE(stored->status.value(), QString("configured"));
        QCOMPARE(stored->readOnly.value(), 0);
        QCOMPARE(stored->autoMount.value(), 1);

        // A record read from a row whose status is NULL stores "configured" again.
        rawExec("UPDATE mounts SET status = NULL");
        stored = awaitTask(Mount::getMount(id));
        QVERIFY(stored->status.isNull());
        // The id is already in use, so the same row is replaced and no second one appears.
        QCOMPARE(awaitTask(Mount::insert(*stored)), id);
        QCOMPARE(awaitTask(Mount::getMount(id))->status.value(), QString("configured"));

        // All four values must match exactly: another rclone address finds nothing, and neither
        // does "doc" for "docs".
        QVERIFY(awaitTask(Mount::findByMountConfig(mount.rcloneInfo.value(), "left", "docs", "/mnt/docs")));
        QVERIFY(!awaitTask(Mount::findByMountConfig("http://other:5572_(linux)", "left", "docs", "/mnt/docs")));
        QVERIFY(!awaitTask(Mount::findByMountConfig(mount.rcloneInfo.value(), "left", "doc", "/mnt/docs")));

        Mount edit;
        // Clears any status a new Mount starts with, so that it is not written along with the
        // volume name.
        edit.status.unset();
        edit.id = id;
        edit.volumeName = QStringLiteral("Docs");
        awaitTask(Mount::update(edit));
        QCOMPARE(awaitTask(Mount::getMount(id))->volumeName.value(), QString("Docs"));
        QCOMPARE(awaitTask(Mount::getAll()).size(), 1);
        QVERIFY(awaitTask(Mount::remove(id)));
        QVERIFY(awaitTask(Mount::getAll()).isEmpty());
        // A row that is not there is not reported as deleted.
        QVERIFY(!awaitTask(Mount::remove(id)));
    }

    void mountStatus_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("details");
        QTest::addColumn<QString>("lastError");
        // The test starts each row with status "error" and the text "old failure". A null QString
        // here means no details were passed, or, for lastError, that the column is expected to be
        // null.
        QTest::addRow("error without details keeps the text") << "error" << QString() << "old failure";
        QTest::addRow("mounted clears it") << "mounted" << QString() << QString();
        QTest::addRow("unmounted clears it") << "unmounted" << QString() << QString();
        QTest::addRow("error with details") << "error" << "Mount command failed" << "Mount command failed";
    }

    void mountStatus()
    {
        QFETCH(QString, status);
        QFETCH(QString, details);
        QFETCH(QString, lastError);
        Mount mount;
        mount.status = QStringLiteral("error");
        mount.lastError = QStringLiteral("old failure");
        const qint64 id = awaitTask(Mount::insert(mount));
        awaitTask(Mount::updateStatus(id, status, details.isNull() ? std::nullopt : std::optional(details)));
        const auto stored = awaitTask(Mount::getMount(id));
        QCOMPARE(stored->status.value(), status);
        // The null check is separate because QString treats a null and an empty string as equal,
        // so the value comparison alone would miss the difference.
        QCOMPARE(stored->lastError.isNull(), lastError.isNull());
        QCOMPARE(stored->lastError.value(), lastError);
    }

    void jobGroupsOfThisRun()
    {
        DbJobGroupInfo hidden = makeGroup("job/1");
        hidden.visible = false;
        hidden.speed = 1.5;
        const qint64 first = awaitTask(DbJobGroupInfo::insert(hidden));
        QCOMPARE(rawRow("SELECT visible, isCancelJob FROM JobGroupInfo").value("visible").toInt(), 0);
        const qint64 second = awaitTask(DbJobGroupInfo::insert(makeGroup("job/2")));

        const QList<DbJobGroupInfo> all = awaitTask(DbJobGroupInfo::getAll());
        QCOMPARE(all.size(), 2);
        // getAll lists the highest id first, so the hidden group inserted earlier is at index 1.
        QCOMPARE(all.at(0).id.value(), second);
        QCOMPARE(all.at(1).visible.value(), false);
        QCOMPARE(all.at(1).isCancelJob.value(), false);
        QCOMPARE(all.at(1).speed.value(), 1.5);
        QCOMPARE(all.at(1).startTimeAsDateTime(), QDateTime(QDate(2025, 3, 1), QTime(9, 0)));
        QCOMPARE(all.at(1).jobGroupTypeIndex(), 1);

        // Another run's group with the same number is not this run's.
        rawExec("INSERT INTO JobGroupInfo (sessionId, jobGroupIdString, startTime) VALUES ('otherrun', 'job/3', 'x')");
        QVERIFY(!awaitTask(DbJobGroupInfo::getByJobGroupIdString("job/3")));
        QCOMPARE(awaitTask(DbJobGroupInfo::getByJobGroupIdString("job/1"))->id.value(), first);

        DbJobGroupInfo changed = makeGroup("job/1");
        changed.id = first;
        changed.isCancelJob = true;
        // The update returns the number of rows changed.
        QCOMPARE(awaitTask(DbJobGroupInfo::update(changed)), 1);
        QCOMPARE(awaitTask(DbJobGroupInfo::getByJobGroupIdString("job/1"))->isCancelJob.value(), true);
    }

    void jobGroupTypeLabels_data()
    {
        QTest::addColumn<QString>("label");
        QTest::addColumn<int>("index");
        QTest::addRow("Copy") << "Copy" << 1;
        QTest::addRow("New Folder") << "New Folder" << 6;
        QTest::addRow("Upload") << "Upload" << 8;
        // An unknown label maps to 0, while a group with no label set has no index at all.
        QTest::addRow("unknown") << "Teleport" << 0;
    }

    void jobGroupTypeLabels()
    {
        QFETCH(QString, label);
        QFETCH(int, index);
        DbJobGroupInfo group;
        QVERIFY(!group.jobGroupTypeIndex());
        group.jobGroupType = label;
        QCOMPARE(group.jobGroupTypeIndex(), index);
        // Index 0 stands for any unknown label, so only positive indexes can be turned back into
        // their label.
        if (index > 0) {
            DbJobGroupInfo other;
            other.setJobGroupTypeIndex(index);
            QCOMPARE(other.jobGroupType.value(), label);
        }
    }

    void transferredItemsFollowTheirGroup()
    {
        // Given in reverse order of start time; reading them back sorts by started_at, so "a" must
        // come first.
        const QList<DbTransferredItem> items{makeItem("b", "2025-03-01T09:00:02.000"),
                                             makeItem("a", "2025-03-01T09:00:01.000")};
        const qint64 id = awaitTask(DbJobGroupInfo::storeWithItems(makeGroup("job/1"), items));
        const DbJobGroupInfo group = *awaitTask(DbJobGroupInfo::getByJobGroupIdString("job/1"));
        QList<DbTransferredItem> stored = awaitTask(group.getTransferredItems());
        QCOMPARE(stored.size(), 2);
        QCOMPARE(stored.at(0).name.value(), QString("a"));
        QCOMPARE(stored.at(0).checked.value(), true);
        QCOMPARE(stored.at(0).jobGroupInfoId.value(), id);
        QVERIFY(stored.at(0).startedAtAsDateTime());
        QVERIFY(!stored.at(0).completedAtAsDateTime());
        // A group that was never stored has no id and therefore no items; asking for them is not
        // an error.
        QVERIFY(awaitTask(DbJobGroupInfo().getTransferredItems()).isEmpty());

        // Storing the same group again in this run updates the row and replaces its items.
        DbJobGroupInfo again = makeGroup("job/1");
        again.errors = qint64(2);
        QCOMPARE(awaitTask(DbJobGroupInfo::storeWithItems(again, {makeItem("c", "2025-03-01T09:00:03.000")})), id);
        stored = awaitTask(DbTransferredItem::getAllByJobGroupInfoDbId(id));
        QCOMPARE(stored.size(), 1);
        QCOMPARE(stored.first().name.value(), QString("c"));

        // A later run's group with the same number replaces the earlier row and, with it, its items.
        rawExec("UPDATE JobGroupInfo SET sessionId = 'earlier'");
        const qint64 replaced = awaitTask(DbJobGroupInfo::storeWithItems(makeGroup("job/1"), {makeItem("d", "x")}));
        QVERIFY(replaced != id);
        QVERIFY(awaitTask(DbTransferredItem::getAllByJobGroupInfoDbId(id)).isEmpty());
        // Counts the whole table: only "d" is left, so no items of the old row remain under any
        // group id.
        QCOMPARE(rawRow("SELECT count(*) AS n FROM TransferredItem").value("n").toInt(), 1);

        // Deleting a group row deletes its items.
        rawExec("DELETE FROM JobGroupInfo");
        QCOMPARE(rawRow("SELECT count(*) AS n FROM TransferredItem").value("n").toInt(), 0);

        const qint64 other = awaitTask(DbJobGroupInfo::insert(makeGroup("job/9")));
        DbTransferredItem loose = makeItem("e", "x");
        loose.jobGroupInfoId = other;
        // The item has no id of its own, so inserting the same record twice makes two rows, and
        // the delete reports 2.
        awaitTask(DbTransferredItem::insert(loose));
        awaitTask(DbTransferredItem::insert(loose));
        QCOMPARE(awaitTask(DbTransferredItem::deleteAllByJobGroupInfoDbId(other)), 2);
        awaitTask(DbTransferredItem::insert(loose));
        // Clearing the groups takes the remaining item with it, so the item table is already empty
        // when its own deleteAll runs and reports 0.
        awaitTask(DbJobGroupInfo::deleteAll());
        QVERIFY(awaitTask(DbJobGroupInfo::getAll()).isEmpty());
        QCOMPARE(rawRow("SELECT count(*) AS n FROM TransferredItem").value("n").toInt(), 0);
        QCOMPARE(awaitTask(DbTransferredItem::deleteAll()), 0);
    }

private:
    // Members are destroyed in reverse order of declaration, so this order matches cleanup:
    // worker, folder, preferences.
    std::unique_ptr<TempPreferences> m_prefs;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<DatabaseWorker> m_worker;
};

// The test class is declared in a source file, so the moc output has to be included after it for
// Q_OBJECT to link.
NIMBARA_TEST_GUILESS_MAIN(TestDbTables)
#include "tst_dbtables.moc"
