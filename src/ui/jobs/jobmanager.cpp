/*
 * Keeps the stored jobs in m_allJobs, shows the filtered ones in a table and carries out actions
 * on the selected job. An action takes a copy of that job and hands it to a detached coroutine;
 * those that change the database then read the jobs again and emit actionFinished. The window can
 * close while a coroutine waits, so each holds a QPointer to it and tests that before touching
 * members again. While a stored change or a stop is under way, m_busy turns away new duplicate,
 * delete, scheduling and run presses. The selection is an id, so it survives new reads and
 * sorting.
 */
#include "jobs/jobmanager.h"

#include "connections/connectioncontroller.h"
#include "context/corecontext.h"
#include "db/databaseerror.h"
#include "db/history.h"
#include "explorer/fileoperation.h"
#include "jobs/corestatsnotifier.h"
#include "jobs/coretransferrednotifier.h"
#include "jobs/jobdialog.h"
#include "jobs/jobdryrundialog.h"
#include "jobs/jobgroupmanager.h"
#include "jobs/jobhistorydialog.h"
#include "jobs/joblistdelegate.h"
#include "jobs/joblistmodel.h"
#include "jobs/jobrunner.h"
#include "jobs/schedule.h"
#include "jobs/schedulepreview.h"
#include "jobs/schedulingdialog.h"
#include "jobs/taskscheduler.h"
#include "kit/apptheme.h"
#include "kit/customcontainerindlg.h"
#include "kit/customdialog.h"
#include "kit/customfilledbutton.h"
#include "kit/dlgutil.h"
#include "kit/viewhandle.h"
#include "l10n/applocalizations.h"
#include "mounts/browseremotefolderdialog.h"
#include "remotes/fetchremotelist.h"
#include "shell/appcontext.h"
#include "shell/shellservices.h"
#include "shell/webaddresses.h"
#include "telemetry/usagedatacollector.h"
#include "util/applog.h"
#include "util/detachedtask.h"
#include "util/exceptiontext.h"

#include <QHeaderView>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTableView>
#include <QTimer>

namespace {

const QString kResyncDocumentation = QStringLiteral("https://rclone.org/bisync/#resync");

} // namespace

// ---------------------------------------------------------------------------------------
// The list

std::optional<Job> JobManager::selectedJob() const
{
    if (m_selectedJobId == -1)
        return std::nullopt;
    // Searches all jobs, not just the listed ones, so a selection hidden by the filter still
    // counts. An id that is no longer stored gives no job.
    for (const Job& job : m_allJobs) {
        if (job.id.hasValue() && job.id.value() == m_selectedJobId)
            return job;
    }
    return std::nullopt;
}

jobmanagerlist::RunningState JobManager::runningState() const
{
    return jobmanagerlist::runningState(selectedJob(), m_allJobs, m_context.core().coreStats().state(),
                                        m_context.core().jobGroups());
}

void JobManager::refreshJobs()
{
    // With the loading page on, the read also rebuilds the rows when nothing changed and reports a
    // failure in a dialog.
    runDetached(readJobs(true), QStringLiteral("Reading the jobs"));
}

QCoro::Task<void> JobManager::readJobs(bool showLoading)
{
    QPointer<JobManager> self(this);
    // Taken before the first wait. If read 5 is still going when read 6 starts, 5 finds the serial
    // at 6 and leaves without touching the rows or the loading flag, which read 6 then settles.
    const quint64 serial = ++m_readSerial;
    if (showLoading) {
        m_loading = true;
        m_bodyStack->setCurrentIndex(0);
    }
    QList<Job> jobs;
    bool failed = false;
    QString error;
    try {
        auto read = Job::getAll();
        jobs = co_await std::move(read);
    } catch (...) {
        failed = true;
        error = exceptionText(std::current_exception());
    }
    // The newest read wins; an older one that ends later changes nothing.
    if (!self || serial != m_readSerial)
        co_return;
    if (failed) {
        appLogError(QStringLiteral("Reading the jobs failed: ") + error);
        // A quiet read that fails is only logged, and the rows already shown stay.
        if (showLoading)
            showError(AppLocalizations::of().jobActionFailed(error));
    } else if (jobs != m_allJobs || showLoading) {
        // A quiet read that finds the same jobs skips this, so the model is not reset and its
        // built rows are kept.
        m_allJobs = std::move(jobs);
        rebuildRows();
    }
    // Reached after a failure too, so the loading page never stays up; the table then shows the
    // rows it had.
    m_loading = false;
    m_bodyStack->setCurrentIndex(1);
    refreshActions();
    Q_EMIT jobsLoaded();
}

