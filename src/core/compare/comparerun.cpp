/*
 * Runs one folder comparison from start to end: startComparison notes the two places, loads the
 * exclusion rules, picks a hash and pulls batches of rows from the comparator, passing them
 * through judgeBatch and processBatch until finishRun ranks the folders and reports the counts.
 * Two size jobs run beside the walk and feed the expected total. m_runSerial ties a suspended run
 * to the result it was started for: a new run or a changed side raises it, and the older run
 * leaves at its next check. Stopping leaves the serial alone, so a stopped run can still finish
 * and report its rows.
 */
#include "compare/comparerun.h"

#include "compare/compareretrievingnotifier.h"
#include "compare/excluderule.h"
#include "compare/filtersettingsnotifier.h"
#include "compare/rclonefilter.h"
#include "l10n/applocalizations.h"
#include "rclone/api.h"
#include "remotes/fetchremotelist.h"
#include "remotes/remoteitem.h"
#include "settings/preferences.h"
#include "telemetry/usagedatacollector.h"
#include "util/applog.h"
#include "util/detachedtask.h"
#include "util/jsonread.h"
#include "util/remotepath.h"

#include <QFuture>
#include <QPointer>
#include <QSet>
#include <QSettings>

#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotimer.h>

#include <algorithm>

namespace {

constexpr qint64 kMegabyte = 1048576;
// How often a size job is asked whether it has ended.
constexpr std::chrono::milliseconds kSizePollInterval{500};

QString withoutTrailingColon(QString name)
{
    // One colon goes, not all: "remote:" becomes "remote", while "remote::" becomes "remote:".
    if (name.endsWith(u':'))
        name.chop(1);
    return name;
}

bool isLocal(const RemoteItem& item)
{
    return item.isLocal || item.remoteType == QLatin1String("local");
}

// "crc32" when the list has it, else its first hash, else none; of the hashes the local side
// has, when its list is known.
std::optional<QString> preferredHash(const QStringList& hashes, const QStringList& localHashes)
{
    // An empty localHashes means the local list is unknown, so nothing is ruled out. With hashes
    // {md5, sha1} and localHashes {sha1}, only sha1 is usable and is returned.
    QStringList usable;
    for (const QString& hash : hashes) {
        if (localHashes.isEmpty() || localHashes.contains(hash))
            usable.append(hash);
    }
    if (usable.contains(QLatin1String("crc32")))
        return QStringLiteral("crc32");
    if (!usable.isEmpty())
        return usable.first();
    return std::nullopt;
}

// Whether `path` is `root` or lies below it (a whole path segment).
bool liesIn(const QString& path, const QString& root)
{
    QString base = root;
    while (base.endsWith(u'/'))
        base.chop(1);
    // A root of only slashes ends up empty and holds every path. Otherwise the character after the
    // root must be a slash: with root "docs", "docs/a" lies in it and "docs2/a" does not. Reading
    // that character stays in range because a path that starts with the root and differs from it
    // is longer.
    return base.isEmpty() || path == base || (path.startsWith(base) && path.at(base.size()) == u'/');
}

// Turns tallies keyed by row position into a ranking, leaving out folders without changes. {0: 3,
// 4: 0, 7: 1, 9: 3} becomes (7, 1), (0, 3), (9, 3).
QList<QPair<int, qint64>> sortedAboveZero(const QHash<int, qint64>& values)
{
    QList<QPair<int, qint64>> sorted;
    for (auto it = values.constBegin(); it != values.constEnd(); ++it) {
        if (it.value() > 0)
            sorted.append({it.key(), it.value()});
    }
    // Equal values fall back to the row position, because a QHash is walked in no defined order
    // and ties would otherwise change places between runs.
    std::stable_sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) {
        return a.second != b.second ? a.second < b.second : a.first < b.first;
    });
    return sorted;
}

} // namespace

// --- Display toggles -------------------------------------------------------------------

