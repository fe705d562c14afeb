#include "jobs/jobdialog.h"

#include "connections/connectioncontroller.h"
#include "context/corecontext.h"
#include "db/databaseerror.h"
#include "db/dbformat.h"
#include "explorer/explorerpanelview.h"
#include "explorer/explorersession.h"
#include "jobs/filtertreemodel.h"
#include "jobs/filtertreeview.h"
#include "jobs/jobdryrundialog.h"
#include "jobs/jobrunner.h"
#include "jobs/jobsave.h"
#include "jobs/schedule.h"
#include "jobs/schedulepreview.h"
#include "jobs/schedulingwidget.h"
#include "jobs/stepindicator.h"
#include "jobs/taskscheduler.h"
#include "kit/apptheme.h"
#include "kit/customdialog.h"
#include "kit/customfilledbutton.h"
#include "kit/dlgutil.h"
#include "kit/viewhandle.h"
#include "mounts/browseremotefolderdialog.h"
#include "l10n/applocalizations.h"
#include "remotes/fetchremotelist.h"
#include "shell/appcontext.h"
#include "shell/shellservices.h"
#include "telemetry/usagedatacollector.h"
#include "util/applog.h"
#include "util/detachedtask.h"
#include "util/exceptiontext.h"
#include "util/remotepath.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QFrame>
#include <QGridLayout>
#include <QJsonArray>
#include <QJsonDocument>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr int kDialogWidth = 800;
constexpr int kDialogHeight = 640;
constexpr int kLabelColumn = 100;
constexpr int kNameLength = 80;

const QString kDefaultTransfers = QStringLiteral("4");
const QString kDefaultMultiThreadStreams = QStringLiteral("4");
const QString kDefaultCheckers = QStringLiteral("8");
const QString kDefaultRetries = QStringLiteral("3");

// Letters a to z and A to Z, digits, "_", "-", blanks, "(" and ")".
bool isNameCharacter(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') || u == u'_' ||
           u == u'-' || u == u' ' || u == u'(' || u == u')';
}

// Drops the characters a job name may not hold from a field's edited `text`, keeping the
// cursor where it was among the kept characters.
void keepNameCharacters(QLineEdit* field, const QString& text)
{
    QString kept;
    int cursor = field->cursorPosition();
    for (int i = 0; i < text.size(); ++i) {
        if (isNameCharacter(text.at(i)))
            kept.append(text.at(i));
        else if (i < field->cursorPosition())
            --cursor;
    }
    if (kept != text) {
        field->setText(kept.left(kNameLength));
        field->setCursorPosition(std::max(0, cursor));
    }
}

QLabel* boldLabel(const QString& text)
{
    auto* label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    return label;
}

// A smaller, faded text under a setting.
QLabel* noteLabel(const QString& text)
{
    auto* label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    QFont font = label->font();
    font.setPointSizeF(font.pointSizeF() * 0.9);
    label->setFont(font);
    QPalette palette = label->palette();
    QColor faded = AppTheme::current().onSurface;
    faded.setAlphaF(0.6);
    palette.setColor(QPalette::WindowText, faded);
    label->setPalette(palette);
    return label;
}

// A one-line text cut with an ellipsis to the width it is given; the whole text is its
// tooltip.
class ElidingLabel : public QLabel {
public:
    ElidingLabel()
    {
        setTextFormat(Qt::PlainText);
        setMinimumWidth(120);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    }
    void setFullText(const QString& text)
    {
        m_full = text;
        setToolTip(text);
        setAccessibleName(text);
        elide();
    }
    QSize minimumSizeHint() const override { return {minimumWidth(), QLabel::minimumSizeHint().height()}; }
    QSize sizeHint() const override { return {fontMetrics().horizontalAdvance(m_full), QLabel::sizeHint().height()}; }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QLabel::resizeEvent(event);
        elide();
    }

private:
    void elide() { setText(fontMetrics().elidedText(m_full, Qt::ElideRight, std::max(width(), minimumWidth()))); }

    QString m_full;
};

QString stripOneColon(const QString& text)
{
    return text.endsWith(u':') ? text.chopped(1) : text;
}

// A folder of a local disk root starts with "/".
QString folderFor(const QString& remote, const QString& folder)
{
    if (remotepath::isLocalFs(remote) && !folder.startsWith(u'/'))
        return u'/' + folder;
    return folder;
}

// Every focusable widget under `layout`, in the order the layout places them.
void collectInLayoutOrder(QLayout* layout, QList<QWidget*>& out)
{
    if (!layout)
        return;
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem* item = layout->itemAt(i);
        if (QWidget* widget = item->widget()) {
            if (widget->focusPolicy() & Qt::TabFocus)
                out.append(widget);
            if (auto* area = qobject_cast<QScrollArea*>(widget); area && area->widget())
                collectInLayoutOrder(area->widget()->layout(), out);
            else if (auto* stack = qobject_cast<QStackedWidget*>(widget)) {
                for (int page = 0; page < stack->count(); ++page) {
                    QWidget* child = stack->widget(page);
                    if (auto* pageArea = qobject_cast<QScrollArea*>(child); pageArea && pageArea->widget())
                        collectInLayoutOrder(pageArea->widget()->layout(), out);
                    else
                        collectInLayoutOrder(child->layout(), out);
                }
            } else
                collectInLayoutOrder(widget->layout(), out);
        } else if (QLayout* inner = item->layout()) {
            collectInLayoutOrder(inner, out);
        }
    }
}

QWidget* hbox(std::initializer_list<QWidget*> widgets, bool stretchAtEnd = true)
{
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    for (QWidget* widget : widgets)
        layout->addWidget(widget);
    if (stretchAtEnd)
        layout->addStretch(1);
    return row;
}

QPushButton* actionButton(const QString& text, const QString& name)
{
    auto* button = new QPushButton(text);
    button->setObjectName(name);
    button->setAutoDefault(false);
    return button;
}

} // namespace

JobDialog::JobDialog(AppContext& context, JobDialogMode mode, JobDialogType type, std::optional<Job> job,
                     int panelIndex, std::function<void()> refreshJobs, QWidget* parent)
    : DraggableDialog(new QFrame, kDialogWidth, kDialogHeight, parent),
      m_context(context),
      m_mode(mode),
      m_dlgType(type),
      m_job(std::move(job)),
      m_panelIndex(panelIndex),
      m_refreshJobs(std::move(refreshJobs))
{
    setObjectName(QStringLiteral("jobDialog"));
    m_stepCount = m_mode == JobDialogMode::oneTime ? 3 : 4;
    m_visited = QList<bool>(m_stepCount, false);
    m_visited[0] = true;
    if (const ConnectionInfoPtr selected = context.core().connections().selectedConnection())
        m_connectionName = selected->displayName;

    m_filterModel = new FilterTreeModel(this);
    m_filterModel->setTree(filtertree::defaultTreeWithOthers());

    auto* frame = qobject_cast<QFrame*>(child());
    frame->setObjectName(QStringLiteral("jobDialogFrame"));
    frame->setAutoFillBackground(true);
    frame->setFrameShape(QFrame::StyledPanel);
    auto* layout = new QVBoxLayout(frame);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(buildContent());

    if (m_mode == JobDialogMode::edit) {
        m_loading = true;
        frame->setEnabled(false);
        if (m_job) {
            // Once the opener holds the dialog, so that the outcome reaches it.
            QTimer::singleShot(0, this, [this] {
                runDetached(loadJobData(*m_job), QStringLiteral("Loading the job"));
            });
        } else {
            appLogDebug(QStringLiteral("Job is null"));
            m_loading = false;
            frame->setEnabled(true);
        }
    } else {
        initializeNewJob();
        initializeTabInfo();
    }
    refreshAll();
    markInputSaved();
    if (!m_loading)
        QTimer::singleShot(0, this, [this] { Q_EMIT loadFinished(true); });
}

JobDialog::~JobDialog() = default;

