#pragma once

#include <QJsonObject>
#include <QMap>
#include <QStringList>

#include <optional>

// A remote's feature flags and hash types, from the operations/fsinfo reply.
struct RemoteFsInfo {
    std::optional<QMap<QString, bool>> features;
    std::optional<QStringList> hashes;

    // Checks the types of the other keys rclone sends (Name, Precision, Root, String,
    // MetadataInfo) without keeping them; raises JsonTypeError on a wrong type.
    static RemoteFsInfo fromJson(const QJsonObject& json);
    QString toString() const;
    bool operator==(const RemoteFsInfo&) const = default;
};
