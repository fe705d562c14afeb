/*
 * Turns the dialog's input into job rows, then stores, runs or dry-runs them. buildConfigJson
 * reads the settings, buildSavedJobs puts them into one parent row and a child row per extra
 * destination, and buildUnsavedJobs reworks those rows for runs that store nothing. Both ways of
 * saving await checkJobName and then storeJob. The dialog can be gone after any co_await, so these
 * coroutines test a QPointer to it before touching a member again. m_saving spans both awaits and
 * keeps a second save from starting.
 */
#include "jobs/jobdialog.h"

#include "context/corecontext.h"
#include "db/dbformat.h"
#include "jobs/filtertreemodel.h"
#include "jobs/jobdialogwidgets.h"
#include "jobs/jobdryrundialog.h"
#include "jobs/joblimits.h"
#include "jobs/jobrunner.h"
#include "jobs/jobsave.h"
#include "jobs/schedulingwidget.h"
#include "jobs/taskscheduler.h"
#include "kit/dialogkeys.h"
#include "kit/customdialog.h"
#include "kit/customfilledbutton.h"
#include "kit/dlgutil.h"
#include "kit/viewhandle.h"
#include "l10n/applocalizations.h"
#include "shell/appcontext.h"
#include "shell/shellservices.h"
#include "telemetry/usagedatacollector.h"
#include "util/applog.h"
#include "util/detachedtask.h"
#include "util/exceptiontext.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>

using namespace jobdialogwidgets;

// ---------------------------------------------------------------------------------------
// The document and the rows

std::optional<JobConfig> JobDialog::buildConfigJson(QString* invalidField) const
{
    // Starts from the kept configuration, so a setting that is not assigned below passes through
    // unchanged.
    JobConfig config = m_keptConfig;
    // Writes the number only when the whole trimmed text parses: " 4 " gives 4, while "4.5" or an
    // empty field is refused. The object name is handed back so that showInvalidField can find the
    // field again.
    auto whole = [invalidField](const QLineEdit* field, int& out) {
        bool ok = false;
        const int value = field->text().trimmed().toInt(&ok);
        if (!ok && invalidField)
            *invalidField = field->objectName();
        if (ok)
            out = value;
        return ok;
    };
    // The chain stops at the first refused field, so invalidField names just that one, in the
    // order written here.
    if (!whole(m_transfers, config.transfers) || !whole(m_multiThreadStreams, config.multiThreadStreams) ||
        !whole(m_checkers, config.numEqualityCheckers) || !whole(m_retries, config.retries))
        return std::nullopt;
    // The size field holds a size rclone takes, or nothing while its limit is off: every run
    // would fail on anything else.
    const QString size = m_maxSize->text();
    // With the limit off, a blank field passes without being parsed, but text left in it is still
    // checked because it is stored below all the same.
    if ((m_maxSizeEnabled->isChecked() || !size.trimmed().isEmpty()) && !joblimits::megabytes(size)) {
        if (invalidField)
            *invalidField = m_maxSize->objectName();
        return std::nullopt;
    }
    config.source = m_sourceRemote;
    config.sourcePath = m_sourcePath;
    config.target = m_targetRemote;
    config.targetPath = m_targetPath;
    config.syncDirection = m_syncDirection;
    config.createEmptyDir = m_createEmptyDir->isChecked();
    config.resyncEnabled = m_resync->isChecked();
    config.checkSumEnabled = m_checkSum->isChecked();
    config.forceSync = m_forceSync->isChecked();
    config.maxSize = m_maxSize->text();
    config.maxSizeEnabled = m_maxSizeEnabled->isChecked();
    config.maxAge = m_maxAge->text();
    config.maxAgeEnabled = m_maxAgeEnabled->isChecked();
    config.maxDepth = m_maxDepth->text();
    config.maxDepthEnabled = m_maxDepthEnabled->isChecked();
    config.excludeRules = m_filterModel->userPatterns();
    config.excludeRulesEnabled = m_filterModel->checkedPatterns();
    // Without the scheduling widget, the switch and the five schedule fields keep the values that
    // came with m_keptConfig.
    if (m_scheduling) {
        config.enableScheduling = m_enableScheduling;
        config.minutes = m_scheduling->minutesController()->text();
        config.hours = m_scheduling->hoursController()->text();
        config.daysOfWeek = m_scheduling->daysOfWeekController()->text();
        config.daysOfMonth = m_scheduling->daysOfMonthController()->text();
        config.months = m_scheduling->monthsController()->text();
    }
    appLogDebug(QStringLiteral("checkedRules: [") + config.excludeRulesEnabled.join(QStringLiteral(", ")) + u']');
    return config;
}

