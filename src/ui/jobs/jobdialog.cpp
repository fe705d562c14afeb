/*
 * Builds the dialog's frame, step pages and action row, moves between the steps, loads a stored
 * job into the fields and guards typed input on closing. The constructor creates the widgets, then
 * names a new job at once or, for an edit, disables the frame and starts the load from the event
 * loop. Step changes go through goToStep, which refreshes the page, the step list and the buttons
 * before it moves the focus. Unsaved input is found by comparing a fingerprint of the fields with
 * the one markInputSaved took, so that call has to follow the code that fills the fields.
 */
#include "jobs/jobdialog.h"

#include "connections/connectioncontroller.h"
#include "context/corecontext.h"
#include "explorer/explorersession.h"
#include "jobs/exportedjob.h"
#include "jobs/filtertreemodel.h"
#include "jobs/jobdialogwidgets.h"
#include "jobs/schedulingwidget.h"
#include "jobs/stepindicator.h"
#include "kit/apptheme.h"
#include "kit/dialogkeys.h"
#include "kit/dlgutil.h"
#include "kit/windowfit.h"
#include "l10n/applocalizations.h"
#include "shell/appcontext.h"
#include "util/applog.h"
#include "util/detachedtask.h"
#include "util/exceptiontext.h"

#include <QCheckBox>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

using namespace jobdialogwidgets;

namespace {

constexpr int kDialogWidth = 800;
constexpr int kDialogHeight = 640;

// Every focusable widget under `layout`, in the order the layout places them.
void collectInLayoutOrder(QLayout* layout, QList<QWidget*>& out)
{
    // A widget without a layout ends the recursion here.
    if (!layout)
        return;
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem* item = layout->itemAt(i);
        if (QWidget* widget = item->widget()) {
            // A container that takes Tab itself is listed before what it contains.
            if (widget->focusPolicy() & Qt::TabFocus)
                out.append(widget);
            // A scroll area does not hold its content in a layout of its own, so the walk has to
            // step into widget() explicitly.
            if (auto* area = qobject_cast<QScrollArea*>(widget); area && area->widget())
                collectInLayoutOrder(area->widget()->layout(), out);
            else if (auto* stack = qobject_cast<QStackedWidget*>(widget)) {
                // Hidden pages are walked too. Tab passes over widgets that are not visible, so
                // one chain serves all the steps and need not be rebuilt when the step changes.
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
            // Spacers are neither a widget nor a layout and fall through both branches.
            collectInLayoutOrder(inner, out);
        }
    }
}

QPushButton* actionButton(const QString& text, const QString& name)
{
    auto* button = new QPushButton(text);
    button->setObjectName(name);
    // A push button inside a QDialog is auto-default unless told otherwise, and Enter could then
    // press it without going through keyPressEvent.
    button->setAutoDefault(false);
    return button;
}

} // namespace

// The order of the body matters: the step count is settled before buildContent, which creates the
// pages and step entries from it, and the refresh calls at the end use the widgets that
// buildContent has made.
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
    // Enter goes on to the next step and on the last step presses Save; a job that runs once
    // starts from its Run alone (keyPressEvent). The pattern field keeps its own Enter.
    dialogkeys::keepEnterIn(this);
    // A job that runs once has no scheduling step. This count also sizes the visited list, the
    // step list and the stack of pages.
    m_stepCount = m_mode == JobDialogMode::oneTime ? 3 : 4;
    // Steps count from 1 and this list from 0: step 3 is kept at index 2.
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

    // The frame stays disabled while the job is read, so nothing can be typed that applyConfig
    // would then overwrite.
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
    // An edit comes through here before its job has been read; loadJobData makes both calls again
    // once the fields are filled.
    refreshAll();
    markInputSaved();
    // Sent from the event loop, because a caller can connect to the signal only after the
    // constructor has returned.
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
    // This does not block: the dialog is returned while it is open and deletes itself on closing,
    // so a caller that keeps the pointer longer needs a QPointer.
    dialog->open();
    return dialog;
}

