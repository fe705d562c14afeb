#pragma once

// A run of a stored job as the job history holds it: started on 6 March 2025 at one o'clock.
#include "awaittask.h"

#include "db/history.h"

inline qint64 addRun(qint64 jobId, const QString& status = QStringLiteral("completed"))
{
    History run;
    run.jobId = jobId;
    run.startTime = QStringLiteral("2025-03-06T01:00:00.000");
    run.status = status;
    return awaitTask(History::insert(run));
}