void JobManager::rebuildRows()
{
    // The model gets this same list in the same order. That is what lets the row numbers coming
    // from the table index m_filteredJobs in the handlers below.
    m_filteredJobs = jobmanagerlist::filteredJobs(m_allJobs, m_connectionName, m_expandedJobIds, m_sortColumn,
                                                  m_sortDescending);
    // Read before setRows, since the model reset can move the view, and put back afterwards.
    const int scroll = m_table->verticalScrollBar() ? m_table->verticalScrollBar()->value() : 0;
    m_model->setRows(m_filteredJobs, m_allJobs, m_expandedJobIds);
    // Must follow setRows, so that the selected id is looked up among the new rows.
    m_model->setSelectedId(m_selectedJobId);
    m_table->verticalScrollBar()->setValue(scroll);
}

void JobManager::handleRowTap(int row)
{
    if (row < 0 || row >= m_filteredJobs.size())
        return;
    const Job& job = m_filteredJobs.at(row);
    // Only parent jobs with an id can be selected; a tap on a child row leaves the earlier
    // selection as it is.
    if (!jobmanagerlist::isParentJob(job) || !job.id.hasValue())
        return;
    m_selectedJobId = job.id.value();
    m_model->setSelectedId(m_selectedJobId);
    refreshActions();
}

void JobManager::toggleExpand(int row)
{
    if (row < 0 || row >= m_filteredJobs.size())
        return;
    const Job& job = m_filteredJobs.at(row);
    if (!job.id.hasValue() || !jobmanagerlist::hasChildList(job))
        return;
    // Expansion is remembered by id rather than by row, so it holds when sorting or a new read
    // moves the job.
    const qint64 id = job.id.value();
    if (m_expandedJobIds.contains(id))
        m_expandedJobIds.remove(id);
    else
        m_expandedJobIds.insert(id);
    rebuildRows();
}

void JobManager::refreshActions()
{
    // A null run button stands for the whole row of buttons not being there yet, and nothing is
    // updated.
    if (!m_runButton)
        return;
    const AppLocalizations& texts = AppLocalizations::of();
    const std::optional<Job> selected = selectedJob();
    // Always pressable (a press records its usage event); grey while no job is selected, a grey
    // that still reads.
    for (CustomFilledButton* button : {m_editButton, m_duplicateButton, m_deleteButton, m_schedulingButton,
                                       m_dryRunButton, m_runButton})
        button->setTextColor(selected ? QColor() : AppTheme::current().caption);
    const bool scheduled = selected && jobmanagerlist::schedulingEnabled(selected->configJson.valueOr(QString()));
    m_schedulingButton->setText(scheduled ? texts.turnSchedulingOff() : texts.turnSchedulingOn());
    m_runButton->setText(runningState().running ? texts.running() : texts.run());
    // The two labels change length with their state, so the layout has to ask for their sizes
    // again.
    m_schedulingButton->updateGeometry();
    m_runButton->updateGeometry();
}

void JobManager::logEvent(const QString& event)
{
    // Runs detached, so the action behind the click does not wait for the logging.
    runDetached(m_context.core().usage().logEvent(event), QStringLiteral("Logging a job manager action"));
}

void JobManager::showError(const QString& message)
{
    const AppLocalizations& texts = AppLocalizations::of();
    showAlertDialog(texts.close(), message, this, texts.error());
}

// ---------------------------------------------------------------------------------------
// History and schedule preview

void JobManager::showHistory(int row)
{
    if (row < 0 || row >= m_filteredJobs.size())
        return;
    logEvent(QStringLiteral("click_job_history"));
    // The row is copied into the coroutine, because m_filteredJobs may be replaced while the
    // parent is being read.
    runDetached(historyTask(m_filteredJobs.at(row)), QStringLiteral("Opening the job history"));
}

