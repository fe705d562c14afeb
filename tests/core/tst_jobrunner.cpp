// The job runner against the real rclone and a real database file: the request of each job
// kind, the history row from "running" to its end, the job's last execution, failed runs,
// runs refused before anything is sent (a size rclone does not take, a place guard whose
// reply does not end), the short bisync's error collection, the completion notice and the
// Run action.
#include "awaittask.h"
#include "commandlines.h"
#include "rcloneconnection.h"
#include "rcloneserver.h"
#include "stubhttpserver.h"
#include "temppreferences.h"

#include "context/corecontext.h"
#include "db/database.h"
#include "db/dbjobgroupinfo.h"
#include "db/history.h"
#include "db/job.h"
#include "db/mount.h"
#include "jobs/alertnotifier.h"
#include "jobs/jobgroupmanager.h"
#include "jobs/joblimits.h"
#include "jobs/jobrunner.h"
#include "jobs/jobstatusnotifier.h"
#include "l10n/applocalizations.h"
#include "jobs/corestatsnotifier.h"
#include "rclone/api.h"
#include "rclone/apicalllognotifier.h"
#include "connections/connectioncontroller.h"
#include "settings/settingscontroller.h"
#include "testmain.h"

#include <QDir>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <any>
#include <memory>

#include <signal.h>

namespace {

// Records what the runner tells the views.
struct RecordingViews {
    // Both lists grow only through the two lambdas set up below; tests count their entries, so a
    // notice sent twice would show as a size of 2.
    QList<SyncCompletedNotice> notices;
    QList<QPair<ViewHandle, QString>> snackBars;

    // The lambdas hold a bare `this` and the connections have no receiver object, so they last as
    // long as the runner. The struct must therefore stay at one address and outlive the runner,
    // which it does as a member of the test class, whose cleanup() destroys the core first.
    void connectTo(JobRunner& runner)
    {
        QObject::connect(&runner, &JobRunner::syncCompleted, [this](const SyncCompletedNotice& notice) {
            notices.append(notice);
        });
        QObject::connect(&runner, &JobRunner::snackBarRequested, [this](const ViewHandle& context, const QString& message) {
            snackBars.append({context, message});
        });
    }
};

// Every job gets the title "Nightly", which the overlap, notice and snack bar tests compare
// literally. The id stays unset here: storedJob() fills it from the database, and the one-time run
// sets it to -1 itself.
Job newJob(qint64 type, const QString& srcRemote, const QString& srcPath, const QString& dstRemote,
           const QString& dstPath, const QString& configJson)
{
    Job job;
    job.title = QStringLiteral("Nightly");
    job.type = type;
    job.srcRemote = srcRemote;
    job.srcPath = srcPath;
    job.dstRemote = dstRemote;
    job.dstPath = dstPath;
    job.configJson = configJson;
    // Both fields are text, not typed values: the flag is the word "false" and the target list an
    // empty JSON array.
    job.isChildJob = QStringLiteral("false");
    job.anotherAddTargetList = QStringLiteral("[]");
    return job;
}

// Takes a copy on purpose: the caller gets back a job carrying the id the insert yielded, and that
// id is what the history queries are made with.
Job storedJob(Job job)
{
    job.id = awaitTask(Job::insert(job));
    return job;
}

// The runs of a job once none is "running" any more (at least `count` of them).
QList<History> finishedRuns(qint64 jobId, int count = 1)
{
    // Polls up to 300 times with 50 ms between reads, so about 15 seconds plus the time of the
    // queries. On a timeout it returns whatever it read last, possibly nothing or a run still
    // "running", so callers check the size or the status themselves.
    QList<History> runs;
    auto finished = [&] {
        runs = awaitTask(History::getHistoryOfJob(jobId));
        // The count is tested before the states because an empty list has no "running" entry:
        // without this line a history not yet written would pass as finished.
        if (runs.size() < count)
            return false;
        for (const History& run : runs) {
            if (run.status.value() == QLatin1String("running"))
                return false;
        }
        return true;
    };
    for (int i = 0; i < 300 && !finished(); ++i)
        QTest::qWait(50);
    return runs;
}

// Waits until the groups of the jobs started are stored: the monitor stores them after the
// end, and nothing may write once the test's database is gone.
void waitForStoredGroups(const CoreContext& core)
{
    // The number in memory is read once and is the target for the stored one. The two can only
    // match because each test starts with a new database folder and loads no stored groups. Call
    // it when no run can add a group any more. A timeout fails the test but returns only from this
    // helper, so the caller goes on.
    const qsizetype expected = core.jobGroups().jobGroupInfosNoWait().size();
    QTRY_COMPARE_WITH_TIMEOUT(awaitTask(DbJobGroupInfo::getAll()).size(), expected, 10000);
}

// Counts both the jobs being watched and those waiting to be watched; looking at the active ones
// alone would report idle while a queued job has yet to be followed.
bool monitorIdle(const CoreContext& core)
{
    const JobStatusNotifier& monitor = core.jobStatus();
    return monitor.activeCount() == 0 && monitor.queuedCount() == 0;
}

} // namespace

// Fixture of the job runner tests. init() and cleanup() run around every data row, so each row has
// its own preferences, database folder and core context, while the shared rclone process is
// started once and serves the whole class. Tests that need a throttled, killed, silent or scripted
// server redirect the API to their own connection; init() points it back at the shared one before
// the next row.
class TestJobRunner : public QObject {
    Q_OBJECT
private:
    // The three owners are declared in the order they are built: the core depends on the folder
    // and the preferences, so it is created last and dropped first.
    std::unique_ptr<TempPreferences> m_prefs;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<CoreContext> m_core;
    RecordingViews m_views;
    // The view the runs are started for; its handle counts as shown throughout, so no test depends
    // on a window.
    const ViewHandle m_view = ViewHandle::alwaysShown();

    // This and the next two accessors return references into the current core context, so they are
    // valid only between init() and cleanup() and must not be kept across rows.
    JobRunner& runner() const { return m_core->jobRunner(); }
    const AlertState& alert() const { return m_core->alerts().state(); }
    const QList<APICallLog>& callLog() const { return m_core->callLog().state(); }

private Q_SLOTS:
    void initTestCase()
    {
        QString error;
        // If rclone cannot be started here, Qt Test skips the test functions instead of letting
        // each of them run into its own timeout.
        QVERIFY2(RcloneServer::shared().start(&error), qPrintable(error));
    }

