#pragma once

#include "model/fileitem.h"
#include "util/orderedjson.h"

#include <QList>
#include <QString>

#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

// The optional arguments of a folder listing.
struct ListingOptions {
    bool filesOnly = false;
    std::optional<QString> hashType;  // one hash type to include with every file
    int maxRetries = 3;               // attempts, not repeats
    bool useCache = false;            // read and fill the 3-second cache
};

// Folder listing: one folder of a remote (or of the rclone host's local disks) as a list of
// FileItem, in the order of rclone's reply. The only request that is retried: up to
// maxRetries attempts with a pause of 1 s that doubles up to 5 s. After the last failure it
// adds a "File List" entry to the call log (with the main page's context) and gives an
// empty list; it never raises.
namespace folderlisting {

QCoro::Task<QList<FileItem>> fetchChildFileItems(FileItem folder, bool dirsOnly, ListingOptions options = {});

// The item of that folder when rclone finds it (operations/stat, once), else none.
QCoro::Task<std::optional<FileItem>> checkFolderExists(QString fs, QString path);

// The listing options: "showOrigIDs", "showHash", "dirsOnly"/"filesOnly" only when asked,
// "hashTypes" only with a hash type.
OrderedJson buildOptions(bool dirsOnly, bool filesOnly, std::optional<QString> hashType = std::nullopt);

// "<remote>:<path>:<dirsOnly>:<filesOnly>".
QString cacheKey(const FileItem& folder, bool dirsOnly, bool filesOnly);
// Empties the listing cache (tests).
void clearCache();

} // namespace folderlisting
