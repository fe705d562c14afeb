#pragma once

// The whole application as its user has it: its services wired, the root window on the real
// rclone, one stored job with a run; and the dialogs it shows, in the order they were shown.
// appopeners.h goes from here to every window and box.
#include "awaittask.h"
#include "rcloneconnection.h"
#include "rcloneserver.h"
#include "storedruns.h"
#include "stubhttpserver.h"
#include "wiredapp.h"

#include "util/detachedtask.h"
#include "connections/connectioncontroller.h"
#include "connections/providers.h"
#include "db/job.h"
#include "explorer/explorerview.h"
#include "jobs/jobconfig.h"
#include "jobs/joblistmodel.h"
#include "jobs/jobmanager.h"
#include "jobs/jobrunner.h"
#include "jobs/jobstatusnotifier.h"
#include "kit/apptheme.h"
#include "kit/custommenuitem.h"
#include "kit/dlgutil.h"
#include "remotes/fetchremotelist.h"
#include "settings/settingscontroller.h"
#include "shell/appcontext.h"
#include "shell/mainpage.h"
#include "shell/nimbara.h"
#include "shell/traymenu.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPointer>
#include <QTableView>
#include <QTest>

#include <functional>
#include <memory>

namespace appopeners {

constexpr int kWaitMs = 20000;

// The dialogs shown, in the order they were first shown.
class ShownDialogs : public QObject {
public:
    ShownDialogs() { qApp->installEventFilter(this); }
    ~ShownDialogs() override { qApp->removeEventFilter(this); }

    // The dialog shown last that is still shown, is none of `before` and is what `wanted` asks
    // for (without it: any but the busy dialog, which comes and goes on the way).
    QDialog* newest(const QList<QPointer<QDialog>>& before = {}, const std::function<bool(QDialog*)>& wanted = {}) const
    {
        for (qsizetype i = m_shown.size() - 1; i >= 0; --i) {
            QDialog* dialog = m_shown.at(i);
            if (dialog && dialog->isVisible() && !before.contains(dialog) &&
                (wanted ? wanted(dialog) : dialog->objectName() != QLatin1String("loadingDialog")))
                return dialog;
        }
        return nullptr;
    }

    QList<QPointer<QDialog>> shownNow() const
    {
        QList<QPointer<QDialog>> shown;
        for (const QPointer<QDialog>& dialog : m_shown) {
            if (dialog && dialog->isVisible())
                shown.append(dialog);
        }
        return shown;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show) {
            if (auto* dialog = qobject_cast<QDialog*>(watched); dialog && dialog->isWindow()) {
                m_shown.removeAll(dialog);
                m_shown.append(dialog);
            }
        }
        return false;
    }

private:
    QList<QPointer<QDialog>> m_shown;
};

// The application opened on the shared rclone, its root window spread over `area`, in the
// theme asked for; one job ("Nightly", copy from left:docs to right:backup) stored with a run.
class OpenedApp {
public:
    explicit OpenedApp(const QRect& area, bool dark = false) : m_app(std::make_unique<WiredApp>())
    {
        setTheme(dark);
        ConnectionInfo::Fields fields = selectSharedRclone()->fields();
        RcloneServer::shared().writeFile(QStringLiteral("left"), QStringLiteral("docs/a.txt"), "a");
        RcloneServer::shared().writeFile(QStringLiteral("left"), QStringLiteral("exports/jobs.json"), "{}");
        fields.displayName = QStringLiteral("Home");
        ConnectionInfoPtr connection = ConnectionInfo::create(fields);
        API::setConnectionSource([connection] { return connection; });
        core().connections().setSelectedConnection(connection);
        Job job = storedJob(QStringLiteral("Nightly"), JobRunner::kTypeCopy, QStringLiteral("left"),
                            QStringLiteral("docs"), QStringLiteral("right"), QStringLiteral("backup"));
        JobConfig config;
        config.enableScheduling = true;
        config.minutes = QStringLiteral("5");
        config.hours = QStringLiteral("3");
        job.configJson = config.toJson();
        job.connectionName = QStringLiteral("Home");
        awaitTask(Job::update(job));
        m_jobId = job.id.value();
        addRun(m_jobId, QStringLiteral("failed"));
        context().windows().setExitHandler([ended = m_ended](int) { *ended = true; });
        m_root = new Nimbara(context());
        m_root->setGeometry(area);
        m_root->show();
    }

