#pragma once

#include "jobs/exportedjob.h"
#include "jobs/jobimportresult.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

#include <qcoro/qcorotask.h>

class JobImportStore;

// The job export file: a JSON array of saved jobs, each the object of its job table row.
// Export writes it into the per-run temporary folder; import reads it from a local path
// (the job manager moves the file between there and a remote through rclone) and stores
// every job anew, renumbered, with unique parent titles and children linked to their new
// parents.
namespace jobexport {

// The file's text: the jobs' objects, in order, as one compact JSON array.
QByteArray encode(const QList<ExportedJob>& jobs);

// "rclone_jobs_" + the local time as ISO 8601 text with ":" and "." as "-" and "T" as "_" +
// ".json", for example rclone_jobs_2025-03-04_10-20-30-123.json.
QString defaultFileName(const QDateTime& now);

// Writes the jobs into the per-run temporary folder under `fileName` reduced to a plain
// file name (or defaultFileName when empty) and returns the file's path; an empty text on
// any failure, with the log line "Error exporting jobs: <error>".
QString exportJobsToTempFile(const QList<ExportedJob>& jobs, const QString& fileName,
                             const QDateTime& now = QDateTime::currentDateTime());

// Reads and checks the file's text before anything is stored: a JSON array of objects with
// values of the right kinds, no remote name and no path that would begin an rclone argument
// with "-", parent child lists that are JSON lists of ids, and every child job's parent among
// the file's jobs. A missing "lastUpdated" or "created" becomes `now` in the job table's
// format "yyyy-MM-dd HH:mm:ss". Gives none and `error` naming the first fault.
std::optional<QList<ExportedJob>> decode(const QByteArray& text, const QDateTime& now, QString* error = nullptr);

// The largest import file: far above any real job list, low enough to read it whole.
inline constexpr qint64 kMaxImportFileSize = 16 * 1024 * 1024;

// The jobs with scheduling switched off in their documents (every other key kept as stored),
// so that an imported job never starts a sync by itself. A job without a document stays as it
// is; a document that the reader of stored documents refuses gives none and `error`, for the
// scheduler could not tell whether it is switched off.
std::optional<QList<ExportedJob>> unscheduled(QList<ExportedJob> jobs, QString* error = nullptr);

// Reads a local export file of at most kMaxImportFileSize bytes, checks it (decode) and
// switches the schedules off (unscheduled); none and `error` for a file that is refused.
// Touches no database: safe off the event loop.
std::optional<QList<ExportedJob>> readImportFile(const QString& path, const QDateTime& now, QString* error = nullptr);

// Stores the jobs as new rows: parents first (ids and parent ids cleared, child lists "[]",
// titles made unique with " (1)", " (2)", ...), then child jobs (parent ids mapped to the
// new parents, or cleared when the parent is not among the jobs: decode refuses such a file),
// then each parent's child list rewritten with the new ids of the listed children that were
// imported.
QCoro::Task<JobImportResult> importJobs(QList<ExportedJob> jobs, JobImportStore* store);

// Reads a local export file away from the event loop (readImportFile) and imports it
// (importJobs): every job is stored with scheduling off. Logs "Imported <n> jobs from:
// <path>", or "Error importing jobs: <error>".
QCoro::Task<JobImportResult> importJobsFromFile(QString path, JobImportStore* store,
                                                QDateTime now = QDateTime::currentDateTime());

} // namespace jobexport
