#pragma once

#include <QDateTime>
#include <QString>

// Outcome of a remote-control request: an answer with status 200, another status, or no
// usable answer at all (time-out, connection failure, undecodable reply).
enum class OperationStatus { success, failed, exception };

// "OperationStatus.success", "OperationStatus.failed", "OperationStatus.exception".
QString operationStatusText(OperationStatus status);

// One entry of the call log: a remote-control request the user caused.
struct APICallLog {
    QDateTime time;
    QString eventType;  // "INFO" or "ERROR"
    QString name;
    OperationStatus status = OperationStatus::success;
    QString message;

    bool operator==(const APICallLog&) const = default;
};
