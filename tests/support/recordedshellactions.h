#pragma once

// Stand-ins for what the tray's entries do: each records itself in a list of calls, so that a
// test sees which entry acted and when.
#include "db/mount.h"
#include "shell/shellservices.h"

#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

namespace {

inline Mount savedMount(qint64 id, const QString& remote, const QString& path, const QString& mountPoint, const QString& status)
{
    Mount mount;
    mount.id = id;
    mount.remoteName = remote;
    mount.remotePath = path;
    mount.mountPoint = mountPoint;
    mount.status = status;
    return mount;
}

inline QCoro::Task<bool> ready(bool value)
{
    co_return value;
}

inline QCoro::Task<void> done()
{
    co_return;
}

// One remote and two saved mounts (7 mounted, 9 not); what an entry does goes to `calls`.
inline void recordActions(ShellServices& services, QStringList& calls)
{
    services.remoteNames = [] { return QStringList{QStringLiteral("drive")}; };
    services.configuredMounts = []() -> QCoro::Task<QList<Mount>> {
        co_return QList<Mount>{
            savedMount(7, QStringLiteral("drive"), QString(), QStringLiteral("/mnt/a"), QStringLiteral("mounted")),
            savedMount(9, QStringLiteral("drive"), QString(), QStringLiteral("/mnt/b"), QStringLiteral("unmounted")),
        };
    };
    services.openRemote = [&calls](QString name) { calls.append(QStringLiteral("open ") + name); };
    services.openMountDialog = [&calls] { calls.append(QStringLiteral("mount dialog")); };
    services.mount = [&calls](Mount mount) {
        calls.append(QStringLiteral("mount ") + QString::number(mount.id.value()));
        return ready(false);
    };
    services.unmount = [&calls](Mount mount) {
        calls.append(QStringLiteral("unmount ") + QString::number(mount.id.value()));
        return ready(true);
    };
    services.unmountAll = [&calls] {
        calls.append(QStringLiteral("unmount all"));
        return done();
    };
    services.quitApp = [&calls] {
        calls.append(QStringLiteral("quit"));
        return done();
    };
}

} // namespace
