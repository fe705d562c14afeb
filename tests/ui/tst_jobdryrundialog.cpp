// The dry run dialog against the real rclone: a one-way sync of temporary folders lists
// exactly the files it would copy and delete and changes nothing on disk; a job with child
// jobs gives one block per destination in order; failures (an unknown remote, a bad flag
// value, a first bisync without resync) close the dialog and show rclone's messages, never a
// run without changes; a two-way dry run with resync works on Debian's rclone; Cancel drops
// the reply under way and starts no further destination.
#include "awaittask.h"
#include "commandlines.h"
#include "dialogs.h"
#include "rcloneconnection.h"
#include "rcloneserver.h"
#include "stubhttpserver.h"
#include "temppreferences.h"

#include "connections/connectioncontroller.h"
#include "db/database.h"
#include "db/mount.h"
#include "jobs/jobconfig.h"
#include "jobs/jobdryrun.h"
#include "jobs/jobdryrundialog.h"
#include "l10n/applocalizations.h"
#include "remotes/fetchremotelist.h"
#include "settings/preferences.h"
#include "shell/appcontext.h"
#include "testmain.h"

#include <QAbstractButton>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QSet>
#include <QTableWidget>
#include <QTest>
#include <QTextEdit>

#include <memory>

namespace {

// Builds the job a test hands straight to the dialog, without storing it in the database. Type 7
// is a one-way sync, 8 a two-way sync and 9 a copy, as the row names of
// placeWithOptionsIsRefused_data show. The child flag is text, not a bool, and starts as "false";
// a test that wants a child changes it on the returned job.
Job dryRunJob(qint64 type, const QString& src, const QString& srcPath, const QString& dst, const QString& dstPath,
              const JobConfig& config = JobConfig())
{
    Job job;
    job.title = QStringLiteral("Preview");
    job.type = type;
    job.srcRemote = src;
    job.srcPath = srcPath;
    job.dstRemote = dst;
    job.dstPath = dstPath;
    // The settings are turned into JSON text here, so a change made to the config after this call
    // does not reach the job.
    job.configJson = config.toJson();
    job.isChildJob = QStringLiteral("false");
    return job;
}

// Every file under a remote's folder with its content, to see that nothing changed.
QMap<QString, QByteArray> snapshot(const QString& remote)
{
    // The map orders its entries by relative path, so two snapshots compare equal whatever order
    // the directory walk had.
    QMap<QString, QByteArray> files;
    const QString root = RcloneServer::shared().folder(remote);
    // Folders are listed too, so a dry run that left an empty folder behind would also make the
    // comparison fail.
    QDirIterator it(root, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        // A folder cannot be opened as a file, so it gets the marker "<dir>" instead of content. A
        // file that could not be read would get the same marker.
        files.insert(QDir(root).relativeFilePath(path), file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<dir>"));
    }
    return files;
}

// Sets the modification time of an existing file. A failed QVERIFY leaves only this helper: the
// failure is recorded, but the calling test runs on.
void touch(const QString& remote, const QString& path, const QDateTime& time)
{
    QFile file(RcloneServer::shared().folder(remote) + u'/' + path);
    // ReadWrite keeps the content and gives the open file that setFileTime needs; WriteOnly alone
    // would empty the file.
    QVERIFY(file.open(QIODevice::ReadWrite));
    QVERIFY(file.setFileTime(time, QFileDevice::FileModificationTime));
}

// Collects the texts of the labels below a block in findChildren order. The tests address these
// lines by index (0 is the heading, 1 the bytes, 2 the deletions), so moving a label in the
// block's layout shifts what they compare.
QStringList blockLines(const QWidget* block)
{
    QStringList lines;
    for (const QLabel* label : block->findChildren<QLabel*>())
        lines.append(label->text());
    return lines;
}

// The text of the notice shown after a failure; empty while none is shown.
QString noticeText()
{
    QDialog* notice = visibleDialog(QStringLiteral("richTextDialog"));
    if (!notice)
        return {};
    // The plain text comes without the markup of the rich text, so the tests can search for
    // rclone's words as they were sent.
    return notice->findChild<QTextEdit*>(QStringLiteral("richText"))->toPlainText();
}

} // namespace

// The tests share one rclone server, started once, while preferences, database folder, context and
// window are new for each test. A dialog may delete itself at any turn of the event loop, so the
// tests hold it in a QPointer and read "null" as "closed".
class TestJobDryRunDialog : public QObject {
    Q_OBJECT

private:
    // These four build on each other in the order of declaration: the preferences hold the path of
    // the database folder, the context works with both, and the window is the parent of the
    // dialogs. cleanup() takes them down in reverse.
    std::unique_ptr<TempPreferences> m_preferences;
    std::unique_ptr<QTemporaryDir> m_dbDir;
    std::unique_ptr<AppContext> m_context;
    std::unique_ptr<QWidget> m_window;

