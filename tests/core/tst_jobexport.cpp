/*
 * Exports job rows to a JSON file and imports them again, checking what ends up stored as well as
 * what is returned and logged. An import reads the file, checks all of it and only then inserts
 * jobs through JobImportStore, which MemoryJobStore implements over a plain list. The import is a
 * coroutine, so the tests drive it with QCoro::waitFor. Exports land in the program's temp folder,
 * which is removed after the last test, and the shared log is emptied before each run because
 * several tests search it. A fixed time, kNow, makes file names and filled-in dates predictable.
 */
#include "jobs/exportedjob.h"
#include "util/applog.h"
#include "util/global.h"
#include "jobs/jobexport.h"
#include "jobs/jobimportstore.h"
#include "jobs/jobmanagerlist.h"
#include "jobs/taskscheduler.h"
#include "testmain.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <qcoro/qcorotask.h>

#include <stdexcept>

namespace {

// JSON written with single quotes in the test source.
QByteArray json(const char* text)
{
    // Nested documents work too: a backslash and a single quote in the source text become a
    // backslash and a double quote, which is an escaped quote inside a JSON string.
    return QByteArray(text).replace('\'', '"');
}

// The job table in memory: ids counted from 100, titles compared exactly.
class MemoryJobStore : public JobImportStore {
public:
    // Public, so that a test can put rows in beforehand and read the outcome directly.
    QList<ExportedJob> rows;
    // Number of inserts that succeed before one throws. The default of -1 only moves further away
    // from 0 as it is counted down, so such a store does not fail.
    int insertsBeforeFailure = -1;

    // The title is taken by value, so the coroutine frame owns it; a reference could dangle if the
    // caller's string were gone when the body runs. A row without a title equals no text and never
    // makes a name taken.
    QCoro::Task<bool> isJobNameUnique(QString title) override
    {
        for (const ExportedJob& row : std::as_const(rows)) {
            if (row.title == title)
                co_return false;
        }
        co_return true;
    }

    QCoro::Task<qint64> insertJob(ExportedJob job) override
    {
        // Tested before the countdown: starting from 2, two inserts bring it to 0 and the third
        // throws. The exception is kept in the task and reaches whoever awaits it.
        if (insertsBeforeFailure == 0)
            throw std::runtime_error("database is locked");
        --insertsBeforeFailure;
        // The ids in the file belong to the table that was exported. Throwing here makes a test
        // fail if the importer hands one of them on.
        if (job.id)
            throw std::logic_error("an imported job must not carry an id");
        // The id follows the number of rows, so the first row of an empty store gets 100 and a
        // store with one row already in it gives out 101. Ids stay unique because rows are never
        // removed.
        job.id = 100 + rows.size();
        rows.append(job);
        co_return *job.id;
    }

    // An id that is not in the table changes nothing and raises no error, as an SQL update without
    // a match would.
    QCoro::Task<> updateTargetList(qint64 id, QString targetList) override
    {
        for (ExportedJob& row : rows) {
            if (row.id == id)
                row.anotherAddTargetList = targetList;
        }
        co_return;
    }

