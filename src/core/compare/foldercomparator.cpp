/*
 * Lists a folder on two remotes, pairs the entries by name and size, and hands out rows batch by
 * batch. listFolder gets one side's entries, compareLevel pairs both sides without touching shared
 * state, and walk joins the two and calls itself for each sub-folder. A walk holds the Shared
 * object that was current when it was created, which is how stop(), the setters and the destructor
 * reach it. Since the flag is only read between steps, a request already sent is waited for, not
 * cut off. After stop(), a new walk needs reset() first.
 */
#include "compare/foldercomparator.h"

#include "rclone/fileitem.h"
#include "rclone/folderlisting.h"

#include <QFuture>
#include <QHash>
#include <QSet>

#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

#include <exception>

// What a walk and its comparator both need. listing is borrowed, not owned, and becomes null when
// the comparator is destroyed. stopped goes from false to true and is not set back in the same
// object, since reset() makes a new one.
struct FolderComparator::Shared {
    FolderListing* listing = nullptr;
    QString srcRemote;
    QString srcPath;
    QString dstRemote;
    QString dstPath;
    bool stopped = false;
};

namespace {

using SharedPtr = std::shared_ptr<FolderComparator::Shared>;

// Levels with at least this many entries are converted and compared on a worker thread, so
// that a folder of 100,000 files does not hold the event loop.
constexpr qsizetype kWorkerThreshold = 2000;

QList<CompactFileItem> compactEntries(QList<FileItem> items, const QString& parentPath)
{
    QList<CompactFileItem> entries;
    entries.reserve(items.size());
    for (FileItem& item : items) {
        CompactFileItem entry;
        entry.path = item.path();
        entry.id = item.id().value_or(entry.path);
        entry.name = std::move(item.name);
        entry.isDir = item.isDir;
        entry.Size = item.size;
        entry.modTime = item.modTime;
        entry.parentPath = parentPath;
        if (const auto hashes = item.hashes(); hashes && !hashes->isEmpty())
            entry.hash = hashes->first();
        entries.append(std::move(entry));
    }
    return entries;
}

QCoro::Task<QList<CompactFileItem>> listFolder(SharedPtr shared, QString remote, QString path,
                                               std::optional<QString> hashType)
{
    // Tested before the request, for the walk and for fetchFileList alike. The pointer is null
    // once the comparator is gone.
    if (shared->stopped || !shared->listing)
        co_return QList<CompactFileItem>();
    FileItem folder;
    folder.setId(QString());
    folder.isDir = true;
    folder.setPath(path);
    folder.size = -1;
    folder.setRemote(remote);
    ListingOptions options;
    options.hashType = hashType;
    QList<FileItem> items;
    try {
        auto listing = shared->listing->fetchChildFileItems(folder, false, options);
        items = co_await std::move(listing);
    } catch (const std::exception& error) {
        // The failure is rethrown with the remote and folder added, so the consumer can tell which
        // side and which folder broke the walk.
        throw CompareListingError(remote, path, QString::fromUtf8(error.what()));
    }
    if (items.size() < kWorkerThreshold)
        co_return compactEntries(std::move(items), path);
    // A large folder is converted off the event loop, like its listing was parsed.
    QFuture<QList<CompactFileItem>> converting = QtConcurrent::run(compactEntries, std::move(items), path);
    co_return co_await converting;
}

// One side's entries of a level keyed by ID in listing order; a repeated ID replaces the
// earlier entry in its place.
QList<CompactFileItem> uniqueById(QList<CompactFileItem> entries)
{
    // Positions in unique, not in entries. For the IDs a, b, a the result is the third entry
    // followed by the second.
    QHash<QString, qsizetype> positions;
    positions.reserve(entries.size());
    QList<CompactFileItem> unique;
    unique.reserve(entries.size());
    for (CompactFileItem& entry : entries) {
        const auto found = positions.constFind(entry.id);
        if (found != positions.constEnd()) {
            unique[*found] = std::move(entry);
            continue;
        }
        positions.insert(entry.id, unique.size());
        unique.append(std::move(entry));
    }
    return unique;
}

// Folders of one side by name in first-seen order; a later folder of the same name takes
// the earlier one's place.
struct FolderMap {
    QStringList names;
    QHash<QString, CompactFileItem> byName;

