#pragma once

#include "db/job.h"
#include "jobs/jobconfig.h"
#include "jobs/jobdialogmode.h"
#include "jobs/schedule.h"
#include "kit/draggabledialog.h"

#include <QDateTime>
#include <QList>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

class AppContext;
class FilterTreeModel;
class FilterTreeView;
class QAbstractButton;
class QCheckBox;
class QDialog;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QScrollArea;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;
class SchedulingWidget;
class StepIndicator;

// The job dialog: defines where a job copies or syncs from and to, how (transfer settings,
// limits, exclusion patterns) and when, in steps shown one at a time beside the step list.
// It adds a saved job, edits one (loaded with its extra destinations from the database), or
// defines a job that runs once. The storage, advanced-settings and filter steps live here;
// the scheduling step (add and edit only) is the fourth page.
//
// A stored job that cannot be loaded whole (its document damaged, an extra destination
// unreadable) is not opened for editing: the user is told which part failed and the dialog
// closes. Closing the dialog while it holds input that has not been saved (Cancel, Escape,
// the close button, a click outside it) asks first.
class JobDialog : public DraggableDialog {
    Q_OBJECT
public:
    // An extra destination: a remote (or local disk root) and a folder, and the child job it
    // was loaded from.
    struct ExtraDestination {
        QString remote;
        QString path;
        std::optional<qint64> jobId;
        bool operator==(const ExtraDestination&) const = default;
    };
    // The rows a save writes: the parent and one child per extra destination, in order. The
    // parent's `anotherAddTargetList` and the children's `parentId` are left to the store,
    // which knows the new ids.
    struct SavedJobs {
        Job parent;
        QList<Job> children;
    };

    JobDialog(AppContext& context, JobDialogMode mode, JobDialogType type, std::optional<Job> job = std::nullopt,
              int panelIndex = 0, std::function<void()> refreshJobs = {}, QWidget* parent = nullptr);
    ~JobDialog() override;

    // Opens the dialog over `parent` (deleted when it closes; a click outside it closes it).
    static JobDialog* showDialog(AppContext& context, QWidget* parent, JobDialogMode mode, JobDialogType type,
                                 std::optional<Job> job = std::nullopt, int panelIndex = 0,
                                 std::function<void()> refreshJobs = {});

    JobDialogMode mode() const { return m_mode; }
    JobDialogType dialogType() const { return m_dlgType; }
    QString dialogTitle() const;

    // Steps, 1-based.
    int currentStep() const { return m_currentStep; }
    int stepCount() const { return m_stepCount; }
    bool isStepVisited(int step) const;
    void goToStep(int step);
    void nextStep();
    void previousStep();

    // The storage step's values.
    QString jobName() const;
    QString sourceRemote() const { return m_sourceRemote; }
    QString sourcePath() const { return m_sourcePath; }
    QString targetRemote() const { return m_targetRemote; }
    QString targetPath() const { return m_targetPath; }
    int syncDirection() const { return m_syncDirection; }
    const QList<ExtraDestination>& extraDestinations() const { return m_extraDestinations; }
    void swapSourceAndDestination();

    FilterTreeModel* filterModel() const { return m_filterModel; }

    // The scheduling step (none when the dialog defines a job that runs once).
    SchedulingWidget* schedulingWidget() const { return m_scheduling; }
    bool enableScheduling() const { return m_enableScheduling; }
    // One schedule field cleaned: its blanks removed, everything else kept as it stands.
    static QString validateInputValue(const QString& text);
    // Cleans the five fields in place; true when the schedule rule accepts all five and at
    // least one holds a value. Otherwise, with `warning`, the user is told which field is not
    // valid, or to enter valid values; a field the rule refuses is left as it stands.
    bool validateSchedulingInputValues(bool warning = false);
    // The run times of the first three months with runs from `now` on, shown by the step;
    // nothing changes while every field is empty or one is not valid.
    void previewSchedule(const QDateTime& now = QDateTime::currentDateTime());
    void selectMonth(int index);
    const QList<QDateTime>& runTimes() const { return m_runTimes; }
    const QList<QDate>& previewYears() const { return m_years; }
    const QList<QDate>& previewMonths() const { return m_months; }
    int selectedMonthIndex() const { return m_selectedMonthIndex; }
    QDate focusedDay() const { return m_focusedDay; }

    // Edit mode: loading has ended (at once in the other modes); `loaded` says whether the
    // job was read whole.
    bool isLoading() const { return m_loading; }