    void init()
    {
        m_prefs = std::make_unique<TempPreferences>();
        m_dir = std::make_unique<QTemporaryDir>();
        // The folder setting has to be written after the temporary preferences exist and before
        // the core context is built; in another order the setting would miss either the store or
        // the context that reads it.
        Preferences::store().setValue(Database::folderSettingKey(), m_dir->path());
        // Without stored groups the groups in memory are just those of this row, which lets tests
        // use first() and size(). Notices are watched through the runner's signal, so the session
        // bus is left out.
        m_core = std::make_unique<CoreContext>(
            CoreContext::Options{.loadStoredJobGroups = false, .sessionBusNotifications = false});
        // Repeated for every row, so a test that redirected the API and failed before restoring it
        // does not pass its connection on.
        selectSharedRclone();
        // The completion notice depends on this setting; it is switched on here and
        // completionNotice() overrides it for its own rows.
        m_core->settings().updateShowSyncCompletionNotification(true);
        m_core->settings().updateShowSyncJobs(true);
        // Assigning a fresh value empties the lists of the previous row while the object keeps its
        // address; the connections then go to the runner of the new core.
        m_views = RecordingViews();
        m_views.connectTo(runner());
    }

    void cleanup()
    {
        // The order matters: first the monitor must have nothing left to follow, then its groups
        // must have reached the database, and only then may the core go, followed by the folder
        // that holds its database and the preferences.
        QTRY_VERIFY_WITH_TIMEOUT(monitorIdle(*m_core), 15000);
        waitForStoredGroups(*m_core);
        // Runs after every row, once its jobs have ended, so a password logged late in a run is
        // looked for as well.
        checkNoPasswordLogged();
        m_core.reset();
        m_dir.reset();
        m_prefs.reset();
    }

    // --- What a job's configuration sends ---------------------------------------------------

    void syncOptions_data()
    {
        // The expected options are flattened to one string of nine comma-separated fields, in the
        // order noted beside the column. A limit that is not set reads "-", and the exclude rules
        // come last, joined with "|", so no rules leaves a trailing comma.
        QTest::addColumn<QString>("config");
        QTest::addColumn<bool>("usable");
        QTest::addColumn<QString>("expected");  // transfers,checkers,retries,streams,emptyDirs,age,depth,size,rules

        // An empty text is a valid configuration and gives the defaults: 4 transfers, 8 checkers,
        // 3 retries, 0 streams and no empty folders. The next row gets the same from an object
        // that lacks these keys.
        QTest::newRow("no configuration") << "" << true << "4,8,3,0,0,-,-,-,";
        QTest::newRow("keys missing take the runner's defaults") << "{\"checkSumEnabled\":true}" << true
                                                                 << "4,8,3,0,0,-,-,-,";
        QTest::newRow("values given")
            << "{\"transfers\":2,\"numEqualityCheckers\":3,\"retries\":1,\"multiThreadStreams\":4,"
               "\"createEmptyDir\":true,\"excludeRulesEnabled\":[\"*.tmp\",\"/cache/**\"]}"
            << true << "2,3,1,4,1,-,-,-,*.tmp|/cache/**";
        // Each limit has a value and a switch. Here the age "2d" is switched off and reads "-",
        // while the depth "3" and the size "10", both stored as text, are on and arrive as 3 and
        // 10.
        QTest::newRow("limits only while switched on")
            << "{\"maxAge\":\"2d\",\"maxAgeEnabled\":false,\"maxSize\":\"10\",\"maxSizeEnabled\":true,"
               "\"maxDepth\":\"3\",\"maxDepthEnabled\":true}"
            << true << "4,8,3,0,0,-,3,10,";
        // A limit is validated only while its switch is on: the same text "deep" refuses the
        // configuration here and is ignored in the next row.
        QTest::newRow("a depth that is no number is unusable while switched on")
            << "{\"maxDepth\":\"deep\",\"maxDepthEnabled\":true}" << false << "";
        QTest::newRow("a depth that is no number does not matter while switched off")
            << "{\"maxDepth\":\"deep\",\"maxDepthEnabled\":false}" << true << "4,8,3,0,0,-,-,-,";
        // Broken JSON, a top-level array, a string where a list belongs and a fractional count
        // refuse the whole configuration. None of them falls back to defaults, and 2.5 transfers
        // are not cut to 2.
        QTest::newRow("not JSON") << "{\"transfers\":" << false << "";
        QTest::newRow("not an object") << "[1,2]" << false << "";
        QTest::newRow("a rule list of the wrong kind") << "{\"excludeRulesEnabled\":\"*.tmp\"}" << false << "";
        QTest::newRow("a fractional count") << "{\"transfers\":2.5}" << false << "";
        QTest::newRow("a fractional size, its blanks dropped")
            << "{\"maxSize\":\" 1.5 \",\"maxSizeEnabled\":true}" << true << "4,8,3,0,0,-,-,1.5,";
        QTest::newRow("a pattern for a size is unusable while switched on")
            << "{\"maxSize\":\"*.tmp\",\"maxSizeEnabled\":true}" << false << "";
        // The size is a bare number to which "M" is added when it is sent, so "2G" would become
        // "2GM"; it is refused rather than converted.
        QTest::newRow("a size with its own unit is unusable: the unit is megabytes")
            << "{\"maxSize\":\"2G\",\"maxSizeEnabled\":true}" << false << "";
        QTest::newRow("no size is unusable while switched on") << "{\"maxSize\":\"\",\"maxSizeEnabled\":true}"
                                                               << false << "";
        QTest::newRow("a pattern for a size does not matter while switched off")
            << "{\"maxSize\":\"*.tmp\",\"maxSizeEnabled\":false}" << true << "4,8,3,0,0,-,-,-,";
    }

    void syncOptions()
    {
        QFETCH(QString, config);
        QFETCH(bool, usable);
        QFETCH(QString, expected);
        QString error;
        // An empty optional means the configuration is unusable, and then the error text must say
        // something. The early return below also keeps the optional from being read while it is
        // empty.
        const std::optional<SyncOptions> options = JobRunner::syncOptionsFromConfig(config, &error);
        QCOMPARE(options.has_value(), usable);
        if (!usable) {
            QVERIFY(!error.isEmpty());
            return;
        }
        // Builds the same nine fields as the expected column, so a difference shows all of them at
        // once. A missing rule list and an empty one give the same empty last field and cannot be
        // told apart here.
        const QString actual = QStringList{QString::number(options->transfers),
                                           QString::number(options->checkers),
                                           QString::number(options->retries),
                                           QString::number(options->multiThreadStreams),
                                           options->createEmptySrcDirs ? QStringLiteral("1") : QStringLiteral("0"),
                                           options->maxAge.value_or(QStringLiteral("-")),
                                           options->maxDepth ? QString::number(*options->maxDepth) : QStringLiteral("-"),
                                           options->maxSize.value_or(QStringLiteral("-")),
                                           options->excludeRule.value_or(QStringList()).join(u'|')}
                                   .join(u',');
        QCOMPARE(actual, expected);
    }