CompareDisplayToggles CompareDisplayToggles::load()
{
    QSettings& store = Preferences::store();
    CompareDisplayToggles toggles;
    toggles.isShowCopyToRight = store.value(QStringLiteral("isShowCopyToRight"), false).toBool();
    toggles.isShowCopyToLeft = store.value(QStringLiteral("isShowCopyToLeft"), false).toBool();
    toggles.isShowEqual = store.value(QStringLiteral("isShowEqual"), false).toBool();
    toggles.isShowNotEqual = store.value(QStringLiteral("isShowNotEqual"), false).toBool();
    toggles.isShowError = store.value(QStringLiteral("isShowError"), false).toBool();
    return toggles;
}

void CompareDisplayToggles::save() const
{
    // The keys must stay the same as in load; a toggle saved under another key would read back as
    // off.
    QSettings& store = Preferences::store();
    store.setValue(QStringLiteral("isShowCopyToRight"), isShowCopyToRight);
    store.setValue(QStringLiteral("isShowCopyToLeft"), isShowCopyToLeft);
    store.setValue(QStringLiteral("isShowEqual"), isShowEqual);
    store.setValue(QStringLiteral("isShowNotEqual"), isShowNotEqual);
    store.setValue(QStringLiteral("isShowError"), isShowError);
}

void CompareDisplayToggles::applyTo(CompareItem& item) const
{
    switch (item.type) {
    case FileComparisonType::copyToRight:
        item.visible = isShowCopyToRight;
        break;
    case FileComparisonType::copyToLeft:
        item.visible = isShowCopyToLeft;
        break;
    case FileComparisonType::equal:
        item.visible = isShowEqual;
        break;
    case FileComparisonType::notEqual:
        item.visible = isShowNotEqual;
        break;
    case FileComparisonType::none:
        // A row of type none without an error keeps the visibility it had, so plain folder rows
        // are not hidden by the toggles.
        if (item.error)
            item.visible = isShowError;
        break;
    }
    // Must come after the switch, since it overrides it: with every toggle off nothing is filtered
    // and the row is shown, whereas with only isShowEqual on, a notEqual row is hidden.
    if (allOff())
        item.visible = true;
}

// --- The run ---------------------------------------------------------------------------

CompareRun::CompareRun(Services services, QString leftRemoteName, QString leftPath, QString rightRemoteName,
                       QString rightPath, QObject* parent)
    : QObject(parent),
      m_services(services),
      m_leftRemoteName(withoutTrailingColon(std::move(leftRemoteName))),
      m_rightRemoteName(withoutTrailingColon(std::move(rightRemoteName))),
      m_leftPath(std::move(leftPath)),
      m_rightPath(std::move(rightPath)),
      m_comparator(services.listing, QString(), QString(), QString(), QString())
{
    // The places are read from the members because the constructor's arguments have been moved
    // from by now. startComparison sets them again after it resets the comparator.
    m_comparator.setRemote(m_leftRemoteName, m_rightRemoteName);
    m_comparator.setFolderPath(m_leftPath, m_rightPath);
}

CompareRun::~CompareRun()
{
    stopSizeJobs();
}

bool CompareRun::setSide(bool isLeft, QString remoteName, QString path)
{
    // The colon is dropped before the comparison below, so "remote:" and "remote" count as the
    // same place and a running comparison is left undisturbed.
    remoteName = withoutTrailingColon(std::move(remoteName));
    QString& remote = isLeft ? m_leftRemoteName : m_rightRemoteName;
    QString& folder = isLeft ? m_leftPath : m_rightPath;
    if (remote == remoteName && folder == path)
        return false;
    remote = std::move(remoteName);
    folder = std::move(path);
    // The walk of the earlier places ends; its rows and counts go.
    ++m_runSerial;
    // With the serial already raised, a run suspended in startComparison returns at its next check
    // without reaching finishRun, so it cannot add rows to the cleared result or emit completed
    // for the old places.
    m_comparator.stop();
    stopSizeJobs();
    m_isComparing = false;
    m_isStopRequested = false;
    m_outcome = Outcome::none;
    resetResult();
    m_runLeftRemote.clear();
    m_runRightRemote.clear();
    m_runLeftRoot.clear();
    m_runRightRoot.clear();
    // Cleared after stopSizeJobs, which makes the pending counts drop out; a late reply therefore
    // cannot add to the fresh total.
    m_services.retrieving.clearValue();
    Q_EMIT changed();
    return true;
}