    // The placeholder keeps a row without a title apart from one whose title is empty.
    QStringList titles() const
    {
        QStringList result;
        for (const ExportedJob& row : rows)
            result.append(row.title.value_or(QStringLiteral("<none>")));
        return result;
    }
};

// Builds a job as it would stand in the table. The id goes into dstPath as well, so a job can
// still be recognised after the import has given it a new id.
ExportedJob savedJob(qint64 id, const QString& title, bool child)
{
    ExportedJob job;
    job.id = id;
    job.title = title;
    job.type = 7;
    job.lastUpdated = QStringLiteral("2025-02-01 08:00:00");
    // Set to an empty text and not left unset; the export has to keep the two apart.
    job.lastExecution = QString();
    job.created = QStringLiteral("2025-01-01 08:00:00");
    job.srcRemote = QStringLiteral("left");
    job.srcPath = QStringLiteral("photos");
    job.dstRemote = QStringLiteral("right");
    job.dstPath = QStringLiteral("copy-%1").arg(id);
    // There is no schedule switch in this document, so the importer has to add one to turn
    // scheduling off.
    job.configJson = QStringLiteral("{\"transfers\":4}");
    job.isChildJob = child ? QStringLiteral("true") : QStringLiteral("false");
    job.connectionName = QStringLiteral("Office NAS");
    return job;
}

// The name is always the same, so a second call with the same folder replaces the earlier file.
// The file is closed when the function returns, before the path is used. A failed write ends the
// whole run, because the tests after it would judge the wrong content.
QString writeFile(const QTemporaryDir& dir, const QByteArray& text)
{
    const QString path = dir.filePath(QStringLiteral("import.json"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(text) != text.size())
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

// Matches the beginning of a message, so a caller can leave out whatever follows, such as the
// reason of an error.
bool logged(const QString& start)
{
    for (const LogEntry& entry : Global::logger()->entries()) {
        if (entry.message.startsWith(start))
            return true;
    }
    return false;
}

// The milliseconds show up in the default export name but not in the dates filled in for a job.
const QDateTime kNow(QDate(2025, 3, 4), QTime(10, 20, 30, 123));

// `text` as the content of a JSON string: the export file carries each job document so.
QByteArray jsonString(const QByteArray& text)
{
    QByteArray out = "\"";
    for (const char c : text) {
        // Only the backslash is added here; the character itself follows in the else branch below.
        if (c == '"' || c == '\\')
            out += '\\';
        if (uchar(c) < 0x20)
            out += "\\u" + QByteArray::number(uchar(c), 16).rightJustified(4, '0');
        else
            out += c;
    }
    return out + '"';
}

// An export file of one job whose stored document is `document`, byte for byte.
QByteArray fileWithDocument(const QByteArray& document)
{
    // Put together by hand, so a document that is itself broken reaches the importer unchanged.
    // The job is no child and has no list, which leaves the document as the only possible cause of
    // a refusal.
    return "[{\"id\":1,\"title\":\"Nightly\",\"type\":7,\"srcRemote\":\"left\",\"srcPath\":\"\","
           "\"dstRemote\":\"right\",\"dstPath\":\"backup\",\"configJson\":"
           + jsonString(document) + ",\"isChildJob\":\"false\"}]";
}

} // namespace

class TestJobExport : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init() { Global::logger()->clear(); }
    // Runs once after the last test, so exported files stay in place while other tests run.
    void cleanupTestCase() { Global::removeTempFolder(); }

    void fileTextHasEveryColumnInOrder()
    {
        ExportedJob job;
        job.id = 7;
        job.title = QStringLiteral("Grüße");
        job.type = 9;
        job.configJson = QStringLiteral("{\"a\":1}");
        // Fields that were never set are still written, as null, and the columns have a fixed
        // order.
        QCOMPARE(jobexport::encode({job}),
                 json("[{'id':7,'title':'Grüße','type':9,'lastUpdated':null,'lastExecution':null,'created':null,"
                      "'srcRemote':null,'srcPath':null,'dstRemote':null,'dstPath':null,'configJson':'{\\'a\\':1}',"
                      "'anotherAddTargetList':null,'isChildJob':null,'parentId':null,'connectionName':null}]"));
        QCOMPARE(jobexport::encode({}), QByteArray("[]"));

        const ExportedJob full = savedJob(3, QStringLiteral("Backup"), false);
        // kNow would fill in absent dates, but encode writes every column, so nothing may be
        // filled in here.
        const auto decoded = jobexport::decode(jobexport::encode({full, job}), kNow);
        QVERIFY(decoded);
        QCOMPARE(decoded->first(), full);
        // Null dates stay null; only absent ones are filled in.
        QCOMPARE(decoded->last(), job);

        // The row handed to the job table: columns by name, a missing id left to the table.
        const QVariantMap row = job.toMap();
        QCOMPARE(row.value(QStringLiteral("id")).toLongLong(), 7);
        // An unset field is present with a null value. That differs from the id, which has to be
        // missing from the map altogether.
        QVERIFY(row.contains(QStringLiteral("srcRemote")) && row.value(QStringLiteral("srcRemote")).isNull());
        job.id.reset();
        // The 15 columns of the export less the id.
        QCOMPARE(job.toMap().size(), 14);
        QVERIFY(!job.toMap().contains(QStringLiteral("id")));
    }

    // Exports a family of jobs and imports the file twice into one store, so the second pass meets
    // the titles left by the first and must link its children to its own new parent.
    void parentWithTwoChildrenImportedTwice()
    {
        ExportedJob parent = savedJob(1, QStringLiteral("Backup"), false);
        // The children are listed as 3 before 2, the reverse of their order in the file, so the
        // test can tell which of the two orders the import keeps.
        parent.anotherAddTargetList = QStringLiteral("[3,2]");
        ExportedJob first = savedJob(2, QStringLiteral("Backup"), true);
        first.parentId = QStringLiteral("1");
        ExportedJob second = savedJob(3, QStringLiteral("Backup"), true);
        second.parentId = QStringLiteral("1");
        ExportedJob other = savedJob(4, QStringLiteral("Other"), false);
        other.anotherAddTargetList = QStringLiteral("[]");
        other.connectionName = QStringLiteral("Home");

        // The first child stands before its parent in the file, so the importer may not rely on
        // parents coming first. The empty file name asks for the default one, built from kNow down
        // to the milliseconds.
        const QString path = jobexport::exportJobsToTempFile({first, parent, second, other}, QString(), kNow);
        QCOMPARE(QFileInfo(path).fileName(), QStringLiteral("rclone_jobs_2025-03-04_10-20-30-123.json"));
        QCOMPARE(QFileInfo(path).absolutePath(), QDir(Global::tempFolder()).absolutePath());
        QVERIFY(logged(QStringLiteral("Jobs exported to: ") + path));

        MemoryJobStore store;
        const JobImportResult once = QCoro::waitFor(jobexport::importJobsFromFile(path, &store, kNow));
        QVERIFY2(once.ok(), qPrintable(once.error));
        const JobImportResult twice = QCoro::waitFor(jobexport::importJobsFromFile(path, &store, kNow));
        QVERIFY2(twice.ok(), qPrintable(twice.error));
        QVERIFY(logged(QStringLiteral("Imported 4 jobs from: ") + path));

        // Parents first, then children, each in file order; parent titles made unique.
        QCOMPARE(store.titles(), (QStringList{"Backup", "Other", "Backup", "Backup", "Backup (1)", "Other (1)",
                                              "Backup", "Backup"}));
        // The parent's child list can only be filled in once the children have their new ids.
        // Comparing the result with the stored rows shows that both received it.
        QCOMPARE(once.jobs, store.rows.mid(0, 4));
        QCOMPARE(twice.jobs, store.rows.mid(4, 4));

        // The argument base is the id of the first job of a pass: 100 in the empty store and 104
        // once four rows are in. The parents take base and base + 1, the children base + 2 and
        // base + 3, so the exported list [3,2] becomes [103,102] in the first pass. A failed
        // QCOMPARE leaves only the lambda, so the second pass is checked even if the first one
        // fails.
        const auto check = [&](const JobImportResult& result, qint64 base) {
            const ExportedJob& newParent = result.jobs[0];
            QCOMPARE(newParent.id, base);
            QCOMPARE(newParent.parentId, std::nullopt);
            // The child list keeps the exported order (3 before 2) with the new ids.
            QCOMPARE(newParent.anotherAddTargetList,
                     QStringLiteral("[%1,%2]").arg(base + 3).arg(base + 2));
            QCOMPARE(result.jobs[1].anotherAddTargetList, QStringLiteral("[]"));
            QCOMPARE(result.jobs[1].connectionName, QStringLiteral("Home"));
            for (int child = 2; child < 4; ++child) {
                QCOMPARE(result.jobs[child].id, base + child);
                QCOMPARE(result.jobs[child].parentId, QString::number(base));
                QCOMPARE(result.jobs[child].isChildJob, QStringLiteral("true"));
            }
            // The old ids live on in dstPath, which proves that job 2 was stored before job 3.
            QCOMPARE(result.jobs[2].dstPath, QStringLiteral("copy-2"));
            QCOMPARE(result.jobs[3].dstPath, QStringLiteral("copy-3"));
            // Everything else is kept as exported; scheduling is switched off.
            QCOMPARE(result.jobs[2].created, QStringLiteral("2025-01-01 08:00:00"));
            QCOMPARE(result.jobs[2].configJson, QStringLiteral("{\"transfers\":4,\"enableScheduling\":false}"));
        };
        check(once, 100);
        check(twice, 104);
    }

    // A parent whose listed children are not in the file keeps no child list.
    void relativesMissingFromTheFile()
    {
        const QByteArray text = json(
            "[{'id':5,'title':'Lonely parent','type':9,'anotherAddTargetList':'[50,51]','isChildJob':'false'},"
            "{'title':'','type':8}]");
        QTemporaryDir dir;
        MemoryJobStore store;
        // This title is already taken when the import starts, so the imported parent has to become
        // "Lonely parent (1)".
        store.rows.append(savedJob(1, QStringLiteral("Lonely parent"), false));
        const JobImportResult result =
            QCoro::waitFor(jobexport::importJobsFromFile(writeFile(dir, text), &store, kNow));
        QVERIFY2(result.ok(), qPrintable(result.error));
        QCOMPARE(result.jobs.size(), 2);
        QCOMPARE(result.jobs[0].title, QStringLiteral("Lonely parent (1)"));
        // The ids 50 and 51 mean nothing in this table and could later belong to unrelated jobs,
        // so they must not be kept.
        QCOMPARE(result.jobs[0].anotherAddTargetList, QStringLiteral("[]"));
        // An empty title is not made unique.
        QCOMPARE(result.jobs[1].title, QString());
        QCOMPARE(result.jobs[1].parentId, std::nullopt);
        // Absent dates become the import time in the job table's format.
        QCOMPARE(result.jobs[1].created, QStringLiteral("2025-03-04 10:20:30"));
        QCOMPARE(result.jobs[1].lastUpdated, QStringLiteral("2025-03-04 10:20:30"));
        // Unlike the other two dates, the last execution is not filled in: an imported job has not
        // run yet.
        QCOMPARE(result.jobs[1].lastExecution, std::nullopt);
    }

    // Each row pairs a file with a piece of the expected reason. Jobs are counted from 1 in the
    // messages, so "job 2" is the second element of the array.
    void refusedFilesStoreNothing_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("reason");
        QTest::newRow("not json") << QByteArray("[{") << "not JSON";
        QTest::newRow("object") << json("{'id':1}") << "not a JSON array";
        // The first job is fine, and it still must not be stored: one bad entry refuses the whole
        // file.
        QTest::newRow("array of numbers") << json("[{'id':1},2]") << "job 2: not a JSON object";
        QTest::newRow("id as text") << json("[{'id':'1'}]") << "\"id\" is not a whole number";
        QTest::newRow("fractional type") << json("[{'type':7.5}]") << "\"type\" is not a whole number";
        QTest::newRow("title as number") << json("[{'title':5}]") << "\"title\" is not a text";
        // A text with a leading dash could be taken for an option on a command line, so it is
        // refused where it would stand at the start of an argument.
        QTest::newRow("remote like an option") << json("[{'title':'a'},{'srcRemote':'--config=/tmp/x','srcPath':''}]")
                                               << "job 2: the source remote";
        QTest::newRow("destination remote like an option") << json("[{'dstRemote':'-vv'}]")
                                                           << "the destination remote";
        // With the local root as remote the path stands alone, so its dash would come first. The
        // same holds in the row below, where there is no remote.
        QTest::newRow("local path like an option") << json("[{'srcRemote':'/','srcPath':'-rf'}]")
                                                   << "the source path \"-rf\"";
        QTest::newRow("path without remote like an option") << json("[{'dstPath':'--delete-before'}]")
                                                            << "the destination path";
        // The child list is a JSON array kept inside a text, so it has to be parsed a second time;
        // each element must be a number.
        QTest::newRow("child list of texts") << json("[{'anotherAddTargetList':'[1,\\'a\\']'}]") << "child list";
        QTest::newRow("child list not json") << json("[{'anotherAddTargetList':'1,2'}]") << "child list";
        // An extra destination is shown only under its parent: without it, it would be stored
        // and never shown.
        QTest::newRow("child of a parent not in the file")
            << json("[{'id':5,'title':'Parent','isChildJob':'false'},"
                    "{'id':6,'title':'Orphan','isChildJob':'true','parentId':'99'}]")
            << "job 2: it is an extra destination of job \"99\", which is not in the file";
        QTest::newRow("child of a parent named by no id")
            << json("[{'id':7,'title':'Odd','isChildJob':'true','parentId':'five'}]")
            << "job 1: it is an extra destination of job \"five\"";
        // Job 2 is in the file but is a child itself, and a child cannot be a parent: there is
        // only one level.
        QTest::newRow("child of another child")
            << json("[{'id':1,'title':'Parent','isChildJob':'false'},{'id':2,'isChildJob':'true','parentId':'1'},"
                    "{'id':3,'isChildJob':'true','parentId':'2'}]")
            << "job 3: it is an extra destination of job \"2\"";
    }

