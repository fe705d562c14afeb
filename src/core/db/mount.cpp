/*
 * Reads and writes saved mounts as rows of one table. Each operation gives Database a log name and
 * a lambda that runs the statement on the connection it receives; the reading ones, insert and
 * remove also pass the result to give on failure. Rows come back as maps and become Mount objects
 * through fromMap, and writes go the other way through toMap. The lambdas capture by value,
 * because they may run after the calling function has returned.
 */
#include "db/mount.h"

#include "db/database.h"
#include "db/dbsql.h"

namespace {

const QString kById = QStringLiteral("id = ?");

// Callers ask for at most one row, so an empty list is the one case that means not found.
std::optional<Mount> firstMount(const QList<QVariantMap>& rows)
{
    if (rows.isEmpty())
        return std::nullopt;
    return Mount::fromMap(rows.first());
}

} // namespace

Mount Mount::fromMap(const QVariantMap& map)
{
    // The constructor presets status to "configured"; unset here, a map without a status leaves
    // the field unset instead of claiming that value.
    Mount blank;
    blank.status.unset();
    return dbrecord::fromMap(map, blank);
}

QCoro::Task<QList<Mount>> Mount::getAll()
{
    return Database::performOr(QStringLiteral("Mount.getAll"), QList<Mount>(), [](SqliteConnection& c) {
        QList<Mount> mounts;
        for (const QVariantMap& row : dbsql::select(c, table()))
            mounts.append(fromMap(row));
        return mounts;
    });
}

QCoro::Task<std::optional<Mount>> Mount::getMount(qint64 id)
{
    return Database::performOr(QStringLiteral("Mount.getMount"), std::optional<Mount>(),
                                           [id](SqliteConnection& c) {
                                               return firstMount(dbsql::select(c, table(), kById, {id}, {}, 1));
                                           });
}

QCoro::Task<qint64> Mount::insert(Mount mount)
{
    if (mount.status.isNull())
        mount.status = QStringLiteral("configured");
    return Database::performOr(QStringLiteral("Mount.insert"), qint64(-1), [mount](SqliteConnection& c) {
        return dbsql::insertOrReplace(c, table(), mount.toMap());
    });
}

QCoro::Task<void> Mount::update(Mount mount)
{
    return Database::performOrLog(QStringLiteral("Mount.update"), [mount](SqliteConnection& c) {
        // The id picks the row through the WHERE argument, so it is taken out of the columns to
        // assign.
        dbsql::update(c, table(), dbrecord::withoutId(mount.toMap()), kById, {mount.id.toVariant()});
    });
}

QCoro::Task<std::optional<Mount>> Mount::findByMountConfig(QString rcloneInfo, QString remoteName, QString remotePath,
                                                           QString mountPoint)
{
    return Database::performOr(
        QStringLiteral("Mount.findByMountConfig"), std::optional<Mount>(),
        [rcloneInfo, remoteName, remotePath, mountPoint](SqliteConnection& c) {
            return firstMount(dbsql::select(
                c, table(), QStringLiteral("rcloneInfo = ? AND remoteName = ? AND remotePath = ? AND mountPoint = ?"),
                {rcloneInfo, remoteName, remotePath, mountPoint}, {}, 1));
        });
}

QCoro::Task<bool> Mount::remove(qint64 id)
{
    return Database::performOr(QStringLiteral("Mount.delete"), false, [id](SqliteConnection& c) {
        // The number of deleted rows tells a found id from an unknown one.
        return dbsql::remove(c, table(), kById, {id}) > 0;
    });
}

QCoro::Task<void> Mount::updateStatus(qint64 id, QString status, std::optional<QString> errorDetails)
{
    // For example, "mounted" without details writes two columns and clears lastError, while
    // "error" without details writes the status alone.
    DbRow row{{QStringLiteral("status"), status}};
    if (errorDetails)
        row.append({QStringLiteral("lastError"), *errorDetails});
    else if (status != QLatin1String("error"))
        row.append({QStringLiteral("lastError"), QVariant()});
    return Database::performOrLog(QStringLiteral("Mount.updateStatus"),
                                    [id, row](SqliteConnection& c) { dbsql::update(c, table(), row, kById, {id}); });
}
