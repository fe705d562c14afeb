// Rows of the transfers table: their column texts, progress, statuses and the filter.
#include "temppreferences.h"

#include "context/corecontext.h"
#include "jobs/jobgroupmanager.h"
#include "jobs/transferjob.h"
#include "jobs/transfersfilter.h"
#include "testmain.h"

#include <QTest>

#include <qcoro/qcorotask.h>

namespace {
// The one-digit month, day and seconds show the zero padding of the start time column. It is local
// time, so the expected text does not depend on the machine's time zone.
const QDateTime kStart = QDateTime(QDate(2024, 5, 1), QTime(12, 0, 5));

// Builds an unfinished row. Its job id 4 is also the default id in addGroup, and that is how a row
// finds its group; without a group of that id in the registry the row stands alone.
TransferJob row(const char* type, qint64 bytes, qint64 totalBytes, double speed = 0, bool isChild = false)
{
    TransferJob job;
    job.jobId = 4;
    job.jobType = QString::fromLatin1(type);
    job.bytes = bytes;
    job.totalBytes = totalBytes;
    job.speed = speed;
    job.isChild = isChild;
    job.startTime = kStart;
    return job;
}

// Works on a copy and returns it, so a finished row can be written as one expression. The bytes
// stay as they were: a row of 5 out of 20 bytes is still that after finishing.
TransferJob finished(TransferJob job, QString error = {})
{
    job.isFinish = true;
    job.error = std::move(error);
    return job;
}

// Registering is a coroutine, so it is waited for; the group has to be in the registry before a
// row looks it up. Tests go on changing the group through the returned pointer, and the rows see
// those changes.
JobGroupInfoPtr addGroup(JobGroupManager& registry, JobGroupType type, int id = 4)
{
    auto group = JobGroupInfo::create(QStringLiteral("job/%1").arg(id), QStringLiteral("left:photos"), QString(),
                                      QStringLiteral("right:backup/photos"), QString(), type, kStart, true);
    QCoro::waitFor(registry.addJobGroupInfo(group));
    return group;
}

using Expected = std::tuple<TransferJobStatus, QString, bool, QString>;
// Turns a status into a tuple, so that one QCOMPARE covers the status, the label, the error flag
// and the detail.
Expected of(const TransferJobStatusInfo& info)
{
    return {info.status(), info.label(), info.isError(), info.detail()};
}
} // namespace

// Test data columns keep their values in a QVariant, which needs both types declared to the meta
// type system.
Q_DECLARE_METATYPE(TransferJob)
Q_DECLARE_METATYPE(Expected)

