#pragma once

#include "rclone/remotefsinfo.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

// The optional constructor arguments of RemoteItem.
struct RemoteItemExtras {
    std::optional<QString> displayName;
    bool isLocal = false;
    std::optional<QJsonObject> options;
    QString path;
    std::optional<QString> provider;
};

// One configured rclone remote, or one root of the local disks of the rclone host.
// Identity is remoteName, remoteType, path, isLocal and provider; options, displayName and
// fsInfo take no part. Core keeps the icon's resource path; the ui draws it.
class RemoteItem {
public:
    using Extras = RemoteItemExtras;

    RemoteItem(QString remoteName, QString remoteType, Extras extras = {});

    QString remoteName;
    QString remoteType;
    bool isLocal = false;
    QString path;
    std::optional<QString> provider;
    std::optional<QJsonObject> options;
    std::optional<QString> displayName;
    std::optional<RemoteFsInfo> fsInfo;

    // Asks rclone for the remote's fsinfo when it is not known yet; a failed request leaves
    // it absent so a later call asks again. Never raises.
    static QCoro::Task<> fetchFsInfo(std::shared_ptr<RemoteItem> item);

    std::optional<QJsonValue> getOption(const QString& key) const;
    // The "PublicLink" feature, absent when fsinfo, its features or that key is absent.
    std::optional<bool> getFeature() const;
    QStringList getHashes() const;
    // Resource path of the remote's icon; never empty. An s3 or koofr remote gets its
    // provider's own icon, looked up by the display name the built-in provider table gives
    // its provider key, else by the key; the backend's icon when neither has one.
    QString getIconPath() const;
    static QString getLocalIconPath();
    // Resource path of the 20 px icon of a backend type name.
    static QString getIcon(const QString& typeName);

    // Log text; the options are left out (they hold tokens and keys).
    QString toString() const;

    bool operator==(const RemoteItem& other) const;
};

size_t qHash(const RemoteItem& item, size_t seed = 0);
