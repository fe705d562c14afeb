#pragma once

#include "db/job.h"

#include "jobs/exportedjob.h"
#include "jobs/jobimportstore.h"

#include <QList>

// The job import on the database's job table: every operation is one statement of `Job`,
// and a database failure is passed on as the operation's exception.
class DbJobImportStore : public JobImportStore {
public:
    QCoro::Task<bool> isJobNameUnique(QString title) override;
    QCoro::Task<qint64> insertJob(ExportedJob job) override;
    QCoro::Task<> updateTargetList(qint64 id, QString targetList) override;

    // The export file's object of a stored job (its fifteen columns, null where unset).
    static ExportedJob exportedJob(const Job& job);
    static QList<ExportedJob> exportedJobs(const QList<Job>& jobs);
};
