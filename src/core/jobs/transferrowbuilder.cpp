#include "jobs/transferrowbuilder.h"

#include <QSet>

namespace {

// The files of a group to show: those in flight before the transferred ones. An in-flight
// entry that rclone has reported as transferred leaves the in-flight list (a lookup by name).
QList<TransferredItem> mergeFiles(JobGroupInfo& group)
{
    const TransferredItemMap& transferred = group.itemsByName();
    QList<TransferredItem>& inFlight = group.items();
    QList<TransferredItem> kept;
    kept.reserve(inFlight.size());
    for (const TransferredItem& item : std::as_const(inFlight)) {
        if (item.name() && transferred.contains(*item.name()))
            continue;
        kept.append(item);
    }
    if (kept.size() != inFlight.size()) {
        inFlight = kept;
        group.markChanged();
    }
    // The in-flight list runs newest first; the files list shows it reversed before the rest.
    QList<TransferredItem> files;
    files.reserve(kept.size() + transferred.size());
    for (auto item = kept.crbegin(); item != kept.crend(); ++item)
        files.append(*item);
    files.append(transferred.values());
    return files;
}

} // namespace

QList<TransferJob> TransferRowBuilder::groupRows(JobGroupInfo& group)
{
    const QList<TransferredItem> files = mergeFiles(group);
    QList<TransferJob> rows;
    rows.append(TransferJob::fromGroup(group));

    double speedSum = 0.0;
    if (group.expanded()) {
        rows.reserve(files.size() + 1);
        // File rows of this job are listed once per name.
        QSet<QString> listed;
        listed.reserve(files.size());
        for (const TransferredItem& file : files) {
            // A time that is no date gives no speed.
            const double speed = files.size() == 1 ? rows.first().speed : file.getSpeed().valueOr(0.0);
            speedSum += speed;
            const QString name = file.name().value_or(QString());
            if (listed.contains(name))
                continue;
            listed.insert(name);
            rows.append(TransferJob::fromFile(group, file, speed));
        }
    }
    TransferJob& first = rows.first();
    if (first.speed == 0 && speedSum > 0 && !files.isEmpty())
        first.speed = speedSum / double(files.size());
    return rows;
}

QList<TransferJob> TransferRowBuilder::build(const QList<JobGroupInfoPtr>& groups)
{
    QHash<const JobGroupInfo*, Block> blocks;
    blocks.reserve(groups.size());
    m_rebuiltGroups = 0;
    for (const JobGroupInfoPtr& group : groups) {
        if (!group || !group->visible())
            continue;
        auto cached = m_blocks.find(group.get());
        const bool reusable = cached != m_blocks.end() && cached->group.lock() == group
                              && cached->revision == group->revision();
        Block block;
        if (reusable) {
            block = std::move(*cached);
        } else {
            block.rows = groupRows(*group);
            // Taken after the rows: merging the files may have moved it.
            block.revision = group->revision();
            block.group = group;
            ++m_rebuiltGroups;
        }
        blocks.insert(group.get(), std::move(block));
    }
    m_blocks = std::move(blocks);
    // One allocation for the whole list: its rows are copied once, never moved on growth.
    qsizetype total = 0;
    for (const JobGroupInfoPtr& group : groups) {
        if (group && group->visible())
            total += m_blocks.value(group.get()).rows.size();
    }
    QList<TransferJob> rows;
    rows.reserve(total);
    for (const JobGroupInfoPtr& group : groups) {
        if (group && group->visible())
            rows.append(m_blocks.find(group.get())->rows);
    }
    return rows;
}
