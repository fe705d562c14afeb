#pragma once

#include "jobs/jobimportstore.h"

// An import store that stores every job with scheduling switched off: a job file from any
// remote never starts a sync by itself. The user switches the schedules on in the job manager.
// A document that is no JSON object stays as it is (the scheduler cannot read a schedule from
// it either).
class UnscheduledImportStore : public JobImportStore {
public:
    explicit UnscheduledImportStore(JobImportStore& store) : m_store(store) {}

    QCoro::Task<bool> isJobNameUnique(QString title) override;
    QCoro::Task<qint64> insertJob(ExportedJob job) override;
    QCoro::Task<> updateTargetList(qint64 id, QString targetList) override;

    // The job with "enableScheduling" false in its document.
    static ExportedJob unscheduled(ExportedJob job);

private:
    JobImportStore& m_store;
};