    // Opens the dialog over the test window. The job's own destination comes first and those of
    // the children follow in list order.
    JobDryRunDialog* open(const Job& job, const QList<Job>& children = {})
    {
        return JobDryRunDialog::showDialog(*m_context, m_window.get(), job, children);
    }

    // The dialog has shown its results; false when it closed or is still busy.
    static bool waitForResults(QPointer<JobDryRunDialog> dialog)
    {
        // A closed dialog ends the wait as well, so a failed dry run is reported at once and not
        // after the full 60 seconds.
        if (!QTest::qWaitFor([&dialog] { return !dialog || !dialog->inProgress(); }, 60000))
            return false;
        // The wait also succeeds for a dialog that is gone, so this second look tells results from
        // a closed dialog.
        return dialog && dialog->isVisible() && !dialog->inProgress();
    }

private Q_SLOTS:
    // Runs once before the tests. If the server does not start, the failure here makes Qt Test
    // skip the test functions, and the message says why.
    void initTestCase()
    {
        QString error;
        QVERIFY2(RcloneServer::shared().start(&error), qPrintable(error));
    }

    // Runs before each test and leaves a context that knows the remotes of the shared rclone, with
    // a visible window for the dialogs.
    void init()
    {
        m_preferences = std::make_unique<TempPreferences>();
        m_dbDir = std::make_unique<QTemporaryDir>();
        // The folder has to be set before the context is built, so that the database of this test
        // lies in the temporary folder from its first use.
        Preferences::store().setValue(Database::folderSettingKey(), m_dbDir->path());
        m_context = std::make_unique<AppContext>(
            CoreContext::Options{.loadStoredJobGroups = false, .sessionBusNotifications = false});
        selectSharedRclone();
        // The remotes are read before a dialog opens; awaitTask turns the asynchronous fetch into
        // a wait with a result to check.
        QVERIFY(awaitTask(m_context->core().remotes().fetchAllRemoteDetails()));
        m_window = std::make_unique<QWidget>();
        m_window->resize(1024, 768);
        m_window->show();
    }

    // Runs after a failed test too, when dialogs may still be open. They are closed before the
    // window and the context they were opened with go away, and the database folder is removed
    // after the context that uses it.
    void cleanup()
    {
        closeAllDialogs();
        m_window.reset();
        checkNoPasswordLogged();
        m_context.reset();
        m_dbDir.reset();
        m_preferences.reset();
    }

