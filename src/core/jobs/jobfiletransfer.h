#pragma once

#include "explorer/fileoperation.h"
#include "jobs/exportedjob.h"
#include "rclone/fileitem.h"
#include "jobs/jobimportresult.h"
#include "rclone/viewhandle.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

class JobImportStore;

// What an export to a folder came to.
struct JobExportOutcome {
    // The file written into the per-run temporary folder (it stays there); empty when it
    // could not be written.
    QString filePath;
    // Whether rclone copied it into the chosen folder.
    bool copied = false;
};

// The job export file's way to and from a folder of any remote or of the rclone host's
// disks: written in the temporary folder and copied there by rclone, or copied from there
// into the temporary folder and imported. rclone reads and writes the temporary file as a
// path of its own machine, so both need the rclone of this machine.
class JobFileTransfer {
public:
    // The export file's name for a typed name: ".json" appended unless it already ends so
    // (exact letter case); empty for an empty name.
    static QString exportFileName(const QString& typedName);

    // Whether `folder` already holds an entry named `fileName` (in any letter case), as rclone
    // lists the folder now: an export asks before it replaces it.
    static QCoro::Task<FileOperation::NameCheck> existingEntry(FileItem folder, QString fileName);

    // Writes the jobs into the temporary folder under fileName (exportFileName) and copies the
    // file into folder under the same name.
    static QCoro::Task<JobExportOutcome> exportJobsToFolder(ViewHandle context, QList<ExportedJob> jobs,
                                                            QString fileName, FileItem folder);

    // Copies the export file `file` into the temporary folder (named like an export without a
    // name) and imports it into store. A failed copy ends the import with an error and
    // stores nothing.
    static QCoro::Task<JobImportResult> importJobsFromRemoteFile(ViewHandle context, FileItem file,
                                                                 JobImportStore* store,
                                                                 QDateTime now = QDateTime::currentDateTime());
};
