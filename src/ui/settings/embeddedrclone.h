#pragma once

#include "settings/locationrow.h"
#include "settings/settingscategory.h"
#include "settings/settingsstate.h"

#include <qcoro/qcorotask.h>

class AppContext;
class CustomFilledButton;
class DenseCheckboxListTile;
class DropdownFormField;
class QLabel;
class SettingsActions;
class TextInputRow;
class TitledBorderContainer;

// The Embedded Rclone category: how the application launches its own rclone (executable,
// configuration file and password, global flags, logging), the database folder, the default
// download and upload folders and whether rclone stops with the application. The launch
// values apply at the next start of rclone: a banner shows while any of the tracked values
// differs from the baseline, and the restart button applies them.
class EmbeddedRclone : public SettingsCategory {
    Q_OBJECT
public:
    EmbeddedRclone(AppContext& context, SettingsActions& actions, PathPicker picker, QWidget* parent = nullptr);

    void flushEdits() override;

    bool restartRequired() const { return m_restartRequired; }
    QWidget* restartBanner() const { return m_banner; }
    CustomFilledButton* restartButton() const { return m_restartButton; }
    LocationRow* rcloneLocationRow() const { return m_rcloneLocation; }
    LocationRow* rcloneConfigLocationRow() const { return m_rcloneConfigLocation; }
    LocationRow* databaseFolderRow() const { return m_databaseFolder; }
    LocationRow* defaultDownloadFolderRow() const { return m_defaultDownloadFolder; }
    LocationRow* defaultUploadFolderRow() const { return m_defaultUploadFolder; }
    TextInputRow* rcloneGlobalFlagsRow() const { return m_rcloneGlobalFlags; }
    TextInputRow* rcloneConfigPasswordRow() const { return m_rcloneConfigPassword; }
    DenseCheckboxListTile* stopRcloneOnExitTile() const { return m_killRcloneWithApp; }
    DenseCheckboxListTile* logEnabledTile() const { return m_logEnabled; }
    LocationRow* rcloneLogFolderRow() const { return m_rcloneLogFolder; }
    LocationRow* rcloneLogFileRow() const { return m_rcloneLogFile; }
    DropdownFormField* logLevelField() const { return m_logLevel; }

    // Asks, then restarts the embedded rclone with the settings shown; completes when the
    // restart has ended (at once when the user cancels).
    QCoro::Task<void> restartRclone();
    // Moves the database into `folder`; a failure is shown and the stored folder comes back.
    QCoro::Task<void> moveDatabase(QString folder);

private:
    void retranslateUi();
    // Shows the snapshot and recomputes the pending restart.
    void refresh();

    AppContext& m_context;
    SettingsActions& m_actions;
    bool m_restartRequired = false;
    SettingsState m_lastState;
    QWidget* m_banner;
    QLabel* m_bannerText;
    CustomFilledButton* m_restartButton;
    DenseCheckboxListTile* m_killRcloneWithApp;
    TitledBorderContainer* m_pathBox;
    LocationRow* m_rcloneLocation;
    LocationRow* m_rcloneConfigLocation;
    LocationRow* m_databaseFolder;
    LocationRow* m_defaultDownloadFolder;
    LocationRow* m_defaultUploadFolder;
    TitledBorderContainer* m_advancedBox;
    TextInputRow* m_rcloneGlobalFlags;
    TextInputRow* m_rcloneConfigPassword;
    TitledBorderContainer* m_loggingBox;
    DenseCheckboxListTile* m_logEnabled;
    LocationRow* m_rcloneLogFolder;
    LocationRow* m_rcloneLogFile;
    QLabel* m_logLevelLabel;
    DropdownFormField* m_logLevel;
    // Shown while the level is DEBUG: rclone then logs the passwords it is sent.
    QLabel* m_logLevelDebugWarning;
};
