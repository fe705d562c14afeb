#pragma once

#include "compare/compareitem.h"
#include "compare/foldercomparator.h"

#include <QHash>
#include <QList>
#include <QMetaType>
#include <QObject>
#include <QPair>
#include <QSet>
#include <QString>

#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

class CompareRetrievingNotifier;
class FetchRemoteList;
class FilterSettingsNotifier;
class FolderListing;
class RcloneFilter;
class RemoteItem;
class UsageDataCollector;

// The five display toggles of the comparison's result, kept in the preference store.
struct CompareDisplayToggles {
    bool isShowCopyToRight = false;
    bool isShowCopyToLeft = false;
    bool isShowEqual = false;
    bool isShowNotEqual = false;
    bool isShowError = false;

    bool allOff() const { return !isShowCopyToRight && !isShowCopyToLeft && !isShowEqual && !isShowNotEqual && !isShowError; }
    bool operator==(const CompareDisplayToggles&) const = default;

    // Absent keys read as off.
    static CompareDisplayToggles load();
    void save() const;
    // The type rule of a row's visibility under these toggles.
    void applyTo(CompareItem& item) const;
};

// The counts of the completion message.
struct CompareCounts {
    qint64 leftOnly = 0;
    qint64 rightOnly = 0;
    qint64 different = 0;
    qint64 identical = 0;
    bool operator==(const CompareCounts&) const = default;
};
Q_DECLARE_METATYPE(CompareCounts)

// One folder comparison of the comparison window without its widgets: it starts a run
// (refusing identical folders, asking for the expected totals, reading the exclusion rules
// and the size limit, choosing the hash), consumes the comparator's batches, filters them,
// keeps the tallies and the changed-file counts per folder, and ends with the completion
// counts and the extension statistics. A run replaces the previous result completely.
class CompareRun : public QObject {
    Q_OBJECT
public:
    struct Services {
        FolderListing& listing;
        const FetchRemoteList& remotes;
        FilterSettingsNotifier& filters;
        CompareRetrievingNotifier& retrieving;
        UsageDataCollector* usage = nullptr;
    };

    // Remote names lose one trailing ":". A side without a remote name has no folder (a
    // panel without an open folder gives none): nothing is compared until it gets one.
    CompareRun(Services services, QString leftRemoteName, QString leftPath, QString rightRemoteName,
               QString rightPath, QObject* parent = nullptr);
    // Stops the running walk and the size jobs it started.
    ~CompareRun() override;

    QString leftRemoteName() const { return m_leftRemoteName; }
    QString rightRemoteName() const { return m_rightRemoteName; }
    QString leftPath() const { return m_leftPath; }
    QString rightPath() const { return m_rightPath; }
    bool hasSide(bool isLeft) const { return !(isLeft ? m_leftRemoteName : m_rightRemoteName).isEmpty(); }
    bool hasBothSides() const { return hasSide(true) && hasSide(false); }
    // Another place for a side (the folder picker of the window); one trailing ":" is
    // dropped. When the place differs, the result goes (a running walk stops with it): its
    // rows name the folders they were compared in, which are no longer shown. True when the
    // place changed.
    bool setSide(bool isLeft, QString remoteName, QString path);
    // The places the current result was compared in; every operation on its rows uses these.
    QString comparedRemoteName(bool isLeft) const { return isLeft ? m_runLeftRemote : m_runRightRemote; }
    QString comparedPath(bool isLeft) const { return isLeft ? m_runLeftRoot : m_runRightRoot; }
    // Changes whenever the result is replaced (a run starts, a side changes).
    quint64 resultSerial() const { return m_runSerial; }
    bool useHashes() const { return m_useHashes; }
    void setUseHashes(bool on) { m_useHashes = on; }
    const CompareDisplayToggles& toggles() const { return m_toggles; }
    void setToggles(const CompareDisplayToggles& toggles) { m_toggles = toggles; }

    // One run; completes when it has ended (finished, stopped, refused or failed). Without
    // both sides nothing starts.
    QCoro::Task<void> startComparison();
    // Ends the running walk at its next batch and stops the size jobs; the rows received stay.
    void stopComparison();

    // How the last run ended: none before a run, after a refusal and after a side changed.
    enum class Outcome { none, complete, endedEarly };
    Outcome outcome() const { return m_outcome; }

    // The hash both sides are compared by when hashes are on; none when no common one. A
    // local side takes the other side's hash; when rclone told the local side's hashes, only
    // one of those.
    static std::optional<QString> chooseHashType(const RemoteItem& left, const RemoteItem& right);
    // The lower-cased text after the last "." of a name; "(no ext)" when there is none.
    static QString extensionOf(const QString& name);