    // The source holds one file the destination has too and two it lacks; the destination holds
    // one the source lacks. A one-way sync would therefore copy two files and delete one.
    void oneWaySyncListsWhatWouldChangeAndChangesNothing()
    {
        RcloneServer& rclone = RcloneServer::shared();
        // rclone compares size and modification time by default. Both copies of same.txt get this
        // one time, as files written at different moments could put an entry for same.txt into the
        // log.
        const QDateTime stamp(QDate(2024, 5, 1), QTime(12, 0));
        rclone.writeFile(QStringLiteral("left"), QStringLiteral("docs/same.txt"), "same");
        rclone.writeFile(QStringLiteral("right"), QStringLiteral("backup/same.txt"), "same");
        touch(QStringLiteral("left"), QStringLiteral("docs/same.txt"), stamp);
        touch(QStringLiteral("right"), QStringLiteral("backup/same.txt"), stamp);
        rclone.writeFile(QStringLiteral("left"), QStringLiteral("docs/new.txt"), "new file");
        rclone.writeFile(QStringLiteral("left"), QStringLiteral("docs/sub/deep.txt"), "deeper");
        rclone.writeFile(QStringLiteral("right"), QStringLiteral("backup/old.txt"), "stale");
        // Taken after the last write and touch, and over the whole folder of each remote, so a
        // change outside docs or backup would show as well.
        const auto leftBefore = snapshot(QStringLiteral("left"));
        const auto rightBefore = snapshot(QStringLiteral("right"));

        QPointer<JobDryRunDialog> dialog =
            open(dryRunJob(7, QStringLiteral("left"), QStringLiteral("docs"), QStringLiteral("right"),
                           QStringLiteral("backup")));
        // Checked before control goes back to the event loop, so the reply cannot have been
        // handled yet and the spinner must still show.
        QVERIFY(dialog->inProgress());
        QVERIFY(dialog->findChild<QWidget*>(QStringLiteral("dryRunSpinner"))->isVisible());
        QVERIFY(waitForResults(dialog));

        const QList<DryRunResult>& results = dialog->dryRun()->results();
        QCOMPARE(results.size(), 1);
        QSet<QString> copied;
        QSet<QString> deleted;
        // Sorts the log rows by rclone's wording for a step it left out in a dry run. Sets are
        // used because rclone works on several files at once, so the order of the entries is not
        // fixed.
        for (const JobDryRunDialog::Detail& row : JobDryRunDialog::details(results.first().logDetails)) {
            if (row.message.contains(QStringLiteral("Skipped copy")))
                copied.insert(row.path);
            if (row.message.contains(QStringLiteral("Skipped delete")))
                deleted.insert(row.path);
        }
        // The paths are relative to the job's folder: docs/sub/deep.txt is listed as sub/deep.txt.
        QCOMPARE(copied, (QSet<QString>{QStringLiteral("new.txt"), QStringLiteral("sub/deep.txt")}));
        QCOMPARE(deleted, QSet<QString>{QStringLiteral("old.txt")});
        // The counters come from the result itself and not from the log rows, so both sources have
        // to agree on one deletion and two transfers.
        QCOMPARE(results.first().deletes, 1);
        QCOMPARE(results.first().transfers, 2);

        const QList<QWidget*> blocks = dialog->findChildren<QWidget*>(QStringLiteral("dryRunBlock"));
        QCOMPARE(blocks.size(), 1);
        const QStringList lines = blockLines(blocks.first());
        QCOMPARE(lines.first(), QStringLiteral("On the 'right:backup"));
        // "new file" has 8 bytes and "deeper" has 6, which makes 14 B; same.txt adds nothing.
        QCOMPARE(lines.at(1), QStringLiteral("14 B will be transferred"));
        QCOMPARE(lines.at(2), QStringLiteral("1 files, 0 dirs will be deleted"));
        // Only the start of this line and the next is compared: "2/" stands for the two transfers,
        // and the elapsed time differs from run to run.
        QVERIFY2(lines.at(3).startsWith(QStringLiteral("2/")), qPrintable(lines.at(3)));
        QVERIFY(lines.at(4).startsWith(QStringLiteral("Elapsed Time: ")));
        QCOMPARE(lines.last(), QStringLiteral("> ") + AppLocalizations::of().seeDetails());

        // The details of the destination, one row per log entry with a message.
        QDialog* details = dialog->seeDetails(0);
        QVERIFY(details);
        auto* table = details->findChild<QTableWidget*>(QStringLiteral("detailsTable"));
        QCOMPARE(table->rowCount(), JobDryRunDialog::details(results.first().logDetails).size());
        QCOMPARE(table->horizontalHeaderItem(0)->text(), AppLocalizations::of().path());
        QVERIFY(table->isSortingEnabled());
        // rclone's closing statistics span several lines, and their row shows them whole.
        int statsRow = -1;
        // The row of the statistics is searched by its line breaks, not taken from a fixed
        // position.
        for (int row = 0; row < table->rowCount(); ++row) {
            if (table->item(row, 1)->text().contains(u'\n'))
                statsRow = row;
        }
        QVERIFY(statsRow >= 0);
        // The row is measured against another one, row 0 or, if it is row 0 itself, row 1. The
        // skipped copies and the skipped deletion make sure there is another row.
        QVERIFY(table->rowHeight(statsRow) > table->rowHeight(statsRow == 0 ? 1 : 0));
        details->reject();

        QCOMPARE(snapshot(QStringLiteral("left")), leftBefore);
        QCOMPARE(snapshot(QStringLiteral("right")), rightBefore);
        dialog->findChild<QAbstractButton*>(QStringLiteral("okButton"))->click();
        // The pointer turns null when the dialog is deleted, which may take a turn of the event
        // loop after the click.
        QTRY_VERIFY(!dialog);
    }

