#pragma once

#include "db/job.h"

#include <QList>
#include <QString>

#include <optional>

#include <qcoro/qcorotask.h>

class SqliteConnection;

// Stores a job as the job dialog defines it: the parent row and one child row per extra
// destination, written together in one transaction, so a failure anywhere keeps the rows
// that were stored before.
class JobSave {
public:
    // One extra destination's row, and the stored child it was loaded from (whose run history
    // moves to the new row).
    struct Child {
        Job job;
        std::optional<qint64> previousJobId;
    };
    // The rows of one save. A parent with an id replaces that stored job (its old child rows
    // are deleted first); one without is inserted. The parent's `anotherAddTargetList` and
    // the children's `parentId` are written here, once the new ids are known.
    struct Request {
        Job parent;
        QList<Child> children;
    };
    struct Saved {
        qint64 parentId = -1;
        QList<qint64> childIds;
    };

    static QCoro::Task<Saved> saveJob(Request request);
    static Saved saveJob(SqliteConnection& connection, const Request& request);

    // Whether another stored job has exactly this title (case-sensitive). The job `editedId`
    // and its own child jobs (which carry its title) do not count.
    static QCoro::Task<bool> isJobNameTaken(QString title, std::optional<qint64> editedId = std::nullopt);
    static bool isJobNameTaken(SqliteConnection& connection, const QString& title, std::optional<qint64> editedId);
};