QString JobDialog::newJobName(const QDateTime& time)
{
    // The padded fields make names sort by time: 09:05:07 ends the name in "_090507". Two calls
    // within the same second give the same name.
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
    // The stretch factors 2 and 6 give the step list about a quarter of the width, as far as the
    // size hints allow.
    body->addWidget(buildStepIndicators(), 2);
    m_pages = new QStackedWidget;
    m_pages->setObjectName(QStringLiteral("jobDialogSteps"));
    // The order of the pages is the order of the steps: refreshSteps shows step n by index n - 1,
    // and buildStepIndicators takes its titles in the same order. A step added or moved here must
    // change there too.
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
    // Left without text here: refreshAll sets it from dialogTitle, which for a one-time job
    // depends on copy or sync.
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
    close->setIcon(onSurfaceIcon(QStringLiteral(":/icons/window/close.svg")));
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
    // With three steps the loop below ends before the scheduling title is used.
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
        // The list allows a jump to any step, visited or not; the visited flag affects only how
        // the entry is drawn here.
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
    // Either Run or Save is created, never both. The pointer of the other stays null, which
    // refreshSteps, keyPressEvent and focusStep rely on to tell the two kinds of last step apart.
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
    // The dialog grows to a step that needs more than its set size where the screen has room;
    // on a smaller screen the step scrolls.
    QScrollArea* area = windowfit::scrolling(page);
    // "storageStep" names the page and "storageStepScroll" the area around it, so the two can be
    // looked up separately.
    area->setObjectName(name + QStringLiteral("Scroll"));
    // Kept so that refreshSteps can scroll the pages back to their tops.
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
    // A step outside the range counts as not visited, so callers need not check it first.
    return step >= 1 && step <= m_visited.size() && m_visited.at(step - 1);
}

void JobDialog::goToStep(int step)
{
    if (step < 1 || step > m_stepCount)
        return;
    // The step and its visited flag are set before refreshSteps, which reads both. focusStep comes
    // last, since it searches the page that refreshSteps has just brought up and may scroll it.
    m_currentStep = step;
    m_visited[step - 1] = true;
    refreshSteps();
    // The page's content is replaced: typing goes on in the step shown, never on the button
    // that led there (and that may have become Run).
    if (isVisible())
        focusStep();
}

void JobDialog::nextStep()
{
    // Pressing on from the last step does nothing; saving and running have their own buttons.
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
    // A step opens at its top, not where it was last scrolled to. focusStep may then scroll down
    // again to the field it picks.
    for (QScrollArea* area : std::as_const(m_scrollAreas))
        area->verticalScrollBar()->setValue(0);
    // On the last step Next gives way to Save or Run. For a one-time job with three steps, step 3
    // hides Next and shows Run. Previous keeps its place on step 1 and is merely disabled.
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
    // The chain is read from the layouts as they stand now, so this has to run again after rows
    // are added, as loadJobData does after rebuilding the extra destinations.
    QList<QWidget*> chain;
    collectInLayoutOrder(child()->layout(), chain);
    // The pairs are linked from front to back, A to B and then B to C, because setTabOrder places
    // its second widget right behind its first.
    for (int i = 1; i < chain.size(); ++i)
        QWidget::setTabOrder(chain.at(i - 1), chain.at(i));
}


// ---------------------------------------------------------------------------------------
// Closing

QString JobDialog::inputFingerprint() const
{
    // This list decides what counts as unsaved input: a value the user can edit but that is
    // missing here could be changed and then lost on closing without a question. The pattern field
    // is part of it, so a pattern typed but not yet added also counts.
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
    // The child job's id is left out: removing a destination and adding the same place again at
    // the same position is no change. The order of the entries does count.
    for (const ExtraDestination& entry : m_extraDestinations)
        parts << entry.remote << entry.path;
    // A control character that is not normally typed separates the parts. Without it "ab" followed
    // by "c" and "a" followed by "bc" would give the same fingerprint, and a change could go
    // unnoticed.
    return parts.join(QChar(0x1f));
}

void JobDialog::markInputSaved()
{
    m_savedFingerprint = inputFingerprint();
}

bool JobDialog::hasUnsavedInput() const
{
    // While a stored job is being read the fields do not show it yet, so closing then does not
    // ask.
    return !m_loading && inputFingerprint() != m_savedFingerprint;
}

void JobDialog::reject()
{
    // A dialog opened over this one (the dry run, the name of Save to Jobs) is answered first;
    // a click outside both does not throw this one away.
    for (QDialog* over : findChildren<QDialog*>(QString(), Qt::FindDirectChildrenOnly)) {
        // Once the discard is confirmed, a dialog that is still visible above no longer holds the
        // closing back.
        if (over->isVisible() && over->isModal() && !m_discardConfirmed)
            return;
    }
    if (m_discardConfirmed || !hasUnsavedInput()) {
        DraggableDialog::reject();
        return;
    }
    // Escape or a click outside can arrive again while the question is open; without this flag a
    // second question would be stacked on the first.
    if (m_asking)
        return;
    m_asking = true;
    const AppLocalizations& texts = AppLocalizations::of();
    // The handlers below run later, when this dialog may already be gone, so they go through a
    // guarded pointer instead of using it directly.
    QPointer<JobDialog> self(this);
    auto ask = showChoiceDialog(texts.warning(), texts.discardUnsavedJobInput(),
                                {ButtonAction{texts.keepEditing(),
                                              [self] {
                                                  if (self)
                                                      self->m_asking = false;
                                                  closeTopDialog(false);
                                              },
                                              true},
                                 ButtonAction{texts.discardChanges(), [] { closeTopDialog(true); }}});
    QCoro::connect(std::move(ask), this, [self](bool discard) {
        if (!self)
            return;
        self->m_asking = false;
        if (discard) {
            // With the flag set, the second call to reject passes the checks above and closes,
            // though the fingerprints still differ.
            self->m_discardConfirmed = true;
            self->reject();
        }
    });
}