    void collectRunResult_data()
    {
        // The input is a run's output as one text; the result is a flag plus the messages of its
        // error lines, without their level or time stamp.
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("error");
        QTest::addColumn<QStringList>("details");

        QTest::newRow("empty") << "" << false << QStringList();
        // A line below the level of an error neither sets the flag nor adds a detail, so a warning
        // alone leaves the run without errors.
        QTest::newRow("notices only") << "{\"level\":\"warning\",\"msg\":\"bisync is EXPERIMENTAL\"}\n"
                                      << false << QStringList();
        // Only the two "error" records are collected, in the order they appear; the braces inside
        // the second message must not disturb where a record ends.
        QTest::newRow("error lines in order")
            << "{\"level\":\"notice\",\"msg\":\"a\"}\n{\"level\":\"error\",\"msg\":\"first\"}\n"
               "{\"level\":\"error\",\"msg\":\"second {x}\"}\n"
            << true << QStringList{"first", "second {x}"};
        // As a job's output keeps it: rclone's text log, a message that goes on over lines.
        QTest::newRow("text log")
            << "2025/03/06 01:00:00 NOTICE: bisync is EXPERIMENTAL\n"
               "2025/03/06 01:00:00 ERROR : Bisync critical error: no listing\nTip: run with --resync\n"
               "2025/03/06 01:00:00.123456 INFO  : a.txt: Copied (new)\n"
               "2025/03/06 01:00:01 ERROR : b.txt: Failed to copy: 403 Forbidden\n"
            << true << QStringList{"Bisync critical error: no listing\nTip: run with --resync", "b.txt: Failed to copy: 403 Forbidden"};
        // Whatever was collected before the unreadable record counts: "kept" stays and the flag is
        // set, while "lost" behind it is no longer reached.
        QTest::newRow("a broken piece ends the scan")
            << "{\"level\":\"error\",\"msg\":\"kept\"}\n{\"level\":}\n{\"level\":\"error\",\"msg\":\"lost\"}"
            << true << QStringList{"kept"};
    }

    void collectRunResult()
    {
        QFETCH(QString, text);
        QFETCH(bool, error);
        QFETCH(QStringList, details);
        const JobRunner::RunResult result = JobRunner::collectRunResult(text);
        QCOMPARE(result.error, error);
        QCOMPARE(result.details, details);
    }

    // --- Runs on rclone --------------------------------------------------------------------

    void notStarted_data()
    {
        // The alert column separates two kinds of refusal: a type the runner does not run is
        // passed over silently, while an unusable configuration is shown to the user.
        QTest::addColumn<qint64>("type");
        QTest::addColumn<QString>("config");
        QTest::addColumn<bool>("alert");

        QTest::newRow("another kind") << qint64(5) << "" << false;
        QTest::newRow("a configuration that is no JSON object") << JobRunner::kTypeSync << "{oops" << true;
    }

    void notStarted()
    {
        QFETCH(qint64, type);
        QFETCH(QString, config);
        QFETCH(bool, alert);
        // No job at all is refused as well, by returning false.
        QVERIFY(!runner().runJob(std::nullopt, m_view));
        const Job job = storedJob(newJob(type, "left", "src", "right", "dst", config));
        QVERIFY(!runner().runJob(job, m_view));
        // The fetched column is a local variable named like the member function, so the function
        // is reached through `this`.
        QCOMPARE(this->alert().visible, alert);
        // Gives a request or a history write that was started in the background time to appear;
        // without the pause the two checks for emptiness could pass simply by being too early.
        QTest::qWait(200);
        QVERIFY(callLog().isEmpty());
        QVERIFY(awaitTask(History::getHistoryOfJob(job.id.value())).isEmpty());
    }

    void runsEachKind_data()
    {
        // Each row states what must be at the destination afterwards as well as the totals of the
        // history row. The source holds files of 1000 and 3000 bytes, so 2 files and 4000 bytes
        // are copied, unless the kind moves more.
        QTest::addColumn<qint64>("type");
        QTest::addColumn<QString>("config");
        QTest::addColumn<bool>("scheduled");
        QTest::addColumn<bool>("localDestination");
        QTest::addColumn<bool>("emptyFolderCopied");
        QTest::addColumn<bool>("extraKept");
        QTest::addColumn<qint64>("files");
        QTest::addColumn<qint64>("bytes");

        // The setting is off here and the empty folder is expected all the same. A copy also
        // leaves alone what only the destination has.
        QTest::newRow("copy creates empty folders whatever the setting")
            << JobRunner::kTypeCopy << "{\"createEmptyDir\":false}" << false << false << true << true << qint64(2)
            << qint64(4000);
        // A sync makes the destination match the source, so the extra file there is expected to be
        // gone.
        QTest::newRow("sync, scheduled, into a local folder")
            << JobRunner::kTypeSync << "{\"createEmptyDir\":true}" << true << true << true << false << qint64(2)
            << qint64(4000);
        QTest::newRow("sync without empty folders")
            << JobRunner::kTypeSync << "{}" << false << false << false << false << qint64(2) << qint64(4000);
        // A resync also brings the destination's own file to the source.
        QTest::newRow("bisync with resync")
            << JobRunner::kTypeBisync << "{\"resyncEnabled\":true,\"createEmptyDir\":false}" << false << false << false
            << true << qint64(3) << qint64(4009);
    }

