#pragma once

#include "jobs/jobend.h"
#include "jobs/jobgrouptype.h"
#include "rclone/jobstatus.h"
#include "rclone/statsitem.h"
#include "rclone/transferreditem.h"
#include "jobs/transferreditemmap.h"

#include "jobs/speedcalculator.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>

class JobGroupInfo;

// The counters a group starts with: its totalBytes, transferTime and errors.
struct JobGroupInitialValues {
    qint64 initialTotalBytes = 0;
    double initialTransferTime = 0.0;
    qint64 initialErrors = 0;
};
// Groups are shared: the registry owns them and the transferred-groups list holds the same
// objects.
using JobGroupInfoPtr = std::shared_ptr<JobGroupInfo>;

// The live record of one rclone job that the application follows: its counters, speed,
// errors and files, keyed by rclone's statistics group "job/<id>". Changed in place on the
// event loop; every change emits changed().
class JobGroupInfo : public QObject {
    Q_OBJECT
public:
    JobGroupInfo(QString jobGroupIdString, QString srcRemote, QString srcPath, QString dstRemote, QString dstPath,
                 JobGroupType jobGroupType, QDateTime startTime, bool visible, JobGroupInitialValues initial = {});

    static JobGroupInfoPtr create(QString jobGroupIdString, QString srcRemote, QString srcPath, QString dstRemote,
                                  QString dstPath, JobGroupType jobGroupType, QDateTime startTime, bool visible,
                                  JobGroupInitialValues initial = {});

    // "job/" followed by the rclone job id.
    const QString& jobGroupIdString() const { return m_jobGroupIdString; }
    // The rclone job id of the key, or -1 when the key is not "job/<integer>".
    int jobId() const;
    const QString& srcRemote() const { return m_srcRemote; }
    const QString& srcPath() const { return m_srcPath; }
    const QString& dstRemote() const { return m_dstRemote; }
    const QString& dstPath() const { return m_dstPath; }
    JobGroupType jobGroupType() const { return m_jobGroupType; }
    const QDateTime& startTime() const { return m_startTime; }
    bool visible() const { return m_visible; }
    bool errorShown() const { return m_errorShown; }
    bool expanded() const { return m_expanded; }
    qint64 bytes() const { return m_bytes; }
    double speed() const { return m_speed; }
    qint64 totalBytes() const { return m_totalBytes; }
    qint64 totalTransfers() const { return m_totalTransfers; }
    // Files rclone deleted in this job (a sync's removals); kept for this run only.
    qint64 deletes() const { return m_deletes; }
    qint64 transfers() const { return m_transfers; }
    double transferTime() const { return m_transferTime; }
    qint64 errors() const { return m_errors; }
    const QString& lastError() const { return m_lastError; }
    std::optional<int> savedJobId() const { return m_savedJobId; }
    bool finished() const { return m_finished; }
    bool isCancelJob() const { return m_isCancelJob; }
    bool filterFlag() const { return m_filterFlag; }
    // rclone reported the finished job as unsuccessful (see markFinished).
    bool jobFailed() const { return m_jobFailed; }
    // The job did not end by itself (see markEnded).
    bool cutShort() const { return m_cutShortBy.has_value(); }
    const SpeedCalculator& speedCalculator() const { return m_speedCalculator; }
    double currentSpeedBps() const { return m_speedCalculator.speed(); }
    // transferTime as "HH:MM:SS" of its whole seconds; "00:00:00" for 0 or less.
    QString transferTimeDisplay() const;

    // Files rclone reports as transferred, by name in insertion order, and files seen in
    // flight that are not among them yet, newest first. Callers that change them in place
    // call markChanged() afterwards.
    const TransferredItemMap& itemsByName() const { return m_itemsByName; }
    TransferredItemMap& itemsByName() { return m_itemsByName; }
    const QList<TransferredItem>& items() const { return m_items; }
    QList<TransferredItem>& items() { return m_items; }
    void markChanged();
    // Counts the changes: a different value means the group changed in between.
    quint64 revision() const { return m_revision; }

    void setErrorShown(bool value);
    void setExpanded(bool value);
    void setBytes(qint64 value);
    void setSpeed(double value);
    void setTotalTransfers(qint64 value);
    void setTransfers(qint64 value);
    void setLastError(const QString& value);
    void setSavedJobId(std::optional<int> value);
    void setFinished(bool value);
    void setCancelJob(bool value);
    void setFilterFlag(bool value);

    // Applies one statistics reply of the group.
    void updateStats(const StatsItem& stats);
    void updateStats(const StatsItem& stats, const QDateTime& now);
    // Records one file seen in flight.
    void addTransferredItem(const TransferredItem& item);
    void addTransferredItem(const TransferredItem& item, const QDateTime& now);

    // The job has ended with this status: markEnded with what JobEnd makes of it.
    void markFinished(const JobStatus& status);
    // The job has ended so. A failure makes the group failed for good: it counts at least
    // one error, also against later statistics that report none, and its lastError is the
    // end's text unless rclone already gave one. An end that cut the job short (the app or
    // rclone's exit ended it) names the job and each of its files that was cut short with
    // its own text, whatever rclone said or says later of them.
    void markEnded(const JobEnd& end);
    // Files rclone lists after the end was marked get the end's text again where it
    // applies (see markEnded); nothing for another end.
    void applyEndToFiles();
    // The failure details of the run's history: one "name : error" line per file that
    // failed, or "Failure detail: " and lastError; a job cut short ends with its end's line.
    QString failureDetails() const;

    // Completes the source text of a finished group whose transferred list stayed empty:
    // a download gets "/" and the last element of dstRemote, an upload or a copy "/" and the
    // last element of srcPath. Happens at most once per group; true when it changed the text.
    bool completeSrcRemote();

Q_SIGNALS:
    void changed();

private:
    bool insertInFlight(const TransferredItem& item, const QDateTime& now);

    QString m_jobGroupIdString;
    QString m_srcRemote;
    QString m_srcPath;
    QString m_dstRemote;
    QString m_dstPath;
    JobGroupType m_jobGroupType;
    QDateTime m_startTime;
    bool m_visible;
    bool m_errorShown = false;
    bool m_expanded = true;
    qint64 m_bytes = 0;
    double m_speed = 0.0;
    qint64 m_totalBytes;
    qint64 m_totalTransfers;
    qint64 m_transfers = 0;
    qint64 m_deletes = 0;
    double m_transferTime;
    qint64 m_errors;
    QString m_lastError;
    std::optional<int> m_savedJobId;
    bool m_finished = false;
    bool m_isCancelJob = false;
    bool m_filterFlag = true;
    bool m_jobFailed = false;
    // The end that cut the job short, once marked.
    std::optional<JobEnd> m_cutShortBy;
    // rclone has reported the number of transfers (the copy's initial guess is replaced).
    bool m_totalTransfersReported = false;
    bool m_srcRemoteCompleted = false;
    SpeedCalculator m_speedCalculator;
    TransferredItemMap m_itemsByName;
    QList<TransferredItem> m_items;
    quint64 m_revision = 0;
};
