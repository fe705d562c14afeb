/*
 * Keeps the list of job groups with their transferred files, newest first, and moves them between
 * rclone, the registry and the database. At startup, if the options ask for it, stored groups are
 * read, registered and merged into the list. coreTransferred updates a job's group from rclone's
 * file list, optionally stores it, and then lists it. Groups are shared pointers changed in place,
 * so publish announces a change even when the list holds the same pointers. Both paths do their
 * slow work first and take the lock only to merge into the current list.
 */
#include "jobs/coretransferrednotifier.h"

#include "util/detachedtask.h"

#include "rclone/api.h"
#include "jobs/jobgroupmanager.h"
#include "db/dbformat.h"
#include "db/dbjobgroupinfo.h"
#include "db/dbtransferreditem.h"
#include "util/applog.h"
#include "util/global.h"
#include "util/isodatetime.h"
#include "telemetry/usagedatacollector.h"
#include "util/signalwait.h"

#include <QPointer>

#include <algorithm>
#include <exception>


namespace {

// Builds the id text under which the registry and the list know a job: job 7 is "job/7".
QString groupId(int jobId)
{
    return QStringLiteral("job/%1").arg(jobId);
}

// Whether a stored id text is "job/<integer>", the form the list shows.
bool isJobIdString(const QString& id)
{
    // "job/12" splits into two parts and passes. "job/12/3" has three parts, and "job/" leaves an
    // empty number that fails to parse, so both are refused.
    const QStringList parts = id.split(QLatin1Char('/'));
    if (parts.size() != 2 || parts.at(0) != QLatin1String("job"))
        return false;
    bool ok = false;
    parts.at(1).toLongLong(&ok);
    return ok;
}

// The sort is stable, so groups with the same start time keep their relative order.
void sortNewestFirst(QList<JobGroupInfoPtr>& groups)
{
    std::stable_sort(groups.begin(), groups.end(),
                     [](const JobGroupInfoPtr& a, const JobGroupInfoPtr& b) { return a->startTime() > b->startTime(); });
}

// A stored time as ISO-8601 text again; unset when it is no date.
DbField<QString> storedTime(const std::optional<QString>& text)
{
    if (!text)
        return {};
    const auto micros = isodatetime::toEpochMicros(*text);
    if (!micros)
        return {};
    // The division cuts microseconds to whole milliseconds: 1500999 becomes 1500.
    return dbformat::isoText(QDateTime::fromMSecsSinceEpoch(*micros / 1000));
}

std::optional<QString> optionalText(const DbField<QString>& field)
{
    return field.hasValue() ? std::optional<QString>(field.value()) : std::nullopt;
}

template <typename T>
std::optional<T> optionalValue(const DbField<T>& field)
{
    return field.hasValue() ? std::optional<T>(field.value()) : std::nullopt;
}

// Rebuilds a group as a finished, collapsed one, with zero for figures the row lacks. The error
// message is not part of the row; loadFromDatabase derives it once the files are attached.
JobGroupInfoPtr groupFromRow(const DbJobGroupInfo& row)
{
    const JobGroupType type =
        row.jobGroupType.hasValue() ? jobgrouptype::fromLabel(row.jobGroupType.value()) : JobGroupType::none;
    // A row without a readable start time falls back to the epoch, which sorts it to the end of
    // the list.
    const QDateTime start = row.startTimeAsDateTime().value_or(QDateTime::fromMSecsSinceEpoch(0));
    auto group = JobGroupInfo::create(row.jobGroupIdString.value(), row.srcRemote.value(), row.srcPath.value(),
                                      row.dstRemote.value(), row.dstPath.value(), type, start, true,
                                      {.initialTotalBytes = row.totalBytes.valueOr(0),
                                       .initialTransferTime = row.transferTime.valueOr(0.0),
                                       .initialErrors = row.errors.valueOr(0)});
    group->setTotalTransfers(row.totalTransfers.valueOr(0));
    group->setBytes(row.bytes.valueOr(0));
    group->setTransfers(row.transfers.valueOr(0));
    group->setSpeed(row.speed.valueOr(0.0));
    group->setCancelJob(row.isCancelJob.valueOr(false));
    group->setFinished(true);
    group->setExpanded(false);
    return group;
}

TransferredItem itemFromRow(const DbTransferredItem& row)
{
    return TransferredItem({.error = optionalText(row.error),
                            .name = optionalText(row.name),
                            .size = optionalValue(row.size),
                            .bytes = optionalValue(row.bytes),
                            .checked = optionalValue(row.checked),
                            .started_at = optionalText(row.started_at),
                            .completed_at = optionalText(row.completed_at),
                            .group = optionalText(row.original_group_field)});
}

// Counterpart of groupFromRow: a figure to be kept across restarts has to be handled in both. The
// expanded state and the last error are not written.
DbJobGroupInfo rowFromGroup(const JobGroupInfo& group)
{
    DbJobGroupInfo row;
    row.sessionId = Global::sessionId();
    row.jobGroupIdString = group.jobGroupIdString();
    row.srcRemote = group.srcRemote();
    row.srcPath = group.srcPath();
    row.dstRemote = group.dstRemote();
    row.dstPath = group.dstPath();
    row.jobGroupType = jobgrouptype::label(group.jobGroupType());
    row.setStartTimeAsDateTime(group.startTime());
    row.bytes = group.bytes();
    row.totalBytes = group.totalBytes();
    row.speed = group.currentSpeedBps();
    row.transfers = group.transfers();
    row.totalTransfers = group.totalTransfers();
    row.transferTime = group.transferTime();
    row.errors = group.errors();
    row.isCancelJob = group.isCancelJob();
    row.visible = group.visible();
    return row;
}

DbTransferredItem rowFromItem(const TransferredItem& item)
{
    DbTransferredItem row;
    if (item.error())
        row.error = *item.error();
    if (item.name())
        row.name = *item.name();
    if (item.size())
        row.size = *item.size();
    if (item.bytes())
        row.bytes = *item.bytes();
    // An absent flag is stored as false, so after a reload it can no longer be told from a real
    // false. The other fields stay unset when the item lacks them.
    row.checked = item.checked().value_or(false);
    row.started_at = storedTime(item.started_at());
    row.completed_at = storedTime(item.completed_at());
    if (item.group())
        row.original_group_field = *item.group();
    return row;
}

bool hasErrorText(const TransferredItem& item)
{
    return item.error() && !item.error()->isEmpty();
}

// Takes the first non-empty error in the map's order, or an empty text when no file carries one.
QString firstFileError(const JobGroupInfo& group)
{
    for (const TransferredItem& item : group.itemsByName().values()) {
        if (hasErrorText(item))
            return *item.error();
    }
    return {};
}

} // namespace

