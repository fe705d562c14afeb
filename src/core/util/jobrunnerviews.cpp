/*
 * Holds one process-wide pointer; registering again replaces it, null clears it.
 */
#include "jobrunnerviews.h"

namespace {
JobRunnerViews* s_views = nullptr;
}

JobRunnerViews* jobRunnerViews()
{
    return s_views;
}

void registerJobRunnerViews(JobRunnerViews* views)
{
    s_views = views;
}