JobDialog* JobDialog::showDialog(AppContext& context, QWidget* parent, JobDialogMode mode, JobDialogType type,
                                 std::optional<Job> job, int panelIndex, std::function<void()> refreshJobs)
{
    auto* dialog = new JobDialog(context, mode, type, std::move(job), panelIndex, std::move(refreshJobs),
                                 parent ? parent->window() : nullptr);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dlgutil::closeOnOutsideClick(dialog);
    dialog->open();
    return dialog;
}

QString JobDialog::newJobName(const QDateTime& time)
{
    return QStringLiteral("Job_") + time.toString(QStringLiteral("yyyyMMdd_HHmmss"));
}

// ---------------------------------------------------------------------------------------
// Frame

QWidget* JobDialog::buildContent()
{
    auto* content = new QWidget;
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(20, 14, 20, 14);
    layout->setSpacing(8);
    layout->addWidget(buildHeader());

    auto* note = noteLabel(QStringLiteral("* ") + AppLocalizations::of().changeConfirmedFields());
    note->setObjectName(QStringLiteral("changeConfirmedFieldsNote"));
    layout->addWidget(note);

    auto* body = new QHBoxLayout;
    body->setSpacing(12);
    body->addWidget(buildStepIndicators(), 2);
    m_pages = new QStackedWidget;
    m_pages->setObjectName(QStringLiteral("jobDialogSteps"));
    m_pages->addWidget(wrapStep(buildConfigureStorage(), QStringLiteral("storageStep")));
    m_pages->addWidget(wrapStep(buildAdvancedSettings(), QStringLiteral("advancedStep")));
    m_pages->addWidget(wrapStep(buildFilterSettings(), QStringLiteral("filterStep")));
    if (m_stepCount == 4)
        m_pages->addWidget(wrapStep(buildScheduling(), QStringLiteral("schedulingStep")));
    body->addWidget(m_pages, 6);
    layout->addLayout(body, 1);
    layout->addWidget(buildDialogActions());
    return content;
}

QWidget* JobDialog::buildHeader()
{
    auto* header = new QWidget;
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    m_title = new QLabel;
    m_title->setObjectName(QStringLiteral("jobDialogTitle"));
    QFont font = m_title->font();
    font.setPointSize(20);
    font.setBold(true);
    m_title->setFont(font);
    row->addWidget(m_title);
    row->addStretch(1);
    auto* close = new QToolButton;
    close->setObjectName(QStringLiteral("jobDialogClose"));
    close->setIcon(QIcon(QStringLiteral(":/icons/window/close.svg")));
    close->setAutoRaise(true);
    close->setToolTip(AppLocalizations::of().close());
    close->setFocusPolicy(Qt::StrongFocus);
    connect(close, &QToolButton::clicked, this, &JobDialog::reject);
    row->addWidget(close);
    return header;
}

QWidget* JobDialog::buildStepIndicators()
{
    const AppLocalizations& texts = AppLocalizations::of();
    const QStringList titles{texts.configureStorage(), texts.advancedSettings(), texts.filteringSettings(),
                             texts.scheduling()};
    auto* list = new QWidget;
    list->setObjectName(QStringLiteral("stepList"));
    auto* layout = new QVBoxLayout(list);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (int step = 1; step <= m_stepCount; ++step) {
        if (step > 1) {
            auto* divider = new QFrame;
            divider->setFrameShape(QFrame::HLine);
            divider->setFrameShadow(QFrame::Plain);
            layout->addWidget(divider);
        }
        auto* indicator = new StepIndicator(step, titles.at(step - 1));
        connect(indicator, &QAbstractButton::clicked, this, [this, step] { goToStep(step); });
        m_stepIndicators.append(indicator);
        layout->addWidget(indicator);
    }
    layout->addStretch(1);
    return list;
}

QWidget* JobDialog::buildDialogActions()
{
    const AppLocalizations& texts = AppLocalizations::of();
    m_actionRow = new QWidget;
    m_actionRow->setObjectName(QStringLiteral("jobDialogActions"));
    auto* row = new QHBoxLayout(m_actionRow);
    row->setContentsMargins(0, 6, 0, 0);
    row->addStretch(1);
    auto* cancel = actionButton(texts.cancel(), QStringLiteral("cancelButton"));
    connect(cancel, &QPushButton::clicked, this, &JobDialog::reject);
    row->addWidget(cancel);
    if (m_mode == JobDialogMode::oneTime) {
        m_saveToJobsButton = actionButton(texts.saveToJobs(), QStringLiteral("saveToJobsButton"));
        connect(m_saveToJobsButton, &QPushButton::clicked, this, &JobDialog::showSaveToJobDialog);
        row->addWidget(m_saveToJobsButton);
    }
    auto* dryRun = actionButton(texts.dryRun(), QStringLiteral("dryRunButton"));
    connect(dryRun, &QPushButton::clicked, this, &JobDialog::performDryRun);
    row->addWidget(dryRun);
    m_previousButton = actionButton(texts.previous(), QStringLiteral("previousButton"));
    connect(m_previousButton, &QPushButton::clicked, this, &JobDialog::previousStep);
    row->addWidget(m_previousButton);
    m_nextButton = actionButton(texts.next(), QStringLiteral("nextButton"));
    connect(m_nextButton, &QPushButton::clicked, this, &JobDialog::nextStep);
    row->addWidget(m_nextButton);
    if (m_mode == JobDialogMode::oneTime) {
        m_runButton = actionButton(texts.run(), QStringLiteral("runButton"));
        connect(m_runButton, &QPushButton::clicked, this, &JobDialog::runJob);
        row->addWidget(m_runButton);
    } else {
        m_saveButton = actionButton(texts.save(), QStringLiteral("saveButton"));
        connect(m_saveButton, &QPushButton::clicked, this, &JobDialog::save);
        row->addWidget(m_saveButton);
    }
    return m_actionRow;
}

QScrollArea* JobDialog::wrapStep(QWidget* page, const QString& name)
{
    page->setObjectName(name);
    auto* area = new QScrollArea;
    area->setObjectName(name + QStringLiteral("Scroll"));
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setWidget(page);
    m_scrollAreas.append(area);
    return area;
}

QString JobDialog::dialogTitle() const
{
    const AppLocalizations& texts = AppLocalizations::of();
    switch (m_mode) {
    case JobDialogMode::add: return texts.addJob();
    case JobDialogMode::edit: return texts.editJob();
    case JobDialogMode::oneTime: return m_dlgType == JobDialogType::copy ? texts.copy() : texts.sync();
    }
    return {};
}

bool JobDialog::isStepVisited(int step) const
{
    return step >= 1 && step <= m_visited.size() && m_visited.at(step - 1);
}

void JobDialog::goToStep(int step)
{
    if (step < 1 || step > m_stepCount)
        return;
    m_currentStep = step;
    m_visited[step - 1] = true;
    refreshSteps();
}

void JobDialog::nextStep()
{
    if (m_currentStep >= m_stepCount)
        return;
    m_visited[m_currentStep - 1] = true;
    // Leaving the advanced settings also counts the filters as seen.
    if (m_currentStep == 2 && m_stepCount >= 3)
        m_visited[2] = true;
    goToStep(m_currentStep + 1);
}

void JobDialog::previousStep()
{
    if (m_currentStep > 1)
        goToStep(m_currentStep - 1);
}

void JobDialog::refreshSteps()
{
    for (StepIndicator* indicator : std::as_const(m_stepIndicators))
        indicator->setState(indicator->step() == m_currentStep, isStepVisited(indicator->step()));
    m_pages->setCurrentIndex(m_currentStep - 1);
    for (QScrollArea* area : std::as_const(m_scrollAreas))
        area->verticalScrollBar()->setValue(0);
    const bool last = m_currentStep == m_stepCount;
    m_previousButton->setEnabled(m_currentStep >= 2);
    m_nextButton->setVisible(!last);
    if (m_saveButton)
        m_saveButton->setVisible(last);
    if (m_runButton)
        m_runButton->setVisible(last);
}

void JobDialog::refreshAll()
{
    m_title->setText(dialogTitle());
    refreshSteps();
    refreshStorage();
    refreshDirectionDependents();
    updateTabOrder();
}

