#include "shell/shellservices.h"

#include "kit/unwired.h"
#include "shell/shellwindows.h"
#include "shell/windowhelpers.h"

#include <QDesktopServices>
#include <QWidget>

namespace {

// Finishes without doing anything, yet gives the caller a real task to await, just as a working
// service would.
QCoro::Task<void> nothing()
{
    co_return;
}

// `success` stays false and the port 0, as the struct initialises them, so only the message needs
// filling in.
QCoro::Task<EmbeddedRcloneStart> embeddedUnavailable()
{
    EmbeddedRcloneStart result;
    result.message = QStringLiteral("Failed to start rclone process: the embedded rclone is not available");
    co_return result;
}

QCoro::Task<void> quitDefault(ShellWindows& windows)
{
    // Without the real services there is no secondary window to tell and no rclone to end.
    auto close = windowhelpers::closeAppAndKillRclone(windows, false, {});
    co_await std::move(close);
}

ShellServices makeShellServices(ShellWindows& windows)
{
    ShellServices services;
    services.initConnections = [] { return nothing(); };
    services.startEmbeddedRclone = [] { return embeddedUnavailable(); };
    services.getConfigPath = []() -> QCoro::Task<QString> { co_return QString(); };
    services.embeddedRcloneStarting = [] { return false; };
    services.embeddedRcloneStarted = [] { return nothing(); };
    services.embeddedRcloneStartError = [] { return QString(); };
    services.startDiscovery = [] {};
    services.startScheduler = [] {};
    // The page belongs to `parent`; with a null parent the caller has to delete it.
    services.createMainPage = [](QWidget* parent) {
        auto* page = new QWidget(parent);
        page->setObjectName(QStringLiteral("mainPage"));
        return page;
    };
    services.killEmbeddedRclone = [] { return nothing(); };
    // The lambda is not a coroutine itself: it passes the captured reference on as an argument, so
    // the running task does not depend on the lambda staying alive. Both quit entries do the same
    // here, as there is no question to skip.
    services.quitApp = [&windows] { return quitDefault(windows); };
    services.quitWithoutAsking = [&windows] { return quitDefault(windows); };
    services.remoteNames = [] { return QStringList(); };
    services.configuredMounts = []() -> QCoro::Task<QList<Mount>> { co_return QList<Mount>(); };
    services.openRemote = [](QString) {};
    unwired::set(services.openMountDialog, "openMountDialog");
    services.mount = [](Mount) -> QCoro::Task<bool> { co_return false; };
    services.unmount = [](Mount) -> QCoro::Task<bool> { co_return false; };
    services.unmountAll = [] { return nothing(); };
    services.embeddedConnectionSelected = [] { return false; };
    services.initMounts = [] { return nothing(); };
    unwired::set(services.showConnectionManager, "showConnectionManager");
    services.nasDevicesFound = [] { return false; };
    // An empty optional reads as a dialog closed without a choice, so no device is offered
    // further.
    services.showSynologyNasDialog = [](QWidget*) -> QCoro::Task<std::optional<NasOfferChoice>> {
        co_return std::nullopt;
    };
    services.showNasRemoteForm = [](QWidget*, NewRemoteProviderItem, NasOfferChoice) -> QCoro::Task<bool> {
        co_return false;
    };
    services.checkForUpdates = []() -> QCoro::Task<bool> { co_return false; };
    unwired::set(services.showOneTimeJobDialog, "showOneTimeJobDialog");
    unwired::set(services.showJobManager, "showJobManager");
    unwired::set(services.showJobManagerWithJob, "showJobManagerWithJob");
    unwired::set(services.showFolderCompare, "showFolderCompare");
    unwired::set(services.showMountManager, "showMountManager");
    unwired::set(services.showNewRemote, "showNewRemote");
    unwired::set(services.showRemoteManager, "showRemoteManager");
    unwired::set(services.showSettings, "showSettings");
    services.openUrl = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
    return services;
}

} // namespace

ShellServices ShellServices::defaults(ShellWindows& windows)
{
    return makeShellServices(windows);
}

// Looks at the entries as they are now, so the answer shrinks as they are replaced. An entry newly
// passed to unwired::set has to be added here too, or it goes unreported.
QStringList ShellServices::unwiredEntries() const
{
    QStringList names;
    // The parameter is `auto` because the entries are std::function types with different
    // signatures.
    const auto check = [&names](const char* name, const auto& entry) {
        if (unwired::isUnwired(entry))
            names.append(QString::fromLatin1(name));
    };
    check("openMountDialog", openMountDialog);
    check("showConnectionManager", showConnectionManager);
    check("showOneTimeJobDialog", showOneTimeJobDialog);
    check("showJobManager", showJobManager);
    check("showJobManagerWithJob", showJobManagerWithJob);
    check("showFolderCompare", showFolderCompare);
    check("showMountManager", showMountManager);
    check("showNewRemote", showNewRemote);
    check("showRemoteManager", showRemoteManager);
    check("showSettings", showSettings);
    return names;
}
