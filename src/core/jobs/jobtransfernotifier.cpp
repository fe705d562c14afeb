#include "jobs/jobtransfernotifier.h"

#include "jobs/coretransferrednotifier.h"

#include <QSet>

#include <algorithm>

namespace {

bool holdsName(const QList<TransferredItem>& files, const std::optional<QString>& name)
{
    return std::any_of(files.begin(), files.end(), [&](const TransferredItem& file) { return file.name() == name; });
}

// The files of a group to show: those in flight (newest first) before the transferred ones.
// An in-flight entry that rclone has reported as transferred leaves the in-flight list.
QList<TransferredItem> mergeFiles(JobGroupInfo& group)
{
    QList<TransferredItem> files = group.itemsByName().values();
    const QList<TransferredItem> transferred = files;
    QList<TransferredItem>& inFlight = group.items();
    const qsizetype before = inFlight.size();
    QList<TransferredItem> kept;
    kept.reserve(inFlight.size());
    for (const TransferredItem& item : std::as_const(inFlight)) {
        if (holdsName(transferred, item.name())) {
            continue;
        }
        kept.append(item);
        files.prepend(item);
    }
    if (kept.size() != before) {
        inFlight = kept;
        group.markChanged();
    }
    return files;
}

} // namespace

JobTransferNotifier::JobTransferNotifier(CoreTransferredNotifier& transferred, QObject* parent)
    : StateNotifier({}, parent), m_transferred(transferred)
{
    connect(&m_transferred, &StateNotifierBase::changed, this, &JobTransferNotifier::rebuild);
    rebuild();
}

void JobTransferNotifier::rebuild()
{
    setState(buildCombinedList(m_transferred.state()));
}

QList<TransferJob> JobTransferNotifier::buildCombinedList(const QList<JobGroupInfoPtr>& groups)
{
    QList<TransferJob> rows;
    for (const JobGroupInfoPtr& group : groups) {
        if (!group || !group->visible())
            continue;
        const QList<TransferredItem> files = mergeFiles(*group);
        TransferJob groupRow = TransferJob::fromGroup(*group);
        rows.append(groupRow);
        const qsizetype groupRowIndex = rows.size() - 1;

        double speedSum = 0.0;
        if (group->expanded()) {
            // File rows of this job are listed once per name.
            QSet<QString> listed;
            for (const TransferredItem& file : files) {
                // A time that is no date gives no speed.
                const double speed = files.size() == 1 ? groupRow.speed : file.getSpeed().valueOr(0.0);
                speedSum += speed;
                const QString name = file.name().value_or(QString());
                if (listed.contains(name))
                    continue;
                listed.insert(name);
                rows.append(TransferJob::fromFile(*group, file, speed));
            }
        }
        if (groupRow.speed == 0 && speedSum > 0 && !files.isEmpty())
            rows[groupRowIndex].speed = speedSum / double(files.size());
    }
    return rows;
}