std::optional<JobDialog::SavedJobs> JobDialog::buildSavedJobs(const QDateTime& saveTime, QString* invalidField) const
{
    const std::optional<JobConfig> config = buildConfigJson(invalidField);
    if (!config)
        return std::nullopt;
    // Serialized once and shared by the parent and its children. The target inside the document is
    // therefore the main destination even in a child row, whose own destination stands only in
    // dstRemote and dstPath.
    const QString document = config->toJson();
    const QString time = dbformat::jobDateText(saveTime);
    // Copy gives 9 whatever the direction. Sync gives 8 for direction 1 and 7 for any other value.
    const qint64 type = m_dlgType == JobDialogType::copy ? 9 : (m_syncDirection == 1 ? 8 : 7);
    // Holds what parent and children have in common. Destination and child flag are left to the
    // caller, which must set them on each row.
    auto base = [&] {
        Job job;
        job.title = jobName();
        job.type = type;
        job.lastUpdated = time;
        job.created = time;
        job.srcRemote = m_sourceRemote;
        job.srcPath = m_sourcePath;
        job.configJson = document;
        if (m_connectionName)
            job.connectionName = *m_connectionName;
        else
            job.connectionName.setNull();
        return job;
    };
    SavedJobs saved;
    saved.parent = base();
    // An edit whose job carries no id does not count as editing: it is built like a new job, with
    // the save time as its creation time.
    const bool editing = m_mode == JobDialogMode::edit && m_job && m_job->id.hasValue();
    if (editing) {
        // Only the parent takes the id here. The ids of child rows stored earlier travel
        // separately, paired by index in storeJob.
        saved.parent.id = m_job->id.value();
        // The job keeps the time it was created; its new child rows carry it too.
        saved.parent.created.unset();
    }
    saved.parent.dstRemote = m_targetRemote;
    saved.parent.dstPath = m_targetPath;
    saved.parent.isChildJob = QStringLiteral("false");
    // Children are appended in the order of m_extraDestinations, with none skipped. storeJob
    // relies on this to match child i with the job id of destination i.
    for (const ExtraDestination& entry : m_extraDestinations) {
        Job child = base();
        if (editing && m_job->created.hasValue())
            child.created = m_job->created.value();
        child.dstRemote = entry.remote;
        child.dstPath = entry.path;
        child.isChildJob = QStringLiteral("true");
        saved.children.append(child);
    }
    return saved;
}

std::optional<JobDialog::UnsavedJobs> JobDialog::buildUnsavedJobs(const QDateTime& now, bool oneTimeRun,
                                                                   QString* invalidField) const
{
    // Going through the saved rows gives a run the same document and the same field checks as a
    // save. The job name is not checked on this path.
    const std::optional<SavedJobs> rows = buildSavedJobs(now, invalidField);
    if (!rows)
        return std::nullopt;
    const QString plainTime = dbformat::jobDateText(now);
    // Takes its row by value, so the copy can be changed freely. Clearing the ids and links keeps
    // a job under edit from passing its stored identity on to the run.
    auto unsaved = [&](Job job, bool child) {
        job.id.unset();
        job.anotherAddTargetList.unset();
        job.parentId.unset();
        job.connectionName.unset();
        job.lastUpdated = plainTime;
        job.created = plainTime;
        // For a one-time run parent and children share the id -1 and get a title made from the
        // time, in ISO form for the parent and in the plain form for the children. A dry run skips
        // this block, so its rows have no id and keep the dialog's job name.
        if (oneTimeRun) {
            job.id = qint64(-1);
            job.title = QStringLiteral("Job_") + plainTime;
            if (!child) {
                const QString isoTime = dbformat::isoText(now);
                job.title = QStringLiteral("Job_") + isoTime;
                job.lastUpdated = isoTime;
                job.created = isoTime;
            }
        }
        job.isChildJob = child ? QStringLiteral("true") : QStringLiteral("false");
        return job;
    };
    UnsavedJobs jobs;
    for (const Job& child : rows->children)
        jobs.children.append(unsaved(child, true));
    jobs.parent = unsaved(rows->parent, false);
    return jobs;
}

std::optional<JobDialog::UnsavedJobs> JobDialog::buildOneTimeJobs(const QDateTime& now, QString* invalidField) const
{
    return buildUnsavedJobs(now, true, invalidField);
}

// Differs from the one-time build only in the flag, which leaves id, title and time format as
// buildUnsavedJobs first sets them.
std::optional<JobDialog::UnsavedJobs> JobDialog::buildDryRunJobs(const QDateTime& now, QString* invalidField) const
{
    return buildUnsavedJobs(now, false, invalidField);
}


