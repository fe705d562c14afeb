#pragma once

#include "jobs/exportedjob.h"

#include <QList>
#include <QString>

// The outcome of a job import: the jobs stored (parents first, then child jobs, each group in
// file order, with their new ids), and the error that ended the import, if any. Jobs stored
// before an error stay stored and are listed.
struct JobImportResult {
    QList<ExportedJob> jobs;
    QString error;

    bool ok() const { return error.isEmpty(); }
};
