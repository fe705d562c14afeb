/*
 * Holds what is known about one remote and answers questions about it, such as its options,
 * features and icon. Features and hashes come from fsInfo, which starts absent and is filled by an
 * asynchronous fetch; until that has succeeded the getters report nothing rather than wait.
 * Choosing an icon needs no fetch, only the item's own fields and the tables in remoteicons.
 */
#include "remotes/remoteitem.h"

#include "rclone/api.h"
#include "remotes/remoteicons.h"
#include "remotes/remoteproviderinfo.h"

#include <QHashFunctions>

RemoteItem::RemoteItem(QString name, QString type, Extras extras)
    : remoteName(std::move(name)),
      remoteType(std::move(type)),
      isLocal(extras.isLocal),
      path(std::move(extras.path)),
      provider(std::move(extras.provider)),
      options(std::move(extras.options)),
      displayName(std::move(extras.displayName))
{
}

// The shared pointer is taken by value so that the coroutine owns a share and the item outlives
// the suspension at the await.
QCoro::Task<> RemoteItem::fetchFsInfo(std::shared_ptr<RemoteItem> item)
{
    if (!item || item->fsInfo)
        co_return;
    std::optional<RemoteFsInfo> info = co_await API::getFsInfo(item->remoteName);
    item->fsInfo = std::move(info);
}

// An absent key gives nullopt, while a key stored with a JSON null gives a value that holds null.
std::optional<QJsonValue> RemoteItem::getOption(const QString& key) const
{
    if (!options || !options->contains(key))
        return std::nullopt;
    return options->value(key);
}

std::optional<bool> RemoteItem::getFeature() const
{
    if (!fsInfo || !fsInfo->features)
        return std::nullopt;
    const auto it = fsInfo->features->constFind(QStringLiteral("PublicLink"));
    if (it == fsInfo->features->constEnd())
        return std::nullopt;
    return *it;
}

// An empty list means either that the hashes are not known or that fsinfo lists none.
QStringList RemoteItem::getHashes() const
{
    if (!fsInfo || !fsInfo->hashes)
        return {};
    return *fsInfo->hashes;
}

QString RemoteItem::getIconPath() const
{
    using namespace remoteicons;
    // Local roots are settled first, whatever their type says.
    if (remoteName == QLatin1String("/") || remoteName.isEmpty() || isLocal)
        return localIconPath();
    const QString type = remoteType.toLower();
    const auto typeIt = typeIcons().constFind(type);
    if (typeIt == typeIcons().constEnd())
        return localIconPath();
    if ((type == QLatin1String("s3") || type == QLatin1String("koofr")) && provider) {
        const QString display = getDisplayNameRemoteProviderInfoList(*provider);
        if (const auto it = providerIcons().constFind(display); it != providerIcons().constEnd())
            return assetPath(*it);
        // The provider keeps its own case here, unlike the type: "Minio" matches a row, "minio"
        // does not and falls through to the backend's icon.
        if (const auto it = providerIcons().constFind(*provider); it != providerIcons().constEnd())
            return assetPath(*it);
    }
    return assetPath(*typeIt);
}

QString RemoteItem::getLocalIconPath()
{
    return remoteicons::localIconPath();
}

QString RemoteItem::getIcon(const QString& typeName)
{
    return remoteicons::iconPathForType(typeName);
}

QString RemoteItem::toString() const
{
    const QString null = QStringLiteral("null");
    return QStringLiteral("RemoteItem: remoteName: ") + remoteName + QStringLiteral(" (displayName: ")
        + displayName.value_or(null) + QStringLiteral(", remoteType: ") + remoteType + QStringLiteral(", path: ")
        + path + QStringLiteral(", provider: ") + provider.value_or(null) + QStringLiteral(", isLocal: ")
        + (isLocal ? QStringLiteral("true") : QStringLiteral("false")) + QStringLiteral(", fsInfo: ")
        + (fsInfo ? fsInfo->toString() : null) + u')';
}

bool RemoteItem::operator==(const RemoteItem& other) const
{
    return remoteName == other.remoteName && remoteType == other.remoteType && path == other.path
        && isLocal == other.isLocal && provider == other.provider;
}

// Covers the same fields as operator==, so equal items hash alike. Hashing has_value() as well
// tells an absent provider from an empty one, which operator== also treats as different.
size_t qHash(const RemoteItem& item, size_t seed)
{
    return qHashMulti(seed, item.remoteName, item.remoteType, item.path, item.isLocal,
                      item.provider.has_value(), item.provider.value_or(QString()));
}
