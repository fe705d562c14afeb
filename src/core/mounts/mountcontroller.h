#pragma once

#include "db/mount.h"
#include "mounts/hostplaces.h"
#include "mounts/mountoptions.h"
#include "mounts/mountpoint.h"
#include "rclone/viewhandle.h"
#include "util/orderedjson.h"

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

class ConnectionController;
class FolderListing;

// Every mount and unmount of the application, the live status of the saved mounts and the
// cache of rclone's mount options. Requests go to the selected connection. After each mount,
// unmount or unmount-all that was sent, `refreshDue` follows one second after the next
// frame: the tray menu rebuilds (which runs configuredMounts) and the local-disk tabs rebuild.
class MountController : public QObject {
    Q_OBJECT
public:
    // What an alias remote stands for (its "remote" option), none for any other remote.
    using AliasTargets = std::function<std::optional<QString>(const QString& remoteName)>;

    struct Options {
        // Between the frame after a change and `refreshDue`.
        int refreshDelayMs = 1000;
        // A busy mount point is unmounted this many times at most, this far apart.
        int busyUnmountAttempts = 10;
        int busyUnmountPauseMs = 200;
    };

    explicit MountController(ConnectionController& connections, QObject* parent = nullptr);
    MountController(ConnectionController& connections, Options options, QObject* parent = nullptr);

    // The last options rclone gave (none before the first successful fetch).
    const std::optional<MountOptions>& mountOptions() const { return m_mountOptions; }
    QCoro::Task<void> init();
    // Replaces the cache when rclone answers with options that can be read; anything else
    // keeps the previous value.
    QCoro::Task<void> fetchMountOptions();

    // The saved mounts of the selected connection, in database order, each with the status
    // rclone's mount list gives it: a listed one is "mounted", a "mounted" one that is no
    // longer listed becomes "unmounted", the others keep theirs. On this machine a folder the
    // kernel holds that rclone lists no mount at is "mounted" too. Other connections' rows are
    // left as they are. When the list cannot be had, no status changes. The one answer to
    // whether a saved mount is mounted, for the tray and the mount manager.
    QCoro::Task<QList<Mount>> configuredMounts();
    // Whether a saved mount belongs to the selected connection (for the embedded one, also
    // when it was saved under an earlier run's address of it).
    bool belongsToSelected(const Mount& mount) const;
    // After the embedded rclone ended: its FUSE mounts, now dead ("Transport endpoint is not
    // connected"), are unmounted and its saved mounts read "unmounted". Gives the folders
    // that could not be unmounted; the user has to release them.
    QCoro::Task<QStringList> releaseEmbeddedMounts();
    // Mounts the record's remote and path at its mount point; false without a remote, a
    // mount point or a mount type (nothing sent), when the mount point cannot take it (see
    // mountform::prepareMountPoint; nothing sent) or when rclone refused. The saved row reads
    // "mounted" after it, or "error" with the reason, which `failure` receives too.
    QCoro::Task<bool> mountRemote(Mount mount, ViewHandle ref, std::shared_ptr<QString> failure = {});
    // Mounts each saved auto-mount of the selected connection, in database order, `stepMs`
    // apart; a mount that fails is reported through autoMountFailed.
    QCoro::Task<void> autoMount(int stepMs, ViewHandle ref);
    // False at once for an empty mount point. A folder still in use ("busy") is tried again
    // for a moment; when it stays busy, `failure` says the folder is in use. On this machine
    // the folder counts as unmounted once the kernel no longer holds it; when it still does
    // after a moment, `failure` says the folder is still mounted.
    QCoro::Task<bool> unmountRemote(QString mountPoint, ViewHandle ref, std::shared_ptr<QString> failure = {});
    // The saved mount point, not mounted now, that one of `places` (a job's rclone places:
    // local paths of the selected host, "remote:path") reaches: the place is the mount point,
    // lies in it or holds it, once both are resolved the way rclone reaches them (see
    // hostplaces::foldersOf; a relative mount point lies in its rclone's working folder).
    // What the run would find there is an empty folder, not the remote. When a place cannot
    // be resolved, the guard fails closed: any saved mount point not mounted now counts. The
    // saved mounts counted are the selected connection's and, when its rclone runs on this
    // machine, those of every connection whose rclone runs here; on this machine the kernel
    // says whether a mount is there, elsewhere the host's rclone (see mountguard). `reason`
    // receives why the run may not go. None when the run may go.
    QCoro::Task<std::optional<QString>> unmountedMountPointOf(QStringList places,
                                                              std::shared_ptr<QString> reason = {});
    // Every mount of the selected rclone, saved or not. rclone stops at the first folder it
    // cannot unmount: each folder it lists after that is unmounted as unmountRemote does, and
    // `failure` receives one line per folder still mounted (the "in use" message for a busy
    // one). True when nothing is left mounted: on this machine, when the kernel holds none of
    // the folders rclone served (listed before, mounted through this window, or saved for the
    // connection), whatever rclone's list says.
    QCoro::Task<bool> unmountAllRemotes(ViewHandle ref, std::shared_ptr<QString> failure = {});

