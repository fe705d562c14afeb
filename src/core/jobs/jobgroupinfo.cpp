/*
 * Holds the live state of one transfer group and merges rclone's repeated reports into it.
 * updateStats refreshes totals, speed, times and the files seen in flight, and markEnded records
 * the outcome. Files live in two places: m_items for those seen in flight, and m_itemsByName for
 * named entries, which take precedence. Changes end in markChanged, which raises the revision and
 * emits changed(). Once an end has cut the job short, its text overrides later error texts and is
 * spread over the unfinished files by applyEndToFiles.
 */
#include "jobs/jobgroupinfo.h"

#include "util/remotepath.h"

#include "util/isodatetime.h"

#include <cmath>

JobGroupInfo::JobGroupInfo(QString jobGroupIdString, QString srcRemote, QString srcPath, QString dstRemote,
                           QString dstPath, JobGroupType jobGroupType, QDateTime startTime, bool visible,
                           JobGroupInitialValues initial)
    : m_jobGroupIdString(std::move(jobGroupIdString)),
      m_srcRemote(std::move(srcRemote)),
      m_srcPath(std::move(srcPath)),
      m_dstRemote(std::move(dstRemote)),
      m_dstPath(std::move(dstPath)),
      m_jobGroupType(jobGroupType),
      m_startTime(std::move(startTime)),
      m_visible(visible),
      m_totalBytes(initial.initialTotalBytes),
      m_totalTransfers(jobGroupType == JobGroupType::copy ? 1 : 0),
      m_transferTime(initial.initialTransferTime),
      m_errors(initial.initialErrors),
      m_speedCalculator(1)
{
    // The calculator starts from the group's own start time, not from the moment this object is
    // made.
    m_speedCalculator.start(m_startTime);
}

JobGroupInfoPtr JobGroupInfo::create(QString jobGroupIdString, QString srcRemote, QString srcPath, QString dstRemote,
                                     QString dstPath, JobGroupType jobGroupType, QDateTime startTime, bool visible,
                                     JobGroupInitialValues initial)
{
    return std::make_shared<JobGroupInfo>(std::move(jobGroupIdString), std::move(srcRemote), std::move(srcPath),
                                          std::move(dstRemote), std::move(dstPath), jobGroupType,
                                          std::move(startTime), visible, initial);
}

int JobGroupInfo::jobId() const
{
    // "job/17" gives 17, while "job/17/2", "sync/17" and "job/x" give -1.
    const QStringList parts = m_jobGroupIdString.split(QLatin1Char('/'));
    if (parts.size() != 2 || parts.at(0) != QLatin1String("job"))
        return -1;
    bool ok = false;
    const int id = parts.at(1).toInt(&ok);
    return ok ? id : -1;
}

