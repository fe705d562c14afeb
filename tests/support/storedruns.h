#pragma once

// Jobs and runs stored as the job list and the history hold them.
#include "awaittask.h"

#include "db/history.h"
#include "db/job.h"

// A job of one source and one destination, stored, with its id.
inline Job storedJob(const QString& title, qint64 type, const QString& srcRemote, const QString& srcPath,
                     const QString& dstRemote, const QString& dstPath)
{
    Job job;
    job.title = title;
    job.type = type;
    job.srcRemote = srcRemote;
    job.srcPath = srcPath;
    job.dstRemote = dstRemote;
    job.dstPath = dstPath;
    job.configJson = QStringLiteral("{}");
    job.isChildJob = QStringLiteral("false");
    job.anotherAddTargetList = QStringLiteral("[]");
    job.id = awaitTask(Job::insert(job));
    return job;
}

// A run of a stored job: started on 6 March 2025 at one o'clock.

inline qint64 addRun(qint64 jobId, const QString& status = QStringLiteral("completed"))
{
    History run;
    run.jobId = jobId;
    run.startTime = QStringLiteral("2025-03-06T01:00:00.000");
    run.status = status;
    return awaitTask(History::insert(run));
}