CoreTransferredNotifier::CoreTransferredNotifier(JobGroupManager& jobGroups, Options options, QObject* parent)
    : StateNotifierBase(parent), m_jobGroups(jobGroups), m_options(options)
{
    // The constructor cannot await, so the load runs detached and the list may still be empty when
    // the first view reads it.
    if (m_options.loadFromDatabase)
        runDetached(loadFromDatabase(), QStringLiteral("Loading the stored job groups"));
}

void CoreTransferredNotifier::publish(QList<JobGroupInfoPtr> groups)
{
    m_state = std::move(groups);
    Q_EMIT changed();
}

// Runs at most one load at a time and does nothing once one has succeeded. A failed load leaves
// m_loaded false, so a later call tries again.
QCoro::Task<void> CoreTransferredNotifier::loadFromDatabase()
{
    QPointer<CoreTransferredNotifier> self(this);
    if (m_loaded)
        co_return;
    if (m_loading) {
        // Ends as well when the notifier is destroyed first: then nothing of it is touched.
        auto finished = signalwait::next(this, &CoreTransferredNotifier::loadFinished);
        co_await std::move(finished);
        co_return;
    }
    // Set before the first suspension, so that a call arriving during the database read waits for
    // this load and does not start a second one.
    m_loading = true;
    try {
        auto readGroups = DbJobGroupInfo::getAll();
        const QList<DbJobGroupInfo> rows = co_await std::move(readGroups);
        if (!self)
            co_return;
        QList<JobGroupInfoPtr> kept;
        for (const DbJobGroupInfo& row : rows) {
            // A row whose visible flag is unset counts as hidden.
            if (!row.visible.valueOr(false))
                continue;
            JobGroupInfoPtr group = groupFromRow(row);
            auto readItems = row.getTransferredItems();
            const QList<DbTransferredItem> items = co_await std::move(readItems);
            if (!self)
                co_return;
            for (const DbTransferredItem& item : items)
                group->itemsByName().insert(item.name.value(), itemFromRow(item));
            // The group's own message is not stored; a failed group tells the one its files
            // carry, as it did before it was stored.
            if (group->errors() > 0)
                group->setLastError(firstFileError(*group));
            // Registration comes before the id check, so a group whose id is not of the listed
            // form is still registered; it is only left out of the list.
            runDetached(m_jobGroups.addJobGroupInfo(group), QStringLiteral("Registering a stored job group"));
            if (isJobIdString(group->jobGroupIdString())) {
                kept.append(group);
            } else {
                appLogDebug(QStringLiteral("Could not parse jobId from jobGroupIdString: %1 for DB id %2")
                                .arg(group->jobGroupIdString())
                                .arg(row.id.value()));
            }
        }
        sortNewestFirst(kept);

        const std::shared_ptr<AsyncMutex> lock = m_lock;
        auto guard = co_await lock->lock();
        if (!self)
            co_return;
        // The current list is read here, under the lock and after the database reads, because
        // coreTransferred may have published jobs in the meantime.
        QList<JobGroupInfoPtr> merged = m_state;
        for (const JobGroupInfoPtr& group : std::as_const(kept)) {
            auto same = std::find_if(merged.begin(), merged.end(), [&](const JobGroupInfoPtr& listed) {
                return listed->jobGroupIdString() == group->jobGroupIdString();
            });
            if (same == merged.end()) {
                merged.append(group);
            } else {
                group->setExpanded((*same)->expanded());
                *same = group;
            }
        }
        // With nothing to show, the list stays as it is and no change is announced.
        if (!kept.isEmpty()) {
            sortNewestFirst(merged);
            publish(std::move(merged));
        }
        m_loaded = true;
    } catch (const std::exception& error) {
        appLogError(QStringLiteral("Error loading transferred jobs from DB: ") + QString::fromUtf8(error.what()));
    }
    if (!self)
        co_return;
    // Cleared before the signal, so that a slot calling this method again after a failure starts a
    // new load and does not wait for a signal that has already gone out. The signal is sent after
    // a failure too, which releases the waiting callers.
    m_loading = false;
    Q_EMIT loadFinished();
}

