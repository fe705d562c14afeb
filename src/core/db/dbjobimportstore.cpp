#include "db/dbjobimportstore.h"

#include <QJsonObject>

QCoro::Task<bool> DbJobImportStore::isJobNameUnique(QString title)
{
    auto query = Job::isJobNameUnique(title);
    co_return co_await std::move(query);
}

QCoro::Task<qint64> DbJobImportStore::insertJob(ExportedJob job)
{
    // A job without an id: the table gives it one.
    auto insert = Job::insert(Job::fromMap(job.toMap()));
    co_return co_await std::move(insert);
}

QCoro::Task<> DbJobImportStore::updateTargetList(qint64 id, QString targetList)
{
    Job change;
    change.id = id;
    change.anotherAddTargetList = targetList;
    auto update = Job::update(change);
    co_await std::move(update);
}

ExportedJob DbJobImportStore::exportedJob(const Job& job)
{
    // The row's own export object (Job::toJson): the one definition of the columns.
    return ExportedJob::fromJsonObject(orderedjson::toQt(job.toJson()).toObject()).value_or(ExportedJob());
}

QList<ExportedJob> DbJobImportStore::exportedJobs(const QList<Job>& jobs)
{
    QList<ExportedJob> exported;
    exported.reserve(jobs.size());
    for (const Job& job : jobs)
        exported.append(exportedJob(job));
    return exported;
}
