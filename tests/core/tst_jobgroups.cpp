// Job groups: their counters fed by statistics replies, their files in flight, the end of
// their job, and the registry that keys them by "job/<id>".
#include "jobs/jobend.h"
#include "jobs/jobgroupmanager.h"
#include "jobs/jobgroupinfo.h"
#include "jobs/jobgrouptype.h"
#include "l10n/applocalizations.h"
#include "util/detachedtask.h"
#include "testmain.h"

#include <QFile>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>

#include <qcoro/qcorotask.h>

namespace {
// A fixed start time. The tests pass offsets from it as the current time, so the results do not
// depend on the clock.
const QDateTime kStart = QDateTime(QDate(2024, 5, 1), QTime(12, 0));

// A file that cannot be opened ends the whole test program through qFatal. Content that is not a
// JSON object gives an empty object instead.
QJsonObject loadObject(const QString& name)
{
    QFile file(QStringLiteral(NIMBARA_TEST_DATA_DIR "/jobs/") + name);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("missing test data %s", qPrintable(name));
    return QJsonDocument::fromJson(file.readAll()).object();
}

JobGroupInfoPtr makeGroup(JobGroupType type, JobGroupInitialValues initial = {})
{
    return JobGroupInfo::create(QStringLiteral("job/7"), QStringLiteral("left:src"), QStringLiteral("docs/report.txt"),
                                QStringLiteral("right:backup/2024"), QString(), type, kStart, true, initial);
}

// The size is fixed at 100, so the byte counts used with this helper describe files that are still
// incomplete.
TransferringItem inFlight(const char* name, qint64 bytes)
{
    return TransferringItem({.bytes = bytes, .group = QStringLiteral("job/7"), .name = QString::fromLatin1(name), .size = 100});
}

StatsItem statsWith(QList<TransferringItem> transferring)
{
    return StatsItem({.bytes = 10, .transferring = std::move(transferring)});
}
} // namespace

// QFETCH and addColumn pass values through QVariant, which needs these types declared to the meta
// type system.
Q_DECLARE_METATYPE(JobGroupType)
Q_DECLARE_METATYPE(RcloneEnding)
Q_DECLARE_METATYPE(JobStatus)

