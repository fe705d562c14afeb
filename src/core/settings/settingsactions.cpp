/*
 * Carries out settings changes that reach beyond the settings values and reports how each went.
 * App lock changes are written to the encrypted store and then applied to the lock, while launch
 * at login changes the setting first and takes it back if the registration fails. The database
 * move and the rclone restart are coroutines that await a replaceable service and touch members
 * afterwards only if the object still exists. A successful restart turns the current settings into
 * the new baseline.
 */
#include "settings/settingsactions.h"

#include "db/database.h"
#include "platform/launchatlogin.h"
#include "settings/applocksettings.h"
#include "settings/securesharedpreferences.h"
#include "settings/settingscommon.h"
#include "settings/settingscontroller.h"
#include "util/applog.h"

#include <QCoreApplication>
#include <QPointer>

namespace {

QCoro::Task<DatabaseMoveResult> relocateWithDatabase(QString folder)
{
    DatabaseMoveResult result;
    result.moved = co_await Database::relocateDatabaseTo(folder);
    if (!result.moved) {
        // These static calls describe the last relocation, so they are read right after the failed
        // move, before this task can be suspended again.
        result.errorCode = Database::lastRelocationErrorCode();
        result.errorMessage = Database::lastRelocationErrorMessage();
    }
    co_return result;
}

// Being a coroutine, it can be awaited like a real restart; its failed response makes
// restartRclone keep the old baseline.
QCoro::Task<RcloneStartResponse> noEmbeddedRclone(SettingsState)
{
    co_return RcloneStartResponse{false, QStringLiteral("No embedded rclone")};
}

} // namespace

SettingsActions::Services SettingsActions::defaultServices()
{
    Services services;
    services.registerLaunchAtLogin = [](bool enabled) {
        LaunchAtLogin launch(QStringLiteral("Nimbara"), QCoreApplication::applicationFilePath());
        return enabled ? launch.enable() : launch.disable();
    };
    // The free coroutine takes the folder by value, so the text lives in the coroutine's own frame
    // for as long as the task runs, independent of this lambda.
    services.relocateDatabase = [](QString folder) { return relocateWithDatabase(std::move(folder)); };
    services.restartRclone = [](SettingsState state) { return noEmbeddedRclone(std::move(state)); };
    services.logUsageEvent = [](QString) {};
    return services;
}

SettingsActions::SettingsActions(SettingsController& settings, SecureSharedPreferences& secure,
                                 AppLock& appLock, SettingsCommon& common, Services services, QObject* parent)
    : QObject(parent)
    , m_settings(settings)
    , m_secure(secure)
    , m_appLock(appLock)
    , m_common(common)
    , m_services(std::move(services))
{
    // Calling an empty std::function throws, so each gap is filled here and the methods call the
    // services unchecked. A caller may replace one service and leave the others empty.
    const Services defaults = defaultServices();
    if (!m_services.registerLaunchAtLogin)
        m_services.registerLaunchAtLogin = defaults.registerLaunchAtLogin;
    if (!m_services.relocateDatabase)
        m_services.relocateDatabase = defaults.relocateDatabase;
    if (!m_services.restartRclone)
        m_services.restartRclone = defaults.restartRclone;
    if (!m_services.logUsageEvent)
        m_services.logUsageEvent = defaults.logUsageEvent;
}

void SettingsActions::logUsageEvent(const QString& event) const
{
    m_services.logUsageEvent(event);
}

bool SettingsActions::appLockFlag() const
{
    return applocksettings::storedFlag(m_secure);
}

QString SettingsActions::appLockPassword() const
{
    return applocksettings::storedPassword(m_secure);
}