void JobDialog::keyPressEvent(QKeyEvent* event)
{
    // Enter with a modifier is not handled here and goes to the base class.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && event->modifiers() == Qt::NoModifier) {
        // Checkable buttons such as check boxes and radio buttons are left out: Enter on them
        // moves on to the next step and does not change the choice. Space still toggles them.
        if (auto* button = qobject_cast<QAbstractButton*>(focusWidget());
            button && !button->isCheckable() && button->isEnabled()) {
            // The button the user has moved to (Previous, Cancel, Run itself).
            button->click();
        } else if (m_currentStep < m_stepCount) {
            // The button is clicked rather than nextStep called, so a disabled Next also stops the
            // keyboard.
            if (m_nextButton->isEnabled())
                m_nextButton->click();
        } else if (m_saveButton && m_saveButton->isVisible() && m_saveButton->isEnabled()) {
            m_saveButton->click();
        }
        // A job that runs once is never started by an Enter meant for a field of its last step.
        event->accept();
        // The base class does not see this key, because QDialog would answer Enter by clicking its
        // default button.
        return;
    }
    DraggableDialog::keyPressEvent(event);
}

void JobDialog::showEvent(QShowEvent* event)
{
    DraggableDialog::showEvent(event);
    // A spontaneous show comes from the window system, for example when a minimised window is
    // restored; the focus then stays where the user left it.
    if (!event->spontaneous())
        focusStep();
}

void JobDialog::focusStep()
{
    // The step's first field that takes typing now, as the dialog kit judges it (its text
    // selected, as Tab does, so that typing replaces it); a step without one gives the focus to
    // Next, or Save, which Enter presses. Never the close mark, which comes first in the dialog
    // and would take Enter, and never Run, which Enter would then start. While scheduling is
    // off, the schedule's fields do nothing: its step starts on the switch that turns it on.
    auto* area = qobject_cast<QScrollArea*>(m_pages->currentWidget());
    QWidget* first = nullptr;
    if (m_scheduling && !m_enableScheduling && area->isAncestorOf(m_scheduling)) {
        first = m_scheduling->enableBox();
    } else {
        // The focus chain follows the layout (updateTabOrder).
        for (QWidget* widget = nextInFocusChain(); widget && widget != this; widget = widget->nextInFocusChain()) {
            // The focus chain is a ring through the whole window. Widgets outside the shown page
            // fail the ancestor test, and the loop ends when it comes back to the dialog itself.
            if (area->isAncestorOf(widget) && dialogkeys::takesTypingNow(widget)) {
                first = widget;
                break;
            }
        }
    }
    if (first) {
        first->setFocus(Qt::TabFocusReason);
        // On a small screen the step scrolls: what is typed shows where it goes. A field wider
        // than the view (the schedule's switch with its long text) is shown from where it
        // starts, its box or its text, not from its middle.
        constexpr int kMargin = 8;
        const QWidget* view = area->viewport();
        // The part of the field that must be seen is at most the view less both margins. In a view
        // 500 px wide a field of 700 px gives 484 and one of 200 px gives 200. The lower bound of
        // 1 keeps the width positive in a very narrow view.
        const int lead = std::max(1, std::min(first->width(), view->width() - 2 * kMargin));
        // In a right-to-left layout the field starts at its right edge, so the rectangle is
        // mirrored to that side.
        const QRect start = QStyle::visualRect(first->layoutDirection(), first->rect(), QRect(0, 0, lead, first->height()));
        const QPoint centre = first->mapTo(area->widget(), start.center());
        // ensureVisible takes a point and the margins around it. With a lead of 484 the horizontal
        // margin is 242 + 8 = 250, which just fills the 500 px view. Vertically a 30 px field asks
        // for 15 + 50 = 65 px on either side, capped at half the view so that the request can be
        // met.
        area->ensureVisible(centre.x(), centre.y(), lead / 2 + kMargin,
                            std::min(first->height() / 2 + 50, view->height() / 2));
        return;
    }
    // On the last step of a one-time job this is null, as there is no Save button. The dialog
    // itself then takes the focus, which keeps Enter away from Run.
    QPushButton* confirm = m_currentStep < m_stepCount ? m_nextButton : m_saveButton;
    if (confirm && confirm->isVisibleTo(this) && confirm->isEnabled())
        confirm->setFocus(Qt::OtherFocusReason);
    else
        setFocus(Qt::OtherFocusReason);
}


