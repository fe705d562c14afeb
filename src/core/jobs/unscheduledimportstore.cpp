/*
 * Forwards each call to the wrapped store and changes only the job on its way to insertion, whose
 * scheduling is switched off first.
 */
#include "jobs/unscheduledimportstore.h"

#include "jobs/jobmanagerlist.h"

QCoro::Task<bool> UnscheduledImportStore::isJobNameUnique(QString title)
{
    auto check = m_store.isJobNameUnique(std::move(title));
    co_return co_await std::move(check);
}

QCoro::Task<qint64> UnscheduledImportStore::insertJob(ExportedJob job)
{
    auto insert = m_store.insertJob(unscheduled(std::move(job)));
    co_return co_await std::move(insert);
}

QCoro::Task<> UnscheduledImportStore::updateTargetList(qint64 id, QString targetList)
{
    auto update = m_store.updateTargetList(id, std::move(targetList));
    co_await std::move(update);
}

ExportedJob UnscheduledImportStore::unscheduled(ExportedJob job)
{
    // A job without a document, or one whose document cannot be rewritten, passes through
    // unchanged rather than being refused.
    if (job.configJson) {
        if (const std::optional<QString> document = jobmanagerlist::withScheduling(*job.configJson, false))
            job.configJson = *document;
    }
    return job;
}