    // One source goes to three destinations, the last on the source's own remote, so the headings
    // show both the remote and the path of each job.
    void childJobsGiveOneBlockEachInOrder()
    {
        RcloneServer& rclone = RcloneServer::shared();
        rclone.writeFile(QStringLiteral("left"), QStringLiteral("docs/a.txt"), "a");
        const Job parent = dryRunJob(9, QStringLiteral("left"), QStringLiteral("docs"), QStringLiteral("right"),
                                     QStringLiteral("one"));
        // Jobs are copied by value: the changes to first leave parent as it is, and second takes
        // over the child flag from first.
        Job first = parent;
        first.dstPath = QStringLiteral("two");
        first.isChildJob = QStringLiteral("true");
        Job second = first;
        second.dstRemote = QStringLiteral("left");
        second.dstPath = QStringLiteral("three");
        QPointer<JobDryRunDialog> dialog = open(parent, {first, second});
        QVERIFY(waitForResults(dialog));
        QStringList heads;
        for (QWidget* block : dialog->findChildren<QWidget*>(QStringLiteral("dryRunBlock")))
            heads.append(blockLines(block).first());
        QCOMPARE(heads, (QStringList{QStringLiteral("On the 'right:one"), QStringLiteral("On the 'right:two"),
                                     QStringLiteral("On the 'left:three")}));
        // Each destination lacks a.txt, so each dry run counts exactly one transfer.
        for (const DryRunResult& result : dialog->dryRun()->results())
            QCOMPARE(result.transfers, 1);
        // The copy was only worked out, so not even the destination folder was made.
        QVERIFY(!rclone.exists(QStringLiteral("right"), QStringLiteral("one")));
    }

    // Each side has a file the other lacks, so a real resync would write to both; the test checks
    // both directions.
    void twoWayDryRunWithResyncWorks()
    {
        RcloneServer& rclone = RcloneServer::shared();
        rclone.writeFile(QStringLiteral("left"), QStringLiteral("docs/a.txt"), "a");
        rclone.writeFile(QStringLiteral("right"), QStringLiteral("backup/b.txt"), "b");
        JobConfig config;
        config.syncDirection = 1;
        // rclone refuses a first bisync without resync, because it has no earlier listings to
        // compare with. The last row of the failure test covers that refusal.
        config.resyncEnabled = true;
        config.createEmptyDir = true;  // not a flag of this rclone's bisync: left out
        QPointer<JobDryRunDialog> dialog = open(
            dryRunJob(8, QStringLiteral("left"), QStringLiteral("docs"), QStringLiteral("right"), QStringLiteral("backup"),
                      config));
        QVERIFY(waitForResults(dialog));
        QCOMPARE(dialog->dryRun()->results().size(), 1);
        // A resync that really ran would have put a.txt on the right and b.txt on the left.
        QVERIFY(!rclone.exists(QStringLiteral("right"), QStringLiteral("backup/a.txt")));
        QVERIFY(!rclone.exists(QStringLiteral("left"), QStringLiteral("docs/b.txt")));
    }

    // Each row gives the job type, the source remote, a value for the age filter (empty leaves the
    // filter off) and a piece of rclone's own message to look for.
    void failuresCloseTheDialogAndShowRclonesMessages_data()
    {
        QTest::addColumn<qint64>("type");
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("maxAge");
        QTest::addColumn<QString>("expected");
        QTest::newRow("unknown remote") << qint64(7) << "nope" << "" << "didn't find section in config file";
        // "abc" is no duration, and rclone names the flag it could not read.
        QTest::newRow("bad flag value") << qint64(9) << "left" << "abc" << "--max-age";
        QTest::newRow("bisync without resync") << qint64(8) << "left" << "" << "Bisync aborted";
    }