QString JobGroupInfo::transferTimeDisplay() const
{
    // Written as a negated comparison so that NaN, as well as zero and negative values, gives the
    // zero text instead of reaching the conversion to an integer.
    if (!(m_transferTime > 0))
        return QStringLiteral("00:00:00");
    // Fractions are cut off: 3725.9 s gives 3600 + 120 + 5 and shows as 01:02:05. The hours grow
    // past two digits when needed.
    const qint64 seconds = qint64(std::floor(m_transferTime));
    return QStringLiteral("%1:%2:%3")
        .arg(seconds / 3600, 2, 10, QLatin1Char('0'))
        .arg((seconds % 3600) / 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

namespace {
// Reports whether the value really changed, so that setting the same value again neither raises
// the revision nor emits a signal.
template <typename T>
bool assign(T& field, const T& value)
{
    if (field == value)
        return false;
    field = value;
    return true;
}
} // namespace

void JobGroupInfo::markChanged()
{
    // Raised before the signal, so that a directly connected slot already sees the new revision.
    ++m_revision;
    Q_EMIT changed();
}

#define NIMBARA_SETTER(name, field, type)   \
    void JobGroupInfo::name(type value)     \
    {                                       \
        if (assign(field, value))           \
            markChanged();               \
    }

NIMBARA_SETTER(setErrorShown, m_errorShown, bool)
NIMBARA_SETTER(setExpanded, m_expanded, bool)
NIMBARA_SETTER(setBytes, m_bytes, qint64)
NIMBARA_SETTER(setSpeed, m_speed, double)
NIMBARA_SETTER(setTotalTransfers, m_totalTransfers, qint64)
NIMBARA_SETTER(setTransfers, m_transfers, qint64)
NIMBARA_SETTER(setSavedJobId, m_savedJobId, std::optional<int>)
NIMBARA_SETTER(setFinished, m_finished, bool)
NIMBARA_SETTER(setCancelJob, m_isCancelJob, bool)
NIMBARA_SETTER(setFilterFlag, m_filterFlag, bool)

#undef NIMBARA_SETTER

void JobGroupInfo::setLastError(const QString& value)
{
    // The text of an end that cut the job short stays what the group says.
    if (m_cutShortBy)
        return;
    if (assign(m_lastError, value))
        markChanged();
}

void JobGroupInfo::updateStats(const StatsItem& stats)
{
    updateStats(stats, QDateTime::currentDateTime());
}

void JobGroupInfo::updateStats(const StatsItem& stats, const QDateTime& now)
{
    // A report without a byte count is taken as 0, for the speed as well as for the shown bytes.
    const qint64 bytes = stats.bytes().value_or(0);
    m_speedCalculator.update(bytes, now);
    m_speed = m_speedCalculator.speed();
    m_bytes = bytes;

    // rclone's totals grow as it finds work; a transfer that was stopped or failed leaves
    // them, so that they would read as what was moved. The group keeps what the job was to
    // move.
    if (stats.totalBytes())
        m_totalBytes = qMax(m_totalBytes, *stats.totalBytes());
    if (stats.errors())
        m_errors = *stats.errors();
    // A failed job keeps at least one error even if a later report counts none.
    if (m_jobFailed)
        m_errors = qMax<qint64>(m_errors, 1);
    if (stats.totalTransfers()) {
        // The first report replaces the starting guess, even downwards; later ones can only raise
        // it. A copy starting at 1 that is told 0, 5 and then 3 holds 0, 5 and 5.
        m_totalTransfers = m_totalTransfersReported ? qMax(m_totalTransfers, *stats.totalTransfers())
                                                    : *stats.totalTransfers();
        m_totalTransfersReported = true;
    }

    if (stats.transferTime() && *stats.transferTime() > 0) {
        m_transferTime = *stats.transferTime();
    } else {
        // Complete means that both counts are present, equal and at least 1, so 0 of 0 bytes does
        // not qualify.
        const bool complete = stats.bytes() && stats.totalBytes() && *stats.totalBytes() >= 1
                              && *stats.bytes() == *stats.totalBytes();
        // Without a transfer time, an incomplete job shows rclone's elapsed time. A complete one
        // keeps the time it has, so the clock does not run on after the last byte; only if it has
        // none is the time since the start used, 2500 ms giving 2.5.
        if (!complete && stats.elapsedTime())
            m_transferTime = *stats.elapsedTime();
        else if (complete && m_transferTime <= 0 && now > m_startTime)
            m_transferTime = double(m_startTime.msecsTo(now)) / 1000.0;
    }

    if (stats.transferring() && !stats.transferring()->isEmpty()) {
        const QString nowText = isodatetime::localText(now);
        for (const TransferringItem& entry : *stats.transferring()) {
            // The return value is not needed, because this method ends in markChanged anyway.
            insertInFlight(TransferredItem({.error = QString(),
                                            .name = entry.name(),
                                            .size = entry.size(),
                                            .bytes = entry.bytes(),
                                            .checked = false,
                                            .started_at = nowText,
                                            .completed_at = nowText,
                                            .group = entry.group()}),
                           now);
        }
    }

    m_deletes = stats.deletes().value_or(m_deletes);
    // A deletion moves no data, so its fields are reused: deleted files count as transfers and
    // deleted folders as total bytes. This replaces the total kept above and must therefore come
    // after it.
    if (m_jobGroupType == JobGroupType::delete_) {
        m_transfers = stats.deletes().value_or(0);
        m_totalBytes = stats.deletedDirs().value_or(0);
    } else {
        m_transfers = stats.transfers().value_or(0);
    }
    markChanged();
}

void JobGroupInfo::addTransferredItem(const TransferredItem& item)
{
    addTransferredItem(item, QDateTime::currentDateTime());
}

void JobGroupInfo::addTransferredItem(const TransferredItem& item, const QDateTime& now)
{
    if (insertInFlight(item, now))
        markChanged();
}

// Adds or refreshes a file in flight and tells whether anything was stored. Nameless items are
// ignored, and so are names already in m_itemsByName, whose entries must not be overlaid by a late
// in-flight report.
bool JobGroupInfo::insertInFlight(const TransferredItem& item, const QDateTime& now)
{
    if (!item.name() || item.name()->isEmpty())
        return false;
    const QString& name = *item.name();
    if (m_itemsByName.contains(name))
        return false;
    for (TransferredItem& existing : m_items) {
        if (existing.name() == name) {
            TransferredItem::Fields fields = item.fields();
            // The first sighting's start time survives each refresh, while the completion time
            // moves to the latest sighting.
            fields.started_at = existing.started_at();
            fields.completed_at = isodatetime::localText(now);
            existing = TransferredItem(std::move(fields));
            return true;
        }
    }
    // New files go to the front, so the list runs from the newest to the oldest first sighting.
    m_items.prepend(item);
    return true;
}

void JobGroupInfo::markFinished(const JobStatus& status)
{
    markEnded(JobEnd::fromStatus(status));
}

// Records the end and its text. A cut-short end replaces any earlier error text, whereas an
// ordinary failure fills in its text only if none is there, keeping a more specific one. A success
// leaves earlier errors in place.
void JobGroupInfo::markEnded(const JobEnd& end)
{
    m_finished = true;
    if (!end.succeeded()) {
        m_jobFailed = true;
        m_errors = qMax<qint64>(m_errors, 1);
        if (end.cutShort()) {
            m_cutShortBy = end;
            m_lastError = end.message();
            applyEndToFiles();
        } else if (m_lastError.isEmpty()) {
            m_lastError = end.message();
        }
    }
    markChanged();
}

void JobGroupInfo::applyEndToFiles()
{
    // Without a cut-short end there is no text to spread, so the files keep what rclone said of
    // them.
    if (!m_cutShortBy)
        return;
    const QString& text = m_cutShortBy->message();
    // The files rclone stopped, and the files seen in flight that it never listed as done.
    for (const QString& name : m_itemsByName.keys()) {
        const std::optional<TransferredItem> item = m_itemsByName.value(name);
        // Only rclone's stop text is replaced: a file that failed for a reason of its own keeps
        // that reason, and one without an error stays as it is.
        if (!item || !item->error() || !JobEnd::isStopText(*item->error()))
            continue;
        TransferredItem::Fields fields = item->fields();
        fields.error = text;
        m_itemsByName.insert(name, TransferredItem(std::move(fields)));
    }
    for (const TransferredItem& item : std::as_const(m_items)) {
        // A file seen in flight without a named entry gets one as failed, unchecked and with the
        // end's text. Names that are present were dealt with by the loop above.
        if (!item.name() || item.name()->isEmpty() || m_itemsByName.contains(*item.name()))
            continue;
        TransferredItem::Fields fields = item.fields();
        fields.error = text;
        fields.checked = false;
        m_itemsByName.insert(*item.name(), TransferredItem(std::move(fields)));
    }
}

QString JobGroupInfo::failureDetails() const
{
    QStringList lines;
    for (const TransferredItem& item : m_itemsByName.values()) {
        const QString error = item.error().value_or(QString());
        // Files that merely carry the end's text are left out, since the closing line gives it
        // once for all of them.
        if (!error.isEmpty() && !(m_cutShortBy && error == m_cutShortBy->message()))
            lines.append(item.name().value_or(QString()) + QStringLiteral(" : ") + error);
    }
    // The cut-short line is added even when files have errors of their own. The group's last error
    // is used only when there is neither such an end nor a file error to tell.
    if (m_cutShortBy)
        lines.append(m_cutShortBy->failureDetails());
    else if (lines.isEmpty())
        return QStringLiteral("Failure detail: ") + m_lastError;
    return lines.join(u'\n');
}

bool JobGroupInfo::completeSrcRemote()
{
    // The name may be appended only once; a second call would otherwise lengthen the path again.
    if (m_srcRemoteCompleted)
        return false;
    QString element;
    switch (m_jobGroupType) {
    case JobGroupType::download:
        element = remotepath::lastPathElement(m_dstRemote);
        break;
    case JobGroupType::upload:
    case JobGroupType::copy:
        element = remotepath::lastPathElement(m_srcPath);
        break;
    default:
        // Other group types return before the flag is set, leaving the source unchanged and
        // emitting nothing.
        return false;
    }
    m_srcRemoteCompleted = true;
    m_srcRemote += QLatin1Char('/') + element;
    markChanged();
    return true;
}
