// The dry run's reading of rclone's log and of a job's settings: the last statistics win, a
// log entry's object and message become one details text, an error entry or a piece that is
// not JSON is a failure; the dry run's own defaults for missing keys, limits only while
// switched on, values of the wrong kind refused; bisync's empty-folder flag only where the
// running rclone's bisync knows it.
#include "db/job.h"
#include "jobs/jobconfig.h"
#include "jobs/jobdryrun.h"
#include "jobs/joblimits.h"
#include "testmain.h"

#include <QTest>

// Lets the type be a test column and be fetched with QFETCH. The macro specialises a Qt template,
// so it has to stay outside the unnamed namespace below.
Q_DECLARE_METATYPE(DryRunResult)
Q_DECLARE_METATYPE(DryRunSetup)

namespace {

// Six neighbouring parameters have the same type, so swapped arguments compile without a word;
// keep to the order given here. The error flag and the message lists stay at their defaults for
// the caller to set.
DryRunResult counts(qint64 bytes, qint64 transfers, qint64 totalFiles, qint64 deletedDirs, qint64 deletes,
                    qint64 totalChecks, double elapsed)
{
    DryRunResult result;
    result.bytes = bytes;
    result.transfers = transfers;
    result.totalFiles = totalFiles;
    result.deletedDirs = deletedDirs;
    result.deletes = deletes;
    result.totalChecks = totalChecks;
    result.elapsedTime = elapsed;
    return result;
}

// The source is a named remote and the destination the local root, so one job covers both ways of
// building a path: the source is expected as "left:docs", the destination as "/srv/backup" alone.
Job jobWith(qint64 type, const QString& document)
{
    Job job;
    job.type = type;
    job.srcRemote = QStringLiteral("left");
    job.srcPath = QStringLiteral("docs");
    job.dstRemote = QStringLiteral("/");
    job.dstPath = QStringLiteral("/srv/backup");
    job.configJson = document;
    return job;
}

} // namespace

