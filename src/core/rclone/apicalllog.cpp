/*
 * Gives each outcome its fixed text; a value outside the enumeration falls past the switch and
 * yields a null string.
 */
#include "rclone/apicalllog.h"

QString operationStatusText(OperationStatus status)
{
    switch (status) {
    case OperationStatus::success: return QStringLiteral("OperationStatus.success");
    case OperationStatus::failed: return QStringLiteral("OperationStatus.failed");
    case OperationStatus::exception: return QStringLiteral("OperationStatus.exception");
    }
    return {};
}
