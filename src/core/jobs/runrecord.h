#pragma once

#include <QString>

// Who holds a run's claim: the process (its id and the mark of its start, which tells it from
// a later process given the same id) and the claimer in it.
struct RunOwner {
    qint64 pid = 0;
    QString mark;
    QString token;

    bool operator==(const RunOwner&) const = default;
};

// A run of the history under way as the database records it (its claim, see RunClaims): its
// row, the rclone job that carries it, where that job runs, and who follows it.
struct RunRecord {
    qint64 claimId = -1;
    qint64 historyId = -1;
    qint64 rcloneJobId = -1;
    // The address of the rclone server that runs the job; `embedded` when that server was the
    // embedded rclone.
    QString server;
    bool embedded = false;
    RunOwner owner;
    // Whether the owner's process still runs, as seen when the record was read (true when
    // this machine's process table cannot tell).
    bool ownerRuns = true;

    bool operator==(const RunRecord&) const = default;
};
