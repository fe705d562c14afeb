#pragma once

#include "jobs/exportedjob.h"

#include <QString>

#include <qcoro/qcorotask.h>

// The job table as the job import uses it. The application's implementation forwards to the
// job table record; tests use a table in memory. A failure is an exception of the operation.
class JobImportStore {
public:
    virtual ~JobImportStore() = default;

    // True when no stored job has this title.
    virtual QCoro::Task<bool> isJobNameUnique(QString title) = 0;
    // Stores a new job (its id is none) and returns the id the table gave it.
    virtual QCoro::Task<qint64> insertJob(ExportedJob job) = 0;
    // Sets the child list (`anotherAddTargetList`) of the stored job `id`, nothing else.
    virtual QCoro::Task<> updateTargetList(qint64 id, QString targetList) = 0;
};
