// File operations against the real rclone: what each operation asks rclone to do, what it
// hands to the job monitor (a monitor of the test's own, quick to notice an end), the
// pickers of uploads and downloads, the refusal of both when rclone runs elsewhere, the
// synchronous copies, and the rename on bucket-like remotes.
#include "awaittask.h"
#include "rcloneconnection.h"
#include "rcloneserver.h"
#include "stubhttpserver.h"
#include "temppreferences.h"

#include "context/corecontext.h"
#include "db/database.h"
#include "explorer/fileoperation.h"
#include "explorer/localfiledialogs.h"
#include "jobs/corestatsnotifier.h"
#include "jobs/coretransferrednotifier.h"
#include "jobs/jobgroupmanager.h"
#include "jobs/jobstatusnotifier.h"
#include "rclone/api.h"
#include "rclone/apicalllognotifier.h"
#include "remotes/fetchremotelist.h"
#include "settings/settingscontroller.h"
#include "util/remotepath.h"
#include "testmain.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <vector>

namespace {

// "left:docs/a.txt" is a file, "left:docs/sub/" and "left:" are folders.
FileItem itemOf(const QString& text)
{
    // The text is cut at its first colon, so a later colon stays in the path. "/:/tmp/x/" gives
    // the remote "/" and the path "/tmp/x", which is how a folder of this machine is written in
    // these tests. The text must hold a colon.
    FileItem item;
    const qsizetype colon = text.indexOf(u':');
    item.setRemote(text.left(colon));
    QString path = text.mid(colon + 1);
    // The folder flag has to be read before the closing slash is cut off below, because afterwards
    // "docs/sub/" and "docs/sub" look alike. An empty path is the root of the remote and counts as
    // a folder too.
    item.isDir = path.isEmpty() || path.endsWith(u'/');
    if (path.endsWith(u'/'))
        path.chop(1);
    item.setPath(path);
    // A root has no last path element, so its name stays empty. For "left:docs/sub/" the path is
    // now "docs/sub" and the name is "sub".
    item.name = path.isEmpty() ? QString() : remotepath::lastPathElement(path);
    return item;
}

QList<FileItem> itemsOf(const QStringList& texts)
{
    QList<FileItem> items;
    for (const QString& text : texts)
        items.append(itemOf(text));
    return items;
}

// A job as the monitor registered its group: "<type> <source> -> <destination>", its single
// file's name, and whether it stays out of the transfers table.
QString describe(const JobGroupInfo& group)
{
    QString text = QStringLiteral("%1 %2 -> %3")
                       .arg(jobgrouptype::label(group.jobGroupType()), group.srcRemote(), group.dstRemote());
    // The optional parts are appended only when they apply, so a visible job without a single
    // source file is just "Copy left:docs/sub -> right:out". The expected texts in the data tables
    // rely on this exact form, spaces included.
    if (!group.srcPath().isEmpty())
        text += QStringLiteral(" srcPath=") + group.srcPath();
    if (!group.visible())
        text += QStringLiteral(" hidden");
    return text;
}

// The jobs handed to the monitor, as the group registry learns of them.
struct HandOvers {
    // Borrowed from the context and set by watch(). init() builds a new context for each test and
    // therefore resets this struct and calls watch() again.
    const JobGroupManager* groups = nullptr;
    QList<JobGroupInfoPtr> jobs;

    void watch(JobGroupManager& registry)
    {
        groups = &registry;
        // The handler captures this struct's address, so the struct must stay where it is while
        // the registry lives. The registry is also the context object of the connection, which
        // therefore ends when the registry is destroyed.
        QObject::connect(&registry, &JobGroupManager::jobGroupAdded, &registry, [this](const QString& id) {
            jobs.append(groups->getJobGroupInfoNoWait(id));
        });
    }
    int size() const { return int(jobs.size()); }
    bool empty() const { return jobs.isEmpty(); }
    QStringList described() const
    {
        QStringList texts;
        for (const JobGroupInfoPtr& job : jobs)
            texts.append(describe(*job));
        return texts;
    }
    // Finds the job by its source text and returns the first match, so it suits selections in
    // which each source occurs once.
    qint64 idFor(const QString& srcFs) const
    {
        for (const JobGroupInfoPtr& job : jobs) {
            if (job->srcRemote() == srcFs)
                return job->jobId();
        }
        // -2 can be mistaken neither for a real job id, which operations() requires to be
        // positive, nor for the -1 that deleting nothing returns. A wrong source in a data row
        // therefore fails the comparison.
        return -2;
    }
};

// The pickers of this machine as the test chooses.
class PickerDouble : public LocalFileDialogs {
public:
    // The answers of the two pickers. Left empty, as init() leaves them, they stand for a picker
    // the user cancelled.
    QStringList files;
    QString folder;
    // The pickers opened, in order, as "files at <start folder>" or "folder". An empty list proves
    // that an operation never asked.
    QStringList calls;
    QStringList messages;

    QCoro::Task<QStringList> pickFiles(QString startFolder) override
    {
        calls.append(QStringLiteral("files at ") + startFolder);
        // Returns a copy, so the member keeps its answer for another call in the same test.
        // Nothing is awaited here, so the answer is ready at once.
        co_return QStringList(files);
    }
    QCoro::Task<QString> pickFolder() override
    {
        calls.append(QStringLiteral("folder"));
        co_return QString(folder);
    }
    void showMessage(const QString& title, const QString& message) override
    {
        // Title and text are joined as "Rename: ...", the form in which existingNamesAreRefused()
        // and rcloneHost() expect them.
        messages.append(title + QStringLiteral(": ") + message);
    }
};

} // namespace

