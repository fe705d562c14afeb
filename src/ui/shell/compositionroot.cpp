#include "shell/compositionroot.h"

#include "rclone/folderlisting.h"

#include "connections/commserver.h"
#include "connections/connectionmanagerdialog.h"
#include "connections/connectioncontroller.h"
#include "connections/connectionservices.h"
#include "connections/embeddedrclonemanager.h"
#include "connections/providers.h"
#include "connections/rclonesettings.h"
#include "compare/syncfoldercomparedlg.h"
#include "db/databaseworker.h"
#include "db/mount.h"
#include "explorer/explorertableservices.h"
#include "explorer/fileoperation.h"
#include "jobs/corestatsnotifier.h"
#include "jobs/jobstatusnotifier.h"
#include "jobs/jobdialog.h"
#include "jobs/jobmanager.h"
#include "jobs/jobrunner.h"
#include "jobs/taskscheduler.h"
#include "kit/dlgutil.h"
#include "kit/qtlocalfiledialogs.h"
#include "kit/snackbar.h"
#include "jobs/alertnotifier.h"
#include "kit/viewhandle.h"
#include "explorer/explorerservices.h"
#include "explorer/explorersession.h"
#include "mounts/mountcontroller.h"
#include "mounts/mountdialog.h"
#include "mounts/mountmanagerdlg.h"
#include "l10n/applocalizations.h"
#include "l10n/localization.h"
#include "platform/desktopnotifications.h"
#include "rclone/api.h"
#include "rclone/apicalllognotifier.h"
#include "remotes/fetchremotelist.h"
#include "remotes/newremotedialog.h"
#include "remotes/remoteadddialog.h"
#include "remotes/remotefolderpick.h"
#include "remotes/remotecontroller.h"
#include "remotes/remotemanagerdialog.h"
#include "remotes/synologydiscoveryservice.h"
#include "remotes/synologynasdetectiondialog.h"
#include "settings/preferences.h"
#include "settings/settingscontroller.h"
#include "settings/settingsdialog.h"
#include "shell/appcontext.h"
#include "shell/desktopjobrunnerviews.h"
#include "shell/mainpage.h"
#include "shell/shellservices.h"
#include "shell/traymenu.h"
#include "shell/windowhelpers.h"
#include "util/applog.h"
#include "util/detachedtask.h"

#include <QPointer>
#include <QTimer>

#include <memory>

