/*
 * Holds the current settings and writes changes to the plain preference store or, for the rclone
 * configuration password, the encrypted store. Loading first lets migrateConfigPassword settle
 * where that password lives, then installs a snapshot and announces the language. Later changes
 * pass through the setters, most of which hand a member pointer to update, which compares,
 * installs and then saves. The language and the password have longer setters of their own, and
 * restoreAll is built on all these. After a co_await the controller may be gone, so the code
 * checks that before it touches a member.
 */
#include "settings/settingscontroller.h"

#include "context/corecontext.h"
#include "platform/credentialstore.h"
#include "platform/keychaincredentialstore.h"
#include "util/applog.h"
#include "util/defaultfolders.h"
#include "settings/preferences.h"
#include "settings/securesharedpreferences.h"

#include <QPointer>

// The secure store is borrowed and must outlive the controller's use of it, while the credential
// store is owned. Until a load finishes, state() gives the defaults, with an empty log folder.
SettingsController::SettingsController(SecureSharedPreferences* securePreferences,
                                       std::unique_ptr<CredentialStore> credentials, QObject* parent)
    : StateNotifier(SettingsState{}, parent)
    , m_securePrefs(securePreferences)
    , m_credentials(std::move(credentials))
{
}

// Defined here because the header only forward-declares CredentialStore, and deleting it through
// the unique_ptr needs the complete type.
SettingsController::~SettingsController() = default;

QCoro::Task<void> SettingsController::loadSettings()
{
    // A QPointer becomes null when its QObject is destroyed. It sits in the coroutine frame, so it
    // can still be read after a suspension that the controller did not survive.
    QPointer<SettingsController> self(this);
    auto migrating = migrateConfigPassword();
    QString password = co_await std::move(migrating);
    if (!self)
        co_return;
    setState(SettingsState::createFromPreferences(std::move(password)));
    // Sent even when the language equals the previous one, so listeners get a first value after
    // loading.
    Q_EMIT uiLanguageChanged(state().uiLanguage);
}

void SettingsController::reloadSettings()
{
    // With no secure store the new snapshot has an empty password, whatever the previous one held.
    setState(SettingsState::fromStores(m_securePrefs));
    Q_EMIT uiLanguageChanged(state().uiLanguage);
}

// Sources are tried in the order credential store, plain preference, encrypted store, and the
// first hit wins. If the credential store gives "a" and the preferences hold "b", "a" is stored
// encrypted and returned, and "b" is dropped. An old copy is removed only after the encrypted
// write succeeds, so a failed write leaves it for the next load to try again.
QCoro::Task<QString> SettingsController::migrateConfigPassword()
{
    QPointer<SettingsController> self(this);
    const QString name = QLatin1String(settingskeys::kRcloneConfigPassword);
    std::optional<QString> old;
    if (m_credentials) {
        auto reading = m_credentials->readPassword(name);
        old = co_await std::move(reading);
        if (!self)
            co_return QString();
    }
    // Tests for presence, not content: an empty password found in the credential store is moved
    // too, and ends the search.
    if (old) {
        if (m_securePrefs && m_securePrefs->setString(name, *old)) {
            auto deleting = m_credentials->deletePassword(name);
            co_await std::move(deleting);
            // The value lives in the coroutine frame, so it can be returned without the
            // controller; loadSettings then makes its own check and discards it.
            if (!self)
                co_return *old;
            // Removes a clear-text copy as well, which would otherwise stay behind, since this
            // branch returns before the plain store is looked at.
            Preferences::store().remove(name);
            appLogInfo(QStringLiteral("Moved the rclone configuration password from the credential store"));
        } else {
            appLogError(QStringLiteral("Failed to move the rclone configuration password from the credential store"));
        }
        // Returned even when the move failed, so this session still has the password.
        co_return *old;
    }

    QSettings& prefs = Preferences::store();
    // A missing key and an empty value both give an empty string here, and both mean there is
    // nothing to move.
    const QString plain = prefs.value(name).toString();
    if (!plain.isEmpty()) {
        if (m_securePrefs && m_securePrefs->setString(name, plain)) {
            prefs.remove(name);
            appLogInfo(QStringLiteral("Moved the rclone configuration password into the encrypted store"));
        } else {
            appLogError(QStringLiteral("Failed to move the rclone configuration password into the encrypted store"));
        }
        co_return plain;
    }
    if (!m_securePrefs)
        co_return QString();
    co_return m_securePrefs->getString(name).value_or(QString());
}

