#pragma once

#include "db/dbjobgroupinfo.h"
#include "db/dbtransferreditem.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

class QDialog;
class QWidget;

// The details of a finished job group as stored for this run: source, destination, type,
// start, size, counts, time and errors, and its transferred files in a table. Opened from the
// "See details" action of a completion notification.
class JobGroupInfoDialog {
public:
    // Opens the details over `context` (without a group: the "not found" notice) and returns
    // the dialog; it is deleted when closed, also by a click outside it.
    static QDialog* showDialog(QWidget* context, const std::optional<DbJobGroupInfo>& groupInfo,
                               const std::optional<QList<DbTransferredItem>>& transferredItems);

    // "0 B", else the count in units of 1024 with two decimals: "512.00 B", "1.50 KB", ...,
    // up to TB (larger counts stay in TB); a negative count keeps its sign.
    static QString formatBytes(qint64 count);
    // The numeric date of the current locale with a four-digit year, then the 24-hour time with
    // seconds; "N/A" without a date. A time with a zone shows in UTC, a local one as it is.
    static QString formatDateTime(const std::optional<QDateTime>& time);
};
