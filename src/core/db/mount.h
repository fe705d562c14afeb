#pragma once

#include "db/dbfield.h"
#include "db/dbrecord.h"

#include <QList>
#include <QString>
#include <QVariantMap>

#include <optional>

#include <qcoro/qcorotask.h>

class SqliteConnection;

// One saved mount (table `mounts`). Booleans (networkMode, allowOther, allowNonEmpty,
// readOnly, autoMount) are the integers 0 and 1. `status` is "configured" (saved, never
// mounted), "mounted", "unmounted" or "error", with the failure text in `lastError`.
// `rcloneInfo` names the rclone server the mount was saved for.
//
// Every operation catches a failing statement, logs it and gives its neutral result (an empty
// list, none, -1 or nothing); only a failure to open the database reaches the caller, as a
// DatabaseError thrown out of the task.
class Mount {
public:
    static QString table() { return QStringLiteral("mounts"); }

    // A new mount: status "configured", every other field unset.
    Mount() { status = QStringLiteral("configured"); }

    DbField<qint64> id;
    DbField<QString> rcloneInfo;
    DbField<QString> remoteName;
    DbField<QString> remotePath;
    DbField<QString> mountPoint;
    DbField<QString> mountCmdType;
    DbField<QString> volumeName;
    DbField<qint64> networkMode;
    DbField<qint64> allowOther;
    DbField<qint64> allowNonEmpty;
    DbField<QString> vfsCacheMode;
    DbField<QString> vfsCacheMaxSize;
    DbField<QString> vfsCacheMaxAge;
    DbField<QString> vfsDirCacheTime;
    DbField<qint64> readOnly;
    DbField<QString> vfsFilePerms;
    DbField<QString> vfsDirPerms;
    DbField<QString> status;
    DbField<QString> lastError;
    DbField<qint64> autoMount;

    template <typename Self, typename F>
    static void visit(Self& self, F f)
    {
        f("id", self.id);
        f("rcloneInfo", self.rcloneInfo);
        f("remoteName", self.remoteName);
        f("remotePath", self.remotePath);
        f("mountPoint", self.mountPoint);
        f("mountCmdType", self.mountCmdType);
        f("volumeName", self.volumeName);
        f("networkMode", self.networkMode);
        f("allowOther", self.allowOther);
        f("allowNonEmpty", self.allowNonEmpty);
        f("vfsCacheMode", self.vfsCacheMode);
        f("vfsCacheMaxSize", self.vfsCacheMaxSize);
        f("vfsCacheMaxAge", self.vfsCacheMaxAge);
        f("vfsDirCacheTime", self.vfsDirCacheTime);
        f("readOnly", self.readOnly);
        f("vfsFilePerms", self.vfsFilePerms);
        f("vfsDirPerms", self.vfsDirPerms);
        f("status", self.status);
        f("lastError", self.lastError);
        f("autoMount", self.autoMount);
    }

    // The fields present in `map`; the others stay unset (status too).
    static Mount fromMap(const QVariantMap& map);
    DbRow toMap() const { return dbrecord::toRow(*this); }
    bool operator==(const Mount& other) const = default;

    static QCoro::Task<QList<Mount>> getAll();
    static QCoro::Task<std::optional<Mount>> getMount(qint64 id);
    // Stores status "configured" when the record's status is null; returns the new id, -1 on failure.
    static QCoro::Task<qint64> insert(Mount mount);
    static QCoro::Task<void> update(Mount mount);
    // The mount saved with exactly these four texts, or none.
    static QCoro::Task<std::optional<Mount>> findByMountConfig(QString rcloneInfo, QString remoteName,
                                                               QString remotePath, QString mountPoint);
    // True when the row was there and is gone; false when it was not found or the statement failed.
    static QCoro::Task<bool> remove(qint64 id);
    // Sets the status; lastError := errorDetails when given, NULL when not given and the
    // status is not "error" (an "error" without details keeps the previous text).
    static QCoro::Task<void> updateStatus(qint64 id, QString status, std::optional<QString> errorDetails = std::nullopt);
};