std::optional<QString> CompareRun::chooseHashType(const RemoteItem& left, const RemoteItem& right)
{
    const bool leftLocal = isLocal(left);
    const bool rightLocal = isLocal(right);
    // Two local sides need no look at their hash lists.
    if (leftLocal && rightLocal)
        return QStringLiteral("crc32");
    if (leftLocal)
        return preferredHash(right.getHashes(), left.getHashes());
    if (rightLocal)
        return preferredHash(left.getHashes(), right.getHashes());
    const QStringList leftHashes = left.getHashes();
    const QStringList rightHashes = right.getHashes();
    if (leftHashes.isEmpty() || rightHashes.isEmpty())
        return std::nullopt;
    // The preferred hashes win over the left side's order: left {sha1, md5} and right {md5, sha1}
    // give md5, although sha1 is listed first on the left.
    for (const QString& preferred : {QStringLiteral("crc32"), QStringLiteral("md5")}) {
        if (leftHashes.contains(preferred) && rightHashes.contains(preferred))
            return preferred;
    }
    // Without a shared preferred hash the left side's order decides, so swapping the sides can
    // choose another hash.
    for (const QString& hash : leftHashes) {
        if (rightHashes.contains(hash))
            return hash;
    }
    return std::nullopt;
}

QString CompareRun::extensionOf(const QString& name)
{
    // Only the last dot counts: "a.tar.gz" gives "gz" and ".profile" gives "profile". A name
    // ending in a dot has nothing after it and is grouped with the names that have no dot.
    const qsizetype dot = name.lastIndexOf(u'.');
    const QString extension = dot < 0 ? QString() : name.mid(dot + 1).toLower();
    return extension.isEmpty() ? QStringLiteral("(no ext)") : extension;
}

void CompareRun::resetResult()
{
    // Leaves the serial, the running and stop flags and the outcome alone; the callers set those
    // themselves.
    m_leftFolderCount = m_rightFolderCount = 0;
    m_leftFileCount = m_rightFileCount = 0;
    m_leftTotalSize = m_rightTotalSize = 0;
    m_currentFolderIndex = 0;
    m_filteredOutCount = 0;
    m_changedCountByFolder.clear();
    m_changedSizeByFolder.clear();
    m_foldersByCount.clear();
    m_foldersBySize.clear();
    m_compareItems.clear();
    m_failure.clear();
}

void CompareRun::fail(const QString& message)
{
    // The state is set before the signals, so a slot that reads outcome() or failure() already
    // sees the end of the run. Rows received so far stay in the result.
    appLogError(QStringLiteral("Folder comparison ended early: ") + message);
    m_failure = message;
    m_isComparing = false;
    m_outcome = Outcome::endedEarly;
    stopSizeJobs();
    Q_EMIT changed();
    Q_EMIT runFailed(message);
}

