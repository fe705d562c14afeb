// The job export file's way to a folder of a remote and back through the real rclone, into
// and out of a real SQLite job table.
#include "awaittask.h"
#include "rcloneconnection.h"
#include "rcloneserver.h"
#include "temppreferences.h"

#include "jobs/jobfiletransfer.h"
#include "rclone/apicalllognotifier.h"
#include "db/database.h"
#include "db/databaseworker.h"
#include "db/dbjobimportstore.h"
#include "db/job.h"
#include "jobs/jobexport.h"
#include "util/orderedjson.h"
#include "testmain.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

// The name is the part after the last slash, so "saved/nightly.json" gives "nightly.json" and an
// empty path gives an empty name.
FileItem remoteItem(const QString& remote, const QString& path, bool isDir)
{
    FileItem item;
    item.setRemote(remote);
    item.setPath(path);
    item.isDir = isDir;
    item.name = path.section(u'/', -1);
    return item;
}

// The child differs in its destination path and in a flag stored as the text "true" or "false".
// The links between parent and child are not set here, because they need row ids that exist after
// the inserts.
Job makeJob(const QString& title, bool child = false)
{
    Job job;
    job.title = title;
    job.type = 9;
    job.lastUpdated = QStringLiteral("2025-03-04 10:20:30");
    job.created = QStringLiteral("2025-03-04 10:20:30");
    job.srcRemote = QStringLiteral("left");
    job.srcPath = QStringLiteral("docs");
    job.dstRemote = QStringLiteral("right");
    job.dstPath = child ? QStringLiteral("copy2") : QStringLiteral("copy");
    job.configJson = QStringLiteral("{}");
    job.anotherAddTargetList = QStringLiteral("[]");
    job.isChildJob = child ? QStringLiteral("true") : QStringLiteral("false");
    job.connectionName = QStringLiteral("Embedded Rclone");
    return job;
}

// The first match in list order wins. Without a match the result is a default Job, so callers
// check its id with hasValue() before they use it.
Job jobTitled(const QList<Job>& jobs, const QString& title)
{
    for (const Job& job : jobs) {
        if (job.title.value() == title)
            return job;
    }
    return Job();
}

} // namespace

// The rclone server is started once for the class, while preferences, folder, database and call
// log are built anew for each test by init() and dropped by cleanup().
class TestJobFileTransfer : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<TempPreferences> m_prefs;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<DatabaseWorker> m_database;
    const ViewHandle m_view = ViewHandle::alwaysShown();
    // The call log the requests write to.
    std::unique_ptr<APICallLogNotifier> m_callLog;
    // Row ids handed out by Job::insert in init(). The tests use them to tell the original rows
    // from imported ones that may carry the same title.
    qint64 m_parentId = 0;
    qint64 m_childId = 0;

