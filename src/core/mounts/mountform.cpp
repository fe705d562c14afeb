/*
 * Turns what a mount form holds into a mount point and a Mount record and back, writes that record
 * to the database, and checks the mount point on the rclone host before a mount is sent. The text
 * and record helpers are plain functions without shared state; the saving and checking functions
 * are coroutines that wait for the database or for rclone. The path builders and the target field
 * functions are near inverses, so a change to the shape of a mount point must be made on both
 * sides. Checks on Unix hosts pass through mountPointState, which prepareMountPoint may run twice,
 * while Windows hosts have their own check that creates nothing. Database errors thrown while
 * saving end up in the outcome's error text instead of leaving the coroutine.
 */
#include "mounts/mountform.h"

#include "jobs/jobgrouptype.h"
#include "l10n/applocalizations.h"
#include "mounts/hostplaces.h"
#include "mounts/mountpoint.h"
#include "rclone/api.h"
#include "rclone/folderlisting.h"
#include "util/applog.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QRegularExpression>

#include <algorithm>

#include <exception>

namespace mountform {

namespace {

constexpr double kBytesPerMegabyte = 1048576.0;
constexpr double kNanosecondsPerMinute = 60000000000.0;

// Text that does not parse as a whole gives 0, so "1.5", "1G" and a number too large for 64 bits
// all count as 0.
qint64 wholeNumberOrZero(const QString& text)
{
    bool ok = false;
    const qint64 value = text.trimmed().toLongLong(&ok);
    return ok ? value : 0;
}

QString withoutOuterSlashes(QString path)
{
    while (path.startsWith(u'/'))
        path.remove(0, 1);
    while (path.endsWith(u'/'))
        path.chop(1);
    return path;
}

} // namespace

// The automatic entry must stay first: listDrives drops it by position to get the bare letters.
QStringList driveLetters()
{
    QStringList letters{kAutoDrive};
    for (char16_t letter = u'A'; letter <= u'Z'; ++letter)
        letters.append(QString(QChar(letter)) + u':');
    return letters;
}

// A trailing "/" on the home folder does no harm, as cleanPath folds the doubled slash: "/home/u/"
// gives "/home/u/mnt". An unknown home falls back to the common folder.
QString defaultUnixParent(bool embeddedConnection, bool linuxHost, const QString& home)
{
    if (embeddedConnection && linuxHost && !home.isEmpty())
        return QDir::cleanPath(home + QStringLiteral("/mnt"));
    return QStringLiteral("/mnt");
}

// Backslashes become "/" first so that one search finds the last part. For example, "docs\2024/"
// becomes "docs/2024/", loses its trailing slash and gives "2024". The result never holds a
// separator, so a typed name cannot add levels to the path or climb out of the parent.
QString plainFolderName(const QString& typed)
{
    QString name = typed.trimmed();
    name.replace(u'\\', u'/');
    while (name.endsWith(u'/'))
        name.chop(1);
    // Without a slash lastIndexOf gives -1, so the cut starts at 0 and keeps the whole name. The
    // second trim removes spaces that stood next to the slash.
    name = name.mid(name.lastIndexOf(u'/') + 1).trimmed();
    if (name == QLatin1String(".") || name == QLatin1String(".."))
        return {};
    return name;
}

// An empty name leaves the parent as it is. Parent "/mnt/" with name "a/b" gives "/mnt/b"; an
// empty parent with name "x" gives "x" and then "/x"; with both empty the result is "/".
QString unixMountPoint(const QString& parent, const QString& folderName)
{
    QString joined = parent.trimmed();
    const QString name = plainFolderName(folderName);
    if (!name.isEmpty())
        joined = joined.isEmpty() || joined.endsWith(u'/') ? QString(joined + name) : QString(joined + u'/' + name);
    if (!joined.startsWith(u'/'))
        joined.prepend(u'/');
    return joined;
}

// Just the first character of the drive is used, so "C:" and "C:/" work alike. Drive "C:", path
// "\data\x\" and name "m" give "C:/data/x/m"; with path and name empty the result is the drive's
// root, "C:/".
QString windowsFolderMountPoint(const QString& drive, const QString& path, const QString& folderName)
{
    QStringList parts;
    const QString inner = withoutOuterSlashes(QString(path).replace(u'\\', u'/'));
    if (!inner.isEmpty())
        parts.append(inner);
    const QString name = plainFolderName(folderName);
    if (!name.isEmpty())
        parts.append(name);
    return drive.left(1) + QStringLiteral(":/") + parts.join(u'/');
}

std::optional<QString> autoDriveLetter(const QStringList& freeLetters)
{
    // One free letter is not enough: it is kept for the system.
    if (freeLetters.size() < 2)
        return std::nullopt;
    // The last entry is the highest letter because listDrives keeps the list in ascending order; a
    // caller with its own list must keep that order too.
    return freeLetters.last();
}

DriveListing listDrives(const QList<Mount>& saved, const QStringList& localDrives)
{
    DriveListing listing;
    listing.freeLetters = driveLetters().mid(1);
    // Saved mounts go first because the loop over the host's disks looks up the remote recorded
    // here. With a saved mount of "gdrive" on "Z:" and disks "C:" and "Z:", the status ends as
    // "local drive" for "C:" and "gdrive (mounted)" for "Z:".
    for (const Mount& mount : saved) {
        const QString point = mount.mountPoint.valueOr(QString());
        // Folder mount points such as "C:/mnt/x" take no letter, so they are passed over.
        if (!point.endsWith(u':'))
            continue;
        listing.freeLetters.removeAll(point);
        listing.status.insert(point, mount.remoteName.valueOr(QString()));
    }
    for (const QString& drive : localDrives) {
        listing.freeLetters.removeAll(drive);
        const QString remote = listing.status.value(drive);
        listing.status.insert(drive, remote.isEmpty() ? kLocalDrive : QString(remote + QStringLiteral(" (mounted)")));
    }
    return listing;
}

// Splits a saved mount point back into the fields it was built from. "D:/data/x/m" gives folder
// mode, drive "D:/", path "data/x" and folder name "m"; "D:/m" gives an empty path. Text that is
// neither a drive nor long enough for a folder, such as "D:/", falls back to the automatic drive.
TargetFields windowsTargetFields(const QString& mountPoint, const QStringList& driveLetters,
                                 const QStringList& localDrives)
{
    TargetFields fields;
    const bool driveMode = mountPoint == kAutoDrive || (mountPoint.size() == 2 && mountPoint.at(1) == u':');
    // A folder needs a letter, ":", a separator and at least one character.
    if (driveMode || mountPoint.size() < 4) {
        fields.drive = driveMode && driveLetters.contains(mountPoint) ? mountPoint : kAutoDrive;
        return fields;
    }
    fields.folderMode = true;
    const QString driveText = mountPoint.left(1) + QStringLiteral(":/");
    // Disks are matched in the form "D:/" here, with the slash, unlike the bare "D:" of
    // listDrives. With no disks listed the saved letter is kept; when the list lacks it, the first
    // disk is chosen instead.
    if (localDrives.contains(driveText) || localDrives.isEmpty())
        fields.drive = driveText;
    else
        fields.drive = localDrives.first();
    const QString rest = withoutOuterSlashes(mountPoint.mid(3).replace(u'\\', u'/'));
    const qsizetype slash = rest.lastIndexOf(u'/');
    fields.path = slash < 0 ? QString() : rest.left(slash);
    fields.folderName = rest.mid(slash + 1);
    return fields;
}

// "/mnt/x/" gives parent "/mnt" and name "x", and "/x" gives parent "/". A relative "x" also gets
// "/" as its parent, which matches the leading slash unixMountPoint adds. An empty mount point or
// "/" leaves the fields empty.
TargetFields unixTargetFields(const QString& mountPoint)
{
    TargetFields fields;
    QString point = mountPoint;
    while (point.size() > 1 && point.endsWith(u'/'))
        point.chop(1);
    if (point.isEmpty() || point == QLatin1String("/"))
        return fields;
    const qsizetype slash = point.lastIndexOf(u'/');
    fields.folderName = point.mid(slash + 1);
    fields.path = slash <= 0 ? QStringLiteral("/") : point.left(slash);
    return fields;
}

// The unit is binary and changes at 1024 MB: "1073741824" is 1024 MB and is shown as "1.00 GB",
// while "536870912" stays "512.00 MB".
QString formatBytesToMegabytes(const QString& text)
{
    if (text.isEmpty())
        return {};
    const double megabytes = double(wholeNumberOrZero(text)) / kBytesPerMegabyte;
    if (megabytes >= 1024.0)
        return QString::number(megabytes / 1024.0, 'f', 2) + QStringLiteral(" GB");
    return QString::number(megabytes, 'f', 2) + QStringLiteral(" MB");
}

// "300000000000" divided by 60000000000 gives "5.00".
QString formatNanosecondsToMinutes(const QString& text)
{
    if (text.isEmpty())
        return {};
    return QString::number(double(wholeNumberOrZero(text)) / kNanosecondsPerMinute, 'f', 2);
}

// The flags are stored as the integers 0 and 1. The id is left without a value, since
// saveMountConfig and replaceMountConfig set it when they write over a saved row.
Mount createMountConfig(const FormValues& values, const QString& mountPoint)
{
    Mount mount;
    mount.rcloneInfo = values.connectionKey;
    mount.remoteName = values.remoteName;
    mount.remotePath = values.remotePath;
    mount.mountPoint = mountPoint;
    mount.mountCmdType = values.mountType;
    mount.volumeName = values.volumeName;
    mount.networkMode = qint64(values.networkMode ? 1 : 0);
    mount.allowOther = qint64(values.allowOther ? 1 : 0);
    // This follows from the host, not from a choice in the form: 0 on Windows, 1 elsewhere. The
    // file and folder permissions below are likewise blanked on Windows, whatever the form holds.
    mount.allowNonEmpty = qint64(values.windowsHost ? 0 : 1);
    mount.vfsCacheMode = values.cacheMode;
    mount.vfsCacheMaxSize = values.cacheMaxSize;
    mount.vfsCacheMaxAge = values.cacheMaxAge;
    mount.vfsDirCacheTime = values.dirCacheTime;
    mount.readOnly = qint64(values.readOnly ? 1 : 0);
    mount.vfsFilePerms = values.windowsHost ? QString() : values.filePerms;
    mount.vfsDirPerms = values.windowsHost ? QString() : values.dirPerms;
    mount.autoMount = qint64(values.autoMount ? 1 : 0);
    mount.status = QStringLiteral("configured");
    mount.lastError = QString();
    return mount;
}

namespace {

// The columns that say how a mount is made, an empty text counted as no value.
QVariantMap mountOptions(const Mount& mount)
{
    QVariantMap options;
    // Going through visit means that a column added to it takes part in the comparison without a
    // change here.
    Mount::visit(mount, [&options](const char* name, const auto& field) {
        const QString column = QString::fromLatin1(name);
        if (column == QLatin1String("id") || column == QLatin1String("status") || column == QLatin1String("lastError"))
            return;
        QVariant value = field.toVariant();
        // A column without a value and one holding an empty text must compare equal, or a freshly
        // built record, which holds empty texts, would seem to differ from a saved one that has
        // nulls there.
        if (value.typeId() == QMetaType::QString && value.toString().isEmpty())
            value = QVariant();
        options.insert(column, value);
    });
    return options;
}

} // namespace

bool sameOptions(const Mount& a, const Mount& b)
{
    return mountOptions(a) == mountOptions(b);
}

// Meant for after saveMountConfig has reported a mount with other options. Unlike edit mode there,
// which writes back the status and error of the copy it was given, this leaves both fields unset.
QCoro::Task<SaveOutcome> replaceMountConfig(Mount mount, Mount saved)
{
    SaveOutcome outcome;
    try {
        // The status and last error are rclone's news about the saved mount: they stay as
        // they are stored now.
        mount.id = saved.id.value();
        mount.status.unset();
        mount.lastError.unset();
        auto update = Mount::update(mount);
        co_await std::move(update);
        outcome.result = SaveOutcome::Result::updated;
    } catch (const std::exception& error) {
        outcome.result = SaveOutcome::Result::failed;
        outcome.error = QString::fromUtf8(error.what());
    }
    co_return outcome;
}

QCoro::Task<SaveOutcome> saveMountConfig(Mount mount, std::optional<Mount> existing, bool editMode)
{
    SaveOutcome outcome;
    try {
        if (editMode) {
            // Without an id there is no row to update. The outcome still has its initial failed
            // result here, so setting the error text is enough.
            if (!existing || !existing->id.hasValue()) {
                outcome.error = QStringLiteral("Cannot update mount with null ID.");
                co_return outcome;
            }
            mount.id = existing->id.value();
            mount.status = existing->status.valueOr(QStringLiteral("configured"));
            mount.lastError = existing->lastError.valueOr(QString());
            auto update = Mount::update(mount);
            co_await std::move(update);
            outcome.result = SaveOutcome::Result::updated;
            co_return outcome;
        }
        // Absent columns are looked up as empty texts. The search covers the place alone and not
        // the options, which sameOptions compares afterwards.
        auto find = Mount::findByMountConfig(mount.rcloneInfo.valueOr(QString()), mount.remoteName.valueOr(QString()),
                                             mount.remotePath.valueOr(QString()), mount.mountPoint.valueOr(QString()));
        const std::optional<Mount> saved = co_await std::move(find);
        if (saved) {
            outcome.result = sameOptions(*saved, mount) ? SaveOutcome::Result::alreadySaved
                                                        : SaveOutcome::Result::savedWithOtherOptions;
            // The saved mount is handed back in both cases, also when its options are the same.
            outcome.saved = saved;
            co_return outcome;
        }
        auto insert = Mount::insert(mount);
        // An insert that answers -1 returns the initial outcome: failed, with an empty error text,
        // so a caller cannot count on a text for each failure.
        if (co_await std::move(insert) == -1)
            co_return outcome;
        outcome.result = SaveOutcome::Result::inserted;
    } catch (const std::exception& error) {
        outcome.result = SaveOutcome::Result::failed;
        outcome.error = QString::fromUtf8(error.what());
    }
    co_return outcome;
}

// The path is taken by value so that the coroutine owns it across its waits. The listing is a raw
// pointer that must be valid at the call; a null one is allowed, and then a folder found on
// another host counts as empty.
QCoro::Task<MountPointState> mountPointState(bool embeddedConnection, QString path, FolderListing* listing)
{
    if (embeddedConnection) {
        const QFileInfo info(path);
        if (!info.exists())
            co_return MountPointState::missing;
        if (!info.isDir())
            co_return MountPointState::file;
        // Hidden and system entries count as content, so a folder holding just a dot file is not
        // empty.
        co_return QDir(path).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System)
            ? MountPointState::emptyFolder
            : MountPointState::notEmptyFolder;
    }
    // rclone is asked with "/" as the root and a path relative to it, so "/mnt/x" is sent as
    // "mnt/x".
    QString relative = path;
    while (relative.startsWith(u'/'))
        relative.remove(0, 1);
    // The listing's owner (the core context) may end while rclone answers.
    const std::weak_ptr<const void> listingAlive = listing ? listing->lifetime() : std::weak_ptr<const void>();
    auto check = folderlisting::checkFolderExists(QStringLiteral("/"), relative);
    const std::optional<FileItem> folder = co_await std::move(check);
    if (!folder)
        co_return MountPointState::missing;
    if (!folder->isDir)
        co_return MountPointState::file;
    if (!listing)
        co_return MountPointState::emptyFolder;
    if (listingAlive.expired()) {
        appLogDebug(QStringLiteral("Mount folder could not be listed (the listing ended), counted as empty"));
        co_return MountPointState::emptyFolder;
    }
    FileItem item;
    item.isDir = true;
    item.setRemote(QStringLiteral("/"));
    item.setPath(relative);
    ListingOptions options;
    options.maxRetries = 1;
    try {
        auto list = listing->fetchChildFileItems(item, false, options);
        const QList<FileItem> entries = co_await std::move(list);
        // Emptiness is judged by this one listing of the direct children.
        co_return entries.isEmpty() ? MountPointState::emptyFolder : MountPointState::notEmptyFolder;
    } catch (const std::exception& error) {
        appLogDebug(QStringLiteral("Mount folder could not be listed, counted as empty: ") + QString::fromUtf8(error.what()));
        co_return MountPointState::emptyFolder;
    }
}