class TestJobGroups : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void creation()
    {
        // The initial values go straight into the counters. The transfer count is not among them:
        // it follows from the type, 1 for a copy and 0 for a sync.
        const auto copy = makeGroup(JobGroupType::copy, {.initialTotalBytes = 50, .initialTransferTime = 2.5, .initialErrors = 3});
        QCOMPARE(copy->totalTransfers(), 1);
        QCOMPARE(copy->totalBytes(), 50);
        QCOMPARE(copy->transferTime(), 2.5);
        QCOMPARE(copy->errors(), 3);
        QVERIFY(copy->expanded());
        QVERIFY(copy->filterFlag());
        QVERIFY(!copy->finished() && !copy->errorShown() && !copy->isCancelJob());
        QCOMPARE(copy->savedJobId(), std::nullopt);
        QCOMPARE(copy->speedCalculator().warmUpSeconds(), 1);
        QCOMPARE(copy->jobId(), 7);
        QCOMPARE(makeGroup(JobGroupType::sync)->totalTransfers(), 0);
    }

    void jobIdOfTheKey_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<int>("id");
        // A key counts when it has exactly two parts, "job" and a number. Anything else gives -1,
        // which no row expects as a real id.
        QTest::newRow("job") << "job/12" << 12;
        QTest::newRow("not a number") << "job/x" << -1;
        QTest::newRow("other prefix") << "sync/3" << -1;
        QTest::newRow("three parts") << "job/3/4" << -1;
    }
    void jobIdOfTheKey()
    {
        QFETCH(QString, key);
        QTEST(JobGroupInfo(key, {}, {}, {}, {}, JobGroupType::copy, kStart, true).jobId(), "id");
    }

    // Feeds one group a captured reply and then two sparse ones, to show which counters keep their
    // last value when a field is absent and which fall back to 0.
    void countersFromStatistics()
    {
        const auto group = makeGroup(JobGroupType::copy);
        // A captured reply of a copy in progress.
        const auto running = StatsItem::fromJson(loadObject(QStringLiteral("stats_running.json")));
        QVERIFY(running.ok());
        // The update comes 2 seconds after the start, yet the expected time below is 4.737419382.
        // With 557064 of 700008 bytes moved, the time is taken from the reply and not from the
        // clock.
        group->updateStats(*running, kStart.addSecs(2));
        QCOMPARE(group->bytes(), 557064);
        QCOMPARE(group->totalBytes(), 700008);
        QCOMPARE(group->totalTransfers(), 4);  // overwrites the copy's 1
        QCOMPARE(group->transfers(), 2);
        QCOMPARE(group->errors(), 0);
        QCOMPARE(group->transferTime(), 4.737419382);  // incomplete: the elapsed time
        QCOMPARE(group->items().size(), 2);
        QCOMPARE(group->items().at(0).name(), QStringLiteral("second.bin"));  // newest first
        QCOMPARE(group->items().at(1).bytes(), 294912);
        // The item keeps the group named in the reply, "job/3", although it was added to the group
        // with the key "job/7".
        QCOMPARE(group->items().at(1).group(), QStringLiteral("job/3"));
        QCOMPARE(group->items().at(1).error(), QString());
        QCOMPARE(group->items().at(1).checked(), false);

        group->setErrorShown(true);
        group->updateStats(StatsItem({.errors = 2, .lastError = QStringLiteral("boom")}), kStart.addSecs(3));
        QCOMPARE(group->errors(), 2);
        QCOMPARE(group->lastError(), QString());  // taken by the live statistics, not here
        // This reply carries nothing but a total of 9 bytes. Errors and the number of transfers to
        // do are kept, moved bytes and finished transfers become 0, and the smaller total does not
        // replace 700008.
        group->updateStats(StatsItem({.totalBytes = 9}), kStart.addSecs(4));
        QCOMPARE(group->errors(), 2);   // absent: kept
        QCOMPARE(group->bytes(), 0);    // absent: 0
        QCOMPARE(group->transfers(), 0);
        QCOMPARE(group->totalTransfers(), 4);
        // A smaller total (a stopped transfer leaves rclone's) is not what the job was to move.
        QCOMPARE(group->totalBytes(), 700008);
    }

    // The time has three sources: rclone's own value if it is above zero, the wall clock once a
    // complete reply lacks one, and the elapsed time while the transfer is incomplete.
    void transferTimeOfCompleteReplies()
    {
        const auto group = makeGroup(JobGroupType::sync);
        // Complete because 100 of 100 bytes are moved. The elapsed time of 40 seconds must not be
        // used then, and the transfer time of 0 counts as missing.
        const StatsItem complete({.bytes = 100, .elapsedTime = 40.0, .totalBytes = 100, .transferTime = 0.0});
        group->updateStats(complete, kStart.addMSecs(3250));
        QCOMPARE(group->transferTime(), 3.25);  // from the wall clock
        // Filling the time again would give 9.0 here. A finished job would then seem to take
        // longer with each further reply.
        group->updateStats(complete, kStart.addMSecs(9000));
        QCOMPARE(group->transferTime(), 3.25);  // filled once
        group->updateStats(StatsItem({.bytes = 100, .totalBytes = 100, .transferTime = 7.5}), kStart.addMSecs(9500));
        QCOMPARE(group->transferTime(), 7.5);   // rclone's own value wins

        // A complete reply before the start time changes nothing.
        const auto early = makeGroup(JobGroupType::sync);
        // Ten milliseconds before the start would give a negative duration, so the time stays at
        // 0.
        early->updateStats(complete, kStart.addMSecs(-10));
        QCOMPARE(early->transferTime(), 0.0);
        // Nothing to transfer is not complete: the elapsed time counts.
        early->updateStats(StatsItem({.bytes = 0, .elapsedTime = 1.5, .totalBytes = 0}), kStart.addSecs(1));
        // With 0 of 0 bytes the reply's 1.5 seconds are used, not the 1 second that has passed
        // since the start.
        QCOMPARE(early->transferTime(), 1.5);
    }

    void speedIsSmoothed()
    {
        const auto group = makeGroup(JobGroupType::copy);
        group->updateStats(StatsItem({.bytes = 1000}), kStart.addMSecs(500));   // warm-up
        group->updateStats(StatsItem({.bytes = 1000}), kStart.addMSecs(1000));
        // From second 1 to second 2 the count rises by 5000 bytes, a rate of 5000 per second. A
        // fifth of it counts towards a speed that was 0 so far, which gives 1000.
        group->updateStats(StatsItem({.bytes = 6000}), kStart.addMSecs(2000));
        QCOMPARE(group->speed(), 0.2 * 5000);
        QCOMPARE(group->currentSpeedBps(), group->speed());
    }

    // A delete group reuses the transfer counters for other figures: its transfers are deleted
    // files and its total bytes are deleted folders, so neither may be shown as a size.
    void deleteGroupCountsDeletions()
    {
        const auto group = makeGroup(JobGroupType::delete_);
        const auto captured = StatsItem::fromJson(loadObject(QStringLiteral("stats_delete.json")));
        QVERIFY(captured.ok());
        group->updateStats(*captured, kStart.addSecs(1));
        QCOMPARE(group->totalBytes(), 1);  // deleted folders
        QCOMPARE(group->transfers(), 0);
        // The 4 deletions win over the 9 transfers. The folder count is absent and falls to 0,
        // unlike the total of a copy, which is kept.
        group->updateStats(StatsItem({.deletes = 4, .transfers = 9}), kStart.addSecs(2));
        QCOMPARE(group->transfers(), 4);
        QCOMPARE(group->totalBytes(), 0);
    }

    void filesInFlight()
    {
        const auto group = makeGroup(JobGroupType::copy);
        // itemsByName() holds the files already transferred, under their names. A file in this map
        // is kept out of items(), the list of files in flight.
        group->itemsByName().insert(QStringLiteral("done.txt"), TransferredItem({.name = QStringLiteral("done.txt")}));
        group->updateStats(statsWith({inFlight("a.txt", 10), inFlight("done.txt", 5)}), kStart.addSecs(1));
        QCOMPARE(group->items().size(), 1);  // a file already transferred is not in flight
        // The time stamp is the time passed to updateStats, not a value from the reply.
        const QString firstSeen = *group->items().at(0).started_at();
        QCOMPARE(firstSeen, kStart.addSecs(1).toString(Qt::ISODateWithMs));

        // The file a.txt is known by its name, so its entry is updated instead of added a second
        // time, while the new b.txt goes to the front.
        group->updateStats(statsWith({inFlight("b.txt", 1), inFlight("a.txt", 60)}), kStart.addSecs(3));
        QCOMPARE(group->items().size(), 2);
        QCOMPARE(group->items().at(0).name(), QStringLiteral("b.txt"));
        const TransferredItem& again = group->items().at(1);
        QCOMPARE(again.bytes(), 60);
        QCOMPARE(*again.started_at(), firstSeen);  // kept from the first sighting
        // The completion time moves with each sighting, so for a file still in flight it means
        // last seen, not done.
        QCOMPARE(*again.completed_at(), kStart.addSecs(3).toString(Qt::ISODateWithMs));

        // Items without a name are ignored; a direct call signals only a real change.
        QSignalSpy changed(group.get(), &JobGroupInfo::changed);
        group->addTransferredItem(TransferredItem({.bytes = 3}), kStart.addSecs(4));
        group->addTransferredItem(TransferredItem({.name = QString()}), kStart.addSecs(4));
        // The third ignored case next to a missing and a null name: done.txt is already in the map
        // of transferred files.
        group->addTransferredItem(TransferredItem({.name = QStringLiteral("done.txt")}), kStart.addSecs(4));
        QCOMPARE(changed.count(), 0);
        // A new name is a real change, so there is one signal and c.txt joins a.txt and b.txt.
        group->addTransferredItem(TransferredItem({.name = QStringLiteral("c.txt")}), kStart.addSecs(4));
        QCOMPARE(changed.count(), 1);
        QCOMPARE(group->items().size(), 3);
    }

    // Fractions are cut off, not rounded: 3725.9 seconds are 1 hour, 2 minutes and 5 seconds.
    // Hours do not wrap into days, so 360061 seconds show as 100:01:01.
    void transferTimeDisplay_data()
    {
        QTest::addColumn<double>("seconds");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << 0.0 << "00:00:00";
        QTest::newRow("negative") << -4.0 << "00:00:00";
        QTest::newRow("hours minutes seconds") << 3725.9 << "01:02:05";
        QTest::newRow("under a second") << 0.4 << "00:00:00";
        QTest::newRow("more than 99 hours") << 360061.0 << "100:01:01";
    }
    void transferTimeDisplay()
    {
        QFETCH(double, seconds);
        QTEST(makeGroup(JobGroupType::copy, {.initialTransferTime = seconds})->transferTimeDisplay(), "text");
    }

    // A job that rclone reports as finished without success is failed, and stays failed
    // through the final statistics, which often report no error at all.
    void unsuccessfulFinishCountsAnError_data()
    {
        QTest::addColumn<QString>("statusFile");
        QTest::addColumn<qint64>("errors");
        QTest::addColumn<QString>("lastError");
        // The count of 1 and the text both have to come from the status, because the final
        // statistics used by this test report no error.
        QTest::newRow("missing source") << "status_missing_source.json" << qint64(1) << "directory not found";
        QTest::newRow("stopped") << "status_stopped.json" << qint64(1) << "context canceled";
        QTest::newRow("success") << "status_finished.json" << qint64(0) << "";
    }
    void unsuccessfulFinishCountsAnError()
    {
        QFETCH(QString, statusFile);
        const auto status = JobStatus::fromJson(loadObject(statusFile));
        QVERIFY(status.ok());
        const auto group = makeGroup(JobGroupType::sync);
        // Marking comes before the statistics on purpose: the later update must not reset the
        // error that was counted here.
        group->markFinished(*status);
        QVERIFY(group->finished());
        const auto finalStats = StatsItem::fromJson(loadObject(QStringLiteral("stats_missing_source.json")));
        group->updateStats(*finalStats, kStart.addSecs(2));
        QTEST(group->errors(), "errors");
        QTEST(group->lastError(), "lastError");
        // A status without a success value counts as failed.
        QCOMPARE(group->jobFailed(), !status->success().value_or(false));
    }

    void unsuccessfulFinishKeepsRcloneErrors()
    {
        const auto group = makeGroup(JobGroupType::copy);
        group->updateStats(StatsItem({.errors = 3}), kStart.addSecs(1));
        group->setLastError(QStringLiteral("first error"));
        group->markFinished(JobStatus({.id = 7, .finished = true, .success = false, .error = QStringLiteral("later")}));
        // The failed finish adds an error just when none was counted, so this stays 3 and does not
        // become 4. The same holds for the text: the first one set is kept.
        QCOMPARE(group->errors(), 3);
        QCOMPARE(group->lastError(), QStringLiteral("first error"));
        // A rejected status request has an error text; a status without one still fails.
        const auto bare = makeGroup(JobGroupType::copy);
        bare->markFinished(JobStatus({.id = 7, .finished = true}));
        QCOMPARE(bare->lastError(), QStringLiteral("Error"));
        // Without any text from rclone the group still needs a message and a count, or the failure
        // would not be visible.
        QCOMPARE(bare->errors(), 1);
    }

    // One decision for every route that learns of a job's end: what rclone reports, unless
    // the app was ending rclone meanwhile and the job did not succeed.
    void endOfAJob_data()
    {
        QTest::addColumn<JobStatus>("status");  // id 0: the rclone that ran it is gone
        QTest::addColumn<RcloneEnding>("ending");
        QTest::addColumn<bool>("succeeded");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("cutShort");
        const AppLocalizations& texts = AppLocalizations::of();
        const JobStatus success({.id = 7, .startTime = QStringLiteral("t"), .finished = true, .success = true});
        const JobStatus stopped({.id = 7, .startTime = QStringLiteral("t"), .finished = true, .success = false,
                                 .error = QStringLiteral("context canceled")});
        // Unlike the two above it has no start time: this is a status request that failed, not an
        // answer about the job.
        const JobStatus refused({.id = 7, .finished = true, .success = false,
                                 .error = QStringLiteral("Failed to get job status. Status Code: 401")});
        QTest::newRow("success") << success << RcloneEnding::none << true << QString() << false;
        // Success wins over the ending, so a job that got done before rclone was stopped is not
        // reported as cut short.
        QTest::newRow("success as the restart stops it") << success << RcloneEnding::restart << true << QString() << false;
        QTest::newRow("stopped by another") << stopped << RcloneEnding::none << false << "context canceled" << false;
        // The same status as in the row before; the ending alone turns it from a stop by someone
        // else into a job cut short, and replaces rclone's text.
        QTest::newRow("stopped by the restart") << stopped << RcloneEnding::restart << false
                                                << texts.rcloneRestartedDuringJob() << true;
        QTest::newRow("refused as the app quits") << refused << RcloneEnding::quit << false << texts.appEndedDuringJob()
                                                  << true;
        // With no ending under way, a missing rclone has stopped by itself and gets a text of its
        // own. If the app was quitting, as in the next row, that reason is given instead.
        QTest::newRow("rclone gone") << JobStatus() << RcloneEnding::none << false << texts.rcloneStoppedDuringJob()
                                     << true;
        QTest::newRow("rclone gone as the app quits")
            << JobStatus() << RcloneEnding::quit << false << texts.appEndedDuringJob() << true;
    }
    void endOfAJob()
    {
        QFETCH(JobStatus, status);
        QFETCH(RcloneEnding, ending);
        // Id 0 is how the rows above ask for rcloneGone(), which needs no status. The other rows
        // go through fromStatus().
        const JobEnd end = status.id() == 0 ? JobEnd::rcloneGone(ending) : JobEnd::fromStatus(status, ending);
        QTEST(end.succeeded(), "succeeded");
        QTEST(end.message(), "message");
        QTEST(end.cutShort(), "cutShort");
    }

    // A job cut short (here by a restart of rclone) reads as that end, with what it was to
    // move: rclone's figures and texts after its stop (the moved bytes as the total, its
    // files "context canceled", its first error) do not replace them, and a file that was in
    // flight and never listed is kept with its size and the end's text.
    void jobCutShortKeepsItsEndAndTotals()
    {
        const QString text = AppLocalizations::of().rcloneRestartedDuringJob();
        const auto group = makeGroup(JobGroupType::sync);
        TransferringItem a({.bytes = 16, .group = QStringLiteral("job/7"), .name = QStringLiteral("a.bin"), .size = 20});
        TransferringItem b({.bytes = 14, .group = QStringLiteral("job/7"), .name = QStringLiteral("b.bin"), .size = 30});
        // The figures fit together: 16 and 14 bytes moved make 30, and the sizes 20 and 30 make
        // the total of 50 that must survive the end.
        group->updateStats(StatsItem({.bytes = 30, .totalBytes = 50, .totalTransfers = 2, .transferring = QList{a, b}}),
                           kStart.addSecs(1));
        // This file was done before the cut. Its error is an empty text, which is not the same as
        // no value, and it must come through unchanged.
        group->itemsByName().insert(QStringLiteral("done.txt"),
                                    TransferredItem({.error = QString(), .name = QStringLiteral("done.txt"), .size = 5,
                                                     .bytes = 5, .checked = false}));
        // From here on the total, the number of transfers and the last error are fixed. The
        // statistics that follow may still raise the moved bytes, from 30 to 31.
        group->markEnded(JobEnd::rcloneGone(RcloneEnding::restart));
        group->updateStats(StatsItem({.bytes = 31, .errors = 1, .totalBytes = 31, .totalTransfers = 0, .transfers = 1,
                                      .lastError = QStringLiteral("context canceled")}),
                           kStart.addSecs(2));
        group->setLastError(QStringLiteral("context canceled"));
        // After its stop rclone lists a.bin with its own error, while b.bin is never listed and is
        // known just from the last statistics.
        group->itemsByName().insert(QStringLiteral("a.bin"),
                                    TransferredItem({.error = QStringLiteral("context canceled"),
                                                     .name = QStringLiteral("a.bin"), .size = 20, .bytes = 16}));
        // This has to run after rclone's late list is in the map: it gives a.bin the end's text
        // and adds b.bin, which it could not tell apart from a listed file earlier.
        group->applyEndToFiles();

        QVERIFY(group->finished() && group->jobFailed());
        QCOMPARE(group->lastError(), text);
        QCOMPARE(group->bytes(), 31);
        QCOMPARE(group->totalBytes(), 50);
        QCOMPARE(group->totalTransfers(), 2);
        QCOMPARE(group->itemsByName().value(QStringLiteral("a.bin"))->error(), std::optional<QString>(text));
        const std::optional<TransferredItem> b2 = group->itemsByName().value(QStringLiteral("b.bin"));
        QVERIFY(b2);
        QCOMPARE(b2->error(), std::optional<QString>(text));
        QCOMPARE(b2->size(), std::optional<qint64>(30));
        QCOMPARE(group->itemsByName().value(QStringLiteral("done.txt"))->error(), std::optional<QString>(QString()));
        QCOMPARE(group->failureDetails(), QStringLiteral("Failure detail: ") + text);
    }

    void sourceTextIsCompletedOnce_data()
    {
        QTest::addColumn<JobGroupType>("type");
        QTest::addColumn<QString>("srcRemote");
        // The source "left:src" gets one more part. A download takes the last part of the
        // destination "right:backup/2024", while upload and copy take the file name of the source
        // path "docs/report.txt".
        QTest::newRow("download") << JobGroupType::download << "left:src/2024";
        QTest::newRow("upload") << JobGroupType::upload << "left:src/report.txt";
        QTest::newRow("copy") << JobGroupType::copy << "left:src/report.txt";
        QTest::newRow("sync unchanged") << JobGroupType::sync << "left:src";
        QTest::newRow("move unchanged") << JobGroupType::move << "left:src";
    }
    void sourceTextIsCompletedOnce()
    {
        QFETCH(JobGroupType, type);
        const auto group = makeGroup(type);
        // Called three times because a second call must not append the part again, as in
        // "left:src/2024/2024".
        group->completeSrcRemote();
        group->completeSrcRemote();
        group->completeSrcRemote();
        QTEST(group->srcRemote(), "srcRemote");
    }

    void typeLabels()
    {
        // The order matters: the list is compared with the labels in the order of
        // jobgrouptype::all(), so a type added or moved there has to be added or moved here.
        const QStringList labels{"None", "Copy", "Move", "Download", "Delete", "Sync", "New Folder", "Rename", "Upload"};
        QStringList actual;
        for (JobGroupType type : jobgrouptype::all()) {
            actual.append(jobgrouptype::label(type));
            // Each label must lead back to its own type, so two types cannot share a label.
            QCOMPARE(jobgrouptype::fromLabel(jobgrouptype::label(type)), type);
        }
        QCOMPARE(actual, labels);
        // Labels are matched by case. An unknown or empty one gives the type none, which is also
        // what the label "None" stands for.
        QCOMPARE(jobgrouptype::fromLabel(QStringLiteral("copy")), JobGroupType::none);
        QCOMPARE(jobgrouptype::fromLabel(QString()), JobGroupType::none);
        QStringList withProgress;
        for (const QString& label : labels) {
            if (jobgrouptype::showProgress(label))
                withProgress.append(label);
        }
        QCOMPARE(withProgress, (QStringList{"Copy", "Move", "Download", "Sync", "Upload"}));
        QVERIFY(!jobgrouptype::showProgress(QStringLiteral("COPY")));
    }

    void registryAddsReplacesAndClears()
    {
        JobGroupManager registry;
        QSignalSpy added(&registry, &JobGroupManager::jobGroupAdded);
        QSignalSpy replaced(&registry, &JobGroupManager::jobGroupReplaced);
        QSignalSpy changed(&registry, &JobGroupManager::jobGroupChanged);
        QSignalSpy cleared(&registry, &JobGroupManager::jobGroupsCleared);

        const auto first = QCoro::waitFor(registry.addOrUpdateJobGroupInfo(
            QStringLiteral("right:"), true, QStringLiteral("job/5"), JobGroupType::copy, QStringLiteral("a.txt"),
            QStringLiteral("left:"), kStart));
        QVERIFY(first);
        QCOMPARE(added.count(), 1);
        // The call takes no destination path, so it stays empty. The checks below pin which
        // argument ends up in which field, as several of them are plain strings that could be
        // swapped unnoticed.
        QCOMPARE(first->dstPath(), QString());
        QCOMPARE(first->srcPath(), QStringLiteral("a.txt"));
        QCOMPARE(first->srcRemote(), QStringLiteral("left:"));
        QCOMPARE(first->dstRemote(), QStringLiteral("right:"));
        QCOMPARE(first->totalTransfers(), 1);
        QCOMPARE(QCoro::waitFor(registry.getJobGroupInfo(QStringLiteral("job/5"))), first);
        QCOMPARE(registry.getJobGroupInfoNoWait(QStringLiteral("job/5")), first);
        // Looking up an unknown key gives null and does not create a group.
        QVERIFY(!QCoro::waitFor(registry.getJobGroupInfo(QStringLiteral("job/6"))));

        first->updateStats(StatsItem({.bytes = 10, .errors = 1}), kStart.addSecs(1));
        first->setFinished(true);
        first->setFinished(true);  // unchanged: no signal
        // One signal for the whole statistics update, although it changes several counters, and
        // one for the first setFinished().
        QCOMPARE(changed.count(), 2);
        QCOMPARE(changed.last().at(0).toString(), QStringLiteral("job/5"));

        QCoro::waitFor(registry.addJobGroupInfo(JobGroupInfo::create(QStringLiteral("job/9"), {}, {}, {}, {},
                                                                     JobGroupType::sync, kStart, false)));
        // rclone reuses a job id: the new group has fresh counters and takes the old one's place.
        const auto second = QCoro::waitFor(registry.addOrUpdateJobGroupInfo(
            QStringLiteral("right:"), true, QStringLiteral("job/5"), JobGroupType::move, QString(),
            QStringLiteral("left:"), kStart.addSecs(60)));
        // Registering a known key makes a new object. The old one lives on for whoever still holds
        // it, here through the pointer first.
        QVERIFY(second != first);
        QCOMPARE(replaced.count(), 1);
        QCOMPARE(added.count(), 2);
        QCOMPARE(second->bytes(), 0);
        QCOMPARE(second->errors(), 0);
        QVERIFY(!second->finished());
        // The new group sits where the old one was, ahead of job/9, so a list built on this order
        // does not jump.
        QCOMPARE(registry.jobGroupInfosNoWait(), (QList<JobGroupInfoPtr>{second, registry.getJobGroupInfoNoWait(QStringLiteral("job/9"))}));
        const int changesBefore = int(changed.count());
        first->setBytes(99);  // the replaced group no longer speaks for the id
        QCOMPARE(changed.count(), changesBefore);

        QCoro::waitFor(registry.removeAllJobGroupInfos());
        QCOMPARE(cleared.count(), 1);
        QVERIFY(registry.jobGroupInfosNoWait().isEmpty());
        QVERIFY(!registry.getJobGroupInfoNoWait(QStringLiteral("job/5")));
        // The group is out of the registry but still alive through this pointer. Changing it
        // works, and the registry must no longer pass the change on.
        second->setBytes(5);
        QCOMPARE(changed.count(), changesBefore);
    }

    // Operations started without waiting run under the lock in the order they were started,
    // so a lookup started after a registration always finds the group.
    void registryOperationsQueueOnTheLock()
    {
        JobGroupManager registry;
        // Taking the free lock by hand makes the operations below wait, which fixes their order
        // without relying on timing.
        auto held = registry.mutex().tryLock();
        QVERIFY(held.ownsLock());
        // Not awaited: it still runs once the lock is free.
        runDetached(registry.addOrUpdateJobGroupInfo(QStringLiteral("right:"), true, QStringLiteral("job/1"),
                                                     JobGroupType::sync, QString(), QStringLiteral("left:"), kStart),
                    QStringLiteral("Registering a group"));
        auto lookup = registry.getJobGroupInfo(QStringLiteral("job/1"));
        // The call without waiting does not queue on the lock. It reads the registry as it is now,
        // and the registration has not run yet.
        QVERIFY(!registry.getJobGroupInfoNoWait(QStringLiteral("job/1")));
        QVERIFY(!lookup.isReady());
        // Unlocking resumes the waiting operations in turn. The next check finds the group without
        // running an event loop, so the registration is done by the time unlock() returns.
        held.unlock();
        QVERIFY(registry.getJobGroupInfoNoWait(QStringLiteral("job/1")));
        // The task is moved in because QCoro tasks cannot be copied. It finds the group since it
        // queued behind the registration.
        QVERIFY(QCoro::waitFor(std::move(lookup)));
        // Each operation must give the lock back when it ends, or the next one would wait forever.
        QVERIFY(!registry.mutex().isLocked());
    }
};


NIMBARA_TEST_GUILESS_MAIN(TestJobGroups)
#include "tst_jobgroups.moc"