class TestJobDryRun : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void collectDryRunResult_data()
    {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<DryRunResult>("expected");

        // An empty reply is a result without counts and not a failure.
        QTest::newRow("empty reply") << "" << DryRunResult();

        // The 8 is totalFiles, which is read from totalTransfers in the statistics, while the 3 is
        // transfers.
        DryRunResult lastStats = counts(2048, 3, 8, 1, 2, 9, 1.5);
        lastStats.messages = {QStringLiteral("Skipped copy as --dry-run is set (size 1Ki)")};
        lastStats.logDetails = {QStringLiteral("a.txt:Skipped copy as --dry-run is set (size 1Ki)")};
        // Statistics replace each other and are not added up: bytes of 1 and then 2048 give 2048.
        // The last object has a level but no msg, so it adds counts and no message.
        QTest::newRow("the last stats win; level and stats in one object")
            << "{\"level\":\"notice\",\"msg\":\"Skipped copy as --dry-run is set (size 1Ki)\",\"object\":\"a.txt\"}\n"
               "{\"stats\":{\"bytes\":1,\"transfers\":1,\"totalTransfers\":1,\"elapsedTime\":0.2}}\n"
               "{\"level\":\"info\",\"stats\":{\"bytes\":2048,\"transfers\":3,\"totalTransfers\":8,\"deletedDirs\":1,"
               "\"deletes\":2,\"totalChecks\":9,\"elapsedTime\":1.5}}"
            << lastStats;

        // A details text is the object, a colon and the message. Without an object it starts with
        // the colon, and the colons inside the message stay as they are.
        DryRunResult noObject;
        noObject.messages = {QStringLiteral("There was nothing to transfer: see 12:00")};
        noObject.logDetails = {QStringLiteral(":There was nothing to transfer: see 12:00")};
        QTest::newRow("entry without object, message with colons")
            << "  {\"level\":\"notice\",\"msg\":\"There was nothing to transfer: see 12:00\"}  " << noObject;

        // An error entry sets the flag and is also kept as a message, so the reason is not lost.
        DryRunResult failed;
        failed.error = true;
        failed.messages = {QStringLiteral("Failed to create file system for \"nope:\": didn't find section")};
        failed.logDetails = {QStringLiteral(":Failed to create file system for \"nope:\": didn't find section")};
        QTest::newRow("an error entry")
            << "{\"level\":\"error\",\"msg\":\"Failed to create file system for \\\"nope:\\\": didn't find section\"}"
            << failed;

        // The broken piece sets the error flag without adding a message, and the statistics on the
        // next line are still taken over.
        DryRunResult broken = counts(5, 1, 1, 0, 0, 0, 0);
        broken.error = true;
        QTest::newRow("a piece that is not JSON; the rest is read")
            << "{\"level\":\"notice\" oops}\n{\"stats\":{\"bytes\":5,\"transfers\":1,\"totalTransfers\":1}}" << broken;

        DryRunResult silent;
        QTest::newRow("an entry without a message adds nothing")
            << "{\"level\":\"info\",\"object\":\"x\"}\n{\"source\":\"log\"}" << silent;
    }

    void collectDryRunResult()
    {
        QFETCH(QString, reply);
        QFETCH(DryRunResult, expected);
        const DryRunResult result = JobDryRun::collectDryRunResult(reply);
        // QCOMPARE leaves the function at the first difference, so comparing the parts first tells
        // which one is off. The last comparison covers the counts as well.
        QCOMPARE(result.error, expected.error);
        QCOMPARE(result.messages, expected.messages);
        QCOMPARE(result.logDetails, expected.logDetails);
        QCOMPARE(result, expected);
    }

    void prepareSyncSetup_data()
    {
        QTest::addColumn<qint64>("type");
        QTest::addColumn<QString>("document");
        QTest::addColumn<DryRunSetup>("expected");

        DryRunSetup defaults;
        defaults.srcFs = QStringLiteral("left:docs");
        defaults.dstFs = QStringLiteral("/srv/backup");
        DryRunSetup copy = defaults;
        copy.isCopy = true;
        // Type 9 is expected as a copy, 7 as neither copy nor bisync, and 8 further down as
        // bisync.
        QTest::newRow("no document: the dry run's own defaults") << qint64(9) << "" << copy;
        QTest::newRow("missing keys: the dry run's own defaults") << qint64(7) << "{\"source\":\"left\"}" << defaults;

        JobConfig config;
        config.transfers = 2;
        config.numEqualityCheckers = 3;
        config.multiThreadStreams = 0;
        config.retries = 5;
        config.resyncEnabled = true;
        config.checkSumEnabled = true;
        config.forceSync = true;
        config.maxSize = QStringLiteral("100");
        config.maxSizeEnabled = true;
        config.maxAge = QStringLiteral("2d");
        // maxAge has a text but is switched off, and maxDepth below is switched on but empty; both
        // limits must stay unset. Only maxSize has a text and its switch on, so it alone arrives
        // in the setup.
        config.maxAgeEnabled = false;
        config.maxDepth = QString();
        config.maxDepthEnabled = true;
        config.excludeRulesEnabled = {QStringLiteral("*.iso"), QStringLiteral("/.git/")};
        DryRunSetup bisync = defaults;
        bisync.isBisync = true;
        // The config above never sets this field, but JobConfig writes it as true by default, so
        // the document does carry it.
        bisync.createEmptyDir = true;
        bisync.transfers = 2;
        bisync.checkers = 3;
        bisync.multiThreadStreams = 0;
        bisync.retries = 5;
        bisync.resync = true;
        bisync.checkSum = true;
        bisync.forceSync = true;
        bisync.maxSize = QStringLiteral("100");
        // The setup takes its rules from excludeRulesEnabled; excludeRules is left empty here.
        bisync.excludeRules = config.excludeRulesEnabled;
        QTest::newRow("a whole document; limits only while on and given") << qint64(8) << config.toJson() << bisync;
    }

    void prepareSyncSetup()
    {
        QFETCH(qint64, type);
        QFETCH(QString, document);
        QFETCH(DryRunSetup, expected);
        const std::optional<DryRunSetup> setup = JobDryRun::prepareSyncSetup(jobWith(type, document));
        // Has to come before the comparisons, which dereference the optional.
        QVERIFY(setup);
        QCOMPARE(setup->maxAge, expected.maxAge);
        QCOMPARE(setup->maxDepth, expected.maxDepth);
        QCOMPARE(setup->maxSize, expected.maxSize);
        QCOMPARE(*setup, expected);
    }

    // A value of the wrong kind refuses the whole document here, whereas JobConfig::fromJson puts
    // the default in its place. The second column is a piece of the message, mostly the name of
    // the key at fault.
    void unusableDocumentsAreRefused_data()
    {
        QTest::addColumn<QString>("document");
        QTest::addColumn<QString>("named");
        QTest::newRow("not JSON") << "{\"transfers\":" << "cannot be read";
        QTest::newRow("a count as text") << "{\"numEqualityCheckers\":\"8\"}" << "numEqualityCheckers";
        QTest::newRow("a fractional count") << "{\"retries\":1.5}" << "retries";
        QTest::newRow("a rule that is no text") << "{\"excludeRulesEnabled\":[\"*.iso\",3]}" << "excludeRulesEnabled";
        QTest::newRow("a limit that is no text") << "{\"maxSize\":100,\"maxSizeEnabled\":true}" << "maxSize";
    }

    void unusableDocumentsAreRefused()
    {
        QFETCH(QString, document);
        QFETCH(QString, named);
        QString error;
        QVERIFY(!JobDryRun::prepareSyncSetup(jobWith(7, document), &error));
        QVERIFY2(error.contains(named), qPrintable(error));
    }

    // The second argument of commandOptions says whether the running rclone's bisync knows the
    // flag for empty folders. The steps share one setup and change it as they go, so their order
    // matters.
    void commandOptions()
    {
        DryRunSetup setup;
        setup.isBisync = true;
        setup.createEmptyDir = true;
        setup.maxDepth = QStringLiteral("3");
        setup.maxSize = QStringLiteral("2.5");
        std::optional<SyncOptions> options = JobDryRun::commandOptions(setup, false);
        QVERIFY(options);
        QVERIFY(!options->createEmptySrcDirs);  // this rclone's bisync lacks the flag
        // The depth is turned from text into a number, while the size stays as it was typed.
        QCOMPARE(options->maxDepth, std::optional<int>(3));
        QCOMPARE(options->maxSize, std::optional<QString>(QStringLiteral("2.5")));
        QCOMPARE(options->retries, 1);
        QVERIFY(JobDryRun::commandOptions(setup, true)->createEmptySrcDirs);
        // Outside bisync the flag is passed on even with false as the second argument, which
        // concerns bisync alone.
        setup.isBisync = false;
        QVERIFY(JobDryRun::commandOptions(setup, false)->createEmptySrcDirs);

        // A size rclone would refuse: the dry run stops before sending anything, and says why.
        setup.maxSize = QStringLiteral("abc");
        QString error;
        QVERIFY(!JobDryRun::commandOptions(setup, false, &error));
        QCOMPARE(error, joblimits::sizeRefusal(QStringLiteral("abc")));

        // The bad size has to go first, or it could be what refuses the setup and the depth would
        // not be tested.
        setup.maxSize.reset();
        setup.maxDepth = QStringLiteral("deep");
        QVERIFY(!JobDryRun::commandOptions(setup, false, &error));
        // The same string held the refusal of the size a moment ago, so this also shows that the
        // new reason replaces it.
        QVERIFY(error.contains(QStringLiteral("deep")));
    }

    // The flag counts as known from 1.64 on. With 2.0 the minor number 0 is below 64, so the major
    // number must be compared first. Suffixes such as -DEV or -beta.8123 do not disturb the
    // reading, and a version that cannot be read counts as not knowing the flag.
    void bisyncKnowsCreateEmptySrcDirs_data()
    {
        QTest::addColumn<QString>("version");
        QTest::addColumn<bool>("knows");
        QTest::newRow("Debian's") << "v1.60.1-DEV" << false;
        QTest::newRow("1.63") << "v1.63.1" << false;
        QTest::newRow("1.64") << "v1.64.0" << true;
        QTest::newRow("1.68 beta") << "v1.68.0-beta.8123" << true;
        QTest::newRow("2.0") << "v2.0.0" << true;
        QTest::newRow("unknown") << "N/A" << false;
        QTest::newRow("empty") << "" << false;
    }

    void bisyncKnowsCreateEmptySrcDirs()
    {
        QFETCH(QString, version);
        QFETCH(bool, knows);
        QCOMPARE(JobDryRun::bisyncKnowsCreateEmptySrcDirs(version), knows);
    }
};

NIMBARA_TEST_GUILESS_MAIN(TestJobDryRun)
#include "tst_jobdryrun.moc"
