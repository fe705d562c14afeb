/*
 * Free functions that decide which rows a copy or delete applies to, work out where a copy goes,
 * word the status line and write the result back onto the row. They keep no state: the caller
 * passes the display, row or batch figures each time. The row's type links the two ends, since
 * applyCopyOutcome and applyDeletedSide can change it along with the sides, and isEligible then
 * reads the new type for the next operation.
 */
#include "compare/comparefileops.h"

#include "compare/comparedisplay.h"
#include "l10n/applocalizations.h"
#include "util/filesizeformatter.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace comparefileops {

namespace {

// The path without leading or trailing "/" and with no empty segment.
QString normalised(const QString& path)
{
    // Turns "//a//b/" into "a/b" and "/" into the empty string, so that paths can be compared and
    // joined whatever their slashes.
    const QStringList parts = path.split(u'/', Qt::SkipEmptyParts);
    return parts.join(u'/');
}

QString parentPathOf(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(u'/');
    return slash <= 0 ? QString() : path.left(slash);
}

} // namespace

FileItem makeFileItemFromCompactItem(const CompactFileItem& entry, const QString& remoteName)
{
    FileItem item;
    item.setId(entry.id);
    item.isDir = entry.isDir;
    item.modTime = entry.modTime;
    item.name = entry.name;
    item.setPath(entry.path);
    item.size = entry.Size;
    item.setRemote(remoteName);
    // The parent is made from parentPath alone, with an empty id and a size of -1.
    auto parent = std::make_shared<FileItem>();
    parent->setId(QString());
    parent->isDir = true;
    parent->setPath(entry.parentPath);
    parent->size = -1;
    parent->setRemote(remoteName);
    item.setParent(std::move(parent));
    return item;
}

QString destinationFolderPath(const QString& sourcePath, const QString& sourceRoot, const QString& destinationRoot)
{
    const QString source = normalised(sourcePath);
    const QString root = normalised(sourceRoot);
    const QString target = normalised(destinationRoot);
    QString relative = source;
    // The slash in the prefix test matters: without it, root "data" would also match "database/x".
    // A source outside the root keeps its whole path.
    if (!root.isEmpty()) {
        if (source == root)
            relative.clear();
        else if (source.startsWith(root + u'/'))
            relative = source.mid(root.size() + 1);
    }
    // Source "/src/a/b.txt", root "/src" and target "dst" give "dst/a/b.txt" and so "/dst/a"; with
    // an empty target the result is "/a". Joining only non-empty parts prevents a doubled slash.
    const QString file = target.isEmpty() ? relative : relative.isEmpty() ? target : target + u'/' + relative;
    return u'/' + parentPathOf(file);
}

bool isEligible(FileOperationType operation, const CompareItem& row)
{
    const FileComparisonType type = row.type;
    // A notEqual row can be copied either way, while an equal one can only be deleted. A row of
    // type copyToRight allows only that copy and the delete of its left side, and copyToLeft
    // mirrors this.
    switch (operation) {
    case FileOperationType::copyToRight:
        return row.left && (type == FileComparisonType::copyToRight || type == FileComparisonType::notEqual);
    case FileOperationType::copyToLeft:
        return row.right && (type == FileComparisonType::copyToLeft || type == FileComparisonType::notEqual);
    case FileOperationType::deleteLeftSide:
        return row.left
            && (type == FileComparisonType::copyToRight || type == FileComparisonType::notEqual
                || type == FileComparisonType::equal);
    case FileOperationType::deleteRightSide:
        return row.right
            && (type == FileComparisonType::copyToLeft || type == FileComparisonType::notEqual
                || type == FileComparisonType::equal);
    case FileOperationType::none:
        return false;
    }
    return false;
}

QList<CompareItemPtr> eligibleSelection(const CompareDisplay& display, FileOperationType operation)
{
    QList<CompareItemPtr> rows;
    for (int position : display.selectedIndices()) {
        const CompareItemPtr row = display.at(position);
        if (row && isEligible(operation, *row))
            rows.append(row);
    }
    return rows;
}

QString pointedStatusText(FileOperationType operation, const CompareDisplay& display)
{
    const AppLocalizations& texts = AppLocalizations::of();
    if (operation == FileOperationType::none) {
        const qsizetype count = display.selectedIndices().size();
        return count == 0 ? QString() : texts.itemsSelected(count);
    }
    // A copy to the right and a delete on the left both read the left side. isEligible has
    // required that side, so it holds a value in the sum below.
    const bool leftSide = operation == FileOperationType::copyToRight || operation == FileOperationType::deleteLeftSide;
    qint64 size = 0;
    const QList<CompareItemPtr> rows = eligibleSelection(display, operation);
    for (const CompareItemPtr& row : rows)
        size += leftSide ? row->left->Size : row->right->Size;
    const QString readable = FileSizeFormatter::readableFileSize(double(size));
    switch (operation) {
    case FileOperationType::copyToRight:
        return texts.copyItemsRight(rows.size()) + QStringLiteral(" (") + readable + u')';
    case FileOperationType::copyToLeft:
        return texts.copyItemsLeft(rows.size()) + QStringLiteral(" (") + readable + u')';
    default:
        return QStringLiteral("Delete %1 items (%2)").arg(rows.size()).arg(readable);
    }
}