    void refusedFilesStoreNothing()
    {
        QFETCH(QByteArray, text);
        QFETCH(QString, reason);
        QTemporaryDir dir;
        MemoryJobStore store;
        const JobImportResult result =
            QCoro::waitFor(jobexport::importJobsFromFile(writeFile(dir, text), &store, kNow));
        QVERIFY2(result.error.contains(reason), qPrintable(result.error));
        // Both the result and the store must be empty, which holds only if all checks are done
        // before the first insert.
        QVERIFY(result.jobs.isEmpty());
        QVERIFY(store.rows.isEmpty());
        QVERIFY(logged(QStringLiteral("Error importing jobs: ")));
    }

    // Every imported job is stored with its schedule off, as the scheduler itself reads the
    // stored document; a document that cannot be rewritten is refused with the reason, and
    // nothing of the file is stored.
    void importedSchedulesAreOffAsTheSchedulerReadsThem_data()
    {
        QTest::addColumn<QByteArray>("document");
        QTest::addColumn<bool>("refused");
        // Seventy arrays inside the object, each of them closed again, so the depth is the only
        // thing wrong with it.
        const QByteArray deep = "{\"enableScheduling\":true,\"x\":" + QByteArray(70, '[') + QByteArray(70, ']') + "}";
        // In a raw string the backslash stays, so the escape is part of the document. jsonString()
        // doubles that backslash and reading the file undoes it, so only the inner document is at
        // fault.
        QTest::newRow("lone high surrogate") << QByteArray(R"({"enableScheduling":true,"minutes":"\ud800"})") << true;
        QTest::newRow("lone low surrogate") << QByteArray(R"({"enableScheduling":true,"minutes":"\udc00x"})") << true;
        // Here the C++ escape puts a real tab byte into the document, which JSON does not allow
        // inside a string. The file around it stays valid, because jsonString() writes that byte
        // as an escape.
        QTest::newRow("raw tab in a text") << QByteArray("{\"enableScheduling\":true,\"maxAge\":\"1\td\"}") << true;
        QTest::newRow("raw control character") << QByteArray("{\"enableScheduling\":true,\"x\":\"\x01\"}") << true;
        QTest::newRow("number .5") << QByteArray(R"({"enableScheduling":true,"transfers":.5})") << true;
        QTest::newRow("number 1.") << QByteArray(R"({"enableScheduling":true,"transfers":1.})") << true;
        // jsonString() passes this byte on as it is, so the file itself is no longer valid UTF-8.
        // That is why the test also accepts a refusal of the whole file.
        QTest::newRow("bytes that are not UTF-8") << QByteArray("{\"enableScheduling\":true,\"x\":\"\xff\"}") << true;
        QTest::newRow("text after the object") << QByteArray(R"({"enableScheduling":true} {})") << true;
        QTest::newRow("nested too deep") << deep << true;
        QTest::newRow("not an object") << QByteArray(R"([{"enableScheduling":true}])") << true;
        QTest::newRow("scheduled") << QByteArray(R"({"enableScheduling":true,"minutes":"5","hours":""})") << false;
        // A switch of the wrong kind does not refuse the job; it is overwritten with false like
        // any other.
        QTest::newRow("switch of the wrong kind") << QByteArray(R"({"enableScheduling":"yes"})") << false;
        QTest::newRow("surrogate pair") << QByteArray(R"({"enableScheduling":true,"sourcePath":"\ud83d\ude00"})")
                                        << false;
        QTest::newRow("empty") << QByteArray() << false;
    }