class TestTransferRows : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void columnTexts()
    {
        JobGroupManager registry;
        // The units go in steps of 1024, although the label reads kB: 1536 / 1024 = 1.50.
        QCOMPARE(row("Copy", 0, 0, 1536).displaySpeed(), QStringLiteral("1.50 kB/s"));
        QCOMPARE(row("Copy", 0, 0, 0).displaySpeed(), QStringLiteral("0.00 B/s"));
        QCOMPARE(row("Copy", 0, 0, 3 * 1048576.0).displaySpeed(), QStringLiteral("3.00 MB/s"));
        // A negative speed is shown as zero, without a sign.
        QCOMPARE(row("Copy", 0, 0, -2000).displaySpeed(), QStringLiteral("0.00 B/s"));

        // The time is the bytes left divided by the speed: (20 - 10) / 1 is 10 seconds, and 3725
        // seconds are 1 hour, 2 minutes and 5 seconds. With nothing left or no speed there is no
        // estimate, just a dash.
        QCOMPARE(row("Copy", 10, 20, 1).getRemainingTime(registry), QStringLiteral("00:00:10"));
        QCOMPARE(row("Copy", 0, 3725, 1).getRemainingTime(registry), QStringLiteral("01:02:05"));
        QCOMPARE(row("Copy", 20, 20, 1).getRemainingTime(registry), QStringLiteral("-"));
        QCOMPARE(row("Copy", 10, 20, 0).getRemainingTime(registry), QStringLiteral("-"));
        // From 8760 hours (365 days) on, the estimate is shown as infinity. One second less is
        // still written out, so the hours may take more than two digits.
        QCOMPARE(row("Copy", 0, qint64(8760) * 3600, 1).getRemainingTime(registry), QStringLiteral("\u221E"));
        QCOMPARE(row("Copy", 0, qint64(8760) * 3600 - 1, 1).getRemainingTime(registry), QStringLiteral("8759:59:59"));
        // 2^60 bytes at 0.001 bytes per second take about 1.15e21 seconds, while a qint64 ends
        // near 9.2e18. The limit therefore has to be applied before the value is turned into an
        // integer.
        QCOMPARE(row("Copy", 0, Q_INT64_C(1) << 60, 0.001).getRemainingTime(registry), QStringLiteral("\u221E"));
        // The same row gave ten seconds above, where the registry was still empty; a finished
        // group takes the estimate away.
        addGroup(registry, JobGroupType::copy)->setFinished(true);
        QCOMPARE(row("Copy", 10, 20, 1).getRemainingTime(registry), QStringLiteral("-"));

        // A row that finished without an error shows 100% whatever its bytes say. With an error it
        // shows what was really moved: 5 / 20 = 25%.
        QCOMPARE(finished(row("Copy", 5, 20)).displayPercentage(), QStringLiteral("100%"));
        QCOMPARE(finished(row("Copy", 5, 20), QStringLiteral("X")).displayPercentage(), QStringLiteral("25%"));
        // A total of 0 gives 0% instead of a division by zero.
        QCOMPARE(row("Copy", 5, 0).displayPercentage(), QStringLiteral("0%"));
        // 2 / 3 is 66.7%, which is rounded and not cut off.
        QCOMPARE(row("Copy", 2, 3).displayPercentage(), QStringLiteral("67%"));
        QCOMPARE(row("Copy", -5, 20).displayPercentage(), QStringLiteral("0%"));

        TransferJob files = row("Copy", 0, 0);
        // With both counts at 0 the column stays empty.
        QCOMPARE(files.getFiles(), QString());
        files.transfers = 2;
        files.totalTransfers = 5;
        QCOMPARE(files.getFiles(), QStringLiteral("2/5"));
        // A delete row shows the number done and leaves out the total of 5.
        files.jobType = QStringLiteral("Delete");
        QCOMPARE(files.getFiles(), QStringLiteral("2"));

        // Sizes are rounded to whole units of 1024: 1536 bytes are 1.5 KB and show as 2 KB.
        QCOMPARE(row("Copy", 1536, 1048576).displaySize(), QStringLiteral("1 MB"));
        QCOMPARE(row("Copy", 1536, 1048576).receivedSize(), QStringLiteral("2 KB"));
        QCOMPARE(row("Copy", 0, 0).getFormattedStartTime(), QStringLiteral("2024/05/01 12:00:05"));
        // The debug text writes an empty error as a dash and follows the same 100% rule for a
        // finished row.
        const QString debug = finished(row("Copy", 5, 20)).toDebugString(registry);
        QVERIFY(debug.contains(QStringLiteral("\nerror: -\n")));
        QVERIFY(debug.contains(QStringLiteral("percentage: 100%")));
    }

    void progress_data()
    {
        QTest::addColumn<TransferJob>("job");
        QTest::addColumn<double>("progress");
        // 0.9999 must not be rounded up to 1.0, or a copy that still has a byte to go would look
        // complete.
        QTest::newRow("copy nearly done") << row("Copy", 9999, 10000) << 0.99;
        QTest::newRow("copy half") << row("Copy", 5, 10) << 0.5;
        QTest::newRow("copy done") << row("Copy", 10, 10) << 1.0;
        // More bytes than announced are held at 1.0.
        QTest::newRow("copy over") << row("Copy", 12, 10) << 1.0;
        // Bytes without a total say nothing about progress, so it stays 0.
        QTest::newRow("copy nothing") << row("Copy", 5, 0) << 0.0;
        // A delete has no bytes to go by, so the finished flag decides, and an error brings it
        // back to 0.
        QTest::newRow("delete finished") << finished(row("Delete", 0, 0)) << 1.0;
        QTest::newRow("delete finished with error") << finished(row("Delete", 0, 0), QStringLiteral("E")) << 0.0;
        QTest::newRow("rename running") << row("Rename", 0, 0) << 0.0;
        // For this type a single byte counts as done even though the total is 0; the copy row
        // above with 5 bytes and no total stays at 0.
        QTest::newRow("new folder file with bytes") << row("New Folder", 1, 0, 0, true) << 1.0;
        // Empty files move no byte: the files done tell the progress.
        TransferJob emptyFiles = row("Copy", 0, 0);
        emptyFiles.totalTransfers = 4;
        // One file of four is done: 1 / 4 = 0.25.
        emptyFiles.transfers = 1;
        QTest::newRow("empty files by count") << emptyFiles << 0.25;
        TransferJob emptyFile = row("Copy", 0, 0, 0, true);
        // This row has neither bytes nor file counts, so the listing flag is all that can tell it
        // is done.
        emptyFile.listedTransferred = true;
        QTest::newRow("empty file transferred") << emptyFile << 1.0;
    }
    void progress()
    {
        QFETCH(TransferJob, job);
        // QTEST fetches the expected column by its name and compares doubles with a small
        // tolerance.
        QTEST(job.getProgress(), "progress");
    }

    void paths()
    {
        JobGroupManager registry;
        TransferJob group = row("Copy", 0, 0);
        // In a group row the leading colon of the source is dropped, and a doubled slash at the
        // start of the destination becomes a single one.
        group.srcRemotePath = QStringLiteral(":local/photos");
        group.dstRemotePath = QStringLiteral("//server/share");
        QCOMPARE(group.getSrcRemotePath(), QStringLiteral("local/photos"));
        QCOMPARE(group.getDstRemotePath(registry), QStringLiteral("/server/share"));

        TransferJob file = row("Sync", 1, 1, 0, true);
        file.srcRemotePath = QStringLiteral("left:photos");
        file.dstRemotePath = QStringLiteral("right:backup");
        // The source left:photos already names the photos folder, so the source column cuts it
        // from the file's name. The destination column keeps the name whole.
        file.name = QStringLiteral("photos/2024/a.jpg");
        QCOMPARE(file.getSrcRemotePath(), QStringLiteral("2024/a.jpg"));
        QCOMPARE(file.getDstRemotePath(registry), QStringLiteral("photos/2024/a.jpg"));
        // An upload shows the bare file name as its source, and a fixed text in place of the
        // destination.
        file.jobType = QStringLiteral("Upload");
        QCOMPARE(file.getSrcRemotePath(), QStringLiteral("a.jpg"));
        QCOMPARE(file.getDstRemotePath(registry), QStringLiteral("(New)"));
        file.jobType = QStringLiteral("Delete");
        QCOMPARE(file.getDstRemotePath(registry), QStringLiteral("(Delete)"));

        TransferJob download = row("Download", 0, 0);
        // The destination of a download includes the file. The group row shows its folder and the
        // file row shows the file name, so the two add up to the full path.
        download.dstRemotePath = QStringLiteral("/:home/me/Downloads/a.jpg");
        QCOMPARE(download.getDstRemotePath(registry), QStringLiteral("/:home/me/Downloads"));
        download.isChild = true;
        QCOMPARE(download.getDstRemotePath(registry), QStringLiteral("a.jpg"));

        // A delete group: "(Folder deleted)" once finished with no transferred files.
        TransferJob deletion = finished(row("Delete", 0, 0));
        deletion.dstRemotePath = QStringLiteral("right:old");
        // A count of 3 with no file recorded in the group is what leads to the folder text; the
        // checks below change one of these conditions at a time.
        deletion.transfers = 3;
        QCOMPARE(deletion.getDstRemotePath(registry), QStringLiteral("(Delete)"));  // group missing
        const auto group4 = addGroup(registry, JobGroupType::delete_);
        QCOMPARE(deletion.getDstRemotePath(registry), QStringLiteral("(Folder deleted)"));
        // The group keeps files in two containers, and a file in either one is enough for the
        // plain text. Each is therefore filled while the other is empty.
        group4->itemsByName().insert(QStringLiteral("x"), TransferredItem({.name = QStringLiteral("x")}));
        QCOMPARE(deletion.getDstRemotePath(registry), QStringLiteral("(Delete)"));
        group4->itemsByName().clear();
        group4->items().append(TransferredItem({.name = QStringLiteral("y")}));
        QCOMPARE(deletion.getDstRemotePath(registry), QStringLiteral("(Delete)"));
        group4->items().clear();
        // Both containers are empty again, so just the count differs from the folder case: 1 in
        // place of 3 gives the plain text.
        deletion.transfers = 1;
        QCOMPARE(deletion.getDstRemotePath(registry), QStringLiteral("(Delete)"));
    }

    void rowsFromGroupsAndFiles()
    {
        JobGroupManager registry;
        // An id other than the default 4 shows that the row's job id comes from the group.
        const auto group = addGroup(registry, JobGroupType::copy, 12);
        group->updateStats(StatsItem({.bytes = 40, .totalBytes = 100, .totalTransfers = 3, .transfers = 1}), kStart.addSecs(1));
        const TransferJob running = TransferJob::fromGroup(*group);
        QCOMPARE(running.jobId, 12);
        QCOMPARE(running.jobType, QStringLiteral("Copy"));
        QCOMPARE(running.bytes, 40);
        QCOMPARE(running.totalTransfers, 3);
        QCOMPARE(running.error, QString());
        QVERIFY(running.expanded && !running.isChild && !running.isFinish);

        // The error shows once the group counts one, with its first letter in upper case.
        group->setLastError(QStringLiteral("directory not found"));
        QCOMPARE(TransferJob::fromGroup(*group).error, QString());
        // The text was stored before, but stayed hidden; the unsuccessful end is what makes the
        // group count an error, and the row then shows it.
        group->markFinished(JobStatus({.id = 12, .finished = true, .success = false}));
        QCOMPARE(TransferJob::fromGroup(*group).error, QStringLiteral("Directory not found"));

        // The speed is passed in separately, as it is not part of the item. A file row stands for
        // one transfer, so its total is 1.
        const TransferJob file = TransferJob::fromFile(
            *group, TransferredItem({.error = QStringLiteral("context canceled"), .name = QStringLiteral("a.bin"),
                                     .size = 9, .bytes = 4, .checked = true}), 2.5);
        QCOMPARE(file.error, QStringLiteral("Context canceled"));
        QCOMPARE(file.bytes, 4);
        QCOMPARE(file.totalBytes, 9);
        QCOMPARE(file.speed, 2.5);
        QCOMPARE(file.totalTransfers, 1);
        QCOMPARE(file.transfers, 0);  // checked, but with an error
        QVERIFY(file.isChild && !file.expanded && !file.isFinish);
        // An item with nothing filled in gives zeros and an empty name, and it does not count as a
        // transfer.
        const TransferJob bare = TransferJob::fromFile(*group, TransferredItem(), 0);
        QCOMPARE(bare.bytes, 0);
        QCOMPARE(bare.totalTransfers, 0);
        QCOMPARE(bare.name, QString());
    }

    void fileRowStatus_data()
    {
        QTest::addColumn<TransferJob>("job");
        QTest::addColumn<int>("groupType");  // -1: no group
        QTest::addColumn<bool>("groupFinished");
        QTest::addColumn<bool>("canceled");
        QTest::addColumn<double>("groupSpeed");
        QTest::addColumn<Expected>("expected");
        // `listed`: rclone lists the file as transferred (else it is still in flight).
        const auto file = [](qint64 bytes, qint64 total, double speed, QString error = {}, bool listed = false) {
            // The row's own type is Sync in each case. Where a copy group and a sync group lead to
            // different results, it is thus the group's type that decides.
            TransferJob job = row("Sync", bytes, total, speed, true);
            job.error = std::move(error);
            job.listedTransferred = listed;
            return job;
        };
        const int sync = int(JobGroupType::sync);
        const int copy = int(JobGroupType::copy);
        QTest::newRow("queued") << file(0, 10, 0) << sync << false << false << 0.0
                                << Expected{TransferJobStatus::queued, "Queued", false, ""};
        // A file row puts its error into the label and leaves the detail empty. A group row does
        // the reverse: its label is "Failed" and the error goes into the detail.
        QTest::newRow("error") << file(0, 10, 0, QStringLiteral("Is a directory")) << sync << false << false << 0.0
                               << Expected{TransferJobStatus::failed, "Is a directory", true, ""};
        QTest::newRow("error, canceled") << file(4, 10, 0, QStringLiteral("Context canceled")) << sync << true << true
                                         << 0.0 << Expected{TransferJobStatus::canceled, "Context canceled", true, ""};
        QTest::newRow("running") << file(4, 10, 3) << sync << false << false << 0.0
                                 << Expected{TransferJobStatus::running, "Running", false, ""};
        QTest::newRow("done with speed") << file(10, 10, 3, {}, true) << sync << true << false << 0.0
                                         << Expected{TransferJobStatus::successOperated, "Success", false, ""};
        QTest::newRow("done, no group") << file(10, 10, 0, {}, true) << -1 << false << false << 0.0
                                        << Expected{TransferJobStatus::successOperated, "Success", false, ""};
        QTest::newRow("done, copy group") << file(10, 10, 0, {}, true) << copy << true << false << 0.0
                                          << Expected{TransferJobStatus::successOperated, "Success", false, ""};
        // A listed file with no speed of its own, in a sync group that has no speed either, counts
        // as unchanged. Its own speed of 3, a group speed of 50, a copy group or no group at all
        // each give "Success" instead.
        QTest::newRow("done, idle sync") << file(10, 10, 0, {}, true) << sync << true << false << 0.0
                                         << Expected{TransferJobStatus::successNoOperation, "No Changes", false, ""};
        QTest::newRow("done, busy sync") << file(10, 10, 0, {}, true) << sync << true << false << 50.0
                                         << Expected{TransferJobStatus::successOperated, "Success", false, ""};
        // An empty file that rclone lists as transferred is done, while its job runs and after.
        QTest::newRow("empty file transferred") << file(0, 0, 0, {}, true) << copy << false << false << 0.0
                                                << Expected{TransferJobStatus::successOperated, "Success", false, ""};
        QTest::newRow("empty file transferred, job ended") << file(0, 0, 0, {}, true) << copy << true << false << 0.0
                                                           << Expected{TransferJobStatus::successOperated, "Success", false, ""};
    }
    void fileRowStatus()
    {
        QFETCH(TransferJob, job);
        QFETCH(int, groupType);
        QFETCH(bool, groupFinished);
        QFETCH(bool, canceled);
        QFETCH(double, groupSpeed);
        QFETCH(Expected, expected);
        JobGroupManager registry;
        // For -1 the registry stays empty, and the row has to find its status without a group.
        if (groupType >= 0) {
            const auto group = addGroup(registry, JobGroupType(groupType));
            group->setFinished(groupFinished);
            group->setCancelJob(canceled);
            group->setSpeed(groupSpeed);
        }
        // The second part of the context, the error counter, is left empty, so these file rows
        // have to get by without it.
        QCOMPARE(of(job.getStatusInfo({&registry, {}})), expected);
    }

    // A file seen under way that rclone's list of completed transfers (its latest ones only) had
    // let go by the job's end: it went as the job went.
    void unlistedFileAtTheJobsEnd_data()
    {
        QTest::addColumn<bool>("jobFailed");
        QTest::addColumn<int>("errorCount");
        QTest::addColumn<bool>("canceled");
        QTest::addColumn<Expected>("expected");
        QTest::newRow("the job succeeded") << false << 0 << false
                                           << Expected{TransferJobStatus::successOperated, "Success", false, ""};
        // A failed job, a counted error or a stop is each enough to make the file failed; even the
        // stop gives failed and not canceled. The error flag stays false, as the file has no error
        // of its own.
        QTest::newRow("the job failed") << true << 0 << false << Expected{TransferJobStatus::failed, "Failed", false, ""};
        QTest::newRow("errors counted") << false << 2 << false << Expected{TransferJobStatus::failed, "Failed", false, ""};
        QTest::newRow("the job was stopped") << false << 0 << true
                                             << Expected{TransferJobStatus::failed, "Failed", false, ""};
    }
    void unlistedFileAtTheJobsEnd()
    {
        QFETCH(bool, jobFailed);
        QFETCH(int, errorCount);
        QFETCH(bool, canceled);
        QFETCH(Expected, expected);
        JobGroupManager registry;
        const auto group = addGroup(registry, JobGroupType::copy);
        group->setCancelJob(canceled);
        // In the row for the stopped job success is true here, so the cancel flag alone has to
        // bring about the failure.
        group->markFinished(JobStatus({.id = 4, .finished = true, .success = !jobFailed}));
        // The file stands at 0 of 10 bytes in each case, so just the outcome of the job can make
        // the difference.
        TransferJob file = row("Copy", 0, 10, 0, true);
        file.listedTransferred = false;
        const TransferRowContext context{&registry, [errorCount](int) { return errorCount; }};
        QCOMPARE(of(file.getStatusInfo(context)), expected);
    }

    void groupRowStatus_data()
    {
        QTest::addColumn<TransferJob>("job");
        QTest::addColumn<int>("errorCount");
        QTest::addColumn<bool>("canceled");
        QTest::addColumn<bool>("jobFailed");
        QTest::addColumn<Expected>("expected");
        // Queued and running differ by what is known: 0 of 0 bytes is queued, while 0 of 10
        // already counts as running.
        QTest::newRow("queued: no statistics yet") << row("Sync", 0, 0) << 0 << false << false
                                                   << Expected{TransferJobStatus::queued, "Queued", false, ""};
        QTest::newRow("running before its first byte") << row("Sync", 0, 10) << 0 << false << false
                                                       << Expected{TransferJobStatus::running, "Running", false, ""};
        TransferJob emptyFiles = row("Copy", 0, 0);
        // The bytes are 0 of 0 as in the queued row, so the file counts have to show that the job
        // is under way. Once finished, the 5 transfers make it a success and not "No Changes".
        emptyFiles.totalTransfers = 20000;
        emptyFiles.transfers = 5;
        QTest::newRow("empty files running") << emptyFiles << 0 << false << false
                                             << Expected{TransferJobStatus::running, "Running", false, ""};
        QTest::newRow("empty files done") << finished(emptyFiles) << 0 << false << false
                                          << Expected{TransferJobStatus::successOperated, "Success", false, ""};
        TransferJob deletesOnly = row("Sync", 0, 0);
        // Deletes count as a change: without bytes or transfers, these 3 are all that sets the row
        // apart from "no changes" below.
        deletesOnly.deletes = 3;
        QTest::newRow("a sync that only deleted") << finished(deletesOnly) << 0 << false << false
                                                  << Expected{TransferJobStatus::successOperated, "Success", false, ""};
        QTest::newRow("running") << row("Sync", 1, 10) << 0 << false << false
                                 << Expected{TransferJobStatus::running, "Running", false, ""};
        QTest::newRow("failed with detail") << finished(row("Sync", 1, 10), QStringLiteral("Boom")) << 2 << false << false
                                            << Expected{TransferJobStatus::failed, "Failed", true, "Boom"};
        // A stopped job keeps its detail empty, although the row has an error text and one error
        // is counted.
        QTest::newRow("canceled") << finished(row("Sync", 1, 10), QStringLiteral("Context canceled")) << 1 << true << false
                                  << Expected{TransferJobStatus::canceled, "Canceled", true, ""};
        // The error count is 0, so the unsuccessful end of the job has to be enough for a failure.
        QTest::newRow("unsuccessful job without counted errors")
            << finished(row("Sync", 0, 0), QStringLiteral("Directory not found")) << 0 << false << true
            << Expected{TransferJobStatus::failed, "Failed", true, "Directory not found"};
        QTest::newRow("success") << finished(row("Sync", 10, 10)) << 0 << false << false
                                 << Expected{TransferJobStatus::successOperated, "Success", false, ""};
        QTest::newRow("no changes") << finished(row("Sync", 0, 0)) << 0 << false << false
                                    << Expected{TransferJobStatus::successNoOperation, "No Changes", false, ""};
        // Deleting and creating a folder move no bytes, so finishing without an error is a success
        // here, where a sync would read "No Changes".
        QTest::newRow("delete without bytes") << finished(row("Delete", 0, 0)) << 0 << false << false
                                              << Expected{TransferJobStatus::successOperated, "Success", false, ""};
        QTest::newRow("new folder") << finished(row("New Folder", 0, 0)) << 0 << false << false
                                    << Expected{TransferJobStatus::successOperated, "Success", false, ""};
    }
    void groupRowStatus()
    {
        QFETCH(TransferJob, job);
        QFETCH(int, errorCount);
        QFETCH(bool, canceled);
        QFETCH(bool, jobFailed);
        QFETCH(Expected, expected);
        JobGroupManager registry;
        // The group is a sync even for the Copy, Delete and New Folder rows, so a group row has to
        // go by its own job type, unlike the file rows above.
        const auto group = addGroup(registry, JobGroupType::sync);
        group->setCancelJob(canceled);
        if (jobFailed)
            group->markFinished(JobStatus({.id = 4, .finished = true, .success = false}));
        // No row has the id -1, so a counter that was never called is noticed. Finished rows must
        // ask for job 4; for unfinished ones nothing is demanded.
        int askedFor = -1;
        const TransferRowContext context{&registry, [&](int jobId) {
                                             askedFor = jobId;
                                             return errorCount;
                                         }};
        QCOMPARE(of(job.getStatusInfo(context)), expected);
        if (job.isFinish)
            QCOMPARE(askedFor, 4);
    }

    void statusExplanations()
    {
        // A detail takes the place of the general sentence: "Disk full" is shown instead of the
        // text for a failed transfer.
        const QList<std::pair<TransferJobStatusInfo, QString>> cases{
            {{TransferJobStatus::queued, "Queued", false}, "Waiting for available workers."},
            {{TransferJobStatus::running, "Running", false}, "Transferring... Time left is estimated from current speed."},
            {{TransferJobStatus::successOperated, "Success", false}, "Completed - changes applied."},
            {{TransferJobStatus::successNoOperation, "No Changes", false}, "Completed - no changes detected."},
            {{TransferJobStatus::failed, "Failed", true}, "Transfer failed due to errors."},
            {{TransferJobStatus::failed, "Failed", true, "Disk full"}, "Disk full"},
            {{TransferJobStatus::canceled, "Canceled", true}, "Stopped by user."},
        };
        for (const auto& [info, text] : cases)
            QCOMPARE(info.getStatusExplain(), text);
    }

    void filter()
    {
        JobGroupManager registry;
        const auto group = addGroup(registry, JobGroupType::copy);
        const TransferJob groupRow = row("Copy", 0, 0);
        const TransferJob fileRow = row("Copy", 0, 0, 0, true);
        TransferJob orphanGroup = groupRow;
        // Job 99 is not in the registry, so this row and the next stand for rows whose group is
        // gone.
        orphanGroup.jobId = 99;
        TransferJob orphanFile = fileRow;
        orphanFile.jobId = 99;

        // These rows have no bytes and are not finished, yet they pass even the success filter.
        // The match goes by the flags of the group and not by the row's own status.
        for (TransfersFilter f : {TransfersFilter::all, TransfersFilter::running, TransfersFilter::failedOrCanceled,
                                  TransfersFilter::success}) {
            QVERIFY(matchesTransferJob(groupRow, f, registry));
            QVERIFY(matchesTransferJob(fileRow, f, registry));
            QVERIFY(!matchesTransferJob(orphanFile, f, registry));  // its group was removed
            QCOMPARE(matchesTransferJob(orphanGroup, f, registry), f == TransfersFilter::all);
        }
        // A collapsed group hides its file rows even when nothing is filtered out. It is expanded
        // again before the filter flag is cleared, so that the last check depends on that flag
        // alone.
        group->setExpanded(false);
        QVERIFY(!matchesTransferJob(fileRow, TransfersFilter::all, registry));
        group->setExpanded(true);
        // With the flag off the group row still shows under "all", but its file row does not.
        group->setFilterFlag(false);
        QVERIFY(matchesTransferJob(groupRow, TransfersFilter::all, registry));
        QVERIFY(!matchesTransferJob(groupRow, TransfersFilter::success, registry));
        QVERIFY(!matchesTransferJob(fileRow, TransfersFilter::all, registry));

        using S = TransferJobStatus;
        using F = TransfersFilter;
        // Each status belongs to "all" and to exactly one of the three narrower filters, so a new
        // status needs a place in one of them.
        const QList<std::pair<F, QList<S>>> passing{
            {F::all, {S::queued, S::running, S::successOperated, S::successNoOperation, S::failed, S::canceled}},
            {F::running, {S::queued, S::running}},
            {F::failedOrCanceled, {S::failed, S::canceled}},
            {F::success, {S::successOperated, S::successNoOperation}},
        };
        // All 4 filters are tried with all 6 statuses, so a status that passes by mistake is
        // caught as well as one that is left out.
        for (const auto& [f, statuses] : passing) {
            for (S s : {S::queued, S::running, S::successOperated, S::successNoOperation, S::failed, S::canceled})
                QCOMPARE(transfersfilter::passes(s, f), statuses.contains(s));
        }
        // The transfers list opens unfiltered.
        TempPreferences prefs;
        // The temporary store is made before the context and, as locals are destroyed in reverse
        // order, goes after it.
        const CoreContext core(CoreContext::Options{.loadStoredJobGroups = false, .sessionBusNotifications = false});
        QCOMPARE(core.transfersFilter().state(), TransfersFilter::all);
    }
};


NIMBARA_TEST_GUILESS_MAIN(TestTransferRows)
#include "tst_transferrows.moc"
