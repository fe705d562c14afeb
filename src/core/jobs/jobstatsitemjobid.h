#pragma once

#include "rclone/statsitem.h"

// The latest statistics of one job that the job monitor follows, and whether its row is
// expanded in the views. Immutable.
struct JobStatsItemJobId {
    int jobId = 0;
    StatsItem stats;
    bool isExpanded = true;

    bool operator==(const JobStatsItemJobId&) const = default;
};
