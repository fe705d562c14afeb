#include "mounts/mountguard.h"

#include "l10n/applocalizations.h"
#include "mounts/mountpoint.h"
#include "platform/fusemounts.h"
#include "rclone/api.h"
#include "util/applog.h"
#include "util/logsafe.h"

#include <QDir>

#include <algorithm>
#include <memory>
#include <utility>

namespace mountguard {

namespace {

// The embedded rclone's working folder (EmbeddedRcloneManager starts it in "/").
QCoro::Task<std::optional<QString>> inEmbeddedWorkingFolder(QString path)
{
    co_return QDir::cleanPath(QDir::rootPath() + path);
}

hostplaces::Sources askingSelectedRclone()
{
    hostplaces::Sources sources;
    sources.remoteConfig = [](QString name) { return API::fetchRemoteDetails(std::move(name)); };
    sources.localRoot = [](QString path) { return API::localFolderRoot(std::move(path)); };
    sources.fsInfo = [](QString fs) { return API::fsInfoOf(std::move(fs)); };
    return sources;
}

// A mount point in comparable form; a relative one (saved before mount points were saved
// whole) lies in the working folder of the rclone that mounts it, which that rclone tells.
// None when that folder is not known.
QCoro::Task<std::optional<QString>> placed(QString mountPoint, Owner owner, ConnectionInfoPtr rclone,
                                           hostplaces::Host host)
{
    hostplaces::Sources sources;
    if (owner == Owner::selected)
        sources = askingSelectedRclone();
    else if (owner == Owner::embedded)
        sources.localRoot = [](QString path) { return inEmbeddedWorkingFolder(std::move(path)); };
    else if (rclone)
        sources.localRoot = [rclone](QString path) { return API::localFolderRoot(std::move(path), rclone); };
    const auto unresolved = std::make_shared<QString>();
    // The local backend named on the spot: a mount point is a folder whatever it holds.
    auto resolve = hostplaces::foldersOf(QStringLiteral(":local:") + mountPoint, host, std::move(sources), unresolved);
    const QStringList folders = co_await std::move(resolve);
    if (folders.size() != 1) {
        appLogWarning(QStringLiteral("The mount guard cannot place the saved mount point ") + mountPoint
                      + QStringLiteral(": ") + *unresolved);
        co_return std::nullopt;
    }
    co_return folders.first();
}

} // namespace

QCoro::Task<std::optional<Refusal>> unmountedMountPointReached(QStringList places, QList<SavedMountPoint> saved,
                                                               hostplaces::Host host)
{
    if (saved.isEmpty())
        co_return std::nullopt;
    QStringList folders;
    // The first place whose folders are not all known.
    std::optional<QString> unresolvedPlace;
    for (const QString& place : std::as_const(places)) {
        const auto unresolved = std::make_shared<QString>();
        auto resolve = hostplaces::foldersOf(place, host, askingSelectedRclone(), unresolved);
        folders.append(co_await std::move(resolve));
        if (unresolved->isEmpty())
            continue;
        appLogWarning(QStringLiteral("The mount guard cannot follow ") + logsafe::fs(place) + QStringLiteral(": ")
                      + *unresolved);
        if (!unresolvedPlace)
            unresolvedPlace = logsafe::fs(place);
    }
    // Elsewhere: the selected rclone's mounts, placed as saved ones are, once asked.
    std::optional<std::optional<QStringList>> listed;
    std::optional<Refusal> failClosed;
    for (const SavedMountPoint& entry : std::as_const(saved)) {
        auto placing = placed(entry.mountPoint, entry.owner, entry.rclone, host);
        const std::optional<QString> point = co_await std::move(placing);
        // At, in or around the mount point: the run would read or write the folder under it.
        const bool reached = point && std::any_of(folders.cbegin(), folders.cend(), [&point](const QString& folder) {
                                 return hostplaces::within(folder, *point) || hostplaces::within(*point, folder);
                             });
        // What a place that cannot be followed reaches is not known, nor what reaches a mount
        // point that cannot be placed.
        const bool mayBeReached = !reached && !failClosed && (unresolvedPlace || !point);
        if (!reached && !mayBeReached)
            continue;
        bool mounted = false;
        if (!point) {
            // Not known where it is: not known to be mounted.
        } else if (host.thisMachine) {
            // On this machine the kernel has the last word, whichever rclone mounted it; a
            // mount whose server has gone is dead.
            mounted = fusemounts::isMountPoint(*point) && !fusemounts::isOrphaned(*point);
        } else {
            if (!listed) {
                auto fetch = API::fetchActiveMounts();
                const std::optional<QList<MountPoint>> active = co_await std::move(fetch);
                std::optional<QStringList> points;
                if (active) {
                    points.emplace();
                    for (const MountPoint& mount : *active) {
                        auto placingListed = placed(mount.mountPoint, Owner::selected, nullptr, host);
                        if (const std::optional<QString> listedPoint = co_await std::move(placingListed))
                            points->append(*listedPoint);
                    }
                }
                listed = std::move(points);
            }
            mounted = *listed && (*listed)->contains(*point);
        }
        if (mounted)
            continue;
        const AppLocalizations& texts = AppLocalizations::of();
        if (reached)
            co_return Refusal{entry.mountPoint, texts.mountPointNotMounted(entry.mountPoint)};
        failClosed = Refusal{entry.mountPoint, point ? texts.mountGuardCannotResolve(*unresolvedPlace, entry.mountPoint)
                                                     : texts.mountPointNotPlaced(entry.mountPoint)};
    }
    co_return failClosed;
}

} // namespace mountguard
