/*
 * Converts saved jobs to a JSON file and back, and stores imported ones under new ids. An import
 * passes through strict stages: the size check, decode, unscheduled, and only then the store, so a
 * file refused by a check leaves the database untouched. Storing itself runs in three passes,
 * because children need their parents' new ids and parents need their children's. The checks
 * report through an optional error text, while the storing coroutines throw, and importJobs turns
 * the exception into the result's error.
 */
#include "jobs/jobexport.h"

#include "util/applog.h"
#include "util/global.h"
#include "jobs/jobimportstore.h"
#include "jobs/jobmanagerlist.h"
#include "util/storedjson.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSaveFile>
#include <QtConcurrent/QtConcurrentRun>

#include <exception>
#include <stdexcept>

#include <qcoro/qcorofuture.h>

namespace jobexport {

namespace {

const QString kDateFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");

// Why the endpoint would be read by rclone as an option, or an empty text. The remote begins
// the argument ("remote:path"); the path begins it when the remote is a local root written
// without a drive ("/") or empty.
QString optionLikeEndpoint(const std::optional<QString>& remote, const std::optional<QString>& path,
                           const QString& which)
{
    const QString remoteText = remote.value_or(QString());
    if (remoteText.startsWith(QLatin1Char('-')))
        return QStringLiteral("the %1 remote \"%2\" begins with \"-\"").arg(which, remoteText);
    // Only in these two cases does the path come first in the argument: "/" with "-x" is refused,
    // while "remote" with "-x" passes because the remote's name leads.
    const bool pathLeads = remoteText.isEmpty() || remoteText == QLatin1String("/");
    if (pathLeads && path.value_or(QString()).startsWith(QLatin1Char('-')))
        return QStringLiteral("the %1 path \"%2\" begins with \"-\"").arg(which, *path);
    return {};
}

QCoro::Task<QString> uniqueTitle(JobImportStore* store, QString title)
{
    if (co_await store->isJobNameUnique(title))
        co_return title;
    // Each candidate is built from the original title, so a taken "Sync" is tried as "Sync (1)",
    // then "Sync (2)", and never as "Sync (1) (1)". The loop has no upper bound and ends at the
    // first free name.
    for (int number = 1;; ++number) {
        const QString candidate = QStringLiteral("%1 (%2)").arg(title).arg(number);
        if (co_await store->isJobNameUnique(candidate))
            co_return candidate;
    }
}

QCoro::Task<qint64> insert(JobImportStore* store, ExportedJob job)
{
    const qint64 id = co_await store->insertJob(job);
    // The id is later used as the key for children and child lists, so a row without a usable one
    // stops the import here instead of producing broken links.
    if (id <= 0)
        throw std::runtime_error("the job table gave no id for the job \"" + job.title.value_or(QString()).toStdString()
                                 + "\"");
    co_return id;
}

// Stores the jobs, listing each in `result` as soon as it is stored; a failure is thrown.
QCoro::Task<> storeJobs(QList<ExportedJob> jobs, JobImportStore* store, JobImportResult* result)
{
    // Maps each id in the file to the id of the newly stored row. Both later passes translate
    // through it, so it must hold all parents before the first child is stored, and all children
    // before the lists are rewritten.
    QHash<qint64, qint64> newIds;
    QList<std::pair<qsizetype, qsizetype>> parents; // index in jobs, index in result->jobs

    // First pass: parents only, wherever they stand in the file.
    for (qsizetype index = 0; index < jobs.size(); ++index) {
        if (jobs[index].isChild())
            continue;
        ExportedJob job = jobs[index];
        // A missing id becomes -1, which fails the test for a positive id below: the job is
        // stored, but nothing can refer to it.
        const qint64 oldId = job.id.value_or(-1);
        job.id.reset();
        job.parentId.reset();
        // The listed ids belong to the file, not to this database. The list stays empty until the
        // third pass knows the new ids, so a failure in between leaves no parent pointing at
        // unrelated rows.
        job.anotherAddTargetList = QStringLiteral("[]");
        // Awaited one job at a time, after the previous insert, so that the check can take titles
        // stored earlier in the same import into account. Untitled jobs stay untitled.
        if (job.title && !job.title->isEmpty())
            job.title = co_await uniqueTitle(store, *job.title);
        job.id = co_await insert(store, job);
        if (oldId > 0)
            newIds.insert(oldId, *job.id);
        // Appended only after the insert succeeded: if a later job throws, the result still lists
        // exactly the rows already stored, which are not rolled back here.
        result->jobs.append(job);
        // Positions are kept rather than references, because the result's list grows further and
        // may move its elements.
        parents.append({index, result->jobs.size() - 1});
    }

    for (const ExportedJob& source : std::as_const(jobs)) {
        if (!source.isChild())
            continue;
        ExportedJob job = source;
        const qint64 oldId = job.id.value_or(-1);
        job.id.reset();
        bool numeric = false;
        const qint64 oldParent = job.parentId.value_or(QString()).toLongLong(&numeric);
        // If the parent had id 7 in the file and was stored as 42, the child's "7" becomes "42".
        // Text that is no number, or an id not stored so far, leaves the child without a parent.
        if (numeric && newIds.contains(oldParent))
            job.parentId = QString::number(newIds.value(oldParent));
        else
            job.parentId.reset();
        job.id = co_await insert(store, job);
        if (oldId > 0)
            newIds.insert(oldId, *job.id);
        result->jobs.append(job);
    }

    // Third pass, over parents only. The original list is read from the source jobs, since the
    // copies in the result were reset to "[]".
    for (const auto& [sourceIndex, resultIndex] : std::as_const(parents)) {
        const QString listed = jobs[sourceIndex].anotherAddTargetList.value_or(QString());
        if (listed.isEmpty())
            continue;
        const auto ids = ExportedJob::targetIds(listed);
        if (!ids)
            throw std::runtime_error("a child list is not a JSON list of ids");
        QJsonArray mapped;
        for (const qint64 id : *ids) {
            // Ids without a stored row are dropped and the order is kept: [8, 9] with only 8
            // stored, as 43, becomes [43].
            if (newIds.contains(id))
                mapped.append(newIds.value(id));
        }
        // Nothing to link, and the row already holds "[]".
        if (mapped.isEmpty())
            continue;
        const QString text = QString::fromUtf8(QJsonDocument(mapped).toJson(QJsonDocument::Compact));
        ExportedJob& parent = result->jobs[resultIndex];
        // The row is updated before the result's copy, so a throwing update leaves the result
        // showing the list as it was before.
        co_await store->updateTargetList(*parent.id, text);
        parent.anotherAddTargetList = text;
    }
}

} // namespace

QByteArray encode(const QList<ExportedJob>& jobs)
{
    OrderedJson array = OrderedJson::array();
    for (const ExportedJob& job : jobs)
        array.push_back(job.toOrderedJson());
    return orderedjson::compact(array);
}

QString defaultFileName(const QDateTime& now)
{
    return QStringLiteral("rclone_jobs_%1.json").arg(now.toString(QStringLiteral("yyyy-MM-dd_HH-mm-ss-zzz")));
}

QString exportJobsToTempFile(const QList<ExportedJob>& jobs, const QString& fileName, const QDateTime& now)
{
    // A typed name is a plain file name in the temporary folder, never a path elsewhere.
    const QString name = fileName.isEmpty() ? defaultFileName(now) : QFileInfo(fileName).fileName();
    // Taking the last path part can still leave no usable name: "a/" gives an empty one and "a/.."
    // gives "..", which would mean a folder.
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..")) {
        appLogDebug(QStringLiteral("Error exporting jobs: \"%1\" is not a file name").arg(fileName));
        return {};
    }
    const QString folder = Global::tempFolder();
    if (folder.isEmpty()) {
        appLogDebug(QStringLiteral("Error exporting jobs: no temporary folder"));
        return {};
    }
    const QString path = QDir(folder).filePath(name);
    QSaveFile file(path);
    // The order matters: QSaveFile writes to a temporary file and replaces the target only in
    // commit, so a failed open or write leaves an earlier export of that name as it was.
    if (!file.open(QIODevice::WriteOnly) || file.write(encode(jobs)) < 0 || !file.commit()) {
        appLogDebug(QStringLiteral("Error exporting jobs: %1").arg(file.errorString()));
        return {};
    }
    appLogDebug(QStringLiteral("Jobs exported to: %1").arg(path));
    return path;
}

