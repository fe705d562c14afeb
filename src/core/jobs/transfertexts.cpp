/*
 * Turns a transfer's status into the fixed English label and explanation shown for it, and
 * supplies the small markers and placeholders used beside them. These are pure functions that
 * share no state, so callers may use them in any order. The two status functions differ in one
 * respect: the explanation may be replaced by a text the caller passes in, the label may not.
 */
#include "jobs/transfertexts.h"

namespace transfertexts {

QString statusLabel(TransferJobStatus status)
{
    switch (status) {
    case TransferJobStatus::queued: return QStringLiteral("Queued");
    case TransferJobStatus::running: return QStringLiteral("Running");
    case TransferJobStatus::successOperated: return QStringLiteral("Success");
    case TransferJobStatus::successNoOperation: return QStringLiteral("No Changes");
    case TransferJobStatus::failed: return QStringLiteral("Failed");
    case TransferJobStatus::canceled: return QStringLiteral("Canceled");
    }
    // A value that matches no case, such as an integer cast to the enum, gives a null string.
    return QString();
}

// Only a failed transfer looks at detail; the other statuses ignore it even when it is filled.
QString statusExplain(TransferJobStatus status, const QString& detail)
{
    switch (status) {
    case TransferJobStatus::queued: return QStringLiteral("Waiting for available workers.");
    case TransferJobStatus::running: return QStringLiteral("Transferring... Time left is estimated from current speed.");
    case TransferJobStatus::successOperated: return QStringLiteral("Completed - changes applied.");
    case TransferJobStatus::successNoOperation: return QStringLiteral("Completed - no changes detected.");
    case TransferJobStatus::failed:
        return detail.isEmpty() ? QStringLiteral("Transfer failed due to errors.") : detail;
    case TransferJobStatus::canceled: return QStringLiteral("Stopped by user.");
    }
    return QString();
}

QString deleteMarker() { return QStringLiteral("(Delete)"); }
QString newMarker() { return QStringLiteral("(New)"); }
QString folderDeletedMarker() { return QStringLiteral("(Folder deleted)"); }
QString noValue() { return QStringLiteral("-"); }
QString unboundedTime() { return QStringLiteral("\u221E"); }

} // namespace transfertexts