// ---------------------------------------------------------------------------------------
// Opening and loading

void JobDialog::initializeNewJob()
{
    m_nameField->setText(newJobName(QDateTime::currentDateTime()));
}

// Fills the fields from a stored document. The job's name and extra destinations are set by
// loadJobData, and the copy or sync type is not touched. It is meant for a dialog still in its
// initial state, because the user's patterns are added to the tree without removing earlier ones.
void JobDialog::applyConfig(const JobConfig& config)
{
    m_keptConfig = config;
    m_sourceRemote = config.source;
    m_sourcePath = config.sourcePath;
    m_targetRemote = config.target;
    m_targetPath = config.targetPath;
    // Only 1 is taken as it stands; another stored value, such as 7, becomes 0, so the member
    // holds one of the two directions.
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
    // This has to follow the loop: a user's pattern can be ticked only once it has its row.
    m_filterModel->checkEnabledPatterns(config.excludeRulesEnabled);
    // The state of the switch is held twice, in this member, which the fingerprint and focusStep
    // read, and in the widget. Both have to be set together.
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

// Reads and checks the whole job before it changes a field, so a load that fails leaves nothing
// half filled. The job is taken by value, which gives the coroutine its own copy for as long as it
// waits on the database. After a wait the guarded pointer is tested before a member is used, as
// the dialog may have been closed meanwhile.
QCoro::Task<void> JobDialog::loadJobData(Job job)
{
    QPointer<JobDialog> self(this);
    const QString title = job.title.valueOr(QString());
    const QString document = job.configJson.valueOr(QString());
    appLogDebug(QStringLiteral("configJson: ") + document);
    QStringList unusable;
    const JobConfig config = JobConfig::fromJson(document, &unusable);
    // One unusable value is enough to refuse the document, as is a document that is empty or all
    // blanks. The names of the values go to the log, while the user is told the job's title.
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
    // An empty list is valid and means that the job has no extra destinations; a list that cannot
    // be parsed stops the load.
    if (!list.isEmpty()) {
        const std::optional<QList<qint64>> ids = ExportedJob::targetIds(list);
        if (!ids)
            childrenRead = false;
        for (const qint64 id : ids.value_or(QList<qint64>())) {
            if (!childrenRead)
                break;
            if (id < 0) {
                childrenRead = false;
                break;
            }
            try {
                auto fetch = Job::get(id);
                const Job child = co_await std::move(fetch);
                if (!self)
                    co_return;
                // A child that is listed but has no row in the database counts as unreadable, like
                // a failed query.
                if (child.isEmpty() || !child.id.isSet()) {
                    childrenRead = false;
                    break;
                }
                extras.append({child.dstRemote.valueOr(QString()), child.dstPath.valueOr(QString()),
                               std::optional<qint64>(child.id.valueOr(0))});
            } catch (...) {
                appLogDebug(QStringLiteral("Error loading job data: ") + exceptionText(std::current_exception()));
                // The flag ends the loop at the start of its next pass; after the last id, the
                // check below the loop catches it.
                childrenRead = false;
            }
            // A wait that ended in an exception skips the test inside the try block, so the dialog
            // is tested again here.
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

    // This comes before the scheduling block, which reads the fields and the switch that it sets.
    applyConfig(config);
    if (m_scheduling) {
        // A stored field the rule refuses is shown as stored and reported, never widened.
        validateSchedulingInputValues(false);
        if (const auto fault = scheduleFieldFault())
            showScheduleFieldFault(*fault, this);
        else if (m_enableScheduling)
            previewSchedule();
    }
    m_nameField->setText(title);
    m_extraDestinations = extras;
    m_loading = false;
    child()->setEnabled(true);
    // The extra rows are built before refreshAll, whose last call puts them into the tab order.
    rebuildAdditionalDestinations();
    refreshAll();
    // Taken after the last change to the fields. The blanks removed from the schedule and the
    // extra destinations are thus part of the saved state, and closing an untouched job does not
    // ask.
    markInputSaved();
    // The fields were disabled while the job was read: the focus goes to the step now.
    if (isVisible())
        focusStep();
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
    // A later call to reject now closes without a question.
    m_discardConfirmed = true;
    // Sent before the closing, so that a listener hears of the failure while the dialog is still
    // open.
    Q_EMIT loadFinished(false);
    // The base class is called directly, which skips this class's own tests for open dialogs and
    // unsaved input.
    DraggableDialog::reject();
}