    void importedSchedulesAreOffAsTheSchedulerReadsThem()
    {
        QFETCH(QByteArray, document);
        QFETCH(bool, refused);
        QTemporaryDir dir;
        MemoryJobStore store;
        const JobImportResult result =
            QCoro::waitFor(jobexport::importJobsFromFile(writeFile(dir, fileWithDocument(document)), &store, kNow));
        // Only the start of the message is compared, because the reason after it differs from row
        // to row.
        if (refused) {
            QVERIFY2(result.error.startsWith(QStringLiteral("job 1: its settings (\"configJson\") cannot be read: "))
                         || result.error.startsWith(QStringLiteral("the file is not JSON")),
                     qPrintable(result.error));
            QVERIFY(store.rows.isEmpty());
            return;
        }
        QVERIFY2(result.ok(), qPrintable(result.error));
        QCOMPARE(store.rows.size(), 1);
        // Takes the stored row through the same loading that the scheduler uses, so the test does
        // not depend on how the importer writes the switch.
        const Job stored = Job::fromMap(store.rows.first().toMap());
        const std::optional<TaskSchedule> schedule = TaskScheduler::loadSchedule(stored);
        // A document without a usable schedule is as good as one that is switched off: neither can
        // start the job.
        QVERIFY(!schedule || !schedule->enableScheduling);
        // The job list reads the switch with code of its own, so that reading has to agree as
        // well.
        QVERIFY(!jobmanagerlist::schedulingEnabled(stored.configJson.valueOr(QString())));
        if (!document.isEmpty()) {
            // The rest of the document stays as stored, in its order.
            QVERIFY2(stored.configJson.value().endsWith(QStringLiteral(",\"enableScheduling\":false}"))
                         || stored.configJson.value().startsWith(QStringLiteral("{\"enableScheduling\":false")),
                     qPrintable(stored.configJson.value()));
        }
    }