QCoro::Task<void> CompareRun::startComparison()
{
    // A side without a folder is never filled in from anywhere else (such as the root of the
    // file system): the run waits until the side has one.
    if (!hasBothSides())
        co_return;
    // The object can be destroyed or a newer run started during any co_await below. After each one
    // self is tested first, because reading m_runSerial through a destroyed object would be
    // invalid, and then the serial.
    QPointer<CompareRun> self(this);
    const quint64 serial = ++m_runSerial;
    const AppLocalizations& texts = AppLocalizations::of();
    if (m_services.usage) {
        UsageParameters parameters{{QStringLiteral("src"), m_services.remotes.getRemoteType(m_leftRemoteName).value_or(QString())},
                                   {QStringLiteral("dst"), m_services.remotes.getRemoteType(m_rightRemoteName).value_or(QString())}};
        runDetached(m_services.usage->logEvent(QStringLiteral("on_start_comparison"), std::move(parameters)),
                    QStringLiteral("Recording a usage event"));
    }
    m_isComparing = true;
    m_isStopRequested = false;
    m_outcome = Outcome::none;
    // The previous run's walk (if still waiting for a listing) ends with it, and so do its
    // size jobs.
    m_comparator.stop();
    // The old jobs must be stopped before m_sizeSerial takes the new serial further down, as
    // stopSizeJobs sets it to 0 and would make the new counts unwanted.
    stopSizeJobs();
    m_comparator.reset();
    m_comparator.setRemote(m_leftRemoteName, m_rightRemoteName);
    m_comparator.setFolderPath(m_leftPath, m_rightPath);
    resetResult();
    // Operations on the rows use these noted places, so they are set together with the cleared
    // result.
    m_runLeftRemote = m_leftRemoteName;
    m_runRightRemote = m_rightRemoteName;
    m_runLeftRoot = m_leftPath;
    m_runRightRoot = m_rightPath;
    Q_EMIT changed();
    m_services.retrieving.clearValue();

    // Checked after the reset, so a refused run also removes the previous result and leaves the
    // outcome at none.
    if (m_leftRemoteName == m_rightRemoteName && m_leftPath == m_rightPath) {
        m_isComparing = false;
        Q_EMIT changed();
        Q_EMIT inputRequired();
        co_return;
    }

    // The expected totals arrive on their own; a failed one leaves the total lower.
    m_sizeSerial = serial;
    // Both counts run detached and are not awaited, so a slow or failed size request does not hold
    // up the walk.
    runDetached(countFiles(API::prepareFs(m_leftRemoteName) + m_leftPath, serial),
                QStringLiteral("Asking for the left tree's size"));
    runDetached(countFiles(API::prepareFs(m_rightRemoteName) + m_rightPath, serial),
                QStringLiteral("Asking for the right tree's size"));

    auto loading = m_services.filters.loadFilters();
    const QList<ExcludeRule> rules = co_await std::move(loading);
    if (!self || serial != m_runSerial)
        co_return;

    QStringList patterns;
    QSet<QString> seen;
    std::optional<qint64> sizeLimit;
    for (const ExcludeRule& rule : rules) {
        // An existRule applies whatever its isChecked says; a customRule applies only when
        // checked.
        const bool pattern = rule.type == ExcludeRuleType::existRule
            || (rule.type == ExcludeRuleType::customRule && rule.isChecked);
        if (pattern) {
            const QString line = u'-' + rule.rule;
            // Repeated patterns are added once, and the list keeps the order of first appearance;
            // the set serves only for the lookup.
            if (!seen.contains(line)) {
                seen.insert(line);
                patterns.append(line);
            }
        }
        // The first checked maxSize rule sets the limit and later ones are ignored. A size of 5
        // gives 5 * 1048576 = 5242880 bytes.
        if (rule.type == ExcludeRuleType::maxSize && rule.isChecked && !sizeLimit)
            sizeLimit = rule.size * kMegabyte;
    }
    // Each run gets a new filter object. A worker still judging a batch of an earlier run holds
    // its own reference to the old one, so the two never share it.
    m_filter = std::make_shared<RcloneFilter>();
    m_hasPatterns = !patterns.isEmpty();
    m_sizeLimit = sizeLimit.value_or(0);
    if (m_hasPatterns) {
        try {
            m_filter->clearRules();
            m_filter->addRules(patterns);
        } catch (const GlobFormatError& error) {
            fail(texts.compareFilterPatternInvalid(error.message()));
            co_return;
        }
    }

    std::optional<QString> hashType;
    // With hashes off, hashType stays empty and the remotes are not asked for their hash lists.
    if (m_useHashes) {
        auto leftSource = hashSource(m_runLeftRemote);
        const std::shared_ptr<const RemoteItem> left = co_await std::move(leftSource);
        if (!self || serial != m_runSerial)
            co_return;
        auto rightSource = hashSource(m_runRightRemote);
        const std::shared_ptr<const RemoteItem> right = co_await std::move(rightSource);
        if (!self || serial != m_runSerial)
            co_return;
        // A missing source ends the run, unlike two known sides without a common hash, which go on
        // with an empty hashType. If both are missing, the left one is named.
        if (!left || !right) {
            fail(texts.compareRemoteNotFound(!left ? m_runLeftRemote : m_runRightRemote));
            co_return;
        }
        hashType = chooseHashType(*left, *right);
    }

    auto stream = m_comparator.compareFolders(m_runLeftRoot, m_runRightRoot, hashType);
    try {
        for (auto it = co_await stream.begin(); it != stream.end(); co_await ++it) {
            // A closed window or a newer run: the rest of the walk is not wanted.
            if (!self || serial != m_runSerial)
                co_return;
            // Leaves the loop instead of the coroutine, so that finishRun still ranks the folders
            // and reports the rows received. The batch just delivered is dropped.
            if (m_isStopRequested)
                break;
            const QList<CompareItemPtr> batch = *it;
            auto judging = judgeBatch(batch);
            const QList<bool> excluded = co_await std::move(judging);
            // A stop during judging does not change the serial, so this batch is still added and
            // the walk ends at the next one.
            if (!self || serial != m_runSerial)
                co_return;
            processBatch(batch, excluded);
        }
    } catch (const CompareListingError& error) {
        // An error from an abandoned walk must not mark the newer result as failed.
        if (!self || serial != m_runSerial)
            co_return;
        // Ranks the rows received before the error; it has to precede fail, whose signals make the
        // views read the rankings.
        sortFolderList();
        fail(texts.compareListingFailed(error.folder(), error.reason()));
        co_return;
    }
    // The stream may also end because the walk was stopped for a newer run or a changed side, and
    // then this run must not report completion.
    if (!self || serial != m_runSerial)
        co_return;
    finishRun();
}