// ---------------------------------------------------------------------------------------
// Save, Save to Jobs, Run and Dry run

void JobDialog::showErrorDialog(const QString& message)
{
    const AppLocalizations& texts = AppLocalizations::of();
    showAlertDialog(texts.ok(), message, this, texts.error());
}

void JobDialog::showInvalidField(const QString& fieldName)
{
    // The size has a message of its own, built from the refused text. Any other name is taken for
    // a whole-number field.
    if (fieldName == m_maxSize->objectName()) {
        showErrorDialog(joblimits::sizeRefusal(m_maxSize->text()));
        return;
    }
    // Named as the setting's title reads, without its closing colon.
    QString title = fieldName;
    // Falls back to the bare object name when no such field exists or it has no accessible name,
    // so the message is never without a subject.
    if (const auto* field = findChild<QLineEdit*>(fieldName); field && !field->accessibleName().isEmpty())
        title = field->accessibleName();
    static const QRegularExpression closingColon(QStringLiteral("\\s*:\\s*$"));
    // Blanks around the colon go with it: "Retries : " becomes "Retries". A colon inside the title
    // stays.
    title.remove(closingColon);
    showErrorDialog(AppLocalizations::of().jobNumberNotWhole(title));
}

// The flag is the real lock, read by save(), showSaveToJobDialog() and the name dialog's button;
// disabling the buttons only shows it. A button may be null, hence the tests.
void JobDialog::setSaving(bool saving)
{
    m_saving = saving;
    if (m_saveButton)
        m_saveButton->setEnabled(!saving);
    if (m_saveToJobsButton)
        m_saveToJobsButton->setEnabled(!saving);
    if (m_nameDialogSave)
        m_nameDialogSave->setEnabled(!saving);
}

// Yields true only for a free name while the dialog still exists. False covers an empty name, a
// taken one, a failed lookup and a closed dialog alike, so the caller must test its own pointer to
// tell the last case apart. Messages are shown here, not by the caller.
QCoro::Task<bool> JobDialog::checkJobName(std::optional<qint64> editedId)
{
    QPointer<JobDialog> self(this);
    const AppLocalizations& texts = AppLocalizations::of();
    const QString name = jobName();
    if (name.isEmpty()) {
        showErrorDialog(texts.jobNameCannotBeEmpty());
        co_return false;
    }
    bool taken = false;
    try {
        auto check = JobSave::isJobNameTaken(name, editedId);
        taken = co_await std::move(check);
    } catch (...) {
        const QString error = exceptionText(std::current_exception());
        appLogError(QStringLiteral("Checking the job name failed: ") + error);
        if (self)
            showErrorDialog(texts.jobSaveFailed(error));
        co_return false;
    }
    if (!self)
        co_return false;
    if (taken) {
        showErrorDialog(texts.jobNameAlreadyExists());
        co_return false;
    }
    co_return true;
}

// Yields the parent's id once the rows are stored, even if the dialog closed meanwhile, and
// nothing when a field is refused or the save fails. The user has been told by then, provided the
// dialog is still open. eventMode goes only into the usage event and does not affect what is
// stored.
QCoro::Task<std::optional<qint64>> JobDialog::storeJob(JobDialogMode eventMode)
{
    QPointer<JobDialog> self(this);
    QString invalidField;
    // The clock is read once, so the rows of one save share the same time.
    const std::optional<SavedJobs> rows = buildSavedJobs(QDateTime::currentDateTime(), &invalidField);
    if (!rows) {
        showInvalidField(invalidField);
        co_return std::nullopt;
    }
    JobSave::Request request;
    request.parent = rows->parent;
    // Pairs each child with the id its destination was stored under before; a destination added
    // since has none. Nothing suspends between building the rows and this loop, so the indexes
    // still agree.
    for (int i = 0; i < rows->children.size(); ++i) {
        const std::optional<qint64> previous =
            i < m_extraDestinations.size() ? m_extraDestinations.at(i).jobId : std::nullopt;
        request.children.append({rows->children.at(i), previous});
    }
    const bool oneToN = !request.children.isEmpty();
    CoreContext& core = m_context.core();
    // A job stored is scheduled even where the dialog has closed meanwhile, while the scheduler
    // is still there: the application may have ended during the save.
    QPointer<TaskScheduler> scheduler(&core.scheduler());
    JobSave::Saved saved;
    try {
        auto store = JobSave::saveJob(request);
        saved = co_await std::move(store);
    } catch (...) {
        // Nothing of this save is stored; the rows stored before stay as they were.
        const QString error = exceptionText(std::current_exception());
        appLogError(QStringLiteral("Saving the job failed: ") + error);
        if (self)
            showErrorDialog(AppLocalizations::of().jobSaveFailed(error));
        co_return std::nullopt;
    }
    if (scheduler)
        scheduler->rescheduleTasks();
    // The job is stored, so its id is returned, but the callback, the usage event and the signal
    // are skipped: they need the dialog's members.
    if (!self)
        co_return saved.parentId;
    if (m_refreshJobs)
        m_refreshJobs();
    runDetached(core.usage().logEvent(QStringLiteral("on_sync_job_dlg_save_job"),
                                      UsageParameters{{QStringLiteral("job_type"), jobDialogModeName(eventMode)},
                                                      {QStringLiteral("1_to_n"), oneToN}}),
                QStringLiteral("Logging a job save"));
    // Sent only after a successful save and before the caller closes the dialog, so receivers run
    // while it is still open.
    Q_EMIT jobSaved(saved.parentId);
    co_return saved.parentId;
}

