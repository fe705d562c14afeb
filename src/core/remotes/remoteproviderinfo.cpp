/*
 * Builds one constant table of storage offerings and answers lookups in it. Four small row
 * builders fill in what rows of one kind have in common, and buildTable lists the rows through
 * them. The finished list lives in a function-local static, and both lookup functions walk it from
 * the front, comparing only the key field. A key that matches no row is not an error: the caller
 * gets the key itself back, as a made-up row or as the display name.
 */
#include "remotes/remoteproviderinfo.h"

namespace {

using C = RemoteCategory;

// The two form switches of a row, grouped so that a caller can leave both out with {}. The order
// of the fields matters, because buildTable fills the struct by position.
struct Flags {
    bool isCliType = false;
    bool hideOptions = false;
};

// The other builders all end here, so this is the one place that copies arguments into the fields
// of a table row. The arguments go by position: a caller that wants to give only the key has to
// pass {} for the ones before it, as the s3 builder does.
RemoteProviderInfo row(const char* displayName, const char* type, C category, QStringList necessary = {},
                       Flags flags = {}, QStringList remoteOptions = {}, const char* key = nullptr)
{
    RemoteProviderInfo info;
    info.displayName = QString::fromUtf8(displayName);
    info.type = QString::fromUtf8(type);
    // Without a key the backend type doubles as the lookup key: the SFTP row gets provider "sftp".
    // The Wasabi row passes a key and so gets type "s3" with provider "Wasabi".
    info.provider = key ? QString::fromUtf8(key) : info.type;
    info.category = category;
    info.necessaryOptions = std::move(necessary);
    info.isCliType = flags.isCliType;
    info.hideOptions = flags.hideOptions;
    info.remoteOptionNames = std::move(remoteOptions);
    return info;
}

// A row of a backend with a lookup key of its own.
RemoteProviderInfo keyed(const char* displayName, const char* type, const char* key, C category,
                         QStringList necessary = {}, Flags flags = {})
{
    // The separate key tells apart rows that share a backend. Three rows have type "drive", but a
    // lookup of "drive" can only hit the plain Google Drive row, since the other two carry
    // different keys.
    return row(displayName, type, category, std::move(necessary), flags, {}, key);
}

// A row served by the s3 backend: the provider preset, the keys and the endpoint, then the extra options.
RemoteProviderInfo s3(const char* displayName, const char* key, QStringList extra = {})
{
    // The preset and the lookup key come from the same argument, so they cannot drift apart:
    // "Wasabi" gives the entry "provider=Wasabi" here and provider "Wasabi" in the row. The form
    // follows the order of this list.
    QStringList necessary{QStringLiteral("provider=") + QString::fromUtf8(key), QStringLiteral("access_key_id"),
                          QStringLiteral("secret_access_key"), QStringLiteral("endpoint")};
    // Extra options go last. Qiniu ends up with its preset, access_key_id, secret_access_key,
    // endpoint and then location_constraint.
    necessary += extra;
    return row(displayName, "s3", C::s3_compatible, necessary, {}, {}, key);
}

// A row that stacks on other remotes.
RemoteProviderInfo virtualRow(const char* displayName, const char* type, QStringList necessary,
                              QStringList remoteOptions)
{
    // The two lists are kept apart because an option the form needs does not have to name a
    // remote: Crypt asks for "remote" and "password", but only "remote" points to another remote.
    return row(displayName, type, C::virtual_, std::move(necessary), {}, std::move(remoteOptions));
}

// Creates the rows afresh on each call, so other code should go through remoteProviderInfoList,
// which calls it once and keeps the result.
QList<RemoteProviderInfo> buildTable()
{
    // Option lists that several rows use. They are const, and a row that needs one more option
    // joins a second list to a copy: SMB gets host, port, user, pass and then domain, while SFTP
    // and FTP keep the plain four.
    const QStringList remote{QStringLiteral("remote")};
    const QStringList upstreams{QStringLiteral("upstreams")};
    const QStringList hostPortUserPass{QStringLiteral("host"), QStringLiteral("port"), QStringLiteral("user"),
                                       QStringLiteral("pass")};
    const QStringList userPass{QStringLiteral("user"), QStringLiteral("pass")};
    const QStringList usernamePassword{QStringLiteral("username"), QStringLiteral("password")};
    const QStringList accountKey{QStringLiteral("account"), QStringLiteral("key")};
    const QStringList accessKeys{QStringLiteral("access_key_id"), QStringLiteral("secret_access_key")};
    // Filled by position: the first value is isCliType, the second hideOptions.
    const Flags cli{true, false};
    const Flags hidden{false, true};

    RemoteProviderInfo amazon = s3("Amazon S3", "AWS");
    // Replaces the whole list that the s3 builder made, so the preset and both keys have to be
    // repeated here. The difference is that region and no_check_bucket take the place of endpoint.
    // Type, category and key stay as built.
    amazon.necessaryOptions = {QStringLiteral("provider=AWS"), QStringLiteral("access_key_id"),
                               QStringLiteral("secret_access_key"), QStringLiteral("region"),
                               QStringLiteral("no_check_bucket")};
    RemoteProviderInfo idrive = s3("IDrive e2", "IDrive");
    // Leaves the preset and the two access keys. The text must match the entry in the s3 builder
    // exactly, or endpoint stays in the list.
    idrive.necessaryOptions.removeAll(QStringLiteral("endpoint"));

    // The order here is the order callers see, and the first of two rows with equal keys would
    // hide the second, so a new key must be unique. Keys differing only in case are distinct:
    // "storj" is the row of the storj backend, "Storj" the one served by s3. A display name is no
    // key either: "GCS" finds the row shown as "GCS S3", while the row shown as "GCS" has the key
    // "google cloud storage".
    return {
        virtualRow("Alias", "alias", remote, remote),
        virtualRow("Crypt", "crypt", {"remote", "password"}, remote),
        row("WebDAV", "webdav", C::servers, {"url", "user", "pass"}),
        row("SFTP", "sftp", C::servers, hostPortUserPass),
        row("FTP", "ftp", C::servers, hostPortUserPass),
        row("The local filesystem", "local", C::personal),
        row("SMB / CIFS", "smb", C::servers, hostPortUserPass + QStringList{"domain"}),
        row("Google Drive", "drive", C::personal, {}, hidden),
        keyed("Google Drive Shared with me", "drive", "drive share with me", C::personal, {"shared_with_me=true"}),
        keyed("Google Shared Drive", "drive", "google shared drive", C::business, {}, cli),
        row("Microsoft OneDrive", "onedrive", C::personal, {}, hidden),
        row("Dropbox", "dropbox", C::personal),
        keyed("Dropbox for Business", "dropbox", "dropbox business", C::business, {"dropbox_business=true"}),
        row("iCloud Drive", "iclouddrive", C::personal, {"apple_id", "password", "trust_token"}, cli),
        row("Google Photos", "google photos", C::personal),
        row("Box", "box", C::personal, {}, hidden),
        keyed("Box for Business", "box", "box business", C::business, {"box_sub_type=enterprise"}),
        amazon,
        row("pCloud", "pcloud", C::personal),
        row("Mega", "mega", C::personal, userPass),
        idrive,
        s3("GCS S3", "GCS"),
        row("Microsoft Azure Blob Storage", "azureblob", C::personal, accountKey),
        row("GCS", "google cloud storage", C::personal, {"project_number"}),
        s3("Wasabi", "Wasabi"),
        row("Backblaze B2", "b2", C::personal, accountKey),
        s3("Synology C2", "Synology"),
        s3("Cloudflare R2", "Cloudflare"),
        s3("DigitalOcean", "DigitalOcean"),
        s3("Linode", "Linode"),
        s3("Scaleway", "Scaleway"),
        s3("Alibaba", "Alibaba"),
        s3("Tencent", "TencentCOS"),
        s3("Qiniu", "Qiniu", {"location_constraint"}),
        s3("Huawei OBS", "HuaweiOBS"),
        s3("IBM COS", "IBMCOS"),
        s3("China Mobile", "ChinaMobile", {"location_constraint"}),
        s3("IONOS", "IONOS"),
        s3("Netease", "Netease"),
        s3("Selectel", "Selectel"),
        s3("Outscale", "Outscale"),
        s3("Arvan", "ArvanCloud"),
        s3("Minio", "Minio"),
        s3("Seagate Lyve", "LyveCloud"),
        s3("Ceph", "Ceph"),
        row("Oracle Object Storage", "oracleobjectstorage", C::personal, {"provider", "namespace", "region"}),
        row("OpenStack Swift", "swift", C::personal, {"user", "key", "auth"}),
        s3("SeaweedFS", "SeaweedFS"),
        row("HTTP", "http", C::servers, {"url"}),
        row("Citrix ShareFile", "sharefile", C::personal, {"root_folder_id"}),
        row("Koofr", "koofr", C::personal, {"provider", "endpoint", "user", "password"}),
        row("Jottacloud", "jottacloud", C::personal, {}, cli),
        row("Yandex Disk", "yandex", C::personal),
        row("Zoho WorkDrive", "zoho", C::personal, {"region"}),
        row("HiDrive", "hidrive", C::personal),
        row("Mail.ru Cloud", "mailru", C::personal, {"client_id", "client_secret"}),
        row("Proton Drive", "protondrive", C::personal, {"username", "password", "2fa"}),
        row("Seafile", "seafile", C::personal, {"url", "user", "pass", "2fa"}),
        row("Storj", "storj", C::personal),
        row("Tardigrade", "tardigrade", C::personal),
        row("OpenDrive", "opendrive", C::personal, usernamePassword),
        row("put.io", "putio", C::personal),
        row("premiumize.me", "premiumizeme", C::personal, {}, hidden),
        row("PikPak", "pikpak", C::personal, userPass),
        row("SugarSync", "sugarsync", C::personal, {}, cli),
        row("Files.com", "filescom", C::personal, usernamePassword),
        row("Enterprise File Fabric", "filefabric", C::personal, {"url", "permanent_token"}),
        row("Cloudinary", "cloudinary", C::personal, {"cloud_name", "api_key", "api_secret"}),
        row("Internet Archive", "internetarchive", C::personal, accessKeys),
        row("ImageKit", "imagekit", C::personal, {"endpoint", "public_key", "private_key"}),
        row("Gofile", "gofile", C::personal, {"access_token"}),
        row("Linkbox", "linkbox", C::personal, {"token"}),
        row("Pixeldrain", "pixeldrain", C::personal, {"api_key"}),
        row("Uptobox", "uptobox", C::personal, {"access_token"}),
        virtualRow("Memory", "memory", {}, {}),
        row("Uloz.to", "ulozto", C::personal, {"app_token", "username", "password"}, cli),
        row("HDFS", "hdfs", C::personal, {"namenode", "username"}),
        row("Quatrix by Maytech", "quatrix", C::personal, {"host", "api_key"}),
        row("Microsoft Azure Files Storage", "azurefiles", C::personal, accountKey + QStringList{"share_name"}),
        row("1Fichier", "fichier", C::personal, {"api_key"}),
        virtualRow("Cache", "cache", {"remote", "plex_url", "plex_username", "plex_password"}, remote),
        virtualRow("Chunker", "chunker", {"remote", "chunk_size"}, remote),
        virtualRow("Combine", "combine", upstreams, upstreams),
        row("Sia", "sia", C::personal, {"api_url"}),
        virtualRow("Hasher", "hasher", remote, remote),
        row("QingStor", "qingstor", C::personal, accessKeys + QStringList{"zone"}),
        s3("Dreamhost", "Dreamhost"),
        row("Akamai Netstorage", "netstorage", C::personal, {"host", "account", "secret"}),
        s3("Petabox", "Petabox"),
        s3("Leviia", "Leviia"),
        s3("Liara", "Liara"),
        s3("Magalu", "Magalu"),
        s3("RackCorp", "RackCorp"),
        virtualRow("Compress", "compress", remote, remote),
        s3("StackPath", "StackPath"),
        s3("Storj S3", "Storj"),
        s3("Rclone S3", "Rclone"),
        s3("Other S3", "Other"),
        virtualRow("Union", "union", upstreams, upstreams),
    };
}

} // namespace