    void add(const CompactFileItem& folder)
    {
        if (!byName.contains(folder.name))
            names.append(folder.name);
        byName.insert(folder.name, folder);
    }
};

// The folder's path below its compared root: the root's first occurrence removed, then
// one leading "/".
QString pathBelowRoot(const QString& path, const QString& root)
{
    // With root "docs", the path "docs/a/b" becomes "/a/b" and then "a/b". With an empty root only
    // a leading "/" is taken off.
    QString relative = path;
    const qsizetype at = root.isEmpty() ? -1 : relative.indexOf(root);
    if (at >= 0)
        relative.remove(at, root.size());
    if (relative.startsWith(u'/'))
        relative.remove(0, 1);
    return relative;
}

QString childPath(const QString& parent, const QString& name)
{
    // A root folder may have an empty path, and its children then get no leading "/": "" and "a"
    // give "a", while "a" and "b" give "a/b".
    return parent.isEmpty() ? name : parent + u'/' + name;
}

struct Level {
    QList<CompareItemPtr> fileRows;
    FolderMap leftFolders;
    FolderMap rightFolders;
};

// One level of both sides: the file rows (left-driven, then right-only) and the folders of
// each side. Keeps no state: safe on a worker thread.
Level compareLevel(QList<CompactFileItem> leftEntries, QList<CompactFileItem> rightEntries)
{
    Level level;
    leftEntries = uniqueById(std::move(leftEntries));
    rightEntries = uniqueById(std::move(rightEntries));

    // The right side's files by name, in listing order.
    QHash<QString, QList<qsizetype>> rightFilesByName;
    // The map holds positions in rightEntries, and the pairing below takes pointers into it, so
    // the list must not change from here until the rows are built.
    rightFilesByName.reserve(rightEntries.size());
    for (qsizetype i = 0; i < rightEntries.size(); ++i) {
        if (!rightEntries.at(i).isDir)
            rightFilesByName[rightEntries.at(i).name].append(i);
    }

    // Only files are noted, so a left folder and a right file of the same name are not paired:
    // each gets a row of its own.
    QSet<QString> leftFileNames;
    for (const CompactFileItem& left : std::as_const(leftEntries)) {
        if (left.isDir) {
            level.leftFolders.add(left);
            continue;
        }
        leftFileNames.insert(left.name);
        const auto sameName = rightFilesByName.constFind(left.name);
        if (sameName == rightFilesByName.constEnd()) {
            level.fileRows.append(std::make_shared<CompareItem>(left, std::nullopt));
            continue;
        }
        // Several right files can share a name. One left file pairs with at most two of them: the
        // first of another size and the first of the same size. A left file of 10 bytes against
        // right files of 12, 10 and 15 gives the rows 10/12 and 10/10, in that order; the 15 gets
        // no row.
        const CompactFileItem* otherSize = nullptr;
        const CompactFileItem* sameSize = nullptr;
        for (const qsizetype i : *sameName) {
            const CompactFileItem& right = rightEntries.at(i);
            if (right.Size != left.Size && !otherSize)
                otherSize = &right;
            if (right.Size == left.Size && !sameSize)
                sameSize = &right;
        }
        if (otherSize)
            level.fileRows.append(std::make_shared<CompareItem>(left, *otherSize));
        if (sameSize)
            level.fileRows.append(std::make_shared<CompareItem>(left, *sameSize));
    }
    for (const CompactFileItem& right : std::as_const(rightEntries)) {
        if (right.isDir)
            level.rightFolders.add(right);
        else if (!leftFileNames.contains(right.name))
            level.fileRows.append(std::make_shared<CompareItem>(std::nullopt, right));
    }
    leftEntries.clear();
    rightEntries.clear();
    return level;
}

QCoro::Task<Level> compareOffTheLoop(QList<CompactFileItem> leftEntries, QList<CompactFileItem> rightEntries)
{
    QFuture<Level> comparing = QtConcurrent::run(compareLevel, std::move(leftEntries), std::move(rightEntries));
    co_return co_await comparing;
}

// Parameters are taken by value because the generator runs on after the call returns: each frame
// needs its own paths and its own hold on Shared.
QCoro::AsyncGenerator<QList<CompareItemPtr>> walk(SharedPtr shared, std::optional<QString> leftPath,
                                                  std::optional<QString> rightPath, std::optional<QString> hashType)
{
    if (shared->stopped)
        co_return;
    QList<CompactFileItem> leftEntries;
    // A side without a path stays empty and sends no request. Below a folder that exists only on
    // the left, the right path is none all the way down, so the rows there are left-only.
    if (leftPath) {
        auto listing = listFolder(shared, shared->srcRemote, *leftPath, hashType);
        leftEntries = co_await std::move(listing);
    }
    if (shared->stopped)
        co_return;
    QList<CompactFileItem> rightEntries;
    if (rightPath) {
        auto listing = listFolder(shared, shared->dstRemote, *rightPath, hashType);
        rightEntries = co_await std::move(listing);
    }
    if (shared->stopped)
        co_return;
    const qsizetype entryCount = leftEntries.size() + rightEntries.size();
    Level level;
    // The two sides count together: 1200 and 900 entries make 2100 and go to the worker, although
    // each list alone was small enough for listFolder to convert in place.
    if (entryCount < kWorkerThreshold) {
        level = compareLevel(std::move(leftEntries), std::move(rightEntries));
    } else {
        auto comparing = compareOffTheLoop(std::move(leftEntries), std::move(rightEntries));
        level = co_await std::move(comparing);
        if (shared->stopped)
            co_return;
    }
    QList<CompareItemPtr>& fileRows = level.fileRows;
    FolderMap& leftFolders = level.leftFolders;
    FolderMap& rightFolders = level.rightFolders;
    // A level without files yields no batch, so no empty list is handed out.
    if (!fileRows.isEmpty())
        co_yield std::move(fileRows);

    // Left names come first, then those found only on the right: left b, a and right a, c give b,
    // a, c.
    QStringList names = leftFolders.names;
    for (const QString& name : std::as_const(rightFolders.names)) {
        if (!leftFolders.byName.contains(name))
            names.append(name);
    }
    for (const QString& name : std::as_const(names)) {
        // Stopped while a level below was listed: nothing more is delivered.
        if (shared->stopped)
            co_return;
        std::optional<CompactFileItem> left;
        std::optional<CompactFileItem> right;
        std::optional<QString> leftChild;
        std::optional<QString> rightChild;
        // The children are listed under the folders' own names, before the rows carry
        // their paths below the roots.
        if (const auto found = leftFolders.byName.constFind(name); found != leftFolders.byName.constEnd()) {
            // left is a copy, so the new name it gets below leaves the map's entry as it was.
            left = *found;
            leftChild = childPath(leftPath.value_or(QString()), found->name);
            left->name = pathBelowRoot(left->path, shared->srcPath);
        }
        if (const auto found = rightFolders.byName.constFind(name); found != rightFolders.byName.constEnd()) {
            right = *found;
            rightChild = childPath(rightPath.value_or(QString()), found->name);
            right->name = pathBelowRoot(right->path, shared->dstPath);
        }
        QList<CompareItemPtr> folderRow{std::make_shared<CompareItem>(std::move(left), std::move(right), true)};
        co_yield std::move(folderRow);

        // The level below is drained before the next name is tried, which gives the depth-first
        // order. A CompareListingError from any depth passes through this await to the consumer.
        // After a stop the inner walk just ends, and the test at the top of the loop ends this
        // one.
        auto below = walk(shared, leftChild, rightChild, hashType);
        for (auto it = co_await below.begin(); it != below.end(); co_await ++it)
            co_yield std::move(*it);
    }
}

} // namespace