namespace {

// The rows a batch loses to the patterns or the size limit. Each entry is matched below the
// root of the side it was listed on.
QList<bool> excludedRows(std::shared_ptr<RcloneFilter> filter, bool hasPatterns, qint64 sizeLimit, QString leftRoot,
                         QString rightRoot, QList<CompareItemPtr> batch)
{
    // Works on its arguments alone, which are held by value, so it can run on a worker thread
    // while the CompareRun is destroyed or restarted. The result has one entry per row, in batch
    // order.
    QList<bool> excluded(batch.size(), false);
    for (qsizetype i = 0; i < batch.size(); ++i) {
        const CompareItem& row = *batch.at(i);
        // The row must have at least one side. For a row with both, the left entry stands for the
        // pair in the pattern and the size test.
        const CompactFileItem& side = row.left ? *row.left : *row.right;
        const QString& root = row.left ? leftRoot : rightRoot;
        // A path outside the root is matched with an empty root. The size test is strict: under a
        // limit of 5242880 a file of exactly that size stays and one of 5242881 goes.
        excluded[i] = (hasPatterns && filter->shouldExclude(side.path, liesIn(side.path, root) ? root : QString(), side.isDir))
            || (sizeLimit > 0 && side.Size > sizeLimit);
    }
    return excluded;
}

// Batches of at least this many rows are judged on a worker thread.
constexpr qsizetype kWorkerThreshold = 1000;

} // namespace

QCoro::Task<QList<bool>> CompareRun::judgeBatch(QList<CompareItemPtr> batch)
{
    // Returns a full list of false, not an empty one, because processBatch reads an entry for
    // every row.
    if (!m_hasPatterns && m_sizeLimit <= 0)
        co_return QList<bool>(batch.size(), false);
    if (batch.size() < kWorkerThreshold)
        co_return excludedRows(m_filter, m_hasPatterns, m_sizeLimit, m_runLeftRoot, m_runRightRoot, std::move(batch));
    // The filter is used by one batch at a time: the next is asked for only after this one.
    QFuture<QList<bool>> judging = QtConcurrent::run(excludedRows, m_filter, m_hasPatterns, m_sizeLimit, m_runLeftRoot,
                                                     m_runRightRoot, std::move(batch));
    // Nothing after this await touches a member, so the run may be gone when the worker finishes;
    // the caller checks for that.
    co_return co_await judging;
}