QCoro::Task<void> JobManager::historyTask(Job row)
{
    QPointer<JobManager> self(this);
    Job parent = row;
    if (!jobmanagerlist::isParentJob(row)) {
        bool ok = false;
        // The parent's id is stored as text. An absent or non-numeric one fails to convert, and
        // the history then does not open.
        const qint64 parentId = row.parentId.valueOr(QString()).toLongLong(&ok);
        if (!ok)
            co_return;
        try {
            auto read = Job::get(parentId);
            parent = co_await std::move(read);
        } catch (...) {
            appLogError(QStringLiteral("Reading the parent job failed: ") + exceptionText(std::current_exception()));
            co_return;
        }
        // Only a child row has waited for a read, so only this branch tests the window again. An
        // empty job means no parent was found.
        if (!self || parent.isEmpty())
            co_return;
    }
    const jobmanagerlist::HistoryTabs tabs = jobmanagerlist::historyTabs(row, parent, m_allJobs);
    JobHistoryDlg::show(m_context, this, tabs.jobs, tabs.initialIndex);
}

void JobManager::showScheduleDialog(int row)
{
    if (row < 0 || row >= m_filteredJobs.size())
        return;
    const jobmanagerlist::ScheduleFields fields =
        jobmanagerlist::scheduleFields(m_filteredJobs.at(row).configJson.valueOr(QString()));
    // A job without schedule fields opens nothing.
    if (fields.isEmpty())
        return;
    m_nextRunTimes = schedule::getNextRunTimes(fields.minutes, fields.hours, fields.daysOfWeek, fields.daysOfMonth,
                                               fields.months, 3);
    // The years and months offered come from the next three runs only, so a job that runs daily
    // usually offers a single month.
    m_scheduleYears = schedulepreview::distinctYears(m_nextRunTimes);
    m_scheduleMonths = schedulepreview::distinctMonths(m_nextRunTimes);
    SchedulingDialog::Options options;
    options.minutes = fields.minutes;
    options.hours = fields.hours;
    options.daysOfWeek = fields.daysOfWeek;
    options.daysOfMonth = fields.daysOfMonth;
    options.months = fields.months;
    options.yearList = m_scheduleYears;
    options.monthList = m_scheduleMonths;
    // The index is kept from an earlier dialog and may be past the end now: index 2 with one month
    // left becomes 0. With no months the upper bound is held at 0, so the range stays valid.
    options.selectedMonthIndex = std::clamp(m_selectedMonthIndex, 0, int(std::max<qsizetype>(0, m_scheduleMonths.size() - 1)));
    options.focusedDay = m_focusedDay;
    options.runTimes = m_nextRunTimes;
    // The dialog keeps this callback, so it holds a guarded pointer rather than a bare one.
    options.onSelectMonth = [self = QPointer<JobManager>(this)](int index) {
        if (self)
            self->selectMonth(index);
    };
    SchedulingDialog::showDialog(this, options);
}

void JobManager::selectMonth(int index)
{
    if (index < 0 || index >= m_scheduleMonths.size())
        return;
    // Both values stay in members, so the next schedule dialog, whichever job it is for, starts
    // from this choice.
    m_selectedMonthIndex = index;
    m_focusedDay = m_scheduleMonths.at(index);
}

// ---------------------------------------------------------------------------------------
// Add, edit, duplicate, delete, scheduling

void JobManager::addJob()
{
    logEvent(QStringLiteral("click_add_job"));
    JobDialog::showDialog(m_context, this, JobDialogMode::add, JobDialogType::sync, std::nullopt, 0,
                          [self = QPointer<JobManager>(this)] {
                              if (self)
                                  self->refreshJobs();
                          });
}

void JobManager::editJob()
{
    // Logged before the selection is checked, so a press with no job selected is recorded too.
    logEvent(QStringLiteral("click_edit_job"));
    const std::optional<Job> job = selectedJob();
    if (!job)
        return;
    // Anything other than a copy job, bisync included, opens as the sync type. The callback reads
    // the list again.
    JobDialog::showDialog(m_context, this, JobDialogMode::edit,
                          job->type.valueOr(0) == JobRunner::kTypeCopy ? JobDialogType::copy : JobDialogType::sync,
                          job, 0, [self = QPointer<JobManager>(this)] {
                              if (self)
                                  self->refreshJobs();
                          });
}

void JobManager::duplicateJob()
{
    // Two duplications must not overlap, so a press while m_busy is set does nothing.
    const std::optional<Job> job = selectedJob();
    if (!job || m_busy)
        return;
    logEvent(QStringLiteral("click_duplicate_job"));
    runDetached(duplicateTask(*job), QStringLiteral("Duplicating a job"));
}

