// The feeds of the job monitor with replies the real rclone will not give on demand: the
// polling requests' failure forms, the first-error dialog of the live statistics, the merge
// of transferred files into a group, the ordered file map, and the rows of the transfers
// table (made again only for the groups that changed, once per turn of the event loop).
#include "awaittask.h"
#include "stubhttpserver.h"

#include "rclone/api.h"
#include "jobs/jobgroupmanager.h"
#include "jobs/corestatsnotifier.h"
#include "jobs/coretransferrednotifier.h"
#include "jobs/jobtransfernotifier.h"
#include "jobs/transferrowbuilder.h"
#include "rclone/apicalllog.h"
#include "rclone/apicalllognotifier.h"
#include "testmain.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace std::chrono_literals;

namespace {

QByteArray transferredReply(const QStringList& names)
{
    QJsonArray list;
    for (const QString& name : names)
        list.append(QJsonObject{{"name", name}, {"size", 10}, {"bytes", 10}, {"error", ""}, {"group", "job/7"}});
    return QJsonDocument(QJsonObject{{"transferred", list}}).toJson(QJsonDocument::Compact);
}

TransferredItem file(const QString& name, const QString& started, const QString& completed, qint64 bytes)
{
    return TransferredItem({.error = QString(), .name = name, .size = bytes, .bytes = bytes, .checked = false,
                            .started_at = started, .completed_at = completed});
}

JobGroupInfoPtr group(int id, JobGroupType type, const QString& src = "left:docs", const QString& dst = "right:backup")
{
    return JobGroupInfo::create(QStringLiteral("job/%1").arg(id), src, "docs/report.txt", dst, QString(), type,
                                QDateTime::currentDateTime().addSecs(id), true);
}

} // namespace

Q_DECLARE_METATYPE(JobGroupType)

class TestJobFeeds : public QObject {
    Q_OBJECT
private:
    StubHttpServer* m_stub = nullptr;
    ConnectionInfoPtr m_connection;
    // The call log the requests tell their failures to.
    std::unique_ptr<APICallLogNotifier> m_callLog;
    std::unique_ptr<QSignalSpy> m_networkErrors;

private Q_SLOTS:
    void init()
    {
        m_stub = new StubHttpServer(this);
        QVERIFY(m_stub->listen());
        ConnectionInfo::Fields fields;
        fields.remoteAddress = m_stub->url().chopped(1);
        m_connection = ConnectionInfo::create(fields);
        API::setConnectionSource([this] { return m_connection; });
        API::setResponseHeaderLimit(500ms);
        m_callLog = std::make_unique<APICallLogNotifier>();
        m_networkErrors = std::make_unique<QSignalSpy>(m_callLog.get(), &APICallLogNotifier::networkErrorRaised);
        API::setCallLog(m_callLog.get());
    }

    void cleanup()
    {
        API::setCallLog(nullptr);
        m_networkErrors.reset();
        m_callLog.reset();
        API::setConnectionSource({});
        API::setResponseHeaderLimit(API::kDefaultResponseHeaderLimit);
        delete m_stub;
        m_stub = nullptr;
    }

    void pollingRequestFailures()
    {
        // The transferred-bytes rule: only an entry whose error is the empty text counts as done.
        m_stub->setReply("/core/transferred", StubReply::json(R"({"transferred":[
            {"name":"a","error":"","bytes":0,"size":500},
            {"name":"b","error":"denied","bytes":0,"size":500},
            {"name":"c","bytes":0,"size":500}]})"));
        const QList<TransferredItem> files = awaitTask(API::fetchTransferredJob(7));
        QCOMPARE(m_stub->lastRequest().body, QByteArray(R"({"group":"job/7","_group":"nimbara/look"})"));
        QCOMPARE(files.size(), 3);
        QCOMPARE(files.at(0).bytes(), std::optional<qint64>(500));
        QCOMPARE(files.at(1).bytes(), std::optional<qint64>(0));
        QCOMPARE(files.at(2).bytes(), std::optional<qint64>(0));
        awaitTask(API::fetchTransferredJob(-1));
        QCOMPARE(m_stub->lastRequest().body, QByteArray(R"({"_group":"nimbara/look"})"));