namespace {

// What the wiring learns while the process runs: the main page, once the root view made it.
// Dialogs of the core's notices open over it, and the tray's actions go to it.
struct Wiring {
    QPointer<MainPage> mainPage;
    // How often the embedded rclone stopped unasked in this run.
    int embeddedExits = 0;
};

// The embedded rclone started with the stored settings (or the running one reused) and
// registered as the embedded connection; a secondary window's manager takes the main
// window's instead.
QCoro::Task<EmbeddedRcloneStart> startEmbeddedRclone(EmbeddedRcloneManager& manager)
{
    QPointer<EmbeddedRcloneManager> guard(&manager);
    const RcloneSettings settings = loadRcloneSettings(Preferences::store());
    auto start = manager.start(settings.configPath, settings.globalFlags, settings.logFilePath, settings.rclonePath,
                               settings.logEnabled, settings.logLevel);
    const RcloneStartResponse response = co_await std::move(start);
    if (guard && response.success) {
        auto registering = guard->registerInternalConnection();
        co_await std::move(registering);
    }
    EmbeddedRcloneStart result;
    if (!guard)
        co_return result;
    result.success = response.success;
    result.message = response.message;
    result.port = manager.port();
    result.rclonePath = manager.rclonePath();
    co_return result;
}

// Selecting a connection re-registers the schedules; the pass runs on its own.
QCoro::Task<void> rescheduleTasks(TaskScheduler& scheduler)
{
    scheduler.rescheduleTasks();
    co_return;
}

// The tray's Unmount all is the Mount Manager's (the selected rclone's mounts, and on this
// machine what the kernel still holds); each folder still mounted after it is named in the
// global alert with the reason (the "in use" message for a busy one).
QCoro::Task<void> unmountAllFromTray(MountController& mounts, AlertNotifier& alerts, ViewHandle ref)
{
    QPointer<MountController> guard(&mounts);
    const auto failure = std::make_shared<QString>();
    auto unmount = mounts.unmountAllRemotes(std::move(ref), failure);
    const bool unmounted = co_await std::move(unmount);
    if (!guard || unmounted)
        co_return;
    const QString failed = AppLocalizations::of().unmountAllFailed();
    alerts.showAlert(failure->isEmpty() ? failed : failed + QStringLiteral("\n\n") + *failure);
}

// The tray's unmount of one saved mount; a refusal (a folder in use) is told in the global alert.
QCoro::Task<bool> unmountFromTray(MountController& mounts, AlertNotifier& alerts, QString mountPoint, ViewHandle ref)
{
    QPointer<MountController> guard(&mounts);
    const auto failure = std::make_shared<QString>();
    auto unmount = mounts.unmountRemote(mountPoint, std::move(ref), failure);
    const bool unmounted = co_await std::move(unmount);
    if (guard && !unmounted && !failure->isEmpty())
        alerts.showAlert(AppLocalizations::of().unmountFailed() + QStringLiteral("\n\n") + *failure);
    co_return unmounted;
}

// After a mount or unmount: the tray menu (and with it the saved statuses) and the local-disk
// tab of each panel shown.
void refreshAfterMountChange(AppContext& context)
{
    TrayMenu& tray = context.tray();
    if (tray.trayIcon())
        runDetached(tray.setTrayContextMenu(), QStringLiteral("Rebuilding the tray menu"));
    ExplorerSession& session = context.explorerSession();
    for (int index = 0; index < session.panelCount(); ++index) {
        if (ExplorerPanelView* panel = session.panel(index))
            runDetached(panel->refreshLocalTab(), QStringLiteral("Rebuilding the local-disk tab"));
    }
}

// Mounts from the tray and the automatic mounts: requests logged as the main page's.
void wireMounts(AppContext& context, const std::shared_ptr<Wiring>& wiring)
{
    MountController& mounts = context.core().mounts();
    ShellServices& shell = context.shellServices();
    auto handle = [wiring] { return wiring->mainPage ? viewHandle(wiring->mainPage) : ViewHandle::alwaysShown(); };
    shell.initMounts = [&mounts] { return mounts.init(); };
    shell.configuredMounts = [&mounts] { return mounts.configuredMounts(); };
    shell.mount = [&mounts, handle](Mount mount) { return mounts.mountRemote(std::move(mount), handle()); };
    AlertNotifier& alerts = context.core().alerts();
    shell.unmount = [&mounts, &alerts, handle](Mount mount) {
        return unmountFromTray(mounts, alerts, mount.mountPoint.valueOr(QString()), handle());
    };
    shell.unmountAll = [&mounts, &alerts, handle] { return unmountAllFromTray(mounts, alerts, handle()); };
    shell.autoMount = [&mounts, handle](int stepMs) { return mounts.autoMount(stepMs, handle()); };
    QObject::connect(&mounts, &MountController::refreshDue, &mounts, [&context] { refreshAfterMountChange(context); });
    // A saved auto-mount that failed (at start or after the embedded rclone came back): the
    // reason is on its row too.
    QObject::connect(&mounts, &MountController::autoMountFailed, &mounts,
                     [&context](const QString& mountPoint, const QString& reason) {
                         context.core().alerts().showAlert(AppLocalizations::of().autoMountFailed(mountPoint, reason));
                     });
}

// The mount dialog from the explorer's mount button, the folder tree's entry and the tray
// (through the left panel), and the mount manager from the ribbon.
void wireMountDialogs(AppContext& context)
{
    auto showMountDialog = [&context](QWidget* view, int panelIndex) {
        MountDialog::showDialog(view, context, panelIndex);
    };
    context.explorerServices().showMountDialog = showMountDialog;
    context.explorerTableServices().showMountDialog = showMountDialog;
    context.shellServices().showMountManager = [&context](QWidget* view) {
        MountManagerDlg::showDialog(view, context);
    };
}

// The entries that define a one-time job: the folder tree's "Sync" for its panel, and the
// ribbon's one-time sync and copy for the left panel; the job manager, from the ribbon and
// after Save to Jobs with the stored job selected.
void wireJobDialogs(AppContext& context)
{
    context.explorerTableServices().showOneTimeSyncDialog = [&context](QWidget* view, int panelIndex) {
        JobDialog::showDialog(context, view, JobDialogMode::oneTime, JobDialogType::sync, std::nullopt, panelIndex);
    };
    context.shellServices().showOneTimeJobDialog = [&context](QWidget* view, JobGroupType type) {
        JobDialog::showDialog(context, view, JobDialogMode::oneTime,
                              type == JobGroupType::copy ? JobDialogType::copy : JobDialogType::sync);
    };
    context.shellServices().showJobManager = [&context](QWidget* view) { JobManager::showDialog(context, view); };
    context.shellServices().showJobManagerWithJob = [&context](QWidget* view, qint64 jobId) {
        JobManager::showDialog(context, view, jobId);
    };
}

// The ribbon's folder comparison of the two panels' folders.
void wireFolderCompare(AppContext& context)
{
    context.shellServices().showFolderCompare = [&context](QWidget* view, QString leftPath, QString leftRemote,
                                                           QString rightPath, QString rightRemote) {
        SyncFolderCompareDlg::showDialog(view, context, std::move(leftPath), std::move(leftRemote),
                                         std::move(rightPath), std::move(rightRemote));
    };
}

// Quitting before the main page exists: the secondary windows terminate, and the embedded
// rclone ends when the settings ask for it.
QCoro::Task<void> quitWithoutMainPage(AppContext& context)
{
    if (CommServer* server = context.core().commServer())
        server->broadcastMessage(QStringLiteral("terminate"));
    const bool killRclone = context.core().settings().state().killRcloneWithApp;
    auto close = windowhelpers::closeAppAndKillRclone(context.windows(), killRclone,
                                                     context.shellServices().killEmbeddedRclone);
    co_await std::move(close);
}

// Where a database file that could not be used went, over `context`.
void showDatabaseMovedAside(QWidget* context, const DatabaseMovedAside& move)
{
    const AppLocalizations& texts = AppLocalizations::of();
    const QString message = move.reason == DatabaseMovedAside::Reason::Damaged
                                ? texts.databaseDamagedMovedAside(move.asidePath)
                                : texts.databaseNewerMovedAside(move.asidePath);
    showAlertDialog(texts.ok(), message, context, texts.databaseMovedAsideTitle());
}

// The main page of the root view; the wiring learns of it here and hands it to the services
// that show things over it.
QWidget* createMainPage(AppContext& context, const std::shared_ptr<Wiring>& wiring, QWidget* parent)
{
    auto* page = new MainPage(context, parent);
    wiring->mainPage = page;
    // Database files moved aside before the page existed; later ones show as they happen.
    for (const DatabaseMovedAside& move : context.core().databaseWorker().movedAside())
        QTimer::singleShot(0, page, [page, move] { showDatabaseMovedAside(page, move); });
    context.localFileDialogs().setContext(page);
    context.jobRunnerViews().setFallbackHost(page);
    // Scheduled runs and folder listings log their requests as the main page's while it is shown.
    context.core().scheduler().setScheduledRunView(viewHandle(page));
    context.core().folderListing().setCallLogView(viewHandle(page));
    return page;
}

// The tray's answers go to the main page once it listens; before that the shell's own.
void routeTrayToMainPage(AppContext& context, const std::shared_ptr<Wiring>& wiring)
{
    ShellServices& shell = context.shellServices();
    dlgutil::setWebsiteBaseUrl(shell.webAddresses.website);
    shell.createMainPage = [&context, wiring](QWidget* parent) { return createMainPage(context, wiring, parent); };
    shell.openRemote = [wiring](QString remoteName) {
        if (MainPage* page = wiring->mainPage; page && page->isTrayListener())
            page->_handleOpenRemote(remoteName);
    };
    shell.openMountDialog = [wiring] {
        if (MainPage* page = wiring->mainPage; page && page->isTrayListener())
            page->openNewMountDialog();
    };
    // The tray's exit item, and the end of the session (the main page exists before the
    // tray listens, and quits the same way).
    shell.quitApp = [&context, wiring]() -> QCoro::Task<void> {
        if (MainPage* page = wiring->mainPage)
            return page->processMainAppQuit(MainPage::QuitQuestion::askWhenTransfersRun);
        return quitWithoutMainPage(context);
    };
    shell.quitWithoutAsking = [&context, wiring]() -> QCoro::Task<void> {
        if (MainPage* page = wiring->mainPage)
            return page->processMainAppQuit(MainPage::QuitQuestion::none);
        return quitWithoutMainPage(context);
    };
    shell.jobsRunning = [&jobStatus = context.core().jobStatus()] { return jobStatus.workRunning(); };
}

// The core's notices that need the user: the error dialogs over the main page, the
// completion notification and the Run action's snack bar.
void showCoreNotices(AppContext& context, const std::shared_ptr<Wiring>& wiring)
{
    CoreContext& core = context.core();
    SettingsController& settings = core.settings();
    APICallLogNotifier& callLog = core.callLog();
    QObject::connect(&callLog, &APICallLogNotifier::networkErrorRaised, &callLog,
                     [&settings, wiring](const APICallLog& entry) {
                         showNetworkErrorDialog(settings, wiring->mainPage,
                                                AppLocalizations::of().apiCallError(entry.message, entry.eventType,
                                                                                    entry.name,
                                                                                    operationStatusText(entry.status)));
                     });
    QObject::connect(&callLog, &APICallLogNotifier::tooManyOpenFilesRaised, &callLog, [wiring] {
        runDetached(showTooManyOpenFilesDialog(wiring->mainPage), QStringLiteral("The too-many-open-files dialog"));
    });
    // The job monitor's first error of a job, over the main page.
    CoreStatsNotifier& coreStats = core.coreStats();
    QObject::connect(&coreStats, &CoreStatsNotifier::jobErrorMessage, &coreStats,
                     [&settings, wiring](const QString& message, const QString& title) {
                         showNetworkErrorDialog(settings, wiring->mainPage, message, title);
                     });

    // A database file moved aside once the main page exists (earlier ones wait for it).
    DatabaseWorker& database = core.databaseWorker();
    QObject::connect(&database, &DatabaseWorker::fileMovedAside, &database, [wiring](const DatabaseMovedAside& move) {
        if (MainPage* page = wiring->mainPage)
            showDatabaseMovedAside(page, move);
    });

    DesktopJobRunnerViews& views = context.jobRunnerViews();
    JobRunner& runner = core.jobRunner();
    QObject::connect(&runner, &JobRunner::syncCompleted, &views, &DesktopJobRunnerViews::showSyncCompleted);
    QObject::connect(&runner, &JobRunner::snackBarRequested, &views, &DesktopJobRunnerViews::closeDialogAndShowSnackBar);
    core.fileOperations().setLocalFileDialogs(&context.localFileDialogs());
}

// Starts the embedded rclone again after it stopped unasked and registers it, which every
// window follows as the same connection (its tabs stay and list their folders anew); once
// it answers, the main page says so. No job and no mount is run again.
QCoro::Task<void> restartEmbeddedRclone(AppContext& context, std::shared_ptr<Wiring> wiring, QString doneText)
{
    // The context goes with its core, and the manager with it: nothing is touched after.
    QPointer<EmbeddedRcloneManager> alive(&context.core().embeddedRclone());
    auto start = context.shellServices().startEmbeddedRclone();
    const EmbeddedRcloneStart started = co_await std::move(start);
    if (!alive)
        co_return;
    if (!started.success) {
        appLogError(QStringLiteral("Failed to start the embedded rclone again: ") + started.message);
        // Quitting meanwhile is no failure to tell.
        if (!context.core().embeddedRclone().ending())
            showMessageDialog(AppLocalizations::of().embeddedRcloneStopped(), started.message);
        co_return;
    }
    // The status bar names the version of the server that answers now.
    if (const ConnectionInfoPtr selected = context.core().connections().selectedConnection();
        selected && selected->isInternal) {
        auto probe = API::getVersion(selected);
        co_await std::move(probe);
        if (!alive)
            co_return;
    }
    // The saved auto-mounts of the embedded connection were released when it ended: they are
    // mounted again before anything else uses the new server.
    if (const ConnectionInfoPtr selected = context.core().connections().selectedConnection();
        selected && selected->isInternal) {
        auto remount = context.core().mounts().autoMount(
            0, wiring->mainPage ? viewHandle(wiring->mainPage) : ViewHandle::alwaysShown());
        co_await std::move(remount);
    }
    if (MainPage* page = wiring->mainPage; page && !doneText.isEmpty())
        SnackBar::showMessage(page, doneText);
}

// The second and later stops: the user decides when to start it again.
QCoro::Task<void> offerEmbeddedRestart(AppContext& context, std::shared_ptr<Wiring> wiring)
{
    const AppLocalizations& texts = AppLocalizations::of();
    auto choice = showChoiceDialog(texts.embeddedRclone(), texts.embeddedRcloneStopped(),
                                   {ButtonAction{texts.restartEmbeddedRclone(), [] { closeTopDialog(true); }}}, true);
    if (!co_await std::move(choice))
        co_return;
    auto restart = restartEmbeddedRclone(context, wiring, QString());
    co_await std::move(restart);
}

// The folders the ended embedded rclone had mounted are dead until unmounted: they are
// unmounted, and the user is told of those that could not be.
QCoro::Task<void> releaseEmbeddedMounts(AppContext& context)
{
    auto releasing = context.core().mounts().releaseEmbeddedMounts();
    const QStringList left = co_await std::move(releasing);
    if (left.isEmpty())
        co_return;
    appLogWarning(QStringLiteral("Folders left mounted by the ended embedded rclone: ") + left.join(QStringLiteral(", ")));
    showMessageDialog(AppLocalizations::of().embeddedRcloneStopped(),
                      AppLocalizations::of().foldersLeftMounted(left.join(u'\n')));
}

// The embedded rclone stopped without being asked to: its mounts are released, the status
// bar says rclone is not reachable; the first time it is started again at once, later on the
// user's request.
void watchEmbeddedRclone(AppContext& context, const std::shared_ptr<Wiring>& wiring)
{
    EmbeddedRcloneManager& embedded = context.core().embeddedRclone();
    QObject::connect(&embedded, &EmbeddedRcloneManager::exitedUnexpectedly, &embedded, [&context, wiring] {
        runDetached(releaseEmbeddedMounts(context), QStringLiteral("Releasing the ended rclone's mounts"));
        ++wiring->embeddedExits;
        if (wiring->embeddedExits == 1)
            runDetached(restartEmbeddedRclone(context, wiring, AppLocalizations::of().embeddedRcloneStoppedRestarted()),
                        QStringLiteral("Starting the embedded rclone again"));
        else
            runDetached(offerEmbeddedRestart(context, wiring), QStringLiteral("Offering to start the embedded rclone again"));
    });
}

// The remote form for a NAS the user picked; true once a remote was saved.
QCoro::Task<bool> showNasRemoteForm(AppContext& context, QWidget* parent, NewRemoteProviderItem entry,
                                    NasOfferChoice choice)
{
    RemoteAddDialog::Options options;
    options.pickFolder = remotefolderpick::forApp(context);
    options.title = AppLocalizations::of().newRemote();
    options.providerItem = std::move(entry);
    options.nas = RemoteAddDialog::nasPrefill(choice.device, choice.connectionMethod);
    RemoteAddDialog* dialog = RemoteAddDialog::showDialog(parent, context.core(), std::move(options));
    auto finished = dlgutil::untilFinished(dialog);
    const int result = co_await std::move(finished);
    co_return result == QDialog::Accepted;
}

// The provider picker and the remote form, wherever the ribbon, the explorer panels and the
// remote panels add or edit a remote.
void wireRemoteDialogs(AppContext& context)
{
    ShellServices& shell = context.shellServices();
    shell.showNewRemote = [&context](QWidget* parent) { NewRemoteDialog::showDialog(parent, context); };
    shell.showRemoteManager = [&context](QWidget* parent) { RemoteManagerDialog::showDialog(parent, context); };
    SynologyDiscoveryService& discovery = context.core().nasDiscovery();
    shell.startDiscovery = [&discovery] {
        runDetached(discovery.startDiscovery(), QStringLiteral("Looking for NAS devices"));
    };
    shell.nasDevicesFound = [&discovery] { return !discovery.discoveredDevices().isEmpty(); };
    shell.showSynologyNasDialog = [&context, &discovery](QWidget* parent) {
        ShellServices& services = context.shellServices();
        return SynologyNASDetectionDialog::showDialog(parent, discovery, context.core().settings(),
                                                      [&services](const QUrl& url) { return services.openUrl(url); });
    };
    shell.showNasRemoteForm = [&context](QWidget* parent, NewRemoteProviderItem entry, NasOfferChoice choice) {
        return showNasRemoteForm(context, parent, std::move(entry), std::move(choice));
    };
    context.explorerServices().showRemoteAddDialog = [&context](QWidget* parent, QString title,
                                                                QString editRemoteName,
                                                                std::function<void()> onCompleted) {
        if (editRemoteName.isEmpty()) {
            NewRemoteDialog::showDialog(parent, context);
            return;
        }
        RemoteAddDialog::Options options;
        options.title = title;
        options.editRemoteName = editRemoteName;
        options.onSaved = std::move(onCompleted);
        options.pickFolder = remotefolderpick::forApp(context);
        RemoteAddDialog::showDialog(parent, context.core(), std::move(options));
    };
}

} // namespace

