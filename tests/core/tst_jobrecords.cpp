// Reading rclone's statistics, transferred-files and job-status replies into records:
// replies captured from the real rclone, malformed ones, defaults, equality and the text
// and JSON forms; and the same parse against live replies of the test server.
#include "rclone/jobstatus.h"
#include "jobs/jobstatusitem.h"
#include "rclone/statsitem.h"
#include "rclone/transferreditem.h"
#include "rcloneserver.h"
#include "util/orderedjson.h"
#include "testmain.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>
#include <QTest>

namespace {
// A missing file ends the whole run at once, as a mistake in the test setup. Content that is not a
// JSON object is not reported: it comes back as an empty object, and the parse under test then
// sees no fields.
QJsonObject loadObject(const QString& name)
{
    QFile file(QStringLiteral(NIMBARA_TEST_DATA_DIR "/jobs/") + name);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("missing test data %s", qPrintable(name));
    return QJsonDocument::fromJson(file.readAll()).object();
}

QJsonObject parseObject(const char* text)
{
    return QJsonDocument::fromJson(QByteArray(text)).object();
}

// Every element of a core/transferred reply, or the first failure.
ParseResult<QList<TransferredItem>> transferredList(const QJsonObject& reply)
{
    // Stops at the first element that does not parse and passes its message on, so no partial list
    // is returned. A reply without a transferred list counts as a success with no items.
    QList<TransferredItem> items;
    for (const QJsonValue& entry : reply.value(QStringLiteral("transferred")).toArray()) {
        const auto item = TransferredItem::fromJson(entry.toObject());
        if (!item)
            return ParseResult<QList<TransferredItem>>::failure(item.error());
        items.append(*item);
    }
    return ParseResult<QList<TransferredItem>>::success(items);
}

// The size is fixed at 5000 and differs from the bytes the cases pass, so a speed worked out from
// the size instead of the bytes would give a wrong result.
TransferredItem timed(const char* started, const char* completed, std::optional<qint64> bytes)
{
    return TransferredItem({.size = 5000, .bytes = bytes, .started_at = QString::fromLatin1(started),
                            .completed_at = QString::fromLatin1(completed)});
}
} // namespace

// Lets the record be used as a column type in the data table of transferredSpeed. The macro has to
// stand outside any namespace.
Q_DECLARE_METATYPE(TransferredItem)

