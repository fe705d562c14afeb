#pragma once

#include "jobs/jobgroupinfo.h"
#include "jobs/transferjob.h"

#include <QHash>
#include <QList>

#include <memory>

// The rows of the transfers table for a list of groups: each visible group's row followed by
// one row per file when the group is expanded. A build makes the rows again only for the
// groups whose revision moved since the previous build and reuses the rows of the others.
class TransferRowBuilder {
public:
    // The rows of these groups, in their order. Files that rclone reports as transferred
    // leave the groups' in-flight lists on the way.
    QList<TransferJob> build(const QList<JobGroupInfoPtr>& groups);
    // How many groups the last build made rows for (the others were reused).
    int rebuiltGroups() const { return m_rebuiltGroups; }

    // The rows of one visible group.
    static QList<TransferJob> groupRows(JobGroupInfo& group);

private:
    struct Block {
        std::weak_ptr<JobGroupInfo> group;
        quint64 revision = 0;
        QList<TransferJob> rows;
    };

    QHash<const JobGroupInfo*, Block> m_blocks;
    int m_rebuiltGroups = 0;
};
