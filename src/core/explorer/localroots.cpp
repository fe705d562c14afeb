/*
 * Builds the starting entries of a local-disk tab from a description of the rclone host, and adds
 * cloud folders to a listing of the profile folder. localRootsForSelectedConnection fills a
 * HostInfo and hands it to buildLocalRoots, which branches on the operating system. The Windows
 * and macOS branches call addLocalCloudRootItems on a list that already holds the disks, because a
 * cloud folder can replace one of them. injectLocalCloudFolders stands apart from that path and
 * shares only Sources with it. No state is kept between calls.
 */
#include "explorer/localroots.h"

#include "rclone/api.h"
#include "util/applog.h"
#include "util/remotepath.h"

#include <QJsonObject>

#include <algorithm>

#include <pwd.h>
#include <unistd.h>

namespace localroots {

namespace {

// The name is the fs to browse, such as "C:/" or "/", and the path is the folder inside it to open
// at; an empty path means the top of that fs.
RemoteItem localRoot(const QString& name, const QString& path)
{
    RemoteItem::Extras extras;
    extras.isLocal = true;
    extras.path = path;
    return RemoteItem(name, QStringLiteral("local"), std::move(extras));
}

QString boolText(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

// A POSIX home folder as a path inside "/": no leading or trailing "/".
QString insideRoot(const QString& folder)
{
    return remotepath::removeTrailingSlash(remotepath::removeLeadingSlash(folder));
}

// getpwuid returns storage that a later call may overwrite, so the name is copied into a QString
// at once. A user without a database entry gives an empty text, and buildLocalRoots then leaves
// the macOS path empty.
QString loginName()
{
    if (const passwd* entry = getpwuid(getuid()); entry && entry->pw_name)
        return QString::fromLocal8Bit(entry->pw_name);
    return {};
}

} // namespace

void addLocalCloudRootItems(QList<RemoteItem>& roots, const HostInfo& host)
{
    // The cloud folder paths belong to the user's machine, so they are of use only to the rclone
    // embedded here.
    if (!host.embedded) {
        appLogDebug(QStringLiteral("Skipping local cloud folders for non-embedded rclone."));
        return;
    }
    appLogDebug(QStringLiteral("Adding local cloud folders..."));
    for (const CloudFolderRoots& service : host.cloudFolders) {
        if (service.paths.isEmpty()) {
            appLogDebug(QStringLiteral("No valid paths found for ") + service.service + QStringLiteral(". Skipping."));
            continue;
        }
        appLogDebug(QStringLiteral("Found local cloud folder: ") + service.service + QStringLiteral(", paths: ")
                    + service.paths.join(QStringLiteral(", ")) + QStringLiteral(", displayNames: ")
                    + service.displayNames.join(QStringLiteral(", ")));
        for (qsizetype i = 0; i < service.paths.size(); ++i) {
            if (service.paths.at(i).isEmpty())
                continue;
            const QString path = QString(service.paths.at(i)).replace(u'\\', u'/');
            // A drive path splits after its third character: "C:\Users\me\Dropbox" gives the fs
            // "C:/" and the rest "Users/me/Dropbox".
            const QString fs = path.left(3);
            const QString rest = path.mid(3);
            // Removing an equal root before the append keeps a name and path pair from showing
            // twice. A cloud folder at "D:/" has an empty rest, so it takes the place of a plain
            // D: drive; a folder reported by two services ends up with the later one.
            roots.removeIf([&](const RemoteItem& root) { return root.remoteName == fs && root.path == rest; });
            // displayNames runs parallel to paths but may be shorter or hold blanks; the label
            // covers both cases.
            const QString display = i < service.displayNames.size() && !service.displayNames.at(i).isEmpty()
                ? service.displayNames.at(i)
                : service.label;
            RemoteItem::Extras extras;
            extras.isLocal = true;
            extras.path = rest;
            extras.displayName = display;
            // The root's type is "local", the same as a drive's, so these options are what marks
            // it as a cloud folder and names its service type.
            extras.options = QJsonObject{{QStringLiteral("_isLocalCloudFolder"), true},
                                         {QStringLiteral("_localCloudRemoteType"), service.remoteType}};
            appLogDebug(QStringLiteral("Adding local cloud folder: ") + display + QStringLiteral(", path: ") + rest);
            roots.append(RemoteItem(fs, QStringLiteral("local"), std::move(extras)));
        }
    }
}

QList<RemoteItem> windowsRoots(const HostInfo& host)
{
    QString homeDrive;
    QString homePath;
    if (host.embedded && !host.userProfile.isEmpty()) {
        // A profile of "C:\Users\me" gives the drive "C:" and the path "Users/me"; the third
        // character, the separator, is skipped. For a non-embedded rclone both stay empty and each
        // drive opens at its top.
        homeDrive = host.userProfile.left(1) + u':';
        homePath = host.userProfile.mid(3).replace(u'\\', u'/');
        appLogDebug(QStringLiteral("userHomeDrive: ") + homeDrive);
        appLogDebug(QStringLiteral("userHomePath: ") + homePath);
    }
    QList<RemoteItem> roots;
    appLogDebug(QStringLiteral("Found ") + QString::number(host.driveLetters.size()) + QStringLiteral(" local drives."));
    for (const QString& letter : host.driveLetters) {
        const bool home = !homeDrive.isEmpty() && letter.compare(homeDrive, Qt::CaseInsensitive) == 0;
        RemoteItem root = localRoot(letter + u'/', home ? homePath : QString());
        appLogDebug(QStringLiteral("Adding local disk: ") + root.toString());
        roots.append(std::move(root));
    }
    addLocalCloudRootItems(roots, host);
    return roots;
}

std::optional<QList<RemoteItem>> buildLocalRoots(const HostInfo& host)
{
    // localRootsForSelectedConnection applies the same default. The two must agree, or the drive
    // letters would not be gathered for the branch taken here.
    const QString os = host.os.value_or(QStringLiteral("windows"));
    if (os == QLatin1String("windows"))
        return windowsRoots(host);
    if (os == QLatin1String("linux")) {
        const QString path = host.embedded ? insideRoot(host.home) : QString();
        appLogDebug(QStringLiteral("Adding local disk for Linux: /, path: ") + path);
        return QList<RemoteItem>{localRoot(QStringLiteral("/"), path)};
    }
    if (os == QLatin1String("macos")) {
        const QString path = host.embedded && !host.loginName.isEmpty() ? QStringLiteral("Users/") + host.loginName
                                                                        : QString();
        appLogDebug(QStringLiteral("Adding local disk for macOS: /, path: ") + path);
        QList<RemoteItem> roots{localRoot(QStringLiteral("/"), path)};
        addLocalCloudRootItems(roots, host);
        appLogDebug(QStringLiteral("Skipping SMB mounts: not macOS."));
        return roots;
    }
    // No value means there is no tab, which differs from the empty list that a Windows host
    // without drives or cloud folders gives.
    if (os == QLatin1String("android") || os == QLatin1String("ios")) {
        appLogDebug(QStringLiteral("No local disk tab for Android or iOS."));
        return std::nullopt;
    }
    appLogError(QStringLiteral("Unsupported OS for local disk tab: ") + os);
    return std::nullopt;
}

QList<CloudFolderRoots> Sources::localCloudFolders() const
{
    return cloudFolders ? cloudFolders() : QList<CloudFolderRoots>();
}

void injectLocalCloudFolders(QList<FileItem>& entries, const FileItem& folder, const Sources& sources)
{
    if (!remotepath::isLocalFs(folder.remote()))
        return;
    // Separators become "/" and a trailing one is dropped, so that the comparisons below can be
    // plain, case-sensitive text matches.
    const QString profile = sources.profileFolder
                                ? remotepath::removeTrailingSlash(sources.profileFolder().replace(u'\\', u'/'))
                                : QString();
    if (profile.isEmpty())
        return;
    const QString fs = *folder.remote();
    QString absolute = remotepath::removeTrailingSlash(fs + folder.path());
    // A root of "/" makes the folder's path absolute on its own.
    if (fs == QLatin1String("/"))
        absolute = remotepath::removeTrailingSlash(u'/' + remotepath::removeLeadingSlash(folder.path()));
    if (absolute != profile)
        return;
    // The injected entries share this one copy of the folder as their parent, so they do not
    // depend on the caller's object.
    auto parent = std::make_shared<FileItem>(folder);
    for (const CloudFolderRoots& service : sources.localCloudFolders()) {
        for (const QString& rawPath : service.paths) {
            const QString path = remotepath::removeTrailingSlash(QString(rawPath).replace(u'\\', u'/'));
            const qsizetype slash = path.lastIndexOf(u'/');
            // The path must also begin with fs, because that many characters are cut off below. In
            // "C:/Users/me/Dropbox" the parent equals the profile "C:/Users/me", and the item gets
            // the path "Users/me/Dropbox"; "C:/Users/me/a/Box" is passed over, its parent being
            // "C:/Users/me/a".
            if (slash < 0 || path.left(slash) != profile || !path.startsWith(fs))
                continue;
            const QString name = path.mid(slash + 1);
            // The search covers entries appended in earlier rounds too, so a folder reported by
            // two services is added once.
            const bool present = std::any_of(entries.cbegin(), entries.cend(),
                                             [&](const FileItem& entry) { return entry.name == name; });
            if (name.isEmpty() || present)
                continue;
            FileItem item;
            item.setId(path.mid(fs.size()));
            item.setPath(path.mid(fs.size()));
            item.isDir = true;
            item.mimeType = service.label;
            item.name = name;
            item.size = -1;
            item.setRemote(folder.remote());
            item.setParent(parent);
            item.setRemoteItem(folder.remoteItem());
            entries.append(std::move(item));
        }
    }
}

// Sources is taken by value because it is used after suspensions, when the caller's object may be
// gone.
QCoro::Task<std::optional<QList<RemoteItem>>> localRootsForSelectedConnection(Sources sources)
{
    HostInfo host;
    if (const ConnectionInfoPtr connection = API::selectedConnection()) {
        // The roots depend on the host's operating system, which its version reply tells.
        if (connection->os().isEmpty()) {
            auto probe = API::getVersion(connection);
            co_await std::move(probe);
        }
        // An os that is still empty after the probe is stored as a value, so the Windows default
        // does not apply and buildLocalRoots returns none.
        host.os = connection->os();
        host.embedded = connection->isInternal;
    }
    host.home = qEnvironmentVariable("HOME");
    host.userProfile = qEnvironmentVariable("UserProfile");
    const QString os = host.os.value_or(QStringLiteral("windows"));
    if (os == QLatin1String("macos"))
        host.loginName = loginName();
    if (os == QLatin1String("windows")) {
        appLogDebug(QStringLiteral("Getting local drives for Windows: embeddedRclone = ") + boolText(host.embedded));
        if (sources.drives) {
            auto drives = sources.drives(host.embedded);
            host.driveLetters = co_await std::move(drives);
        }
    }
    if (host.embedded)
        host.cloudFolders = sources.localCloudFolders();
    co_return buildLocalRoots(host);
}

} // namespace localroots