    // The document of the dialog's state; none while a number field does not hold a whole
    // number, or the size field holds something other than a size rclone takes (nothing
    // counts only while its limit is off); that field is named in `invalidField`.
    std::optional<JobConfig> buildConfigJson(QString* invalidField = nullptr) const;
    // The saved rows for a save at `saveTime`; none when the document cannot be built. An
    // edited job keeps its `created` (its rows carry the stored one; the parent's is not
    // written) and gets `lastUpdated` anew.
    std::optional<SavedJobs> buildSavedJobs(const QDateTime& saveTime, QString* invalidField = nullptr) const;
    // The unsaved jobs of a one-time run (ids -1, titles "Job_" and the time) and of a dry
    // run (no ids, the name field's title), built at `now`: the parent and one child per
    // extra destination. None when the document cannot be built.
    struct UnsavedJobs {
        Job parent;
        QList<Job> children;
    };
    std::optional<UnsavedJobs> buildOneTimeJobs(const QDateTime& now, QString* invalidField = nullptr) const;
    std::optional<UnsavedJobs> buildDryRunJobs(const QDateTime& now, QString* invalidField = nullptr) const;
    // Whether the dialog holds input that closing it would throw away.
    bool hasUnsavedInput() const;

    // A new job's name for an opening at `time`: "Job_" and "yyyyMMdd_HHmmss".
    static QString newJobName(const QDateTime& time);

    // The commands of the action row. Save (add and edit, last step) stores the job with one
    // child job per extra destination in one transaction and closes; Save to Jobs (one-time)
    // asks for the name first; Run (one-time) starts the job and its children and closes; Dry
    // run opens the dry run of the dialog's current job over it. Save and Save to Jobs are
    // refused while a save runs, so one press stores one job. Each first asks for a source or
    // destination that is not chosen.
    void save();
    void showSaveToJobDialog();
    void runJob();
    void performDryRun();
    bool isSaving() const { return m_saving; }

Q_SIGNALS:
    void loadFinished(bool loaded);
    // A save has stored the job under this id (the dialog closes right after).
    void jobSaved(qint64 parentId);

public Q_SLOTS:
    // Asks before throwing unsaved input away.
    void reject() override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    enum class LocationSlot { source, target, extra };

    QWidget* buildContent();
    QWidget* buildHeader();
    QWidget* buildStepIndicators();
    QWidget* buildDialogActions();
    QScrollArea* wrapStep(QWidget* page, const QString& name);
    QWidget* buildConfigureStorage();
    QWidget* buildLocationRow(LocationSlot slot, int extraIndex);
    void rebuildAdditionalDestinations();
    QWidget* buildAdvancedSettings();
    QWidget* buildNumberSetting(const QString& title, const QString& subtitle, QLineEdit* field);
    QWidget* buildCheckSetting(const QString& title, const QString& subtitle, QCheckBox* box);
    QLabel* buildSectionTitle(const QString& text);
    QWidget* buildFilterSettings();
    QWidget* buildCheckboxRow(QCheckBox* box, QLineEdit* field, const QString& suffix = {});
    QWidget* buildAddOthersFilterRow();
    QWidget* buildScheduling();
    void refreshSchedulingPreview();
    QList<QLineEdit*> scheduleFields() const;
    // The first schedule field the rule refuses, and the message that names it.
    std::optional<schedule::FieldFault> scheduleFieldFault() const;
    // Removes the blanks of the five fields in place (validateInputValue).
    void cleanScheduleFields();
    static void showScheduleFieldFault(const schedule::FieldFault& fault, QWidget* over);

    void initializeNewJob();
    void initializeTabInfo();
    QCoro::Task<void> loadJobData(Job job);
    void applyConfig(const JobConfig& config);
    void refuseToEdit(const QString& message);

    // Saving: the name first (empty or taken: the error dialog, and false), then the rows.
    QCoro::Task<bool> checkJobName(std::optional<qint64> editedId);
    // Stores the job; its id, or none after telling the user why not.
    QCoro::Task<std::optional<qint64>> storeJob(JobDialogMode eventMode);
    QCoro::Task<void> saveFromLastStep();
    QCoro::Task<void> saveToJobs(QPointer<QDialog> nameDialog);
    void setSaving(bool saving);
    void closeAfterSave();
    void showErrorDialog(const QString& message);
    // Whether the source and the main destination are chosen; otherwise the user is asked
    // for the missing one on the storage step, and false.
    bool checkPlaces();
    // Tells why the field named `fieldName` (buildConfigJson) stops the document.
    void showInvalidField(const QString& fieldName);
    std::optional<UnsavedJobs> buildUnsavedJobs(const QDateTime& now, bool oneTimeRun, QString* invalidField) const;

