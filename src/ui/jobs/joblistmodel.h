#pragma once

#include "db/job.h"
#include "jobs/jobmanagerlist.h"

#include <QAbstractTableModel>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// The job manager's rows: one per listed job, nine columns. What a cell shows is worked out
// when the row is first drawn and kept until the rows are replaced, so a long list costs only
// the rows on screen.
class JobListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { expand, jobName, jobType, src, dst, upcomingSchedule, lastExecution, created, history, columnCount_ };

    // What one row shows.
    struct RowView {
        bool isParent = false;
        bool expandable = false;
        bool expanded = false;
        bool scheduleIcon = false;
        QString title;
        QString typeText;
        QString srcText;
        QString dstText;
        jobmanagerlist::NextRun nextRun;
        QString lastExecution;
        QString created;
        bool twoWay = false;
        // Icon resources: source, destination, then each stored child's destination.
        QStringList iconPaths;
    };

    // The icon resource of a remote name (the local-disk icon for an unknown one).
    using IconPathFor = std::function<QString(const QString& remote)>;

    explicit JobListModel(IconPathFor iconPathFor, QObject* parent = nullptr);

    // Replaces the rows; `allJobs` gives the children's destinations.
    void setRows(QList<Job> rows, const QList<Job>& allJobs, QSet<qint64> expandedIds,
                 QDateTime now = QDateTime::currentDateTime());
    void setSelectedId(qint64 id);
    qint64 selectedId() const { return m_selectedId; }

    const QList<Job>& jobs() const { return m_rows; }
    const Job& job(int row) const { return m_rows.at(row); }
    const RowView& view(int row) const;
    // The row of the job with this id, or -1.
    int rowOf(qint64 id) const;

    static int columnWidth(int column);
    // Whether a column holds an action (the expand button, the name with its schedule mark, the
    // next-run link, the history button) rather than text alone.
    static bool holdsAction(int column);
    // The columns' widths in a table `available` px wide, given each column's own and the width
    // its heading needs: its own where the table has room. Otherwise the columns of text alone
    // give up width, each in proportion to what it can give, down to their headings' widths and
    // past that down to a few letters (their texts elide), so that every column with an action
    // keeps its own; past that the name and the next run give way down to a few words, so that
    // the expand and history buttons stay in view. The table scrolls sideways only past that.
    static QList<int> fittedColumnWidths(const QList<int>& own, const QList<int>& headings, int available);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    RowView makeView(const Job& job) const;

    IconPathFor m_iconPathFor;
    QList<Job> m_rows;
    QHash<qint64, QString> m_dstRemoteById;
    QSet<qint64> m_expandedIds;
    QDateTime m_now;
    qint64 m_selectedId = -1;
    mutable QList<std::optional<RowView>> m_views;
};