// Each test function, and each data row, runs between init() and cleanup() with its own context,
// monitor and temporary folder, while the rclone server and the database folder are shared by the
// whole run. Two monitors exist side by side: the context's own and m_monitor, both working on the
// context's group registry. The operations under test use m_monitor;
// contextOperationsReachItsMonitor() covers the other.
class TestFileOperation : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<TempPreferences> m_prefs;
    std::unique_ptr<QTemporaryDir> m_dir;
    // Created once in initTestCase() and kept for all tests, unlike m_dir, which init() replaces
    // and cleanup() removes.
    std::unique_ptr<QTemporaryDir> m_databaseDir;
    HandOvers m_handedOver;
    // A plain member that outlives the operations pointing to it, so its answers and records carry
    // over between tests unless init() clears them.
    PickerDouble m_pickers;
    const ViewHandle m_view = ViewHandle::alwaysShown();  // the requesting view: its requests are logged
    ConnectionInfoPtr m_connection;
    std::unique_ptr<CoreContext> m_core;
    // The test's monitor, on the context's statistics and group registry; the operations
    // hand their jobs to it.
    std::unique_ptr<JobStatusNotifier> m_monitor;
    // Built on references to m_monitor and to the context's remotes and settings, so it has to be
    // destroyed before them.
    std::unique_ptr<FileOperation> m_operations;

    FileOperation& fileOps() const { return *m_operations; }
    // The newest entry comes first. synchronousCopies() depends on that when it reads its two
    // latest failures from the front.
    const QList<APICallLog>& callLog() const { return m_core->callLog().state(); }

    QStringList callLogNames() const
    {
        QStringList names;
        for (const APICallLog& entry : callLog())
            names.append(entry.eventType + u' ' + entry.name);
        return names;
    }

    // The folders the test's monitor published as changed, each once, sorted.
    QStringList publishedPaths() const
    {
        // The monitor's state keeps growing during a test, so a later check still sees earlier
        // folders: uploadAndDownload() finds "right:up" again after its downloads. Two jobs with
        // the same destination publish it twice, hence the removal of duplicates.
        QStringList paths;
        for (const JobStatusItem& item : m_monitor->state())
            paths.append(item.path);
        paths.removeDuplicates();
        paths.sort();
        return paths;
    }

    // Gives the requests in the order they arrived, each as "<path> <body>". Lookups of the
    // remotes' configuration and features are dropped along with the polls, while
    // "/operations/list" stays, because the check for a taken name is part of what a rename sends.
    QStringList rcloneRequestsOf(const StubHttpServer& stub) const
    {
        QStringList paths;
        for (const RecordedRequest& request : stub.requests()) {
            const QString path = QString::fromUtf8(request.path);
            // The monitor's polls of a job are left out.
            if (!path.startsWith(QLatin1String("/config/")) && path != QLatin1String("/operations/fsinfo")
                && !path.startsWith(QLatin1String("/job/")) && !path.startsWith(QLatin1String("/core/")))
                paths.append(path + u' ' + QString::fromUtf8(request.body));
        }
        return paths;
    }