class TestJobRecords : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void cleanup() { RcloneServer::shared().printOutputIfFailed(); }

    void capturedStatsReplies()
    {
        const auto running = StatsItem::fromJson(loadObject(QStringLiteral("stats_running.json")));
        QVERIFY2(running.ok(), qPrintable(running.error()));
        // The fields are optionals compared with plain values. An unset optional equals no value,
        // so each of these lines also checks that the field was present in the reply.
        QCOMPARE(running->bytes(), 557064);
        QCOMPARE(running->totalBytes(), 700008);
        QCOMPARE(running->totalTransfers(), 4);
        QCOMPARE(running->fatalError(), false);
        QCOMPARE(*running->elapsedTime(), 4.737419382);
        QCOMPARE(running->lastError(), std::nullopt);
        QCOMPARE(running->transferring()->size(), 2);
        const TransferringItem& first = running->transferring()->at(0);
        QCOMPARE(first.name(), QStringLiteral("big.bin"));
        QCOMPARE(first.size(), 400000);
        QCOMPARE(first.group(), QStringLiteral("job/3"));
        QCOMPARE(first.percentage(), 73);
        QVERIFY(!first.isWaiting());  // absent in rclone's reply
        QCOMPARE(running->transferring()->at(1).name(), QStringLiteral("second.bin"));

        const auto finished = StatsItem::fromJson(loadObject(QStringLiteral("stats_finished.json")));
        QVERIFY(finished.ok());
        QCOMPARE(finished->transferring(), std::nullopt);
        QCOMPARE(finished->transferTime(), 0.0);
        QCOMPARE(finished->transfers(), 4);

        // "eta": null reads as unset.
        const auto empty = StatsItem::fromJson(loadObject(QStringLiteral("stats_missing_source.json")));
        QVERIFY(empty.ok());
        QCOMPARE(empty->eta(), std::nullopt);
        QCOMPARE(empty->bytes(), 0);

        const auto deleted = StatsItem::fromJson(loadObject(QStringLiteral("stats_delete.json")));
        QVERIFY(deleted.ok());
        QCOMPARE(deleted->deletedDirs(), 1);

        const auto withError = StatsItem::fromJson(loadObject(QStringLiteral("stats_all_with_error.json")));
        QVERIFY(withError.ok());
        QCOMPARE(withError->errors(), 4);
        QCOMPARE(withError->retryError(), true);
        QCOMPARE(withError->lastError(), QStringLiteral("open /tmp/jmcap/right/f/ok.txt: is a directory"));
    }

    void capturedTransferredReplies()
    {
        const auto stopped = transferredList(loadObject(QStringLiteral("transferred_stopped.json")));
        QVERIFY2(stopped.ok(), qPrintable(stopped.error()));
        QCOMPARE(stopped->size(), 4);
        QCOMPARE(stopped->at(0).error(), QStringLiteral("context canceled"));
        QCOMPARE(stopped->at(0).bytes(), 262144);
        QCOMPARE(stopped->at(0).checked(), false);
        // An empty error text was sent by rclone and is kept as a set, empty string. It is not the
        // same as an unset field.
        QCOMPARE(stopped->at(2).error(), QString());
        QCOMPARE(stopped->at(3).name(), QStringLiteral("sub/x.txt"));

        // rclone writes up to nine fraction digits; the speed uses them to the microsecond.
        const auto errors = transferredList(loadObject(QStringLiteral("transferred_errors.json")));
        QVERIFY(errors.ok());
        const TransferredItem& locked = errors->at(0);
        QCOMPARE(locked.completed_at(), QStringLiteral("2026-12-14T13:59:42.4041439Z"));
        const auto speed = locked.getSpeed();
        QVERIFY(speed.ok());
        QCOMPARE(*speed, 0.0);  // 10 ms: too short to measure
        const auto big = stopped->at(0).getSpeed();
        QVERIFY(big.ok());
        // The duration of 9.958419613 s gives about 26323.86 bytes per second. Cutting it to whole
        // milliseconds, 9.958 s, would be off by about 1.1 and fail; microseconds are off by a few
        // thousandths and stay within 0.01.
        QVERIFY(qAbs(*big - 262144 / 9.958419613) < 0.01);

        for (const char* name : {"transferred_running.json", "transferred_finished.json"})
            QVERIFY(transferredList(loadObject(QString::fromLatin1(name))).ok());
    }

    // Each row gives what one captured reply must read as. The ids are written as qint64 because
    // QTEST compares only values of exactly the column's type. An empty error column covers both
    // an empty and an unset error.
    void capturedStatusReplies_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<qint64>("id");
        QTest::addColumn<bool>("finished");
        QTest::addColumn<bool>("failed");
        QTest::addColumn<QString>("error");
        QTest::addColumn<bool>("hasOutput");
        QTest::newRow("running") << "status_running.json" << qint64(3) << false << false << "" << false;
        QTest::newRow("finished") << "status_finished.json" << qint64(3) << true << false << "" << true;
        QTest::newRow("missing source") << "status_missing_source.json" << qint64(10) << true << true
                                        << "directory not found" << true;
        QTest::newRow("stopped") << "status_stopped.json" << qint64(14) << true << true << "context canceled" << true;
        QTest::newRow("file error") << "status_errors.json" << qint64(27) << true << true
                                    << "open /tmp/jmcap/right/f/ok.txt: is a directory" << true;
    }
    void capturedStatusReplies()
    {
        QFETCH(QString, file);
        const auto status = JobStatus::fromJson(loadObject(file));
        QVERIFY2(status.ok(), qPrintable(status.error()));
        QTEST(status->id(), "id");
        QTEST(status->finished().value_or(false), "finished");
        QTEST(status->finishedUnsuccessfully(), "failed");
        QTEST(status->error().value_or(QString()), "error");
        QTEST(status->output().has_value(), "hasOutput");  // "output": null while running
        // The group name is checked against the id of the same reply, for example job/3 for id 3.
        // The two have to match because statistics are asked for by this group name.
        QCOMPARE(status->group(), QStringLiteral("job/") + QString::number(status->id()));
    }

    // Each file breaks one rule, and the message column holds the part of the error that names the
    // field at fault. For list elements the position is included, as in "transferring"[0].
    void malformedRepliesFail_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("message");
        QTest::newRow("element without name") << "stats_transferring_without_name.json" << "\"name\" is missing";
        QTest::newRow("size null") << "stats_transferring_size_null.json" << "\"size\" is missing";
        QTest::newRow("bytes as text") << "stats_bytes_as_text.json" << "\"bytes\" must be a number, not a text";
        QTest::newRow("transferring not a list") << "stats_transferring_not_list.json" << "\"transferring\" must be a list";
        QTest::newRow("element not an object") << "stats_transferring_element_not_object.json"
                                               << "\"transferring\"[0] must be an object";
        QTest::newRow("boolean as number") << "stats_fatal_error_as_number.json" << "\"fatalError\" must be a boolean";
        QTest::newRow("isWaiting as text") << "stats_is_waiting_as_text.json" << "\"isWaiting\" must be a boolean";
        QTest::newRow("transferred name as number") << "transferred_name_as_number.json" << "\"name\" must be a text";
        QTest::newRow("transferred checked as text") << "transferred_checked_as_text.json" << "\"checked\" must be a boolean";
        QTest::newRow("status without id") << "status_without_id.json" << "\"id\" is missing";
        QTest::newRow("status id as text") << "status_id_as_text.json" << "\"id\" must be a number";
        QTest::newRow("status output as list") << "status_output_as_list.json" << "\"output\" must be an object";
        QTest::newRow("status success as number") << "status_success_as_number.json" << "\"success\" must be a boolean";
    }
    void malformedRepliesFail()
    {
        QFETCH(QString, file);
        QFETCH(QString, message);
        const QJsonObject object = loadObject(QStringLiteral("malformed/") + file);
        QString error;
        // The file name's prefix selects the parser, and whatever is neither stats_ nor status_
        // goes through the transferred list. A new file therefore needs the right prefix, or it is
        // read as the wrong kind of reply.
        if (file.startsWith(QLatin1String("stats_")))
            error = StatsItem::fromJson(object).error();
        else if (file.startsWith(QLatin1String("status_")))
            error = JobStatus::fromJson(object).error();
        else
            error = transferredList(object).error();
        // Only a part of the message is looked for, so a parser may add context around it. An
        // empty error fails here too, since no expected message is empty.
        QVERIFY2(error.contains(message), qPrintable(error));
    }

    void numbersAndDefaults()
    {
        // Integer fields keep the integer part of any number; real fields take integers.
        const auto stats = StatsItem::fromJson(parseObject(
            "{\"bytes\": 10.7, \"errors\": -2.9, \"elapsedTime\": 3, \"totalBytes\": 9007199254740993}"));
        QVERIFY(stats.ok());
        QCOMPARE(stats->bytes(), 10);
        QCOMPARE(stats->errors(), -2);
        QCOMPARE(stats->elapsedTime(), 3.0);
        QCOMPARE(stats->totalBytes(), Q_INT64_C(9007199254740993));

        // An empty reply is the failure value of core/stats: every field unset.
        const auto empty = StatsItem::fromJson({});
        QVERIFY(empty.ok());
        QCOMPARE(*empty, StatsItem());
        QCOMPARE(qHash(*empty), qHash(StatsItem()));

        // A missing isWaiting and an explicit null are treated alike and give false, so callers
        // get a plain boolean. Bytes has no such default and stays unset.
        for (const char* text : {"{\"name\": \"a\", \"size\": 1}", "{\"name\": \"a\", \"size\": 1, \"isWaiting\": null}"}) {
            const auto item = TransferringItem::fromJson(parseObject(text));
            QVERIFY(item.ok());
            QVERIFY(!item->isWaiting());
            QCOMPARE(item->bytes(), std::nullopt);
        }
        QVERIFY(TransferringItem::fromJson(parseObject("{\"name\": \"a\", \"size\": 1, \"isWaiting\": true}"))->isWaiting());

        const auto status = JobStatus::fromJson(parseObject("{\"id\": 7}"));
        QVERIFY(status.ok());
        QCOMPARE(status->finished(), std::nullopt);
        QVERIFY(!status->finishedUnsuccessfully());
        // An unfinished status never counts as failed; a finished one without success does.
        QVERIFY(JobStatus({.id = 7, .finished = true}).finishedUnsuccessfully());
        QVERIFY(!JobStatus({.id = 7, .finished = true, .success = true}).finishedUnsuccessfully());
    }

    void equalityAndHash()
    {
        const TransferringItem a({.name = QStringLiteral("a"), .size = 1});
        const TransferringItem b({.name = QStringLiteral("b"), .size = 2});
        // The same two transfers in another order make a different record, since the list is
        // compared position by position. Equal records built separately must also have equal
        // hashes, or sets and hash keys would miss them.
        const StatsItem ab({.transferring = QList<TransferringItem>{a, b}});
        const StatsItem ba({.transferring = QList<TransferringItem>{b, a}});
        QVERIFY(!(ab == ba));
        QCOMPARE(ab, StatsItem({.transferring = QList<TransferringItem>{a, b}}));
        QCOMPARE(qHash(ab), qHash(StatsItem({.transferring = QList<TransferringItem>{a, b}})));

        // Unset equals only unset: not zero, not the empty list.
        QVERIFY(!(StatsItem({.bytes = 0}) == StatsItem()));
        QVERIFY(!(StatsItem({.transferring = QList<TransferringItem>{}}) == StatsItem()));
        QVERIFY(qHash(StatsItem({.bytes = 0})) != qHash(StatsItem()));

        const JobStatus withOutput({.id = 1, .output = QJsonObject{{"x", 1}}});
        QCOMPARE(withOutput, JobStatus({.id = 1, .output = QJsonObject{{"x", 1}}}));
        QVERIFY(!(withOutput == JobStatus({.id = 1, .output = QJsonObject{{"x", 2}}})));
        // The set merges its two entries only if both hash and equality agree on separately built
        // JSON objects, so this covers the output field in both functions.
        QSet<JobStatus> set{withOutput, JobStatus({.id = 1, .output = QJsonObject{{"x", 1}}})};
        QCOMPARE(set.size(), 1);
    }

    void jsonAndTextForms()
    {
        const auto stats = StatsItem::fromJson(loadObject(QStringLiteral("stats_running.json")));
        QVERIFY(stats.ok());
        const OrderedJson json = stats->toJson();
        // Every field in field order, unset ones as null, nested records as objects.
        QCOMPARE(QString::fromStdString(json.begin().key()), QStringLiteral("bytes"));
        QCOMPARE(QString::fromStdString((--json.end()).key()), QStringLiteral("lastError"));
        QVERIFY(json.at("lastError").is_null());
        QCOMPARE(json.size(), size_t(22));
        // Writing and reading back must lose nothing. This works for unset fields because they are
        // written as null and null reads as unset again.
        const auto again = StatsItem::fromJson(orderedjson::toQt(json).toObject());
        QVERIFY(again.ok());
        QCOMPARE(*again, *stats);

        // The speed is given as the integer 3 and appears as 3.0 in both forms, because it is a
        // real field; bytes and size stay without a decimal point. isWaiting prints false, never
        // null.
        const TransferringItem item({.bytes = 5, .name = QStringLiteral("a.txt"), .size = 10, .speed = 3});
        QCOMPARE(item.toString(), QStringLiteral("TransferringItem(bytes: 5, eta: null, group: null, name: a.txt, "
                                                 "percentage: null, size: 10, speed: 3.0, speedAvg: null, isWaiting: false)"));
        QCOMPARE(orderedjson::compactString(item.toJson()),
                 QStringLiteral("{\"bytes\":5,\"eta\":null,\"group\":null,\"name\":\"a.txt\",\"percentage\":null,"
                                "\"size\":10,\"speed\":3.0,\"speedAvg\":null,\"isWaiting\":false}"));
        QVERIFY(StatsItem({.bytes = 1, .elapsedTime = 2.5}).toString().startsWith(
            QStringLiteral("StatsItem(bytes: 1, checks: null, deletedDirs: null, deletes: null, elapsedTime: 2.5, ")));
        QVERIFY(StatsItem({.transferring = QList<TransferringItem>{item}}).toString().contains(
            QStringLiteral("transferring: [TransferringItem(bytes: 5,")));

        // The nested output object appears in the text as compact JSON, while the unset fields
        // around it print as null.
        const JobStatus status({.id = 4, .finished = true, .output = QJsonObject{{"a", 1}}});
        QCOMPARE(status.toString(), QStringLiteral("JobStatus(id: 4, startTime: null, endTime: null, finished: true, "
                                                   "success: null, error: null, group: null, output: {\"a\":1})"));
        QCOMPARE(orderedjson::compactString(TransferredItem({.name = QStringLiteral("n"), .checked = true}).toJson()),
                 QStringLiteral("{\"error\":null,\"name\":\"n\",\"size\":null,\"bytes\":null,\"checked\":true,"
                                "\"started_at\":null,\"completed_at\":null,\"group\":null}"));
    }

    // Speed is bytes divided by the time between start and end, and 0 when that time is under 0.1
    // s or the bytes or times are missing. At exactly 0.1 s the division already applies: 1000 /
    // 0.1 = 10000.
    void transferredSpeed_data()
    {
        QTest::addColumn<TransferredItem>("item");
        QTest::addColumn<double>("speed");
        QTest::newRow("exactly 0.1 s") << timed("2024-01-01T10:00:00.000Z", "2024-01-01T10:00:00.100Z", 1000) << 10000.0;
        QTest::newRow("0.09 s") << timed("2024-01-01T10:00:00.000Z", "2024-01-01T10:00:00.090Z", 1000) << 0.0;
        // The duration is 99.999 ms. Rounded to milliseconds it would be 100 and pass the limit,
        // so the comparison has to use the finer value.
        QTest::newRow("a microsecond short")
            << timed("2024-01-01T10:00:00.000000Z", "2024-01-01T10:00:00.099999Z", 1000) << 0.0;
        QTest::newRow("negative") << timed("2024-01-01T10:00:01Z", "2024-01-01T10:00:00Z", 1000) << 0.0;
        QTest::newRow("bytes 0") << timed("2024-01-01T10:00:00Z", "2024-01-01T10:00:02Z", 0) << 0.0;
        QTest::newRow("bytes unset") << timed("2024-01-01T10:00:00Z", "2024-01-01T10:00:02Z", std::nullopt) << 0.0;
        // 12:00 at +02:00 is 10:00 UTC, so 4 s have passed and 4000 / 4 = 1000. Ignoring the zones
        // would make the time negative and the speed 0.
        QTest::newRow("zones") << timed("2024-01-01T12:00:00+02:00", "2024-01-01T10:00:04Z", 4000) << 1000.0;
        // Times without a zone are accepted as well: half a second for 100 bytes gives 200.
        QTest::newRow("local times") << timed("2024-01-01T10:00:00.500", "2024-01-01T10:00:01", 100) << 200.0;
        QTest::newRow("no times") << TransferredItem({.bytes = 5}) << 0.0;
    }
    void transferredSpeed()
    {
        QFETCH(TransferredItem, item);
        const auto speed = item.getSpeed();
        // A speed of 0 for lack of data is a valid result, not an error. Only a time that cannot
        // be read makes getSpeed fail.
        QVERIFY2(speed.ok(), qPrintable(speed.error()));
        QTEST(*speed, "speed");
    }

    void transferredSpeedOfBadTimeFails()
    {
        // The message has to quote the unreadable text. The second case has a good start and month
        // 13 in the end, so both times are checked.
        const auto speed = timed("yesterday", "2024-01-01T10:00:00Z", 5).getSpeed();
        QVERIFY(!speed.ok());
        QVERIFY(speed.error().contains(QStringLiteral("yesterday")));
        QVERIFY(!timed("2024-01-01T10:00:00Z", "2024-13-01T10:00:00Z", 5).getSpeed().ok());
    }

    // Equality follows the announcement, not the path: a copy equals its source, but two items
    // made for one folder differ. A list in which a folder is announced anew therefore compares as
    // changed, so the second announcement is not mistaken for the first.
    void jobStatusItemsAreDistinctAnnouncements()
    {
        const JobStatusItem first(QStringLiteral("left:docs"));
        const JobStatusItem copy = first;
        QCOMPARE(copy, first);
        QVERIFY(!(JobStatusItem(QStringLiteral("left:docs")) == first));
        QList<JobStatusItem> list{first};
        QVERIFY(!(list == QList<JobStatusItem>{JobStatusItem(QStringLiteral("left:docs"))}));
    }

    // The live server's replies during a slowed copy that is then stopped parse as well.
    void liveRepliesOfASlowedCopy()
    {
        auto& rclone = RcloneServer::shared();
        QString startError;
        QVERIFY2(rclone.start(&startError), qPrintable(startError));
        rclone.reset();
        // 600 KiB at 100 KiB/s take about 6 seconds, which leaves time to catch the file in flight
        // and stop the job before the copy completes.
        rclone.writeFile(QStringLiteral("left"), QStringLiteral("slow.bin"), QByteArray(600 * 1024, 'x'));
        rclone.writeFile(QStringLiteral("left"), QStringLiteral("small.txt"), "hello");
        int status = 0;
        rclone.call(QStringLiteral("core/bwlimit"), {{"rate", "100k"}}, &status);
        QCOMPARE(status, 200);
        const QJsonObject started = rclone.call(QStringLiteral("sync/copy"),
                                                {{"srcFs", "left:"}, {"dstFs", "right:"}, {"_async", true}}, &status);
        QCOMPARE(status, 200);
        const qint64 jobId = started.value(QStringLiteral("jobid")).toInteger();
        const QJsonObject group{{"group", QStringLiteral("job/%1").arg(jobId)}};

        // Both files start together; the small one may still be listed for a moment,
        // so the slowed file is looked up by name rather than by position.
        std::optional<StatsItem> inFlight;
        qsizetype slowAt = -1;
        // A reply that does not parse or lists no transfers yet only means another round. The
        // whole reply is copied together with the index, because the position found holds for that
        // one snapshot only.
        QTRY_VERIFY_WITH_TIMEOUT(([&] {
            const auto stats = StatsItem::fromJson(rclone.call(QStringLiteral("core/stats"), group));
            if (!stats.ok() || !stats->transferring())
                return false;
            for (qsizetype i = 0; i < stats->transferring()->size(); ++i) {
                if (stats->transferring()->at(i).name() == QStringLiteral("slow.bin")) {
                    inFlight = *stats;
                    slowAt = i;
                }
            }
            return inFlight.has_value();
        }()), 10000);
        QCOMPARE(inFlight->transferring()->at(slowAt).size(), 600 * 1024);
        // Only a lower bound, since the total may also include the small file copied alongside.
        QVERIFY(inFlight->totalBytes().value_or(0) >= 600 * 1024);

        rclone.call(QStringLiteral("job/stop"), {{"jobid", jobId}}, &status);
        QCOMPARE(status, 200);
        std::optional<JobStatus> ended;
        // The stop is accepted before the job has wound down, so replies that still say unfinished
        // are passed over until the final one arrives.
        QTRY_VERIFY_WITH_TIMEOUT(([&] {
            const auto parsed = JobStatus::fromJson(rclone.call(QStringLiteral("job/status"), {{"jobid", jobId}}));
            if (parsed.ok() && parsed->finished().value_or(false))
                ended = *parsed;
            return ended.has_value();
        }()), 10000);
        QCOMPARE(ended->id(), jobId);
        QVERIFY(ended->finishedUnsuccessfully());
        QVERIFY(!ended->error().value_or(QString()).isEmpty());

        const auto files = transferredList(rclone.call(QStringLiteral("core/transferred"), group));
        QVERIFY2(files.ok(), qPrintable(files.error()));
        // The loop below would also pass on an empty list or one without the slowed file. The flag
        // makes sure that the interrupted file was listed and its error checked.
        bool sawSlow = false;
        for (const TransferredItem& file : *files) {
            // Every listed file must have times that can be read, the interrupted one included.
            // The value is not compared, as it depends on the machine.
            QVERIFY(file.getSpeed().ok());
            if (file.name() == QStringLiteral("slow.bin")) {
                sawSlow = true;
                QVERIFY(!file.error().value_or(QString()).isEmpty());
            }
        }
        QVERIFY(sawSlow);
    }
};


NIMBARA_TEST_GUILESS_MAIN(TestJobRecords)
#include "tst_jobrecords.moc"
