#pragma once

#include "connections/rclonestartresponse.h"
#include "settings/settingsstate.h"

#include <QObject>
#include <QString>

#include <functional>

#include <qcoro/qcorotask.h>

class AppLock;
class SecureSharedPreferences;
class SettingsCommon;
class SettingsController;

// How a move of the database folder went. `busy`: another move was still running, so this
// one was not started. On failure `errorCode` is "permission_denied" or "unknown_error" and
// `errorMessage` the relocation's own text.
struct DatabaseMoveResult {
    bool moved = false;
    bool busy = false;
    QString errorCode;
    QString errorMessage;
};

// How a change of the app lock went. `needsPassword`: the lock is switched on, or keeps being
// on, only with a password, so nothing was stored. `storeFailed`: the store refused the value.
enum class AppLockChange { stored, needsPassword, storeFailed };

// What the settings dialog does beyond writing a value through the settings controller: the
// app lock in the encrypted-value store, launch at login with the desktop, the database
// folder move, the embedded rclone's restart (which takes a new baseline) and restoring the
// defaults. It lives as long as the window process, so a restart started from the dialog
// finishes, and records its baseline, after the dialog has closed. It tells its callers how
// each step went; the views show it.
class SettingsActions : public QObject {
    Q_OBJECT
public:
    struct Services {
        // Registers (true) or removes (false) the start at login with the desktop; false when
        // that failed. Default: the XDG autostart entry of this executable.
        std::function<bool(bool)> registerLaunchAtLogin;
        // Moves the database file into the folder and switches to it. Default: the database
        // layer's relocation.
        std::function<QCoro::Task<DatabaseMoveResult>(QString)> relocateDatabase;
        // Restarts the embedded rclone with the settings given, between the loading dialog
        // and the closing message. Default: a failure ("no embedded rclone").
        std::function<QCoro::Task<RcloneStartResponse>(SettingsState)> restartRclone;
        // Records a usage event. Default: nothing.
        std::function<void(QString)> logUsageEvent;
    };

    SettingsActions(SettingsController& settings, SecureSharedPreferences& secure, AppLock& appLock,
                    SettingsCommon& common, Services services, QObject* parent = nullptr);

    SettingsController& settings() const { return m_settings; }
    SettingsCommon& common() const { return m_common; }
    void logUsageEvent(const QString& event) const;

    // The app lock's stored flag (what its switch shows) and stored password.
    bool appLockFlag() const;
    QString appLockPassword() const;
    // Stores the flag, then whether the lock is on. The lock is switched on only while a
    // password is stored. Anything but `stored` leaves the stored flag as it was.
    AppLockChange setAppLockEnabled(bool enabled);
    // Stores the password, then whether the lock is on. An empty password is refused: the
    // previous one stays.
    AppLockChange setAppLockPassword(const QString& password);

    // Writes the setting, then changes the registration with the desktop. False when the
    // registration failed: the setting is back at its previous value.
    bool setLaunchAtLogin(bool enabled);

    // Moves the database into `folder`; on success the setting follows. One move at a time:
    // a move asked for while one runs is refused as busy.
    QCoro::Task<DatabaseMoveResult> moveDatabaseFolder(QString folder);
    bool databaseMoveRunning() const { return m_moving; }

    // Restarts the embedded rclone with `state`. On success the baseline is taken from the
    // settings the running rclone uses; on failure the baseline, and the pending flag, stay.
    QCoro::Task<RcloneStartResponse> restartRclone(SettingsState state);
    // Resets the settings to their defaults (the database folder stays) and restarts the
    // embedded rclone with them.
    QCoro::Task<RcloneStartResponse> restoreDefaults();

    static Services defaultServices();

private:
    SettingsController& m_settings;
    SecureSharedPreferences& m_secure;
    AppLock& m_appLock;
    SettingsCommon& m_common;
    Services m_services;
    bool m_moving = false;
};
