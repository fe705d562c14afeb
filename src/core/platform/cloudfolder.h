#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// The desktop cloud-sync services whose folders are looked for on this machine.
enum class CloudFolderType { googleDrive, dropbox, oneDrive, iCloud };

// What was found for one service: the existing folders (shortest first) with one display
// name each.
class CloudFolder {
public:
    CloudFolderType type = CloudFolderType::googleDrive;
    QStringList displayName;
    QStringList path;

    // "Google Drive", "Dropbox", "OneDrive", "iCloud".
    static QString label(CloudFolderType type);
    // rclone's backend type of the service: "drive", "dropbox", "onedrive", "iclouddrive".
    static QString cloudFolderTypeRemoteType(CloudFolderType type);
    // "CloudFolderType.googleDrive".
    static QString typeName(CloudFolderType type);
    QString toString() const;

    // This machine's profile folder: the user's home folder, with "/" separators.
    static QString profileFolder();
    // One entry per type, in the enumeration's order, found in `profile`: folders directly in
    // it whose names start with "Dropbox" or "OneDrive" (case counts), and its "iCloudDrive"
    // folder. The Google Drive letter "G:" is a drive, which this machine has not.
    static QList<CloudFolder> getLocalCloudFolders(const QString& profile);
};