std::optional<QList<ExportedJob>> decode(const QByteArray& text, const QDateTime& now, QString* error)
{
    const auto fail = [&](const QString& message) {
        if (error)
            *error = message;
        return std::nullopt;
    };
    QString parseError;
    const std::optional<OrderedJson> document = storedjson::parse(text, &parseError);
    if (!document)
        return fail(QStringLiteral("the file is not JSON: %1").arg(parseError));
    if (!document->is_array())
        return fail(QStringLiteral("the file is not a JSON array of jobs"));
    // Taken once, so all jobs lacking a date get the same one.
    const QString date = now.toString(kDateFormat);
    QList<ExportedJob> jobs;
    const QJsonArray array = orderedjson::toQt(*document).toArray();
    for (qsizetype index = 0; index < array.size(); ++index) {
        // Messages count from 1, while the index counts from 0.
        const QString where = QStringLiteral("job %1: ").arg(index + 1);
        if (!array[index].isObject())
            return fail(where + QStringLiteral("not a JSON object"));
        const QJsonObject object = array[index].toObject();
        QString why;
        auto job = ExportedJob::fromJsonObject(object, &why);
        if (!job)
            return fail(where + why);
        // Decided by whether the key is present, not by its value: a date that is present but null
        // is not replaced.
        if (!object.contains(QLatin1String("lastUpdated")))
            job->lastUpdated = date;
        if (!object.contains(QLatin1String("created")))
            job->created = date;
        // The text is reused for the endpoint checks. The destination is looked at only when the
        // source has no fault, so the first one is reported.
        why = optionLikeEndpoint(job->srcRemote, job->srcPath, QStringLiteral("source"));
        if (why.isEmpty())
            why = optionLikeEndpoint(job->dstRemote, job->dstPath, QStringLiteral("destination"));
        if (!why.isEmpty())
            return fail(where + why);
        // Checked for parents only, because storeJobs rewrites only their lists. An empty list is
        // accepted, as it means no children.
        if (!job->isChild() && !job->anotherAddTargetList.value_or(QString()).isEmpty()
            && !ExportedJob::targetIds(*job->anotherAddTargetList))
            return fail(where + QStringLiteral("the child list is not a JSON list of ids"));
        jobs.append(*job);
    }
    // An extra destination is stored and shown only under its parent: one whose parent is not
    // in the file would be stored and never shown.
    QSet<qint64> parentIds;
    // The parents' ids are collected before any child is checked, so a child may stand before its
    // parent in the file. Parents without an id cannot be referred to.
    for (const ExportedJob& job : std::as_const(jobs)) {
        if (!job.isChild() && job.id)
            parentIds.insert(*job.id);
    }
    for (qsizetype index = 0; index < jobs.size(); ++index) {
        const ExportedJob& job = jobs[index];
        if (!job.isChild())
            continue;
        bool numeric = false;
        const QString parent = job.parentId.value_or(QString());
        const qint64 parentId = parent.toLongLong(&numeric);
        if (!numeric || !parentIds.contains(parentId))
            return fail(QStringLiteral("job %1: it is an extra destination of job \"%2\", which is not in the file")
                            .arg(index + 1)
                            .arg(parent));
    }
    return jobs;
}