void JobDialog::updateTabOrder()
{
    QList<QWidget*> chain;
    collectInLayoutOrder(child()->layout(), chain);
    for (int i = 1; i < chain.size(); ++i)
        QWidget::setTabOrder(chain.at(i - 1), chain.at(i));
}

// ---------------------------------------------------------------------------------------
// Closing

QString JobDialog::inputFingerprint() const
{
    QStringList parts{jobName(),
                      m_sourceRemote,
                      m_sourcePath,
                      m_targetRemote,
                      m_targetPath,
                      QString::number(int(m_dlgType)),
                      QString::number(m_syncDirection),
                      m_createEmptyDir->isChecked() ? QStringLiteral("1") : QStringLiteral("0"),
                      m_transfers->text(),
                      m_multiThreadStreams->text(),
                      m_checkers->text(),
                      m_retries->text(),
                      m_resync->isChecked() ? QStringLiteral("1") : QStringLiteral("0"),
                      m_checkSum->isChecked() ? QStringLiteral("1") : QStringLiteral("0"),
                      m_forceSync->isChecked() ? QStringLiteral("1") : QStringLiteral("0"),
                      m_maxSizeEnabled->isChecked() ? QStringLiteral("1") : QStringLiteral("0"),
                      m_maxSize->text(),
                      m_maxAgeEnabled->isChecked() ? QStringLiteral("1") : QStringLiteral("0"),
                      m_maxAge->text(),
                      m_maxDepthEnabled->isChecked() ? QStringLiteral("1") : QStringLiteral("0"),
                      m_maxDepth->text(),
                      m_patternField->text(),
                      m_filterModel->userPatterns().join(u'\n'),
                      m_filterModel->checkedPatterns().join(u'\n'),
                      m_enableScheduling ? QStringLiteral("1") : QStringLiteral("0")};
    for (const QLineEdit* field : scheduleFields())
        parts << field->text();
    for (const ExtraDestination& entry : m_extraDestinations)
        parts << entry.remote << entry.path;
    return parts.join(QChar(0x1f));
}

void JobDialog::markInputSaved()
{
    m_savedFingerprint = inputFingerprint();
}

bool JobDialog::hasUnsavedInput() const
{
    return !m_loading && inputFingerprint() != m_savedFingerprint;
}

void JobDialog::reject()
{
    // A dialog opened over this one (the dry run, the name of Save to Jobs) is answered first;
    // a click outside both does not throw this one away.
    for (QDialog* over : findChildren<QDialog*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (over->isVisible() && over->isModal() && !m_discardConfirmed)
            return;
    }
    if (m_discardConfirmed || !hasUnsavedInput()) {
        DraggableDialog::reject();
        return;
    }
    if (m_asking)
        return;
    m_asking = true;
    const AppLocalizations& texts = AppLocalizations::of();
    QPointer<JobDialog> self(this);
    auto ask = showChoiceDialog(texts.warning(), texts.discardUnsavedJobInput(),
                                {ButtonAction{texts.keepEditing(),
                                              [self] {
                                                  if (self)
                                                      self->m_asking = false;
                                                  closeTopDialog(false);
                                              }},
                                 ButtonAction{texts.discardChanges(), [] { closeTopDialog(true); }}});
    QCoro::connect(std::move(ask), this, [self](bool discard) {
        if (!self)
            return;
        self->m_asking = false;
        if (discard) {
            self->m_discardConfirmed = true;
            self->reject();
        }
    });
}

void JobDialog::keyPressEvent(QKeyEvent* event)
{
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && event->modifiers() == Qt::NoModifier) {
        QWidget* focus = focusWidget();
        if (focus == m_patternField) {
            addOthersPattern();
        } else if (auto* button = qobject_cast<QAbstractButton*>(focus); button && !button->isCheckable()) {
            button->click();
        } else if (m_currentStep < m_stepCount) {
            nextStep();
        }
        event->accept();
        return;
    }
    DraggableDialog::keyPressEvent(event);
}

// ---------------------------------------------------------------------------------------
// Opening and loading

void JobDialog::initializeNewJob()
{
    m_nameField->setText(newJobName(QDateTime::currentDateTime()));
}

void JobDialog::initializeTabInfo()
{
    ExplorerSession& session = m_context.explorerSession();
    const int sourceIndex = m_panelIndex;
    const int targetIndex = session.panelCount() >= 2 ? (sourceIndex == 0 ? 1 : 0) : sourceIndex;
    auto answer = [&session](int index) {
        ExplorerPanelView* panel = session.panel(index);
        return panel ? panel->getCurrentRemoteAndPath() : QPair<QString, QString>();
    };
    const auto [sourceAnswer, sourceFolder] = answer(sourceIndex);
    const auto [targetAnswer, targetFolder] = answer(targetIndex);
    if (!sourceAnswer.isEmpty())
        m_sourceRemote = stripOneColon(sourceAnswer);
    m_targetRemote = targetAnswer.isEmpty() ? m_sourceRemote : stripOneColon(targetAnswer);
    m_sourcePath = folderFor(stripOneColon(sourceAnswer), sourceFolder);
    m_targetPath = folderFor(stripOneColon(targetAnswer), targetFolder);
}

void JobDialog::applyConfig(const JobConfig& config)
{
    m_keptConfig = config;
    m_sourceRemote = config.source;
    m_sourcePath = config.sourcePath;
    m_targetRemote = config.target;
    m_targetPath = config.targetPath;
    m_syncDirection = config.syncDirection == 1 ? 1 : 0;
    m_createEmptyDir->setChecked(config.createEmptyDir);
    m_transfers->setText(QString::number(config.transfers));
    m_multiThreadStreams->setText(QString::number(config.multiThreadStreams));
    m_checkers->setText(QString::number(config.numEqualityCheckers));
    m_retries->setText(QString::number(config.retries));
    m_resync->setChecked(config.resyncEnabled);
    m_checkSum->setChecked(config.checkSumEnabled);
    m_forceSync->setChecked(config.forceSync);
    m_maxSize->setText(config.maxSize);
    m_maxSizeEnabled->setChecked(config.maxSizeEnabled);
    m_maxAge->setText(config.maxAge);
    m_maxAgeEnabled->setChecked(config.maxAgeEnabled);
    m_maxDepth->setText(config.maxDepth);
    m_maxDepthEnabled->setChecked(config.maxDepthEnabled);
    // The user's patterns go back under "Others", then the stored ticks.
    for (const QString& pattern : config.excludeRules)
        m_filterModel->addUserPattern(pattern);
    m_filterModel->checkEnabledPatterns(config.excludeRulesEnabled);
    m_enableScheduling = config.enableScheduling;
    if (m_scheduling) {
        m_scheduling->setEnableScheduling(config.enableScheduling);
        m_scheduling->minutesController()->setText(config.minutes);
        m_scheduling->hoursController()->setText(config.hours);
        m_scheduling->daysOfWeekController()->setText(config.daysOfWeek);
        m_scheduling->daysOfMonthController()->setText(config.daysOfMonth);
        m_scheduling->monthsController()->setText(config.months);
    }
}