    // A file far larger than any job list is refused before it is read; reading and checking
    // a file leaves the event loop running.
    void largeFilesAndTheEventLoop()
    {
        QTemporaryDir dir;
        MemoryJobStore store;
        QByteArray large = fileWithDocument("{}");
        // Fills up with blanks to one byte over the limit. JSON allows blanks after the array, so
        // nothing but the size can be the reason for a refusal.
        large.append(QByteArray(jobexport::kMaxImportFileSize - large.size() + 1, ' '));
        const JobImportResult refused =
            QCoro::waitFor(jobexport::importJobsFromFile(writeFile(dir, large), &store, kNow));
        QVERIFY2(refused.error.contains(QStringLiteral("larger than 16 MiB")), qPrintable(refused.error));
        QVERIFY(store.rows.isEmpty());

        // Two bytes fewer make the file one byte smaller than the limit, and the same content must
        // now be accepted.
        large.chop(2);
        bool imported = false;
        bool turnedMeanwhile = false;
        // A zero timer fires on the next turn of the event loop. The flag becomes true only if
        // that turn comes before the import is over; a read that blocked the loop would leave it
        // false.
        QTimer::singleShot(0, [&] { turnedMeanwhile = !imported; });
        const JobImportResult result = QCoro::waitFor(jobexport::importJobsFromFile(writeFile(dir, large), &store, kNow));
        imported = true;
        QVERIFY2(result.ok(), qPrintable(result.error));
        QCOMPARE(store.rows.size(), 1);
        QVERIFY(turnedMeanwhile);
    }