// A file gives false, like a folder with content.
QCoro::Task<bool> isDirectoryEmpty(bool embeddedConnection, QString path, FolderListing* listing)
{
    auto check = mountPointState(embeddedConnection, std::move(path), listing);
    const MountPointState state = co_await std::move(check);
    co_return state == MountPointState::missing || state == MountPointState::emptyFolder;
}

QCoro::Task<std::optional<QString>> prepareMountPoint(bool embeddedConnection, QString path, FolderListing* listing,
                                                      ViewHandle ref)
{
    const AppLocalizations& l10n = AppLocalizations::of();
    const std::weak_ptr<const void> listingAlive = listing ? listing->lifetime() : std::weak_ptr<const void>();
    auto check = mountPointState(embeddedConnection, path, listing);
    MountPointState state = co_await std::move(check);
    if (state == MountPointState::missing) {
        // Made on the rclone host; a failure is reported by the request itself.
        auto create = API::createDirectoryJob(QStringLiteral("/"), path, JobGroupType::newFolder, std::move(ref));
        co_await std::move(create);
        // The listing may have ended while the folder was being made. It must be dropped before
        // the second check, which calls lifetime() on a pointer that is not null. For a listing
        // that was null from the start the weak pointer is expired too, so nothing changes.
        if (listingAlive.expired())
            listing = nullptr;
        // The second look decides, not the answer to the create request. A folder that is still
        // missing is reported as one that cannot be created, and one that holds something by now
        // is refused.
        auto again = mountPointState(embeddedConnection, path, listing);
        state = co_await std::move(again);
    }
    switch (state) {
    case MountPointState::emptyFolder:
        co_return std::nullopt;
    case MountPointState::missing:
        co_return l10n.mountPointCannotBeCreated(path);
    case MountPointState::file:
        co_return l10n.mountPointIsAFile(path);
    case MountPointState::notEmptyFolder:
        break;
    }
    co_return l10n.mountPointNotEmpty(path);
}