void SettingsController::saveSetting(const QString& key, const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::QString:
        Preferences::store().setValue(key, value);
        break;
    default:
        // Names the key but not the value, which keeps setting contents out of the log.
        appLogWarning(QStringLiteral("Setting not written, unsupported value type: ") + key);
    }
}

// A failure is only logged. The snapshot already holds the new password by then, so it stays in
// use for this session.
void SettingsController::saveSecureSetting(const QString& value)
{
    if (!m_securePrefs || !m_securePrefs->setString(QLatin1String(settingskeys::kRcloneConfigPassword), value))
        appLogError(QStringLiteral("Failed to store the rclone configuration password"));
}

// T is deduced from both the member pointer and the value, so the two must agree in type. The
// value is taken by copy, so an argument that refers into the current state stays valid while the
// state is replaced.
template <typename T>
void SettingsController::update(T SettingsState::*field, T value)
{
    if (state().*field == value)
        return;
    SettingsState next = state();
    next.*field = std::move(value);
    setState(next);
    // Wraps the typed pointer in the variant that the key table works with.
    const SettingsField persisted = field;
    // The value is read from `next` because `value` has been moved from. A field without a table
    // row changes in memory but is not saved.
    if (const char* key = settingskeys::keyOf(persisted))
        saveSetting(QLatin1String(key), settingskeys::toStored(next, persisted));
}

void SettingsController::updateLaunchAtLogin(bool value) { update(&SettingsState::launchAtLogin, value); }

// Does not use update because language and locale must change in one snapshot; otherwise watchers
// could see a new language with the old locale. Only the language is saved, as loading derives the
// locale from it.
void SettingsController::updateUILanguage(UILanguage language)
{
    if (state().uiLanguage == language)
        return;
    SettingsState next = state();
    next.uiLanguage = language;
    next.locale = uilanguage::locale(language);
    setState(next);
    const SettingsField persisted = &SettingsState::uiLanguage;
    saveSetting(QLatin1String(settingskeys::keyOf(persisted)), settingskeys::toStored(next, persisted));
    Q_EMIT uiLanguageChanged(language);
}

void SettingsController::updateExplorerViewLayout(ExplorerViewLayout value) { update(&SettingsState::explorerViewLayout, value); }
void SettingsController::updateLocalRcloneLocation(const QString& value) { update(&SettingsState::localRcloneLocation, value); }
void SettingsController::updateLocalRcloneConfigLocation(const QString& value) { update(&SettingsState::localRcloneConfigLocation, value); }
void SettingsController::updateDefaultDownloadFolder(const QString& value) { update(&SettingsState::defaultDownloadFolder, value); }
void SettingsController::updateDefaultUploadFolder(const QString& value) { update(&SettingsState::defaultUploadFolder, value); }
void SettingsController::updateConfirmDragAndDrop(bool value) { update(&SettingsState::confirmDragAndDrop, value); }
void SettingsController::updateShowComparisonCompleted(bool value) { update(&SettingsState::showComparisonCompleted, value); }
void SettingsController::updateConfirmDeleteFilesCompare(bool value) { update(&SettingsState::confirmDeleteFilesCompare, value); }
// The field is spelled "Completed", while the setter and the stored key say "Completion".
void SettingsController::updateShowSyncCompletionNotification(bool value) { update(&SettingsState::showSyncCompletedNotification, value); }
void SettingsController::updateShowNetworkErrorDialog(bool value) { update(&SettingsState::showNetworkErrorDialog, value); }
void SettingsController::updateThemeColor(quint32 value) { update(&SettingsState::themeColor, value); }
void SettingsController::updateThemeMode(ThemeMode value) { update(&SettingsState::themeMode, value); }
void SettingsController::updateShowDownloadJobs(bool value) { update(&SettingsState::showDownloadJobs, value); }
void SettingsController::updateShowUploadJobs(bool value) { update(&SettingsState::showUploadJobs, value); }
void SettingsController::updateShowSyncJobs(bool value) { update(&SettingsState::showSyncJobs, value); }
void SettingsController::updateShowJobStateLog(bool value) { update(&SettingsState::showJobStateLog, value); }
void SettingsController::updateRcloneLogFolder(const QString& value) { update(&SettingsState::rcloneLogFolder, value); }
void SettingsController::updateRcloneLogFileName(const QString& value) { update(&SettingsState::rcloneLogFileName, value); }
void SettingsController::updateRcloneGlobalFlags(const QString& value) { update(&SettingsState::rcloneGlobalFlags, value); }

