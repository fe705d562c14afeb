#include "compositionroot.h"

#include "controller/api.h"
#include "controller/connectioncontroller.h"
#include "controller/connectionservices.h"
#include "controller/embeddedrclonemanager.h"
#include "controller/fetchremotelist.h"
#include "controller/provider/settingscontroller.h"
#include "controller/providers.h"
#include "controller/rclonesettings.h"
#include "controller/remotecontroller.h"
#include "controller/taskscheduler.h"
#include "l10n/localization.h"
#include "platform/desktopnotifications.h"
#include "util/desktopjobrunnerviews.h"
#include "util/dlgutil.h"
#include "util/preferences.h"
#include "util/qtlocalfiledialogs.h"
#include "util/shellservices.h"

#include <QCoreApplication>

namespace {

QCoro::Task<EmbeddedRcloneStart> startEmbeddedRclone()
{
    const RcloneSettings settings = loadRcloneSettings(Preferences::store());
    EmbeddedRcloneManager& manager = embeddedRcloneManager();
    auto start = manager.start(settings.configPath, settings.globalFlags, settings.logFilePath, settings.rclonePath,
                               settings.logEnabled, settings.logLevel);
    const RcloneStartResponse response = co_await std::move(start);
    EmbeddedRcloneStart result;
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
    taskScheduler().rescheduleTasks();
    co_return;
}

} // namespace

namespace compositionroot {

void followLanguageSetting()
{
    static bool connected = false;
    if (connected)
        return;
    connected = true;
    QObject::connect(&settingsControllerProvider(), &SettingsController::uiLanguageChanged, qApp,
                     [](UILanguage language) { Localization::instance().apply(language); });
}

void wireServices()
{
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
        const ConnectionInfoPtr selected = API::selectedConnection();
        return selected && selected->isInternal;
    };
    shell.remoteNames = [&remotes] {
        QStringList names;
        for (const auto& item : remotes.remoteItemList())
            names.append(item->remoteName);
        return names;
    };
}

DesktopNotifications& desktopNotifications()
{
    static auto* notifications = new DesktopNotifications(QDBusConnection::sessionBus(), qApp);
    return *notifications;
}

} // namespace compositionroot