        m_stub->setReply("/core/transferred", StubReply::json(R"({"other":[]})"));
        QVERIFY(awaitTask(API::fetchTransferredJob(7)).isEmpty());
        m_stub->setReply("/core/stats", StubReply::json(R"({"bytes":"many"})"));
        QCOMPARE(awaitTask(API::coreStatsJob(7)), std::nullopt);
        m_stub->setReply("/core/stats", StubReply::json("{}", 500));
        QCOMPARE(awaitTask(API::coreStatsJob(7)), std::nullopt);

        m_stub->setReply("/job/status", StubReply::json(R"({"error":"not here"})", 404));
        const JobStatus rejected = awaitTask(API::getJobStatus(7));
        QCOMPARE(m_stub->lastRequest().body, QByteArray(R"({"jobid":7,"_group":"nimbara/look"})"));
        QVERIFY(rejected.finishedUnsuccessfully());
        QCOMPARE(rejected.error(), std::optional<QString>("Failed to get job status. Status Code: 404"));
        // A server that does not know the job says so.
        m_stub->setReply("/job/status", StubReply::json(R"({"error":"job not found","status":500})", 500));
        const JobStatus unknown = awaitTask(API::getJobStatus(7));
        QVERIFY(unknown.finishedUnsuccessfully());
        QCOMPARE(unknown.error(), std::optional<QString>(QString::fromLatin1(API::kJobNotFound)));