// The password has no row in the key table, so update would change it in memory without saving it.
void SettingsController::updateRcloneConfigPassword(const QString& value)
{
    if (state().rcloneConfigPassword == value)
        return;
    SettingsState next = state();
    next.rcloneConfigPassword = value;
    setState(next);
    saveSecureSetting(value);
}

void SettingsController::updateRcloneLogLevel(RcloneLogLevel value) { update(&SettingsState::rcloneLogLevel, value); }
void SettingsController::updateRcloneLogEnabled(bool value) { update(&SettingsState::rcloneLogEnabled, value); }
void SettingsController::updateKillRcloneWithApp(bool value) { update(&SettingsState::killRcloneWithApp, value); }
void SettingsController::updateStartMinimized(bool value) { update(&SettingsState::startMinimized, value); }
void SettingsController::updateAutoDetectSynologyNAS(bool value) { update(&SettingsState::autoDetectSynologyNAS, value); }
void SettingsController::updateDatabaseFolder(const QString& value) { update(&SettingsState::databaseFolder, value); }
void SettingsController::updateShowRcloneHelp(bool value) { update(&SettingsState::showRcloneHelp, value); }

// Each setter that finds a difference installs its own snapshot, so watchers can see several
// partly reset states in between.
void SettingsController::restoreAll()
{
    const SettingsState defaults;
    updateUILanguage(UILanguage::english);
    updateLaunchAtLogin(defaults.launchAtLogin);
    updateExplorerViewLayout(defaults.explorerViewLayout);
    updateLocalRcloneLocation(QString());
    updateLocalRcloneConfigLocation(QString());
    updateDefaultDownloadFolder(QString());
    updateDefaultUploadFolder(QString());
    updateThemeColor(defaults.themeColor);
    updateThemeMode(defaults.themeMode);
    updateShowDownloadJobs(true);
    updateShowUploadJobs(true);
    updateShowSyncJobs(true);
    updateShowJobStateLog(true);
    // Computed here because the default in SettingsState is empty and only a load fills it in.
    updateRcloneLogFolder(getDefaultLogFolderPath());
    updateRcloneLogFileName(defaults.rcloneLogFileName);
    updateRcloneGlobalFlags(defaults.rcloneGlobalFlags);
    updateRcloneConfigPassword(QString());
    updateRcloneLogLevel(defaults.rcloneLogLevel);
    updateRcloneLogEnabled(defaults.rcloneLogEnabled);
    updateKillRcloneWithApp(defaults.killRcloneWithApp);
    updateStartMinimized(defaults.startMinimized);
    updateAutoDetectSynologyNAS(defaults.autoDetectSynologyNAS);
    updateShowRcloneHelp(defaults.showRcloneHelp);

    // Kept settings that nothing reads yet: their defaults are written whether or not
    // they changed.
    SettingsState next = state();
    // This list and the assignments below must name the same fields: one missing here is reset
    // without being saved, one missing below is saved with its current value.
    const std::vector<SettingsField> unread = {
        &SettingsState::checkForUpdatesAutomatically, &SettingsState::brightness, &SettingsState::localRclonePort,
        &SettingsState::showLocalCloudFolders, &SettingsState::rcloneConfigPasswordCommand};
    next.checkForUpdatesAutomatically = defaults.checkForUpdatesAutomatically;
    next.brightness = defaults.brightness;
    next.localRclonePort = defaults.localRclonePort;
    next.showLocalCloudFolders = defaults.showLocalCloudFolders;
    next.rcloneConfigPasswordCommand = defaults.rcloneConfigPasswordCommand;
    setState(next);
    for (const SettingsField& field : unread)
        saveSetting(QLatin1String(settingskeys::keyOf(field)), settingskeys::toStored(next, field));
}