    ~OpenedApp()
    {
        m_running = {};
        // A quit confirmed over running work ends the application after its waits: it ends
        // while the application it ends is still there.
        if (m_mayQuit && !QTest::qWaitFor([this] { return *m_ended; }, 3000))
            qWarning("The application asked to quit did not end within 3 s");
        closeEverything();
        delete m_root.data();
        m_app.reset();
    }

    OpenedApp(const OpenedApp&) = delete;
    OpenedApp& operator=(const OpenedApp&) = delete;

    AppContext& context() const { return m_app->context(); }
    CoreContext& core() const { return m_app->context().core(); }
    Nimbara& root() const { return *m_root; }
    const ShownDialogs& shown() const { return m_shown; }
    qint64 jobId() const { return m_jobId; }

    // The root window shows the panels with the remotes' folders listed.
    bool ready()
    {
        if (!QTest::qWaitForWindowExposed(m_root))
            return false;
        if (!awaitTask(core().remotes().fetchAllRemoteDetails()))
            return false;
        Providers& providers = core().providers();
        if (!QTest::qWaitFor([&] { return (awaitTask(providers.fetchProviders()), !providers.providers().isEmpty()); },
                             kWaitMs))
            return false;
        // The page's own start (its connection test, a no-connection notice) has settled.
        return QTest::qWaitFor([this] {
                   auto* page = m_root->findChild<MainPage*>();
                   return m_root->findChild<ExplorerView*>() && page && page->isTrayListener();
               }, kWaitMs) &&
               (QTest::qWait(50), closeEverything(), true);
    }

    void setTheme(bool dark)
    {
        SettingsController& settings = core().settings();
        settings.updateThemeMode(dark ? ThemeMode::dark : ThemeMode::light);
        context().theme().apply(AppTheme::createTheme(QColor::fromRgba(settings.state().themeColor),
                                                      dark ? Brightness::Dark : Brightness::Light,
                                                      settings.state().locale));
    }

