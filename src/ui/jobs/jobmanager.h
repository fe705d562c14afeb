#pragma once

#include "db/job.h"
#include "jobs/jobmanageractions.h"
#include "jobs/jobmanagerlist.h"
#include "kit/draggabledialog.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>

#include <optional>

#include <qcoro/qcorotask.h>

class AppContext;
class JobListDelegate;
class JobListModel;
class CustomFilledButton;
class QAction;
class QStackedWidget;
class QTableView;
class QToolButton;

// "Jobs": the saved jobs of the connection selected when the window opened, one row per job
// with its child jobs (extra destinations) folded under it, and every job action: add, edit,
// duplicate, delete, scheduling on and off, dry run, run (stopping a run of the same job first
// when the user asks), the run history and schedule preview of a row, and the export and import
// of every stored job through a folder of any remote.
class JobManager : public DraggableDialog {
    Q_OBJECT
public:
    JobManager(AppContext& context, std::optional<qint64> jobId = std::nullopt, QWidget* parent = nullptr);
    ~JobManager() override;

    // Opens the job manager over `over`'s window (deleted when it closes; a click outside it
    // closes it), with the job `jobId` selected once the list has loaded.
    static JobManager* showDialog(AppContext& context, QWidget* over, std::optional<qint64> jobId = std::nullopt);

    bool isLoading() const { return m_loading; }
    const QList<Job>& allJobs() const { return m_allJobs; }
    const QList<Job>& filteredJobs() const { return m_filteredJobs; }
    qint64 selectedJobId() const { return m_selectedJobId; }
    // The first stored job with the selected id, or none.
    std::optional<Job> selectedJob() const;
    const QSet<qint64>& expandedJobIds() const { return m_expandedJobIds; }
    jobmanagerlist::RunningState runningState() const;
    QTableView* table() const { return m_table; }
    JobListModel* model() const { return m_model; }
    // How long Proceed waits for the stopped runs to end.
    void setStopOptions(jobmanageractions::StopOptions options) { m_stopOptions = options; }

    // Reads every stored job again (the loading indicator shows until it is read).
    void refreshJobs();
    // The row's own actions, as the table's clicks call them.
    void handleRowTap(int row);
    void toggleExpand(int row);
    void showHistory(int row);
    void showScheduleDialog(int row);
    void selectMonth(int index);
    int selectedMonthIndex() const { return m_selectedMonthIndex; }
    QDate focusedDay() const { return m_focusedDay; }

    // The action row and the gear menu.
    void addJob();
    void editJob();
    void duplicateJob();
    void deleteJob();
    void toggleScheduling();
    void dryRun();
    void run();
    void exportJobs();
    void importJobs();

Q_SIGNALS:
    // A read of the jobs has been applied to the list.
    void jobsLoaded();
    // Duplicate, Delete, the scheduling switch, Run, Export or Import has ended (whatever came
    // of it).
    void actionFinished();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* buildTitleRow();
    QWidget* buildBody();
    QWidget* buildActions();
    void rebuildRows();
    void refreshActions();
    void logEvent(const QString& event);
    void showError(const QString& message);

    QCoro::Task<void> readJobs(bool showLoading);
    QCoro::Task<void> duplicateTask(Job source);
    QCoro::Task<void> deleteTask(Job job);
    QCoro::Task<void> schedulingTask(Job job, bool enable);
    QCoro::Task<void> dryRunTask(Job job);
    QCoro::Task<void> runTask(Job job, jobmanagerlist::RunningState state);
    QCoro::Task<void> runBisync(Job job);
    QCoro::Task<void> historyTask(Job row);
    QCoro::Task<void> exportTask();
    QCoro::Task<void> importTask();

    AppContext& m_context;
    std::optional<QString> m_connectionName;
    QList<Job> m_allJobs;
    QList<Job> m_filteredJobs;
    bool m_loading = true;
    qint64 m_selectedJobId = -1;
    QSet<qint64> m_expandedJobIds;
    jobmanagerlist::SortColumn m_sortColumn = jobmanagerlist::SortColumn::none;
    bool m_sortDescending = false;
    quint64 m_readSerial = 0;
    jobmanageractions::StopOptions m_stopOptions;
    bool m_busy = false;

    // The schedule preview's state, kept while the window is open.
    QList<QDateTime> m_nextRunTimes;
    QList<QDate> m_scheduleYears;
    QList<QDate> m_scheduleMonths;
    int m_selectedMonthIndex = 0;
    QDate m_focusedDay;

    QStackedWidget* m_bodyStack = nullptr;
    QTableView* m_table = nullptr;
    JobListModel* m_model = nullptr;
    JobListDelegate* m_delegate = nullptr;
    // The table's columns at their own widths and the widths their headings need
    // (JobListModel::fittedColumnWidths).
    QList<int> m_ownColumnWidths;
    QList<int> m_headingWidths;
    QToolButton* m_gear = nullptr;
    QAction* m_exportAction = nullptr;
    QAction* m_importAction = nullptr;
    CustomFilledButton* m_editButton = nullptr;
    CustomFilledButton* m_duplicateButton = nullptr;
    CustomFilledButton* m_deleteButton = nullptr;
    CustomFilledButton* m_schedulingButton = nullptr;
    CustomFilledButton* m_dryRunButton = nullptr;
    CustomFilledButton* m_runButton = nullptr;
};
