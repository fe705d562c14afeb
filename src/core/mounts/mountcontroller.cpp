#include "mounts/mountcontroller.h"

#include "connections/connectioncontroller.h"
#include "l10n/applocalizations.h"
#include "mounts/hostplaces.h"
#include "mounts/mountguard.h"
#include "mounts/mountform.h"
#include "platform/fusemounts.h"
#include "rclone/api.h"
#include "util/applog.h"
#include "util/jsontypeerror.h"
#include "util/orderedjson.h"

#include <QPointer>
#include <QRegularExpression>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <utility>

#include <qcoro/qcorotimer.h>

namespace {

const QString kMounted = QStringLiteral("mounted");
const QString kUnmounted = QStringLiteral("unmounted");

// What the mount form stores by default: one hour, and five minutes, in nanoseconds.
constexpr qint64 kDefaultCacheMaxAge = 3600000000000LL;
constexpr qint64 kDefaultDirCacheTime = 300000000000LL;

std::optional<qint64> wholeNumber(const DbField<QString>& field)
{
    if (!field.hasValue())
        return std::nullopt;
    bool ok = false;
    const qint64 value = field.value().trimmed().toLongLong(&ok);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

// rclone names a remote with overridden options "name{hash}".
QString withoutOptionGroups(QString fs)
{
    static const QRegularExpression groups(QStringLiteral("\\{.*?\\}"));
    return fs.remove(groups);
}

// rclone lists "/data" for "/data/", "gdrive:a" for "gdrive:a/"; a root keeps its slash.
QString withoutTrailingSlash(QString fs)
{
    while (fs.size() > 1 && fs.endsWith(u'/') && !fs.endsWith(QLatin1String(":/")))
        fs.chop(1);
    return fs;
}

constexpr int kMostAliasLevels = 8;

} // namespace

MountController::MountController(ConnectionController& connections, QObject* parent)
    : MountController(connections, Options{}, parent)
{
}

MountController::MountController(ConnectionController& connections, Options options, QObject* parent)
    : QObject(parent), m_connections(connections), m_options(options)
{
}

QCoro::Task<void> MountController::init()
{
    auto fetch = fetchMountOptions();
    co_await std::move(fetch);
}

QCoro::Task<void> MountController::fetchMountOptions()
{
    QPointer<MountController> self(this);
    auto fetch = API::fetchMountOptions();
    const QJsonObject options = co_await std::move(fetch);
    if (!self || options.isEmpty())
        co_return;
    try {
        m_mountOptions = MountOptions::fromJson(options);
    } catch (const JsonTypeError& error) {
        appLogError(QStringLiteral("fetchMountOptions - Error: ") + error.message());
    }
}

bool MountController::matches(const Mount& mount, const MountPoint& active, const AliasTargets& aliases)
{
    if (active.mountPoint != mount.mountPoint.value())
        return false;
    QString path = mount.remotePath.valueOr(QString());
    if (path.isEmpty())
        path = QStringLiteral("/");
    QString remote = mount.remoteName.valueOr(QString());
    QString bare = path.startsWith(u'/') ? path.mid(1) : path;
    const QString fs = withoutOptionGroups(active.fs);
    if (fs == remote + u':' + bare || fs == remote + u':' + u'/' + bare)
        return true;
    if (!aliases)
        return false;
    // Follow the alias (and an alias of an alias, a few levels at most) to what rclone lists.
    const QString listed = withoutTrailingSlash(fs);
    for (int level = 0; level < kMostAliasLevels; ++level) {
        const std::optional<QString> target = aliases(remote);
        if (!target || target->isEmpty())
            return false;
        const QString joined = bare.isEmpty() ? *target : withoutTrailingSlash(*target) + u'/' + bare;
        if (withoutTrailingSlash(joined) == listed)
            return true;
        const qsizetype colon = joined.indexOf(u':');
        const qsizetype slash = joined.indexOf(u'/');
        // A local path: nothing further to follow.
        if (colon <= 0 || (slash >= 0 && slash < colon))
            return false;
        remote = joined.left(colon);
        bare = joined.mid(colon + 1);
        if (bare.startsWith(u'/'))
            bare.remove(0, 1);
        if (listed == remote + u':' + bare || listed == remote + u':' + u'/' + bare)
            return true;
    }
    return false;
}

bool MountController::selectedIsEmbedded() const
{
    const ConnectionInfoPtr selected = m_connections.selectedConnection();
    return selected && selected->isInternal;
}

bool MountController::belongsToSelected(const Mount& mount) const
{
    const QString key = mount.rcloneInfo.valueOr(QString());
    return key == m_connections.selectedConnectionInfo()
           || (selectedIsEmbedded() && m_connections.isEmbeddedConnectionKey(key));
}

QCoro::Task<QList<Mount>> MountController::configuredMounts()
{
    QPointer<MountController> self(this);
    auto fetch = API::fetchActiveMounts();
    const std::optional<QList<MountPoint>> active = co_await std::move(fetch);
    if (!self)
        co_return {};
    auto load = Mount::getAll();
    QList<Mount> saved = co_await std::move(load);
    if (!self)
        co_return {};
    const QString key = m_connections.selectedConnectionInfo();
    const bool embedded = selectedIsEmbedded();
    QList<Mount> kept;
    for (Mount& mount : saved) {
        // Another connection's rows say what its own server mounts: they stay as they are.
        if (!belongsToSelected(mount))
            continue;
        if (mount.rcloneInfo.valueOr(QString()) != key && mount.id.hasValue()) {
            // Saved under the embedded rclone's address of an earlier run: from now on under its key.
            mount.rcloneInfo = key;
            auto rekey = Mount::update(mount);
            co_await std::move(rekey);
            if (!self)
                co_return {};
        }
        // A list that could not be had says nothing about any mount.
        if (active && mount.status.value() == kMounted && mount.id.hasValue()) {
            mount.status = kUnmounted;
            mount.lastError.setNull();
            auto write = Mount::updateStatus(mount.id.value(), kUnmounted);
            co_await std::move(write);
            if (!self)
                co_return {};
        }
        kept.append(mount);
    }
    if (!active || !self)
        co_return kept;
    if (embedded) {
        m_embeddedMountPoints.clear();
        for (const MountPoint& entry : *active)
            m_embeddedMountPoints.insert(entry.mountPoint);
    }
    // Decided before the writes below, while the remote list is surely there. On this machine
    // the kernel has its say too: a folder it holds that rclone lists no mount at (rclone can
    // lose track of a mount made again at once where one was just unmounted) is mounted still,
    // as Unmount all finds it.
    const bool here = selectedHost().thisMachine;
    QList<bool> listed;
    for (const Mount& mount : std::as_const(kept)) {
        const QString point = mount.mountPoint.valueOr(QString());
        bool mounted = std::any_of(active->cbegin(), active->cend(),
                                   [this, &mount](const MountPoint& entry) { return matches(mount, entry, m_aliases); });
        if (!mounted && here && !point.isEmpty()) {
            const bool listedThere = std::any_of(active->cbegin(), active->cend(),
                                                 [&point](const MountPoint& entry) { return entry.mountPoint == point; });
            mounted = !listedThere && fusemounts::isMountPoint(point);
        }
        listed.append(mounted);
    }
    for (qsizetype i = 0; i < kept.size(); ++i) {
        Mount& mount = kept[i];
        if (!listed.at(i) || !mount.id.hasValue())
            continue;
        mount.status = kMounted;
        mount.lastError.setNull();
        auto write = Mount::updateStatus(mount.id.value(), kMounted);
        co_await std::move(write);
        if (!self)
            co_return {};
    }
    co_return kept;
}

QCoro::Task<QStringList> MountController::releaseEmbeddedMounts()
{
    QPointer<MountController> self(this);
    // Taken at once: a new server's mount list may replace it while this runs.
    QSet<QString> points = std::exchange(m_embeddedMountPoints, {});
    auto load = Mount::getAll();
    const QList<Mount> saved = co_await std::move(load);
    if (!self)
        co_return {};
    for (const Mount& mount : saved) {
        if (!m_connections.isEmbeddedConnectionKey(mount.rcloneInfo.valueOr(QString()))
            || mount.status.value() != kMounted || !mount.id.hasValue())
            continue;
        points.insert(mount.mountPoint.valueOr(QString()));
        auto write = Mount::updateStatus(mount.id.value(), kUnmounted);
        co_await std::move(write);
        if (!self)
            co_return {};
    }
    QStringList sorted(points.cbegin(), points.cend());
    sorted.removeAll(QString());
    sorted.sort();
    QStringList left;
    QStringList gone;
    for (const QString& point : std::as_const(sorted)) {
        // Only a mount whose server is gone: another program's live mount there stays.
        if (!fusemounts::isOrphaned(point)) {
            if (!fusemounts::isMountPoint(point))
                gone.append(point);
            continue;
        }
        auto unmounting = fusemounts::unmount(point);
        const bool released = co_await std::move(unmounting);
        if (!self)
            co_return {};
        if (released) {
            appLogInfo(QStringLiteral("Unmounted ") + point + QStringLiteral(" after the embedded rclone ended"));
            gone.append(point);
        } else {
            left.append(point);
        }
    }
    scheduleRefresh();
    Q_EMIT embeddedMountsReleased(gone);
    co_return left;
}

QString MountController::fsOf(const Mount& mount)
{
    const QString path = mount.remotePath.valueOr(QString());
    return mount.remoteName.valueOr(QString()) + u':' + path;
}

OrderedJson MountController::mountOptionsOf(const Mount& mount)
{
    OrderedJson options = OrderedJson::object();
    options["VolumeName"] = orderedjson::str(mount.volumeName.valueOr(QString()));
    options["NetworkMode"] = mount.networkMode.valueOr(0) == 1;
    options["AllowOther"] = mount.allowOther.valueOr(0) == 1;
    return options;
}

OrderedJson MountController::vfsOptionsOf(const Mount& mount)
{
    OrderedJson options = OrderedJson::object();
    options["CacheMode"] = orderedjson::str(mount.vfsCacheMode.valueOr(QStringLiteral("off")));
    options["CacheMaxSize"] = wholeNumber(mount.vfsCacheMaxSize).value_or(-1);
    options["CacheMaxAge"] = wholeNumber(mount.vfsCacheMaxAge).value_or(kDefaultCacheMaxAge);
    options["DirCacheTime"] = wholeNumber(mount.vfsDirCacheTime).value_or(kDefaultDirCacheTime);
    options["ReadOnly"] = mount.readOnly.valueOr(0) == 1;
    return options;
}

QCoro::Task<bool> MountController::mountRemote(Mount mount, ViewHandle ref, std::shared_ptr<QString> failure)
{
    if (mount.remoteName.valueOr(QString()).isEmpty() || mount.mountPoint.valueOr(QString()).isEmpty()
        || mount.mountCmdType.valueOr(QString()).isEmpty())
        co_return false;
    QPointer<MountController> self(this);
    const bool embedded = selectedIsEmbedded();
    // The host's own rules, as the mount dialog follows them: WinFsp on a Windows host makes
    // the mount point itself.
    auto prepare = m_connections.isWindows()
                       ? mountform::checkWindowsMountPoint(mount.mountPoint.value())
                       : mountform::prepareMountPoint(embedded, mount.mountPoint.value(), m_listing, ref);
    const std::optional<QString> refusal = co_await std::move(prepare);
    if (!self)
        co_return false;
    bool mounted = false;
    QString reason;
    if (refusal) {
        reason = *refusal;
    } else {
        const auto refused = std::make_shared<QString>();
        auto sent = API::mount(fsOf(mount), mount.mountPoint.value(), mount.mountCmdType.value(), mountOptionsOf(mount),
                               vfsOptionsOf(mount), std::move(ref), refused);
        mounted = co_await std::move(sent);
        if (!self)
            co_return mounted;
        reason = refused->isEmpty() ? QStringLiteral("rclone did not mount it") : *refused;
    }
    if (mounted && embedded)
        m_embeddedMountPoints.insert(mount.mountPoint.value());
    if (!mounted) {
        appLogWarning(QStringLiteral("Not mounted on ") + mount.mountPoint.value() + QStringLiteral(": ") + reason);
        if (failure)
            *failure = reason;
    }
    auto record = recordMountOutcome(mount, mounted, mounted ? QString() : reason);
    co_await std::move(record);
    if (self)
        scheduleRefresh();
    co_return mounted;
}

QCoro::Task<void> MountController::recordMountOutcome(Mount mount, bool mounted, QString reason)
{
    QPointer<MountController> self(this);
    std::optional<qint64> id;
    if (mount.id.hasValue()) {
        id = mount.id.value();
    } else {
        auto find = Mount::findByMountConfig(mount.rcloneInfo.valueOr(QString()), mount.remoteName.valueOr(QString()),
                                             mount.remotePath.valueOr(QString()), mount.mountPoint.valueOr(QString()));
        const std::optional<Mount> saved = co_await std::move(find);
        if (!self)
            co_return;
        if (saved && saved->id.hasValue())
            id = saved->id.value();
    }
    if (!id)
        co_return;
    auto write = mounted ? Mount::updateStatus(*id, kMounted) : Mount::updateStatus(*id, QStringLiteral("error"), reason);
    co_await std::move(write);
}

QCoro::Task<void> MountController::autoMount(int stepMs, ViewHandle ref)
{
    if (!m_connections.selectedConnection()) {
        appLogWarning(QStringLiteral("Auto mount: No connection selected"));
        co_return;
    }
    QPointer<MountController> self(this);
    auto fetch = API::fetchActiveMounts();
    const QList<MountPoint> active = (co_await std::move(fetch)).value_or(QList<MountPoint>());
    // The core context may have ended meanwhile (the app quits during a restart): its
    // database and connections are gone with it.
    if (!self)
        co_return;
    auto load = Mount::getAll();
    const QList<Mount> saved = co_await std::move(load);
    bool tried = false;
    for (const Mount& mount : saved) {
        if (!self)
            co_return;
        // A mount saved for another rclone host is never mounted on this one.
        if (mount.autoMount.valueOr(0) != 1 || !belongsToSelected(mount))
            continue;
        // Mounted already (rclone kept running): nothing to do.
        if (std::any_of(active.cbegin(), active.cend(),
                        [this, &mount](const MountPoint& entry) { return matches(mount, entry, m_aliases); }))
            continue;
        if (stepMs > 0) {
            co_await QCoro::sleepFor(std::chrono::milliseconds(stepMs));
            if (!self)
                co_return;
        }
        tried = true;
        const auto failure = std::make_shared<QString>();
        auto mounting = mountRemote(mount, ref, failure);
        if (co_await std::move(mounting) || !self)
            continue;
        Q_EMIT autoMountFailed(mount.mountPoint.valueOr(QString()), *failure);
    }
    if (self && tried)
        Q_EMIT autoMounted();
}

QCoro::Task<bool> MountController::unmountWhileBusy(QString mountPoint, ViewHandle ref, std::shared_ptr<QString> failure)
{
    QPointer<MountController> self(this);
    // A file closed a moment ago can keep the folder busy for a little while.
    for (int attempt = 0;; ++attempt) {
        const auto refused = std::make_shared<QString>();
        auto sent = API::unmount(mountPoint, ref, refused);
        const bool unmounted = co_await std::move(sent);
        if (!self)
            co_return unmounted;
        if (unmounted) {
            // On this machine the kernel says whether the folder is unmounted, whatever rclone
            // answered: a mount rclone no longer knows of can still be held there.
            if (selectedHost().thisMachine) {
                auto lettingGo = kernelLetsGo(mountPoint);
                const bool released = co_await std::move(lettingGo);
                if (!self)
                    co_return released;
                if (!released) {
                    *failure = AppLocalizations::of().mountPointStillMounted(mountPoint);
                    co_return false;
                }
            }
            if (selectedIsEmbedded())
                m_embeddedMountPoints.remove(mountPoint);
            co_return true;
        }
        if (!refused->contains(QLatin1String("busy"), Qt::CaseInsensitive)) {
            *failure = *refused;
            co_return false;
        }
        if (attempt + 1 >= m_options.busyUnmountAttempts) {
            *failure = AppLocalizations::of().mountPointInUse(mountPoint);
            co_return false;
        }
        co_await QCoro::sleepFor(std::chrono::milliseconds(m_options.busyUnmountPauseMs));
        if (!self)
            co_return false;
    }
}

QCoro::Task<bool> MountController::kernelLetsGo(QString folder)
{
    QPointer<MountController> self(this);
    // The kernel may finish with the folder a moment after rclone has answered.
    for (int look = 1; fusemounts::isMountPoint(folder); ++look) {
        if (look >= m_options.busyUnmountAttempts)
            co_return false;
        co_await QCoro::sleepFor(std::chrono::milliseconds(m_options.busyUnmountPauseMs));
        if (!self)
            co_return false;
    }
    co_return true;
}

QCoro::Task<bool> MountController::unmountRemote(QString mountPoint, ViewHandle ref, std::shared_ptr<QString> failure)
{
    if (mountPoint.isEmpty())
        co_return false;
    QPointer<MountController> self(this);
    const auto refusal = std::make_shared<QString>();
    auto unmounting = unmountWhileBusy(mountPoint, std::move(ref), refusal);
    const bool unmounted = co_await std::move(unmounting);
    if (!self)
        co_return unmounted;
    if (!unmounted && failure)
        *failure = *refusal;
    scheduleRefresh();
    co_return unmounted;
}

hostplaces::Host MountController::selectedHost() const
{
    hostplaces::Host host;
    host.windows = m_connections.isWindows();
    host.thisMachine = ConnectionController::runsOnThisMachine(m_connections.selectedConnection());
    return host;
}

QCoro::Task<std::optional<QString>> MountController::unmountedMountPointOf(QStringList places,
                                                                         std::shared_ptr<QString> reason)
{
    QPointer<MountController> self(this);
    const hostplaces::Host host = selectedHost();
    auto load = Mount::getAll();
    const QList<Mount> saved = co_await std::move(load);
    if (!self)
        co_return std::nullopt;
    // The saved mounts on the host the places are on: on this machine, those of every
    // connection whose rclone runs here.
    QList<mountguard::SavedMountPoint> candidates;
    for (const Mount& mount : saved) {
        const QString point = mount.mountPoint.valueOr(QString());
        if (point.trimmed().isEmpty())
            continue;
        const QString key = mount.rcloneInfo.valueOr(QString());
        if (belongsToSelected(mount))
            candidates.append({point, mountguard::Owner::selected});
        else if (host.thisMachine && m_connections.isEmbeddedConnectionKey(key))
            candidates.append({point, mountguard::Owner::embedded});
        else if (host.thisMachine && m_connections.runsOnThisMachine(key))
            candidates.append({point, mountguard::Owner::other, m_connections.userConnectionWithKey(key)});
    }
    auto guard = mountguard::unmountedMountPointReached(std::move(places), std::move(candidates), host);
    const std::optional<mountguard::Refusal> refusal = co_await std::move(guard);
    if (!refusal)
        co_return std::nullopt;
    if (reason)
        *reason = refusal->reason;
    co_return refusal->mountPoint;
}

QCoro::Task<bool> MountController::unmountAllRemotes(ViewHandle ref, std::shared_ptr<QString> failure)
{
    QPointer<MountController> self(this);
    const bool here = selectedHost().thisMachine;
    // On this machine, the folders the selected rclone serves as far as is known beforehand:
    // what it lists, what this window mounted through it, and the connection's saved mount
    // points. Afterwards the kernel says which of them are still mounted.
    QSet<QString> known;
    if (here) {
        auto listing = API::fetchActiveMounts();
        const std::optional<QList<MountPoint>> before = co_await std::move(listing);
        if (!self)
            co_return false;
        auto load = Mount::getAll();
        const QList<Mount> saved = co_await std::move(load);
        if (!self)
            co_return false;
        for (const MountPoint& entry : before.value_or(QList<MountPoint>()))
            known.insert(entry.mountPoint);
        if (selectedIsEmbedded())
            known.unite(m_embeddedMountPoints);
        for (const Mount& mount : saved) {
            if (belongsToSelected(mount))
                known.insert(mount.mountPoint.valueOr(QString()));
        }
        known.remove(QString());
    }
    auto sent = API::unmountAllActiveMounts(ref);
    bool unmounted = co_await std::move(sent);
    if (!self)
        co_return unmounted;
    const bool embedded = selectedIsEmbedded();
    if (unmounted && embedded)
        m_embeddedMountPoints.clear();
    // rclone stops at the first folder it cannot unmount (one still in use): each folder it
    // still lists is unmounted on its own, as a single unmount is.
    auto fetch = API::fetchActiveMounts();
    const std::optional<QList<MountPoint>> left = co_await std::move(fetch);
    if (!self)
        co_return unmounted;
    QStringList reasons;
    QSet<QString> stillMounted;
    QStringList folders;
    for (const MountPoint& entry : left.value_or(QList<MountPoint>()))
        folders.append(entry.mountPoint);
    // A folder rclone no longer lists that the kernel still holds (rclone can lose track of a
    // mount made again at once where one was just unmounted) is not unmounted either.
    QStringList held(known.cbegin(), known.cend());
    held.sort();
    for (const QString& folder : std::as_const(held)) {
        if (!folders.contains(folder) && fusemounts::isMountPoint(folder))
            folders.append(folder);
    }
    for (const QString& folder : std::as_const(folders)) {
        const auto refusal = std::make_shared<QString>();
        auto unmounting = unmountWhileBusy(folder, ref, refusal);
        const bool gone = co_await std::move(unmounting);
        if (!self)
            co_return false;
        if (gone)
            continue;
        if (here) {
            auto lettingGo = kernelLetsGo(folder);
            const bool released = co_await std::move(lettingGo);
            if (!self)
                co_return false;
            if (released)
                continue;
        }
        stillMounted.insert(folder);
        if (here && !refusal->contains(folder))
            reasons.append(AppLocalizations::of().mountPointStillMounted(folder));
        else
            reasons.append(refusal->isEmpty() ? folder : *refusal);
    }
    if (left || !reasons.isEmpty()) {
        if (embedded)
            m_embeddedMountPoints = stillMounted;
        unmounted = reasons.isEmpty() && (left || unmounted);
        if (failure)
            *failure = reasons.join(u'\n');
    }
    scheduleRefresh();
    co_return unmounted;
}

void MountController::scheduleRefresh()
{
    // Each change schedules its own refresh.
    QTimer::singleShot(0, this, [this] {
        QTimer::singleShot(m_options.refreshDelayMs, this, [this] { Q_EMIT refreshDue(); });
    });
}