private Q_SLOTS:
    void initTestCase()
    {
        // One rclone process serves the whole run. If it can't start, the run ends here with the
        // server's own error text instead of a string of timeouts.
        QString error;
        QVERIFY2(RcloneServer::shared().start(&error), qPrintable(error));
        m_databaseDir = std::make_unique<QTemporaryDir>();
    }

    void init()
    {
        // The order matters: the temporary preferences are set up first, the database folder is
        // then written to the store, and the context is created last, when both are in place.
        m_prefs = std::make_unique<TempPreferences>();
        // The context's monitor stores finished groups in the database.
        Preferences::store().setValue(Database::folderSettingKey(), m_databaseDir->path());
        // The database folder outlives a single test, so groups stored by an earlier test must not
        // be loaded here. They would mix with the jobs this test expects.
        m_core = std::make_unique<CoreContext>(
            CoreContext::Options{.loadStoredJobGroups = false, .sessionBusNotifications = false});
        m_connection = selectSharedRclone();
        m_dir = std::make_unique<QTemporaryDir>();
        // Drops the jobs of the previous test and then listens to the new registry. This has to
        // happen before any operation runs, or a hand-over would be missed.
        m_handedOver = {};
        m_handedOver.watch(m_core->jobGroups());
        // Short intervals let a job's end be noticed and its folders be published within a
        // fraction of a second, well inside the 10 second waits of the tests.
        JobStatusNotifier::Timing quick;
        quick.queueTick = std::chrono::milliseconds(50);
        quick.pollInterval = std::chrono::milliseconds(100);
        quick.publishDelay = std::chrono::milliseconds(10);
        m_monitor = std::make_unique<JobStatusNotifier>(m_core->coreStats(), m_core->coreTransferred(),
                                                        m_core->jobGroups(), quick);
        // The operations get the test's monitor, not the context's, so their jobs are followed
        // with the quick timing above.
        m_operations = std::make_unique<FileOperation>(*m_monitor, m_core->remotes(), m_core->settings());
        m_pickers.files.clear();
        m_pickers.folder.clear();
        m_pickers.calls.clear();
        m_pickers.messages.clear();
        m_operations->setLocalFileDialogs(&m_pickers);
        // Known starting values: jobs are visible, so no " hidden" shows up in a description, and
        // the default folders are empty, so a download has to ask the picker.
        SettingsController& settings = m_core->settings();
        settings.updateShowUploadJobs(true);
        settings.updateShowDownloadJobs(true);
        settings.updateDefaultUploadFolder(QString());
        settings.updateDefaultDownloadFolder(QString());
    }

    void cleanup()
    {
        checkNoPasswordLogged();
        // Both monitors are waited for, since both watch the same feeds and registry. Idle means
        // no work running, no active job and an empty queue.
        const QList<const JobStatusNotifier*> monitors{&m_core->jobStatus(), m_monitor.get()};
        for (const JobStatusNotifier* monitor : monitors)
            QTRY_VERIFY_WITH_TIMEOUT(!monitor->workRunning() && monitor->activeCount() == 0 && monitor->queuedCount() == 0,
                                     15000);
        // The polls the monitors started end before the feeds they work on are destroyed.
        awaitTask(m_monitor->dispose());
        // The context's monitor is disposed of while its context still exists. Both disposals have
        // to complete before the first reset below.
        awaitTask(m_core->jobStatus().dispose());
        // Users go before what they use: the operations refer to the monitor and the context, the
        // monitor to the context's statistics and registry. The context goes before the temporary
        // preferences it was created with.
        m_operations.reset();
        m_monitor.reset();
        m_core.reset();
        m_dir.reset();
        m_prefs.reset();
    }

    void operations_data()
    {
        QTest::addColumn<QStringList>("files");      // created before the operation
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QStringList>("items");
        QTest::addColumn<QString>("target");         // destination, parent folder or new name
        QTest::addColumn<QStringList>("handedOver");  // in any order
        QTest::addColumn<QStringList>("refreshed");   // the folders published at the jobs' ends
        QTest::addColumn<QString>("resultFrom");     // the source of the job whose id is the result
        QTest::addColumn<QStringList>("present");
        QTest::addColumn<QStringList>("absent");

        // A single file is described by its folder as the source and its name as srcPath. The
        // second file in the same folder shows that the job copies the chosen file and not the
        // whole folder.
        QTest::newRow("copy one file into a root")
            << QStringList{"left:docs/a.txt", "left:docs/other.txt"} << "copy" << QStringList{"left:docs/a.txt"}
            << "right:" << QStringList{"Copy left:docs -> right: srcPath=a.txt"} << QStringList{"right:"}
            << "left:docs" << QStringList{"right:a.txt", "left:docs/a.txt"} << QStringList{"right:other.txt"};
        // Files and folders are split: the chosen files of one folder share a job whose source is
        // that folder, and a folder gets a job of its own. Here both go to "right:out", and the id
        // returned is that of the folder's job.
        QTest::newRow("copy a file and a folder")
            << QStringList{"left:docs/a.txt", "left:docs/sub/b.txt"} << "copy"
            << QStringList{"left:docs/a.txt", "left:docs/sub/"} << "right:out/"
            << QStringList{"Copy left:docs -> right:out", "Copy left:docs/sub -> right:out"}
            << QStringList{"right:out"} << "left:docs/sub" << QStringList{"right:out/a.txt", "right:out/sub/b.txt"}
            << QStringList{};
        // Each folder is a job of its own and the files share one on their parent. A file named
        // "*" must be taken literally: read as a pattern it would also remove b.txt and keep.txt,
        // which have to survive. Of the two deleted folders, only f1 is expected among the
        // published ones.
        QTest::newRow("delete folders and files, one of them named *")
            << QStringList{"left:d/f1/x", "left:d/f2/y", "left:d/*", "left:d/a.txt", "left:d/b.txt", "left:d/keep.txt"}
            << "delete" << QStringList{"left:d/f1/", "left:d/f2/", "left:d/*", "left:d/a.txt"} << ""
            << QStringList{"Delete left:d/f1 -> left:d/f1", "Delete left:d/f2 -> left:d/f2", "Delete left:d -> left:d"}
            << QStringList{"left:d/f1", "left:d"} << "left:d" << QStringList{"left:d/b.txt", "left:d/keep.txt"}
            << QStringList{"left:d/f1", "left:d/f2", "left:d/*", "left:d/a.txt"};
        // A lone file is named in full as the source, with its folder as the destination, unlike
        // the shared job for several files in the row above.
        QTest::newRow("delete one file")
            << QStringList{"left:d/a.txt", "left:d/b.txt"} << "delete" << QStringList{"left:d/a.txt"} << ""
            << QStringList{"Delete left:d/a.txt -> left:d"} << QStringList{"left:d"} << "left:d/a.txt"
            << QStringList{"left:d/b.txt"} << QStringList{"left:d/a.txt"};
        // The text "-1" in the result column is a special case in operations(): the result itself
        // must be -1 and the call log must stay empty.
        QTest::newRow("delete nothing") << QStringList{} << "delete" << QStringList{} << "" << QStringList{}
                                        << QStringList{} << "-1" << QStringList{} << QStringList{};
        // The item is the parent folder and the target the new name. The result column is empty
        // because operations() takes no result from createDirectory().
        QTest::newRow("new folder") << QStringList{"left:docs/a.txt"} << "newFolder" << QStringList{"left:docs/"}
                                    << "fresh" << QStringList{"New Folder left:docs/fresh -> left:docs/fresh"}
                                    << QStringList{"left:docs"} << "" << QStringList{"left:docs/fresh"}
                                    << QStringList{};
        // Of "../../escape" only the last element is used, so the folder lands in the chosen
        // parent. The parent is a root with an empty path, which is why the job text reads
        // "left:/escape" with a slash while the published folder is "left:".
        QTest::newRow("new folder, a typed path reduced to its name")
            << QStringList{} << "newFolder" << QStringList{"left:"} << "../../escape"
            << QStringList{"New Folder left:/escape -> left:/escape"} << QStringList{"left:"} << ""
            << QStringList{"left:escape"} << QStringList{};
        // For a rename, source and destination are the full old and new paths, for a file as for
        // the folder in the next row. The folder published is the parent, where the entry changes
        // its name.
        QTest::newRow("rename a file") << QStringList{"left:docs/a.txt"} << "rename" << QStringList{"left:docs/a.txt"}
                                       << "b.txt" << QStringList{"Rename left:docs/a.txt -> left:docs/b.txt"}
                                       << QStringList{"left:docs"} << "" << QStringList{"left:docs/b.txt"}
                                       << QStringList{"left:docs/a.txt"};
        QTest::newRow("rename a folder") << QStringList{"left:docs/sub/b.txt"} << "rename"
                                         << QStringList{"left:docs/sub/"} << "renamed"
                                         << QStringList{"Rename left:docs/sub -> left:docs/renamed"}
                                         << QStringList{"left:docs"} << "" << QStringList{"left:docs/renamed/b.txt"}
                                         << QStringList{"left:docs/sub/b.txt"};
    }

    void operations()
    {
        QFETCH(QStringList, files);
        QFETCH(QString, operation);
        QFETCH(QStringList, items);
        QFETCH(QString, target);
        QFETCH(QStringList, handedOver);
        QFETCH(QStringList, refreshed);
        QFETCH(QString, resultFrom);
        QFETCH(QStringList, present);
        QFETCH(QStringList, absent);
        auto& rclone = RcloneServer::shared();
        // Each file's content is its own "remote:path" text. Section 0 is the remote and
        // everything after the first colon is the path.
        for (const QString& file : files)
            rclone.writeFile(file.section(u':', 0, 0), file.section(u':', 1), file.toUtf8());
        // Stays empty for new folder and rename. It is compared only when the row names an
        // expected result.
        std::optional<qint64> result;
        if (operation == QLatin1String("copy"))
            result = awaitTask(fileOps().copyFileItems(m_view, itemsOf(items), itemOf(target)));
        else if (operation == QLatin1String("delete"))
            result = awaitTask(fileOps().deleteFileItems(m_view, itemsOf(items)));
        else if (operation == QLatin1String("newFolder"))
            fileOps().createDirectory(m_view, itemOf(items.first()), target);
        else if (operation == QLatin1String("rename"))
            awaitTask(fileOps().renameFileItem(m_view, itemOf(items.first()), target));

        // Jobs reach the registry asynchronously, and createDirectory() isn't awaited at all, so
        // the count is waited for before the texts are compared. Both lists are then sorted
        // because the order of the hand-overs isn't fixed.
        QTRY_COMPARE_WITH_TIMEOUT(m_handedOver.size(), int(handedOver.size()), 10000);
        QStringList described = m_handedOver.described();
        described.sort();
        handedOver.sort();
        QCOMPARE(described, handedOver);
        if (resultFrom == QLatin1String("-1")) {
            QCOMPARE(result, std::optional<qint64>(-1));
            QVERIFY(callLog().isEmpty());  // nothing was sent
        } else if (!resultFrom.isEmpty()) {
            // The expected id can't be written in the table, as rclone assigns it at run time. It
            // is looked up through the job's source: "left:docs/sub" gives the id of the job that
            // copied that folder.
            QCOMPARE(result, std::optional<qint64>(m_handedOver.idFor(resultFrom)));
        }
        // The jobs must have ended well before the checks below, since the folders are published
        // at the jobs' ends and the files are in their final state only then.
        for (const JobGroupInfoPtr& job : std::as_const(m_handedOver.jobs)) {
            QVERIFY(job->jobId() > 0);
            QTRY_VERIFY_WITH_TIMEOUT(job->finished(), 10000);
            QVERIFY(!job->jobFailed());
        }
        refreshed.sort();
        QTRY_COMPARE_WITH_TIMEOUT(publishedPaths(), refreshed, 10000);
        for (const QString& place : present)
            QVERIFY2(rclone.exists(place.section(u':', 0, 0), place.section(u':', 1)), qPrintable(place));
        for (const QString& place : absent)
            QVERIFY2(!rclone.exists(place.section(u':', 0, 0), place.section(u':', 1)), qPrintable(place));
    }

    void existingNamesAreRefused_data()
    {
        QTest::addColumn<QStringList>("files");  // "remote:path=content", created first
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("item");       // renamed item or parent folder
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("message");

        // Every file has content of its own, so an overwritten or swapped file shows up when the
        // bytes are read back. The folders x and y exist through the files inside them.
        const QStringList pair{"left:d/a.txt=a", "left:d/b.txt=b", "left:d/x/same.txt=x", "left:d/y/same.txt=y"};
        QTest::newRow("rename a file onto a file")
            << pair << "rename" << "left:d/a.txt" << "b.txt"
            << "Rename: \"b.txt\" already exists in this folder. Choose another name.";
        QTest::newRow("rename a folder onto a folder")
            << pair << "rename" << "left:d/x/" << "y"
            << "Rename: \"y\" already exists in this folder. Choose another name.";
        QTest::newRow("rename a file onto a folder")
            << pair << "rename" << "left:d/a.txt" << "y"
            << "Rename: \"y\" already exists in this folder. Choose another name.";
        // Names are compared without regard to case, and the message quotes the entry as it stands
        // in the folder: typing "B.TXT" reports "b.txt".
        QTest::newRow("rename a folder onto a file, in another case")
            << pair << "rename" << "left:d/x/" << "B.TXT"
            << "Rename: \"b.txt\" already exists in this folder. Choose another name.";
        QTest::newRow("new folder named as a file")
            << pair << "newFolder" << "left:d/" << "a.txt"
            << "New Folder: \"a.txt\" already exists in this folder. Choose another name.";
        QTest::newRow("new folder named as a folder")
            << pair << "newFolder" << "left:d/" << "x"
            << "New Folder: \"x\" already exists in this folder. Choose another name.";
        // If the folder can't be listed, the new name can't be checked, and the rename is given up
        // rather than tried. The message carries rclone's error after a blank line.
        QTest::newRow("rename in a folder that is gone")
            << QStringList{} << "rename" << "left:gone/a.txt" << "b.txt"
            << "Rename: The folder could not be read to check the new name, so nothing was changed.\n\n"
               "error in ListJSON: directory not found";
    }

    // A name that is already in the folder is refused with a message naming the entry; no
    // request changes anything and every file keeps its bytes.
    void existingNamesAreRefused()
    {
        QFETCH(QStringList, files);
        QFETCH(QString, operation);
        QFETCH(QString, item);
        QFETCH(QString, name);
        QFETCH(QString, message);
        auto& rclone = RcloneServer::shared();
        // "left:d/a.txt=a" is cut at the first "=" into the place and the content, and the place
        // at its colon into remote and path.
        for (const QString& file : files) {
            const QString place = file.section(u'=', 0, 0);
            rclone.writeFile(place.section(u':', 0, 0), place.section(u':', 1), file.section(u'=', 1).toUtf8());
        }
        if (operation == QLatin1String("rename"))
            awaitTask(fileOps().renameFileItem(m_view, itemOf(item), name));
        else
            fileOps().createDirectory(m_view, itemOf(item), name);

        // createDirectory() isn't awaited, so the message is waited for. Its arrival marks the end
        // of the attempt, after which the empty job list and log mean something.
        QTRY_COMPARE(m_pickers.messages, QStringList{message});
        QVERIFY(m_handedOver.empty());
        // The listing that looks for the taken name leaves no entry in the log, not even when it
        // fails as in the row with the missing folder.
        QVERIFY(callLog().isEmpty());  // no job request was sent
        for (const QString& file : files) {
            const QString place = file.section(u'=', 0, 0);
            QCOMPARE(rclone.readFile(place.section(u':', 0, 0), place.section(u':', 1)), file.section(u'=', 1).toUtf8());
        }
        // Belongs to the row that types "B.TXT": the folder x must not have been renamed to it.
        QVERIFY(!rclone.exists("left", "d/B.TXT"));
    }

    // Moving a folder and a file out of a folder through the real monitor: both jobs refresh
    // the destination, the request that completed last also the source folder, and the moved
    // folder's emptied source is removed once its job has finished.
    void moveThroughTheMonitor()
    {
        auto& rclone = RcloneServer::shared();
        rclone.writeFile("left", "m/folder/x.txt", "x");
        // A second level below the moved folder shows that the whole tree is moved, not just its
        // direct files.
        rclone.writeFile("left", "m/folder/deep/y.txt", "y");
        rclone.writeFile("left", "m/f.txt", "f");
        // Lies beside f.txt in the source folder of the file job "left:m" and must survive, which
        // shows that the job takes the chosen files and not all of the folder.
        rclone.writeFile("left", "m/stays.txt", "s");
        fileOps().moveFileItems(m_view, itemsOf({"left:m/folder/", "left:m/f.txt"}), itemOf("right:dst/"));

        QTRY_COMPARE_WITH_TIMEOUT(m_handedOver.size(), 2, 10000);
        QStringList described = m_handedOver.described();
        described.sort();
        QCOMPARE(described, (QStringList{"Move left:m -> right:dst", "Move left:m/folder -> right:dst"}));

        // The folder is gone only after its files have been moved and the emptied tree removed, so
        // this wait covers the longest part of the work.
        QTRY_VERIFY_WITH_TIMEOUT(!rclone.exists("left", "m/folder"), 15000);
        QVERIFY(rclone.exists("left", "m/stays.txt"));
        QVERIFY(!rclone.exists("left", "m/f.txt"));
        // The folder keeps its own name below the destination: m/folder/deep/y.txt arrives as
        // dst/folder/deep/y.txt.
        QCOMPARE(rclone.readFile("right", "dst/folder/deep/y.txt"), QByteArray("y"));
        QCOMPARE(rclone.readFile("right", "dst/f.txt"), QByteArray("f"));
        QTRY_COMPARE_WITH_TIMEOUT(publishedPaths(), (QStringList{"left:m", "right:dst"}), 10000);
        // rclone's move removed the emptied source folder already: no failing rmdir after it.
        QVERIFY(!callLogNames().join(u'|').contains(QLatin1String("ERROR")));
    }

    // The context's own file operations hand their jobs to the context's monitor.
    void contextOperationsReachItsMonitor()
    {
        RcloneServer::shared().writeFile("left", "docs/a.txt", "a");
        // Uses the context's own operations instead of fileOps(), so the job goes to the context's
        // monitor with its normal timing.
        m_core->fileOperations().createDirectory(m_view, itemOf("left:docs/"), "made");
        QTRY_VERIFY_WITH_TIMEOUT(!m_core->jobStatus().state().isEmpty(), 10000);
        QCOMPARE(m_core->jobStatus().state().first().path, QStringLiteral("left:docs"));
        QVERIFY(RcloneServer::shared().exists("left", "docs/made"));
        // Both monitors share the group registry, so this also shows that a monitor doesn't
        // publish folders for a job that was handed to the other one.
        QVERIFY(m_monitor->state().isEmpty());
    }

    void uploadAndDownload_data()
    {
        QTest::addColumn<bool>("showJobs");
        QTest::addColumn<bool>("defaultFoldersExist");
        QTest::newRow("shown, default folders") << true << true;
        QTest::newRow("not shown, pickers") << false << false;
    }

    // Paths of this machine: names are taken whole, a "\" included. Every upload and download
    // is handed to the monitor (it counts as running until it ends); the settings only keep
    // its group out of the transfers table.
    void uploadAndDownload()
    {
        QFETCH(bool, showJobs);
        QFETCH(bool, defaultFoldersExist);
        auto& rclone = RcloneServer::shared();
        SettingsController& settings = m_core->settings();
        settings.updateShowUploadJobs(showJobs);
        settings.updateShowDownloadJobs(showJobs);
        const QString source = m_dir->filePath("source");
        const QString downloads = m_dir->filePath("downloads");
        QDir().mkpath(source);
        QDir().mkpath(downloads);
        // A backslash is an ordinary character in a Unix file name. If it were taken for a
        // separator, "back\slash.txt" would turn into a file "slash.txt" in a folder "back". Each
        // file holds its own name as content, which tells the two apart after the upload.
        for (const QString& name : {QStringLiteral("a.txt"), QStringLiteral("back\\slash.txt")}) {
            QFile file(source + u'/' + name);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(name.toUtf8());
        }
        m_pickers.files = {source + QStringLiteral("/a.txt"), source + QStringLiteral("/back\\slash.txt")};
        m_pickers.folder = downloads;
        // In the second row the upload folder is set but doesn't exist, and the download folder
        // isn't set at all, so both ways of having no usable default are covered.
        settings.updateDefaultUploadFolder(defaultFoldersExist ? source : m_dir->filePath("gone"));
        settings.updateDefaultDownloadFolder(defaultFoldersExist ? downloads : QString());

        awaitTask(fileOps().uploadFilesLocalRclone(m_view, itemOf("right:up/")));
        // An upload opens the picker in both rows. The default folder merely decides where it
        // starts, and a folder that doesn't exist becomes an empty start.
        QCOMPARE(m_pickers.calls, QStringList{"files at " + (defaultFoldersExist ? source : QString())});
        QTRY_VERIFY_WITH_TIMEOUT(rclone.exists("right", "up/a.txt") && rclone.exists("right", "up/back\\slash.txt"),
                                 10000);
        // The file can be visible before its content is complete, so the bytes are waited for
        // separately.
        QTRY_COMPARE_WITH_TIMEOUT(rclone.readFile("right", "up/back\\slash.txt"), QByteArray("back\\slash.txt"), 10000);
        const QString hidden = showJobs ? QString() : QStringLiteral(" hidden");
        // Each uploaded file is a job of its own with its name as srcPath, unlike a copy between
        // remotes, which groups files by folder. The list is written in sorted order, since it is
        // compared with the sorted descriptions.
        QStringList expected{"Upload " + source + " -> right:up srcPath=a.txt" + hidden,
                             "Upload " + source + " -> right:up srcPath=back\\slash.txt" + hidden};
        QTRY_COMPARE(m_handedOver.size(), 2);
        QStringList described = m_handedOver.described();
        described.sort();
        QCOMPARE(described, expected);
        QTRY_COMPARE_WITH_TIMEOUT(publishedPaths(), QStringList{"right:up"}, 10000);

        // Cleared so that the count of two further down refers to the downloads alone.
        m_handedOver.jobs.clear();
        m_pickers.calls.clear();
        rclone.writeFile("left", "docs/a.txt", "remote a");
        rclone.writeFile("left", "docs/sub/b.txt", "remote b");
        fileOps().downloadFilesLocalRclone(m_view, itemsOf({"left:docs/a.txt", "left:docs/sub/"}));
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(downloads + "/a.txt") && QFile::exists(downloads + "/sub/b.txt"), 10000);
        // A default download folder replaces the picker entirely, whereas for uploads it was just
        // the starting point.
        QCOMPARE(m_pickers.calls, defaultFoldersExist ? QStringList() : QStringList{"folder"});
        // A download names the full local path of the file or folder it creates as its
        // destination. The source is the parent folder on the remote for both entries, even for
        // the folder sub.
        expected = QStringList{"Download left:docs -> " + downloads + "/a.txt" + hidden,
                               "Download left:docs -> " + downloads + "/sub" + hidden};
        QTRY_COMPARE(m_handedOver.size(), 2);
        described = m_handedOver.described();
        described.sort();
        QCOMPARE(described, expected);
        // "right:up" is still there from the uploads. The local target appears as "/:" followed by
        // its absolute path, the form of a folder on the remote "/".
        QTRY_COMPARE_WITH_TIMEOUT(publishedPaths(), (QStringList{"/:" + downloads, "right:up"}), 10000);
        QVERIFY(m_pickers.messages.isEmpty());
    }

    // A listing entry's name becomes a path on this machine only as a plain name: one that
    // climbs out of the target folder or names a folder below it is reduced, one that leaves
    // nothing is refused with an error and sends nothing.
    void listedNamesBecomePlainNames_data()
    {
        QTest::addColumn<QString>("operation");  // "download", or "copy" into a local folder
        QTest::addColumn<QString>("name");       // the entry's name as the listing gave it
        QTest::addColumn<QString>("written");    // the file in the target folder; empty: refused
        QTest::newRow("download, climbing name") << "download" << "../../escape.txt" << "escape.txt";
        QTest::newRow("download, name with a folder") << "download" << "sub/inner.txt" << "inner.txt";
        QTest::newRow("download, absolute name") << "download" << "/etc/x.txt" << "x.txt";
        QTest::newRow("download, parent") << "download" << ".." << "";
        // What counts is the part after the last slash. In "dir/" nothing follows it, so there is
        // no name to use and the entry is refused.
        QTest::newRow("download, ends in a slash") << "download" << "dir/" << "";
        QTest::newRow("download, empty") << "download" << "" << "";
        QTest::newRow("copy, climbing name") << "copy" << "../escape.txt" << "escape.txt";
        // The last element of "a/." is ".", which names the folder itself and not an entry in it,
        // so it is refused just like "..".
        QTest::newRow("copy, current folder") << "copy" << "a/." << "";
    }

    void listedNamesBecomePlainNames()
    {
        QFETCH(QString, operation);
        QFETCH(QString, name);
        QFETCH(QString, written);
        RcloneServer::shared().writeFile("left", "docs/a.txt", "remote a");
        // The target lies two levels below the temporary folder, so a climbing name would still
        // land where the test can see it: "../escape.txt" in "target", "../../escape.txt" in the
        // temporary folder itself.
        const QString target = m_dir->filePath("target/inner");
        QVERIFY(QDir().mkpath(target));
        FileItem item = itemOf("left:docs/a.txt");
        // Only the name is replaced. The path still points to the existing docs/a.txt, so the
        // transfer has a real source and its outcome depends on the name alone.
        item.name = name;
        if (operation == QLatin1String("download")) {
            m_core->settings().updateDefaultDownloadFolder(target);
            fileOps().downloadFilesLocalRclone(m_view, {item});
        } else {
            awaitTask(fileOps().copyFileItems(m_view, {item}, itemOf("/:" + target + "/")));
        }

        if (written.isEmpty()) {
            // The refusal itself is the one entry in the log. The download isn't awaited, so the
            // entry is waited for.
            QTRY_COMPARE(int(callLog().size()), 1);
            QCOMPARE(callLog().first().eventType, QStringLiteral("ERROR"));
            QCOMPARE(callLog().first().message,
                     QString("\"" + name + "\" is not a usable file name; nothing was transferred"));
            QVERIFY(m_handedOver.empty());
        } else {
            QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(target + u'/' + written), 10000);
            QTRY_COMPARE(m_handedOver.size(), 1);
        }
        // Nothing lands outside the target folder.
        QCOMPARE(QDir(target).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
                 written.isEmpty() ? QStringList() : QStringList{written});
        // Catches a name that climbed one level: beside "inner" there would be a second entry.
        QCOMPARE(QDir(m_dir->filePath("target")).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList{"inner"});
        // Catches a name that climbed two levels. A refused row has no written name, so
        // "escape.txt" is looked for in its place.
        QVERIFY(!QFile::exists(m_dir->filePath(written.isEmpty() ? QStringLiteral("escape.txt") : written)));
    }

    // init() left both picker answers empty, which is what a cancelled picker returns. The start
    // folder is empty as well, hence "files at " with nothing after it.
    void cancelledPickersSendNothing()
    {
        awaitTask(fileOps().uploadFilesLocalRclone(m_view, itemOf("right:up/")));
        fileOps().downloadFilesLocalRclone(m_view, itemsOf({"left:docs/a.txt"}));
        QTRY_COMPARE(m_pickers.calls, (QStringList{"files at ", "folder"}));
        QVERIFY(callLog().isEmpty());
        QVERIFY(m_handedOver.empty());
    }

    // The connection controller's rule (ConnectionController::runsOnThisMachine) decides.
    void rcloneHost_data()
    {
        QTest::addColumn<bool>("internal");
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("os");
        QTest::addColumn<bool>("thisMachine");
        // The embedded rclone counts as this machine whatever its address says, here a host name
        // that would otherwise be refused as in the last row.
        QTest::newRow("embedded") << true << "http://nas.invalid:5572" << "" << true;
        QTest::newRow("loopback") << false << "http://127.0.0.1:5572" << "" << true;
        // A loopback port that leads to another system's rclone (a tunnel): not this machine.
        QTest::newRow("loopback, another system") << false << "http://127.0.0.1:5572" << "windows" << false;
        QTest::newRow("named host") << false << "http://nas.invalid:5572" << "" << false;
    }

    // Upload and download send paths of this machine: with rclone elsewhere they are refused
    // with a message before any picker opens or any request goes out.
    void rcloneHost()
    {
        QFETCH(bool, internal);
        QFETCH(QString, address);
        QFETCH(QString, os);
        QFETCH(bool, thisMachine);
        const ConnectionInfoPtr connection = connectionRecord(address, os, internal);
        // The source holds the record by value, so it stays valid after this function returns,
        // until another source is set.
        API::setConnectionSource([connection] { return connection; });
        QCOMPARE(FileOperation::rcloneHostIsThisMachine(), thisMachine);
        // The rows that are allowed end here. What follows checks the refusal, and an allowed
        // upload would go on to open its picker.
        if (thisMachine)
            return;
        awaitTask(fileOps().uploadFilesLocalRclone(m_view, itemOf("right:up/")));
        fileOps().downloadFilesLocalRclone(m_view, itemsOf({"left:docs/a.txt"}));
        // The download isn't awaited, so the second message may arrive a little later than the
        // upload's.
        QTRY_COMPARE(m_pickers.messages.size(), 2);
        QVERIFY(m_pickers.messages.first().startsWith("Upload: Upload, download and dropping files from your desktop need rclone to run on this computer."));
        QVERIFY(m_pickers.messages.last().startsWith("Download: "));
        QVERIFY(m_pickers.calls.isEmpty());
        QVERIFY(callLog().isEmpty());
    }

    void noSelectedConnectionIsNotThisMachine()
    {
        // Without a connection nothing is known about where rclone runs, and the answer has to be
        // no, so that no local path is sent. init() selects the shared rclone again for the next
        // test.
        API::setConnectionSource([] { return ConnectionInfoPtr(); });
        QVERIFY(!FileOperation::rcloneHostIsThisMachine());
    }

    void localPaths_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("fs");
        QTest::addColumn<QString>("rest");
        // The file system part ends in the slash and the rest doesn't begin with one, so joining
        // the two gives the path back: "/" and "home/u/a.txt".
        QTest::newRow("this machine") << "/home/u/a.txt" << "/" << "home/u/a.txt";
        QTest::newRow("root") << "/" << "/" << "";
        // A drive letter is kept together with its slash as the file system, "C:/", and isn't
        // mistaken for a remote called "C".
        QTest::newRow("drive") << "C:/Users/u/a.txt" << "C:/" << "Users/u/a.txt";
        // A relative path is completed with the current folder first. Run in /work, "a.txt"
        // becomes "/" and "work/a.txt"; mid(1) drops the leading slash in the same way.
        QTest::newRow("relative") << "a.txt" << "/" << QDir::currentPath().mid(1) + "/a.txt";
    }

    void localPaths()
    {
        QFETCH(QString, path);
        QFETCH(QString, fs);
        QFETCH(QString, rest);
        QCOMPARE(FileOperation::localFsAndPath(path), (remotepath::FsAndPath{fs, rest}));
    }

    // The copies of the job export and import: synchronous, never handed over, logged as Copy.
    void synchronousCopies()
    {
        auto& rclone = RcloneServer::shared();
        const QString local = m_dir->filePath("jobs.json");
        QFile file(local);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("[]");
        // The file has to be closed so that its content is on disk before rclone, a separate
        // process, reads it.
        file.close();

        // The target is a folder and the file keeps its local name, so it arrives as
        // exports/jobs.json. The second copy does the same with a root, where there is no folder
        // to put before the name.
        QVERIFY(awaitTask(FileOperation::copyLocalFileToRemote(m_view, local, itemOf("right:exports/"))));
        QCOMPARE(rclone.readFile("right", "exports/jobs.json"), QByteArray("[]"));
        QVERIFY(awaitTask(FileOperation::copyLocalFileToRemote(m_view, local, itemOf("right:"))));
        QVERIFY(rclone.exists("right", "jobs.json"));

        rclone.writeFile("left", "in/saved.json", "[1]");
        const QString back = m_dir->filePath("back.json");
        // The two directions report differently: copying to a remote returns true or false,
        // copying from a remote returns 0 for success and -1 for failure.
        QCOMPARE(awaitTask(FileOperation::copyRemoteFileToLocal(m_view, itemOf("left:in/saved.json"), back)), 0);
        QFile copied(back);
        QVERIFY(copied.open(QIODevice::ReadOnly));
        QCOMPARE(copied.readAll(), QByteArray("[1]"));
        QCOMPARE(callLogNames(), (QStringList{"INFO Copy", "INFO Copy", "INFO Copy"}));

        // A folder the server refuses, and a file that is not there.
        QVERIFY(!awaitTask(FileOperation::copyLocalFileToRemote(m_view, local, itemOf("nosuchremote:x/"))));
        QCOMPARE(awaitTask(FileOperation::copyRemoteFileToLocal(m_view, itemOf("left:in/none.json"), back)), -1);
        // The log now holds five entries, newest first, so the two failures are at the front and
        // the three successful copies behind them.
        QCOMPARE(callLogNames().mid(0, 2), (QStringList{"ERROR Copy", "ERROR Copy"}));
        QVERIFY(m_handedOver.empty());
    }

    // A folder on an s3 or swift remote is renamed by making the new folder first, moving, and
    // removing the old folder once the monitor has seen the job end; on other remotes only
    // the move is sent.
    void renameOnBucketLikeRemote()
    {
        // A stub plays rclone here, because the test needs a remote of type s3 and control over
        // the moment the job ends.
        StubHttpServer stub;
        QVERIFY(stub.listen());
        ConnectionInfo::Fields fields;
        fields.remoteAddress = stub.url().chopped(1);
        const ConnectionInfoPtr connection = ConnectionInfo::create(fields);
        API::setConnectionSource([connection] { return connection; });
        stub.setReply("/config/listremotes", StubReply::json("{\"remotes\":[\"store\"]}"));
        stub.setReply("/config/get", StubReply::json("{\"type\":\"s3\"}"));
        stub.setReply("/sync/move", StubReply::json("{\"jobid\":41}"));
        // The job is reported as still running at first. That holds back the removal of the old
        // folder, so the requests sent up to the hand-over can be checked on their own.
        stub.setReply("/job/status", StubReply::json(R"({"id":41,"finished":false,"success":false,"error":""})"));
        stub.setReply("/core/stats", StubReply::json(R"({"bytes":0,"errors":0})"));
        stub.setReply("/core/transferred", StubReply::json(R"({"transferred":[]})"));
        // The listing holds just the folder being renamed, so the name "new" is free and the
        // rename goes ahead.
        stub.setReply("/operations/list", StubReply::json(R"({"list":[{"Path":"photos/old","Name":"old",)"
                                                          R"("Size":-1,"MimeType":"inode/directory",)"
                                                          R"("ModTime":"2024-01-01T00:00:00Z","IsDir":true}]})"));
        // The type of the remote must be known before the rename, because it decides which
        // requests are sent. The requests of this lookup are then cleared away.
        QVERIFY(awaitTask(m_core->remotes().fetchAllRemoteDetails()));
        stub.clearRequests();

        QVERIFY(awaitTask(fileOps().renameFileItem(m_view, itemOf("store:photos/old/"), "new")));
        // The order is fixed: check the name, make the new folder, then move. The mkdir is sent
        // with "_async":false so that the folder exists before the move starts, while the move
        // runs as a job whose id, 41, goes to the monitor.
        QCOMPARE(rcloneRequestsOf(stub),
                 (QStringList{"/operations/list {\"fs\":\"store:\",\"remote\":\"photos\",\"opt\":{},\"_group\":\"nimbara/look\"}",
                              "/operations/mkdir {\"fs\":\"store:\",\"remote\":\"photos/new\",\"_async\":false}",
                              "/sync/move {\"srcFs\":\"store:photos/old\",\"dstFs\":\"store:photos/new\","
                              "\"createEmptySrcDirs\":true,\"deleteEmptySrcDirs\":true,\"_async\":true}"}));
        QTRY_COMPARE(m_handedOver.described(), QStringList{"Rename store:photos/old -> store:photos/new"});
        QCOMPARE(m_handedOver.jobs.front()->jobId(), 41);
        // Cleared before the job is reported as finished. The next poll sees the end, and the
        // rmdir has to be the one request that is counted after it.
        stub.clearRequests();
        stub.setReply("/job/status", StubReply::json(R"({"id":41,"finished":true,"success":true,"error":""})"));
        QTRY_COMPARE_WITH_TIMEOUT(rcloneRequestsOf(stub),
                                  QStringList{"/operations/rmdir {\"fs\":\"store:\",\"remote\":\"photos/old\",\"_async\":false}"},
                                  10000);

        // The same remote now answers as type "drive", and its details are fetched again so that
        // the next rename sees the new type.
        stub.setReply("/config/get", StubReply::json("{\"type\":\"drive\"}"));
        // A new id keeps the second move apart from job 41. The status reply set above still says
        // finished, so this job ends at its first successful poll.
        stub.setReply("/sync/move", StubReply::json("{\"jobid\":42}"));
        QVERIFY(awaitTask(m_core->remotes().fetchAllRemoteDetails()));
        stub.clearRequests();
        m_handedOver.jobs.clear();
        awaitTask(fileOps().renameFileItem(m_view, itemOf("store:photos/old/"), "new"));
        QTRY_COMPARE(m_handedOver.size(), 1);
        QTRY_VERIFY_WITH_TIMEOUT(m_handedOver.jobs.front()->finished(), 10000);
        // Two requests are the name check and the move. The count is taken after the job has
        // finished, so neither a mkdir before the move nor an rmdir by that point has been sent.
        QCOMPARE(rcloneRequestsOf(stub).size(), 2);
        QVERIFY(rcloneRequestsOf(stub).last().startsWith("/sync/move "));
    }
};

// Supplies the program's main function. The moc file is included after it because the Q_OBJECT
// class is defined in this source file and not in a header.
NIMBARA_TEST_GUILESS_MAIN(TestFileOperation)
#include "tst_fileoperation.moc"
