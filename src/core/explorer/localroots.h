#pragma once

#include "rclone/fileitem.h"
#include "remotes/remoteitem.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

// The roots of the local-disk tab, built from the operating system of the rclone host: the
// drives of a Windows host (the drive of the user's profile opening at the profile folder
// on the embedded rclone), "/" of a macOS or Linux host, and on the embedded rclone the
// desktop cloud-sync folders. Every root is a RemoteItem of type "local", isLocal true.
namespace localroots {

// One desktop cloud-sync service with the folders found for it.
struct CloudFolderRoots {
    QString service;      // for the log ("Google Drive")
    QString label;        // used when a folder has no display name
    QString remoteType;   // "drive", "dropbox", "onedrive", "iclouddrive"
    QStringList paths;    // folders of the user's machine
    QStringList displayNames;
};

// What the roots are built from.
struct HostInfo {
    std::optional<QString> os;  // the selected connection's os; none without a connection
    bool embedded = false;      // the selected connection is the embedded rclone
    QString home;               // HOME of this application
    QString userProfile;        // UserProfile of this application
    QString loginName;          // the login name from the user database
    QStringList driveLetters;   // "C:", in drive-letter order (Windows hosts)
    QList<CloudFolderRoots> cloudFolders;
};

// The roots for that host; none when the host's system has no local tab (Android, iOS,
// anything unknown).
std::optional<QList<RemoteItem>> buildLocalRoots(const HostInfo& host);

// Windows drives followed by the cloud-sync folders (prepareLocalTabWindows).
QList<RemoteItem> windowsRoots(const HostInfo& host);
// Adds the cloud-sync folders (embedded rclone only); a folder replaces a root of the same
// name and path.
void addLocalCloudRootItems(QList<RemoteItem>& roots, const HostInfo& host);

// Where the drive list and the cloud-sync folders come from (the core context fills them in
// from the platform layers that find drives and cloud-sync folders). Without them: no
// drives, no cloud folders (this machine has no drives).
struct Sources {
    std::function<QCoro::Task<QStringList>(bool embedded)> drives;
    std::function<QList<CloudFolderRoots>()> cloudFolders;
    // The folder whose listing gains the cloud-sync folders found in it (none: no injection).
    std::function<QString()> profileFolder;

    // The desktop cloud-sync folders the source reports (none without a source).
    QList<CloudFolderRoots> localCloudFolders() const;
};

// After a listing of `folder`: when the folder is a local fs of the rclone host whose
// absolute path is the source's profile folder ("/" separated), appends one folder entry for
// every cloud-sync folder lying directly inside the profile whose name the list does not
// hold yet. Any other listing, and no profile folder, leave the list unchanged.
void injectLocalCloudFolders(QList<FileItem>& entries, const FileItem& folder, const Sources& sources);

// Gathers HostInfo for the selected connection (API::selectedConnection), this
// application's environment and `sources`, and builds the roots. The local
// tab's first build and its refresh after a mount both call this, so a refresh keeps the
// host's rule.
QCoro::Task<std::optional<QList<RemoteItem>>> localRootsForSelectedConnection(Sources sources);

} // namespace localroots
