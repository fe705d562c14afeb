#pragma once

#include "rclone/fileitem.h"
#include "rclone/viewhandle.h"
#include "util/orderedjson.h"

#include <QHash>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

class APICallLogNotifier;

// The optional arguments of a folder listing.
struct ListingOptions {
    bool filesOnly = false;
    std::optional<QString> hashType;  // one hash type to include with every file
    int maxRetries = 3;               // attempts, not repeats
    bool useCache = false;            // read and fill the 3-second cache
    // Called on the calling thread when a reply has arrived and its entries are about to be
    // made: what the caller still holds of an earlier listing can go before they are.
    std::function<void()> onReplyArrived;
};

// Folder listing: one folder of a remote (or of the rclone host's local disks) as a list of
// FileItem, in the order of rclone's reply. The only request that is retried: up to
// maxRetries attempts with a pause of 1 s that doubles up to 5 s. After the last failure it
// adds a "File List" entry to the call log (for the view set with setCallLogView) and raises
// an error that says why. The core context owns the one listing of the process and
// with it the 3-second cache.
class FolderListing {
public:
    explicit FolderListing(APICallLogNotifier* callLog = nullptr);
    FolderListing(const FolderListing&) = delete;
    FolderListing& operator=(const FolderListing&) = delete;

    // The folder's entries. When every attempt failed it throws std::runtime_error naming the
    // folder and why (rclone's own message where it gave one): a folder that cannot be listed
    // never reads as an empty one.
    QCoro::Task<QList<FileItem>> fetchChildFileItems(FileItem folder, bool dirsOnly, ListingOptions options = {});

    // The view whose call log receives the entry of a listing that failed (the main page).
    void setCallLogView(ViewHandle view) { m_callLogView = std::move(view); }
    // Empties the listing cache.
    void clearCache();
    // Expires when this listing is destroyed: a task that holds the listing by pointer across
    // an await asks it before using the listing again.
    std::weak_ptr<const void> lifetime() const { return m_cache; }

private:
    struct CacheEntry;
    void store(const QString& key, const QList<FileItem>& items);

    APICallLogNotifier* m_callLog;
    ViewHandle m_callLogView;
    std::shared_ptr<QHash<QString, CacheEntry>> m_cache;
    quint64 m_serial = 0;
};

// The listing's requests that keep no state.
namespace folderlisting {

// The item of that folder when rclone finds it (operations/stat, once), else none.
QCoro::Task<std::optional<FileItem>> checkFolderExists(QString fs, QString path);

// The listing options: "showOrigIDs", "showHash", "dirsOnly"/"filesOnly" only when asked,
// "hashTypes" only with a hash type.
OrderedJson buildOptions(bool dirsOnly, bool filesOnly, std::optional<QString> hashType = std::nullopt);

// "<remote>:<path>:<dirsOnly>:<filesOnly>".
QString cacheKey(const FileItem& folder, bool dirsOnly, bool filesOnly);

} // namespace folderlisting
