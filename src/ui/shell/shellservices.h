#pragma once

#include "db/mount.h"
#include "connections/connectioninfo.h"
#include "jobs/jobgrouptype.h"
#include "remotes/newremoteprovideritem.h"
#include "shell/webaddresses.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

class QWidget;

// What the embedded rclone's start gave: whether it runs, its port and the executable in
// use, or the message of its failure.
struct EmbeddedRcloneStart {
    bool success = false;
    int port = 0;
    QString message;
    QString rclonePath;
};

// What the NAS dialog gives when the user picks a device: the device (name, address, ...),
// how to connect to it and whether to stop looking for devices at start.
struct NasOfferChoice {
    QVariantMap device;
    QString connectionMethod;
    bool disableAutoDetection = false;
};

class ShellWindows;

// The services the application shell starts, shows and quits with, as one set of
// operations the composition root fills in. Each has a harmless default, so the shell runs
// (and its tests run) before or without the real service: nothing happens, or an empty answer.
// The entries that open a window of the application start unwired (kit/unwired.h): a call
// logs the missing wiring, and unwiredEntries names them.
struct ShellServices {
    // Start-up. Loads the stored connections and applies the stored selection.
    std::function<QCoro::Task<void>()> initConnections;
    // Starts the embedded rclone or reuses one answering at the stored address, and stores
    // the embedded connection (selected unless a user-defined one is selected); in a
    // secondary window, takes the main window's.
    std::function<QCoro::Task<EmbeddedRcloneStart>()> startEmbeddedRclone;
    // The configuration path the (now selected) rclone reports; empty when unknown.
    std::function<QCoro::Task<QString>()> getConfigPath;
    // The window is shown while the embedded rclone starts beside it: whether that start
    // (from loading the connections to selecting the embedded one) is still under way, and
    // its end (at once when none is under way). The main page's connection test waits for it.
    std::function<bool()> embeddedRcloneStarting;
    std::function<QCoro::Task<void>()> embeddedRcloneStarted;
    // Why that start failed, for the window to say; empty when it did not fail.
    std::function<QString()> embeddedRcloneStartError;
    // NAS discovery on the local network; the job scheduler's first registration.
    std::function<void()> startDiscovery;
    std::function<void()> startScheduler;
    // The root view's home page; the default is an empty placeholder.
    std::function<QWidget*(QWidget* parent)> createMainPage;

    // Window and quit operations.
    // Ends the embedded rclone with the application and waits for it: nothing starts it again.
    std::function<QCoro::Task<void>()> killEmbeddedRclone;
    // The tray's exit item: the main page's quit routine. The default ends the window (it
    // knows no secondary window to tell and no rclone to end).
    std::function<QCoro::Task<void>()> quitApp;
    // The same quit without the question about running transfers, as if it had been
    // confirmed: the end of the session, or the main window this one follows quitting.
    std::function<QCoro::Task<void>()> quitWithoutAsking;
    // Whether any job of this window runs (unset: the secondary window answers "unknown").
    std::function<bool()> jobsRunning;

    // The tray menu's sources and actions.
    // Names of the remote registry's remotes, in its order.
    std::function<QStringList()> remoteNames;
    // The saved mounts the tray lists.
    std::function<QCoro::Task<QList<Mount>>()> configuredMounts;
    // Selects or opens an explorer tab on a remote.
    std::function<void(QString)> openRemote;
    // Opens the left panel's mount dialog. Unwired by default.
    std::function<void()> openMountDialog;
    // Mounts or unmounts one saved mount; true when it succeeded.
    std::function<QCoro::Task<bool>(Mount)> mount;
    std::function<QCoro::Task<bool>(Mount)> unmount;
    // Mounts the selected connection's saved auto-mounts, the given milliseconds apart.
    std::function<QCoro::Task<void>(int stepMs)> autoMount;
    // Unmounts the saved mounts that are mounted, one after the other.
    std::function<QCoro::Task<void>()> unmountAll;
    // Whether the selected connection is the embedded one.
    std::function<bool()> embeddedConnectionSelected;

    // The main page's services.
    // Loads the mount options and mount types from rclone.
    std::function<QCoro::Task<void>()> initMounts;
    // The connection manager dialog over `context`. Unwired by default.
    std::function<void(QWidget* context)> showConnectionManager;
    // Whether the NAS discovery has found any device.
    std::function<bool()> nasDevicesFound;
    // The NAS dialog; none when it closed without a choice.
    std::function<QCoro::Task<std::optional<NasOfferChoice>>(QWidget* context)> showSynologyNasDialog;
    // The remote form for a new remote of `entry`, preset for the NAS device; true when a
    // remote was saved.
    std::function<QCoro::Task<bool>(QWidget* context, NewRemoteProviderItem entry, NasOfferChoice choice)>
        showNasRemoteForm;
    // An update check in the foreground (the updater tells the user what it found); true
    // when the check itself succeeded.
    std::function<QCoro::Task<bool>()> checkForUpdates;

    // The windows the ribbon menu opens over `context`, all unwired by default; the
    // composition root puts them in.
    // A one-time sync or copy job for the left panel.
    std::function<void(QWidget* context, JobGroupType type)> showOneTimeJobDialog;
    std::function<void(QWidget* context)> showJobManager;
    // The job manager with the stored job `jobId` selected: where Save to Jobs of a one-time
    // job leads.
    std::function<void(QWidget* context, qint64 jobId)> showJobManagerWithJob;
    // The folder comparison of the left folder and remote with the right folder and remote.
    std::function<void(QWidget* context, QString leftPath, QString leftRemote, QString rightPath,
                       QString rightRemote)>
        showFolderCompare;
    std::function<void(QWidget* context)> showMountManager;
    std::function<void(QWidget* context)> showNewRemote;
    std::function<void(QWidget* context)> showRemoteManager;
    std::function<void(QWidget* context)> showSettings;
    // Hands an address to the desktop (browser, mail client); false when nothing opened it.
    // The default is QDesktopServices::openUrl.
    std::function<bool(const QUrl& url)> openUrl;
    // What the Help ribbon and the About dialog open.
    WebAddresses webAddresses = WebAddresses::defaults();

    // Every operation at its default (quitting ends the process through `windows`). The
    // application context holds the set of the window process, which the composition root
    // fills in; a test builds its own.
    static ShellServices defaults(ShellWindows& windows);
    // The window entries still at their unwired default.
    QStringList unwiredEntries() const;
};
