#pragma once

// The whole application as its user has it (its services wired, the root window on the real
// rclone, one stored job with a run), and every way it opens a window or a box: the ribbon,
// the tray, the buttons and links of the windows those open, and the boxes a window raises.
// Each opener goes the user's way (a click, a menu entry, a key) to one window; a window the
// application gains later is covered by the opener that leads to it.
#include "awaittask.h"
#include "rcloneconnection.h"
#include "rcloneserver.h"
#include "storedruns.h"
#include "wiredapp.h"

#include "util/detachedtask.h"
#include "connections/connectioncontroller.h"
#include "connections/providers.h"
#include "db/job.h"
#include "explorer/explorersession.h"
#include "explorer/explorerview.h"
#include "jobs/jobconfig.h"
#include "jobs/jobdryrundialog.h"
#include "jobs/joblistdelegate.h"
#include "jobs/joblistmodel.h"
#include "jobs/jobmanager.h"
#include "jobs/jobrunner.h"
#include "jobs/jobstatusnotifier.h"
#include "compare/filtersettingsdialog.h"
#include "kit/apptheme.h"
#include "kit/custommenuitem.h"
#include "kit/datepickerfield.h"
#include "kit/dlgutil.h"
#include "mounts/browseremotefolderdialog.h"
#include "mounts/folderpickertree.h"
#include "remotes/fetchremotelist.h"
#include "settings/settingscontroller.h"
#include "shell/appcontext.h"
#include "shell/mainpage.h"
#include "shell/nimbara.h"
#include "shell/shellservices.h"
#include "shell/traymenu.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPointer>
#include <QTabBar>
#include <QTableView>
#include <QTest>
#include <QTreeWidgetItem>

#include <functional>
#include <memory>

namespace appopeners {

constexpr int kWaitMs = 20000;

// The dialogs shown, in the order they were first shown.
class ShownDialogs : public QObject {
public:
    ShownDialogs() { qApp->installEventFilter(this); }
    ~ShownDialogs() override { qApp->removeEventFilter(this); }