    // Whether a mount of rclone's list (`fs` cleaned of option groups) is this saved mount.
    // rclone lists the mount of an alias under what the alias stands for ("/data/sub" for
    // "photos:sub" when "photos" is an alias of "/data"): with `aliases`, that form matches too.
    static bool matches(const Mount& mount, const MountPoint& active, const AliasTargets& aliases = {});
    void setAliasTargets(AliasTargets aliases) { m_aliases = std::move(aliases); }
    // Lists mount points on another rclone host (to see whether they are empty).
    void setFolderListing(FolderListing* listing) { m_listing = listing; }
    // The mount/mount request's parts for a record.
    static QString fsOf(const Mount& mount);
    static OrderedJson mountOptionsOf(const Mount& mount);
    static OrderedJson vfsOptionsOf(const Mount& mount);

Q_SIGNALS:
    void refreshDue();
    // releaseEmbeddedMounts has ended: saved mounts of the embedded connection changed status;
    // `unmounted` are the folders the ended rclone served that are no longer mounted.
    void embeddedMountsReleased(const QStringList& unmounted);
    // A saved auto-mount could not be mounted; its row reads "error" with the reason.
    void autoMountFailed(const QString& mountPoint, const QString& reason);
    // An autoMount pass that mounted (or tried to mount) saved mounts has ended: their rows
    // read "mounted" or "error" now (at start, and after the embedded rclone came back).
    void autoMounted();

private:
    void scheduleRefresh();
    // Sends the unmount, again for a moment while rclone says the folder is busy. `failure`
    // receives rclone's refusal, or the "in use" message when the folder stayed busy.
    QCoro::Task<bool> unmountWhileBusy(QString mountPoint, ViewHandle ref, std::shared_ptr<QString> failure);
    // Waits a moment for the kernel of this machine to let go of `folder`: true once no FUSE
    // file system is mounted there.
    QCoro::Task<bool> kernelLetsGo(QString folder);
    // How the selected connection's host writes and reaches its folders.
    hostplaces::Host selectedHost() const;
    // Writes the outcome of a mount on the saved row of the record (found by its id, else by
    // its connection, remote, path and mount point).
    QCoro::Task<void> recordMountOutcome(Mount mount, bool mounted, QString reason);
    bool selectedIsEmbedded() const;

    ConnectionController& m_connections;
    Options m_options;
    std::optional<MountOptions> m_mountOptions;
    AliasTargets m_aliases;
    FolderListing* m_listing = nullptr;
    // The folders the embedded rclone serves, as far as this window knows: its last mount
    // list, and what was mounted and unmounted through it since.
    QSet<QString> m_embeddedMountPoints;
};