QCoro::Task<void> JobDialog::loadJobData(Job job)
{
    QPointer<JobDialog> self(this);
    const QString title = job.title.valueOr(QString());
    const QString document = job.configJson.valueOr(QString());
    appLogDebug(QStringLiteral("configJson: ") + document);
    QStringList unusable;
    const JobConfig config = JobConfig::fromJson(document, &unusable);
    if (document.trimmed().isEmpty() || !unusable.isEmpty()) {
        appLogDebug(QStringLiteral("Error loading job data: the configuration document cannot be read (")
                    + (unusable.isEmpty() ? QStringLiteral("empty") : unusable.join(u", ")) + u')');
        refuseToEdit(AppLocalizations::of().jobSettingsUnreadable(title));
        co_return;
    }

    // The extra destinations, in the order of the parent's list. Every one must be read:
    // one left out here would be dropped from the job by the next save.
    QList<ExtraDestination> extras;
    const QString list = job.anotherAddTargetList.valueOr(QString()).trimmed();
    bool childrenRead = true;
    if (!list.isEmpty()) {
        QJsonParseError error;
        const QJsonDocument ids = QJsonDocument::fromJson(list.toUtf8(), &error);
        if (error.error != QJsonParseError::NoError || !ids.isArray())
            childrenRead = false;
        for (const QJsonValue& value : ids.array()) {
            if (!childrenRead)
                break;
            const double number = value.toDouble(-1);
            if (!value.isDouble() || number < 0 || number != double(qint64(number))) {
                childrenRead = false;
                break;
            }
            try {
                auto fetch = Job::get(qint64(number));
                const Job child = co_await std::move(fetch);
                if (!self)
                    co_return;
                if (child.isEmpty() || !child.id.isSet()) {
                    childrenRead = false;
                    break;
                }
                extras.append({child.dstRemote.valueOr(QString()), child.dstPath.valueOr(QString()),
                               std::optional<qint64>(child.id.valueOr(0))});
            } catch (...) {
                appLogDebug(QStringLiteral("Error loading job data: ") + exceptionText(std::current_exception()));
                childrenRead = false;
            }
            if (!self)
                co_return;
        }
    }
    if (!self)
        co_return;
    if (!childrenRead) {
        appLogDebug(QStringLiteral("Error loading job data: an extra destination cannot be read from ") + list);
        refuseToEdit(AppLocalizations::of().jobExtraDestinationUnreadable(title));
        co_return;
    }

    applyConfig(config);
    if (m_scheduling && m_enableScheduling) {
        validateSchedulingInputValues(false);
        previewSchedule();
    }
    m_nameField->setText(title);
    m_extraDestinations = extras;
    m_loading = false;
    child()->setEnabled(true);
    rebuildAdditionalDestinations();
    refreshAll();
    markInputSaved();
    Q_EMIT loadFinished(true);
}

void JobDialog::refuseToEdit(const QString& message)
{
    const AppLocalizations& texts = AppLocalizations::of();
    // Over the window the dialog was opened from: the dialog itself closes now, and nothing
    // it read is left where a save could write it over the stored job.
    QWidget* over = parentWidget() ? parentWidget() : nullptr;
    showAlertDialog(texts.ok(), message, over, texts.error());
    m_loading = false;
    m_discardConfirmed = true;
    Q_EMIT loadFinished(false);
    DraggableDialog::reject();
}

// ---------------------------------------------------------------------------------------
// The document and the rows

