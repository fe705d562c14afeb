#pragma once

#include "connections/connectioninfo.h"
#include "mounts/hostplaces.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

#include <qcoro/qcorotask.h>

// The mount guard: a run whose places reach a saved mount point that is not mounted now
// would find an empty folder there, not the remote (a sync from it empties its destination).
// When a place cannot be resolved, what it reaches is not known: the guard then fails closed.
namespace mountguard {

// Whose rclone mounts a saved mount point, which tells the folder a relative one lies in.
enum class Owner {
    // The selected connection: its rclone says where its working folder is.
    selected,
    // The embedded rclone while another connection of this machine is selected: it runs in "/".
    embedded,
    // Another connection of this machine: its rclone says where its working folder is.
    other,
};

struct SavedMountPoint {
    QString mountPoint;
    Owner owner = Owner::selected;
    // For `other`: the user's connection whose rclone mounts it (none: not known).
    ConnectionInfoPtr rclone = {};
};

struct Refusal {
    // The saved mount point as saved.
    QString mountPoint;
    // Why the run may not go, for the user.
    QString reason;
};

// The first of `saved` that is not mounted now and that one of `places` (a run's rclone
// places on the selected host) reaches: the place is the mount point, lies in it or holds
// it, both resolved the way rclone reaches them (hostplaces::foldersOf, asking the selected
// rclone). Failing that, when a place or a saved mount point cannot be resolved (a relative
// one whose rclone does not answer), the first of `saved` that is not mounted now, with a
// reason that names what could not be resolved. On this machine the kernel
// says whether a mount is there, elsewhere the selected rclone's mount list. None when the
// run may go.
QCoro::Task<std::optional<Refusal>> unmountedMountPointReached(QStringList places, QList<SavedMountPoint> saved,
                                                               hostplaces::Host host);

} // namespace mountguard