CompareListingError::CompareListingError(QString remote, QString path, const QString& reason)
    : std::runtime_error(reason.toStdString()), m_remote(std::move(remote)), m_path(std::move(path))
{
}

QString CompareListingError::folder() const
{
    return m_remote + u':' + m_path;
}

FolderComparator::FolderComparator(FolderListing& listing, QString srcRemote, QString srcPath, QString dstRemote,
                                   QString dstPath)
    : m(std::make_shared<Shared>())
{
    m->listing = &listing;
    m->srcRemote = std::move(srcRemote);
    m->srcPath = std::move(srcPath);
    m->dstRemote = std::move(dstRemote);
    m->dstPath = std::move(dstPath);
}

FolderComparator::~FolderComparator()
{
    // A walk still waiting for a listing ends when the listing answers.
    m->stopped = true;
    m->listing = nullptr;
}

void FolderComparator::setRemote(QString srcRemote, QString dstRemote)
{
    // This writes into the object a running walk reads, so the walk's next listing would go to the
    // new remote. The same holds for setFolderPath and the roots cut from folder names.
    m->srcRemote = std::move(srcRemote);
    m->dstRemote = std::move(dstRemote);
}

void FolderComparator::setFolderPath(QString srcPath, QString dstPath)
{
    m->srcPath = std::move(srcPath);
    m->dstPath = std::move(dstPath);
}

void FolderComparator::reset()
{
    if (!m->stopped)
        return;
    // Clearing the flag in place would let a stopped walk that has not ended yet carry on. That
    // walk keeps the old object, with the flag set, and the copy serves the next one.
    auto fresh = std::make_shared<Shared>(*m);
    fresh->stopped = false;
    m = std::move(fresh);
}

void FolderComparator::stop()
{
    m->stopped = true;
}

bool FolderComparator::isStopped() const
{
    return m->stopped;
}

QString FolderComparator::srcRemote() const
{
    return m->srcRemote;
}

QString FolderComparator::dstRemote() const
{
    return m->dstRemote;
}

QString FolderComparator::srcPath() const
{
    return m->srcPath;
}

QString FolderComparator::dstPath() const
{
    return m->dstPath;
}

QCoro::AsyncGenerator<QList<CompareItemPtr>> FolderComparator::compareFolders(std::optional<QString> leftPath,
                                                                              std::optional<QString> rightPath,
                                                                              std::optional<QString> hashType)
{
    return walk(m, std::move(leftPath), std::move(rightPath), std::move(hashType));
}

QCoro::Task<QList<CompactFileItem>> FolderComparator::fetchFileList(QString remote, QString path,
                                                                    std::optional<QString> hashType)
{
    return listFolder(m, std::move(remote), std::move(path), std::move(hashType));
}