    // The dash is harmless when a remote comes before it: "left" and "-notes" are joined into
    // left:-notes, which no longer starts with a dash.
    void optionLikeTextsInsideARemoteAreKept()
    {
        const auto jobs = jobexport::decode(
            json("[{'srcRemote':'left','srcPath':'-notes','dstRemote':'C:/','dstPath':'-x'}]"), kNow);
        QVERIFY(jobs);
        QCOMPARE(jobs->first().srcPath, QStringLiteral("-notes"));
    }

    // A failure while storing is not undone, unlike a refused file, which never stores anything.
    // The result therefore carries both the error and the jobs already in the table, so a caller
    // can tell how far it got.
    void failureWhileStoringKeepsWhatWasStored()
    {
        MemoryJobStore store;
        store.insertsBeforeFailure = 2;
        const JobImportResult result = QCoro::waitFor(jobexport::importJobs(
            {savedJob(1, QStringLiteral("A"), false), savedJob(2, QStringLiteral("B"), false),
             savedJob(3, QStringLiteral("C"), false)},
            &store));
        // The exception thrown by the store does not leave the importer; its text becomes the
        // error of the result.
        QCOMPARE(result.error, QStringLiteral("database is locked"));
        QCOMPARE(result.jobs.size(), 2);
        QCOMPARE(store.titles(), (QStringList{"A", "B"}));

        QTemporaryDir dir;
        // A file that cannot be opened is reported the same way, through the result and not by an
        // exception.
        const JobImportResult missing =
            QCoro::waitFor(jobexport::importJobsFromFile(dir.filePath(QStringLiteral("absent.json")), &store));
        QVERIFY(missing.error.startsWith(QStringLiteral("cannot read ")));
    }