namespace compositionroot {

void followLanguageSetting(AppContext& context)
{
    Localization& localization = context.core().localization();
    QObject::connect(&context.core().settings(), &SettingsController::uiLanguageChanged, &localization,
                     [&localization](UILanguage language) { localization.apply(language); });
}

void wireServices(AppContext& context)
{
    CoreContext& core = context.core();
    ConnectionController& connections = core.connections();
    FetchRemoteList& remotes = core.remotes();
    Providers& providers = core.providers();
    TaskScheduler& scheduler = core.scheduler();
    EmbeddedRcloneManager& embedded = core.embeddedRclone();
    auto wiring = std::make_shared<Wiring>();

    ConnectionServices services;
    services.reloadRemotes = [&remotes] { return remotes.fetchAllRemoteDetails(); };
    services.reloadProviders = [&providers] {
        runDetached(providers.fetchProviders(), QStringLiteral("Reloading rclone's provider list"));
    };
    services.rescheduleTasks = [&scheduler] { return rescheduleTasks(scheduler); };
    services.reloadMountOptions = [&mounts = core.mounts()] {
        runDetached(mounts.init(), QStringLiteral("Reloading the mount options"));
    };
    connections.setServices(services);
    core.remoteController().setProviderSource([&providers] { return providers.providers(); });
    showCoreNotices(context, wiring);

    ShellServices& shell = context.shellServices();
    shell.initConnections = [&connections] { return connections.init(); };
    shell.startEmbeddedRclone = [&embedded] { return startEmbeddedRclone(embedded); };
    shell.getConfigPath = [] { return API::getConfigPath(); };
    // Only the main window schedules (the scheduler itself refuses in secondary windows).
    shell.startScheduler = [&scheduler] { runDetached(scheduler.startScheduler(), QStringLiteral("Starting the scheduler")); };
    shell.killEmbeddedRclone = [&embedded] { return embedded.endWithApp(); };
    shell.embeddedConnectionSelected = [&connections] {
        const ConnectionInfoPtr selected = connections.selectedConnection();
        return selected && selected->isInternal;
    };
    shell.remoteNames = [&remotes] {
        QStringList names;
        for (const auto& item : remotes.remoteItemList())
            names.append(item->remoteName);
        return names;
    };
    shell.showSettings = [&context](QWidget* view) { SettingsDialog::showDialog(view, context); };
    shell.showConnectionManager = [&context](QWidget* view) { ConnectionManagerDialog::showDialog(view, context); };
    routeTrayToMainPage(context, wiring);
    wireMounts(context, wiring);
    wireMountDialogs(context);
    wireJobDialogs(context);
    wireFolderCompare(context);
    wireRemoteDialogs(context);
    watchEmbeddedRclone(context, wiring);
    // Where no notification service answers, the tray icon's message stands in; a click on
    // it reaches the main page like the "See details" action.
    context.tray().installNotificationFallback(&core.notifications());
}

} // namespace compositionroot
