#pragma once

#include <QString>

// The symlinks of this machine's disk, followed as the kernel follows them.
namespace symlinks {

// `path` with every symlink along it replaced by what it points to, as the kernel resolves
// it; a link that points nowhere still counts. Folders that do not exist are kept as
// written, and a folder that cannot be read (a dead FUSE mount) stands as it is. A relative
// path is only cleaned.
QString followLinks(const QString& path);

} // namespace symlinks