// Without ask, rclone is not contacted and the group keeps the files it already has; the later
// steps still run. The group has to be in the registry, otherwise the call ends with a log line.
QCoro::Task<void> CoreTransferredNotifier::coreTransferred(int jobId, bool saveToDatabase, bool ask)
{
    QPointer<CoreTransferredNotifier> self(this);
    auto lookup = m_jobGroups.getJobGroupInfo(groupId(jobId));
    const JobGroupInfoPtr group = co_await std::move(lookup);
    if (!self)
        co_return;
    if (!group) {
        appLogDebug(QStringLiteral("JobGroupInfo not found for jobId: %1").arg(jobId));
        co_return;
    }
    // Only a list asked for once the job had ended says that rclone lists no file of it: one
    // asked while it ran may come back after its end, from before its files were done.
    const bool endedWhenAsked = group->finished();
    QList<TransferredItem> files;
    if (ask) {
        auto fetch = API::fetchTransferredJob(jobId);
        files = co_await std::move(fetch);
        if (!self)
            co_return;
    }

    // This refers to the group's own map, so the edits below show at once to other holders of the
    // group, before the list is published.
    TransferredItemMap& byName = group->itemsByName();
    for (const TransferredItem& file : files) {
        if (!file.name() || file.name()->isEmpty())
            continue;
        // The old entry is removed first, so that the insert is a new one and not an overwrite in
        // the old place. The loop below then drops entries from the front until at most
        // kMaxFilesPerGroup remain.
        byName.remove(*file.name());
        byName.insert(*file.name(), file);
        while (byName.size() > kMaxFilesPerGroup)
            byName.removeFirst();
    }
    const JobGroupType type = group->jobGroupType();
    // A finished delete or rename of a single file ends with an empty file list; with two or more
    // files the list stays. When rclone was asked, the next check looks at its reply and not at
    // this map, so the clearing does not pass for an empty reply.
    if ((type == JobGroupType::delete_ || type == JobGroupType::rename) && group->finished() && byName.size() == 1)
        byName.clear();
    // Only a group with no file listed at all: one not asked (rclone gone) keeps what it has.
    if (endedWhenAsked && (ask ? files.isEmpty() : byName.isEmpty()))
        group->completeSrcRemote();
    // What rclone lists of a job that was cut short does not replace what its end says.
    if (group->finished())
        group->applyEndToFiles();
    // The files were edited through a reference to the map, so the group has to be told explicitly
    // that it changed.
    group->markChanged();

    // A failed save is logged inside saveTransferredJobToDb and not passed on, so the group is
    // still counted and listed.
    if (saveToDatabase) {
        auto save = saveTransferredJobToDb(group);
        co_await std::move(save);
        if (!self)
            co_return;
        collectFileExtensionOccurrences(*group);
    }

    const std::shared_ptr<AsyncMutex> lock = m_lock;
    auto guard = co_await lock->lock();
    if (!self)
        co_return;
    QList<JobGroupInfoPtr> groups = m_state;
    auto same = std::find_if(groups.begin(), groups.end(), [&](const JobGroupInfoPtr& listed) {
        return listed->jobGroupIdString() == group->jobGroupIdString();
    });
    if (same != groups.end()) {
        // The listed object may be another one with the same id, for example one read from the
        // database, so its expanded state is carried over before the pointer is replaced.
        group->setExpanded((*same)->expanded());
        *same = group;
    } else {
        // A group new to the list goes to the front without a sort.
        groups.prepend(group);
    }
    publish(std::move(groups));
}