QCoro::Task<std::optional<QString>> checkWindowsMountPoint(QString path)
{
    const AppLocalizations& l10n = AppLocalizations::of();
    // Accepts "x:", "X:\" and "X:/", but not the automatic entry, which matches neither pattern
    // here and so passes without a question to rclone.
    static const QRegularExpression driveOnly(QStringLiteral("^([A-Za-z]):[\\\\/]?$"));
    const QRegularExpressionMatch drive = driveOnly.match(path);
    if (drive.hasMatch()) {
        const QString letter = drive.captured(1).toUpper() + u':';
        const hostplaces::Host windows{.windows = true};
        auto fetch = API::fetchActiveMounts();
        const std::optional<QList<MountPoint>> active = co_await std::move(fetch);
        // Both sides are brought to the comparable form for a Windows host before they are
        // compared. When the mount list could not be fetched, the letter does not count as mounted
        // and the disk usage question below still runs.
        const bool mounted = active && std::any_of(active->cbegin(), active->cend(), [&](const MountPoint& entry) {
                                 return hostplaces::comparable(entry.mountPoint, windows)
                                        == hostplaces::comparable(letter, windows);
                             });
        if (mounted)
            co_return l10n.driveLetterInUse(letter);
        auto usage = API::fetchDiskUsage(letter);
        const API::DiskUsageResult disk = co_await std::move(usage);
        // A usage answer means that a disk is there under this letter. No answer lets the letter
        // pass.
        if (disk.usage)
            co_return l10n.driveLetterInUse(letter);
        co_return std::nullopt;
    }
    // "C:\mnt\x" is split into "C" and "mnt\x", and rclone is then asked for "mnt/x" under "C:/".
    static const QRegularExpression driveFolder(QStringLiteral("^([A-Za-z]):[\\\\/]+(.+)$"));
    const QRegularExpressionMatch folder = driveFolder.match(path);
    if (!folder.hasMatch())
        co_return std::nullopt;
    // Asked from the drive's root, the one form of a Windows folder rclone takes as its fs.
    QString inner = folder.captured(2);
    inner.replace(u'\\', u'/');
    auto stat = API::statItem(folder.captured(1) + QStringLiteral(":/"), inner, OrderedJson::object());
    const HttpResponse r = co_await std::move(stat);
    // rclone answers 200 with a null item when nothing is at the path, so the status code alone
    // proves nothing. An object stands for a file as well as a folder, and either one refuses the
    // mount.
    if (r.responded && r.statusCode == 200
        && QJsonDocument::fromJson(r.body).object().value(QStringLiteral("item")).isObject())
        co_return l10n.mountPointExistsOnWindows(path);
    co_return std::nullopt;
}

std::optional<QString> openableMountFolder(const QString& mountPoint, bool embeddedConnection)
{
    if (!embeddedConnection || mountPoint.isEmpty())
        return std::nullopt;
    const QFileInfo info(mountPoint);
    // Qt would resolve a relative path against this process's working folder, which need not be
    // where the mount lies, so relative mount points are refused.
    if (!info.isAbsolute() || !info.isDir())
        return std::nullopt;
    return info.absoluteFilePath();
}

QString rowTitle(const Mount& mount)
{
    // Remote "gdrive" with path "docs" on "/mnt/docs" gives "gdrive:docs -> /mnt/docs". The
    // fallback covers an absent remote name, not an empty one, while an empty mount point is
    // treated like an absent one.
    QString title = mount.remoteName.hasValue() ? mount.remoteName.value() : QStringLiteral("Unknown");
    const QString path = mount.remotePath.valueOr(QString());
    if (!path.isEmpty())
        title += u':' + path;
    title += QStringLiteral(" -> ");
    const QString point = mount.mountPoint.valueOr(QString());
    title += point.isEmpty() ? QStringLiteral("N/A") : point;
    return title;
}

} // namespace mountform