void CompareRun::processBatch(const QList<CompareItemPtr>& batch, const QList<bool>& excluded)
{
    QList<CompareItemPtr> kept;
    kept.reserve(batch.size());
    for (qsizetype i = 0; i < batch.size(); ++i) {
        const CompareItemPtr& row = batch.at(i);
        if (excluded.at(i)) {
            // Counts entries, not rows: an excluded row with both sides adds 2.
            m_filteredOutCount += row->left && row->right ? 2 : 1;
            continue;
        }
        kept.append(row);
    }
    // Done before the return for an empty batch, so a dropped pattern is reported even when every
    // row was excluded. The filter is idle here, since the judging has ended.
    if (m_hasPatterns) {
        for (const QString& pattern : m_filter->takeDroppedPatterns())
            Q_EMIT filterPatternDropped(AppLocalizations::of().compareFilterPatternDropped(pattern));
    }
    if (kept.isEmpty())
        return;
    // Positions in m_compareItems are the keys of the folder tallies, so the new rows are numbered
    // from the old size on.
    const int first = int(m_compareItems.size());
    m_compareItems.append(kept);
    for (int p = first; p < int(m_compareItems.size()); ++p) {
        CompareItem& row = *m_compareItems.at(p);
        if (row.isDir) {
            if (row.left)
                ++m_leftFolderCount;
            if (row.right)
                ++m_rightFolderCount;
            // The folder starts at zero and becomes the one that the changed files after it are
            // counted under, until the next folder row arrives.
            m_changedCountByFolder.insert(p, 0);
            m_changedSizeByFolder.insert(p, 0);
            m_currentFolderIndex = p;
        } else {
            if (row.left) {
                ++m_leftFileCount;
                m_leftTotalSize += row.left->Size;
            }
            if (row.right) {
                ++m_rightFileCount;
                m_rightTotalSize += row.right->Size;
            }
            // A row with both sides adds the left size to its folder, the same choice as in
            // refreshFolderRankings, so that a recount gives the same sums.
            if (row.isChangedFile())
                checkChangeFilesInFolder(row.left ? row.left->Size : row.right->Size);
        }
        m_toggles.applyTo(row);
    }
    // Sent after tallies and visibility are set, so the views never draw a new row with a stale
    // flag.
    Q_EMIT rowsAppended(first, int(kept.size()));
    Q_EMIT changed();
}

void CompareRun::checkChangeFilesInFolder(qint64 size)
{
    // An empty hash means no folder row has come yet; without this test the file would be booked
    // under position 0, which may not be a folder.
    if (m_changedCountByFolder.isEmpty())
        return;
    m_changedCountByFolder[m_currentFolderIndex] += 1;
    m_changedSizeByFolder[m_currentFolderIndex] += size;
}

void CompareRun::sortFolderList()
{
    m_foldersByCount = sortedAboveZero(m_changedCountByFolder);
    m_foldersBySize = sortedAboveZero(m_changedSizeByFolder);
}

bool CompareRun::removeItem(const CompareItem* row)
{
    const auto found = std::find_if(m_compareItems.cbegin(), m_compareItems.cend(),
                                    [row](const CompareItemPtr& item) { return item.get() == row; });
    if (found == m_compareItems.cend())
        return false;
    // May release the last reference to the row, so the caller's pointer is not used after this.
    m_compareItems.erase(found);
    refreshFolderRankings();
    Q_EMIT changed();
    return true;
}