// The rows are built completely before the await, so later changes to the group do not reach this
// save. The shared pointer taken by value keeps the group alive until the end.
QCoro::Task<void> CoreTransferredNotifier::saveTransferredJobToDb(JobGroupInfoPtr group)
{
    try {
        QList<DbTransferredItem> items;
        for (const TransferredItem& item : group->itemsByName().values())
            items.append(rowFromItem(item));
        auto store = DbJobGroupInfo::storeWithItems(rowFromGroup(*group), std::move(items));
        co_await std::move(store);
    } catch (const std::exception& error) {
        appLogDebug(QStringLiteral("Error saving transferred job %1 to DB: %2\n")
                        .arg(group->jobGroupIdString(), QString::fromUtf8(error.what())));
    }
}

// Counts files by lower-case extension, in the order the extensions first appear. "a.tar.GZ"
// counts as "gz", while "README" and "notes." both count as "(no ext)". Without a usage collector
// the counts are dropped.
void CoreTransferredNotifier::collectFileExtensionOccurrences(const JobGroupInfo& group)
{
    ExtensionCounts counts;
    auto add = [&counts](const QString& key) {
        auto same = std::find_if(counts.begin(), counts.end(), [&](const auto& entry) { return entry.first == key; });
        if (same != counts.end())
            ++same->second;
        else
            counts.append({key, 1});
    };
    for (const TransferredItem& item : group.itemsByName().values()) {
        if (!item.name())
            continue;
        const QString& name = *item.name();
        const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
        if (dot < 0 || dot == name.size() - 1)
            add(QStringLiteral("(no ext)"));
        else
            add(name.mid(dot + 1).toLower());
    }
    if (m_options.usage)
        runDetached(m_options.usage->logFileExtensionStats(QStringLiteral("sync_ext_stat"), counts),
                    QStringLiteral("Logging the file types of a sync"));
}

// Searches the list on show and not the registry, so a job that was cleared from the list gives
// null although its group may still exist.
JobGroupInfoPtr CoreTransferredNotifier::listedGroup(int jobId) const
{
    const QString id = groupId(jobId);
    for (const JobGroupInfoPtr& group : m_state) {
        if (group->jobGroupIdString() == id)
            return group;
    }
    return {};
}

// Adds the files with an error text from both file collections, plus one when the group itself
// counts errors. With two failed files in itemsByName, none in items() and a group error count of
// 2, the result is 3. An empty itemsByName gives 0 whatever the group's error count.
int CoreTransferredNotifier::countErrorsForJob(int jobId) const
{
    const JobGroupInfoPtr group = listedGroup(jobId);
    if (!group || group->itemsByName().isEmpty())
        return 0;
    int count = 0;
    for (const TransferredItem& item : group->items())
        count += hasErrorText(item) ? 1 : 0;
    for (const TransferredItem& item : group->itemsByName().values())
        count += hasErrorText(item) ? 1 : 0;
    return count + (group->errors() > 0 ? 1 : 0);
}

// Counts listed groups and not files: a group with five errors adds one.
int CoreTransferredNotifier::errorCountByJob(const QString& id) const
{
    return int(std::count_if(m_state.begin(), m_state.end(), [&](const JobGroupInfoPtr& group) {
        return group->jobGroupIdString() == id && group->errors() > 0;
    }));
}

// The callback holds a guarded pointer, so it may outlive the notifier and then gives 0. The
// registry is passed as a plain pointer and must outlive the context. The callback adds both
// counts, so the job above with a result of 3 comes to 4.
TransferRowContext CoreTransferredNotifier::rowContext() const
{
    QPointer<const CoreTransferredNotifier> self(this);
    return TransferRowContext{&m_jobGroups, [self](int jobId) {
                                  return self ? self->countErrorsForJob(jobId) + self->errorCountByJob(groupId(jobId)) : 0;
                              }};
}

void CoreTransferredNotifier::toggleExpand(int jobId)
{
    if (const JobGroupInfoPtr group = listedGroup(jobId))
        group->setExpanded(!group->expanded());
    // Runs even when the job is not listed. publish takes its list by value, so passing m_state
    // hands it a copy that can be moved back in.
    publish(m_state);
}

void CoreTransferredNotifier::selectedTransferJobFilter(int jobId)
{
    if (const JobGroupInfoPtr group = listedGroup(jobId))
        group->setExpanded(false);
    publish(m_state);
}

// Empties only the list; registered groups and database rows stay. A later coreTransferred lists
// its job again, while loadFromDatabase brings nothing back once it has succeeded.
void CoreTransferredNotifier::clearAllTransferredJobs()
{
    publish({});
}
