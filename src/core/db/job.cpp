/*
 * Stores, finds, changes and deletes saved jobs, and turns a job into JSON. The SQL sits in the
 * forms that take a SqliteConnection, and the task forms other than getChildJobs() only copy their
 * arguments and run the matching one through Database::perform. getChildJobs() is a coroutine of
 * its own: it parses the list of ids first and then reads all jobs in one call. Parent links are
 * stored as text, so ids are converted before they are written or compared. The statements name
 * only the job table.
 */
#include "db/job.h"

#include "db/database.h"
#include "db/dbsql.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>

#include <cmath>

namespace {

const QString kById = QStringLiteral("id = ?");

} // namespace

OrderedJson Job::toJson() const
{
    OrderedJson json = OrderedJson::object();
    // The lambda is instantiated for each field type, and if constexpr keeps only the branch that
    // fits it. A field type other than QString must be assignable to OrderedJson as it is. The
    // output order comes from visit().
    visit(*this, [&json](const char* column, const auto& field) {
        using T = std::decay_t<decltype(field.value())>;
        if (!field.hasValue())
            json[column] = nullptr;
        else if constexpr (std::is_same_v<T, QString>)
            json[column] = orderedjson::str(field.value());
        else
            json[column] = field.value();
    });
    return json;
}

bool Job::isEmpty() const
{
    // The defaulted comparison covers all fields, so a field added to the class is included
    // without a change here.
    return *this == Job();
}

QList<Job> Job::getAll(SqliteConnection& connection)
{
    return dbsql::selectRecords<Job>(connection, table());
}

Job Job::get(SqliteConnection& connection, qint64 id)
{
    const auto rows = dbsql::select(connection, table(), kById, {id});
    // A missing row is not an error; callers tell it apart with isEmpty().
    return rows.isEmpty() ? Job() : fromMap(rows.first());
}

qint64 Job::insert(SqliteConnection& connection, const Job& job)
{
    return dbsql::insertOrReplace(connection, table(), job.toMap());
}

void Job::update(SqliteConnection& connection, const Job& job)
{
    dbsql::update(connection, table(), dbrecord::withoutId(job.toMap()), kById, {job.id.toVariant()});
}

void Job::updateParentId(SqliteConnection& connection, qint64 id, qint64 parentId)
{
    // The column holds decimal text: parent 12 is written as "12", the same form deleteChildJobs()
    // compares with.
    dbsql::update(connection, table(), {{QStringLiteral("parentId"), QString::number(parentId)}}, kById, {id});
}

void Job::remove(SqliteConnection& connection, qint64 id)
{
    dbsql::remove(connection, table(), kById, {id});
}

void Job::deleteChildJobs(SqliteConnection& connection, qint64 parentId)
{
    // Both conditions must hold, so a row with this parentId but isChildJob "false" stays. The
    // match goes one level deep: children of a deleted child are not followed.
    dbsql::remove(connection, table(), QStringLiteral("isChildJob = ? AND parentId = ?"),
                  {QStringLiteral("true"), QString::number(parentId)});
}

bool Job::isJobNameUnique(SqliteConnection& connection, const QString& title, const QList<qint64>& excludeIds)
{
    // For excludeIds 3 and 7 the clause becomes title = ? AND id NOT IN (?, ?), with the title, 3
    // and 7 bound in that order. Passing a job's own id lets it keep its present title.
    QString where = QStringLiteral("title = ?");
    QVariantList args{title};
    if (!excludeIds.isEmpty()) {
        where += QStringLiteral(" AND id NOT IN (") + dbsql::placeholders(excludeIds.size()) + QLatin1Char(')');
        for (qint64 id : excludeIds)
            args.append(id);
    }
    // One hit is enough to settle the answer, hence the limit of 1.
    return dbsql::select(connection, table(), where, args, {}, 1).isEmpty();
}

void Job::updateConnectionName(SqliteConnection& connection, const QString& oldName, const QString& newName)
{
    dbsql::update(connection, table(), {{QStringLiteral("connectionName"), newName}},
                  QStringLiteral("connectionName = ?"), {oldName});
}

qint64 Job::countByConnectionName(SqliteConnection& connection, const QString& name)
{
    // Uses the same condition as deleteJobByConnectionName(), so the two agree as long as no write
    // comes between them. The rows are fetched in full and counted here.
    return qint64(dbsql::select(connection, table(), QStringLiteral("connectionName = ?"), {name}).size());
}

void Job::deleteJobByConnectionName(SqliteConnection& connection, const QString& name)
{
    // Child jobs are matched by their own connectionName, not through their parent.
    dbsql::remove(connection, table(), QStringLiteral("connectionName = ?"), {name});
}

