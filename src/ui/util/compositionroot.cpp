/*
 * Fills in the callbacks through which the connection controller, the application shell and the
 * tray reach the services that do the work. wireServices mostly stores lambdas, so connecting,
 * starting rclone or scheduling happens when a callback is invoked, not while it is being stored.
 * The tray callbacks go through the main page, which is looked up at each call because it may not
 * exist yet. The language connection and the notifications object are each created once and
 * remembered in a static.
 */
#include "compositionroot.h"

#include "controller/api.h"
#include "controller/connectioncontroller.h"
#include "controller/connectionservices.h"
#include "controller/embeddedrclonemanager.h"
#include "controller/fetchremotelist.h"
#include "controller/provider/corestatsnotifier.h"
#include "controller/provider/settingscontroller.h"
#include "controller/providers.h"
#include "controller/rclonesettings.h"
#include "controller/remotecontroller.h"
#include "controller/taskscheduler.h"
#include "db/mount.h"
#include "l10n/localization.h"
#include "platform/desktopnotifications.h"
#include "util/desktopjobrunnerviews.h"
#include "util/dlgutil.h"
#include "util/preferences.h"
#include "util/qtlocalfiledialogs.h"
#include "util/shellservices.h"
#include "view/mainpage.h"
#include "view/tray/traymenu.h"

#include <QCoreApplication>

namespace {

QCoro::Task<EmbeddedRcloneStart> startEmbeddedRclone()
{
    // Settings are loaded at each start, so a changed path, flag or log level takes effect the
    // next time rclone is started.
    const RcloneSettings settings = loadRcloneSettings(Preferences::store());
    EmbeddedRcloneManager& manager = embeddedRcloneManager();
    auto start = manager.start(settings.configPath, settings.globalFlags, settings.logFilePath, settings.rclonePath,
                               settings.logEnabled, settings.logLevel);
    const RcloneStartResponse response = co_await std::move(start);
    EmbeddedRcloneStart result;
    // A failed start is reported through success and message, not by leaving the result empty: the
    // port and credentials below are filled in either way, so callers must check success before
    // using them.
    result.success = response.success;
    result.message = response.message;
    result.port = manager.port();
    result.userName = manager.rcUserName();
    result.password = manager.rcPassword();
    result.rclonePath = manager.rclonePath();
    co_return result;
}

// Selecting a connection re-registers the schedules; the pass runs on its own.
QCoro::Task<void> rescheduleTasks()
{
    // Nothing is awaited here, and a QCoro task starts running at once, so this call has finished
    // by the time the caller receives the task.
    taskScheduler().rescheduleTasks();
    co_return;
}

// Unmounts, one after the other, every saved mount of any connection that is mounted.
QCoro::Task<void> unmountAllMounted()
{
    auto load = Mount::getAll();
    // The list is read once; a mount saved while the loop is waiting is not visited.
    const QList<Mount> mounts = co_await std::move(load);
    for (const Mount& mount : mounts) {
        // The comparison is exact, so a mount with any other status is left alone.
        if (mount.status.value() != QStringLiteral("mounted"))
            continue;
        auto unmount = ShellServices::instance().unmount(mount);
        // Waiting inside the loop keeps the unmounts from overlapping, and an exception from one
        // would end the loop before the rest.
        co_await std::move(unmount);
    }
}

// The tray's answers go to the main page once it listens; before that the shell's own.
void routeTrayToMainPage(ShellServices& shell)
{
    shell.createMainPage = [](QWidget* parent) -> QWidget* { return new MainPage(parent); };
    shell.openRemote = [](QString remoteName) {
        // The page is looked up at call time; while none listens, the request is dropped rather
        // than queued.
        if (MainPage* page = MainPage::trayListener())
            page->_handleOpenRemote(remoteName);
    };
    shell.openMountDialog = [] {
        if (MainPage* page = MainPage::trayListener())
            page->openNewMountDialog();
    };
    // The tray's exit item, and the end of the session (the main page exists before the
    // tray listens, and quits the same way).
    shell.quitApp = [fallback = shell.quitApp]() -> QCoro::Task<void> {
        // The listening page comes first, then the main page found through its context, and the
        // shell's earlier handler last.
        MainPage* page = MainPage::trayListener();
        if (!page)
            page = qobject_cast<MainPage*>(mainPageContext());
        if (page)
            return page->processMainAppQuit();
        // The capture copied the earlier handler before the assignment replaced it. Calling
        // shell.quitApp here instead would enter this same lambda again without end.
        return fallback();
    };
    shell.unmountAll = [] { return unmountAllMounted(); };
    shell.jobsRunning = [] { return !coreStatsProvider().state().isEmpty(); };
}

} // namespace

namespace compositionroot {

void followLanguageSetting()
{
    // Without this flag a second call would add a second connection, and each language change
    // would be applied twice.
    static bool connected = false;
    if (connected)
        return;
    connected = true;
    QObject::connect(&settingsControllerProvider(), &SettingsController::uiLanguageChanged, qApp,
                     [](UILanguage language) { Localization::instance().apply(language); });
}

void wireServices()
{
    // The lambdas below capture these two by reference, so both objects must live as long as the
    // callbacks can be called.
    ConnectionController& connections = connectionControllerProvider();
    FetchRemoteList& remotes = fetchRemoteListProvider();

    ConnectionServices services;
    services.reloadRemotes = [&remotes] { return remotes.fetchAllRemoteDetails(); };
    services.reloadProviders = [] { providersProvider().fetchProviders(); };
    services.rescheduleTasks = [] { return rescheduleTasks(); };
    connections.setServices(services);
    remoteController().setProviderSource([] { return providersProvider().providers(); });
    dlgutil::registerCoreDialogs();
    QtLocalFileDialogs::registerInstance();
    // The registration receives this object's address, so it is static: a plain local would leave
    // a dangling pointer once the function returns.
    static DesktopJobRunnerViews jobRunnerViews(&desktopNotifications());
    registerJobRunnerViews(&jobRunnerViews);

    ShellServices& shell = ShellServices::instance();
    shell.initConnections = [&connections] { return connections.init(); };
    shell.startEmbeddedRclone = [] { return startEmbeddedRclone(); };
    shell.setInternalConnection = [&connections](std::shared_ptr<ConnectionInfo> connection) {
        return connections.setInternalConnection(std::move(connection));
    };
    shell.getConfigPath = [] { return API::getConfigPath(); };
    // Only the main window schedules (the scheduler itself refuses in secondary windows).
    shell.startScheduler = [] { taskScheduler().startScheduler(); };
    shell.killEmbeddedRclone = [] { return embeddedRcloneManager().kill(); };
    shell.embeddedConnectionSelected = [] {
        // With no connection selected the answer is false, as it is for an external one.
        const ConnectionInfoPtr selected = API::selectedConnection();
        return selected && selected->isInternal;
    };
    shell.remoteNames = [&remotes] {
        // The names are collected afresh on each call, in the order of the current remote list.
        QStringList names;
        for (const auto& item : remotes.remoteItemList())
            names.append(item->remoteName);
        return names;
    };
    routeTrayToMainPage(shell);
    // Where no notification service answers, the tray icon's message stands in; a click on
    // it reaches the main page like the "See details" action.
    TrayMenu::instance().installNotificationFallback(&desktopNotifications());
}

DesktopNotifications& desktopNotifications()
{
    // The application object owns this instance and deletes it, while the static pointer keeps its
    // old value. The first call therefore needs an existing application, and no call may follow
    // its destruction.
    static auto* notifications = new DesktopNotifications(QDBusConnection::sessionBus(), qApp);
    return *notifications;
}

} // namespace compositionroot
