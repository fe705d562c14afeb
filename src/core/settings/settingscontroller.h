#pragma once

#include "settings/settingsstate.h"
#include "util/statenotifier.h"

#include <memory>

#include <qcoro/qcorotask.h>

class CredentialStore;
class SecureSharedPreferences;

// The single owner of the settings snapshot. Every change goes through an update
// operation: an equal value does nothing; a different one installs a new snapshot (watchers
// are told through `changed`) and then writes the value under the field's key.
class SettingsController : public StateNotifier<SettingsState> {
    Q_OBJECT
public:
    // `securePreferences` keeps the configuration password; `credentials` is the desktop
    // credential store read once by loadSettings to move an older password (none: skipped).
    explicit SettingsController(SecureSharedPreferences* securePreferences,
                                std::unique_ptr<CredentialStore> credentials = nullptr,
                                QObject* parent = nullptr);
    ~SettingsController() override;

    SecureSharedPreferences* securePrefs() const { return m_securePrefs; }

    // Builds the snapshot from the stores, then announces the stored language.
    QCoro::Task<void> loadSettings();
    // Builds the snapshot again from the preference file and the encrypted store as they are
    // now (another window may have written them), at once: the credential store, which only
    // the first load reads, is not asked.
    void reloadSettings();

    // Writes a boolean, an integer or a text under `key`; any other value is not written.
    static void saveSetting(const QString& key, const QVariant& value);
    // Stores the configuration password in the encrypted-value store.
    void saveSecureSetting(const QString& value);

    void updateLaunchAtLogin(bool value);
    // Replaces the language and its locale together and announces the language.
    void updateUILanguage(UILanguage language);
    void updateExplorerViewLayout(ExplorerViewLayout value);
    void updateLocalRcloneLocation(const QString& value);
    void updateLocalRcloneConfigLocation(const QString& value);
    void updateDefaultDownloadFolder(const QString& value);
    void updateDefaultUploadFolder(const QString& value);
    void updateConfirmDragAndDrop(bool value);
    void updateShowComparisonCompleted(bool value);
    void updateConfirmDeleteFilesCompare(bool value);
    void updateShowSyncCompletionNotification(bool value);
    void updateShowNetworkErrorDialog(bool value);
    // 32-bit ARGB.
    void updateThemeColor(quint32 value);
    void updateThemeMode(ThemeMode value);
    void updateShowDownloadJobs(bool value);
    void updateShowUploadJobs(bool value);
    void updateShowSyncJobs(bool value);
    void updateShowJobStateLog(bool value);
    void updateRcloneLogFolder(const QString& value);
    void updateRcloneLogFileName(const QString& value);
    void updateRcloneGlobalFlags(const QString& value);
    void updateRcloneConfigPassword(const QString& value);
    void updateRcloneLogLevel(RcloneLogLevel value);
    void updateRcloneLogEnabled(bool value);
    void updateKillRcloneWithApp(bool value);
    void updateStartMinimized(bool value);
    void updateAutoDetectSynologyNAS(bool value);
    void updateDatabaseFolder(const QString& value);
    void updateShowRcloneHelp(bool value);

    // Resets every setting to its default except the confirmation and notification
    // switches (drag and drop, comparison completed, deleting compared files, sync
    // completion, network errors, duplicate names), the usage-data service's address and
    // constant and the forum's address, which are no user choice, and the database folder, so
    // that the next start opens the same database. The launch-at-login registration is not
    // touched.
    void restoreAll();

Q_SIGNALS:
    // The display language to switch to: after each load and each change of the language.
    void uiLanguageChanged(UILanguage language);

private:
    template <typename T>
    void update(T SettingsState::*field, T value);
    // Moves an older configuration password (from the desktop credential store, or in the
    // clear in the preference store) into the encrypted-value store, and gives the password.
    // Once the controller is destroyed, what is left of the move is not done: the stores it
    // was given may be gone.
    QCoro::Task<QString> migrateConfigPassword();

    SecureSharedPreferences* m_securePrefs;
    std::unique_ptr<CredentialStore> m_credentials;
};