    // The job has a child on purpose: after the parent's failure the child must not start, which
    // the call log shows at the end.
    void failuresCloseTheDialogAndShowRclonesMessages()
    {
        QFETCH(qint64, type);
        QFETCH(QString, source);
        QFETCH(QString, maxAge);
        QFETCH(QString, expected);
        RcloneServer::shared().writeFile(QStringLiteral("left"), QStringLiteral("docs/a.txt"), "a");
        RcloneServer::shared().writeFile(QStringLiteral("right"), QStringLiteral("backup/b.txt"), "b");
        JobConfig config;
        config.maxAge = maxAge;
        // The filter is switched on only in the row that gives it a value, so the other rows fail
        // for their own reason.
        config.maxAgeEnabled = !maxAge.isEmpty();
        config.syncDirection = type == 8 ? 1 : 0;
        // The child has the same settings as the parent and another destination, so starting it
        // would add a second command to the log.
        Job child = dryRunJob(type, source, QStringLiteral("docs"), QStringLiteral("right"), QStringLiteral("more"),
                              config);
        child.isChildJob = QStringLiteral("true");
        QPointer<JobDryRunDialog> dialog = open(
            dryRunJob(type, source, QStringLiteral("docs"), QStringLiteral("right"), QStringLiteral("backup"), config),
            {child});
        // The dialog closes by itself on failure; the test never clicks a button.
        QTRY_VERIFY_WITH_TIMEOUT(!dialog, 60000);
        QTRY_VERIFY(!noticeText().isEmpty());
        const QString notice = noticeText();
        QVERIFY2(notice.contains(expected), qPrintable(notice));
        QVERIFY2(!notice.contains(QStringLiteral("will be transferred")), qPrintable(notice));
        // The window that opened the dry run stays; the child job was never dry-run.
        QVERIFY(m_window->isVisible());
        // Counts the dry runs by the names Sync and Copy in the call log. Each comparison adds 0
        // or 1, and the sum must be 1 in all three rows: the parent's command was sent and the
        // child's was not.
        int commandEntries = 0;
        for (const APICallLog& entry : m_context->core().callLog().state())
            commandEntries += entry.name == QStringLiteral("Sync") || entry.name == QStringLiteral("Copy");
        QCOMPARE(commandEntries, 1);
    }

    // A preview that reaches a saved mount point that is not mounted (here through the
    // source's alias remote) is refused with the reason a run gets; no command is sent.
    void unmountedMountPointIsRefused()
    {
        RcloneServer& rclone = RcloneServer::shared();
        rclone.writeFile(QStringLiteral("right"), QStringLiteral("backup/b.txt"), "b");
        // The shared rclone as the embedded one, on this machine.
        ConnectionInfoPtr connection = rcloneConnection();
        connection->isInternal = true;
        // The API calls and the connection controller are given the same connection, so the dry
        // run and the saved mount refer to one rclone.
        API::setConnectionSource([connection] { return connection; });
        m_context->core().connections().setSelectedConnection(connection);
        QTRY_VERIFY(connection->connected);
        // This is the real folder behind left:docs. The job names the remote and the mount names
        // the disk path, so the refusal depends on resolving one to the other.
        const QString point = rclone.folder(QStringLiteral("left")) + QStringLiteral("/docs");
        QVERIFY(QDir().mkpath(point));
        Mount mount;
        // Ties the mount to the selected connection, which is why the connection is selected and
        // connected before this point.
        mount.rcloneInfo = m_context->core().connections().selectedConnectionInfo();
        mount.remoteName = QStringLiteral("gd");
        mount.mountPoint = point;
        mount.mountCmdType = QStringLiteral("mount");
        QVERIFY(awaitTask(Mount::insert(mount)) > 0);
        const auto rightBefore = snapshot(QStringLiteral("right"));
        QPointer<JobDryRunDialog> dialog = open(
            dryRunJob(7, QStringLiteral("left"), QStringLiteral("docs"), QStringLiteral("right"), QStringLiteral("backup")));
        QTRY_VERIFY_WITH_TIMEOUT(!dialog, 20000);
        QTRY_VERIFY(!noticeText().isEmpty());
        const QString notice = noticeText();
        QVERIFY2(notice.contains(AppLocalizations::of().mountPointNotMounted(point)), qPrintable(notice));
        // The refusal has to come before the command: not even a dry run of the sync may be in the
        // log.
        for (const APICallLog& entry : m_context->core().callLog().state())
            QVERIFY(entry.name != QStringLiteral("Sync"));
        QCOMPARE(snapshot(QStringLiteral("right")), rightBefore);
    }

