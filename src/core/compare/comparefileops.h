#pragma once

#include "compare/compareitem.h"
#include "compare/transferitemsnotifier.h"
#include "rclone/fileitem.h"

#include <QString>

class CompareDisplay;

// The rules of the comparison window's copies and deletes and the texts of its status line,
// without the window.
namespace comparefileops {

// The listing entry of one side as a file item of `remoteName`, with its folder as parent.
FileItem makeFileItemFromCompactItem(const CompactFileItem& entry, const QString& remoteName);

// The folder a file listed at `sourcePath` below `sourceRoot` goes into below
// `destinationRoot`: the same place relative to the roots, written with a leading "/" and
// without "//", whichever root is empty ("/" for the destination root itself).
QString destinationFolderPath(const QString& sourcePath, const QString& sourceRoot, const QString& destinationRoot);

// Whether `row` takes part in `operation` (the side it reads must be present).
bool isEligible(FileOperationType operation, const CompareItem& row);

// The selected visible rows that take part in `operation`, in selection order.
QList<CompareItemPtr> eligibleSelection(const CompareDisplay& display, FileOperationType operation);

// The centre text of the status line while no copy is shown.
QString pointedStatusText(FileOperationType operation, const CompareDisplay& display);

// "1.50 MB/s", "1023.00 B/s".
QString displaySpeed(double speed);
// "hh:mm:ss" of what is left at that speed; "00:00:00" without a speed.
QString getRemainingTime(qint64 totalSize, qint64 receivedSize, double speed);
// received / total, 0 without a total.
double getProgress(qint64 received, qint64 total);
// The batch's status text: the outcome once it is done, else the count being copied.
QString batchStatusText(const TransferItemsInfo& info, bool cancelled);
// The progress text: percentage and sizes once bytes arrived or the batch is done, else
// "Preparing copy" with `dots` dots.
QString progressText(const TransferItemsInfo& info, int dots);

// A finished copy on its row: the copied entry becomes the other side (at the place it was
// copied to) and a file row becomes equal. A failed one flags the row unless cancelled.
void applyCopyOutcome(CompareItem& row, const TransferItem& item, bool cancelled);
// A deleted side on its row; true when the row is left without a file and goes.
bool applyDeletedSide(CompareItem& row, bool isLeftSide);

} // namespace comparefileops
