#pragma once

#include "l10n/uilanguage.h"
#include "explorer/explorerviewlayout.h"
#include "connections/rcloneloglevel.h"
#include "settings/thememode.h"

#include <QLocale>
#include <QString>

#include <QVariant>

#include <variant>
#include <vector>


class QSettings;
class SecureSharedPreferences;

// The user's settings as one immutable snapshot. Every field but locale and
// rcloneConfigPassword is kept in the preference store under the key of settingsKeys();
// the configuration password lives in the encrypted-value store.
struct SettingsState {
    bool launchAtLogin = false;
    UILanguage uiLanguage = UILanguage::english;
    QLocale locale = uilanguage::locale(UILanguage::english);
    ExplorerViewLayout explorerViewLayout = ExplorerViewLayout::horizontal;
    QString localRcloneLocation;
    QString localRcloneConfigLocation;
    QString defaultDownloadFolder;
    QString defaultUploadFolder;
    bool confirmDragAndDrop = true;
    bool showComparisonCompleted = true;
    bool confirmDeleteFilesCompare = true;
    bool showSyncCompletedNotification = true;
    bool showNetworkErrorDialog = true;
    // 32-bit ARGB.
    quint32 themeColor = 0xFF2196F3;
    ThemeMode themeMode = ThemeMode::system;
    bool showDownloadJobs = true;
    bool showUploadJobs = true;
    bool showSyncJobs = true;
    bool showJobStateLog = true;
    // Empty until a load fills in the default log folder.
    QString rcloneLogFolder;
    QString rcloneLogFileName = QStringLiteral("rclone.log");
    // Flags separated by ";".
    QString rcloneGlobalFlags = QStringLiteral("--s3-directory-markers");
    QString rcloneConfigPassword;
    RcloneLogLevel rcloneLogLevel = RcloneLogLevel::notice;
    bool rcloneLogEnabled = false;
    bool killRcloneWithApp = true;
    bool startMinimized = false;
    bool autoDetectSynologyNAS = true;
    // Empty: the database layer's default folder.
    QString databaseFolder;
    bool showRcloneHelp = true;

    // Kept and restored, but no behaviour depends on them yet.
    bool checkForUpdatesAutomatically = true;
    int localRclonePort = 5572;
    // True meaning dark.
    bool brightness = false;
    bool showLocalCloudFolders = true;
    QString rcloneConfigPasswordCommand;
    bool showDuplicateNameDialog = true;

    // The maker's usage-data service: its base address (empty: usage data is kept in memory
    // and never sent) and the constant it shares with us for request hashes. The constant
    // never goes to the log.
    QString usageServiceUrl;
    QString usageSharedKey;
    // The base address of the maker's forum, whose feature topics the information panel
    // lists (empty: the list is not loaded and no request is made).
    QString forumUrl;

    bool operator==(const SettingsState&) const = default;

    // A snapshot of the preference store (Preferences::store()) with `configPassword` (which
    // the encrypted-value store keeps). A missing or malformed stored value gives the field's
    // default.
    static SettingsState createFromPreferences(QString configPassword);
    // The snapshot as the preference store and `securePreferences` hold it now, without
    // asking the credential store.
    static SettingsState fromStores(const SecureSharedPreferences* securePreferences);
};

// One persisted field: its preference key and the member that holds it.
using SettingsField = std::variant<bool SettingsState::*, int SettingsState::*, quint32 SettingsState::*,
                                   QString SettingsState::*, UILanguage SettingsState::*,
                                   ExplorerViewLayout SettingsState::*, ThemeMode SettingsState::*,
                                   RcloneLogLevel SettingsState::*>;

struct SettingsKey {
    const char* key;
    SettingsField field;
};

namespace settingskeys {

inline constexpr auto kRcloneConfigPassword = "kvora.rcloneConfigPassword";

// Every setting kept in the plain preference store, in field order; loading and saving
// both go through this table.
const std::vector<SettingsKey>& all();

// The key of `field`, or nullptr when the field is not kept in the plain store.
const char* keyOf(const SettingsField& field);

// The stored form of a field's value (booleans, integers, texts).
QVariant toStored(const SettingsState& state, const SettingsField& field);

// Sets the field from its stored form; false (field unchanged) when the value is malformed
// or out of range.
bool fromStored(SettingsState& state, const SettingsField& field, const QVariant& stored);

} // namespace settingskeys
