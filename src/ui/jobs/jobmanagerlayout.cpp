// The Job Manager's window: its size on the screen, its title row with the gear menu, the
// table of jobs and the row of action buttons.
#include "jobs/jobmanager.h"

#include "connections/connectioncontroller.h"
#include "context/corecontext.h"
#include "explorer/fileoperation.h"
#include "jobs/corestatsnotifier.h"
#include "jobs/coretransferrednotifier.h"
#include "jobs/jobgroupmanager.h"
#include "jobs/joblistdelegate.h"
#include "jobs/joblistmodel.h"
#include "kit/apptheme.h"
#include "kit/customcontainerindlg.h"
#include "kit/customdialog.h"
#include "kit/customfilledbutton.h"
#include "kit/dialogkeys.h"
#include "kit/dlgutil.h"
#include "kit/flowlayout.h"
#include "l10n/applocalizations.h"
#include "remotes/fetchremotelist.h"
#include "shell/appcontext.h"
#include "telemetry/usagedatacollector.h"
#include "util/detachedtask.h"

#include <QFrame>
#include <QGuiApplication>
#include <QHeaderView>
#include <QMenu>
#include <QProgressBar>
#include <QScreen>
#include <QStackedWidget>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Upper limits of the body; bodyWidthFor and bodyHeightFor go below them on small screens.
constexpr int kBodyWidth = 1140;
constexpr int kBodyHeight = 400;
// Used for the frame's side margins and again in the window's width, so changing it here keeps the
// two in step.
constexpr int kFramePadding = 28;

// Translates a header section into a sort key. Columns without one give none, which the header's
// click handler takes as a click to ignore.
jobmanagerlist::SortColumn sortColumnOf(int section)
{
    switch (section) {
    case JobListModel::jobName:
        return jobmanagerlist::SortColumn::jobName;
    case JobListModel::jobType:
        return jobmanagerlist::SortColumn::jobType;
    case JobListModel::src:
        return jobmanagerlist::SortColumn::src;
    case JobListModel::dst:
        return jobmanagerlist::SortColumn::dst;
    case JobListModel::upcomingSchedule:
        return jobmanagerlist::SortColumn::upcomingSchedule;
    case JobListModel::lastExecution:
        return jobmanagerlist::SortColumn::lastExecution;
    case JobListModel::created:
        return jobmanagerlist::SortColumn::created;
    default:
        return jobmanagerlist::SortColumn::none;
    }
}

// The window's width on the screen of `parent`: the body's 1140 px where the screen has room,
// else what it leaves (the table scrolls sideways).
int bodyWidthFor(QWidget* parent)
{
    // Without a parent the primary screen decides; with no screen at all the full width is used.
    QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return kBodyWidth;
    // A screen 1366 px wide leaves 1366 - 56 - 40 = 1270, cut to 1140; one of 1024 px gives 928.
    // Below 696 px the floor of 600 wins.
    return std::clamp(screen->availableGeometry().width() - 2 * kFramePadding - 40, 600, kBodyWidth);
}

// The body's height by the same scheme. The 260 px held back exceed the 150 that the constructor
// adds around the body, so above the 240 floor some of the screen stays free.
int bodyHeightFor(QWidget* parent)
{
    QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return kBodyHeight;
    // An available height of 768 px leaves 508, cut to 400; 600 px gives 340, and 480 px would
    // give 220, raised to 240.
    return std::clamp(screen->availableGeometry().height() - 260, 240, kBodyHeight);
}

} // namespace

