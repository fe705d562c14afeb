/*
 * Maps rclone backend types and provider names to SVG resource paths through two constant hash
 * tables. A type lookup normalises its input, searches the type table and puts the resource folder
 * in front of the file name it finds; a miss ends at the icon of the "local" row. The provider
 * table is only handed out and listed here, its lookups being left to callers. Both tables are
 * built on first use and stay unchanged, so no order of calls is needed.
 */
#include "remotes/remoteicons.h"

#include <QSet>

namespace remoteicons {

// Keys are matched with their exact case and spacing, so "Ceph" finds a row and "ceph" does not.
// Several keys may share a drawing, as "GCS" and "GCS S3" do.
const QHash<QString, QString>& providerIcons()
{
    // The function-local static is one object for the whole program, so an iterator from one call
    // can be compared with constEnd() from another.
    static const QHash<QString, QString> table = {
        {"Amazon S3", "AWS.svg"},          {"Alibaba", "Alibaba.svg"},
        {"Arvan", "arvancloud.svg"},       {"Ceph", "Ceph.svg"},
        {"China Mobile", "ChinaMobile.svg"}, {"Cloudflare R2", "cloudflare.svg"},
        {"DigitalOcean", "DigitalOcean.svg"}, {"Digistorage", "Koofr.svg"},
        {"Dreamhost", "Dreamhost.svg"},    {"GCS", "googleStorage.svg"},
        {"GCS S3", "googleStorage.svg"},   {"Huawei OBS", "Huawei.svg"},
        {"IBM COS", "ibmcos.svg"},         {"IDrive e2", "idrive.svg"},
        {"IONOS", "IONOS.svg"},            {"KOFR", "Koofr.svg"},
        {"Leviia", "Leviia.svg"},          {"Liara", "Liara.svg"},
        {"Linode", "Linode.svg"},          {"Seagate Lyve", "Seagate.svg"},
        {"Magalu", "Magalu.svg"},          {"Minio", "MINIO.svg"},
        {"Netease", "Netease.svg"},        {"Petabox", "Petabox.svg"},
        {"Qiniu", "Kodo.svg"},             {"RackCorp", "RackCorp.svg"},
        {"Rclone S3", "Rclone.svg"},       {"Scaleway", "Scaleway.svg"},
        {"SeaweedFS", "SeaweedFS.svg"},    {"StackPath", "StackPath.svg"},
        {"Storj S3", "Storj.svg"},         {"Synology C2", "Synology.svg"},
        {"Tencent", "Tencent.svg"},        {"Wasabi", "Wasabi.svg"},
        {"Outscale", "Outscale.svg"},      {"Selectel", "Selectel.svg"},
    };
    return table;
}

// Keys must be lower case, because iconPathForType lowers the name before it searches; a key with
// a capital would not be found.
const QHash<QString, QString>& typeIcons()
{
    static const QHash<QString, QString> table = {
        {"alias", "Alias.svg"},
        {"azureblob", "AzureBlob.svg"},
        {"azurefiles", "AzureFile.svg"},
        {"b2", "b2.svg"},
        {"box", "Box.svg"},
        {"cache", "Cache.svg"},
        {"chunker", "chunker.svg"},
        {"combine", "Combine.svg"},
        {"compress", "Compress.svg"},
        {"crypt", "crypt.svg"},
        {"drive", "GoogleDrive.svg"},
        {"dropbox", "Dropbox.svg"},
        {"filefabric", "filefabric.svg"},
        {"fichier", "1Fichier.svg"},
        {"filescom", "filescom.svg"},
        {"ftp", "FTP.svg"},
        {"gofile", "gofile.svg"},
        {"google cloud storage", "GoogleStorage.svg"},
        {"google photos", "GooglePhotos.svg"},
        {"hasher", "Hasher.svg"},
        {"hdfs", "hdfs.svg"},
        {"hidrive", "HiDrive.svg"},
        {"http", "HTTP.svg"},
        {"iclouddrive", "icloud.svg"},
        {"imagekit", "imagekit.svg"},
        {"internetarchive", "InternetArchive.svg"},
        {"jottacloud", "Jottacloud.svg"},
        {"koofr", "Koofr.svg"},
        {"linkbox", "Linkbox.svg"},
        {"local", "local.svg"},
        {"mailru", "Mailru.svg"},
        {"mega", "MEGA.svg"},
        {"memory", "memory.svg"},
        {"netstorage", "netstorage.svg"},
        {"onedrive", "OneDrive.svg"},
        {"opendrive", "OpenDrive.svg"},
        {"oracleobjectstorage", "oracleobjectstorage.svg"},
        {"pcloud", "pCloud.svg"},
        {"pikpak", "PikPak.svg"},
        {"pixeldrain", "pixeldrain.svg"},
        {"premiumizeme", "premiumize.svg"},
        {"protondrive", "protondrive.svg"},
        {"putio", "putio.svg"},
        {"qingstor", "qingstor.svg"},
        {"quatrix", "Quatrix.svg"},
        {"s3", "S3.svg"},
        {"seafile", "Seafile.svg"},
        {"sftp", "SFTP.svg"},
        {"sharefile", "Citrix.svg"},
        {"sia", "Sia.svg"},
        {"smb", "SMB.svg"},
        {"storj", "Storj.svg"},
        {"sugarsync", "sugar.svg"},
        {"swift", "Swift.svg"},
        {"ulozto", "ulozto.svg"},
        {"union", "union.svg"},
        {"uptobox", "uptobox.svg"},
        {"webdav", "WebDAV.svg"},
        {"yandex", "Yandex_Disk.svg"},
        {"zoho", "Zoho.svg"},
        {"cloudinary", "Cloudinary.svg"},
        {"tardigrade", "Tardigrade.svg"},
    };
    return table;
}

QString assetPath(const QString& fileName)
{
    return kFolder + fileName;
}

// Relies on the "local" row: without it value() would give an empty string and the path would be
// the bare folder.
QString localIconPath()
{
    return assetPath(typeIcons().value(QStringLiteral("local")));
}

QString iconPathForType(const QString& typeName)
{
    // The spelling with a space has to be replaced before lowering, since "icloud drive" is not a
    // key. Other names are only lowered: "OneDrive" becomes "onedrive" and gives
    // ":/icons/remote_icons/OneDrive.svg".
    QString name = typeName == QLatin1String("iCloud Drive") ? QStringLiteral("iclouddrive") : typeName;
    name = name.toLower();
    const auto it = typeIcons().constFind(name);
    return it == typeIcons().constEnd() ? localIconPath() : assetPath(*it);
}

QStringList allFileNames()
{
    // The set drops repeated names, such as "Storj.svg", which stands in both tables.
    QSet<QString> names;
    for (const QString& name : providerIcons())
        names.insert(name);
    for (const QString& name : typeIcons())
        names.insert(name);
    QStringList list(names.begin(), names.end());
    // The order of a set is unspecified and may change between runs; sorting makes the result
    // repeatable.
    list.sort();
    return list;
}

} // namespace remoteicons
