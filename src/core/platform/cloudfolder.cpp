/*
 * Looks in a profile folder for the local folders of cloud-sync services and describes each
 * service with its paths and display names. candidates proposes paths per type;
 * getLocalCloudFolders keeps those that are existing folders, sorts them and names them. The label
 * and type-name functions are plain lookups by enumeration value.
 */
#include "platform/cloudfolder.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace {

// This order is the order of the returned list; a new type must be added here to be searched for.
constexpr CloudFolderType kTypes[] = {CloudFolderType::googleDrive, CloudFolderType::dropbox, CloudFolderType::oneDrive,
                                      CloudFolderType::iCloud};

QStringList prefixedFolders(const QString& profile, const QString& prefix)
{
    // Without this check an empty profile would make QDir list the current working folder.
    if (profile.isEmpty() || !QFileInfo(profile).isDir())
        return {};
    QStringList found;
    const QFileInfoList entries = QDir(profile).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
    for (const QFileInfo& entry : entries) {
        // A prefix match finds further accounts too: "OneDrive" and "OneDrive - Work" both count
        // for "OneDrive".
        if (entry.fileName().startsWith(prefix, Qt::CaseSensitive))
            found.append(QDir::toNativeSeparators(entry.filePath()));
    }
    return found;
}

QStringList candidates(CloudFolderType type, const QString& profile)
{
    switch (type) {
    case CloudFolderType::googleDrive:
        return {};  // a drive letter; this machine has none
    case CloudFolderType::dropbox:
        return prefixedFolders(profile, QStringLiteral("Dropbox"));
    case CloudFolderType::oneDrive:
        return prefixedFolders(profile, QStringLiteral("OneDrive"));
    case CloudFolderType::iCloud:
        // Only proposed here; the caller checks that the folder exists.
        return profile.isEmpty() ? QStringList()
                                 : QStringList{QDir::toNativeSeparators(profile + QStringLiteral("/iCloudDrive"))};
    }
    return {};
}

} // namespace

QString CloudFolder::label(CloudFolderType type)
{
    switch (type) {
    case CloudFolderType::googleDrive: return QStringLiteral("Google Drive");
    case CloudFolderType::dropbox: return QStringLiteral("Dropbox");
    case CloudFolderType::oneDrive: return QStringLiteral("OneDrive");
    case CloudFolderType::iCloud: return QStringLiteral("iCloud");
    }
    return {};
}

QString CloudFolder::cloudFolderTypeRemoteType(CloudFolderType type)
{
    switch (type) {
    case CloudFolderType::googleDrive: return QStringLiteral("drive");
    case CloudFolderType::dropbox: return QStringLiteral("dropbox");
    case CloudFolderType::oneDrive: return QStringLiteral("onedrive");
    case CloudFolderType::iCloud: return QStringLiteral("iclouddrive");
    }
    return {};
}

QString CloudFolder::typeName(CloudFolderType type)
{
    switch (type) {
    case CloudFolderType::googleDrive: return QStringLiteral("CloudFolderType.googleDrive");
    case CloudFolderType::dropbox: return QStringLiteral("CloudFolderType.dropbox");
    case CloudFolderType::oneDrive: return QStringLiteral("CloudFolderType.oneDrive");
    case CloudFolderType::iCloud: return QStringLiteral("CloudFolderType.iCloud");
    }
    return {};
}

QString CloudFolder::toString() const
{
    return QStringLiteral("CloudFolder(type: ") + typeName(type) + QStringLiteral(", displayName: [")
           + displayName.join(QStringLiteral(", ")) + QStringLiteral("], path: [") + path.join(QStringLiteral(", "))
           + QStringLiteral("])");
}

QString CloudFolder::profileFolder()
{
    return QDir::homePath();
}

QList<CloudFolder> CloudFolder::getLocalCloudFolders(const QString& profile)
{
    QList<CloudFolder> folders;
    for (CloudFolderType type : kTypes) {
        CloudFolder folder;
        folder.type = type;
        for (const QString& candidate : candidates(type, profile)) {
            if (!candidate.isEmpty() && QFileInfo(candidate).isDir())
                folder.path.append(candidate);
        }
        // Shortest first puts the plain "Dropbox" ahead of "Dropbox (Old)"; equal lengths keep the
        // listing order.
        std::stable_sort(folder.path.begin(), folder.path.end(),
                         [](const QString& a, const QString& b) { return a.size() < b.size(); });
        // Runs after the sort, since displayName and path are paired by index. A lone folder gets
        // the service's label; two OneDrive folders show their own names, such as "OneDrive -
        // Work", to tell them apart.
        for (const QString& path : std::as_const(folder.path)) {
            if (folder.path.size() == 1)
                folder.displayName.append(label(type));
            else if (type == CloudFolderType::iCloud)
                folder.displayName.append(QStringLiteral("iCloud Drive"));
            else
                folder.displayName.append(QFileInfo(path).fileName());
        }
        // Appended even when nothing was found, as for Google Drive, whose lists stay empty.
        folders.append(std::move(folder));
    }
    return folders;
}