    // Closes every dialog, the newest first, and lets them go.
    void closeEverything()
    {
        for (int round = 0; round < 5; ++round) {
            const QList<QPointer<QDialog>> open = m_shown.shownNow();
            if (open.isEmpty())
                break;
            for (qsizetype i = open.size() - 1; i >= 0; --i) {
                if (open.at(i))
                    open.at(i)->done(QDialog::Rejected);
            }
            QCoreApplication::processEvents();
        }
        hideLoadingDialog();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Clicks the button `name` of the ribbon's tab `tab` (0 Home, 1 Remote, 2 Settings, 3 Help).
    bool clickRibbon(int tab, const QString& name)
    {
        auto* tabItem = m_root->findChild<CustomMenuItem*>(QStringLiteral("menuTab%1").arg(tab));
        if (!tabItem)
            return false;
        if (!tabItem->isSelected())
            QTest::mouseClick(tabItem, Qt::LeftButton);
        QWidget* button = nullptr;
        if (!QTest::qWaitFor([&] {
                for (QWidget* candidate : m_root->findChildren<QWidget*>(QStringLiteral("menuButton_") + name)) {
                    if (candidate->isVisible())
                        button = candidate;
                }
                return button != nullptr;
            }))
            return false;
        QTest::mouseClick(button, Qt::LeftButton);
        return true;
    }

    // Requests to rclone go to a stub from now on, which answers `path` with `reply` (a hang:
    // work that goes on); what the real rclone cannot give on demand. False when it does not
    // listen.
    bool answerThroughStub(const QByteArray& path, const StubReply& reply)
    {
        m_stub = std::make_unique<StubHttpServer>();
        if (!m_stub->listen())
            return false;
        m_stub->setReply(path, reply);
        API::setConnectionSource([connection = connectionTo(m_stub->url())] { return connection; });
        return true;
    }

    // Work of the application counts as running from now on, as a transfer on its way does.
    void holdRunningWork()
    {
        m_running = core().jobStatus().announceStart();
        m_mayQuit = true;
    }

    // Chooses the tray's entry `key`.
    bool chooseTrayEntry(const QString& key)
    {
        TrayMenu& tray = context().tray();
        if (!tray.findItemByKey(key))
            awaitTask(tray.setupTray());
        const std::optional<TrayMenuItem> item = tray.findItemByKey(key);
        if (!item)
            return false;
        runDetached(tray.onTrayMenuItemClick(item->id), QStringLiteral("A tray entry"));
        return true;
    }

    // The job manager opened from the ribbon with its job selected.
    JobManager* jobManager()
    {
        if (!clickRibbon(0, QStringLiteral("jobManager")))
            return nullptr;
        JobManager* manager = nullptr;
        if (!QTest::qWaitFor([&] { return (manager = m_root->findChild<JobManager*>()) && manager->isVisible() &&
                                          !manager->isLoading() && manager->model()->rowCount() > 0; },
                             kWaitMs))
            return nullptr;
        clickCell(manager, 0, JobListModel::jobName);
        return QTest::qWaitFor([manager] { return manager->selectedJobId() >= 0; }) ? manager : nullptr;
    }

    // A left click in the middle of `part` of the job manager's cell (row, column).
    static void clickCell(JobManager* manager, int row, int column, QRect (*part)(const QRect&) = nullptr)
    {
        QTableView* table = manager->table();
        QRect cell = table->visualRect(table->model()->index(row, column));
        if (part)
            cell = part(cell);
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, cell.center());
    }

    static bool clickButton(QWidget* window, const QString& name)
    {
        QAbstractButton* button = nullptr;
        if (!window || !QTest::qWaitFor([&] {
                for (QAbstractButton* candidate : window->findChildren<QAbstractButton*>(name)) {
                    if (candidate->isVisible() && candidate->isEnabled())
                        button = candidate;
                }
                return button != nullptr;
            }))
            return false;
        QTest::mouseClick(button, Qt::LeftButton);
        return true;
    }

    // The newest dialog shown since `before`, once it is exposed (and `ready` holds).
    QDialog* waitForNewDialog(const QList<QPointer<QDialog>>& before, const std::function<bool(QDialog*)>& ready = {})
    {
        QDialog* dialog = nullptr;
        if (!QTest::qWaitFor([&] { return (dialog = m_shown.newest(before, ready)) != nullptr; }, kWaitMs)) {
            QStringList shown;
            for (const QPointer<QDialog>& open : m_shown.shownNow()) {
                QString texts;
                for (const QLabel* label : open->findChildren<QLabel*>())
                    texts += u'|' + label->text().left(80);
                shown.append(open->objectName() + u' ' + QString::fromLatin1(open->metaObject()->className()) + texts);
            }
            qWarning("the windows shown: %s", qPrintable(shown.join(QStringLiteral(", "))));
            return nullptr;
        }
        if (!QTest::qWaitForWindowExposed(dialog))
            return nullptr;
        // What it does after its first frame (its focus, its first content).
        QTest::qWait(20);
        QCoreApplication::sendPostedEvents();
        return m_shown.newest(before, ready) == dialog ? dialog : nullptr;
    }

private:
    // Outlives the application, whose requests may still wait on it.
    std::unique_ptr<StubHttpServer> m_stub;
    std::unique_ptr<WiredApp> m_app;
    ShownDialogs m_shown;
    // Quitting takes it down.
    QPointer<Nimbara> m_root;
    qint64 m_jobId = -1;
    JobStatusNotifier::PendingStart m_running;
    bool m_mayQuit = false;
    std::shared_ptr<bool> m_ended = std::make_shared<bool>(false);
};

} // namespace appopeners
