// The feeds of the job monitor with replies the real rclone will not give on demand: the
// polling requests' failure forms, the first-error dialog of the live statistics, the merge
// of transferred files into a group, and the rows of the transfers table.
#include "awaittask.h"
#include "stubhttpserver.h"

#include "rclone/api.h"
#include "jobs/jobgroupmanager.h"
#include "jobs/corestatsnotifier.h"
#include "jobs/coretransferrednotifier.h"
#include "jobs/jobtransfernotifier.h"
#include "rclone/apicalllog.h"
#include "rclone/apicalllognotifier.h"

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
        QCOMPARE(m_stub->lastRequest().body, QByteArray(R"({"group":"job/7"})"));
        QCOMPARE(files.size(), 3);
        QCOMPARE(files.at(0).bytes(), std::optional<qint64>(500));
        QCOMPARE(files.at(1).bytes(), std::optional<qint64>(0));
        QCOMPARE(files.at(2).bytes(), std::optional<qint64>(0));
        awaitTask(API::fetchTransferredJob(-1));
        QCOMPARE(m_stub->lastRequest().body, QByteArray("{}"));

        m_stub->setReply("/core/transferred", StubReply::json(R"({"other":[]})"));
        QVERIFY(awaitTask(API::fetchTransferredJob(7)).isEmpty());
        m_stub->setReply("/core/stats", StubReply::json(R"({"bytes":"many"})"));
        QCOMPARE(awaitTask(API::coreStatsJob(7)), StatsItem());
        m_stub->setReply("/core/stats", StubReply::json("{}", 500));
        QCOMPARE(awaitTask(API::coreStatsJob(7)), StatsItem());

        m_stub->setReply("/job/status", StubReply::json(R"({"error":"job not found"})", 404));
        const JobStatus rejected = awaitTask(API::getJobStatus(7));
        QCOMPARE(m_stub->lastRequest().body, QByteArray(R"({"jobid":7})"));
        QVERIFY(rejected.finishedUnsuccessfully());
        QCOMPARE(rejected.error(), std::optional<QString>("Failed to get job status. Status Code: 404"));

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

        // The user's expansion survives the next reply; a failed request still publishes an
        // empty record and the group's bytes drop to 0.
        stats.toggleExpand(7);
        m_stub->setReply("/core/stats", StubReply::json("{}", 500));
        awaitTask(stats.coreStat(7));
        QCOMPARE(stats.state().first().stats, StatsItem());
        QVERIFY(!stats.state().first().isExpanded);
        QCOMPARE(copy->bytes(), qint64(0));
        QCOMPARE(messages.size(), 1);

        awaitTask(stats.removeJob(7));
        QVERIFY(stats.state().isEmpty());
        const int asked = m_stub->requestCount();
        awaitTask(stats.coreStat(7));
        QCOMPARE(m_stub->requestCount(), asked);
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
};

QTEST_GUILESS_MAIN(TestJobFeeds)
#include "tst_jobfeeds.moc"