QCoro::Task<QList<Job>> Job::getAll()
{
    return Database::perform([](SqliteConnection& c) { return getAll(c); });
}

QCoro::Task<Job> Job::get(qint64 id)
{
    return Database::perform([id](SqliteConnection& c) { return get(c, id); });
}

QCoro::Task<qint64> Job::insert(Job job)
{
    return Database::perform([job](SqliteConnection& c) { return insert(c, job); });
}

QCoro::Task<void> Job::update(Job job)
{
    return Database::perform([job](SqliteConnection& c) { update(c, job); });
}

QCoro::Task<void> Job::updateParentId(qint64 id, qint64 parentId)
{
    return Database::perform([id, parentId](SqliteConnection& c) { updateParentId(c, id, parentId); });
}

QCoro::Task<void> Job::remove(qint64 id)
{
    return Database::perform([id](SqliteConnection& c) { remove(c, id); });
}

QCoro::Task<void> Job::deleteChildJobs(qint64 parentId)
{
    return Database::perform([parentId](SqliteConnection& c) { deleteChildJobs(c, parentId); });
}

// The job is taken by value, so it lives in the coroutine's frame for as long as the task runs.
QCoro::Task<QList<Job>> Job::getChildJobs(std::optional<Job> job)
{
    // The order matters: each test guards the access in the next one. An empty text means no
    // children and has to leave here, since the JSON parser would report it as an error.
    if (!job || !job->anotherAddTargetList.hasValue() || job->anotherAddTargetList.value().isEmpty())
        co_return QList<Job>();
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(job->anotherAddTargetList.value().toUtf8(), &parseError);
    // A broken text such as [3, 5 throws with the parser's message; {} parses but throws with "not
    // an array".
    if (parseError.error != QJsonParseError::NoError || !document.isArray())
        throw DatabaseError(QStringLiteral("Invalid list of child jobs '%1': %2")
                                .arg(job->anotherAddTargetList.value(),
                                     parseError.error != QJsonParseError::NoError ? parseError.errorString()
                                                                                  : QStringLiteral("not an array")));
    QList<qint64> ids;
    for (const QJsonValue& element : document.array()) {
        // JSON numbers are read as doubles: 3 and 3.0 pass, 3.5 differs from its floor and fails,
        // and the string "3" fails isDouble(). Ids are exact up to 2^53.
        const double number = element.toDouble(std::nan(""));
        if (!element.isDouble() || number != std::floor(number)) {
            // QJsonDocument holds only an object or an array at its top, so the element is wrapped
            // and 3.5 is logged as [3.5].
            qWarning("Error fetching child jobs: %s is not an integer",
                     qPrintable(QString::fromUtf8(QJsonDocument(QJsonArray{element}).toJson(QJsonDocument::Compact))));
            // One bad element discards the ids already collected, so a caller never gets a partial
            // list.
            co_return QList<Job>();
        }
        ids.append(qint64(number));
    }
    if (ids.isEmpty())
        co_return QList<Job>();
    // The co_await has to be inside the try, because that is where a failure of the task is
    // rethrown. The error for malformed JSON is thrown before this block and still reaches the
    // caller.
    try {
        auto fetch = Database::perform([ids](SqliteConnection& c) {
            QList<Job> jobs;
            // The loop follows the order of ids, and an id listed twice gives its job twice. If
            // one read throws, the whole list is lost.
            for (qint64 id : ids)
                jobs.append(get(c, id));
            return jobs;
        });
        co_return co_await std::move(fetch);
    } catch (const std::exception& e) {
        qWarning("Error fetching child jobs: %s", e.what());
    }
    co_return QList<Job>();
}

QCoro::Task<bool> Job::isJobNameUnique(QString title, QList<qint64> excludeIds)
{
    // An answer of true holds only for the moment of the query. To check and insert as one step,
    // use the synchronous forms inside Database::transaction.
    return Database::perform(
        [title, excludeIds](SqliteConnection& c) { return isJobNameUnique(c, title, excludeIds); });
}

QCoro::Task<void> Job::updateConnectionName(QString oldName, QString newName)
{
    return Database::perform([oldName, newName](SqliteConnection& c) { updateConnectionName(c, oldName, newName); });
}

QCoro::Task<void> Job::deleteJobByConnectionName(QString name)
{
    return Database::perform([name](SqliteConnection& c) { deleteJobByConnectionName(c, name); });
}

QCoro::Task<qint64> Job::countByConnectionName(QString name)
{
    return Database::perform([name](SqliteConnection& c) { return countByConnectionName(c, name); });
}
