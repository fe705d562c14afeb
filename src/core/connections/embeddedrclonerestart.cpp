// The embedded rclone manager's registration of the embedded connection (and how a secondary
// window follows it), and the restarts the settings and the other windows ask for.
#include "connections/embeddedrclonemanager.h"

#include "connections/connectioncontroller.h"
#include "connections/rcloneloglevel.h"
#include "connections/rclonesettings.h"
#include "l10n/applocalizations.h"
#include "platform/elevatedcommand.h"
#include "rclone/api.h"
#include "settings/preferences.h"
#include "settings/settingscontroller.h"
#include "settings/settingsstate.h"
#include "util/applog.h"

#include <QDir>
#include <QPointer>
#include <QProcess>
#include <QSysInfo>
#include <QUrl>

#include <qcoro/qcorotimer.h>

namespace {

using namespace std::chrono_literals;

// This machine's OS as the version probe names it.
QString ownOs()
{
    // On Windows the kernel type reads "winnt" and is renamed; elsewhere it passes through
    // unchanged, for example "linux".
    const QString kernel = QSysInfo::kernelType();
    if (kernel == QLatin1String("winnt"))
        return QStringLiteral("windows");
    return kernel;
}

int portOf(const QString& address)
{
    return QUrl(address).port(-1);
}

} // namespace

// --- Restart and self-update ------------------------------------------------------------------------

ConnectionInfoPtr EmbeddedRcloneManager::internalConnectionInfo() const
{
    ConnectionInfo::Fields fields;
    fields.isInternal = true;
    fields.displayName = ConnectionInfo::kEmbeddedName;
    fields.remoteAddress = QStringLiteral("http://127.0.0.1:") + QString::number(m_port);
    fields.userName = m_rcUserName;
    fields.password = m_rcPassword;
    fields.useAccount = true;
    ConnectionInfoPtr connection = ConnectionInfo::create(fields);
    // Until the probe says otherwise, the server runs on this machine.
    connection->setOs(ownOs());
    return connection;
}

QCoro::Task<void> EmbeddedRcloneManager::registerInternalConnection()
{
    // The main window stores the server it runs; the other windows follow what it stored.
    if (!m_connections || m_port == -1 || followsMainWindow())
        co_return;
    auto storing = m_connections->setInternalConnection(internalConnectionInfo());
    co_await std::move(storing);
}

void EmbeddedRcloneManager::followInternalConnection()
{
    if (!followsMainWindow())
        return;
    // Without a controller or a stored connection, the manager keeps the port and credential it
    // already had.
    const ConnectionInfoPtr internal = m_connections ? m_connections->internalConnection() : nullptr;
    if (!internal)
        return;
    const QUrl address(internal->remoteAddress);
    // All checks come before the first assignment, so a rejected address leaves the old state
    // whole. A missing port reads as -1 and fails together with port 0.
    if (address.scheme() != QLatin1String("http") || address.host() != QLatin1String("127.0.0.1") || address.port(-1) <= 0)
        return;
    m_process.reset();
    m_port = address.port();
    m_rcUserName = internal->userName;
    m_rcPassword = internal->password;
    m_reusedConnection = ConnectionInfo::copy(*internal);
}

// Stores the connection again only if its port, user name or password differs from the running
// server's. The port alone is not enough: a restart on the same port with a new password would
// leave the other windows with a credential that no longer fits.
QCoro::Task<void> EmbeddedRcloneManager::reRegisterWhenMoved()
{
    if (!m_connections || m_port == -1 || followsMainWindow())
        co_return;
    const ConnectionInfoPtr internal = m_connections->internalConnection();
    if (internal && portOf(internal->remoteAddress) == m_port && internal->userName == m_rcUserName
        && internal->password == m_rcPassword)
        co_return;
    auto registering = registerInternalConnection();
    co_await std::move(registering);
}

QCoro::Task<RcloneStartResponse> EmbeddedRcloneManager::restartWithStoredSettings()
{
    // What the other window saved, read at once: nothing in a restart waits for a store.
    Preferences::store().sync();
    if (m_settings)
        m_settings->reloadSettings();
    // Read from the store itself, so the restart gets the saved values even when there is no
    // m_settings to reload.
    const RcloneSettings settings = loadRcloneSettings(Preferences::store());
    auto restarting = restart(settings.logEnabled, settings.logFilePath, settings.logLevel, settings.globalFlags,
                              settings.configPath, settings.rclonePath);
    co_return co_await std::move(restarting);
}

// Takes the state by value, because the coroutine still needs it after the caller's own copy may
// be gone.
QCoro::Task<RcloneStartResponse> EmbeddedRcloneManager::handleProceedRestart(SettingsState state)
{
    // The manager may be destroyed while the restart is awaited; after that only the local
    // response may be used.
    QPointer<EmbeddedRcloneManager> self(this);
    logUsageEvent(QStringLiteral("click_confirm_restart_rclone"));
    showBusy();
    // Folder and file name are joined into one path: "/tmp/logs" and "rclone.log" become
    // "/tmp/logs/rclone.log".
    auto restarting = restart(state.rcloneLogEnabled, QDir(state.rcloneLogFolder).filePath(state.rcloneLogFileName),
                              rcloneloglevel::title(state.rcloneLogLevel), state.rcloneGlobalFlags,
                              state.localRcloneConfigLocation, state.localRcloneLocation);
    RcloneStartResponse response = co_await std::move(restarting);
    if (!self)
        co_return response;
    // The indicator goes away before the dialog opens, on success and on failure alike; the
    // outcome only picks the title.
    hideBusy();
    if (m_options.showMessageDialog) {
        const AppLocalizations& texts = AppLocalizations::of();
        m_options.showMessageDialog(response.success ? texts.success() : texts.error(), response.message);
    }
    co_return response;
}