    void runsEachKind()
    {
        QFETCH(qint64, type);
        QFETCH(QString, config);
        QFETCH(bool, scheduled);
        QFETCH(bool, localDestination);
        QFETCH(bool, emptyFolderCopied);
        QFETCH(bool, extraKept);
        QFETCH(qint64, files);
        QFETCH(qint64, bytes);
        auto& rclone = RcloneServer::shared();
        // Three things to tell the kinds apart: files at two levels, an empty folder, and a file
        // that exists only at the destination.
        rclone.writeFile("left", "src/a.txt", QByteArray(1000, 'a'));
        rclone.writeFile("left", "src/sub/b.txt", QByteArray(3000, 'b'));
        QVERIFY(QDir().mkpath(rclone.folder("left") + "/src/empty"));
        rclone.writeFile("right", "dst/extra.txt", "only here");

        // For a local destination the remote is "/" and the path is the absolute path of the same
        // folder that "right" serves, so the checks after the run need no second variant.
        const QString dstRemote = localDestination ? QStringLiteral("/") : QStringLiteral("right");
        const QString dstPath = localDestination ? rclone.folder("right") + "/dst" : QStringLiteral("dst");
        const Job job = storedJob(newJob(type, "left", "src", dstRemote, dstPath, config));
        // The first of the two run options marks the run as scheduled; it comes back as execution
        // type 1 in the history, and as 0 for a run started by hand.
        QVERIFY(runner().runJob(job, m_view, {scheduled, false}));

        const QList<History> runs = finishedRuns(job.id.value());
        QCOMPARE(runs.size(), 1);
        const History& run = runs.first();
        QCOMPARE(run.status.value(), QStringLiteral("completed"));
        QCOMPARE(run.executionType.value(), qint64(scheduled ? 1 : 0));
        QCOMPARE(run.numFiles.value(), files);
        QCOMPARE(run.numBytes.value(), bytes);
        QVERIFY(run.startTime.value().contains(u'T'));
        // The last execution is written right after the history row.
        QTRY_VERIFY_WITH_TIMEOUT(!awaitTask(Job::get(job.id.value())).lastExecution.value().isEmpty(), 5000);

        QCOMPARE(rclone.readFile("right", "dst/a.txt"), QByteArray(1000, 'a'));
        QCOMPARE(rclone.readFile("right", "dst/sub/b.txt"), QByteArray(3000, 'b'));
        QCOMPARE(QFileInfo(rclone.folder("right") + "/dst/empty").isDir(), emptyFolderCopied);
        QCOMPARE(rclone.exists("right", "dst/extra.txt"), extraKept);
        if (localDestination) {
            // The finished folder is published for the explorer views after the end.
            const QString published = "/:" + dstPath;
            // The state may hold other items besides this one, so the lambda looks for the path
            // anywhere in it instead of checking the first item.
            auto isPublished = [this, &published] {
                const QList<JobStatusItem> items = m_core->jobStatus().state();
                return std::any_of(items.begin(), items.end(),
                                   [&published](const JobStatusItem& item) { return item.path == published; });
            };
            QTRY_VERIFY_WITH_TIMEOUT(isPublished(), 3000);
        }
        if (type == JobRunner::kTypeBisync) {
            // A bisync that ended within seconds runs once more through the command interface
            // (one more call-log entry); without errors the run stays completed.
            QTRY_VERIFY_WITH_TIMEOUT(callLog().size() >= 2, 20000);
            // Read again after the second pass, to show that collecting errors neither changed the
            // stored status nor, as checked next, raised an alert.
            QCOMPARE(finishedRuns(job.id.value()).first().status.value(), QStringLiteral("completed"));
            QVERIFY(!alert().visible);
        }
    }

    void missingSourceFails()
    {
        // The folder "absent" is never created, yet runJob() returns true: the run is accepted and
        // fails later, so the failure has to be looked for in the history.
        const Job job = storedJob(newJob(JobRunner::kTypeSync, "left", "absent", "right", "dst", "{}"));
        QVERIFY(runner().runJob(job, m_view));
        const QList<History> runs = finishedRuns(job.id.value());
        QCOMPARE(runs.size(), 1);
        QCOMPARE(runs.first().status.value(), QStringLiteral("error"));
        // The prefix alone is 16 characters long, so a length above 20 requires some actual reason
        // after it.
        QVERIFY2(runs.first().failureDetails.value().startsWith("Failure detail: ")
                     && runs.first().failureDetails.value().size() > 20,
                 qPrintable(runs.first().failureDetails.value()));
        // The last execution is written right after the history row.
        QTRY_VERIFY_WITH_TIMEOUT(!awaitTask(Job::get(job.id.value())).lastExecution.value().isEmpty(), 5000);
    }

    // rclone killed while a saved copy runs: the run ends as "error" in its history and its
    // job group, with the reason that rclone stopped, and keeps what rclone reported before it
    // died (bytes and elapsed time), whether nothing answers afterwards or another rclone (as
    // after a restart) answers that it does not know the job; the completion notice says so.
    void killedRcloneEndsTheRunFailed_data()
    {
        QTest::addColumn<bool>("anotherRcloneAnswers");
        QTest::newRow("nothing answers") << false;
        QTest::newRow("another rclone answers") << true;
    }

