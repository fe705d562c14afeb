/*
 * Drives a JobManager window over a real database and the shared rclone. setUpFixture has to run
 * first: it points the database at a temporary folder, builds the AppContext, selects the
 * connection and makes m_window, which openManager needs as the parent of its windows. Jobs
 * written with makeJob and storeFamily carry the connection name kHome by default, the same name
 * setUpFixture gives the selected connection. The dialog helpers work on the last entry of
 * dlgutil::openDialogs(), and tearDownFixture takes things down in the reverse order of their
 * making.
 */
#pragma once

// The job manager's tests share this: a real database file, the shared real rclone selected
// under the display name "Home" with its remotes read, and a window; stored jobs and
// families of jobs; the parts of the manager and of the message dialogs over it.
#include "awaittask.h"
#include "dialogs.h"
#include "folderbrowser.h"
#include "rcloneconnection.h"
#include "rcloneserver.h"
#include "storedruns.h"
#include "temppreferences.h"

#include "connections/connectioncontroller.h"
#include "db/database.h"
#include "db/history.h"
#include "db/job.h"
#include "jobs/jobconfig.h"
#include "jobs/jobmanager.h"
#include "jobs/jobrunner.h"
#include "kit/dlgutil.h"
#include "mounts/browseremotefolderdialog.h"
#include "remotes/fetchremotelist.h"
#include "settings/preferences.h"
#include "shell/appcontext.h"

#include <QAbstractButton>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QSignalSpy>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>

inline const QString kHome = QStringLiteral("Home");

// Text of the topmost dialog, empty when none is open. A label named dialogMessage wins; otherwise
// the first label with text that is not the title is taken.
inline QString dialogMessage()
{
    const QList<QDialog*> dialogs = dlgutil::openDialogs();
    if (dialogs.isEmpty())
        return {};
    // Returns on its first pass; the loop serves as a check that such a label exists.
    for (QLabel* label : dialogs.last()->findChildren<QLabel*>(QStringLiteral("dialogMessage")))
        return label->text();
    for (QLabel* label : dialogs.last()->findChildren<QLabel*>()) {
        if (label->objectName() != QStringLiteral("dialogTitle") && !label->text().isEmpty())
            return label->text();
    }
    return {};
}

// Presses the button of the topmost choice dialog with this text.
inline bool pressChoice(const QString& text)
{
    const QList<QDialog*> dialogs = dlgutil::openDialogs();
    if (dialogs.isEmpty())
        return false;
    for (QAbstractButton* button : dialogs.last()->findChildren<QAbstractButton*>()) {
        if (button->text() == text) {
            button->click();
            return true;
        }
    }
    return false;
}

// The hours and minutes are written even when scheduling is off, so config(false) and config(true)
// differ in the flag alone.
inline QString config(bool scheduled, const QString& minutes = QStringLiteral("5"))
{
    JobConfig document;
    document.enableScheduling = scheduled;
    document.minutes = minutes;
    document.hours = QStringLiteral("3");
    return document.toJson();
}

// Builds the job in memory; it has no row until Job::insert. The fixed times keep rows the same
// from run to run.
inline Job makeJob(const QString& title, const QString& dstPath, bool child, const QString& connection = kHome,
            qint64 type = JobRunner::kTypeCopy)
{
    Job job;
    job.title = title;
    job.type = type;
    job.lastUpdated = QStringLiteral("2024-03-05 14:07:59");
    job.created = QStringLiteral("2024-03-05 14:07:59");
    job.lastExecution = QString();
    job.srcRemote = QStringLiteral("left");
    job.srcPath = QStringLiteral("docs");
    job.dstRemote = QStringLiteral("right");
    job.dstPath = dstPath;
    job.configJson = config(false);
    job.isChildJob = child ? QStringLiteral("true") : QStringLiteral("false");
    job.connectionName = connection;
    return job;
}

// Ids as Job::insert returned them: parent stays -1 until it is stored, and children follow the
// order of the destination paths.
struct Family {
    qint64 parent = -1;
    QList<qint64> children;
};

// A parent with one child per destination path; `missing` adds an id that names no job.
inline Family storeFamily(const QString& title, const QStringList& childPaths, const QString& connection = kHome,
                   bool missing = false, const QString& configJson = {})
{
    Family family;
    QJsonArray ids;
    for (const QString& path : childPaths) {
        // Children go in first because the parent's row lists their ids; the link back to the
        // parent is written last, once its id is known.
        const qint64 id = awaitTask(Job::insert(makeJob(title, path, true, connection)));
        family.children.append(id);
        ids.append(id);
        // Holds after the first child alone, so the unknown id lands between real ones: two
        // children with ids 1 and 2 give [1,99999,2]. It is not added to family.children.
        if (missing && ids.size() == 1)
            ids.append(99999);
    }
    Job parent = makeJob(title, QStringLiteral("backup"), false, connection);
    if (!configJson.isEmpty())
        parent.configJson = configJson;
    parent.anotherAddTargetList = QString::fromUtf8(QJsonDocument(ids).toJson(QJsonDocument::Compact));
    family.parent = awaitTask(Job::insert(parent));
    for (qint64 id : family.children)
        awaitTask(Job::updateParentId(id, family.parent));
    return family;
}