        // No reply: an unfinished status that carries the failure.
        m_stub->setReply("/job/status", StubReply::hanging());
        const JobStatus silent = awaitTask(API::getJobStatus(7));
        QCOMPARE(silent.finished(), std::optional<bool>(false));
        QVERIFY(!silent.error().value_or(QString()).isEmpty());
        QCOMPARE(m_networkErrors->size(), 0);
    }

    void firstErrorToldOnce_data()
    {
        QTest::addColumn<bool>("cancelled");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("message");
        QTest::newRow("error") << false << "Network Error" << "Job 7 encountered error(s). Please check the logs.";
        QTest::newRow("cancelled") << true << "Job Canceled" << "Job 7 was canceled by user";
    }
    void firstErrorToldOnce()
    {
        QFETCH(bool, cancelled);
        QFETCH(QString, title);
        QFETCH(QString, message);
        JobGroupManager groups;
        CoreStatsNotifier stats(groups);
        QSignalSpy messages(&stats, &CoreStatsNotifier::jobErrorMessage);
        const JobGroupInfoPtr copy = group(7, JobGroupType::copy);
        copy->setCancelJob(cancelled);
        awaitTask(groups.addJobGroupInfo(copy));

        // Not watched: nothing is asked.
        awaitTask(stats.coreStat(7));
        QCOMPARE(m_stub->requestCount(), 0);

        stats.addJob(7);
        m_stub->setReply("/core/stats", StubReply::json(R"({"bytes":40,"totalBytes":100,"errors":1,"lastError":"disk full"})"));
        awaitTask(stats.coreStat(7));
        awaitTask(stats.coreStat(7));
        QCOMPARE(messages.size(), 1);
        QCOMPARE(messages.first(), (QVariantList{message, title}));
        QCOMPARE(copy->lastError(), QString("disk full"));
        QCOMPARE(copy->bytes(), qint64(40));
        QCOMPARE(stats.state().size(), 1);

        // The user's expansion survives the next reply; a failed request replaces nothing:
        // the record and the group's figures stay as last received.
        stats.toggleExpand(7);
        const StatsItem received = stats.state().first().stats;
        m_stub->setReply("/core/stats", StubReply::json("{}", 500));
        awaitTask(stats.coreStat(7));
        QCOMPARE(stats.state().first().stats, received);
        QVERIFY(!stats.state().first().isExpanded);
        QCOMPARE(copy->bytes(), qint64(40));
        QCOMPARE(copy->totalBytes(), qint64(100));
        QCOMPARE(messages.size(), 1);
        // A reply is a reply, even one without a single figure: it is not taken for a failure.
        m_stub->setReply("/core/stats", StubReply::json("{}"));
        awaitTask(stats.coreStat(7));
        QCOMPARE(stats.state().first().stats, StatsItem());
        QCOMPARE(copy->bytes(), qint64(0));

        awaitTask(stats.removeJob(7));
        QVERIFY(stats.state().isEmpty());
        const int asked = m_stub->requestCount();
        awaitTask(stats.coreStat(7));
        QCOMPARE(m_stub->requestCount(), asked);
    }

    void stoppingEveryJobOfAServer_data()
    {
        QTest::addColumn<QString>("server");  // how the server behaves
        QTest::addColumn<QList<qint64>>("stopped");
        QTest::addColumn<bool>("ended");
        QTest::addColumn<bool>("answered");
        QTest::newRow("nothing runs") << "idle" << QList<qint64>{} << true << true;
        QTest::newRow("a running job ends when told") << "obeys" << QList<qint64>{6} << true << true;
        QTest::newRow("a running job never ends") << "stuck" << QList<qint64>{6} << false << true;
        QTest::newRow("the server does not answer") << "silent" << QList<qint64>{} << true << false;
        QTest::newRow("only a request of the app's own runs") << "own" << QList<qint64>{} << true << true;
    }

    // Every job the server lists that has not ended is told to stop, and its end awaited;
    // jobs that ended (or that the server no longer knows) are left alone, and so is a
    // request of the app's own that moves no data (its mark names it). The requests go to
    // the server named, not to the selected one, and the whole stop keeps to its bound.
    void stoppingEveryJobOfAServer()
    {
        QFETCH(QString, server);
        QFETCH(QList<qint64>, stopped);
        QFETCH(bool, ended);
        QFETCH(bool, answered);
        StubHttpServer embedded;
        QVERIFY(embedded.listen());
        ConnectionInfo::Fields fields;
        fields.remoteAddress = embedded.url().chopped(1);
        fields.userName = QStringLiteral("u");
        fields.password = QStringLiteral("p");
        fields.useAccount = true;
        const ConnectionInfoPtr target = ConnectionInfo::create(fields);
        const QByteArray unfinished = R"({"id":6,"finished":false,"success":false,"error":""})";
        embedded.setReply("/job/list", server == QLatin1String("silent") ? StubReply::hanging()
                                                                         : StubReply::json(R"({"jobids":[3,5,6]})"));
        embedded.setReplyForBody("/job/status", R"("jobid":3)",
                                 StubReply::json(R"({"id":3,"finished":true,"success":true,"error":""})"));
        embedded.setReplyForBody("/job/status", R"("jobid":5)",
                                 StubReply::json(R"({"error":"job not found","status":500})", 500));
        embedded.setReplyForBody("/job/status", R"("jobid":6)",
                                 server == QLatin1String("idle")
                                     ? StubReply::json(R"({"id":6,"finished":true,"success":false,"error":"x"})")
                                 : server == QLatin1String("own")
                                     ? StubReply::json(R"({"id":6,"finished":false,"success":false,"error":"","group":")"
                                                       + QByteArray(API::kOwnRequestGroup) + R"("})")
                                     : StubReply::json(unfinished));
        embedded.setReply("/job/stop", StubReply::json("{}"));
        if (server == QLatin1String("obeys")) {
            connect(&embedded, &StubHttpServer::requestReceived, &embedded, [&embedded](const RecordedRequest& request) {
                if (request.path == "/job/stop")
                    embedded.setReplyForBody("/job/status", R"("jobid":6)",
                                             StubReply::json(R"({"id":6,"finished":true,"success":false})"));
            });
        }
        int waitingTold = 0;
        QElapsedTimer clock;
        clock.start();
        const RunningJobsStop result =
            awaitTask(API::stopRunningJobsAt(target, 800ms, [&waitingTold] { ++waitingTold; }));
        const qint64 took = clock.elapsed();

        QCOMPARE(result.stopped, stopped);
        QCOMPARE(result.ended, ended);
        QCOMPARE(result.answered, answered);
        QCOMPARE(waitingTold, stopped.isEmpty() ? 0 : 1);
        QList<QByteArray> stops;
        for (const RecordedRequest& request : embedded.requests()) {
            QCOMPARE(request.headers.value("authorization"), QByteArray("Basic ") + QByteArray("u:p").toBase64());
            if (request.path == "/job/stop")
                stops.append(request.body);
        }
        QCOMPARE(stops, stopped.isEmpty() ? QList<QByteArray>{} : QList<QByteArray>{R"({"jobid":6,"_group":"nimbara/look"})"});
        QCOMPARE(m_stub->requestCount(), 0);
        if (server == QLatin1String("stuck"))
            QVERIFY2(took >= 700, qPrintable(QString::number(took)));
        QVERIFY2(took < 3000, qPrintable(QString::number(took)));
    }

    void transferredFilesMerge()
    {
        JobGroupManager groups;
        CoreTransferredNotifier transferred(groups, {.loadFromDatabase = false});
        const JobGroupInfoPtr copy = group(7, JobGroupType::copy);
        awaitTask(groups.addJobGroupInfo(copy));

        QStringList names;
        for (int i = 0; i <= 100; ++i)
            names.append(QStringLiteral("f%1.txt").arg(i));
        m_stub->enqueueReply("/core/transferred", StubReply::json(transferredReply(names)));
        awaitTask(transferred.coreTransferred(7));
        QCOMPARE(copy->itemsByName().size(), 100);
        QVERIFY(!copy->itemsByName().contains("f0.txt"));
        QCOMPARE(transferred.state().size(), 1);
        QVERIFY(transferred.state().first() == copy);

        // A file reported again moves to the end.
        m_stub->enqueueReply("/core/transferred", StubReply::json(transferredReply({"f5.txt"})));
        awaitTask(transferred.coreTransferred(7));
        QCOMPARE(copy->itemsByName().keys().last(), QString("f5.txt"));
        QCOMPARE(copy->itemsByName().size(), 100);

        // A finished rename or delete of one item shows no file; a finished download whose
        // list stayed empty names the downloaded item in its source.
        const JobGroupInfoPtr rename = group(8, JobGroupType::rename);
        const JobGroupInfoPtr download = group(9, JobGroupType::download, "left:docs", "/:home/ann/Downloads/report.txt");
        awaitTask(groups.addJobGroupInfo(rename));
        awaitTask(groups.addJobGroupInfo(download));
        rename->setFinished(true);
        download->setFinished(true);
        m_stub->enqueueReply("/core/transferred", StubReply::json(transferredReply({"old.txt"})));
        awaitTask(transferred.coreTransferred(8));
        QVERIFY(rename->itemsByName().isEmpty());
        m_stub->enqueueReply("/core/transferred", StubReply::json(transferredReply({})));
        awaitTask(transferred.coreTransferred(9));
        QCOMPARE(download->srcRemote(), QString("left:docs/report.txt"));
        // Newest first: the later calls put their groups at the front.
        QCOMPARE(transferred.state().size(), 3);
        QVERIFY(transferred.state().first() == download);

        // Unknown group: nothing listed.
        m_stub->enqueueReply("/core/transferred", StubReply::json(transferredReply({"x"})));
        awaitTask(transferred.coreTransferred(99));
        QCOMPARE(transferred.state().size(), 3);

        // Error counts: files with an error text, plus one for a group that counts errors.
        QCOMPARE(transferred.countErrorsForJob(7), 0);
        copy->itemsByName().insert("bad.txt", TransferredItem({.error = QString("denied"), .name = QString("bad.txt")}));
        copy->updateStats(StatsItem({.errors = 2}));
        QCOMPARE(transferred.countErrorsForJob(7), 2);
        QCOMPARE(transferred.errorCountByJob("job/7"), 1);
        QCOMPARE(transferred.countErrorsForJob(8), 0);
    }

    // A list asked for while the job ran that comes back after its end (the poll of its files
    // went out just before the poll of its status) is no sign that rclone lists no file of it:
    // the source text stays until a list asked after the end is empty too.
    void aListAskedBeforeTheEndCompletesNoSource()
    {
        JobGroupManager groups;
        CoreTransferredNotifier transferred(groups, {.loadFromDatabase = false});
        const JobGroupInfoPtr download = group(9, JobGroupType::download, "left:docs", "/:home/ann/Downloads/report.txt");
        awaitTask(groups.addJobGroupInfo(download));
        StubReply late = StubReply::json(transferredReply({}));
        late.delayMs = 200;
        m_stub->enqueueReply("/core/transferred", late);
        QCoro::Task<void> asked = transferred.coreTransferred(9);
        QVERIFY(m_stub->waitForRequests(1));
        download->setFinished(true);
        awaitTask(std::move(asked));
        QCOMPARE(download->srcRemote(), QString("left:docs"));

        m_stub->enqueueReply("/core/transferred", StubReply::json(transferredReply({})));
        awaitTask(transferred.coreTransferred(9, false, true));
        QCOMPARE(download->srcRemote(), QString("left:docs/report.txt"));
    }

    void transferRows()
    {
        const QString t0 = "2024-05-01T12:00:00.000";
        const QString t1 = "2024-05-01T12:00:02.000";
        // Expanded, speed 0: the average of the files' speeds; the in-flight copy of a file
        // already transferred leaves the in-flight list.
        const JobGroupInfoPtr expanded = group(1, JobGroupType::copy);
        expanded->itemsByName().insert("a", file("a", t0, t1, 200));
        expanded->itemsByName().insert("b", file("b", t0, t1, 600));
        expanded->items().prepend(file("a", t0, t0, 10));
        expanded->items().prepend(file("c", t0, t0, 10));
        // Collapsed: its row only.
        const JobGroupInfoPtr collapsed = group(2, JobGroupType::copy);
        collapsed->setExpanded(false);
        collapsed->itemsByName().insert("x", file("x", t0, t1, 10));
        // One file: the file row takes the group's speed.
        const JobGroupInfoPtr single = group(3, JobGroupType::upload);
        single->setSpeed(123.0);
        single->itemsByName().insert("only", file("only", t0, t1, 10));
        // Invisible: no rows.
        const JobGroupInfoPtr hidden = JobGroupInfo::create("job/4", "a", "", "b", "", JobGroupType::copy,
                                                            QDateTime::currentDateTime(), false);

        const QList<TransferJob> rows = JobTransferNotifier::buildCombinedList({expanded, collapsed, single, hidden});
        QCOMPARE(rows.size(), 1 + 3 + 1 + 1 + 1);
        QCOMPARE(rows.at(0).jobId, 1);
        QVERIFY(!rows.at(0).isChild);
        QCOMPARE(rows.at(0).speed, (0.0 + 100.0 + 300.0) / 3);
        QCOMPARE(rows.at(1).name, QString("c"));
        QCOMPARE(rows.at(2).name, QString("a"));
        QCOMPARE(rows.at(2).bytes, qint64(200));
        QCOMPARE(rows.at(3).name, QString("b"));
        QCOMPARE(expanded->items().size(), 1);
        QCOMPARE(rows.at(4).jobId, 2);
        QVERIFY(!rows.at(4).isChild);
        QCOMPARE(rows.at(5).jobId, 3);
        QCOMPARE(rows.at(6).name, QString("only"));
        QCOMPARE(rows.at(6).speed, 123.0);
    }

    // Inserts, removes and removals of the first entry against a plain list of pairs, long
    // enough for the gaps of removed entries to be closed up several times.
    void transferredItemMapKeepsItsOrder()
    {
        TransferredItemMap map;
        QList<std::pair<QString, qint64>> expected;
        auto check = [&](int step) {
            QStringList names;
            QList<qint64> sizes;
            for (const auto& [name, size] : expected) {
                names.append(name);
                sizes.append(size);
            }
            QList<qint64> mapSizes;
            for (const TransferredItem& item : map.values())
                mapSizes.append(item.size().value_or(-1));
            if (map.keys() != names || mapSizes != sizes || map.size() != expected.size())
                QFAIL(qPrintable(QStringLiteral("differs after step %1").arg(step)));
            for (const auto& [name, size] : expected) {
                if (!map.contains(name) || map.value(name)->size() != size)
                    QFAIL(qPrintable(QStringLiteral("lookup of %1 differs after step %2").arg(name).arg(step)));
            }
        };
        quint32 seed = 7;
        auto next = [&seed](quint32 bound) {
            seed = seed * 1103515245u + 12345u;
            return (seed >> 16) % bound;
        };
        for (int step = 0; step < 3000; ++step) {
            const QString name = QStringLiteral("f%1").arg(next(150));
            const qint64 size = step;
            switch (next(4)) {
            case 0: {  // insert: replaces in place, or appends
                map.insert(name, TransferredItem({.name = name, .size = size}));
                auto same = std::find_if(expected.begin(), expected.end(), [&](const auto& e) { return e.first == name; });
                if (same != expected.end())
                    same->second = size;
                else
                    expected.append({name, size});
                break;
            }
            case 1:  // the feed's move to the end, with the cap of 100
                map.remove(name);
                map.insert(name, TransferredItem({.name = name, .size = size}));
                expected.removeIf([&](const auto& e) { return e.first == name; });
                expected.append({name, size});
                while (map.size() > 100)
                    map.removeFirst();
                while (expected.size() > 100)
                    expected.removeFirst();
                break;
            case 2:
                map.remove(name);
                expected.removeIf([&](const auto& e) { return e.first == name; });
                break;
            default:
                map.removeFirst();
                if (!expected.isEmpty())
                    expected.removeFirst();
                break;
            }
            check(step);
        }
        TransferredItemMap copy = map;
        QVERIFY(copy == map);
        copy.removeFirst();
        QCOMPARE(copy == map, map.isEmpty());
        map.clear();
        QVERIFY(map.isEmpty() && map.keys().isEmpty());
    }

    // Rows made again for the groups that changed give the same list as a full rebuild.
    void changedGroupsAloneAreRebuilt()
    {
        const QString t0 = "2024-05-01T12:00:00.000";
        const QString t1 = "2024-05-01T12:00:02.000";
        QList<JobGroupInfoPtr> groups;
        for (int id = 1; id <= 3; ++id) {
            groups.append(group(id, JobGroupType::copy));
            groups.last()->itemsByName().insert("a", file("a", t0, t1, 100 * id));
            groups.last()->items().prepend(file("b", t0, t0, 10));
        }
        TransferRowBuilder builder;
        auto buildMatches = [&](int rebuilt) {
            const QList<TransferJob> rows = builder.build(groups);
            QCOMPARE(builder.rebuiltGroups(), rebuilt);
            QCOMPARE(rows, JobTransferNotifier::buildCombinedList(groups));
        };
        buildMatches(3);
        buildMatches(0);

        groups.at(1)->setBytes(55);
        buildMatches(1);
        // Files changed in place count once the group is marked changed.
        groups.at(2)->itemsByName().insert("b", file("b", t0, t1, 10));
        groups.at(2)->markChanged();
        buildMatches(1);
        QVERIFY(groups.at(2)->items().isEmpty());
        groups.at(0)->setExpanded(false);
        buildMatches(1);
        // A group that goes leaves its rows; another object for the same job is new.
        groups.removeAt(1);
        buildMatches(0);
        groups[0] = group(1, JobGroupType::upload);
        buildMatches(1);
        QCOMPARE(builder.build(groups).first().jobType, jobgrouptype::label(JobGroupType::upload));
    }

    // Publications of the transferred groups within one turn of the event loop give one new
    // list of rows after it.
    void transferRowsRebuiltOncePerTurn()
    {
        JobGroupManager groups;
        CoreTransferredNotifier transferred(groups, {.loadFromDatabase = false});
        JobTransferNotifier rows(transferred);
        const JobGroupInfoPtr copy = group(7, JobGroupType::copy);
        awaitTask(groups.addJobGroupInfo(copy));
        m_stub->enqueueReply("/core/transferred", StubReply::json(transferredReply({"a.txt", "b.txt"})));
        awaitTask(transferred.coreTransferred(7));
        QTRY_COMPARE(rows.state().size(), 3);

        QSignalSpy changed(&rows, &StateNotifierBase::changed);
        transferred.toggleExpand(7);
        transferred.toggleExpand(7);
        transferred.toggleExpand(7);
        QCOMPARE(changed.count(), 0);
        QTRY_COMPARE(changed.count(), 1);
        QCOMPARE(rows.state().size(), 1);
        QCoreApplication::processEvents();
        QCOMPARE(changed.count(), 1);
    }
};

NIMBARA_TEST_GUILESS_MAIN(TestJobFeeds)
#include "tst_jobfeeds.moc"