    void killedRcloneEndsTheRunFailed()
    {
        QFETCH(bool, anotherRcloneAnswers);
        // At the limit of 1 MiB per second set below, 16 MiB take about 16 seconds, so a kill
        // after the first 2 MiB falls well inside the copy.
        constexpr qint64 kSize = 16 * 1024 * 1024;
        // A process of its own, since this one is killed and the shared one must go on serving the
        // other tests.
        RcloneServer own;
        QString error;
        QVERIFY2(own.start(&error), qPrintable(error));
        own.writeFile("left", "big/data.bin", QByteArray(kSize, 'd'));
        // The limit has to be set before the job is started, otherwise the file could be copied
        // before there is anything to interrupt.
        own.call(QStringLiteral("core/bwlimit"), {{QStringLiteral("rate"), QStringLiteral("1M")}});
        const ConnectionInfoPtr connection = connectionTo(own);
        // The lambda keeps its own shared pointer to the connection, so the source stays valid
        // after this function has ended.
        API::setConnectionSource([connection] { return connection; });

        const Job job = storedJob(newJob(JobRunner::kTypeCopy, "left", "big", "right", "big", "{}"));
        QVERIFY(runner().runJob(job, m_view));
        // Killed once the app has seen some megabytes of the copy.
        const auto bytesSeen = [this]() -> qint64 {
            // The progress is read from the app's own group, not from rclone: what matters is what
            // the app had learned by the time rclone died. No group yet counts as 0 bytes.
            const QList<JobGroupInfoPtr> groups = m_core->jobGroups().jobGroupInfosNoWait();
            return groups.isEmpty() ? 0 : groups.first()->bytes();
        };
        QTRY_VERIFY_WITH_TIMEOUT(bytesSeen() >= 2 * 1024 * 1024, 20000);
        // SIGKILL cannot be caught, so rclone gets no chance to finish the transfer or report an
        // end.
        QVERIFY(::kill(pid_t(own.pid()), SIGKILL) == 0);
        // Taken after the kill, with no event processing in between. Progress may still reach the
        // app later, so this is a lower bound for the recorded bytes and not their exact value.
        const qint64 seen = bytesSeen();
        RcloneServer other;
        if (anotherRcloneAnswers) {
            QVERIFY2(other.start(&error), qPrintable(error));
            const ConnectionInfoPtr restarted = connectionTo(other);
            // From here the app's questions about the job reach a process that never started it,
            // the situation after a restart of rclone.
            API::setConnectionSource([restarted] { return restarted; });
        }

        const QList<History> runs = finishedRuns(job.id.value());
        QCOMPARE(runs.size(), 1);
        const History& run = runs.first();
        QCOMPARE(run.status.value(), QStringLiteral("error"));
        QVERIFY2(run.failureDetails.value().contains(AppLocalizations::of().rcloneStoppedDuringJob()),
                 qPrintable(run.failureDetails.value()));
        // What rclone reported before it died: at least the bytes seen, not the totals.
        QVERIFY2(run.numBytes.value() >= seen && run.numBytes.value() < kSize,
                 qPrintable(QStringLiteral("%1 recorded, %2 seen").arg(run.numBytes.value()).arg(seen)));
        QVERIFY2(run.elapsedTime.value() > 0, qPrintable(QString::number(run.elapsedTime.value())));
        // The only file was cut off in the middle, so no file counts as transferred although bytes
        // do.
        QCOMPARE(run.numFiles.value(), qint64(0));
        const QList<JobGroupInfoPtr> groups = m_core->jobGroups().jobGroupInfosNoWait();
        QCOMPARE(groups.size(), 1);
        QVERIFY(groups.first()->finished() && groups.first()->jobFailed());
        // The group keeps the full 16 MiB as its total, while its transferred bytes must agree
        // with the history row.
        QCOMPARE(groups.first()->totalBytes(), kSize);
        QCOMPARE(groups.first()->bytes(), run.numBytes.value());
        QTRY_COMPARE_WITH_TIMEOUT(m_views.notices.size(), 1, 5000);
        QVERIFY(m_views.notices.first().statusLine.endsWith(QStringLiteral("Error")));
        own.stop();
        other.stop();
    }

    // A scheduled run whose start fails (nothing answers) is in the history as "error" with
    // the reason; a run started by the user, who is shown the failure, leaves none.
    void failedStartOfAScheduledRunIsRecorded()
    {
        // Listening without a port number lets the system pick a free one. The port is read while
        // the server is still open and is then closed, so connecting to it finds nobody.
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        const ConnectionInfoPtr nobody = connectionTo(QStringLiteral("http://127.0.0.1:%1").arg(closed.serverPort()));
        closed.close();
        API::setConnectionSource([nobody] { return nobody; });

        const Job scheduled = storedJob(newJob(JobRunner::kTypeSync, "left", "src", "right", "dst", "{}"));
        // Accepted with true although nothing answers: the start fails only after the call has
        // returned, which is why the history is polled next.
        QVERIFY(runner().runJob(scheduled, m_view, {true, false}));
        QTRY_COMPARE_WITH_TIMEOUT(awaitTask(History::getHistoryOfJob(scheduled.id.value())).size(), 1, 15000);
        const History run = awaitTask(History::getHistoryOfJob(scheduled.id.value())).first();
        QCOMPARE(run.status.value(), QStringLiteral("error"));
        QCOMPARE(run.executionType.value(), qint64(1));
        // The prefix is 30 characters long, so more than 32 means that a reason follows it.
        QVERIFY2(run.failureDetails.value().startsWith(QStringLiteral("The job could not be started: "))
                     && run.failureDetails.value().size() > 32,
                 qPrintable(run.failureDetails.value()));
        // A start that failed must give up its claim on the places, or later runs of this job
        // would be taken for overlapping ones.
        QVERIFY(!runner().runningOverlap(scheduled));

        const Job manual = storedJob(newJob(JobRunner::kTypeSync, "left", "src", "right", "other", "{}"));
        QVERIFY(runner().runJob(manual, m_view));
        // The end of the claim is the sign that the failed start has been dealt with; only after
        // that does an empty history prove anything.
        QTRY_VERIFY_WITH_TIMEOUT(!runner().runningOverlap(manual), 15000);
        QVERIFY(awaitTask(History::getHistoryOfJob(manual.id.value())).isEmpty());
        selectSharedRclone();
    }

    // A run counts as running from its start to its end: a second run of the job, a job on
    // the same places (a duplicate) or one writing where it reads would overlap it; other
    // places would not.
    void runningRunsAndTheirOverlaps()
    {
        RcloneServer own;
        QString error;
        QVERIFY2(own.start(&error), qPrintable(error));
        // 1 MiB at 100 KiB per second takes about 10 seconds, long enough for the run to be still
        // going during the overlap checks.
        own.writeFile("left", "big/data.bin", QByteArray(1024 * 1024, 'd'));
        own.call(QStringLiteral("core/bwlimit"), {{QStringLiteral("rate"), QStringLiteral("100k")}});
        const ConnectionInfoPtr connection = connectionTo(own);
        API::setConnectionSource([connection] { return connection; });

        const Job job = storedJob(newJob(JobRunner::kTypeSync, "left", "big", "right", "big", "{}"));
        // Three relations to the first job: the same places under another id, a job that reads
        // what the first one writes, and one that shares neither place.
        const Job duplicate = storedJob(newJob(JobRunner::kTypeSync, "left", "big", "right", "big", "{}"));
        const Job onward = storedJob(newJob(JobRunner::kTypeCopy, "right", "big", "right", "far", "{}"));
        const Job elsewhere = storedJob(newJob(JobRunner::kTypeCopy, "left", "other", "right", "other", "{}"));
        QVERIFY(!runner().runningOverlap(job));
        QVERIFY(runner().runJob(job, m_view));
        // Asked directly after runJob() with no wait between, so the claim has to be made within
        // that call. The answer is the title of the run in the way, and the job itself is refused
        // a second run just like the others.
        for (const Job& other : {job, duplicate, onward})
            QCOMPARE(runner().runningOverlap(other), std::optional<QString>(QStringLiteral("Nightly")));
        QCOMPARE(runner().runningOverlap(elsewhere), std::nullopt);

        // Waits until the app has received statistics of the transfer, then lifts the limit so
        // that the rest of the file does not take its full time.
        QTRY_VERIFY_WITH_TIMEOUT(!m_core->coreStats().state().isEmpty(), 10000);
        own.call(QStringLiteral("core/bwlimit"), {{QStringLiteral("rate"), QStringLiteral("off")}});
        QCOMPARE(finishedRuns(job.id.value()).size(), 1);
        QTRY_VERIFY_WITH_TIMEOUT(!runner().runningOverlap(duplicate), 15000);
        // cleanup() waits for the same things, but that is too late here: this server is stopped
        // at the end of the test and the monitor still needs its answers until it is idle.
        QTRY_VERIFY_WITH_TIMEOUT(monitorIdle(*m_core), 15000);
        waitForStoredGroups(*m_core);
        own.stop();
        selectSharedRclone();
    }