// Asks the base for the body plus its surroundings, at most 1140 + 56 = 1196 by 400 + 150 = 550
// px. The widgets are then built, the notifiers connected and the first read started, in that
// order, because the later steps use what the earlier ones set up. The jobs arrive after the
// constructor has returned; jobsLoaded tells when.
JobManager::JobManager(AppContext& context, std::optional<qint64> jobId, QWidget* parent)
    : DraggableDialog(new QFrame, bodyWidthFor(parent) + 2 * kFramePadding, bodyHeightFor(parent) + 150, parent),
      m_context(context),
      m_focusedDay(QDate::currentDate())
{
    setObjectName(QStringLiteral("jobManager"));
    // A window of tools: its buttons start work on the selected job, none confirms anything.
    dialogkeys::setNoConfirmButton(this);
    // Copied once at opening, so selecting another connection later does not change what this
    // window lists. It stays unset when no connection is selected.
    if (const ConnectionInfoPtr selected = context.core().connections().selectedConnection())
        m_connectionName = selected->displayName;
    // Set before the first read starts, so the id is in place when the list arrives. Without a job
    // the id stays -1.
    if (jobId)
        m_selectedJobId = *jobId;

    // The QFrame given to the base class in the initializer list.
    auto* frame = qobject_cast<QFrame*>(child());
    frame->setObjectName(QStringLiteral("jobManagerFrame"));
    auto* layout = new QVBoxLayout(frame);
    layout->setContentsMargins(kFramePadding, 18, kFramePadding, 18);
    layout->setSpacing(14);
    // These three calls fill the widget pointers (table, model, buttons), so they must come before
    // the connections and refreshActions below. The body alone has a stretch factor and takes the
    // spare height.
    layout->addWidget(buildTitleRow());
    layout->addWidget(buildBody(), 1);
    layout->addWidget(buildActions());

    // A finished run's new last execution shows without reopening the window.
    connect(&context.core().coreTransferred(), &StateNotifierBase::changed, this, [this] {
        // m_loading starts out true, so a change that arrives before the first read is done does
        // not start a second one. Passing false leaves the rows on screen instead of the loading
        // indicator.
        if (!m_loading)
            runDetached(readJobs(false), QStringLiteral("Reading the jobs again"));
    });
    // Runs start and end without the jobs being read again, so the buttons are refreshed from
    // these two notifiers directly.
    connect(&context.core().coreStats(), &StateNotifierBase::changed, this, &JobManager::refreshActions);
    connect(&context.core().jobGroups(), &JobGroupManager::jobGroupChanged, this, &JobManager::refreshActions);
    // Gives the buttons their state for a list that is still empty, before the read below delivers
    // any jobs.
    refreshActions();
    runDetached(readJobs(true), QStringLiteral("Reading the jobs"));
}

JobManager::~JobManager() = default;

JobManager* JobManager::showDialog(AppContext& context, QWidget* over, std::optional<qint64> jobId)
{
    runDetached(context.core().usage().logEvent(QStringLiteral("open_job_manager")),
                QStringLiteral("Logging the job manager's opening"));
    // The parent is the whole window around `over`, not the widget itself, and its screen sets the
    // size. A null `over` gives a dialog without a parent.
    auto* dialog = new JobManager(context, jobId, over ? over->window() : nullptr);
    // The returned pointer is valid only until the window closes; a caller that keeps it longer
    // needs a QPointer.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dlgutil::closeOnOutsideClick(dialog);
    // Returns at once, so the caller gets the window while its list is still loading.
    dialog->open();
    return dialog;
}

// ---------------------------------------------------------------------------------------
// Layout

QWidget* JobManager::buildTitleRow()
{
    const AppLocalizations& texts = AppLocalizations::of();
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    QWidget* title = CustomDialog::makeTitle(texts.jobs());
    layout->addWidget(title);
    layout->addStretch(1);

    m_gear = new QToolButton;
    m_gear->setObjectName(QStringLiteral("jobManagerGear"));
    m_gear->setIcon(onSurfaceIcon(QStringLiteral(":/icons/job_manager/gear.svg")));
    m_gear->setIconSize(QSize(22, 22));
    m_gear->setAutoRaise(true);
    // A click opens the menu directly; the gear has no action of its own.
    m_gear->setPopupMode(QToolButton::InstantPopup);
    m_gear->setFocusPolicy(Qt::StrongFocus);
    auto* menu = new QMenu(m_gear);
    menu->setObjectName(QStringLiteral("jobManagerGearMenu"));
    // Menus hide the tooltips of their actions by default, and the reason for a disabled entry is
    // shown as one.
    menu->setToolTipsVisible(true);
    m_exportAction = menu->addAction(onSurfaceIcon(QStringLiteral(":/icons/job_manager/upload.svg")), texts.export_());
    m_exportAction->setObjectName(QStringLiteral("exportAction"));
    m_exportAction->setData(QStringLiteral("export"));
    m_importAction = menu->addAction(onSurfaceIcon(QStringLiteral(":/icons/job_manager/download.svg")), texts.import_());
    m_importAction->setObjectName(QStringLiteral("importAction"));
    m_importAction->setData(QStringLiteral("import"));
    connect(m_exportAction, &QAction::triggered, this, &JobManager::exportJobs);
    connect(m_importAction, &QAction::triggered, this, &JobManager::importJobs);
    // The file goes through this computer's temporary folder, which only a local rclone reaches.
    connect(menu, &QMenu::aboutToShow, this, [this] {
        // Asked at each opening of the menu rather than once while building, so the entries follow
        // a change of the rclone host.
        const bool local = FileOperation::rcloneHostIsThisMachine();
        // The empty text on a local host also clears a reason left by an earlier opening.
        const QString reason = local ? QString() : AppLocalizations::of().jobExportImportNeedThisMachine();
        for (QAction* action : {m_exportAction, m_importAction}) {
            action->setEnabled(local);
            action->setToolTip(reason);
            action->setStatusTip(reason);
        }
    });
    // setMenu does not take ownership; the menu is freed with the gear because it was created as
    // its child.
    m_gear->setMenu(menu);
    layout->addWidget(m_gear);

    auto* close = new QToolButton;
    close->setObjectName(QStringLiteral("jobManagerClose"));
    close->setIcon(onSurfaceIcon(QStringLiteral(":/icons/window/close.svg")));
    close->setAutoRaise(true);
    close->setToolTip(texts.close());
    close->setFocusPolicy(Qt::StrongFocus);
    connect(close, &QToolButton::clicked, this, &JobManager::reject);
    layout->addWidget(close);
    return row;
}

