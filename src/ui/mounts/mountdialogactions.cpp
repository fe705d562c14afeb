// The mount dialog's work beyond its form: the drive letters of a Windows host and the mount
// driver check, the mount point of the target row, saving the record and mounting it.
#include "mounts/mountdialog.h"

#include "connections/connectioncontroller.h"
#include "explorer/localroots.h"
#include "kit/dlgutil.h"
#include "kit/viewhandle.h"
#include "l10n/applocalizations.h"
#include "mounts/mountcontroller.h"
#include "mounts/mountdriver.h"
#include "mounts/mountform.h"
#include "jobs/jobgrouptype.h"
#include "rclone/api.h"
#include "shell/appcontext.h"
#include "shell/shellservices.h"
#include "shell/traymenu.h"
#include "telemetry/usagedatacollector.h"
#include "util/applog.h"
#include "util/detachedtask.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPointer>
#include <QUrl>

#include <memory>

namespace {

// Where the mount drivers of the other systems are published.
const QString kWinFspDownloadPage = QStringLiteral("https://winfsp.dev/rel/");
const QString kFuseTPage = QStringLiteral("https://www.fuse-t.org/");

} // namespace

// ---------------------------------------------------------------------------------------
// Drive letters and the driver

QCoro::Task<void> MountDialog::refreshDrivesAfterStart()
{
    // The guard is made before the first wait: the dialog can be destroyed while the letters load,
    // and after that no member may be touched, not even to send the signal.
    const QPointer<MountDialog> self(this);
    auto refresh = availableDriveLetters();
    co_await std::move(refresh);
    if (self)
        Q_EMIT driveListRefreshed();
}

// Reads the saved mounts, then the host's drives, and returns the free letters worked out from
// both; on the way it renews m_localDrives, m_driveStatus and the combo. An empty list can mean a
// host without drive letters, no free letter or a dialog that went away during a wait, so a caller
// has to check its own guard before using the result.
QCoro::Task<QStringList> MountDialog::availableDriveLetters()
{
    if (!m_windowsHost)
        co_return QStringList();
    const QPointer<MountDialog> self(this);
    auto load = m_app.core().mounts().configuredMounts();
    const QList<Mount> saved = co_await std::move(load);
    if (!self)
        co_return QStringList();
    QStringList drives;
    // The drive source is optional: without one, the listing is worked out from the saved mounts
    // alone.
    if (const localroots::Sources& sources = m_app.core().localRootSources(); sources.drives) {
        auto list = sources.drives(embeddedConnection());
        drives = co_await std::move(list);
        if (!self)
            co_return QStringList();
    }
    const mountform::DriveListing listing = mountform::listDrives(saved, drives);
    // Written after the last wait, so a load cut short by the dialog's end changes no member.
    m_localDrives = drives;
    m_driveStatus = listing.status;
    refreshDriveCombo();
    co_return listing.freeLetters;
}

// The driver is looked for only with the embedded connection, but m_driverChecked is set and the
// signal sent either way, so code waiting for the check also gets its answer with another
// connection.
QCoro::Task<void> MountDialog::checkMountDriver()
{
    if (embeddedConnection()) {
        const QString os = m_app.core().connections().selectedConnection()->os();
        const mountdriver::Check check = mountdriver::checkDriver(os);
        if (check != mountdriver::Check::installed)
            showDriverNotInstalledDialog(int(check));
    }
    m_driverChecked = true;
    Q_EMIT driverChecked();
    co_return;
}

// The check arrives as an int and is cast back here. A missing FUSE gets a plain alert, a missing
// WinFsp the Windows text, and any other value falls through to the macFUSE text, so a new kind of
// check needs its own branch. A hidden dialog shows nothing and logs nothing.
void MountDialog::showDriverNotInstalledDialog(int check)
{
    if (!isVisible())
        return;
    m_app.core().usage().logEvent(QStringLiteral("show_mount_driver_not_installed"));
    const AppLocalizations& l10n = AppLocalizations::of();
    const auto kind = mountdriver::Check(check);
    if (kind == mountdriver::Check::fuseMissing) {
        showAlertDialog(l10n.ok(), l10n.fuseNotInstalled(), this, l10n.error());
        return;
    }
    const bool windows = kind == mountdriver::Check::winFspMissing;
    QList<ButtonAction> actions;
    if (embeddedConnection()) {
        // The action holds the context's address and a flag instead of this, so a click doesn't
        // depend on the mount dialog still existing; the context has to outlive the notice.
        AppContext* app = &m_app;
        actions.append(ButtonAction{l10n.goToDownloadPage(), [app, windows] {
                                        app->core().usage().logEvent(QStringLiteral("click_download_mount_driver"));
                                        app->shellServices().openUrl(QUrl(windows ? kWinFspDownloadPage : kFuseTPage));
                                    }});
    }
    actions.append(ButtonAction{l10n.ok(), [] { closeTopDialog(); }});
    runDetached(showChoiceDialog(l10n.error(), windows ? l10n.winFSPNotInstalled() : l10n.macFUSENotInstalled(),
                                 actions),
                QStringLiteral("The mount driver notice"));
}