    void runsOverlap_data()
    {
        // Each run is written as words separated by blanks: the job id, the source, the
        // destination and, for a bisync, a fourth word.
        QTest::addColumn<QString>("a");  // jobId srcFs dstFs [bisync]
        QTest::addColumn<QString>("b");
        QTest::addColumn<bool>("overlap");
        QTest::newRow("same job") << "1 left:a right:b" << "1 left:x right:y" << true;
        QTest::newRow("same destination") << "1 left:a right:b" << "2 left:x right:b" << true;
        // The first run writes right:b, which the second reads; the next row is the same pair with
        // the roles exchanged.
        QTest::newRow("writes what the other reads") << "1 left:a right:b" << "2 right:b far:c" << true;
        QTest::newRow("reads what the other writes") << "1 right:b far:c" << "2 left:a right:b" << true;
        // Reading one source together is allowed. With the first run as a bisync, as in the next
        // row, left:a is written too and the same pair collides.
        QTest::newRow("both read one source") << "1 left:a right:b" << "2 left:a far:c" << false;
        QTest::newRow("bisync writes its first path") << "1 left:a right:b bisync" << "2 left:a far:c" << true;
        // One-time runs all carry the id -1, so an equal id proves nothing there and only the
        // places decide.
        QTest::newRow("one-time runs are told by their places") << "-1 left:a right:b" << "-1 left:x right:y"
                                                                << false;
    }