QWidget* JobManager::buildBody()
{
    // The stack's pages are the progress bar at index 0 and the table at index 1, by the order in
    // which they are added.
    m_bodyStack = new QStackedWidget;
    m_bodyStack->setObjectName(QStringLiteral("jobManagerBody"));
    auto* progressPage = new QWidget;
    auto* progressLayout = new QVBoxLayout(progressPage);
    auto* progress = new QProgressBar;
    progress->setObjectName(QStringLiteral("jobManagerProgress"));
    // Equal limits make the bar a busy indicator, as the length of a read is not known.
    progress->setRange(0, 0);
    progress->setTextVisible(false);
    progress->setFixedWidth(160);
    progressLayout->addStretch(1);
    progressLayout->addWidget(progress, 0, Qt::AlignCenter);
    progressLayout->addStretch(1);
    m_bodyStack->addWidget(progressPage);

    // The model is given a function for finding icons instead of the context. The function
    // captures this window, which is also the model's parent, so it is not outlived by the model.
    m_model = new JobListModel(
        [this](const QString& remote) {
            // A name that matches no remote falls back to the icon for local files.
            if (const auto item = m_context.core().remotes().getRemoteItem(remote))
                return item->getIconPath();
            return RemoteItem::getLocalIconPath();
        },
        this);
    m_table = new QTableView;
    m_table->setObjectName(QStringLiteral("jobTable"));
    m_table->setModel(m_model);
    m_delegate = new JobListDelegate(*m_model, m_table);
    // The view does not own its delegate; the table as the delegate's parent does.
    m_table->setItemDelegate(m_delegate);
    m_table->setShowGrid(false);
    // Qt's own selection is off because the selected job is kept by id in m_selectedJobId, which
    // does not depend on row numbers that change with sorting and unfolding.
    m_table->setSelectionMode(QAbstractItemView::NoSelection);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setFocusPolicy(Qt::StrongFocus);
    m_table->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_table->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_table->setFrameShape(QFrame::NoFrame);
    // Lets mouse moves reach the view without a button held down.
    m_table->setMouseTracking(true);
    m_table->viewport()->setCursor(Qt::PointingHandCursor);
    m_table->verticalHeader()->hide();
    m_table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_table->verticalHeader()->setDefaultSectionSize(JobListDelegate::kRowHeight);
    QHeaderView* header = m_table->horizontalHeader();
    // The user cannot drag the columns; their widths come only from the code below and from
    // eventFilter.
    header->setSectionResizeMode(QHeaderView::Fixed);
    header->setHighlightSections(false);
    header->setSectionsClickable(true);
    // The list starts with no sort column, so the arrow stays hidden until the first click on a
    // sortable header.
    header->setSortIndicatorShown(false);
    // The columns' own widths, wider where a header's text needs more (a sort arrow included);
    // fitted to the table's width whenever it changes (eventFilter).
    const QFontMetrics headerMetrics(header->font());
    for (int column = 0; column < JobListModel::columnCount_; ++column) {
        const QString text = m_model->headerData(column, Qt::Horizontal).toString();
        // The 12 px are added to the text's own width. A text of 80 px needs 92, and its column
        // becomes at least 92 + 16 = 108 wide. A column without a heading counts as 0, so its own
        // width decides unless that is below 16.
        const int heading = text.isEmpty() ? 0 : headerMetrics.horizontalAdvance(text) + 12;
        m_headingWidths.append(heading);
        m_ownColumnWidths.append(std::max(JobListModel::columnWidth(column), heading + 16));
        m_table->setColumnWidth(column, m_ownColumnWidths.last());
    }
    // Watches the viewport and not the table, because the viewport's width already leaves out a
    // vertical scroll bar.
    m_table->viewport()->installEventFilter(this);
    connect(header, &QHeaderView::sectionClicked, this, [this, header](int section) {
        const jobmanagerlist::SortColumn column = sortColumnOf(section);
        // A click on an unsortable column leaves the current order and its arrow alone.
        if (column == jobmanagerlist::SortColumn::none)
            return;
        // The same column again flips the direction, and a new column starts ascending: job name,
        // job name, created gives ascending, descending, ascending. The comparison needs the old
        // m_sortColumn, so that is assigned afterwards.
        m_sortDescending = m_sortColumn == column ? !m_sortDescending : false;
        m_sortColumn = column;
        header->setSortIndicatorShown(true);
        // Only draws the arrow, as the view's own sorting is not enabled; rebuildRows applies the
        // order to the rows.
        header->setSortIndicator(section, m_sortDescending ? Qt::DescendingOrder : Qt::AscendingOrder);
        rebuildRows();
    });
    // Queued: an action that replaces the rows runs after the view has finished the click.
    connect(m_delegate, &JobListDelegate::rowTapped, this, &JobManager::handleRowTap, Qt::QueuedConnection);
    connect(m_delegate, &JobListDelegate::expandClicked, this, &JobManager::toggleExpand, Qt::QueuedConnection);
    connect(m_delegate, &JobListDelegate::historyClicked, this, &JobManager::showHistory, Qt::QueuedConnection);
    connect(m_delegate, &JobListDelegate::scheduleClicked, this, &JobManager::showScheduleDialog,
            Qt::QueuedConnection);
    m_bodyStack->addWidget(m_table);

    auto* container = new CustomContainerInDlg(m_bodyStack);
    container->setObjectName(QStringLiteral("jobManagerContainer"));
    // Calculated from the parent's screen, as in the constructor, so the minimum fits the height
    // asked for there.
    container->setMinimumHeight(bodyHeightFor(parentWidget()));
    return container;
}