QCoro::Task<void> JobManager::duplicateTask(Job source)
{
    QPointer<JobManager> self(this);
    // The scheduler outlives this window: what was stored is scheduled even when it closed.
    QPointer<TaskScheduler> scheduler(&m_context.core().scheduler());
    // Set before the first wait, so a second press already finds it.
    m_busy = true;
    refreshActions();
    QString error;
    try {
        // The id is present, because selectedJob returns only jobs that have one.
        auto store = jobmanageractions::duplicateJob(source.id.value(), m_connectionName);
        co_await std::move(store);
        // Comes after the store has finished, so the scheduler can take in the new job; if storing
        // throws, this is skipped.
        if (scheduler)
            scheduler->rescheduleTasks();
    } catch (...) {
        error = exceptionText(std::current_exception());
        appLogError(QStringLiteral("Duplicating the job failed: ") + error);
    }
    if (!self)
        co_return;
    // Released before the list is read again. That read refreshes the buttons, and a newer read
    // may overtake it.
    m_busy = false;
    if (!error.isEmpty())
        showError(AppLocalizations::of().jobActionFailed(error));
    // A quiet read: no loading page, and the table is rebuilt only if the jobs differ.
    auto read = readJobs(false);
    co_await std::move(read);
    if (self)
        Q_EMIT actionFinished();
}

void JobManager::deleteJob()
{
    const std::optional<Job> job = selectedJob();
    if (!job || m_busy)
        return;
    logEvent(QStringLiteral("click_delete_job"));
    const AppLocalizations& texts = AppLocalizations::of();
    QPointer<JobManager> self(this);
    // The lambda has no captures and takes all it needs as parameters. The lambda object is gone
    // once this statement ends, while the coroutine is still waiting; its parameters live on in
    // the coroutine's frame, captures would not.
    runDetached(
        [](QPointer<JobManager> manager, Job target, QString title, QString text, QString cancel,
           QString remove) -> QCoro::Task<void> {
            auto ask = showChoiceDialog(std::move(title), std::move(text),
                                        {ButtonAction{cancel, [] { closeTopDialog(false); }},
                                         ButtonAction{remove, [] { closeTopDialog(true); }, true}});
            const bool confirmed = co_await std::move(ask);
            // The window may have closed while the question was open. The job deleted is the one
            // selected at the press, even if the selection has changed since.
            if (confirmed && manager) {
                auto work = manager->deleteTask(std::move(target));
                co_await std::move(work);
            }
        }(self, *job, texts.confirmDelete(), texts.confirmDeleteThisJob(job->title.valueOr(QString())), texts.cancel(),
          texts.delete_()),
        QStringLiteral("Deleting a job"));
}

QCoro::Task<void> JobManager::deleteTask(Job job)
{
    QPointer<JobManager> self(this);
    // A deleted job leaves the schedule even when this window closed meanwhile.
    QPointer<TaskScheduler> scheduler(&m_context.core().scheduler());
    // Set only once the deletion is confirmed; an open question does not hold up other actions.
    m_busy = true;
    refreshActions();
    QString error;
    try {
        auto remove = jobmanageractions::deleteJob(job.id.value());
        co_await std::move(remove);
        if (scheduler)
            scheduler->rescheduleTasks();
    } catch (...) {
        error = exceptionText(std::current_exception());
        appLogError(QStringLiteral("Deleting the job failed: ") + error);
    }
    if (!self)
        co_return;
    m_busy = false;
    // The selection is dropped only when the job is really gone; after a failure it stays, so the
    // user can try again.
    if (error.isEmpty())
        m_selectedJobId = -1;
    else
        showError(AppLocalizations::of().jobActionFailed(error));
    auto read = readJobs(false);
    co_await std::move(read);
    if (self)
        Q_EMIT actionFinished();
}

void JobManager::toggleScheduling()
{
    const std::optional<Job> job = selectedJob();
    if (!job || m_busy)
        return;
    // The press asks for the opposite of what the job's stored settings say now.
    const bool enable = !jobmanagerlist::schedulingEnabled(job->configJson.valueOr(QString()));
    logEvent(enable ? QStringLiteral("click_enable_job_scheduling") : QStringLiteral("click_disable_job_scheduling"));
    runDetached(schedulingTask(*job, enable), QStringLiteral("Switching a job's scheduling"));
}

