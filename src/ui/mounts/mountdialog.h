#pragma once

#include "db/mount.h"
#include "kit/customdialog.h"
#include "mounts/mountoptions.h"

#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

#include <qcoro/qcorotask.h>

class AppContext;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QStackedWidget;
class QWidget;

// The editor of one saved mount: a new mount (optionally mounted at once) or an edited one.
// Every choice that depends on a system follows the system the selected rclone runs on, not
// this machine's: a Windows host mounts on a drive letter ("Auto:" picks a free one) or on a
// folder of a drive, any other host on a folder made of a parent folder and a folder name.
class MountDialog : public CustomDialog {
    Q_OBJECT
public:
    // From the explorer and the tray: the dialog for a new mount prefilled from the explorer
    // panel `panelIndex` (none outside 0 up to the panels shown). Nothing while a dialog
    // opened this way is open. A click outside closes it.
    static void showDialog(QWidget* context, AppContext& app, int panelIndex);
    // The dialog for a new mount (no `mountId`) or for the saved mount `mountId`, over
    // `context`'s window; true once it saved. When rclone's mount options cannot be had the
    // user is told and no dialog opens.
    // `dismissible`: a click outside closes it, and it counts as opened by showDialog.
    static QCoro::Task<bool> openDialog(QWidget* context, AppContext& app, int panelIndex,
                                        std::optional<qint64> mountId, bool dismissible = false);
    // Whether a dialog opened by showDialog is open.
    static bool isOpen();

    MountDialog(AppContext& app, int panelIndex, std::optional<qint64> mountId, QWidget* parent = nullptr);

    bool isEditMode() const { return m_isEditMode; }
    bool isWindowsHost() const { return m_windowsHost; }
    bool isLoading() const { return m_isLoading; }
    // Whether ready() and driverChecked() have been emitted.
    bool isReady() const { return m_ready; }
    bool isDriverChecked() const { return m_driverChecked; }
    std::optional<QString> selectedRemote() const { return m_selectedRemote; }
    std::optional<QString> selectedDrive() const { return m_selectedDrive; }
    bool isFolderMode() const { return m_isFolderMode; }
    const QStringList& remoteItemNames() const { return m_remoteItemNames; }
    const QStringList& localDrives() const { return m_localDrives; }
    const QMap<QString, QString>& driveStatus() const { return m_driveStatus; }
    const MountOptions& mountOptions() const { return m_mountOptions; }

    // The free drive letters of a Windows host (empty elsewhere), with localDrives and
    // driveStatus brought up to date.
    QCoro::Task<QStringList> availableDriveLetters();
    // The mount point of the target row, or none after telling the user why.
    QCoro::Task<std::optional<QString>> determineMountPoint();

    // The actions of the buttons; each ends when it has done what it does.
    QCoro::Task<void> handleSaveAction();
    QCoro::Task<void> handleSaveAndMountAction();

Q_SIGNALS:
    // The new mount's defaults are in, or the edited mount has loaded.
    void ready();
    // The drive list refresh after the first frame has ended (at once on other hosts).
    void driveListRefreshed();
    // The driver check after the first frame has ended (also when it checked nothing).
    void driverChecked();

private:
    struct Parts;
    MountDialog(AppContext& app, int panelIndex, std::optional<qint64> mountId, Parts parts, QWidget* parent);
    QWidget* buildContent();
    QWidget* buildRemoteRow();
    QWidget* buildTargetRow();
    QWidget* buildAutoMountRow();
    QWidget* buildAdvancedOptions();
    QWidget* buildPermissionsRow();
    void applyInitialOptions();
    void applyNewMountDefaults();
    void populateFieldsFromData(const Mount& mount);
    void setTargetFields(bool folderMode, const QString& drive, const QString& path, const QString& folderName);
    void refreshDriveCombo();
    void refreshDescriptions();
    void chooseRemote(const QString& name);
    void setFolderMode(bool on);
    void setLoading(bool loading);
    QCoro::Task<void> loadMount(qint64 id);
    QCoro::Task<void> checkMountDriver();
    QCoro::Task<void> refreshDrivesAfterStart();
    QCoro::Task<void> browseRemotePath();
    QCoro::Task<void> browseTargetPath();
    QCoro::Task<std::optional<Mount>> saveFromForm();
    Mount createMountConfig(const QString& mountPoint) const;
    void showDriverNotInstalledDialog(int check);
    void showAlert(const QString& title, const QString& message);
    void closeWithResult(bool saved);
    bool embeddedConnection() const;

    AppContext& m_app;
    int m_panelIndex;
    std::optional<qint64> m_mountId;
    bool m_windowsHost = false;

    std::optional<QString> m_selectedRemote;
    std::optional<QString> m_selectedDrive;
    bool m_isFolderMode = false;
    QStringList m_remoteItemNames;
    bool m_autoMount = false;
    QStringList m_localDrives;
    QStringList m_driveLetters;
    QMap<QString, QString> m_driveStatus;
    MountOptions m_mountOptions;
    std::optional<Mount> m_existingMount;
    bool m_isLoading = false;
    bool m_isEditMode = false;
    bool m_folderNameEdited = false;
    bool m_ready = false;
    bool m_driverChecked = false;
    // Set while the form fills its own fields, so that their change signals are not choices.
    bool m_filling = false;

    QStackedWidget* m_stack = nullptr;
    QComboBox* m_remoteCombo = nullptr;
    QLineEdit* m_remotePath = nullptr;
    QComboBox* m_driveCombo = nullptr;
    QLineEdit* m_targetPath = nullptr;
    QWidget* m_targetBrowse = nullptr;
    QLineEdit* m_folderName = nullptr;
    QLabel* m_folderNameError = nullptr;
    QCheckBox* m_folderModeCheck = nullptr;
    QLabel* m_folderModeLabel = nullptr;
    QCheckBox* m_autoMountCheck = nullptr;
    QWidget* m_advancedToggle = nullptr;
    QWidget* m_advanced = nullptr;
    QLineEdit* m_volumeName = nullptr;
    QComboBox* m_mountType = nullptr;
    QCheckBox* m_networkMode = nullptr;
    QCheckBox* m_readOnly = nullptr;
    QCheckBox* m_allowOther = nullptr;
    QComboBox* m_cacheMode = nullptr;
    QLineEdit* m_cacheMaxSize = nullptr;
    QLineEdit* m_cacheMaxAge = nullptr;
    QLineEdit* m_dirCacheTime = nullptr;
    QLabel* m_cacheMaxSizeDescription = nullptr;
    QLabel* m_cacheMaxAgeDescription = nullptr;
    QLabel* m_dirCacheTimeDescription = nullptr;
    QLineEdit* m_dirPerms = nullptr;
    QLineEdit* m_filePerms = nullptr;
};