bool JobManager::eventFilter(QObject* watched, QEvent* event)
{
    // The test of m_table comes first because the pointer is null until buildBody has created the
    // table.
    if (m_table && watched == m_table->viewport() && event->type() == QEvent::Resize) {
        // Starts from the stored widths, not the current ones, so the result depends on the
        // viewport's width alone and repeated resizing does not add up.
        const QList<int> widths =
            JobListModel::fittedColumnWidths(m_ownColumnWidths, m_headingWidths, m_table->viewport()->width());
        for (int column = 0; column < widths.size(); ++column)
            m_table->setColumnWidth(column, widths.at(column));
    }
    // The resize is only observed; the base class still sees the event and decides whether it is
    // consumed.
    return DraggableDialog::eventFilter(watched, event);
}

QWidget* JobManager::buildActions()
{
    const AppLocalizations& texts = AppLocalizations::of();
    // The buttons spread across the window's width; a window too narrow for all of them on
    // one line carries the rest to a second line, every button whole.
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("jobManagerActionRow"));
    auto* layout = new FlowLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    // Creates one button and hands it back, so that the callers can keep those whose state
    // changes. The order of the calls is the order in the row.
    const auto add = [layout](const QString& label, const QString& name, std::function<void()> action) {
        auto* button = new CustomFilledButton(label, std::move(action));
        button->setObjectName(name);
        layout->addWidget(button);
        return button;
    };
    // The one button not kept in a member: adding needs no selected job.
    add(texts.addJob(), QStringLiteral("addJobButton"), [this] { addJob(); });
    m_editButton = add(texts.editJob(), QStringLiteral("editJobButton"), [this] { editJob(); });
    m_duplicateButton = add(texts.duplicate(), QStringLiteral("duplicateButton"), [this] { duplicateJob(); });
    m_deleteButton = add(texts.delete_(), QStringLiteral("deleteButton"), [this] { deleteJob(); });
    // A single button serves both directions, so this label is only the one it starts with.
    m_schedulingButton =
        add(texts.turnSchedulingOn(), QStringLiteral("schedulingButton"), [this] { toggleScheduling(); });
    // Dry run and Run, after a divider where they share a line with the others.
    auto* divider = new QFrame;
    divider->setFrameShape(QFrame::VLine);
    divider->setFixedSize(1, 20);
    QPalette palette = divider->palette();
    // A plain line frame is drawn in the WindowText colour, so this is what turns the divider
    // gray.
    palette.setColor(QPalette::WindowText, Qt::gray);
    divider->setPalette(palette);
    layout->addSeparator(divider);
    m_dryRunButton = add(texts.dryRun(), QStringLiteral("dryRunButton"), [this] { dryRun(); });
    m_runButton = add(texts.run(), QStringLiteral("runButton"), [this] { run(); });
    return row;
}