void CompareRun::refreshFolderRankings()
{
    // Counted anew rather than lowered by one, because a removal shifts every later position. With
    // folders at 0 and 2 and a changed file after each, removing row 1 moves the second folder to
    // 1, and the ranking becomes (1, 1) instead of keeping position 2.
    m_changedCountByFolder.clear();
    m_changedSizeByFolder.clear();
    int current = -1;
    for (int p = 0; p < int(m_compareItems.size()); ++p) {
        const CompareItem& row = *m_compareItems.at(p);
        if (row.isDir) {
            current = p;
            m_changedCountByFolder.insert(p, 0);
            m_changedSizeByFolder.insert(p, 0);
        } else if (current >= 0 && row.isChangedFile()) {
            m_changedCountByFolder[current] += 1;
            m_changedSizeByFolder[current] += row.left ? row.left->Size : row.right->Size;
        }
    }
    // Keeps later batches of a running walk counting under the right folder after positions have
    // moved.
    if (current >= 0)
        m_currentFolderIndex = current;
    sortFolderList();
}

void CompareRun::finishRun()
{
    sortFolderList();
    m_isComparing = false;
    // A stopped run gets here too and also emits completed, with the counts of the rows it
    // received.
    m_outcome = m_isStopRequested ? Outcome::endedEarly : Outcome::complete;
    Q_EMIT changed();
    Q_EMIT completed(completionCounts());
    collectLeftExtensionStats();
    collectRightExtensionStats();
}

void CompareRun::stopComparison()
{
    if (m_services.usage)
        runDetached(m_services.usage->logEvent(QStringLiteral("on_stop_comparison")),
                    QStringLiteral("Recording a usage event"));
    m_comparator.stop();
    stopSizeJobs();
    // startComparison reads this flag at its next batch and then ends through finishRun. The run
    // already shows as not comparing, before the walk has really ended.
    m_isStopRequested = true;
    m_isComparing = false;
    m_outcome = Outcome::endedEarly;
    Q_EMIT changed();
}

QCoro::Task<std::shared_ptr<const RemoteItem>> CompareRun::hashSource(QString remoteName)
{
    // The registry comes first; a name it does not know is taken further only if it is a local
    // file system, and otherwise gives null, which startComparison reports as a remote not found.
    if (FetchRemoteList::RemoteItemPtr item = m_services.remotes.resolveRemoteItem(remoteName))
        co_return std::shared_ptr<const RemoteItem>(item);
    if (!remotepath::isLocalFs(remoteName))
        co_return std::shared_ptr<const RemoteItem>();
    RemoteItem::Extras extras;
    extras.isLocal = true;
    auto local = std::make_shared<RemoteItem>(remoteName, QStringLiteral("local"), std::move(extras));
    // Fills in fsInfo, which a freshly built item lacks; without it the local side's hashes are
    // unknown, and null is returned.
    co_await RemoteItem::fetchFsInfo(local);
    if (!local->fsInfo)
        co_return std::shared_ptr<const RemoteItem>();
    co_return std::shared_ptr<const RemoteItem>(std::move(local));
}

QCoro::Task<void> CompareRun::countFiles(QString fs, quint64 serial)
{
    QPointer<CompareRun> self(this);
    OrderedJson body = OrderedJson::object();
    body["fs"] = orderedjson::str(fs);
    // Makes rclone answer at once with a job id instead of holding the request open until the
    // whole tree is counted.
    body["_async"] = true;
    auto starting = API::startJob(JobRequest{.operation = QStringLiteral("getTotalSize"),
                                             .path = QStringLiteral("operations/size"),
                                             .body = std::move(body),
                                             .logName = QString(),
                                             .ref = ViewHandle(),
                                             .showErrorDialog = false,
                                             .failureText = QStringLiteral("Failed to getTotalSize")});
    const qint64 jobId = co_await std::move(starting);
    // No job was started, so there is nothing to poll or cancel and the expected total stays lower
    // by this tree.
    if (jobId <= 0)
        co_return;
    // Closed, stopped or replaced while the job was being started: it is not wanted.
    if (!self || serial != m_sizeSerial) {
        // The id was not yet in m_sizeJobs, so stopSizeJobs could not cancel this job; it has to
        // be done here.
        runDetached(API::cancelJob(jobId), QStringLiteral("Stopping a size job"));
        co_return;
    }
    // From here on, membership in m_sizeJobs marks the job as wanted, and the loop ends once the
    // id is gone.
    m_sizeJobs.insert(jobId);
    while (true) {
        auto asking = API::getJobStatus(jobId);
        const JobStatus status = co_await std::move(asking);
        // stopSizeJobs has taken the job out (and stopped it).
        if (!self || !m_sizeJobs.contains(jobId))
            co_return;
        if (status.finished().value_or(false)) {
            // An ended job leaves the set at once, whether it succeeded or not, so stopSizeJobs
            // does not try to cancel it.
            m_sizeJobs.remove(jobId);
            const QJsonObject output = status.output().value_or(QJsonObject());
            if (!status.success().value_or(false) || !jsonread::isInteger(output.value(QStringLiteral("count")))) {
                appLogError(QStringLiteral("getTotalSize - Error: ") + status.error().value_or(QStringLiteral("no count")));
                co_return;
            }
            // Adds to what the other tree brought: 120 files on one side and 80 on the other end
            // at 200, in whichever order they arrive.
            m_services.retrieving.addFileCount(output.value(QStringLiteral("count")).toInteger());
            co_return;
        }
        co_await QCoro::sleepFor(kSizePollInterval);
        // Tested again after the pause, so that a job stopped meanwhile is not asked for its
        // status once more.
        if (!self || !m_sizeJobs.contains(jobId))
            co_return;
    }
}

