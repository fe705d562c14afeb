/*
 * Maps the job kinds to their stored labels and back. label() holds the texts, and fromLabel()
 * inverts it by trying every kind from all(), so a kind must appear in both to survive the round
 * trip. showProgress() works on the label text and keeps its own list.
 */
#include "jobs/jobgrouptype.h"

namespace jobgrouptype {

QList<JobGroupType> all()
{
    return {JobGroupType::none, JobGroupType::copy, JobGroupType::move, JobGroupType::download,
            JobGroupType::delete_, JobGroupType::sync, JobGroupType::newFolder, JobGroupType::rename,
            JobGroupType::upload};
}

QString label(JobGroupType type)
{
    switch (type) {
    case JobGroupType::none: return QStringLiteral("None");
    case JobGroupType::copy: return QStringLiteral("Copy");
    case JobGroupType::move: return QStringLiteral("Move");
    case JobGroupType::download: return QStringLiteral("Download");
    case JobGroupType::delete_: return QStringLiteral("Delete");
    case JobGroupType::sync: return QStringLiteral("Sync");
    case JobGroupType::newFolder: return QStringLiteral("New Folder");
    case JobGroupType::rename: return QStringLiteral("Rename");
    case JobGroupType::upload: return QStringLiteral("Upload");
    }
    // Reached only for a value outside the enumerators.
    return QStringLiteral("None");
}

JobGroupType fromLabel(const QString& text)
{
    // The match is exact and case-sensitive: "copy" yields none, not copy.
    for (JobGroupType type : all()) {
        if (label(type) == text)
            return type;
    }
    return JobGroupType::none;
}

bool showProgress(const QString& text)
{
    // Built once, on the first call.
    static const QStringList withProgress = {QStringLiteral("Copy"), QStringLiteral("Move"), QStringLiteral("Download"),
                                             QStringLiteral("Upload"), QStringLiteral("Sync")};
    return withProgress.contains(text);
}

} // namespace jobgrouptype
