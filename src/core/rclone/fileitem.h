#pragma once

#include "rclone/modtime.h"
#include "remotes/remoteitem.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>

#include <memory>
#include <optional>

// One entry of a folder listing (a file or a folder), with the keys of rclone's listing
// reply. A mutable plain record; the listing completes remote, parent and remoteItem.
struct FileItem {
    std::optional<QString> id;
    bool isDir = false;
    QString mimeType;
    ModTime modTime;
    QString name;
    QString path;
    qint64 size = 0;
    std::optional<QMap<QString, QString>> hashes;
    std::optional<QString> remote;
    std::shared_ptr<FileItem> parent;
    bool dirty = false;
    std::optional<QString> displayName;
    std::shared_ptr<RemoteItem> remoteItem;

    // One element of a listing reply. "IsDir", "MimeType", "ModTime", "Name", "Path" and
    // "Size" are required; a missing one, a value of another kind or a hash value that is
    // not text raises JsonTypeError.
    static FileItem fromJson(const QJsonObject& json);
    // The entries of an operations/list reply ({"list": [...]}), in reply order. Built for
    // replies of 100,000 entries and more (entries share their MIME type texts, the reply is
    // let go once parsed); raises JsonTypeError on any malformed part. Keeps no state: safe
    // on a worker thread.
    static QList<FileItem> parseListReply(QByteArray reply);
};

// The shared "not found" answer of path walks, recognised by identity.
inline const std::shared_ptr<const FileItem> kErrorFileItem = [] {
    auto item = std::make_shared<FileItem>();
    item->name = QStringLiteral("Error");
    item->size = -1;
    return std::shared_ptr<const FileItem>(std::move(item));
}();