QCoro::Task<void> JobManager::schedulingTask(Job job, bool enable)
{
    QPointer<JobManager> self(this);
    QPointer<TaskScheduler> scheduler(&m_context.core().scheduler());
    m_busy = true;
    refreshActions();
    // Stays empty if the change throws. An empty optional equals none of the outcomes compared
    // below, so nothing is rescheduled and only the error is shown.
    std::optional<jobmanageractions::SchedulingChange> change;
    QString error;
    try {
        auto work = jobmanageractions::setScheduling(job.id.value(), enable);
        change = co_await std::move(work);
    } catch (...) {
        error = exceptionText(std::current_exception());
        appLogError(QStringLiteral("Changing the job's scheduling failed: ") + error);
    }
    // Tested before the window is, so a change that was stored reaches the scheduler even if the
    // window has closed. The other outcomes leave the schedule alone.
    if (change == jobmanageractions::SchedulingChange::changed && scheduler)
        scheduler->rescheduleTasks();
    if (!self)
        co_return;
    m_busy = false;
    const AppLocalizations& texts = AppLocalizations::of();
    // At most one message is shown, and none after a successful change. For invalid values it is
    // built from the settings as they stood at the press.
    if (!error.isEmpty())
        showError(texts.jobActionFailed(error));
    else if (change == jobmanageractions::SchedulingChange::noScheduleValues)
        showError(texts.schedulingPleaseEnterValidValuesForScheduling());
    else if (change == jobmanageractions::SchedulingChange::invalidScheduleValues)
        showError(schedulepreview::fieldFaultMessage(job.configJson.valueOr(QString())));
    else if (change == jobmanageractions::SchedulingChange::unreadableDocument)
        showError(texts.jobSchedulingUnchanged());
    auto read = readJobs(false);
    co_await std::move(read);
    if (self)
        Q_EMIT actionFinished();
}

// ---------------------------------------------------------------------------------------
// Dry run and run

void JobManager::dryRun()
{
    logEvent(QStringLiteral("click_dry_run_job"));
    const std::optional<Job> job = selectedJob();
    if (!job)
        return;
    // m_busy is not consulted here, so a dry run can be opened while another action is working.
    runDetached(dryRunTask(*job), QStringLiteral("Opening the dry run"));
}

QCoro::Task<void> JobManager::dryRunTask(Job job)
{
    QPointer<JobManager> self(this);
    QList<Job> children;
    try {
        auto read = Job::getChildJobs(job);
        children = co_await std::move(read);
    } catch (...) {
        appLogError(QStringLiteral("Reading the child jobs failed: ") + exceptionText(std::current_exception()));
        // If the children cannot be read the dialog does not open, rather than showing only part
        // of the job.
        co_return;
    }
    if (!self)
        co_return;
    children.removeIf([](const Job& child) { return child.isEmpty(); });
    JobDryRunDialog::showDialog(m_context, this, job, children);
}

void JobManager::run()
{
    logEvent(QStringLiteral("click_run_job"));
    const std::optional<Job> job = selectedJob();
    if (!job || m_busy)
        return;
    // The running state is taken at the press, and runTask decides by that value even though it
    // reads the children first.
    runDetached(runTask(*job, runningState()), QStringLiteral("Running a job"));
}