    // A preview whose place carries its connection's options (a WebDAV connection string with
    // its password) is refused with the reason: rclone would run it as a command whose line
    // every local user reads. The WebDAV server never answers, so a command that went out
    // would stay there, its line to be read.
    void placeWithOptionsIsRefused_data()
    {
        // The same refusal is expected for each of the three job types, so the type is the only
        // column.
        QTest::addColumn<qint64>("type");
        QTest::newRow("copy") << qint64(9);
        QTest::newRow("one-way sync") << qint64(7);
        QTest::newRow("two-way sync with resync") << qint64(8);
    }

    void placeWithOptionsIsRefused()
    {
        QFETCH(qint64, type);
        StubHttpServer webdav;
        QVERIFY(webdav.listen());
        // A request that reached this server would stay unanswered, which keeps the command that
        // sent it alive long enough to be seen.
        webdav.setDefaultReply(StubReply::hanging());
        const PlaceWithPassword secret = webdavPlaceWithPassword(webdav.url());
        const QString& place = secret.place;
        const QByteArray& obscured = secret.obscured;
        // With an empty text the searches for the password below would prove nothing.
        QVERIFY(!obscured.isEmpty());
        JobConfig config;
        // Resync is on for the two-way row, so that it cannot fail for the lack of a resync and
        // hide the refusal under test.
        config.resyncEnabled = type == 8;
        config.syncDirection = type == 8 ? 1 : 0;
        QPointer<JobDryRunDialog> dialog =
            open(dryRunJob(type, place, QStringLiteral("docs"), QStringLiteral("right"), QStringLiteral("backup"), config));
        // Refused, or its command on its way to the WebDAV server and waiting there.
        QVERIFY(QTest::qWaitFor([&] { return !dialog || !webdav.requests().isEmpty(); }, 20000));
        // Looked at as soon as the wait ends, while a command held up by the server would still be
        // running with its line readable.
        QVERIFY(!anyCommandLineContains(obscured));
        QVERIFY(webdav.requests().isEmpty());
        QTRY_VERIFY(!noticeText().isEmpty());
        const QString notice = noticeText();
        // The notice names the place without its options: ":webdav:docs" keeps the kind of remote
        // and the path and leaves out the password.
        QVERIFY2(notice.contains(AppLocalizations::of().placeOptionsKeptOffCommandLines(QStringLiteral(":webdav:docs"))),
                 qPrintable(notice));
        QVERIFY(!notice.contains(QString::fromUtf8(obscured)));
    }

    // Two destinations are queued and the dialog is cancelled during the first.
    void cancelDropsTheReplyAndStartsNothingMore()
    {
        RcloneServer::shared().writeFile(QStringLiteral("left"), QStringLiteral("docs/a.txt"), "a");
        const Job parent = dryRunJob(9, QStringLiteral("left"), QStringLiteral("docs"), QStringLiteral("right"),
                                     QStringLiteral("one"));
        Job child = parent;
        child.dstPath = QStringLiteral("two");
        QPointer<JobDryRunDialog> dialog = open(parent, {child});
        // Watched apart from the dialog, to see that the run itself is destroyed and cannot go on
        // in the background.
        QPointer<JobDryRun> run = dialog->dryRun();
        // Once started, the first request is under way.
        QTRY_VERIFY(run->isStarted());
        dialog->findChild<QAbstractButton*>(QStringLiteral("cancelButton"))->click();
        QTRY_VERIFY(!dialog);
        // Checked without a wait: once the dialog is gone, the run has to be gone too.
        QVERIFY(!run);
        // The request under way ends on its own; nothing follows it.
        QTest::qWait(1500);
        int commandEntries = 0;
        for (const APICallLog& entry : m_context->core().callLog().state())
            commandEntries += entry.name == QStringLiteral("Copy");
        // Zero or one entry is accepted, as the cancelled request may or may not be in the log by
        // now; two would mean that the second destination was started.
        QVERIFY(commandEntries <= 1);
        // Cancelling is not a failure, so no notice may follow it.
        QVERIFY(noticeText().isEmpty());
    }
};

// Supplies main() for this class. The class has Q_OBJECT inside a .cpp file, so its moc output has
// to be included after it.
NIMBARA_TEST_MAIN(TestJobDryRunDialog)
#include "tst_jobdryrundialog.moc"