// ---------------------------------------------------------------------------------------
// Mount point, saving and mounting

void MountDialog::showAlert(const QString& title, const QString& message)
{
    showAlertDialog(AppLocalizations::of().ok(), message, this, title);
}

// Returns nothing after an alert has told the user why, or when the dialog went away during a
// wait. A Windows folder is put together without waiting, a drive letter waits for a fresh
// listing, and a path on another system has to pass prepareMountPoint first.
QCoro::Task<std::optional<QString>> MountDialog::determineMountPoint()
{
    const AppLocalizations& l10n = AppLocalizations::of();
    const QPointer<MountDialog> self(this);
    const bool folderNeeded = !m_windowsHost || m_isFolderMode;
    if (folderNeeded && mountform::plainFolderName(m_folderName->text()).isEmpty()) {
        showAlert(l10n.validationError(), l10n.mountFolderNameRequired());
        co_return std::nullopt;
    }
    if (m_windowsHost) {
        if (m_isFolderMode)
            co_return mountform::windowsFolderMountPoint(m_selectedDrive.value_or(QString()), m_targetPath->text(),
                                                         m_folderName->text());
        // Copied before the wait, so a selection that changes during the refresh doesn't alter
        // this save. No selection counts as the automatic choice, the only one that picks from the
        // fresh list.
        const QString chosen = m_selectedDrive.value_or(mountform::kAutoDrive);
        auto refresh = availableDriveLetters();
        const QStringList free = co_await std::move(refresh);
        if (!self)
            co_return std::nullopt;
        if (chosen != mountform::kAutoDrive)
            co_return chosen;
        const std::optional<QString> letter = mountform::autoDriveLetter(free);
        if (!letter)
            showAlert(l10n.error(), l10n.noAvailableDriveLetterForMount());
        co_return letter;
    }
    const QString candidate = mountform::unixMountPoint(m_targetPath->text(), m_folderName->text());
    // The checks every mount goes through; a missing folder is made on the rclone host.
    auto prepare = mountform::prepareMountPoint(embeddedConnection(), candidate, &m_app.core().folderListing(),
                                                viewHandle(this));
    const std::optional<QString> refusal = co_await std::move(prepare);
    if (!self)
        co_return std::nullopt;
    if (refusal) {
        showAlert(l10n.error(), *refusal);
        co_return std::nullopt;
    }
    co_return candidate;
}

// Takes the texts over as typed and leaves their interpretation to mountform; an unselected remote
// becomes an empty name, which saveFromForm has ruled out before it calls this.
Mount MountDialog::createMountConfig(const QString& mountPoint) const
{
    mountform::FormValues values;
    values.connectionKey = m_app.core().connections().selectedConnectionInfo();
    values.remoteName = m_selectedRemote.value_or(QString());
    values.remotePath = m_remotePath->text();
    values.mountType = m_mountOptions.selectedMountType;
    values.volumeName = m_volumeName->text();
    values.networkMode = m_networkMode->isChecked();
    values.allowOther = m_allowOther->isChecked();
    values.readOnly = m_readOnly->isChecked();
    values.cacheMode = m_mountOptions.selectedCacheMode;
    values.cacheMaxSize = m_cacheMaxSize->text();
    values.cacheMaxAge = m_cacheMaxAge->text();
    values.dirCacheTime = m_dirCacheTime->text();
    values.filePerms = m_filePerms->text();
    values.dirPerms = m_dirPerms->text();
    values.autoMount = m_autoMount;
    values.windowsHost = m_windowsHost;
    return mountform::createMountConfig(values, mountPoint);
}