private Q_SLOTS:
    void initTestCase()
    {
        QString error;
        // A failed check in initTestCase makes Qt Test skip the test functions, so none of them
        // runs without a server.
        QVERIFY2(RcloneServer::shared().start(&error), qPrintable(error));
    }

    // A parent job with one child job in a fresh database.
    void init()
    {
        m_callLog = std::make_unique<APICallLogNotifier>();
        API::setCallLog(m_callLog.get());
        selectSharedRclone();
        m_prefs = std::make_unique<TempPreferences>();
        m_dir = std::make_unique<QTemporaryDir>();
        // The folder has to be set after the temporary preferences exist and before the first
        // query, so that the job table is created in this test's own folder.
        Preferences::store().setValue(Database::folderSettingKey(), m_dir->path());
        m_database = std::make_unique<DatabaseWorker>();
        m_parentId = awaitTask(Job::insert(makeJob(QStringLiteral("Backup"))));
        Job child = makeJob(QStringLiteral("Backup copy"), true);
        // The parent goes in first because the child stores its id, as text.
        child.parentId = QString::number(m_parentId);
        m_childId = awaitTask(Job::insert(child));
        Job parent;
        parent.id = m_parentId;
        // The link runs both ways, and this half has to wait for the child's id: child 2 gives
        // "[2]". The update carries just the id and the list; the other columns must keep their
        // values, since the import test still expects the title "Backup".
        parent.anotherAddTargetList = QStringLiteral("[%1]").arg(m_childId);
        awaitTask(Job::update(parent));
    }

    void cleanup()
    {
        checkNoPasswordLogged();
        // The API was given a bare pointer to the log, so it is detached before m_callLog is
        // destroyed; otherwise it would point to freed memory.
        API::setCallLog(nullptr);
        // This also drops the source that failures() installs. init() selects the shared rclone
        // again for the next test.
        API::setConnectionSource({});
        m_callLog.reset();
        // The database goes before its folder, because QTemporaryDir deletes the folder and its
        // files when it is destroyed.
        m_database.reset();
        m_dir.reset();
        m_prefs.reset();
    }

    void exportThenImport()
    {
        auto& rclone = RcloneServer::shared();
        const QList<ExportedJob> jobs = DbJobImportStore::exportedJobs(awaitTask(Job::getAll()));
        QCOMPARE(jobs.size(), 2);
        // The first exported job must match the parent's row. Comparing the compact text also
        // catches a change in the order of the keys.
        QCOMPARE(orderedjson::compactString(jobs.first().toOrderedJson()),
                 orderedjson::compactString(awaitTask(Job::get(m_parentId)).toJson()));

        // The outcome reports the two steps apart: filePath is the local file and copied tells
        // whether it reached the remote folder.
        const JobExportOutcome exported = awaitTask(
            JobFileTransfer::exportJobsToFolder(m_view, jobs, QStringLiteral("nightly"), remoteItem("right", "saved", true)));
        QVERIFY(exported.copied);
        QCOMPARE(QFileInfo(exported.filePath).fileName(), QStringLiteral("nightly.json"));
        QFile written(exported.filePath);
        QVERIFY(written.open(QIODevice::ReadOnly));
        const QByteArray text = written.readAll();
        // The local file is checked against the encoder and then the remote file against the local
        // one, so a failure shows which half went wrong.
        QCOMPARE(text, jobexport::encode(jobs));
        QCOMPARE(rclone.readFile("right", "saved/nightly.json"), text);

        // Back from the remote into the same table: new rows, the parent's title made unique,
        // the child linked to the new parent and listed by it.
        DbJobImportStore store;
        const JobImportResult imported =
            awaitTask(JobFileTransfer::importJobsFromRemoteFile(m_view, remoteItem("right", "saved/nightly.json", false),
                                                                &store));
        QVERIFY2(imported.ok(), qPrintable(imported.error));
        QCOMPARE(imported.jobs.size(), 2);
        const QList<Job> all = awaitTask(Job::getAll());
        // Two original rows plus two imported ones: the import adds rows and overwrites none.
        QCOMPARE(all.size(), 4);
        const Job parent = jobTitled(all, QStringLiteral("Backup (1)"));
        QVERIFY(parent.id.hasValue());
        QVERIFY(parent.id.value() != m_parentId);
        QList<Job> children;
        // The child keeps its title, so two rows are now called "Backup copy" and just the id
        // tells the new one from the old.
        for (const Job& job : all) {
            if (job.title.value() == QLatin1String("Backup copy") && job.id.value() != m_childId)
                children.append(job);
        }
        QCOMPARE(children.size(), 1);
        // Both halves of the link must use the new ids, not those in the file. With a new parent 3
        // and a new child 4, the child holds "3" and the parent "[4]".
        QCOMPARE(children.first().parentId.value(), QString::number(parent.id.value()));
        QCOMPARE(parent.anotherAddTargetList.value(), QStringLiteral("[%1]").arg(children.first().id.value()));
        QCOMPARE(parent.connectionName.value(), QStringLiteral("Embedded Rclone"));
        // Imported with its schedule off.
        QCOMPARE(parent.configJson.value(), QStringLiteral("{\"enableScheduling\":false}"));
    }

    void exportEndsWithJsonOnce_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("fileName");
        QTest::newRow("appended") << "jobs" << "jobs.json";
        QTest::newRow("kept") << "jobs.json" << "jobs.json";
        // The suffix is matched by case, so "jobs.JSON" gets a second one. An empty name stays
        // empty instead of becoming ".json", which lets the export below recognise a missing name.
        QTest::newRow("other case") << "jobs.JSON" << "jobs.JSON.json";
        QTest::newRow("empty") << "" << "";
    }

    void exportEndsWithJsonOnce()
    {
        QFETCH(QString, typed);
        QFETCH(QString, fileName);
        QCOMPARE(JobFileTransfer::exportFileName(typed), fileName);
    }

    void failures()
    {
        auto& rclone = RcloneServer::shared();
        const QList<ExportedJob> jobs = DbJobImportStore::exportedJobs(awaitTask(Job::getAll()));

        // A folder the server refuses: the file is written, the copy fails and is logged.
        const JobExportOutcome refused = awaitTask(JobFileTransfer::exportJobsToFolder(
            m_view, jobs, QStringLiteral("jobs"), remoteItem("nosuchremote", "x", true)));
        // The path is set although the copy failed, so a filled path alone does not mean that the
        // export reached the remote.
        QVERIFY(!refused.filePath.isEmpty());
        QVERIFY(!refused.copied);
        QCOMPARE(m_callLog->state().first().eventType, QStringLiteral("ERROR"));

        // No name: nothing written, nothing sent.
        m_callLog->clearLogs();
        const JobExportOutcome unnamed =
            awaitTask(JobFileTransfer::exportJobsToFolder(m_view, jobs, QString(), remoteItem("right", "", true)));
        QVERIFY(unnamed.filePath.isEmpty());
        QVERIFY(m_callLog->state().isEmpty());

        // A missing file and a file that is no job list store nothing.
        DbJobImportStore store;
        JobImportResult result = awaitTask(
            JobFileTransfer::importJobsFromRemoteFile(m_view, remoteItem("left", "none.json", false), &store));
        QVERIFY(!result.ok());
        QVERIFY(result.jobs.isEmpty());
        // This file does exist, so the import gets past the copy and has to fail on the content.
        rclone.writeFile("left", "notes.json", "not a job list");
        result = awaitTask(
            JobFileTransfer::importJobsFromRemoteFile(m_view, remoteItem("left", "notes.json", false), &store));
        QVERIFY(!result.ok());
        QCOMPARE(awaitTask(Job::getAll()).size(), 2);

        // rclone on another machine cannot reach this machine's temporary folder.
        ConnectionInfo::Fields fields;
        fields.remoteAddress = QStringLiteral("http://nas.invalid:5572");
        const ConnectionInfoPtr elsewhere = ConnectionInfo::create(fields);
        // The lambda holds its own shared pointer, so the connection lives as long as the API
        // keeps this source.
        API::setConnectionSource([elsewhere] { return elsewhere; });
        m_callLog->clearLogs();
        QVERIFY(!awaitTask(JobFileTransfer::exportJobsToFolder(m_view, jobs, QStringLiteral("jobs"),
                                                               remoteItem("right", "", true)))
                     .copied);
        result = awaitTask(
            JobFileTransfer::importJobsFromRemoteFile(m_view, remoteItem("left", "notes.json", false), &store));
        // The file written above is still on the remote, so this message can come neither from a
        // missing file nor from its content. The empty log then shows that both calls were turned
        // down before a request was sent.
        QVERIFY(result.error.contains(QStringLiteral("another machine")));
        QVERIFY(m_callLog->state().isEmpty());
    }
};

NIMBARA_TEST_GUILESS_MAIN(TestJobFileTransfer)
#include "tst_jobfiletransfer.moc"