// The category tells such a row from a table row, since no row of the table has category unknown.
// The flags and option lists keep their defaults.
RemoteProviderInfo RemoteProviderInfo::unnamed(const QString& name)
{
    RemoteProviderInfo info;
    info.displayName = name;
    info.type = name;
    info.provider = name;
    info.category = RemoteCategory::unknown;
    return info;
}

const QList<RemoteProviderInfo>& remoteProviderInfoList()
{
    // Built on the first call; the language guarantees a single initialisation even when threads
    // arrive together. Callers share this one list through the returned reference.
    static const QList<RemoteProviderInfo> table = buildTable();
    return table;
}

// Returns a copy, so a caller may change the result without touching the table. The key "s3" alone
// matches nothing, because the s3 rows are keyed by their preset: "AWS" finds Amazon S3, "s3"
// gives an unnamed row.
RemoteProviderInfo getRemoteProviderInfoByName(const QString& key)
{
    for (const RemoteProviderInfo& info : remoteProviderInfoList()) {
        if (info.provider == key)
            return info;
    }
    return RemoteProviderInfo::unnamed(key);
}

// Gives the same text as the displayName of getRemoteProviderInfoByName, but copies one string
// instead of a whole row.
QString getDisplayNameRemoteProviderInfoList(const QString& key)
{
    for (const RemoteProviderInfo& info : remoteProviderInfoList()) {
        if (info.provider == key)
            return info.displayName;
    }
    return key;
}