    // --- The result -------------------------------------------------------------------
    const QList<CompareItemPtr>& compareItems() const { return m_compareItems; }
    bool isComparing() const { return m_isComparing; }
    bool isStopRequested() const { return m_isStopRequested; }
    int leftFolderCount() const { return m_leftFolderCount; }
    int rightFolderCount() const { return m_rightFolderCount; }
    int leftFileCount() const { return m_leftFileCount; }
    int rightFileCount() const { return m_rightFileCount; }
    qint64 leftTotalSize() const { return m_leftTotalSize; }
    qint64 rightTotalSize() const { return m_rightTotalSize; }
    int filteredOutCount() const { return m_filteredOutCount; }
    int currentFolderIndex() const { return m_currentFolderIndex; }
    const QHash<int, qint64>& changedCountByFolder() const { return m_changedCountByFolder; }
    const QHash<int, qint64>& changedSizeByFolder() const { return m_changedSizeByFolder; }
    // (position of the folder row, value), ascending by value.
    const QList<QPair<int, qint64>>& foldersByCount() const { return m_foldersByCount; }
    const QList<QPair<int, qint64>>& foldersBySize() const { return m_foldersBySize; }
    const QList<QPair<QString, qint64>>& leftExtensionStats() const { return m_leftExtensionStats; }
    const QList<QPair<QString, qint64>>& rightExtensionStats() const { return m_rightExtensionStats; }
    // Why the last run ended early (a listing, an unusable pattern, an unknown remote).
    const QString& failure() const { return m_failure; }
    CompareCounts completionCounts() const;

    // Adds one changed file to the tallies of the latest folder row (none before the first).
    void checkChangeFilesInFolder(qint64 size);
    void sortFolderList();
    // Takes a row out of the result (a deletion left it without sides) and recounts the
    // changed files per folder and both rankings from the rows that are left, so that no
    // ranking keeps the position of a row that is gone. False when the row is not in it.
    bool removeItem(const CompareItem* row);
    // The changed files per folder and the rankings, counted again from the current rows.
    void refreshFolderRankings();
    void collectLeftExtensionStats();
    void collectRightExtensionStats();

Q_SIGNALS:
    // The state changed (the views redraw).
    void changed();
    // Rows [first, first + count) were appended to compareItems.
    void rowsAppended(int first, int count);
    // Both sides name the same folder: nothing is compared.
    void inputRequired();
    // The run ended early; the message is for the user.
    void runFailed(const QString& message);
    // A pattern gave up while matching and is ignored for the rest of the run.
    void filterPatternDropped(const QString& message);
    // The run ended normally or after Stop (the completion message's moment).
    void completed(const CompareCounts& counts);

private:
    void resetResult();
    void fail(const QString& message);
    // The remote item whose hashes a side is compared by: the registry's (an alias's
    // target), or for the rclone host's local disk the local backend as rclone describes
    // it; none when there is neither.
    QCoro::Task<std::shared_ptr<const RemoteItem>> hashSource(QString remoteName);
    // The number of files below `fs`, asked of rclone as a job that stopSizeJobs can stop;
    // added to the expected total while the run is still the current one.
    QCoro::Task<void> countFiles(QString fs, quint64 serial);
    void stopSizeJobs();
    // Which rows of a batch the rules or the size limit leave out (a large batch is judged
    // on a worker thread).
    QCoro::Task<QList<bool>> judgeBatch(QList<CompareItemPtr> batch);
    void processBatch(const QList<CompareItemPtr>& batch, const QList<bool>& excluded);
    void finishRun();
    QList<QPair<QString, qint64>> extensionStats(bool left) const;
    void logUsage(const QString& event, const QList<QPair<QString, qint64>>& stats);

    Services m_services;
    QString m_leftRemoteName;
    QString m_rightRemoteName;
    QString m_leftPath;
    QString m_rightPath;
    bool m_useHashes = false;
    CompareDisplayToggles m_toggles;
    FolderComparator m_comparator;
    quint64 m_runSerial = 0;

    // The filter of the running run.
    std::shared_ptr<RcloneFilter> m_filter;
    bool m_hasPatterns = false;
    qint64 m_sizeLimit = 0;
    QString m_runLeftRemote;
    QString m_runRightRemote;
    QString m_runLeftRoot;
    QString m_runRightRoot;
    // The size jobs still running, and the run whose counts they bring (0: none).
    QSet<qint64> m_sizeJobs;
    quint64 m_sizeSerial = 0;
    Outcome m_outcome = Outcome::none;

    QList<CompareItemPtr> m_compareItems;
    bool m_isComparing = false;
    bool m_isStopRequested = false;
    int m_leftFolderCount = 0;
    int m_rightFolderCount = 0;
    int m_leftFileCount = 0;
    int m_rightFileCount = 0;
    qint64 m_leftTotalSize = 0;
    qint64 m_rightTotalSize = 0;
    int m_filteredOutCount = 0;
    int m_currentFolderIndex = 0;
    QHash<int, qint64> m_changedCountByFolder;
    QHash<int, qint64> m_changedSizeByFolder;
    QList<QPair<int, qint64>> m_foldersByCount;
    QList<QPair<int, qint64>> m_foldersBySize;
    QList<QPair<QString, qint64>> m_leftExtensionStats;
    QList<QPair<QString, qint64>> m_rightExtensionStats;
    QString m_failure;
};
