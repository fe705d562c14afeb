#pragma once

#include <QMetaType>
#include <QString>

// The completion notification of a finished job, in the parts the desktop shows.
struct SyncCompletedNotice {
    QString title;
    QString body;
    QString statusLine;
    QString filesLine;
    QString bytesLine;
    QString executionLine;
    // The job group's id ("job/<rclone job id>"), handed back by the details action.
    QString payload;

    bool operator==(const SyncCompletedNotice&) const = default;
};

Q_DECLARE_METATYPE(SyncCompletedNotice)