void JobDialog::closeAfterSave()
{
    // Both marks are made before accept(), so that they already hold while the dialog closes.
    // runJob, which stores nothing, sets m_discardConfirmed alone.
    markInputSaved();
    m_discardConfirmed = true;
    accept();
}

void JobDialog::save()
{
    // One-time mode is turned away because it saves through showSaveToJobDialog, which asks for a
    // name first.
    if (m_saving || m_loading || m_mode == JobDialogMode::oneTime)
        return;
    runDetached(saveFromLastStep(), QStringLiteral("Saving the job"));
}

// Checks run in the order places, schedule, name, and last the number and size fields, which
// storeJob reads. The first refusal ends the save with the dialog still open.
QCoro::Task<void> JobDialog::saveFromLastStep()
{
    QPointer<JobDialog> self(this);
    if (!checkPlaces())
        co_return;
    // One cleaning before the one rule, whether the schedule is on or off.
    cleanScheduleFields();
    // With the schedule on, five empty fields are refused as well. With it off they pass, and only
    // a faulty entry stops the save below.
    if (m_scheduling && m_enableScheduling && !validateSchedulingInputValues(true))
        co_return;
    // Switched off, the fields are stored as they stand; one the rule refuses is not stored.
    if (const auto fault = scheduleFieldFault()) {
        showScheduleFieldFault(*fault, this);
        co_return;
    }
    // From here on, the early returns are for a dialog that is gone. While it exists, control
    // reaches setSaving(false), otherwise its buttons would stay disabled.
    setSaving(true);
    std::optional<qint64> editedId;
    if (m_mode == JobDialogMode::edit && m_job && m_job->id.hasValue())
        editedId = m_job->id.value();
    auto check = checkJobName(editedId);
    const bool nameFree = co_await std::move(check);
    if (!self)
        co_return;
    std::optional<qint64> id;
    // A refused name leaves id empty and falls through, so the buttons are enabled again and the
    // dialog stays open for a correction.
    if (nameFree) {
        auto store = storeJob(m_mode);
        id = co_await std::move(store);
        if (!self)
            co_return;
    }
    setSaving(false);
    if (id)
        closeAfterSave();
}

bool JobDialog::checkPlaces()
{
    // A place left empty (a panel without an open folder gave none) is never taken for the
    // root of a disk: the user chooses it.
    const AppLocalizations& texts = AppLocalizations::of();
    // Only the remotes are tested, source before target, so one message appears even when both are
    // missing. Either way the dialog then moves to step 1.
    if (m_sourceRemote.isEmpty())
        showErrorDialog(texts.jobPlaceMissing(texts.source()));
    else if (m_targetRemote.isEmpty())
        showErrorDialog(texts.jobPlaceMissing(texts.destination()));
    else
        return true;
    goToStep(1);
    return false;
}

