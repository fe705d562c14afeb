#pragma once

#include "db/mount.h"
#include "rclone/viewhandle.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

#include <qcoro/qcorotask.h>

class FolderListing;

// The rules of the mount form that need no window: the defaults of a new mount, the mount
// point a target row gives and the target row a saved mount point gives, the free drive
// letters of a Windows host, the record the form builds and its saving, and the texts beside
// the advanced fields.
namespace mountform {

// The fixed defaults of a new mount (rclone's own values for these options are not shown).
inline const QString kDefaultCacheMode = QStringLiteral("writes");
inline const QString kDefaultCacheMaxSize = QStringLiteral("1073741824");
inline const QString kDefaultCacheMaxAge = QStringLiteral("3600000000000");
inline const QString kDefaultDirCacheTime = QStringLiteral("300000000000");
inline const QString kDefaultFilePerms = QStringLiteral("666");
inline const QString kDefaultDirPerms = QStringLiteral("777");
inline const QString kAutoDrive = QStringLiteral("Auto:");
inline const QString kNewMountName = QStringLiteral("NewMount");
inline const QString kLocalDrive = QStringLiteral("local drive");

// "Auto:" followed by "A:" to "Z:".
QStringList driveLetters();

// The parent folder a new mount on a macOS, Linux or other host starts with: a folder under
// this user's home when the host is this machine running Linux (a normal user cannot write
// "/mnt"), else "/mnt".
QString defaultUnixParent(bool embeddedConnection, bool linuxHost, const QString& home);

// A typed folder name reduced to a plain name: the last part after "/" or "\", with "." and
// ".." giving nothing.
QString plainFolderName(const QString& typed);

// The mount point on a Unix host: the parent and the plain folder name joined with one "/",
// with a leading "/".
QString unixMountPoint(const QString& parent, const QString& folderName);
// The folder mount point on a Windows host: the drive's letter, ":/", then the path (its
// outer "/" dropped) and the plain folder name joined with "/".
QString windowsFolderMountPoint(const QString& drive, const QString& path, const QString& folderName);

// The letter "Auto:" stands for: the highest free one, none when fewer than two are free.
std::optional<QString> autoDriveLetter(const QStringList& freeLetters);

// The free drive letters of a Windows host and what each taken letter is: "local drive", the
// remote of a saved mount using it, or that remote followed by " (mounted)" when the letter
// is also a disk of the host.
struct DriveListing {
    QStringList freeLetters;
    QMap<QString, QString> status;
};
// `saved`: the selected connection's saved mounts; `localDrives`: the host's disks ("C:").
DriveListing listDrives(const QList<Mount>& saved, const QStringList& localDrives);

// The target row a saved mount point gives.
struct TargetFields {
    bool folderMode = false;
    QString drive;       // Windows host: the chosen entry of the drive list
    QString path;        // Windows folder mode: the path on the drive; other hosts: the parent
    QString folderName;
};
// Windows host: `driveLetters` and `localDrives` are the drop-down's entries.
TargetFields windowsTargetFields(const QString& mountPoint, const QStringList& driveLetters,
                                 const QStringList& localDrives);
TargetFields unixTargetFields(const QString& mountPoint);

// The texts beside the cache fields: "1.00 GB", "512.00 MB"; "60.00" (minutes). Empty for an
// empty text; a text that is not a whole number counts as 0.
QString formatBytesToMegabytes(const QString& text);
QString formatNanosecondsToMinutes(const QString& text);

// What the form holds when it builds its record.
struct FormValues {
    QString connectionKey;
    QString remoteName;
    QString remotePath;
    QString mountType;
    QString volumeName;
    bool networkMode = false;
    bool allowOther = false;
    bool readOnly = false;
    QString cacheMode;
    QString cacheMaxSize;
    QString cacheMaxAge;
    QString dirCacheTime;
    QString filePerms;
    QString dirPerms;
    bool autoMount = false;
    bool windowsHost = false;
};
// A new record (no id, status "configured") for the mount point.
Mount createMountConfig(const FormValues& values, const QString& mountPoint);

// How a save ended: saved (or already saved), not saved because a saved mount of the same
// place has other options, or why not.
struct SaveOutcome {
    enum class Result { inserted, updated, alreadySaved, savedWithOtherOptions, failed };
    Result result = Result::failed;
    QString error;
    // savedWithOtherOptions: the saved mount of that place.
    std::optional<Mount> saved;
    bool ok() const { return result != Result::failed && result != Result::savedWithOtherOptions; }
};
// Whether two records mount alike: every column but the id, the status and the last error.
bool sameOptions(const Mount& a, const Mount& b);
// Edit mode (`existing` given): the record replaces the saved one under its id and keeps its
// status and last error. New mount: a saved mount with the same connection, remote, path and
// mount point counts as saved when its options are the same, and nothing is written; with
// other options nothing is written either and the outcome names it (the user decides whether
// replaceMountConfig replaces it). Otherwise the record is inserted.
QCoro::Task<SaveOutcome> saveMountConfig(Mount mount, std::optional<Mount> existing, bool editMode);
// Writes the record's options over the saved mount `saved`, keeping its id, status and last
// error.
QCoro::Task<SaveOutcome> replaceMountConfig(Mount mount, Mount saved);

// Whether a folder of the rclone host is empty or absent. For the embedded rclone the host is
// this machine and the disk is read; another host lists it through rclone, where a folder
// that cannot be listed counts as empty.
QCoro::Task<bool> isDirectoryEmpty(bool embeddedConnection, QString path, FolderListing* listing);

// What is at a mount point on the rclone host. For the embedded rclone the disk of this
// machine is read; another host is asked through rclone, where a folder that cannot be listed
// counts as empty (so does one whose `listing` was destroyed while rclone answered).
enum class MountPointState { missing, emptyFolder, notEmptyFolder, file };
QCoro::Task<MountPointState> mountPointState(bool embeddedConnection, QString path, FolderListing* listing);

// The checks every mount goes through before it is sent, whichever way the user asked for it:
// a file or a folder with anything in it is never mounted over, and a missing folder is made
// on the rclone host first. None when the mount point can take the mount; otherwise the
// reason, naming the folder, for the user.
QCoro::Task<std::optional<QString>> prepareMountPoint(bool embeddedConnection, QString path, FolderListing* listing,
                                                      ViewHandle ref);

// The same checks on a Windows host, where WinFsp makes the mount point itself: a drive
// letter ("X:") must be free there (no disk of the host, no mount of its rclone), a folder
// ("C:/mnt/x") must not exist yet. Nothing is made on the host. None when the mount point can
// take the mount; otherwise the reason, naming it, for the user. What cannot be examined
// (no answer, an rclone without disk usage) is left for rclone to judge.
QCoro::Task<std::optional<QString>> checkWindowsMountPoint(QString path);

// The folder that Open shows for a mount: its mount point, only when the rclone host is this
// machine (the embedded rclone) and the mount point is an existing folder; none otherwise.
// A file is never opened.
std::optional<QString> openableMountFolder(const QString& mountPoint, bool embeddedConnection);

// The title of a mount manager row: the remote ("Unknown" when absent), ":" and the path when
// there is one, " -> ", the mount point ("N/A" when absent).
QString rowTitle(const Mount& mount);

} // namespace mountform
