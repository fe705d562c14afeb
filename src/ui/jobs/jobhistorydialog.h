#pragma once

#include "db/job.h"
#include "jobs/daterange.h"
#include "kit/customdialog.h"
#include "util/statenotifier.h"

#include <QDate>
#include <QDateTime>
#include <QList>

#include <functional>
#include <optional>

class AppContext;
class DatePickerField;
class JobHistoryTabContent;
class QHBoxLayout;
class QStackedWidget;
class QWidget;

// The run history of a saved job and of its child jobs: one tab per job, the parent first.
namespace JobHistoryDlg {

// Opens the history over `over` with the tab of `jobs[initialTabIndex]` shown.
void show(AppContext& context, QWidget* over, QList<Job> jobs, int initialTabIndex);

} // namespace JobHistoryDlg

// "History of <title>" (the first job's title): one tab per job holding its history table,
// and below them the date range all tables share: From and To fields with calendar pickers,
// the buttons Today, Yesterday, Last week and Last month (calendar days on the local clock),
// Delete all for the runs of the shown tab's job, and Close. Nothing is saved; a click
// outside closes it.
class JobHistoryDialog : public CustomDialog {
    Q_OBJECT
public:
    using Clock = std::function<QDateTime()>;

    // `jobs` holds at least one job; an index outside it shows the first tab. Without a
    // clock the presets count from the current time.
    JobHistoryDialog(AppContext& context, QList<Job> jobs, int initialTabIndex, QWidget* parent = nullptr,
                     Clock clock = {});

    // Opens the dialog over `over` (deleted when it closes), closed also by a click outside.
    static JobHistoryDialog* showDialog(AppContext& context, QWidget* over, QList<Job> jobs, int initialTabIndex,
                                        Clock clock = {});

    int selectedTabIndex() const { return m_selectedTabIndex; }
    void selectTab(int index);
    const QList<JobHistoryTabContent*>& tabContents() const { return m_tabContents; }
    const DateRange& dateRange() const { return m_dateRange.state(); }
    DatePickerField* fromField() const { return m_fromField; }
    DatePickerField* toField() const { return m_toField; }
    // A tab's label: the destination remote, ":" and the destination path.
    static QString tabLabel(const Job& job);

    // A preset button's work: both fields, both ends, and the tables.
    void applyPreset(HistoryPreset preset);
    // The confirmation of Delete all for the shown tab's job.
    QDialog* confirmDeleteAll();

private:
    static QWidget* buildTitle(const QString& title);
    QWidget* buildHistoryTabView();
    QWidget* buildActions();
    void rebuildTabStrip();
    // Every text in the language in use (again after each change of language).
    void applyTexts();
    void onFromSelected(QDate date);
    void onToSelected(QDate date);
    // Publishes the chosen days once both ends are set.
    void updateTabs();
    // A new range for every table; the same range again reads again.
    void publish(const DateRange& range);
    // Deletes every run of the job, then every table reads all its runs again.
    void deleteAllRuns(qint64 jobId);

    AppContext& m_context;
    QList<Job> m_jobs;
    Clock m_clock;
    StateNotifier<DateRange> m_dateRange;
    QList<JobHistoryTabContent*> m_tabContents;
    int m_selectedTabIndex = 0;
    std::optional<QDate> m_fromDate;
    std::optional<QDate> m_toDate;
    QHBoxLayout* m_tabStrip = nullptr;
    QStackedWidget* m_tables = nullptr;
    DatePickerField* m_fromField = nullptr;
    DatePickerField* m_toField = nullptr;
};
