#pragma once

#include "jobs/transferjobstatus.h"

#include <QString>

// The fixed English texts of the transfers table, in one place. They are not translated
// today; localized accessors, when wanted, replace the bodies of these functions.
namespace transfertexts {

// "Queued", "Running", "Success", "No Changes", "Failed", "Canceled".
QString statusLabel(TransferJobStatus status);
// The explanation of a status; detail is the failure's own text, used when not empty.
QString statusExplain(TransferJobStatus status, const QString& detail);

QString deleteMarker();          // "(Delete)"
QString newMarker();             // "(New)"
QString folderDeletedMarker();   // "(Folder deleted)"
QString noValue();               // "-"
QString unboundedTime();         // "∞"

} // namespace transfertexts