QString displaySpeed(double speed)
{
    // The steps are powers of 1024: 1536 gives "1.50 kB/s", and 1048576 is the first value shown
    // in MB/s.
    if (speed >= 1048576)
        return QString::number(speed / 1048576, 'f', 2) + QStringLiteral(" MB/s");
    if (speed >= 1024)
        return QString::number(speed / 1024, 'f', 2) + QStringLiteral(" kB/s");
    return QString::number(speed, 'f', 2) + QStringLiteral(" B/s");
}

QString getRemainingTime(qint64 totalSize, qint64 receivedSize, double speed)
{
    const qint64 left = totalSize - receivedSize;
    // 10000 bytes left at 2 per second are 5000 seconds, shown as "01:23:20". More received than
    // expected counts as no time left. Hours do not wrap, so 100 of them give "100:00:00".
    const qint64 seconds = left >= 0 && speed > 0 ? qint64(std::floor(double(left) / speed)) : 0;
    const auto two = [](qint64 value) { return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0')); };
    return two(seconds / 3600) + u':' + two(seconds / 60 % 60) + u':' + two(seconds % 60);
}

double getProgress(qint64 received, qint64 total)
{
    return total == 0 ? 0.0 : double(received) / double(total);
}

QString batchStatusText(const TransferItemsInfo& info, bool cancelled)
{
    const AppLocalizations& texts = AppLocalizations::of();
    if (!info.isFinished()) {
        // Names the item in progress, so 3 completed of 10 reads as 4; the cap keeps the number
        // from passing the total.
        const qint64 current = std::min(info.totalCompleteCount + 1, info.totalCount);
        return texts.copyingItems(current, info.totalCount) + u'.';
    }
    if (info.totalErrorCount < 1)
        return QStringLiteral("%1/%2 ").arg(info.totalCompleteCount).arg(info.totalCount) + texts.copied() + u'.';
    // 10 items with 2 errors start with "8/10, 2 "; the word that follows tells a cancelled batch
    // from one with errors.
    const QString head = QStringLiteral("%1/%2, %3 ")
                             .arg(info.totalCount - info.totalErrorCount)
                             .arg(info.totalCount)
                             .arg(info.totalErrorCount);
    return head + (cancelled ? texts.cancel() : texts.errors()) + u'.';
}

QString progressText(const TransferItemsInfo& info, int dots)
{
    // A finished batch that received nothing also comes here and shows 0 percent; a zero total is
    // caught before the division.
    if (info.totalReceivedSize > 0 || info.isFinished()) {
        const qint64 percent = info.totalSize == 0
            ? 0
            : qint64(std::llround(double(info.totalReceivedSize) / double(info.totalSize) * 100));
        return QString::number(percent) + QStringLiteral("%(")
            + FileSizeFormatter::readableFileSize(double(info.totalReceivedSize)) + u'/'
            + FileSizeFormatter::readableFileSize(double(info.totalSize)) + QStringLiteral(") ")
            + AppLocalizations::of().completed() + u'.';
    }
    return QStringLiteral("Preparing copy") + QString(dots, u'.');
}

void applyCopyOutcome(CompareItem& row, const TransferItem& item, bool cancelled)
{
    if (!item.isCompleted || !item.item)
        return;
    if (!item.isSuccess) {
        if (!cancelled)
            row.error = true;
        return;
    }
    const bool toRight = item.operationType == FileOperationType::copyToRight;
    const FileItem& source = toRight ? item.item->leftItem : item.item->rightItem;
    // On the receiving side the item stands for the destination folder, not for a file, so its
    // path is joined with the name below.
    const FileItem& folder = toRight ? item.item->rightItem : item.item->leftItem;
    CompactFileItem copied;
    copied.name = source.name;
    copied.isDir = source.isDir;
    copied.Size = source.size;
    copied.modTime = source.modTime;
    // Where the copy now is on the other side (not the source's path): a later delete of
    // that side must name this file. Written as listings write paths, without a leading "/".
    const QString folderPath = normalised(folder.path());
    // Only the last segment is used, so a name "sub/a.txt" adds just "a.txt" to the folder.
    const QString name = source.name.section(u'/', -1);
    copied.path = folderPath.isEmpty() ? name : folderPath + u'/' + name;
    copied.parentPath = folderPath;
    copied.id = copied.path;
    if (toRight)
        row.right = copied;
    else
        row.left = copied;
    row.error = false;
    if (!row.isDir)
        row.type = FileComparisonType::equal;
}

bool applyDeletedSide(CompareItem& row, bool isLeftSide)
{
    // One-sided rows react only to a delete of the side they have, and true then tells the caller
    // that the row has nothing left.
    switch (row.type) {
    case FileComparisonType::copyToRight:
        if (!isLeftSide)
            return false;
        row.left.reset();
        return true;
    case FileComparisonType::copyToLeft:
        if (isLeftSide)
            return false;
        row.right.reset();
        return true;
    case FileComparisonType::equal:
    case FileComparisonType::notEqual:
        // The row survives with its other side, and its type becomes the one for that side alone:
        // an equal row losing its left becomes copyToLeft.
        if (isLeftSide) {
            row.left.reset();
            row.type = FileComparisonType::copyToLeft;
        } else {
            row.right.reset();
            row.type = FileComparisonType::copyToRight;
        }
        return false;
    case FileComparisonType::none:
        return false;
    }
    return false;
}

} // namespace comparefileops