std::optional<JobConfig> JobDialog::buildConfigJson(QString* invalidField) const
{
    JobConfig config = m_keptConfig;
    auto whole = [invalidField](const QLineEdit* field, int& out) {
        bool ok = false;
        const int value = field->text().trimmed().toInt(&ok);
        if (!ok && invalidField)
            *invalidField = field->objectName();
        if (ok)
            out = value;
        return ok;
    };
    if (!whole(m_transfers, config.transfers) || !whole(m_multiThreadStreams, config.multiThreadStreams) ||
        !whole(m_checkers, config.numEqualityCheckers) || !whole(m_retries, config.retries))
        return std::nullopt;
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
    const QString document = config->toJson();
    const QString time = dbformat::jobDateText(saveTime);
    const qint64 type = m_dlgType == JobDialogType::copy ? 9 : (m_syncDirection == 1 ? 8 : 7);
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
    const bool editing = m_mode == JobDialogMode::edit && m_job && m_job->id.hasValue();
    if (editing) {
        saved.parent.id = m_job->id.value();
        // The job keeps the time it was created; its new child rows carry it too.
        saved.parent.created.unset();
    }
    saved.parent.dstRemote = m_targetRemote;
    saved.parent.dstPath = m_targetPath;
    saved.parent.isChildJob = QStringLiteral("false");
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
    const std::optional<SavedJobs> rows = buildSavedJobs(now, invalidField);
    if (!rows)
        return std::nullopt;
    const QString plainTime = dbformat::jobDateText(now);
    auto unsaved = [&](Job job, bool child) {
        job.id.unset();
        job.anotherAddTargetList.unset();
        job.parentId.unset();
        job.connectionName.unset();
        job.lastUpdated = plainTime;
        job.created = plainTime;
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

void JobDialog::showInvalidNumber(const QString& fieldName)
{
    // Named as the setting's title reads, without its closing colon.
    QString title = fieldName;
    if (const auto* field = findChild<QLineEdit*>(fieldName); field && !field->accessibleName().isEmpty())
        title = field->accessibleName();
    static const QRegularExpression closingColon(QStringLiteral("\\s*:\\s*$"));
    title.remove(closingColon);
    showErrorDialog(AppLocalizations::of().jobNumberNotWhole(title));
}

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

QCoro::Task<std::optional<qint64>> JobDialog::storeJob(JobDialogMode eventMode)
{
    QPointer<JobDialog> self(this);
    QString invalidField;
    const std::optional<SavedJobs> rows = buildSavedJobs(QDateTime::currentDateTime(), &invalidField);
    if (!rows) {
        showInvalidNumber(invalidField);
        co_return std::nullopt;
    }
    JobSave::Request request;
    request.parent = rows->parent;
    for (int i = 0; i < rows->children.size(); ++i) {
        const std::optional<qint64> previous =
            i < m_extraDestinations.size() ? m_extraDestinations.at(i).jobId : std::nullopt;
        request.children.append({rows->children.at(i), previous});
    }
    const bool oneToN = !request.children.isEmpty();
    CoreContext& core = m_context.core();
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
    core.scheduler().rescheduleTasks();
    if (!self)
        co_return saved.parentId;
    if (m_refreshJobs)
        m_refreshJobs();
    runDetached(core.usage().logEvent(QStringLiteral("on_sync_job_dlg_save_job"),
                                      UsageParameters{{QStringLiteral("job_type"), jobDialogModeName(eventMode)},
                                                      {QStringLiteral("1_to_n"), oneToN}}),
                QStringLiteral("Logging a job save"));
    Q_EMIT jobSaved(saved.parentId);
    co_return saved.parentId;
}

void JobDialog::closeAfterSave()
{
    markInputSaved();
    m_discardConfirmed = true;
    accept();
}

void JobDialog::save()
{
    if (m_saving || m_loading || m_mode == JobDialogMode::oneTime)
        return;
    runDetached(saveFromLastStep(), QStringLiteral("Saving the job"));
}

QCoro::Task<void> JobDialog::saveFromLastStep()
{
    QPointer<JobDialog> self(this);
    if (m_scheduling && m_enableScheduling && !validateSchedulingInputValues(true))
        co_return;
    setSaving(true);
    std::optional<qint64> editedId;
    if (m_mode == JobDialogMode::edit && m_job && m_job->id.hasValue())
        editedId = m_job->id.value();
    auto check = checkJobName(editedId);
    const bool nameFree = co_await std::move(check);
    if (!self)
        co_return;
    std::optional<qint64> id;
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

void JobDialog::showSaveToJobDialog()
{
    if (m_saving || m_mode != JobDialogMode::oneTime)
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
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // The same input rules as the name field, which the typed name goes into.
    connect(field, &QLineEdit::textEdited, this, [this, field](const QString& text) {
        keepNameCharacters(field, text);
        m_nameField->setText(field->text());
    });
    QPointer<QDialog> guarded(dialog);
    auto* cancel = new CustomFilledButton(texts.cancel(), [dialog] { dialog->reject(); });
    cancel->setObjectName(QStringLiteral("cancelButton"));
    auto* saveButton = new CustomFilledButton(texts.save(), [this, guarded] {
        if (!m_saving && guarded)
            runDetached(saveToJobs(guarded), QStringLiteral("Saving the job to the jobs"));
    });
    saveButton->setObjectName(QStringLiteral("saveButton"));
    m_nameDialogSave = saveButton;
    auto* actions = new QHBoxLayout;
    actions->addStretch(1);
    actions->addWidget(cancel);
    actions->addWidget(saveButton);
    layout->addSpacing(12);
    layout->addLayout(actions);
    dialog->open();
    field->setFocus();
}

QCoro::Task<void> JobDialog::saveToJobs(QPointer<QDialog> nameDialog)
{
    QPointer<JobDialog> self(this);
    setSaving(true);
    auto check = checkJobName(std::nullopt);
    const bool nameFree = co_await std::move(check);
    if (!self)
        co_return;
    if (!nameFree) {
        // Both dialogs stay open for another name.
        setSaving(false);
        co_return;
    }
    if (nameDialog)
        nameDialog->accept();
    auto store = storeJob(JobDialogMode::oneTime);
    const std::optional<qint64> id = co_await std::move(store);
    if (!self)
        co_return;
    setSaving(false);
    if (!id)
        co_return;
    QPointer<QWidget> opener = parentWidget();
    AppContext& context = m_context;
    closeAfterSave();
    if (context.shellServices().showJobManagerWithJob)
        context.shellServices().showJobManagerWithJob(opener, *id);
}

void JobDialog::runJob()
{
    if (m_mode != JobDialogMode::oneTime)
        return;
    QString invalidField;
    const std::optional<UnsavedJobs> jobs = buildOneTimeJobs(QDateTime::currentDateTime(), &invalidField);
    if (!jobs) {
        showInvalidNumber(invalidField);
        return;
    }
    // The runs are monitored and recorded for the window the dialog was opened over, which
    // outlives it.
    QWidget* opener = parentWidget();
    const ViewHandle ref = opener ? viewHandle(opener) : ViewHandle::alwaysShown();
    JobRunner& runner = m_context.core().jobRunner();
    runner.runJob(jobs->parent, ref);
    for (const Job& child : jobs->children)
        runner.runJob(child, ref);
    m_discardConfirmed = true;
    accept();
}

void JobDialog::performDryRun()
{
    QString invalidField;
    const std::optional<UnsavedJobs> jobs = buildDryRunJobs(QDateTime::currentDateTime(), &invalidField);
    if (!jobs) {
        showInvalidNumber(invalidField);
        return;
    }
    JobDryRunDialog::showDialog(m_context, this, jobs->parent, jobs->children);
}

// ---------------------------------------------------------------------------------------
// Storage step

QString JobDialog::jobName() const
{
    return m_nameField->text();
}

QWidget* JobDialog::buildConfigureStorage()
{
    const AppLocalizations& texts = AppLocalizations::of();
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(4, 4, 12, 4);
    layout->setSpacing(10);

    m_nameField = new QLineEdit;
    m_nameField->setObjectName(QStringLiteral("jobNameField"));
    m_nameField->setMaxLength(kNameLength);
    m_nameField->setPlaceholderText(texts.allowedCharacters());
    // Characters outside the allowed set are dropped as they are typed or pasted.
    connect(m_nameField, &QLineEdit::textEdited, this,
            [field = m_nameField](const QString& text) { keepNameCharacters(field, text); });
    if (m_mode != JobDialogMode::oneTime) {
        auto* nameRow = new QWidget;
        auto* nameLayout = new QGridLayout(nameRow);
        nameLayout->setContentsMargins(0, 0, 0, 0);
        auto* nameLabel = boldLabel(QStringLiteral("* ") + texts.jobName() + QStringLiteral(" :"));
        nameLabel->setBuddy(m_nameField);
        nameLayout->addWidget(nameLabel, 0, 0);
        nameLayout->addWidget(m_nameField, 0, 1);
        auto* allowed = noteLabel(texts.allowedCharacters());
        allowed->setObjectName(QStringLiteral("allowedCharactersNote"));
        nameLayout->addWidget(allowed, 1, 1);
        nameLayout->setColumnStretch(1, 1);
        layout->addWidget(nameRow);
    } else {
        m_nameField->setParent(page);
        m_nameField->hide();
    }

    auto labelled = [](const QString& text, QWidget* row) {
        auto* label = boldLabel(text);
        label->setFixedWidth(kLabelColumn);
        auto* line = hbox({label, row}, false);
        static_cast<QHBoxLayout*>(line->layout())->setStretch(1, 1);
        return line;
    };
    m_sourceRow = buildLocationRow(LocationSlot::source, -1);
    layout->addWidget(labelled(texts.source() + u':', m_sourceRow));

    m_swapButton = new QToolButton;
    m_swapButton->setObjectName(QStringLiteral("swapButton"));
    m_swapButton->setIcon(QIcon(QStringLiteral(":/icons/job_dialog/swap.svg")));
    m_swapButton->setToolTip(texts.source() + QStringLiteral(" ⇄ ") + texts.destination());
    m_swapButton->setAccessibleName(m_swapButton->toolTip());
    m_swapButton->setFocusPolicy(Qt::StrongFocus);
    connect(m_swapButton, &QToolButton::clicked, this, &JobDialog::swapSourceAndDestination);
    auto* swapSpacer = new QWidget;
    swapSpacer->setFixedWidth(kLabelColumn);
    layout->addWidget(hbox({swapSpacer, m_swapButton}));

    m_targetRow = buildLocationRow(LocationSlot::target, -1);
    layout->addWidget(labelled(texts.destination() + u':', m_targetRow));

    auto* extras = new QWidget;
    extras->setObjectName(QStringLiteral("extraDestinations"));
    m_extraLayout = new QVBoxLayout(extras);
    m_extraLayout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(extras);

    m_addDestinationButton = new QPushButton(QIcon(QStringLiteral(":/icons/job_dialog/add.svg")),
                                             texts.add() + u' ' + texts.destination());
    m_addDestinationButton->setObjectName(QStringLiteral("addDestinationButton"));
    m_addDestinationButton->setAutoDefault(false);
    connect(m_addDestinationButton, &QPushButton::clicked, this, &JobDialog::addDestination);
    auto* addSpacer = new QWidget;
    addSpacer->setFixedWidth(kLabelColumn);
    layout->addWidget(hbox({addSpacer, m_addDestinationButton}));

    m_syncChoice = new QRadioButton(texts.sync());
    m_syncChoice->setObjectName(QStringLiteral("syncChoice"));
    m_copyChoice = new QRadioButton(texts.copy());
    m_copyChoice->setObjectName(QStringLiteral("copyChoice"));
    auto* kinds = new QButtonGroup(page);
    kinds->addButton(m_syncChoice);
    kinds->addButton(m_copyChoice);
    (m_dlgType == JobDialogType::copy ? m_copyChoice : m_syncChoice)->setChecked(true);
    connect(m_copyChoice, &QRadioButton::toggled, this, [this](bool copy) {
        m_dlgType = copy ? JobDialogType::copy : JobDialogType::sync;
        m_title->setText(dialogTitle());
        refreshStorage();
    });
    auto* typeLabel = boldLabel(texts.jobType() + u':');
    typeLabel->setFixedWidth(kLabelColumn);
    layout->addWidget(hbox({typeLabel, m_syncChoice, m_copyChoice}));

    m_oneWayChoice = new QRadioButton(texts.modifyingDestinationOnly());
    m_oneWayChoice->setObjectName(QStringLiteral("oneWayChoice"));
    m_bothWaysChoice = new QRadioButton(texts.bidirection());
    m_bothWaysChoice->setObjectName(QStringLiteral("bothWaysChoice"));
    auto* directions = new QButtonGroup(page);
    directions->addButton(m_oneWayChoice);
    directions->addButton(m_bothWaysChoice);
    m_oneWayChoice->setChecked(true);
    connect(m_bothWaysChoice, &QRadioButton::toggled, this, [this](bool both) {
        m_syncDirection = both ? 1 : 0;
        refreshDirectionDependents();
    });
    auto* directionLabel = boldLabel(texts.syncDirection() + u':');
    m_directionRow = new QWidget;
    m_directionRow->setObjectName(QStringLiteral("syncDirectionRow"));
    auto* directionLayout = new QGridLayout(m_directionRow);
    directionLayout->setContentsMargins(0, 0, 0, 0);
    directionLayout->addWidget(directionLabel, 0, 0, 1, 2);
    directionLayout->addWidget(m_oneWayChoice, 1, 1);
    directionLayout->addWidget(m_bothWaysChoice, 2, 1);
    directionLayout->setColumnMinimumWidth(0, kLabelColumn);
    directionLayout->setColumnStretch(1, 1);
    layout->addWidget(m_directionRow);

    m_createEmptyDir = new QCheckBox(texts.createEmptyDir());
    m_createEmptyDir->setObjectName(QStringLiteral("createEmptyDirBox"));
    m_createEmptyDir->setChecked(true);
    layout->addWidget(m_createEmptyDir);

    m_notice = new QLabel;
    m_notice->setObjectName(QStringLiteral("jobNotice"));
    m_notice->setTextFormat(Qt::PlainText);
    m_notice->setWordWrap(true);
    layout->addWidget(m_notice);
    layout->addStretch(1);
    return page;
}

QWidget* JobDialog::buildLocationRow(LocationSlot slot, int extraIndex)
{
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* icon = new QLabel;
    icon->setObjectName(QStringLiteral("locationIcon"));
    icon->setFixedSize(25, 25);
    icon->setAlignment(Qt::AlignCenter);
    layout->addWidget(icon);
    auto* text = new ElidingLabel;
    text->setObjectName(QStringLiteral("locationText"));
    layout->addWidget(text, 1);
    auto* select = new QPushButton(QIcon(QStringLiteral(":/icons/job_dialog/folder.svg")),
                                   AppLocalizations::of().select());
    select->setObjectName(QStringLiteral("selectButton"));
    select->setAutoDefault(false);
    select->setMinimumWidth(65);
    connect(select, &QPushButton::clicked, this, [this, slot, extraIndex] { chooseLocation(slot, extraIndex); });
    layout->addWidget(select);
    row->setObjectName(slot == LocationSlot::source   ? QStringLiteral("sourceRow")
                       : slot == LocationSlot::target ? QStringLiteral("destinationRow")
                                                      : QStringLiteral("extraDestinationRow"));
    return row;
}

QString JobDialog::locationText(const QString& remote, const QString& path) const
{
    // The local disk of a Unix host is its root "/": the folder, which starts with "/",
    // says it all ("/:/home/me" would read as a remote named "/").
    if (remote == QLatin1String("/"))
        return remotepath::addLeadingSlash(path);
    QString shown = remote;
    if (shown.endsWith(QStringLiteral(":/")))
        shown.chop(2);
    return shown + u':' + path;
}

QString JobDialog::iconPathFor(const QString& remote) const
{
    if (const auto item = m_context.core().remotes().getRemoteItem(remote))
        return item->getIconPath();
    appLogDebug(QStringLiteral("Remote item not found for remote: ") + remote);
    bool found = false;
    if (ExplorerPanelView* left = m_context.explorerSession().panel(0)) {
        for (const RemoteItem& root : left->localRootItems())
            found = found || root.remoteName == remote;
    }
    if (!found)
        appLogDebug(QStringLiteral("No matching local disk found for remote: ") + remote +
                    QStringLiteral(", using default local."));
    return RemoteItem::getLocalIconPath();
}

void JobDialog::refreshLocationRow(QWidget* row, const QString& remote, const QString& path)
{
    auto* icon = row->findChild<QLabel*>(QStringLiteral("locationIcon"));
    auto* text = static_cast<ElidingLabel*>(row->findChild<QLabel*>(QStringLiteral("locationText")));
    icon->setPixmap(QIcon(iconPathFor(remote)).pixmap(20, 20));
    text->setFullText(locationText(remote, path));
}

void JobDialog::rebuildAdditionalDestinations()
{
    while (QLayoutItem* item = m_extraLayout->takeAt(0)) {
        if (QWidget* widget = item->widget())
            widget->deleteLater();
        delete item;
    }
    for (int i = 0; i < m_extraDestinations.size(); ++i) {
        QWidget* location = buildLocationRow(LocationSlot::extra, i);
        refreshLocationRow(location, m_extraDestinations.at(i).remote, m_extraDestinations.at(i).path);
        auto* remove = new QPushButton(QIcon(QStringLiteral(":/icons/info_view/delete.svg")),
                                       AppLocalizations::of().remove());
        remove->setObjectName(QStringLiteral("removeDestinationButton"));
        remove->setAutoDefault(false);
        connect(remove, &QPushButton::clicked, this, [this, i] {
            if (i < m_extraDestinations.size()) {
                m_extraDestinations.removeAt(i);
                rebuildAdditionalDestinations();
            }
        });
        auto* spacer = new QWidget;
        spacer->setFixedWidth(kLabelColumn);
        auto* line = hbox({spacer, location, remove}, false);
        static_cast<QHBoxLayout*>(line->layout())->setStretch(1, 1);
        m_extraLayout->addWidget(line);
    }
    refreshStorage();
    updateTabOrder();
}

void JobDialog::refreshStorage()
{
    refreshLocationRow(m_sourceRow, m_sourceRemote, m_sourcePath);
    refreshLocationRow(m_targetRow, m_targetRemote, m_targetPath);
    m_swapButton->setVisible(m_extraDestinations.isEmpty());
    m_addDestinationButton->setEnabled(m_syncDirection == 0);
    const bool sync = m_dlgType == JobDialogType::sync;
    if (m_syncChoice->isChecked() != sync)
        (sync ? m_syncChoice : m_copyChoice)->setChecked(true);
    if (m_bothWaysChoice->isChecked() != (m_syncDirection == 1))
        (m_syncDirection == 1 ? m_bothWaysChoice : m_oneWayChoice)->setChecked(true);
    m_directionRow->setVisible(sync);
    const AppLocalizations& texts = AppLocalizations::of();
    const AppTheme theme = AppTheme::current();
    QPalette palette = m_notice->palette();
    if (!sync) {
        m_notice->setText(texts.noticeCopy());
        palette.setColor(QPalette::WindowText, theme.accent());
    } else {
        m_notice->setText(m_syncDirection == 1 ? texts.noticeBisync() : texts.noticeSync());
        palette.setColor(QPalette::WindowText, theme.error);
    }
    m_notice->setPalette(palette);
}

void JobDialog::swapSourceAndDestination()
{
    std::swap(m_sourceRemote, m_targetRemote);
    std::swap(m_sourcePath, m_targetPath);
    refreshStorage();
}

namespace {

// Waits for the picker and hands a chosen place (its remote and folder) to `chosen`, unless
// the dialog went away meanwhile.
QCoro::Task<> pickLocation(QPointer<JobDialog> dialog, AppContext& app, BrowseRemoteFolderDialog::Options options,
                           std::function<void(QString, QString)> chosen)
{
    auto picking = BrowseRemoteFolderDialog::showDialog(dialog, app, std::move(options));
    const std::optional<FileItem> item = co_await std::move(picking);
    if (!dialog || !item)
        co_return;
    chosen(item->remote.value_or(QString()), item->path);
}

} // namespace

void JobDialog::openRemoteFolderBrowser(const QString& remote, const QString& path,
                                        std::function<void(QString, QString)> chosen)
{
    // Opens on the row's remote (a configured remote or a local disk root, as the picker
    // lists it) and its folder.
    BrowseRemoteFolderDialog::Options options;
    if (const auto item = m_context.core().remotes().getRemoteItem(remote)) {
        options.remoteItem = *item;
    } else if (ExplorerPanelView* left = m_context.explorerSession().panel(0); left && !remote.isEmpty()) {
        for (RemoteItem root : left->localRootItems()) {
            if (root.remoteName == remote) {
                root.path = remotepath::removeLeadingSlash(root.path);
                options.remoteItem = root;
                break;
            }
        }
    }
    if (options.remoteItem)
        options.initPath = path;
    runDetached(pickLocation(this, m_context, std::move(options), std::move(chosen)),
                QStringLiteral("JobDialog.openRemoteFolderBrowser"));
}

void JobDialog::chooseLocation(LocationSlot slot, int extraIndex)
{
    QString remote;
    QString path;
    std::optional<ExtraDestination> entry;
    switch (slot) {
    case LocationSlot::source: remote = m_sourceRemote; path = m_sourcePath; break;
    case LocationSlot::target: remote = m_targetRemote; path = m_targetPath; break;
    case LocationSlot::extra:
        if (extraIndex < 0 || extraIndex >= m_extraDestinations.size())
            return;
        entry = m_extraDestinations.at(extraIndex);
        remote = entry->remote;
        path = entry->path;
        break;
    }
    QPointer<JobDialog> self(this);
    openRemoteFolderBrowser(remote, remotepath::removeLeadingSlash(path),
                            [self, slot, entry](QString chosenRemote, QString chosenPath) {
                                if (!self)
                                    return;
                                if (remotepath::isLocalFs(chosenRemote))
                                    chosenPath = remotepath::addLeadingSlash(chosenPath);
                                switch (slot) {
                                case LocationSlot::source:
                                    self->m_sourceRemote = chosenRemote;
                                    self->m_sourcePath = chosenPath;
                                    break;
                                case LocationSlot::target:
                                    self->m_targetRemote = chosenRemote;
                                    self->m_targetPath = chosenPath;
                                    break;
                                case LocationSlot::extra:
                                    // The first entry that still names the row's place; it
                                    // keeps its child job, so the history follows it.
                                    for (ExtraDestination& item : self->m_extraDestinations) {
                                        if (item.remote == entry->remote && item.path == entry->path) {
                                            item.remote = chosenRemote;
                                            item.path = chosenPath;
                                            break;
                                        }
                                    }
                                    self->rebuildAdditionalDestinations();
                                    return;
                                }
                                self->refreshStorage();
                            });
}

void JobDialog::addDestination()
{
    if (m_syncDirection != 0)
        return;
    QPointer<JobDialog> self(this);
    openRemoteFolderBrowser(QString(), QString(), [self](QString remote, QString path) {
        if (!self || remote.isEmpty())
            return;
        self->m_extraDestinations.append({remote, folderFor(remote, path), std::nullopt});
        self->rebuildAdditionalDestinations();
    });
}

void JobDialog::refreshDirectionDependents()
{
    const bool bothWays = m_syncDirection == 1;
    m_resyncRow->setVisible(bothWays);
    m_forceSyncRow->setVisible(bothWays);
    m_addDestinationButton->setEnabled(!bothWays);
    refreshStorage();
}

// ---------------------------------------------------------------------------------------
// Advanced settings step

QLabel* JobDialog::buildSectionTitle(const QString& text)
{
    auto* label = boldLabel(text + u':');
    label->setObjectName(QStringLiteral("sectionTitle"));
    return label;
}

QWidget* JobDialog::buildNumberSetting(const QString& title, const QString& subtitle, QLineEdit* field)
{
    auto* setting = new QWidget;
    auto* grid = new QGridLayout(setting);
    grid->setContentsMargins(0, 0, 0, 0);
    auto* titleLabel = new QLabel(title);
    titleLabel->setTextFormat(Qt::PlainText);
    titleLabel->setWordWrap(true);
    titleLabel->setBuddy(field);
    grid->addWidget(titleLabel, 0, 0);
    field->setInputMethodHints(Qt::ImhDigitsOnly);
    field->setFixedWidth(70);
    field->setAccessibleName(title);
    grid->addWidget(field, 0, 1);
    auto* arrows = new QWidget;
    auto* arrowLayout = new QVBoxLayout(arrows);
    arrowLayout->setContentsMargins(0, 0, 0, 0);
    arrowLayout->setSpacing(0);
    auto* up = new QToolButton;
    up->setObjectName(field->objectName() + QStringLiteral("Up"));
    up->setIcon(QIcon(QStringLiteral(":/icons/job_dialog/arrow_up.svg")));
    up->setFixedSize(22, 14);
    up->setAutoRaise(true);
    up->setFocusPolicy(Qt::NoFocus);
    auto* down = new QToolButton;
    down->setObjectName(field->objectName() + QStringLiteral("Down"));
    down->setIcon(QIcon(QStringLiteral(":/icons/job_dialog/arrow_down.svg")));
    down->setFixedSize(22, 14);
    down->setAutoRaise(true);
    down->setFocusPolicy(Qt::NoFocus);
    connect(up, &QToolButton::clicked, this, [this, field] { stepNumber(field, 1); });
    connect(down, &QToolButton::clicked, this, [this, field] { stepNumber(field, -1); });
    arrowLayout->addWidget(up);
    arrowLayout->addWidget(down);
    grid->addWidget(arrows, 0, 2);
    grid->addWidget(noteLabel(subtitle), 1, 0, 1, 3);
    grid->setColumnStretch(0, 3);
    return setting;
}

void JobDialog::stepNumber(QLineEdit* field, int delta)
{
    // A text that is not a whole number is left for the user to correct.
    bool ok = false;
    const int value = field->text().trimmed().toInt(&ok);
    if (ok)
        field->setText(QString::number(value + delta));
}

QWidget* JobDialog::buildCheckSetting(const QString& title, const QString& subtitle, QCheckBox* box)
{
    auto* setting = new QWidget;
    auto* grid = new QGridLayout(setting);
    grid->setContentsMargins(0, 0, 0, 0);
    auto* titleLabel = new QLabel(title);
    titleLabel->setTextFormat(Qt::PlainText);
    titleLabel->setWordWrap(true);
    titleLabel->setBuddy(box);
    box->setAccessibleName(title);
    grid->addWidget(titleLabel, 0, 0);
    grid->addWidget(box, 0, 1, Qt::AlignRight);
    grid->addWidget(noteLabel(subtitle), 1, 0, 1, 2);
    grid->setColumnStretch(0, 3);
    return setting;
}

QWidget* JobDialog::buildAdvancedSettings()
{
    const AppLocalizations& texts = AppLocalizations::of();
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(4, 4, 12, 4);
    layout->setSpacing(10);
    auto field = [](const QString& name, const QString& value) {
        auto* edit = new QLineEdit(value);
        edit->setObjectName(name);
        return edit;
    };
    m_transfers = field(QStringLiteral("transfersField"), kDefaultTransfers);
    m_multiThreadStreams = field(QStringLiteral("multiThreadStreamsField"), kDefaultMultiThreadStreams);
    m_checkers = field(QStringLiteral("checkersField"), kDefaultCheckers);
    m_retries = field(QStringLiteral("retriesField"), kDefaultRetries);
    m_resync = new QCheckBox;
    m_resync->setObjectName(QStringLiteral("resyncBox"));
    m_checkSum = new QCheckBox;
    m_checkSum->setObjectName(QStringLiteral("checkSumBox"));
    m_forceSync = new QCheckBox;
    m_forceSync->setObjectName(QStringLiteral("forceSyncBox"));

    layout->addWidget(buildSectionTitle(texts.performance()));
    layout->addWidget(buildNumberSetting(texts.advancedSettings1Title(), texts.advancedSettings1Subtitle(), m_transfers));
    layout->addWidget(buildNumberSetting(texts.advancedSettings2Title(), texts.advancedSettings2Subtitle(),
                                         m_multiThreadStreams));
    layout->addWidget(buildNumberSetting(texts.advancedSettings3Title(), texts.advancedSettings3Subtitle(), m_checkers));
    layout->addSpacing(25);
    layout->addWidget(buildSectionTitle(texts.safetyAndIntegrity()));
    m_resyncRow = buildCheckSetting(texts.resyncToVerifyPathsAreValid(), texts.resyncSubTitle(), m_resync);
    layout->addWidget(m_resyncRow);
    layout->addWidget(buildCheckSetting(texts.enableChecksumToCompareFiles(),
                                        texts.checkForFileChangesWithSizeAndChecksumIfAvailable(), m_checkSum));
    m_forceSyncRow = buildCheckSetting(texts.forceSync(), texts.forceSyncSubTitle(), m_forceSync);
    layout->addWidget(m_forceSyncRow);
    layout->addSpacing(25);
    layout->addWidget(buildSectionTitle(texts.errorControl()));
    layout->addWidget(buildNumberSetting(texts.advancedSettings4Title(), texts.advancedSettings4Subtitle(), m_retries));
    auto* restore = new QPushButton(texts.restoreDefault());
    restore->setObjectName(QStringLiteral("restoreDefaultButton"));
    restore->setAutoDefault(false);
    connect(restore, &QPushButton::clicked, this, &JobDialog::restoreDefaultSettings);
    layout->addWidget(restore, 0, Qt::AlignLeft);
    layout->addStretch(1);
    return page;
}

void JobDialog::restoreDefaultSettings()
{
    m_transfers->setText(kDefaultTransfers);
    m_multiThreadStreams->setText(kDefaultMultiThreadStreams);
    m_checkers->setText(kDefaultCheckers);
    m_retries->setText(kDefaultRetries);
    m_checkSum->setChecked(false);
}

// ---------------------------------------------------------------------------------------
// Filter step

QWidget* JobDialog::buildCheckboxRow(QCheckBox* box, QLineEdit* field, const QString& suffix)
{
    field->setFixedWidth(50);
    field->setInputMethodHints(Qt::ImhDigitsOnly);
    field->setAccessibleName(box->text());
    auto* row = hbox({box, field});
    if (!suffix.isEmpty()) {
        auto* unit = new QLabel(suffix);
        static_cast<QHBoxLayout*>(row->layout())->insertWidget(2, unit);
    }
    return row;
}

QWidget* JobDialog::buildFilterSettings()
{
    const AppLocalizations& texts = AppLocalizations::of();
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(4, 4, 12, 4);
    layout->setSpacing(8);
    auto pair = [](const QString& text, const QString& name, QCheckBox*& box, QLineEdit*& field) {
        box = new QCheckBox(text);
        box->setObjectName(name + QStringLiteral("Enabled"));
        field = new QLineEdit;
        field->setObjectName(name + QStringLiteral("Field"));
    };
    pair(texts.dontSyncFilesOver(), QStringLiteral("maxSize"), m_maxSizeEnabled, m_maxSize);
    pair(texts.dontSyncFilesOlderThanThis(), QStringLiteral("maxAge"), m_maxAgeEnabled, m_maxAge);
    pair(texts.dontSyncFolderOverThisDepth(), QStringLiteral("maxDepth"), m_maxDepthEnabled, m_maxDepth);
    layout->addWidget(buildCheckboxRow(m_maxSizeEnabled, m_maxSize, QStringLiteral("MB")));
    layout->addWidget(buildCheckboxRow(m_maxAgeEnabled, m_maxAge));
    auto* sample = noteLabel(texts.dontSyncFilesOlderThanThisSample());
    sample->setContentsMargins(40, 0, 0, 0);
    layout->addWidget(sample);
    layout->addWidget(buildCheckboxRow(m_maxDepthEnabled, m_maxDepth));
    layout->addSpacing(6);
    auto* exclude = new QLabel(texts.specifyWhichFilesOrFileTypesToExclude());
    exclude->setTextFormat(Qt::PlainText);
    exclude->setWordWrap(true);
    layout->addWidget(exclude);
    m_filterTree = new FilterTreeView(m_filterModel);
    m_filterTree->setFixedSize(400, 260);
    m_filterTree->setAccessibleName(texts.specifyWhichFilesOrFileTypesToExclude());
    layout->addWidget(m_filterTree);
    layout->addWidget(buildAddOthersFilterRow());
    layout->addStretch(1);
    return page;
}

QWidget* JobDialog::buildAddOthersFilterRow()
{
    const AppLocalizations& texts = AppLocalizations::of();
    m_patternField = new QLineEdit;
    m_patternField->setObjectName(QStringLiteral("patternField"));
    m_patternField->setFixedWidth(320);
    m_patternField->setPlaceholderText(texts.fileNameOrFileExtension());
    m_patternField->setToolTip(texts.fileNameOrFileExtensionTooltip());
    m_patternField->setAccessibleName(texts.fileNameOrFileExtension());
    auto* add = new QPushButton(texts.add());
    add->setObjectName(QStringLiteral("addPatternButton"));
    add->setAutoDefault(false);
    connect(add, &QPushButton::clicked, this, &JobDialog::addOthersPattern);
    return hbox({m_patternField, add});
}

void JobDialog::addOthersPattern()
{
    m_filterModel->addUserPattern(m_patternField->text());
    m_filterTree->expand(m_filterModel->othersIndex());
    m_patternField->clear();
}

// ---------------------------------------------------------------------------------------
// Scheduling step

QWidget* JobDialog::buildScheduling()
{
    const QDate today = QDate::currentDate();
    const QDate thisMonth(today.year(), today.month(), 1);
    m_months = {thisMonth, thisMonth.addMonths(1), thisMonth.addMonths(2)};
    m_focusedDay = today;
    SchedulingWidget::Callbacks callbacks;
    callbacks.onSchedulingChanged = [this](bool on) { m_enableScheduling = on; };
    callbacks.onSelectMonth = [this](int index) { selectMonth(index); };
    callbacks.onSimulate = [this] {
        validateSchedulingInputValues(true);
        previewSchedule();
    };
    m_scheduling = new SchedulingWidget(std::move(callbacks));
    m_scheduling->setEnableScheduling(m_enableScheduling);
    refreshSchedulingPreview();
    return m_scheduling;
}

QList<QLineEdit*> JobDialog::scheduleFields() const
{
    if (!m_scheduling)
        return {};
    return {m_scheduling->minutesController(), m_scheduling->hoursController(), m_scheduling->daysOfWeekController(),
            m_scheduling->daysOfMonthController(), m_scheduling->monthsController()};
}

QString JobDialog::validateInputValue(const QString& text)
{
    if (text.isEmpty())
        return text;
    static const QRegularExpression pattern(
        QStringLiteral("^(\\d+|\\d+(-\\d+(/\\d+)?)?)(,\\d+|\\d+(-\\d+(/\\d+)?)?)*$"));
    const QString trimmed = text.trimmed();
    return pattern.match(trimmed).hasMatch() ? trimmed : QString();
}

bool JobDialog::validateSchedulingInputValues(bool warning)
{
    bool anyValue = false;
    for (QLineEdit* field : scheduleFields()) {
        const QString cleaned = validateInputValue(field->text());
        if (cleaned != field->text())
            field->setText(cleaned);
        anyValue = anyValue || !cleaned.isEmpty();
    }
    if (!anyValue && warning) {
        const AppLocalizations& texts = AppLocalizations::of();
        showAlertDialog(texts.ok(), texts.schedulingPleaseEnterValidValuesForScheduling(), this, texts.scheduling());
    }
    return anyValue;
}

void JobDialog::previewSchedule(const QDateTime& now)
{
    const QList<QLineEdit*> fields = scheduleFields();
    if (fields.isEmpty() || std::all_of(fields.begin(), fields.end(), [](QLineEdit* f) { return f->text().isEmpty(); }))
        return;
    m_runTimes = schedule::getNextRunTimes(fields.at(0)->text(), fields.at(1)->text(), fields.at(2)->text(),
                                           fields.at(3)->text(), fields.at(4)->text(), 3, 0, now);
    m_years = schedulepreview::distinctYears(m_runTimes);
    m_months = schedulepreview::distinctMonths(m_runTimes);
    if (!m_months.isEmpty())
        selectMonth(0);
    else
        refreshSchedulingPreview();
}

void JobDialog::selectMonth(int index)
{
    if (index < 0 || index >= m_months.size())
        return;
    m_selectedMonthIndex = index;
    m_focusedDay = m_months.at(index);
    refreshSchedulingPreview();
}

void JobDialog::refreshSchedulingPreview()
{
    if (!m_scheduling)
        return;
    m_scheduling->setPreview({m_years, m_months, m_selectedMonthIndex, m_focusedDay, m_runTimes});
}