    // An empty second column means that the name is refused. Folders in front of a name are cut
    // off, so "../../backup.json" cannot lead out of the temp folder, while ".." and "sub/" leave
    // no file name to write to.
    void exportNames_data()
    {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QString>("written");
        QTest::newRow("plain") << "backup.json" << "backup.json";
        QTest::newRow("path reduced to its name") << "../../backup.json" << "backup.json";
        QTest::newRow("absolute path reduced") << "/etc/backup.json" << "backup.json";
        QTest::newRow("backslash is part of a name here") << "a\\b.json" << "a\\b.json";
        QTest::newRow("parent folder") << ".." << "";
        QTest::newRow("folder only") << "sub/" << "";
    }

    void exportNames()
    {
        QFETCH(QString, fileName);
        QFETCH(QString, written);
        const QString path = jobexport::exportJobsToTempFile({savedJob(1, QStringLiteral("A"), false)}, fileName);
        // A refused name shows as an empty path together with a logged error, and there is then no
        // file to read.
        if (written.isEmpty()) {
            QCOMPARE(path, QString());
            QVERIFY(logged(QStringLiteral("Error exporting jobs: ")));
            return;
        }
        QCOMPARE(path, QDir(Global::tempFolder()).filePath(written));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The file holds exactly what encode gives for the same jobs, byte for byte.
        QCOMPARE(file.readAll(), jobexport::encode({savedJob(1, QStringLiteral("A"), false)}));
    }
};

NIMBARA_TEST_GUILESS_MAIN(TestJobExport)
#include "tst_jobexport.moc"