QCoro::Task<void> JobManager::runTask(Job job, jobmanagerlist::RunningState state)
{
    QPointer<JobManager> self(this);
    // Captures the local pointer by reference, which holds because both live in the coroutine's
    // frame. Every way out of runTask calls it unless the window is already gone.
    const auto finished = [&self] {
        if (self)
            Q_EMIT self->actionFinished();
    };
    // The child jobs as stored now, in list order; ids without a job are left out.
    QList<Job> children;
    try {
        // Read one after another, so the children keep the order of the id list.
        for (qint64 id : jobmanagerlist::childIds(job)) {
            auto read = Job::get(id);
            Job child = co_await std::move(read);
            if (!child.isEmpty())
                children.append(std::move(child));
        }
    } catch (...) {
        appLogError(QStringLiteral("Reading the child jobs failed: ") + exceptionText(std::current_exception()));
        finished();
        co_return;
    }
    if (!self)
        co_return;
    const AppLocalizations& texts = AppLocalizations::of();
    // When nothing is running, the question and the stop are skipped and the run starts at once.
    if (state.running) {
        auto ask = showChoiceDialog(texts.warning(), texts.jobAlreadyProgress(),
                                    {ButtonAction{texts.cancel(), [] { closeTopDialog(false); }},
                                     ButtonAction{texts.proceed(), [] { closeTopDialog(true); }, true}});
        const bool proceed = co_await std::move(ask);
        if (!self)
            co_return;
        if (!proceed) {
            finished();
            co_return;
        }
        // Two runs of one job on the same paths must not overlap: the new run starts only
        // once rclone reports every stopped run finished.
        m_busy = true;
        refreshActions();
        showLoadingDialog();
        auto stop = jobmanageractions::stopJobsAndWait(state.jobIds, m_stopOptions);
        const jobmanageractions::StopOutcome outcome = co_await std::move(stop);
        // Comes before the window test, so the loading dialog goes away even when this window
        // closed during the wait.
        hideLoadingDialog();
        if (!self)
            co_return;
        m_busy = false;
        refreshActions();
        // Anything but a confirmed stop ends here without starting the new run; the message only
        // tells a refusal from a wait that ran out.
        if (outcome != jobmanageractions::StopOutcome::stopped) {
            showError(outcome == jobmanageractions::StopOutcome::refused ? texts.jobStopFailed()
                                                                          : texts.jobStopTimedOut());
            finished();
            co_return;
        }
    }
    // A bisync job may need an answer about resync first, and it runs without the children read
    // above.
    if (job.type.valueOr(0) == JobRunner::kTypeBisync) {
        auto bisync = runBisync(job);
        co_await std::move(bisync);
    } else {
        // Not awaited, so actionFinished tells that the run was handed over, not that it has
        // ended.
        m_context.core().jobRunner().runSyncAndShowSnackBar(viewHandle(this), viewHandle(this), job, children);
    }
    finished();
}

QCoro::Task<void> JobManager::runBisync(Job job)
{
    QPointer<JobManager> self(this);
    History latest;
    try {
        auto read = History::getLatestHistoryOfJob(job.id.value());
        latest = co_await std::move(read);
    } catch (...) {
        appLogError(QStringLiteral("Reading the job's last run failed: ") + exceptionText(std::current_exception()));
        // Without the last run there is no telling whether the resync question is due, so no run
        // starts.
        co_return;
    }
    if (!self)
        co_return;
    JobRunner& runner = m_context.core().jobRunner();
    const bool failedBefore = latest.status.valueOr(QString()) == QStringLiteral("error");
    // No history entry counts as a first run. Both that and a last status of "error" bring up the
    // question, with different texts; after any other status the run starts directly without
    // resync.
    if (!latest.id.hasValue() || failedBefore) {
        const AppLocalizations& texts = AppLocalizations::of();
        // The dialog's own result is only yes or no, so the buttons record the kind of run here: 1
        // without resync, 2 with it. Cancelling leaves 0. It is shared so that the button
        // callbacks and this coroutine see the same value.
        auto choice = std::make_shared<int>(0);
        // Copied out, so the documentation button does not depend on this window. That button only
        // opens the page and leaves the question up.
        const std::function<bool(const QUrl&)> openUrl = m_context.shellServices().openUrl;
        auto ask = showChoiceDialog(
            texts.confirmRun(),
            failedBefore ? texts.confirmRunBisyncJobWasFailedBefore() : texts.confirmRunBisyncJobWithResyncItIsFirstRun(),
            {ButtonAction{QStringLiteral("What is --resync option?"),
                          [openUrl] { openWebAddress(openUrl, kResyncDocumentation); }},
             ButtonAction{texts.cancel(), [] { closeTopDialog(false); }},
             ButtonAction{texts.runWithoutResync(), [choice] { *choice = 1; closeTopDialog(true); }},
             ButtonAction{texts.runWithResync(), [choice] { *choice = 2; closeTopDialog(true); }}});
        co_await std::move(ask);
        if (!self || *choice == 0)
            co_return;
        // A choice of 2 passes true and asks for resync; 1 passes false, the same as the direct
        // run below.
        runner.runSyncAndShowSnackBar(viewHandle(this), viewHandle(this), job, {}, *choice == 2);
        co_return;
    }
    runner.runSyncAndShowSnackBar(viewHandle(this), viewHandle(this), job, {}, false);
}