    void restoreDefaultSettings();
    void addOthersPattern();
    // The remote folder browser for a location row or a new extra destination; `onChosen`
    // gets the chosen remote and folder.
    void openRemoteFolderBrowser(const QString& remote, const QString& path,
                                 std::function<void(QString remote, QString path)> onChosen);
    void chooseLocation(LocationSlot slot, int extraIndex);
    void addDestination();

    void refreshAll();
    void refreshSteps();
    void refreshStorage();
    void refreshLocationRow(QWidget* row, const QString& remote, const QString& path);
    void refreshDirectionDependents();
    void updateTabOrder();
    // Puts the focus in the shown step: on opening, after loading and on every step change.
    void focusStep();
    QString inputFingerprint() const;
    void markInputSaved();
    void stepNumber(QLineEdit* field, int delta);
    QString locationText(const QString& remote, const QString& path) const;
    QString iconPathFor(const QString& remote) const;

    AppContext& m_context;
    JobDialogMode m_mode;
    JobDialogType m_dlgType;
    std::optional<Job> m_job;
    int m_panelIndex;
    std::function<void()> m_refreshJobs;
    std::optional<QString> m_connectionName;

    int m_currentStep = 1;
    int m_stepCount = 4;
    QList<bool> m_visited;
    bool m_loading = false;
    bool m_asking = false;
    bool m_discardConfirmed = false;
    bool m_saving = false;
    QPointer<QWidget> m_nameDialogSave;
    QString m_savedFingerprint;

    // Storage.
    QString m_sourceRemote;
    QString m_sourcePath;
    QString m_targetRemote;
    QString m_targetPath;
    QList<ExtraDestination> m_extraDestinations;
    int m_syncDirection = 0;
    // The loaded document, for values no step shows.
    JobConfig m_keptConfig;

    // Scheduling and its preview.
    bool m_enableScheduling = false;
    QList<QDateTime> m_runTimes;
    QList<QDate> m_years;
    QList<QDate> m_months;
    int m_selectedMonthIndex = 0;
    QDate m_focusedDay;

    // Widgets.
    QLabel* m_title = nullptr;
    QList<StepIndicator*> m_stepIndicators;
    QStackedWidget* m_pages = nullptr;
    QList<QScrollArea*> m_scrollAreas;
    QPushButton* m_saveToJobsButton = nullptr;
    QPushButton* m_previousButton = nullptr;
    QPushButton* m_nextButton = nullptr;
    QPushButton* m_saveButton = nullptr;
    QPushButton* m_runButton = nullptr;
    QWidget* m_actionRow = nullptr;

    QLineEdit* m_nameField = nullptr;
    QWidget* m_sourceRow = nullptr;
    QWidget* m_targetRow = nullptr;
    QToolButton* m_swapButton = nullptr;
    QVBoxLayout* m_extraLayout = nullptr;
    QPushButton* m_addDestinationButton = nullptr;
    QRadioButton* m_syncChoice = nullptr;
    QRadioButton* m_copyChoice = nullptr;
    QWidget* m_directionRow = nullptr;
    QRadioButton* m_oneWayChoice = nullptr;
    QRadioButton* m_bothWaysChoice = nullptr;
    QCheckBox* m_createEmptyDir = nullptr;
    QLabel* m_notice = nullptr;

    QLineEdit* m_transfers = nullptr;
    QLineEdit* m_multiThreadStreams = nullptr;
    QLineEdit* m_checkers = nullptr;
    QLineEdit* m_retries = nullptr;
    QCheckBox* m_resync = nullptr;
    QCheckBox* m_checkSum = nullptr;
    QCheckBox* m_forceSync = nullptr;
    QWidget* m_resyncRow = nullptr;
    QWidget* m_forceSyncRow = nullptr;

    QCheckBox* m_maxSizeEnabled = nullptr;
    QLineEdit* m_maxSize = nullptr;
    QCheckBox* m_maxAgeEnabled = nullptr;
    QLineEdit* m_maxAge = nullptr;
    QCheckBox* m_maxDepthEnabled = nullptr;
    QLineEdit* m_maxDepth = nullptr;
    FilterTreeModel* m_filterModel = nullptr;
    FilterTreeView* m_filterTree = nullptr;
    QLineEdit* m_patternField = nullptr;
    SchedulingWidget* m_scheduling = nullptr;
};
