#pragma once

#include "platform/symlinks.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

// The folders of an rclone host that rclone reaches through a place of a job ("/data/x",
// "remote:path"), found the way the rclone that runs the job reaches them: a local path as it
// stands (with its symlinks followed when the host is this machine); a remote as that rclone
// makes it (operations/fsinfo), whatever its config file, its environment or the place's own
// options say: the local backend's root, reached directly or through aliases, is a folder; a
// remote that wraps or joins other places (crypt, chunker, hasher, compress, cache; each
// upstream of a union or combine) is followed through its options to their end, when rclone
// built it from its config file and the place's own options alone. Places on other backends
// reach no folder of the host.
namespace hostplaces {

// How the rclone host writes and reaches its folders.
struct Host {
    // Folders compared with "\" as "/" and without regard to case (NTFS), the drive letter too.
    bool windows = false;
    // The host is this machine: symlinks on its disk are followed.
    bool thisMachine = false;
};

// What the resolution asks rclone: a configured remote's options as its config file holds
// them (config/get: "type" and the backend's options; empty for an unknown name), the
// absolute folder rclone makes of a relative local place (the "Root" of operations/fsinfo;
// none when it cannot tell), and what rclone makes of a remote's place (the reply of
// operations/fsinfo for the place as written, with the "Name" of the remote it built, marked
// "{...}" when options beyond the config file made it, its "Root" and "Features"; none when
// rclone cannot tell).
struct Sources {
    std::function<QCoro::Task<QJsonObject>(QString remoteName)> remoteConfig;
    std::function<QCoro::Task<std::optional<QString>>(QString fs)> localRoot;
    std::function<QCoro::Task<std::optional<QJsonObject>>(QString fs)> fsInfo;
};

// The host folders `fs` reaches, each in comparable form (see comparable()). A place can
// reach several (a union's upstreams) or none (a cloud remote). A part of the place that
// cannot be followed (rclone cannot say what a remote is or where a relative folder lies, a
// remote wraps a place not known here, remotes lead on and on) reaches no folder here, and
// `unresolved` receives why (the first such part): what it reaches is not known.
QCoro::Task<QStringList> foldersOf(QString fs, Host host, Sources sources, std::shared_ptr<QString> unresolved = {});

// A host folder in the form folders are compared in: cleaned of "." and "..", no trailing
// separator; with its symlinks followed on this machine; on a Windows host with "/" for "\",
// without the "\\?\" prefix and in lower case.
QString comparable(const QString& folder, const Host& host);

// The kernel's link following of this machine (platform), which comparable() applies there.
using symlinks::followLinks;

// Whether `inner` is `outer` or lies in it; both in comparable form.
bool within(const QString& inner, const QString& outer);

// The upstreams of a union or combine remote as rclone reads its "upstreams" option: values
// separated by spaces, a value in double quotes may hold spaces ("" stands for one quote).
QStringList spaceSeparated(const QString& option);

} // namespace hostplaces