std::optional<QList<ExportedJob>> unscheduled(QList<ExportedJob> jobs, QString* error)
{
    // Works on its own copy of the list. One unreadable document refuses the whole list, so no
    // partly switched-off set reaches the caller.
    for (qsizetype index = 0; index < jobs.size(); ++index) {
        std::optional<QString>& document = jobs[index].configJson;
        // A job without a document has no schedule to switch off.
        if (!document || document->isEmpty())
            continue;
        QString why;
        const std::optional<QString> rewritten = jobmanagerlist::withScheduling(*document, false, &why);
        if (!rewritten) {
            if (error)
                *error = QStringLiteral("job %1: its settings (\"configJson\") cannot be read: %2").arg(index + 1).arg(why);
            return std::nullopt;
        }
        document = *rewritten;
    }
    return jobs;
}

std::optional<QList<ExportedJob>> readImportFile(const QString& path, const QDateTime& now, QString* error)
{
    const auto fail = [&](const QString& message) {
        if (error)
            *error = message;
        return std::nullopt;
    };
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("cannot read %1: %2").arg(path, file.errorString()));
    const QString tooLarge = QStringLiteral("the file is larger than %1 MiB, more than any job list")
                                 .arg(kMaxImportFileSize / (1024 * 1024));
    // Tested before reading, so that an oversized file is not loaded. The limit itself is allowed:
    // exactly 16 MiB passes, one byte more does not.
    if (file.size() > kMaxImportFileSize)
        return fail(tooLarge);
    // Read at most one byte past the limit: a file that grows meanwhile is refused as well.
    const QByteArray text = file.read(kMaxImportFileSize + 1);
    if (text.size() > kMaxImportFileSize)
        return fail(tooLarge);
    // decode has already filled the error text when it gives none, so it is passed on without
    // another message.
    const std::optional<QList<ExportedJob>> jobs = decode(text, now, error);
    if (!jobs)
        return std::nullopt;
    return unscheduled(*jobs, error);
}

QCoro::Task<JobImportResult> importJobs(QList<ExportedJob> jobs, JobImportStore* store)
{
    JobImportResult result;
    // No exception derived from std::exception, nor any other, leaves through the returned task:
    // callers check the result instead. The result lives outside the try block, so the jobs stored
    // before the failure remain in it.
    try {
        co_await storeJobs(std::move(jobs), store, &result);
    } catch (const std::exception& exception) {
        result.error = QString::fromUtf8(exception.what());
    } catch (...) {
        result.error = QStringLiteral("unknown failure");
    }
    co_return result;
}

QCoro::Task<JobImportResult> importJobsFromFile(QString path, JobImportStore* store, QDateTime now)
{
    JobImportResult result;
    // Reading and checking a file of up to the limit takes a while: not on the event loop.
    struct Read {
        std::optional<QList<ExportedJob>> jobs;
        QString error;
    };
    // The path and time are captured by copy, so the worker shares nothing with this coroutine.
    // The store is not handed over either: it is used only after the await below.
    auto reading = QtConcurrent::run([path, now] {
        Read read;
        read.jobs = readImportFile(path, now, &read.error);
        return read;
    });
    const Read read = co_await std::move(reading);
    if (read.jobs)
        result = co_await importJobs(*read.jobs, store);
    else
        result.error = read.error;
    if (result.ok())
        appLogDebug(QStringLiteral("Imported %1 jobs from: %2").arg(result.jobs.size()).arg(path));
    else
        appLogDebug(QStringLiteral("Error importing jobs: %1").arg(result.error));
    co_return result;
}

} // namespace jobexport
