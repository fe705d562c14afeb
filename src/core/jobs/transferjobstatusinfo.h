#pragma once

#include "jobs/transferjobstatus.h"

#include <QString>

// The status of one transfers row with the text of its status column. Immutable.
class TransferJobStatusInfo {
public:
    TransferJobStatusInfo(TransferJobStatus status, QString label, bool isError, QString detail = QString())
        : m_status(status), m_label(std::move(label)), m_isError(isError), m_detail(std::move(detail))
    {
    }

    TransferJobStatus status() const { return m_status; }
    // The text shown in the status column.
    const QString& label() const { return m_label; }
    // The label is an error text and is shown as an error.
    bool isError() const { return m_isError; }
    const QString& detail() const { return m_detail; }

    // The explanation shown with the status (the detail of a failure when it has one).
    QString getStatusExplain() const;

    bool operator==(const TransferJobStatusInfo&) const = default;

private:
    TransferJobStatus m_status;
    QString m_label;
    bool m_isError;
    QString m_detail;
};
