#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

// The FUSE mounts of this machine: whether a folder holds one whose server has gone, and
// detaching such a mount with fusermount3 (or fusermount), as its user would by hand.
namespace fusemounts {

// Whether a FUSE file system is mounted at `folder` now (from `mountInfo`, this process's
// mount table by default).
bool isMountPoint(const QString& folder, const QString& mountInfo = QStringLiteral("/proc/self/mountinfo"));

// Whether `folder` holds a FUSE mount whose server has ended: the kernel still lists it, and
// every access fails with "Transport endpoint is not connected".
bool isOrphaned(const QString& folder);

// Detaches the FUSE mount at `folder`; a mount still in use is detached lazily. True when no
// FUSE file system is mounted there any more.
QCoro::Task<bool> unmount(QString folder);

} // namespace fusemounts