// The record the form saved (or found saved), none when it was not saved (the user was told).
QCoro::Task<std::optional<Mount>> MountDialog::saveFromForm()
{
    const AppLocalizations& l10n = AppLocalizations::of();
    const QPointer<MountDialog> self(this);
    if (!m_selectedRemote || m_selectedRemote->isEmpty()) {
        showAlert(l10n.remoteSelRequired(), l10n.remoteSelRequiredDescription());
        co_return std::nullopt;
    }
    auto determine = determineMountPoint();
    const std::optional<QString> mountPoint = co_await std::move(determine);
    if (!self)
        co_return std::nullopt;
    // No alert here: with the dialog alive, a missing value comes from determineMountPoint, which
    // has already shown one.
    if (!mountPoint || mountPoint->isEmpty()) {
        appLogError(QStringLiteral("Mount point is null or empty."));
        co_return std::nullopt;
    }
    const Mount config = createMountConfig(*mountPoint);
    m_app.core().usage().logEvent(m_isEditMode ? QStringLiteral("click_update_mount_config")
                                               : QStringLiteral("click_save_mount_config"));
    auto save = mountform::saveMountConfig(config, m_existingMount, m_isEditMode);
    mountform::SaveOutcome outcome = co_await std::move(save);
    if (outcome.result == mountform::SaveOutcome::Result::savedWithOtherOptions) {
        // The place is saved already, with other options: the form's options are used only
        // once they are the saved ones.
        auto ask = showChoiceDialog(l10n.replaceSavedMount(),
                                    l10n.mountSavedWithOtherOptions(config.remoteName.value(), *mountPoint),
                                    {ButtonAction{l10n.cancel(), [] { closeTopDialog(false); }},
                                     ButtonAction{l10n.replace(), [] { closeTopDialog(true); }, true}});
        // Cancelling, or the dialog going away while the question is open, leaves the saved record
        // as it was.
        if (!co_await std::move(ask) || !self)
            co_return std::nullopt;
        // The outcome of the replacement takes the place of the first, so both ways of saving are
        // judged by the same check below.
        auto replace = mountform::replaceMountConfig(config, *outcome.saved);
        outcome = co_await std::move(replace);
    }
    // Tested before the guard: a record that was written counts as saved even when the dialog is
    // gone. The callers check their own guard before they touch the dialog.
    if (outcome.ok())
        co_return config;
    if (self) {
        QString message = m_isEditMode ? l10n.failedToUpdateMountConfig() : l10n.failedToSaveMountConfig();
        if (!outcome.error.isEmpty())
            message += QStringLiteral(": ") + outcome.error;
        showAlert(l10n.error(), message);
    }
    co_return std::nullopt;
}

void MountDialog::closeWithResult(bool saved)
{
    if (saved)
        accept();
    else
        reject();
}

QCoro::Task<void> MountDialog::handleSaveAction()
{
    const QPointer<MountDialog> self(this);
    auto save = saveFromForm();
    const std::optional<Mount> saved = co_await std::move(save);
    if (!saved || !self)
        co_return;
    TrayMenu& tray = m_app.tray();
    // Detached, so closing the dialog doesn't wait for the menu.
    if (tray.trayIcon())
        runDetached(tray.setTrayContextMenu(), QStringLiteral("Rebuilding the tray menu"));
    closeWithResult(true);
}

// Saves first and mounts after that, so a failed mount leaves the record saved and this dialog
// open.
QCoro::Task<void> MountDialog::handleSaveAndMountAction()
{
    const AppLocalizations& l10n = AppLocalizations::of();
    const QPointer<MountDialog> self(this);
    auto save = saveFromForm();
    const std::optional<Mount> saved = co_await std::move(save);
    if (!saved || !self)
        co_return;
    // The notices after the mount belong to the parent, because this dialog may be closed or
    // destroyed by then; the pointer turns null if the parent goes away too.
    const QPointer<QWidget> context(parentWidget());
    showLoadingDialog();
    bool mounted = false;
    const auto failure = std::make_shared<QString>();
    try {
        auto mount = m_app.core().mounts().mountRemote(*saved, viewHandle(this), failure);
        mounted = co_await std::move(mount);
    } catch (...) {
        // The loading dialog has to come down before the error travels on, or it would stay up.
        hideLoadingDialog();
        throw;
    }
    hideLoadingDialog();
    if (!mounted) {
        showAlertDialog(l10n.ok(),
                        failure->isEmpty() ? l10n.failedMount() : l10n.failedMount() + QStringLiteral("\n\n") + *failure,
                        context, l10n.mount());
        co_return;
    }
    // No early return when the dialog is gone: the mount did succeed, and the message below needs
    // only the parent and the coroutine's own copy of the record.
    if (self)
        closeWithResult(true);
    showAlertDialog(l10n.ok(), l10n.mountSuccess(), context,
                    l10n.mount() + QStringLiteral(" (") + saved->mountPoint.value() + u')');
}