// One "title|destination" string per job in row order, such as "Nightly|backup", so that a test
// can compare content and order at once.
inline QStringList titlesAndDestinations(const QList<Job>& rows)
{
    QStringList out;
    for (const Job& job : rows)
        out.append(job.title.value() + u'|' + job.dstPath.value());
    return out;
}

// The members are declared in the order they depend on each other, so plain destruction also
// removes the window first and the preferences last.
class JobManagerFixture {
protected:
    std::unique_ptr<TempPreferences> m_preferences;
    std::unique_ptr<QTemporaryDir> m_dbDir;
    std::unique_ptr<AppContext> m_context;
    std::unique_ptr<QWidget> m_window;

    // Selects `connection` (the shared rclone under the display name "Home" by default).
    void selectConnection(ConnectionInfoPtr connection)
    {
        API::setConnectionSource([connection] { return connection; });
        m_context->core().connections().setSelectedConnection(connection);
    }

    // The manager belongs to m_window and deletes itself when closed, so the caller must not
    // delete it or use the pointer after closing. A load that takes over 10 s gives a warning, and
    // the manager is returned all the same.
    JobManager* openManager(std::optional<qint64> jobId = std::nullopt)
    {
        auto* manager = new JobManager(*m_context, jobId, m_window.get());
        manager->setAttribute(Qt::WA_DeleteOnClose);
        QSignalSpy loaded(manager, &JobManager::jobsLoaded);
        manager->show();
        if (!loaded.wait(10000))
            qWarning("the job manager did not load");
        return manager;
    }

    static QAbstractButton* button(JobManager* manager, const QString& name)
    {
        return manager->findChild<QAbstractButton*>(name);
    }

    // A left click in the middle of `part` of the cell (row, column), as the user makes it.
    static void clickCell(JobManager* manager, int row, int column, QRect (*part)(const QRect&) = nullptr)
    {
        QTableView* table = manager->table();
        // visualRect answers in viewport coordinates, so a cell scrolled out of view would put the
        // click outside the viewport.
        table->scrollTo(table->model()->index(row, column));
        QRect cell = table->visualRect(table->model()->index(row, column));
        // With a part that returns the left 20 pixels of a cell starting at x = 100, the click
        // lands at x = 109.
        if (part)
            cell = part(cell);
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, cell.center());
        QCoreApplication::processEvents();
    }

    // The spy's wait counts signals that arrive while it runs, so the action must finish through
    // the event loop, not before it returns.
    static void waitForAction(JobManager* manager, const std::function<void()>& action, int timeout = 15000)
    {
        QSignalSpy finished(manager, &JobManager::actionFinished);
        action();
        QVERIFY(finished.wait(timeout));
    }


    // Chooses `folder` of `remote` (and in file mode the file `fileName` in it) in the remote
    // folder browser the manager opened, and confirms.
    static void pickInBrowser(JobManager* manager, const QString& remote, const QString& folder,
                              const QString& fileName = {})
    {
        BrowseRemoteFolderDialog* browser = nullptr;
        QTRY_VERIFY((browser = manager->findChild<BrowseRemoteFolderDialog*>()) && browser->isVisible());
        chooseRemoteFolder(*browser, remote, folder);
        // A failed check inside the helper leaves just that helper; this stops the steps here from
        // going on without a chosen folder.
        if (QTest::currentTestFailed())
            return;
        if (!fileName.isEmpty()) {
            QTRY_VERIFY(!browser->isFileListLoading() && !browser->fileList().isEmpty());
            int row = -1;
            for (int i = 0; i < browser->fileList().size(); ++i) {
                if (browser->fileList().at(i).name == fileName)
                    row = i;
            }
            QVERIFY(row >= 0);
            browser->chooseFile(row);
        }
        browser->findChild<QAbstractButton*>(QStringLiteral("okButton"))->click();
    }

    bool setUpFixture()
    {
        m_preferences = std::make_unique<TempPreferences>();
        m_dbDir = std::make_unique<QTemporaryDir>();
        // Must come before the AppContext is made, so that the context finds the temporary folder
        // from the start.
        Preferences::store().setValue(Database::folderSettingKey(), m_dbDir->path());
        m_context = std::make_unique<AppContext>(
            CoreContext::Options{.loadStoredJobGroups = false, .sessionBusNotifications = false});
        ConnectionInfo::Fields fields = selectSharedRclone()->fields();
        fields.displayName = kHome;
        selectConnection(ConnectionInfo::create(fields));
        // Asks the connection selected just above. On failure m_window stays null, so a test must
        // not open a manager then.
        if (!awaitTask(m_context->core().remotes().fetchAllRemoteDetails()))
            return false;
        m_window = std::make_unique<QWidget>();
        m_window->resize(1024, 768);
        m_window->show();
        return true;
    }

    // Managers still open die with the window while the context they refer to exists; the database
    // folder and the preferences go after the context.
    void tearDownFixture()
    {
        closeAllDialogs();
        m_window.reset();
        // The rclone process is shared, so a bandwidth limit set by one test would slow the next
        // ones.
        RcloneServer::shared().call(QStringLiteral("core/bwlimit"), {{QStringLiteral("rate"), QStringLiteral("off")}});
        checkNoPasswordLogged();
        m_context.reset();
        m_dbDir.reset();
        m_preferences.reset();
    }
};