    void runsOverlap()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(bool, overlap);
        const auto places = [](const QString& text) {
            const QStringList parts = text.split(u' ');
            JobRunner::RunPlaces run;
            run.jobId = parts[0].toLongLong();
            run.srcFs = parts[1];
            run.dstFs = parts[2];
            // The presence of a fourth word is what counts, not its text.
            run.bisync = parts.size() > 3;
            return run;
        };
        QCOMPARE(JobRunner::runsOverlap(places(a), places(b)), overlap);
        // Asked in both directions, since the answer must not depend on which of the two runs came
        // first.
        QCOMPARE(JobRunner::runsOverlap(places(b), places(a)), overlap);
    }

    void shortFailedBisyncCollectsItsErrors()
    {
        // Without resync rclone refuses a first bisync: the job fails within seconds, and the
        // run through the command interface tells why.
        RcloneServer::shared().writeFile("left", "src/a.txt", "a");
        // The configuration does not ask for a resync, and the empty path makes the top of "right"
        // the destination.
        const Job job = storedJob(newJob(JobRunner::kTypeBisync, "left", "src", "right", "", "{}"));
        QVERIFY(runner().runJob(job, m_view));
        // The alert is the last step, raised once the second run has given its errors, so waiting
        // for it covers both runs.
        QTRY_VERIFY_WITH_TIMEOUT(this->alert().visible, 20000);
        const QString alert = this->alert().message;
        QVERIFY2(alert.startsWith("Error: ") && alert.contains("--resync"), qPrintable(alert));
        const QList<History> runs = finishedRuns(job.id.value());
        QCOMPARE(runs.size(), 1);
        QCOMPARE(runs.first().status.value(), QStringLiteral("error"));
    }

    // A short bisync whose place carries its connection's options (a WebDAV connection string
    // with its password) is run again for its errors as any other: through rclone's own bisync
    // request, which rclone runs in itself, so no process's command line holds the password
    // while the runs wait on the WebDAV server. Its errors reach the alert.
    void shortBisyncOfAPlaceWithOptionsCollectsItsErrorsOffCommandLines()
    {
        StubHttpServer webdav;
        QVERIFY(webdav.listen());
        // Every request to the server is refused with 403, but only after a second. The delay
        // keeps the runs waiting long enough for the command lines to be looked at meanwhile.
        StubReply refused = StubReply::json("forbidden", 403);
        refused.delayMs = 1000;
        webdav.setDefaultReply(refused);
        const PlaceWithPassword secret = webdavPlaceWithPassword(webdav.url());
        const QString& place = secret.place;
        const QByteArray& obscured = secret.obscured;
        // An empty value would spoil the searches below, since every text contains the empty
        // string.
        QVERIFY(!obscured.isEmpty());
        const Job job = storedJob(newJob(JobRunner::kTypeBisync, place, "docs", "right", "two-way",
                                         "{\"resyncEnabled\":true}"));
        QVERIFY(runner().runJob(job, m_view));
        // Once set, the flag stays set: the command lines are looked at on every poll until the
        // alert appears, and a single hit at any moment has to fail the test.
        bool onACommandLine = false;
        QVERIFY(QTest::qWaitFor([&] {
            onACommandLine = onACommandLine || anyCommandLineContains(obscured);
            return alert().visible;
        }, 30000));
        QVERIFY(!onACommandLine);
        // The message must carry the server's refusal, so the second run really reached it, and
        // must not carry the password in its obscured form either.
        const QString alert = this->alert().message;
        QVERIFY2(alert.startsWith("Error: ") && alert.contains("403"), qPrintable(alert));
        QVERIFY(!alert.contains(QString::fromUtf8(obscured)));
        QCOMPARE(finishedRuns(job.id.value()).first().status.value(), QStringLiteral("error"));
    }

    // Every size the runner sends is one rclone takes (with "M" added); what it refuses,
    // rclone refuses too.
    void sizesSentAreSizesRcloneTakes_data()
    {
        // The accepted forms are plain decimals, with either side of the point allowed to be
        // empty; a sign, a comma or a pattern is refused.
        QTest::addColumn<QString>("size");
        QTest::addColumn<bool>("taken");
        QTest::newRow("whole") << "500" << true;
        QTest::newRow("fractional") << "1.5" << true;
        QTest::newRow("no whole part") << ".5" << true;
        QTest::newRow("no fractional digits") << "7." << true;
        QTest::newRow("a pattern") << "*.tmp" << false;
        QTest::newRow("a decimal comma") << "1,5" << false;
        QTest::newRow("negative") << "-1" << false;
    }

    void sizesSentAreSizesRcloneTakes()
    {
        QFETCH(QString, size);
        QFETCH(bool, taken);
        // The same text is judged twice: by the app's own check here, and through an actual copy
        // request below.
        const std::optional<QString> sent = joblimits::megabytes(size);
        QCOMPARE(sent.has_value(), taken);
        RcloneServer::shared().writeFile("left", "sized/a.txt", "a");
        SyncOptions options;
        // The options hold the text as typed, not the checked value, so a refused size reaches the
        // API call as well.
        options.maxSize = size;
        const qint64 jobId = awaitTask(
            API::syncCopyJob(QStringLiteral("left:sized"), QStringLiteral("right:sized"), JobGroupType::copy, m_view, options));
        // A started job has a positive id, so the request must succeed for exactly those sizes the
        // check accepted.
        QCOMPARE(jobId > 0, taken);
    }

    // A stored job whose size limit is switched on holding no size is refused before anything
    // is sent, with a reason that names the field: in the alert and, for a scheduled run, in
    // its history.
    void sizeRcloneRefusesStopsTheRunBeforeAnyRequest()
    {
        // Stands in for rclone only to count requests; the test needs that number to be zero.
        StubHttpServer stub;
        QVERIFY(stub.listen());
        const ConnectionInfoPtr connection = connectionTo(stub.url());
        API::setConnectionSource([connection] { return connection; });
        const Job job = storedJob(newJob(JobRunner::kTypeSync, "left", "src", "right", "dst",
                                         "{\"maxSize\":\"*.tmp\",\"maxSizeEnabled\":true}"));
        const QString reason = joblimits::sizeRefusal(QStringLiteral("*.tmp"));
        // Makes sure the reason names the field as the user sees it, before the same text is
        // looked for in the alert and the history.
        QVERIFY(reason.contains(QStringLiteral("Don't process files over")));

        // Returns false at once, unlike a start that fails later: the size is judged within the
        // call. The run is marked as scheduled so that the refusal is also written to the history.
        QVERIFY(!runner().runJob(job, m_view, {true, false}));
        QVERIFY(alert().visible);
        QVERIFY2(alert().message.contains(reason), qPrintable(alert().message));
        QTRY_COMPARE_WITH_TIMEOUT(awaitTask(History::getHistoryOfJob(job.id.value())).size(), 1, 10000);
        const History run = awaitTask(History::getHistoryOfJob(job.id.value())).first();
        QCOMPARE(run.status.value(), QStringLiteral("error"));
        QVERIFY2(run.failureDetails.value().contains(reason), qPrintable(run.failureDetails.value()));
        // Counted after the history row has arrived, so a request sent in the course of the
        // refusal would be included.
        QCOMPARE(stub.requestCount(), 0);
        QVERIFY(!runner().runningOverlap(job));
        selectSharedRclone();
    }

    // A place guard whose rclone drips its reply (a byte every 100 ms, for a minute) cannot
    // finish: the run is refused with the guard's reason within the bound of that reply, its
    // history says why, nothing is started, and no claim is left to skip the job's next run.
    void guardWhoseReplyDripsRefusesTheRun()
    {
        StubHttpServer stub;
        QVERIFY(stub.listen());
        // The JSON is 44 bytes long and 560 blanks follow, which JSON allows at its end. At one
        // byte per 100 ms these 604 bytes take about 60 seconds, so the reply goes on long after
        // its content is complete.
        const QByteArray info = R"({"Name":"cloud","Root":"docs","Features":{}})" + QByteArray(560, ' ');
        // As many pieces as bytes, so each piece is a single byte and the connection never falls
        // silent for long. A limit on idle time would not end such a reply, only one on the whole
        // reading.
        stub.setReply("/operations/fsinfo", StubReply::inPieces(info, int(info.size()), 100));
        stub.setDefaultReply(StubReply::json("{}"));
        const ConnectionInfoPtr connection = connectionTo(stub.url());
        // Set by hand, as the stub answers other requests with an empty object that names no
        // system.
        connection->setOsDirect(QStringLiteral("linux"));
        m_core->connections().setSelectedConnection(connection);
        API::setConnectionSource([connection] { return connection; });
        // Both limits are lowered to a second before the run starts, so that the bound on a
        // dripping reply shows within the test's time.
        API::setResponseHeaderLimit(std::chrono::milliseconds(1000));
        API::setSmallReplyReadLimit(std::chrono::milliseconds(1000));
        // A saved mount point of this rclone that is not mounted now.
        const QString mountPoint = m_dir->path() + QStringLiteral("/mnt");
        // The folder exists but nothing is mounted on it, so the saved mount is the only sign that
        // the place belongs to a remote.
        QVERIFY(QDir().mkpath(mountPoint));
        Mount mount;
        // The mount is stored for the selected connection, which is why that connection is
        // selected further up.
        mount.rcloneInfo = m_core->connections().selectedConnectionInfo();
        mount.remoteName = QStringLiteral("cloud");
        mount.remotePath = QStringLiteral("/");
        mount.mountPoint = mountPoint;
        mount.mountCmdType = QStringLiteral("mount");
        awaitTask(Mount::insert(mount));
        const Job job = storedJob(newJob(JobRunner::kTypeSync, "cloud", "docs", "/", m_dir->path() + "/dst", "{}"));

        QElapsedTimer timer;
        timer.start();
        // The guard has to ask rclone first, so the call returns true and the refusal follows
        // later in the history and the alert.
        QVERIFY(runner().runJob(job, m_view, {true, false}));
        QTRY_COMPARE_WITH_TIMEOUT(awaitTask(History::getHistoryOfJob(job.id.value())).size(), 1, 15000);
        // The whole reply would need a minute; ending in under 10 seconds shows that the limit
        // stopped it and not the end of the data.
        QVERIFY2(timer.elapsed() < 10000, qPrintable(QString::number(timer.elapsed())));
        const History run = awaitTask(History::getHistoryOfJob(job.id.value())).first();
        QCOMPARE(run.status.value(), QStringLiteral("error"));
        const QString reason = AppLocalizations::of().mountGuardCannotResolve(QStringLiteral("cloud:docs"), mountPoint);
        QVERIFY2(run.failureDetails.value().contains(reason), qPrintable(run.failureDetails.value()));
        QVERIFY2(alert().message.contains(reason), qPrintable(alert().message));
        QVERIFY(!runner().runningOverlap(job));
        // The guard's own questions are allowed to reach the server; what must be missing is a
        // request that starts the sync.
        for (const RecordedRequest& request : stub.requests())
            QVERIFY2(!request.path.startsWith("/sync/"), request.path.constData());

        // The next run is not skipped: it is judged, and refused, in its turn.
        QVERIFY(runner().runJob(job, m_view, {true, false}));
        // A claim left over from the first refusal would make this run be skipped and leave the
        // count at 1; the second row shows that it was judged anew.
        QTRY_COMPARE_WITH_TIMEOUT(awaitTask(History::getHistoryOfJob(job.id.value())).size(), 2, 15000);
        selectSharedRclone();
    }

    void oneTimeRunWritesNoLastExecution()
    {
        RcloneServer::shared().writeFile("left", "src/a.txt", "a");
        // A stored job that is never run, there to show that the one-time run does not write its
        // last execution into a saved job.
        const Job other = storedJob(newJob(JobRunner::kTypeCopy, "left", "x", "right", "y", "{}"));
        Job oneTime = newJob(JobRunner::kTypeCopy, "left", "src", "right", "dst", "{}");
        // The id -1 marks a run without a saved job; its history is kept under that same number.
        oneTime.id = -1;
        QVERIFY(runner().runJob(oneTime, m_view));
        const QList<History> runs = finishedRuns(-1);
        QCOMPARE(runs.size(), 1);
        QCOMPARE(runs.first().status.value(), QStringLiteral("completed"));
        // The last execution is written after the history row, so the check that it is missing has
        // to wait until nothing is left to follow.
        QTRY_VERIFY_WITH_TIMEOUT(monitorIdle(*m_core), 15000);
        QVERIFY(awaitTask(Job::get(other.id.value())).lastExecution.isNull());
        QVERIFY(RcloneServer::shared().exists("right", "dst/a.txt"));
    }

    void completionNotice_data()
    {
        QTest::addColumn<bool>("setting");
        QTest::addColumn<bool>("posted");

        QTest::newRow("setting on") << true << true;
        QTest::newRow("setting off") << false << false;
    }

    void completionNotice()
    {
        QFETCH(bool, setting);
        QFETCH(bool, posted);
        // Replaces the value init() set, and has to come before the run whose end is judged by it.
        m_core->settings().updateShowSyncCompletionNotification(setting);
        RcloneServer::shared().writeFile("left", "src/a.txt", QByteArray(10, 'a'));
        const Job job = storedJob(newJob(JobRunner::kTypeCopy, "left", "src", "right", "dst", "{}"));
        QVERIFY(runner().runJob(job, m_view, {true, false}));
        QCOMPARE(finishedRuns(job.id.value()).size(), 1);

        // The group names the saved job, whatever happens to the notice.
        const QList<JobGroupInfoPtr> groups = m_core->jobGroups().jobGroupInfosNoWait();
        QVERIFY(!groups.isEmpty());
        const JobGroupInfoPtr group = groups.last();
        // The group holds the id as an int while the job has a 64-bit one, hence the conversion.
        QCOMPARE(group->savedJobId(), std::optional<int>(int(job.id.value())));

        if (!posted) {
            // The notice comes after the history row, so its absence means something only after a
            // pause.
            QTest::qWait(1500);
            QVERIFY(m_views.notices.isEmpty());
            return;
        }
        QTRY_COMPARE_WITH_TIMEOUT(m_views.notices.size(), 1, 5000);
        const SyncCompletedNotice& notice = m_views.notices.first();
        QCOMPARE(notice.title, QStringLiteral("Nightly"));
        // The body says "sync" for this copy job too and ends with a line break; both are part of
        // the expected text.
        QCOMPARE(notice.body, QStringLiteral("Completed sync from left:src to right:dst\n"));
        QCOMPARE(notice.statusLine, QStringLiteral("Status: Success"));
        // One file of 10 bytes was written above, which gives 1 of 1 files here and 10 bytes in
        // the next line.
        QCOMPARE(notice.filesLine, QStringLiteral("Files: 1 / 1"));
        QCOMPARE(notice.bytesLine, QStringLiteral("Bytes: 10"));
        QCOMPARE(notice.executionLine, QStringLiteral("Execution Type Scheduled"));
        // The payload carries the id of the job group, so whoever receives the notice can find the
        // run it belongs to.
        QCOMPARE(notice.payload, group->jobGroupIdString());
    }

    void runActionStartsChildrenAndShowsTheSnackBar()
    {
        auto& rclone = RcloneServer::shared();
        rclone.writeFile("left", "src/a.txt", "a");
        const Job parent = storedJob(newJob(JobRunner::kTypeCopy, "left", "src", "right", "one", "{}"));
        const Job child = storedJob(newJob(JobRunner::kTypeCopy, "left", "src", "right", "two", "{}"));
        // The handle carries a token, read back below to show that the snack bar goes to the view
        // given as context and not to the one the runs are started for.
        const ViewHandle context([] { return true; }, std::any(QStringLiteral("job manager")));
        runner().runSyncAndShowSnackBar(context, m_view, parent, {child});
        // Checked without waiting, so the message has to be sent within the call. Two jobs were
        // started but only the parent is announced.
        QCOMPARE(m_views.snackBars.size(), 1);
        QCOMPARE(std::any_cast<QString>(m_views.snackBars.first().first.token()), QStringLiteral("job manager"));
        QCOMPARE(m_views.snackBars.first().second, QStringLiteral("Job Nightly started."));
        QCOMPARE(finishedRuns(parent.id.value()).size(), 1);
        QCOMPARE(finishedRuns(child.id.value()).size(), 1);
        QVERIFY(rclone.exists("right", "one/a.txt"));
        QVERIFY(rclone.exists("right", "two/a.txt"));

        // A job that is not started shows nothing, and its children still run.
        const Job broken = storedJob(newJob(3, "left", "src", "right", "three", "{}"));
        const Job brokenChild = storedJob(newJob(JobRunner::kTypeCopy, "left", "src", "right", "four", "{}"));
        runner().runSyncAndShowSnackBar(context, m_view, broken, {brokenChild});
        // Still the one message from the first call, so the refused parent added none.
        QCOMPARE(m_views.snackBars.size(), 1);
        QCOMPARE(finishedRuns(brokenChild.id.value()).size(), 1);
    }
};

// The class is declared with Q_OBJECT in a .cpp file, so the generated moc file has to be included
// after the class definition, as the last line does.
NIMBARA_TEST_GUILESS_MAIN(TestJobRunner)
#include "tst_jobrunner.moc"
