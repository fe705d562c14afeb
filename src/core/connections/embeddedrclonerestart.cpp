// The embedded rclone manager's restart, self-update and registration of the embedded
// connection, and the stop of its jobs before it ends.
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
    if (!m_connections || m_port == -1)
        co_return;
    auto storing = m_connections->setInternalConnection(internalConnectionInfo());
    co_await std::move(storing);
}

void EmbeddedRcloneManager::followInternalConnection()
{
    if (m_process && m_process->state() != QProcess::NotRunning)
        return;
    const ConnectionInfoPtr internal = m_connections ? m_connections->internalConnection() : nullptr;
    if (!internal)
        return;
    const QUrl address(internal->remoteAddress);
    if (address.scheme() != QLatin1String("http") || address.host() != QLatin1String("127.0.0.1") || address.port(-1) <= 0)
        return;
    m_process.reset();
    m_port = address.port();
    m_rcUserName = internal->userName;
    m_rcPassword = internal->password;
    m_reusedConnection = ConnectionInfo::copy(*internal);
}

QCoro::Task<void> EmbeddedRcloneManager::reRegisterWhenMoved()
{
    if (!m_connections || m_port == -1)
        co_return;
    const ConnectionInfoPtr internal = m_connections->internalConnection();
    if (internal && portOf(internal->remoteAddress) == m_port && internal->userName == m_rcUserName
        && internal->password == m_rcPassword)
        co_return;
    auto registering = registerInternalConnection();
    co_await std::move(registering);
}

QCoro::Task<RcloneStartResponse> EmbeddedRcloneManager::restart(bool logEnabled, QString logFilePath, QString logLevel,
                                                                QString globalFlags, QString configPath,
                                                                QString rclonePath)
{
    QPointer<EmbeddedRcloneManager> self(this);
    auto ending = kill(RcloneEnding::restart);
    co_await std::move(ending);
    if (!self)
        co_return RcloneStartResponse{};
    auto starting = start(configPath, globalFlags, logFilePath, rclonePath, logEnabled, logLevel);
    RcloneStartResponse response = co_await std::move(starting);
    if (!self)
        co_return response;
    if (!response.success) {
        appLogError(QStringLiteral("Failed to restart rclone"));
        co_return response;
    }
    auto registering = reRegisterWhenMoved();
    co_await std::move(registering);
    if (!self)
        co_return response;
    if (m_connections && m_connections->selectedConnection())
        m_connections->setSelectedConnection(ConnectionInfo::copy(*m_connections->selectedConnection()));
    co_return response;
}

QCoro::Task<int> EmbeddedRcloneManager::selfUpdate(QString savedRclonePath)
{
    QPointer<EmbeddedRcloneManager> self(this);
    // What makes the update impossible is found out before the running server is stopped,
    // so that a refused update leaves it running.
    const QString path = getRcloneExecutablePath(savedRclonePath);
    if (path.isEmpty()) {
        appLogError(QStringLiteral("Rclone executable path is empty"));
        co_return -1;
    }
    if (!elevatedcommand::canElevate()) {
        appLogError(QStringLiteral("Rclone self update cannot run: no elevation is available on this platform"));
        co_return -2;
    }
    if (m_port != -1) {
        auto ending = kill(RcloneEnding::restart);
        co_await std::move(ending);
        co_await QCoro::sleepFor(1s);
        if (!self)
            co_return -3;
    }
    auto updating = runCommandAsAdminWinAsync(path);
    const int code = co_await std::move(updating);
    if (!self)
        co_return code;
    auto starting = _start();
    const RcloneStartResponse response = co_await std::move(starting);
    if (!self)
        co_return code;
    if (!response.success) {
        appLogError(QStringLiteral("Failed to start rclone after self update"));
        co_return -3;
    }
    if (m_connections) {
        auto registering = reRegisterWhenMoved();
        co_await std::move(registering);
        if (!self)
            co_return code;
        auto updatingInfo = m_connections->updateInternalConnectionInfo();
        co_await std::move(updatingInfo);
    }
    co_return code;
}

QCoro::Task<RcloneStartResponse> EmbeddedRcloneManager::restartWithStoredSettings()
{
    QPointer<EmbeddedRcloneManager> self(this);
    Preferences::store().sync();
    if (m_settings) {
        auto loading = m_settings->loadSettings();
        co_await std::move(loading);
        if (!self)
            co_return RcloneStartResponse{};
    }
    const RcloneSettings settings = loadRcloneSettings(Preferences::store());
    auto restarting = restart(settings.logEnabled, settings.logFilePath, settings.logLevel, settings.globalFlags,
                              settings.configPath, settings.rclonePath);
    co_return co_await std::move(restarting);
}

QCoro::Task<RcloneStartResponse> EmbeddedRcloneManager::handleProceedRestart(SettingsState state)
{
    QPointer<EmbeddedRcloneManager> self(this);
    logUsageEvent(QStringLiteral("click_confirm_restart_rclone"));
    showBusy();
    auto restarting = m_restartThroughMainWindow
                          ? m_restartThroughMainWindow()
                          : restart(state.rcloneLogEnabled, QDir(state.rcloneLogFolder).filePath(state.rcloneLogFileName),
                                    rcloneloglevel::title(state.rcloneLogLevel), state.rcloneGlobalFlags,
                                    state.localRcloneConfigLocation, state.localRcloneLocation);
    RcloneStartResponse response = co_await std::move(restarting);
    if (!self)
        co_return response;
    hideBusy();
    if (m_options.showMessageDialog) {
        const AppLocalizations& texts = AppLocalizations::of();
        m_options.showMessageDialog(response.success ? texts.success() : texts.error(), response.message);
    }
    co_return response;
}


// --- Ending with running jobs ------------------------------------------------------------------------

QCoro::Task<void> EmbeddedRcloneManager::stopRunningJobs()
{
    QPointer<EmbeddedRcloneManager> self(this);
    const ConnectionInfoPtr server = m_process ? internalConnectionInfo() : m_reusedConnection;
    if (!server)
        co_return;
    // Shown once jobs are found running, hidden when they have ended or the wait is over.
    auto busy = std::make_shared<bool>(false);
    auto stopping = API::stopRunningJobsAt(server, m_options.jobStopWait, [self, busy] {
        if (!self)
            return;
        *busy = true;
        self->showBusy();
    });
    const RunningJobsStop stopped = co_await std::move(stopping);
    if (!self)
        co_return;
    if (*busy)
        hideBusy();
    if (!stopped.answered)
        appLogWarning(QStringLiteral("The embedded rclone did not list its jobs; it is ended without stopping them"));
    else if (!stopped.ended)
        appLogWarning(QStringLiteral("The embedded rclone is ended while jobs it was told to stop still run"));
}

void EmbeddedRcloneManager::showBusy()
{
    if (m_busyUsers++ == 0 && m_options.showLoadingDialog)
        m_options.showLoadingDialog();
}

void EmbeddedRcloneManager::hideBusy()
{
    if (m_busyUsers > 0 && --m_busyUsers == 0 && m_options.hideLoadingDialog)
        m_options.hideLoadingDialog();
}
