#pragma once

#include "db/history.h"
#include "db/job.h"
#include "jobs/daterange.h"
#include "util/statenotifier.h"

#include <QList>
#include <QWidget>

#include <optional>

#include <qcoro/qcorotask.h>

class JobHistoryModel;
class QDialog;
class QTableView;
class UsageDataCollector;

// The history table of one job: its runs within the date range that the history window
// publishes, with when and how each started, how long it took, its status, size, speed and
// file count. "error" in the Status column opens the run's error details; the last column
// deletes a run at once, without a question.
//
// It reads all runs when created and again on every new range and after each deletion. A
// failed read keeps the rows shown before. The table is a model and a view, so a history of
// any length opens without building a widget per row.
class JobHistoryTabContent : public QWidget {
    Q_OBJECT
public:
    JobHistoryTabContent(Job job, StateNotifier<DateRange>& dateRange, UsageDataCollector& usage,
                         QWidget* parent = nullptr);

    const Job& job() const { return m_job; }
    JobHistoryModel* model() const { return m_model; }
    QTableView* table() const { return m_table; }
    // The row the user selected last; none after a reload.
    std::optional<History> selectedHistory() const;
    // Reads are under way, or the rows read are still being put in the chosen order.
    bool isReading() const;

    // Takes both ends from the current range and reads again.
    void reloadHistory();
    // Headers and cells in the language in use.
    void retranslate();
    // Deletes one run (no question) and reads again.
    void deleteRun(const History& run);

    // "Error Details": one row per failed item of the run's failure text, or "No details
    // available"; a message opens in full on a click, its copy icon puts it on the clipboard.
    QDialog* showErrorDetailsDialog(const History& run);
    // The whole message, selectable, titled with the file name ("Message" without one), over
    // the window of `over` (the error details) or else the history.
    QDialog* showFullErrorText(const QString& name, const QString& message, QWidget* over = nullptr);

Q_SIGNALS:
    // A read has been shown (or kept the rows after a failure).
    void historyRead();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QCoro::Task<void> readHistory();
    void onCellClicked(const QModelIndex& index);
    void fitColumns();

    Job m_job;
    StateNotifier<DateRange>& m_dateRange;
    UsageDataCollector& m_usage;
    std::optional<QDateTime> m_fromDate;
    std::optional<QDateTime> m_toDate;
    JobHistoryModel* m_model;
    QTableView* m_table;
    int m_readGeneration = 0;
    int m_pendingReads = 0;
};
