#pragma once

#include "rclone/modtime.h"
#include "remotes/remoteitem.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QSharedDataPointer>
#include <QString>

#include <memory>
#include <optional>

// One entry of a folder listing (a file or a folder), with the keys of rclone's listing
// reply. A mutable record with value semantics; the listing completes remote, parent and
// remoteItem.
//
// A listing of a few hundred thousand entries is held whole, so the record is small: what
// the entries of one listing share (their remote, the listed folder, its remote item and
// path) is held once for all of them, and what few entries have (an id of rclone's, hashes,
// a display name) is held apart. A listed entry whose path is the folder's path and its
// name keeps only the name's text (the name's own, not a copy): path() puts the two
// together.
class FileItem {
public:
    bool isDir = false;
    bool dirty = false;

private:
    enum Flag : quint8 {
        kIdIsPath = 1,         // id() answers the path
        kPathBelowFolder = 2,  // m_path is a name in the listed folder
    };
    quint8 m_flags = 0;

public:
    qint64 size = 0;
    QString name;
    QString mimeType;
    ModTime modTime;

    FileItem();
    FileItem(const FileItem& other);
    FileItem(FileItem&& other) noexcept;
    FileItem& operator=(const FileItem& other);
    FileItem& operator=(FileItem&& other) noexcept;
    ~FileItem();

    // rclone's object id. A listed entry without one of rclone's answers its path.
    std::optional<QString> id() const;
    void setId(std::optional<QString> id);
    // The path of the entry inside the remote, as rclone gives it.
    QString path() const;
    void setPath(QString path);
    // The remote name of the entry ("/" or a drive for local disks); the listing gives every
    // entry the listed folder's.
    std::optional<QString> remote() const;
    void setRemote(std::optional<QString> remote);
    // The folder this entry was listed from.
    std::shared_ptr<FileItem> parent() const;
    void setParent(std::shared_ptr<FileItem> parent);
    // The remote the entry belongs to.
    std::shared_ptr<RemoteItem> remoteItem() const;
    void setRemoteItem(std::shared_ptr<RemoteItem> remoteItem);
    // Hash type to digest.
    std::optional<QMap<QString, QString>> hashes() const;
    void setHashes(std::optional<QMap<QString, QString>> hashes);
    // The label shown instead of the name (root folders of local and cloud tabs).
    std::optional<QString> displayName() const;
    void setDisplayName(std::optional<QString> displayName);

    // One element of a listing reply. "IsDir", "MimeType", "ModTime", "Name", "Path" and
    // "Size" are required; a missing one, a value of another kind or a hash value that is
    // not text raises JsonTypeError.
    static FileItem fromJson(const QJsonObject& json);
    // The entries of an operations/list reply ({"list": [...]}), in reply order, as rclone
    // gives them. Built for replies of a few hundred thousand entries: the reply is read
    // where it lies, without a document tree beside it. Raises JsonTypeError on any
    // malformed part. Keeps no state: safe on a worker thread.
    static QList<FileItem> parseListReply(QByteArray reply);
    // The same entries as the listing of `folder` completes them: an id (their path when
    // rclone gave none), the folder's remote and remote item, and the folder as their parent.
    static QList<FileItem> parseListReply(QByteArray reply, const FileItem& folder);

private:
    struct Listed;
    struct Rare;
    Listed* listed();
    Rare* rare();
    static QList<FileItem> parse(QByteArray reply, const FileItem* folder);

    // The path, or with kPathBelowFolder the name it was listed under.
    QString m_path;
    QSharedDataPointer<Listed> m_listed;
    QSharedDataPointer<Rare> m_rare;
};

Q_DECLARE_TYPEINFO(FileItem, Q_RELOCATABLE_TYPE);

// The shared "not found" answer of path walks, recognised by identity.
inline const std::shared_ptr<const FileItem> kErrorFileItem = [] {
    auto item = std::make_shared<FileItem>();
    item->name = QStringLiteral("Error");
    item->size = -1;
    return std::shared_ptr<const FileItem>(std::move(item));
}();
