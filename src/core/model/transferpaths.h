#pragma once

#include <QString>

// Small path texts of the transfers table and the job groups.
namespace transferpaths {

// The last element of a "/"-separated path, trailing "/" ignored: "a/b/c.txt" gives "c.txt".
QString lastPathElement(const QString& path);

// The POSIX directory name of path (trailing and repeated "/" counted once); the empty text
// where that would be "/" or ".".
QString getParentPath(const QString& path);

// path relative to the root named by prefix: prefix is first cut to what follows its first
// ":" (all of it when there is none); when path starts with that text, it is removed with one
// following "/"; otherwise path comes back unchanged.
QString removePrefix(const QString& prefix, const QString& path);

} // namespace transferpaths
