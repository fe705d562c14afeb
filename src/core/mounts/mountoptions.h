#pragma once

#include "mounts/mountoption.h"
#include "mounts/vfsoption.h"

#include <QJsonObject>
#include <QStringList>

// rclone's mount and VFS defaults with the supported mount types, parsed from the merged
// options/get and mount/types replies, plus the choices a mount dialog makes on its copy.
class MountOptions {
public:
    MountOptions(MountOption mount, VFSOption vfs, QStringList mountTypes);

    // A missing "mount" or "vfs" block, a required key absent or of the wrong kind, or a
    // "mountTypes" that is not a list of texts raises JsonTypeError.
    static MountOptions fromJson(const QJsonObject& json);
    // Copies rclone's values with the editable texts reset; the source's choices are not copied.
    static MountOptions copy(const MountOptions& source);

    MountOption mount;
    VFSOption vfs;
    QStringList mountTypes;
    QString selectedMountType;
    QStringList cacheModes;
    QString selectedCacheMode;
};