    // The dialog shown last that is still shown and is none of `before`.
    QDialog* newest(const QList<QPointer<QDialog>>& before = {}) const
    {
        for (qsizetype i = m_shown.size() - 1; i >= 0; --i) {
            QDialog* dialog = m_shown.at(i);
            if (dialog && dialog->isVisible() && !before.contains(dialog) &&
                dialog->objectName() != QLatin1String("loadingDialog"))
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
        if (!QTest::qWaitFor([&] { return (dialog = m_shown.newest(before)) && (!ready || ready(dialog)); }, kWaitMs)) {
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
        return m_shown.newest(before) == dialog ? dialog : nullptr;
    }

private:
    std::unique_ptr<WiredApp> m_app;
    ShownDialogs m_shown;
    // Quitting takes it down.
    QPointer<Nimbara> m_root;
    qint64 m_jobId = -1;
    JobStatusNotifier::PendingStart m_running;
    bool m_mayQuit = false;
    std::shared_ptr<bool> m_ended = std::make_shared<bool>(false);
};

// One way the application opens a window or a box. `open` goes there from the root window
// (false: a step on the way failed); the window it opened is the newest shown, once `ready`
// holds for it. `confirm` names its confirming button ("": a window without one).
struct Opener {
    const char* name;
    std::function<bool(OpenedApp&)> open;
    QString confirm;
    std::function<bool(QDialog*)> ready = {};
};

// The window or box `opener` leads to, opened in `app`; none when it did not open.
inline QDialog* openWith(OpenedApp& app, const Opener& opener)
{
    const QList<QPointer<QDialog>> before = app.shown().shownNow();
    if (!opener.open(app))
        return nullptr;
    return app.waitForNewDialog(before, opener.ready);
}

// Opens `name`'s window through the ribbon, then what `then` does in it.
inline std::function<bool(OpenedApp&)> fromRibbon(int tab, const QString& name,
                                                  std::function<bool(OpenedApp&, QDialog*)> then = {})
{
    return [tab, name, then](OpenedApp& app) {
        const QList<QPointer<QDialog>> before = app.shown().shownNow();
        if (!app.clickRibbon(tab, name))
            return false;
        if (!then)
            return true;
        QDialog* window = app.waitForNewDialog(before);
        return window && then(app, window);
    };
}

// Clicks the button `name` of `window` (the window of the step before).
inline std::function<bool(OpenedApp&, QDialog*)> clicking(const QString& name)
{
    return [name](OpenedApp&, QDialog* window) { return OpenedApp::clickButton(window, name); };
}

// The window is `name` (its object name, or a class it is or inherits).
inline std::function<bool(QDialog*)> is(const char* name)
{
    return [name](QDialog* dialog) { return dialog->objectName() == QLatin1String(name) || dialog->inherits(name); };
}

// The window holds a widget named `name`.
inline std::function<bool(QDialog*)> holds(const char* name)
{
    return [name](QDialog* dialog) { return dialog->findChild<QWidget*>(QLatin1String(name)) != nullptr; };
}

inline bool dryRunDone(QDialog* dialog)
{
    auto* dryRun = qobject_cast<JobDryRunDialog*>(dialog);
    return dryRun && !dryRun->inProgress();
}

// Every opener of the application.
inline QList<Opener> all()
{
    QList<Opener> openers;
    // The ribbon.
    openers.append({"Home: Sync", fromRibbon(0, QStringLiteral("sync")), QStringLiteral("nextButton")});
    openers.append({"Home: Copy", fromRibbon(0, QStringLiteral("copy")), QStringLiteral("nextButton")});
    openers.append({"Home: Compare", fromRibbon(0, QStringLiteral("compare")), QString()});
    openers.append({"Home: Job Manager", fromRibbon(0, QStringLiteral("jobManager")), QString()});
    openers.append({"Remote: New Remote", fromRibbon(1, QStringLiteral("newRemote")), QString()});
    openers.append({"Remote: Remote Manager", fromRibbon(1, QStringLiteral("remoteManager")), QString()});
    openers.append({"Remote: Mount Manager", fromRibbon(1, QStringLiteral("mountManager")),
                    QStringLiteral("closeDialogButton")});
    openers.append({"Settings: Connections", fromRibbon(2, QStringLiteral("rcloneConnections")),
                    QStringLiteral("closeActionButton")});
    openers.append({"Settings: General", fromRibbon(2, QStringLiteral("generalSettings")),
                    QStringLiteral("settingsCloseButton")});
    openers.append({"Help: About", fromRibbon(3, QStringLiteral("about")), QStringLiteral("aboutCloseButton")});
    // The tray.
    openers.append({"Tray: New mount", [](OpenedApp& app) { return app.chooseTrayEntry(TrayMenu::kNewMount); },
                    QStringLiteral("saveButton"), is("MountDialog")});
    openers.append({"Tray: Exit while a job runs and the window is hidden",
                    [](OpenedApp& app) {
                        app.holdRunningWork();
                        app.root().hide();
                        return app.chooseTrayEntry(TrayMenu::kExitApp);
                    },
                    QStringLiteral("OK"), holds("choiceButton")});
    // The job manager's buttons and links.
    openers.append({"Job Manager: Add", fromRibbon(0, QStringLiteral("jobManager"), clicking(QStringLiteral("addJobButton"))),
                    QStringLiteral("nextButton"), is("JobDialog")});
    openers.append({"Job Manager: Edit",
                    [](OpenedApp& app) { return OpenedApp::clickButton(app.jobManager(), QStringLiteral("editJobButton")); },
                    QStringLiteral("nextButton"), is("JobDialog")});
    openers.append({"Job Manager: Delete",
                    [](OpenedApp& app) { return OpenedApp::clickButton(app.jobManager(), QStringLiteral("deleteButton")); },
                    QStringLiteral("Delete"), holds("choiceButton")});
    openers.append({"Job Manager: Dry run",
                    [](OpenedApp& app) { return OpenedApp::clickButton(app.jobManager(), QStringLiteral("dryRunButton")); },
                    QStringLiteral("okButton"), dryRunDone});
    openers.append({"Job Manager: History",
                    [](OpenedApp& app) {
                        JobManager* manager = app.jobManager();
                        if (!manager)
                            return false;
                        OpenedApp::clickCell(manager, 0, JobListModel::history, &JobListDelegate::historyButtonRect);
                        return true;
                    },
                    QStringLiteral("closeButton"), is("JobHistoryDialog")});
    openers.append({"Job Manager: Import",
                    [](OpenedApp& app) {
                        JobManager* manager = app.jobManager();
                        if (!manager)
                            return false;
                        manager->importJobs();
                        return true;
                    },
                    QStringLiteral("okButton"), is("BrowseRemoteFolderDialog")});
    openers.append({"Dry run: See details",
                    [](OpenedApp& app) {
                        const QList<QPointer<QDialog>> before = app.shown().shownNow();
                        if (!OpenedApp::clickButton(app.jobManager(), QStringLiteral("dryRunButton")))
                            return false;
                        QDialog* dryRun = app.waitForNewDialog(before, dryRunDone);
                        auto* link = dryRun ? dryRun->findChild<QLabel*>(QStringLiteral("seeDetailsLink")) : nullptr;
                        if (!link)
                            return false;
                        QTest::mouseClick(link, Qt::LeftButton);
                        return true;
                    },
                    QStringLiteral("closeButton"), is("dryRunDetailsDialog")});
    openers.append({"Job Manager: Schedule",
                    [](OpenedApp& app) {
                        JobManager* manager = app.jobManager();
                        if (!manager)
                            return false;
                        manager->showScheduleDialog(0);
                        return true;
                    },
                    QStringLiteral("closeButton"), is("SchedulingDialog")});
    openers.append({"History: From date",
                    [](OpenedApp& app) {
                        JobManager* manager = app.jobManager();
                        if (!manager)
                            return false;
                        const QList<QPointer<QDialog>> before = app.shown().shownNow();
                        OpenedApp::clickCell(manager, 0, JobListModel::history, &JobListDelegate::historyButtonRect);
                        QDialog* history = app.waitForNewDialog(before);
                        auto* from = history ? history->findChild<DatePickerField*>(QStringLiteral("fromField")) : nullptr;
                        return from && from->openPicker();
                    },
                    QStringLiteral("okButton"), is("datePickerDialog")});
    // The windows the ribbon's windows open.
    openers.append({"Home: Sync, Save to Jobs without its folders",
                    fromRibbon(0, QStringLiteral("sync"), clicking(QStringLiteral("saveToJobsButton"))),
                    QStringLiteral("alertButton"), holds("alertButton")});
    openers.append({"Home: Compare, Filters",
                    fromRibbon(0, QStringLiteral("compare"), clicking(QStringLiteral("filterButton"))),
                    QStringLiteral("okButton"),
                    [](QDialog* dialog) {
                        auto* filters = qobject_cast<FilterSettingsDialog*>(dialog);
                        return filters && filters->isLoaded();
                    }});
    openers.append({"New Remote: a provider's form",
                    fromRibbon(1, QStringLiteral("newRemote"),
                               [](OpenedApp&, QDialog* picker) {
                                   for (QPushButton* cell : picker->findChildren<QPushButton*>(QStringLiteral("providerCell"))) {
                                       if (cell->property("provider").toString() == QLatin1String("sftp") && cell->isVisible()) {
                                           QTest::mouseClick(cell, Qt::LeftButton);
                                           return true;
                                       }
                                   }
                                   return false;
                               }),
                    QStringLiteral("saveButton"), is("RemoteAddDialog")});
    openers.append({"Connections: New Connection",
                    fromRibbon(2, QStringLiteral("rcloneConnections"), clicking(QStringLiteral("newConnectionButton"))),
                    QStringLiteral("saveButton"), is("NewConnectionDialog")});
    openers.append({"Settings: Restore defaults",
                    fromRibbon(2, QStringLiteral("generalSettings"), clicking(QStringLiteral("restoreDefaultSettingsButton"))),
                    QStringLiteral("OK"), holds("choiceButton")});
    openers.append({"Settings: Application log",
                    fromRibbon(2, QStringLiteral("generalSettings"),
                               [](OpenedApp&, QDialog* settings) {
                                   auto* tabs = settings->findChild<QTabBar*>(QStringLiteral("settingsTabs"));
                                   for (int tab = 0; tabs && tab < tabs->count(); ++tab) {
                                       tabs->setCurrentIndex(tab);
                                       QCoreApplication::processEvents();
                                       auto* button = settings->findChild<QWidget*>(QStringLiteral("applicationLogButton"));
                                       if (button && button->isVisible()) {
                                           QTest::mouseClick(button, Qt::LeftButton);
                                           return true;
                                       }
                                   }
                                   return false;
                               }),
                    QStringLiteral("noticeButton"), is("NoticeDialog")});
    // About's further pages.
    openers.append({"About: About Rclone",
                    fromRibbon(3, QStringLiteral("about"), clicking(QStringLiteral("aboutRcloneLink"))),
                    QStringLiteral("aboutRcloneCloseButton"), is("aboutRcloneDialog")});
    // The boxes a window raises.
    openers.append({"Mount: Save without a remote",
                    [](OpenedApp& app) {
                        const QList<QPointer<QDialog>> before = app.shown().shownNow();
                        if (!app.chooseTrayEntry(TrayMenu::kNewMount))
                            return false;
                        QDialog* form = app.waitForNewDialog(before);
                        return OpenedApp::clickButton(form, QStringLiteral("saveButton"));
                    },
                    QStringLiteral("alertButton"), holds("alertButton")});
    openers.append({"Explorer: New folder",
                    [](OpenedApp& app) {
                        auto* view = app.root().findChild<ExplorerView*>();
                        if (!view)
                            return false;
                        FileItem root;
                        root.setRemote(QStringLiteral("left"));
                        root.isDir = true;
                        view->onCreateDirectory(view, root);
                        return true;
                    },
                    QStringLiteral("confirmButton"), is("nameDialog")});
    return openers;
}

} // namespace appopeners

Q_DECLARE_METATYPE(appopeners::Opener)
