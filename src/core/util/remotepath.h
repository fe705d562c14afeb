#pragma once

#include <QString>

#include <optional>

// Conversions between the ways places are written: an fs (a remote name, the local root
// "/" or a drive root such as "C:/") with a path inside it, rclone's combined form
// fs + ":" + path, and plain folder paths. None of them fails.
namespace remotepath {

struct FsAndPath {
    QString fs;
    QString path;
    bool operator==(const FsAndPath&) const = default;
};

struct FsString {
    QString text;
    bool isLocal = false;
    bool operator==(const FsString&) const = default;
};

// Whether the selected connection's rclone host runs Windows (false with none selected).
bool selectedHostIsWindows();

// "/" or a three-character text whose second and third characters are ":/".
bool isLocalFs(const std::optional<QString>& fs);
// The helpers that depend on the host's OS read the selected connection unless told.
FsString makeFsString(const QString& fs, const QString& path, std::optional<bool> windowsHost = std::nullopt);
FsAndPath getFsAndPath(const QString& text);
QString getParentPath(const QString& path);
FsAndPath getFsPath(const QString& fs, const QString& path, std::optional<bool> windowsHost = std::nullopt);
QString convertToPosixPath(const QString& text);
QString addLeadingSlash(const QString& text);
QString removeLeadingSlash(const QString& text);
QString removeTrailingSlash(const QString& text);
QString deleteColonInString(const QString& text);
QString removePrefix(const QString& prefix, const QString& path);
// The last element of a "/"-separated path, trailing "/" ignored: "a/b/c.txt" gives "c.txt".
QString lastPathElement(const QString& path);
// Where the options of a config string ("name,key='a:b':path") end: the first ":" at or after
// `from` that is outside quotes; -1 when there is none.
qsizetype optionsEnd(const QString& fs, qsizetype from);

} // namespace remotepath