void CompareRun::stopSizeJobs()
{
    for (const qint64 jobId : std::as_const(m_sizeJobs))
        runDetached(API::cancelJob(jobId), QStringLiteral("Stopping a size job"));
    m_sizeJobs.clear();
    // No run has the serial 0, because startComparison raises it before use. A job whose id has
    // not arrived yet therefore fails the check in countFiles and is cancelled there.
    m_sizeSerial = 0;
}

CompareCounts CompareRun::completionCounts() const
{
    CompareCounts counts;
    // Counts rows, hidden ones included: a file that differs between the sides adds 1 here but 1
    // to each side's file count.
    for (const CompareItemPtr& row : m_compareItems) {
        switch (row->type) {
        case FileComparisonType::copyToRight:
            ++counts.leftOnly;
            break;
        case FileComparisonType::copyToLeft:
            ++counts.rightOnly;
            break;
        case FileComparisonType::notEqual:
            ++counts.different;
            break;
        case FileComparisonType::equal:
            ++counts.identical;
            break;
        case FileComparisonType::none:
            break;
        }
    }
    return counts;
}

QList<QPair<QString, qint64>> CompareRun::extensionStats(bool left) const
{
    QList<QPair<QString, qint64>> stats;
    // Maps an extension to its place in stats, which keeps the order of first appearance. "a.txt",
    // "b.PNG" and "c.txt" give (txt, 2), (png, 1).
    QHash<QString, qsizetype> positions;
    for (const CompareItemPtr& row : m_compareItems) {
        const std::optional<CompactFileItem>& side = left ? row->left : row->right;
        if (!side || side->isDir)
            continue;
        const QString extension = extensionOf(side->name);
        const auto found = positions.constFind(extension);
        if (found == positions.constEnd()) {
            positions.insert(extension, stats.size());
            stats.append({extension, 1});
        } else {
            ++stats[*found].second;
        }
    }
    return stats;
}

void CompareRun::logUsage(const QString& event, const QList<QPair<QString, qint64>>& stats)
{
    // Without a usage collector nothing is recorded; the statistics kept for the views do not
    // depend on it.
    if (m_services.usage)
        runDetached(m_services.usage->logFileExtensionStats(event, stats), QStringLiteral("Recording extension statistics"));
}

void CompareRun::collectLeftExtensionStats()
{
    // Computed from the rows present now, so a row removed later still counts until this is called
    // again.
    m_leftExtensionStats = extensionStats(true);
    Q_EMIT changed();
    logUsage(QStringLiteral("compare_left_ext_stat"), m_leftExtensionStats);
}

void CompareRun::collectRightExtensionStats()
{
    m_rightExtensionStats = extensionStats(false);
    Q_EMIT changed();
    logUsage(QStringLiteral("compare_right_ext_stat"), m_rightExtensionStats);
}
