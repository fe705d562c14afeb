#pragma once

#include "connections/rcloneending.h"
#include "rclone/jobstatus.h"
#include "rclone/statsitem.h"
#include "rclone/transferreditem.h"

#include <QList>
#include <QString>

#include <chrono>
#include <optional>

// How a followed rclone job ended, and the one text that names a failure: the transfers row,
// the run's history, the group stored for the next start and the completion notice all take
// it from here, whichever route learnt of the end (the monitor's status poll, the stop of the
// jobs before the app ends or restarts rclone, the exit of rclone, the start that finds a run
// of an earlier process unfinished). Immutable.
class JobEnd {
public:
    // rclone's word on the job (its job/status, or the refusal of that request). A job it
    // reports finished with success succeeded, whatever the app was doing meanwhile. A
    // failure while the app was ending rclone (`ending`) is the ending's doing: it names the
    // ending, not what rclone says of a stopped job ("context canceled").
    static JobEnd fromStatus(const JobStatus& status, RcloneEnding ending = RcloneEnding::none);
    // What rclone reports of a job it no longer keeps, for a run that began `sinceStart` ago:
    // the job's stats group ("job/<id>", which outlives the job) and the files it lists as
    // transferred. A failure with the last file error (rclone 1.60 counts a file's error in
    // its global statistics, not in the group) or with the group's last error when it counts
    // errors; a success when they show work done without an error. None when they tell
    // nothing of the job: rclone answers for a group it never had (or dropped) with an empty
    // one made then, a job that failed before it did anything counts nothing either, and a
    // group that began well after the run belongs to another job (of an rclone started since,
    // whose numbers began again).
    static std::optional<JobEnd> fromStats(const StatsItem& stats, const QList<TransferredItem>& transferred,
                                           std::chrono::milliseconds sinceStart);
    // The rclone that ran the job is gone before it said how the job ended: it stopped
    // answering, another rclone answers in its place, or the app ended it (`ending`).
    static JobEnd rcloneGone(RcloneEnding ending = RcloneEnding::none);

    bool succeeded() const { return m_succeeded; }
    // The failure's text; empty for a success.
    const QString& message() const { return m_message; }
    // The job did not end by itself: its text stands for the whole job and for each of its
    // files that was cut short, in place of rclone's texts about them.
    bool cutShort() const { return m_cutShort; }
    // The failure details of a run that ended so without a file's error to tell.
    QString failureDetails() const;

    // What rclone says of a job it stopped, and of each file that job was moving.
    static bool isStopText(const QString& error);

    bool operator==(const JobEnd&) const = default;

private:
    JobEnd(bool succeeded, QString message, bool cutShort)
        : m_succeeded(succeeded), m_message(std::move(message)), m_cutShort(cutShort)
    {
    }

    bool m_succeeded;
    QString m_message;
    bool m_cutShort;
};