void JobDialog::showSaveToJobDialog()
{
    // The counterpart of the test in save(): only a one-time job is saved from here.
    if (m_saving || m_mode != JobDialogMode::oneTime || !checkPlaces())
        return;
    const AppLocalizations& texts = AppLocalizations::of();
    runDetached(m_context.core().usage().logEvent(QStringLiteral("click_save_to_job")),
                QStringLiteral("Logging Save to Jobs"));
    auto* body = new QWidget;
    auto* layout = new QVBoxLayout(body);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* field = new QLineEdit(jobName());
    field->setObjectName(QStringLiteral("saveToJobNameField"));
    field->setMaxLength(kNameLength);
    field->setMinimumWidth(320);
    field->setAccessibleName(texts.jobName());
    layout->addWidget(field);
    layout->addWidget(noteLabel(texts.allowedCharacters()));

    auto* dialog = new CustomDialog(texts.jobName(), body, {}, 20, this);
    dialog->setObjectName(QStringLiteral("saveToJobDialog"));
    // open() returns at once and the dialog deletes itself on closing, so the save below holds it
    // through a QPointer.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // The same input rules as the name field, which the typed name goes into.
    connect(field, &QLineEdit::textEdited, this, [this, field](const QString& text) {
        // Filtering comes first, and the field is read again afterwards, because the filter may
        // have changed the typed text. textEdited is not emitted for setText, so neither call
        // comes back into this handler.
        keepNameCharacters(field, text);
        m_nameField->setText(field->text());
    });
    QPointer<QDialog> guarded(dialog);
    auto* cancel = new CustomFilledButton(texts.cancel(), [dialog] { dialog->reject(); });
    cancel->setObjectName(QStringLiteral("cancelButton"));
    auto* saveButton = new CustomFilledButton(texts.save(), [this, guarded] {
        // m_saving is tested again at the click, since the test at the top dates from when the
        // dialog was opened.
        if (!m_saving && guarded)
            runDetached(saveToJobs(guarded), QStringLiteral("Saving the job to the jobs"));
    });
    saveButton->setObjectName(QStringLiteral("saveButton"));
    // Kept so that setSaving can disable this button too while a save runs.
    m_nameDialogSave = saveButton;
    dialogkeys::setConfirmButton(dialog, saveButton);
    auto* actions = new QHBoxLayout;
    actions->addStretch(1);
    actions->addWidget(cancel);
    actions->addWidget(saveButton);
    layout->addSpacing(12);
    layout->addLayout(actions);
    dialog->open();
    // The name is there to be confirmed: selected, so that typing replaces it.
    field->selectAll();
    field->setFocus();
}

QCoro::Task<void> JobDialog::saveToJobs(QPointer<QDialog> nameDialog)
{
    QPointer<JobDialog> self(this);
    setSaving(true);
    // No id is passed, since a one-time job has no stored row of its own.
    auto check = checkJobName(std::nullopt);
    const bool nameFree = co_await std::move(check);
    if (!self)
        co_return;
    if (!nameFree) {
        // Both dialogs stay open for another name.
        setSaving(false);
        co_return;
    }
    // Closed only once the name is free. The user may have closed it during the check; the save
    // goes on regardless. If storing fails afterwards, the job dialog alone remains open.
    if (nameDialog)
        nameDialog->accept();
    auto store = storeJob(JobDialogMode::oneTime);
    const std::optional<qint64> id = co_await std::move(store);
    if (!self)
        co_return;
    setSaving(false);
    if (!id)
        co_return;
    // Taken before closing, so that nothing after closeAfterSave() reads a member of the dialog.
    // The opener is guarded because it may itself go away.
    QPointer<QWidget> opener = parentWidget();
    AppContext& context = m_context;
    closeAfterSave();
    if (context.shellServices().showJobManagerWithJob)
        context.shellServices().showJobManagerWithJob(opener, *id);
}

void JobDialog::runJob()
{
    if (m_mode != JobDialogMode::oneTime || !checkPlaces())
        return;
    QString invalidField;
    const std::optional<UnsavedJobs> jobs = buildOneTimeJobs(QDateTime::currentDateTime(), &invalidField);
    if (!jobs) {
        showInvalidField(invalidField);
        return;
    }
    // The runs are monitored and recorded for the window the dialog was opened over, which
    // outlives it.
    QWidget* opener = parentWidget();
    // Without a parent window there is nothing to tie the runs to, so a handle that counts as
    // always shown is used.
    const ViewHandle ref = opener ? viewHandle(opener) : ViewHandle::alwaysShown();
    JobRunner& runner = m_context.core().jobRunner();
    // The parent is started first, then one separate run per extra destination, all with the same
    // handle.
    runner.runJob(jobs->parent, ref);
    for (const Job& child : jobs->children)
        runner.runJob(child, ref);
    m_discardConfirmed = true;
    accept();
}

// Allowed in every mode, and the dialog stays open afterwards, so the user can change a setting
// and try again.
void JobDialog::performDryRun()
{
    if (!checkPlaces())
        return;
    QString invalidField;
    const std::optional<UnsavedJobs> jobs = buildDryRunJobs(QDateTime::currentDateTime(), &invalidField);
    if (!jobs) {
        showInvalidField(invalidField);
        return;
    }
    JobDryRunDialog::showDialog(m_context, this, jobs->parent, jobs->children);
}