AppLockChange SettingsActions::setAppLockEnabled(bool enabled)
{
    // Only switching on needs a password; switching off goes through without one.
    if (enabled && appLockPassword().isEmpty()) {
        applocksettings::apply(m_secure, m_appLock);
        return AppLockChange::needsPassword;
    }
    const bool stored = m_secure.setBool(QLatin1String(applocksettings::kEnabledKey), enabled);
    if (!stored)
        appLogError(QStringLiteral("Failed to store the app lock switch"));
    // Runs after a failed store too: the store then still has its earlier value, and the lock is
    // brought in line with that.
    applocksettings::apply(m_secure, m_appLock);
    return stored ? AppLockChange::stored : AppLockChange::storeFailed;
}

AppLockChange SettingsActions::setAppLockPassword(const QString& password)
{
    if (password.isEmpty())
        return AppLockChange::needsPassword;
    const bool stored = m_secure.setString(QLatin1String(applocksettings::kPasswordKey), password);
    if (!stored)
        appLogError(QStringLiteral("Failed to store the app lock password"));
    applocksettings::apply(m_secure, m_appLock);
    return stored ? AppLockChange::stored : AppLockChange::storeFailed;
}

bool SettingsActions::setLaunchAtLogin(bool enabled)
{
    // Read before the update overwrites it. Restoring this value, and not the opposite of
    // `enabled`, matters when nothing changed: if the setting was already true and enabling fails,
    // it stays true.
    const bool previous = m_settings.state().launchAtLogin;
    m_settings.updateLaunchAtLogin(enabled);
    if (m_services.registerLaunchAtLogin(enabled))
        return true;
    appLogError(enabled ? QStringLiteral("Failed to register the start at login")
                        : QStringLiteral("Failed to remove the start at login"));
    m_settings.updateLaunchAtLogin(previous);
    return false;
}

QCoro::Task<DatabaseMoveResult> SettingsActions::moveDatabaseFolder(QString folder)
{
    // No co_await stands between this test and setting the flag, so on one thread two calls cannot
    // both get past it.
    if (m_moving) {
        DatabaseMoveResult busy;
        busy.busy = true;
        co_return busy;
    }
    // Turns null if this object is destroyed while the move is awaited. From then on only locals
    // such as `result` may be used, as they live in the coroutine frame.
    QPointer<SettingsActions> self(this);
    m_moving = true;
    const QString target = folder.trimmed();
    DatabaseMoveResult result;
    // A std::exception from the service becomes an "unknown_error" result and continues below,
    // where m_moving is reset; escaping from here it would leave the flag set and every later move
    // refused as busy.
    try {
        auto relocating = m_services.relocateDatabase(target);
        result = co_await std::move(relocating);
    } catch (const std::exception& e) {
        result = DatabaseMoveResult{};
        result.errorCode = QStringLiteral("unknown_error");
        result.errorMessage = QString::fromUtf8(e.what());
    }
    if (!self)
        co_return result;
    m_moving = false;
    // The setting changes only once the move has succeeded, and gets the same trimmed path as the
    // service.
    if (result.moved)
        m_settings.updateDatabaseFolder(target);
    co_return result;
}

QCoro::Task<RcloneStartResponse> SettingsActions::restartRclone(SettingsState state)
{
    // The response is a local and can be returned even if this object goes away during the
    // restart; m_common and m_settings are touched only while it exists.
    QPointer<SettingsActions> self(this);
    auto restarting = m_services.restartRclone(std::move(state));
    const RcloneStartResponse response = co_await std::move(restarting);
    if (!self)
        co_return response;
    // The settings now hold the locations the running rclone really uses.
    if (response.success)
        m_common.captureBaseline(m_settings.state());
    co_return response;
}

QCoro::Task<RcloneStartResponse> SettingsActions::restoreDefaults()
{
    logUsageEvent(QStringLiteral("click_restore_all_settings"));
    // The reset comes before state() is read, so rclone is restarted with the defaults and not the
    // old values. If the restart fails, the settings stay at their defaults while the baseline
    // keeps the earlier ones.
    m_settings.restoreAll();
    auto restarting = restartRclone(m_settings.state());
    co_return co_await std::move(restarting);
}
