/*
 * Writes a job and its extra-destination rows, and answers whether a job title is in use. Each
 * operation has a synchronous form working on a given connection and a coroutine form that runs it
 * through Database. The save depends on its order: children first, then the parent, then the links
 * back.
 */
#include "jobs/jobsave.h"

#include "db/database.h"
#include "db/dbsql.h"
#include "db/history.h"
#include "jobs/exportedjob.h"

#include <QJsonArray>
#include <QJsonDocument>

JobSave::Saved JobSave::saveJob(SqliteConnection& connection, const Request& request)
{
    Saved saved;
    const bool editing = request.parent.id.hasValue();
    if (editing)
        Job::deleteChildJobs(connection, request.parent.id.value());
    QJsonArray ids;
    for (const Child& child : request.children) {
        Job row = child.job;
        // The child gets a fresh id even when it was loaded from a stored row, because an edit has
        // already deleted the old child rows.
        row.id.unset();
        row.isChildJob = QStringLiteral("true");
        const qint64 id = Job::insert(connection, row);
        saved.childIds.append(id);
        ids.append(id);
        if (child.previousJobId)
            History::updateJobId(connection, *child.previousJobId, id);
    }
    Job parent = request.parent;
    parent.isChildJob = QStringLiteral("false");
    // With child ids 7 and 8 the list becomes "[7,8]", and without children "[]".
    parent.anotherAddTargetList = QString::fromUtf8(QJsonDocument(ids).toJson(QJsonDocument::Compact));
    if (editing) {
        Job::update(connection, parent);
        saved.parentId = parent.id.value();
    } else {
        saved.parentId = Job::insert(connection, parent);
    }
    // A new parent has no id until its insert, and that insert waits for the child ids, so the
    // links need this second pass.
    for (qint64 id : std::as_const(saved.childIds))
        Job::updateParentId(connection, id, saved.parentId);
    return saved;
}

QCoro::Task<JobSave::Saved> JobSave::saveJob(Request request)
{
    return Database::transaction([request](SqliteConnection& c) { return saveJob(c, request); });
}

bool JobSave::isJobNameTaken(SqliteConnection& connection, const QString& title, std::optional<qint64> editedId)
{
    QList<qint64> excluded;
    if (editedId) {
        excluded.append(*editedId);
        // Its children by their parent id, and those its own list names.
        const auto children = dbsql::select(connection, Job::table(), QStringLiteral("isChildJob = ? AND parentId = ?"),
                                            {QStringLiteral("true"), QString::number(*editedId)});
        for (const QVariantMap& row : children)
            excluded.append(row.value(QStringLiteral("id")).toLongLong());
        const Job edited = Job::get(connection, *editedId);
        // A missing or unreadable list excludes nothing further.
        excluded.append(ExportedJob::targetIds(edited.anotherAddTargetList.valueOr(QString())).value_or(QList<qint64>()));
    }
    return !Job::isJobNameUnique(connection, title, excluded);
}

QCoro::Task<bool> JobSave::isJobNameTaken(QString title, std::optional<qint64> editedId)
{
    return Database::perform(
        [title, editedId](SqliteConnection& c) { return isJobNameTaken(c, title, editedId); });
}
