/*
 * Shows the job rows of the core context in a table, or a label while there are none. Changes of
 * the rows, the job status or the filter all lead to the same refresh, which filters the rows and
 * hands them to the model. A theme change replaces the table and its delegate, while the model
 * stays. Clicks in cells come back from the delegate with a job id or a row number. Cancelling
 * goes through a dialog to a coroutine that marks the job group, asks rclone to stop the job and
 * takes the mark back when that fails.
 */
#include "info/infoviewtransferstabview.h"

#include "info/jobtransfermodel.h"
#include "info/transfercelldelegate.h"
#include "info/transfererrorsheet.h"

#include "rclone/api.h"
#include "shell/appcontext.h"
#include "util/detachedtask.h"
#include "jobs/jobgroupinfo.h"
#include "jobs/jobgroupmanager.h"
#include "jobs/corestatsnotifier.h"
#include "jobs/coretransferrednotifier.h"
#include "jobs/jobstatusnotifier.h"
#include "jobs/jobtransfernotifier.h"
#include "context/corecontext.h"
#include "l10n/applocalizations.h"
#include "kit/apptheme.h"
#include "util/applog.h"
#include "kit/retranslate.h"
#include "kit/customdialog.h"
#include "kit/customfilledbutton.h"

#include <QHeaderView>
#include <QLabel>
#include <QPointer>
#include <QScrollBar>
#include <QStackedLayout>
#include <QTableView>

#include <memory>

InfoViewTransfersTabView::InfoViewTransfersTabView(AppContext& context, std::function<OpenRemotes()> openRemotes,
                                                   QWidget* parent)
    : QWidget(parent), m_context(context), m_openRemotes(std::move(openRemotes))
{
    setObjectName(QStringLiteral("infoViewTransfersTabView"));
    m_stack = new QStackedLayout(this);
    m_stack->setContentsMargins(0, 0, 0, 0);
    m_empty = new QLabel;
    m_empty->setObjectName(QStringLiteral("transfersEmpty"));
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setAutoFillBackground(true);
    m_stack->addWidget(m_empty);

    CoreContext& core = m_context.core();
    // Made before rebuildTable, which gives the model to the table, dereferences it for the
    // delegate and ends in a refresh that sets its rows.
    m_model = new JobTransferModel(core.coreTransferred().rowContext(), core.jobGroups(), this);
    rebuildTable();

    connect(&core.jobTransfers(), &StateNotifierBase::changed, this, &InfoViewTransfersTabView::refresh);
    connect(&core.jobStatus(), &StateNotifierBase::changed, this, &InfoViewTransfersTabView::refresh);
    connect(&core.transfersFilter(), &StateNotifierBase::changed, this, &InfoViewTransfersTabView::refresh);
    // A new colour scheme or language: the table is made anew and the rows put in again.
    connect(&m_context.theme(), &ThemeNotifier::themeChanged, this, &InfoViewTransfersTabView::rebuildTable);
    // The header texts are looked up whenever the view asks for them, so a language change only
    // has to announce that the sections are out of date.
    retranslate::bind(m_context.core().localization(), this, [this] {
        m_empty->setText(AppLocalizations::of().noJobs());
        if (m_model)
            Q_EMIT m_model->headerDataChanged(Qt::Horizontal, 0, JobTransferModel::ColumnCount - 1);
    });
    refresh();
}

void InfoViewTransfersTabView::rebuildTable()
{
    const AppTheme& theme = AppTheme::current();
    m_empty->setStyleSheet(QStringLiteral("QLabel { background: %1; color: %2; }")
                               .arg(theme.surface.name(), theme.onSurface.name()));
    int scroll = 0;
    if (m_table) {
        scroll = m_table->verticalScrollBar() ? m_table->verticalScrollBar()->value() : 0;
        m_stack->removeWidget(m_table);
        // Deferred to the event loop, so that an event handler of the old table that is still
        // running can return first.
        m_table->deleteLater();
    }
    m_table = new QTableView;
    m_table->setObjectName(QStringLiteral("transfersTable"));
    m_table->setModel(m_model);
    // The delegate's callbacks test this pointer before they use the view, and do nothing to it
    // once it is gone.
    QPointer<InfoViewTransfersTabView> self(this);
    m_delegate = new TransferCellDelegate(
        *m_model,
        {.onToggleExpand =
             [&core = m_context.core(), self](int jobId) {
                 // The expanded state is switched in both notifiers, with the same job id, before
                 // the refresh below filters by it.
                 core.coreStats().toggleExpand(jobId);
                 core.coreTransferred().toggleExpand(jobId);
                 // The rows of a group whose files are all in stay the same rows: only which
                 // of them are shown changes, so the table is filtered again here.
                 if (self)
                     self->refresh();
             },
         .onCancel = [self](int jobId) { if (self) self->showTransferCancellationDialog(jobId); },
         .onStatusTap = [self](int row) { if (self) self->onStatusTap(row); }},
        m_table);
    m_table->setItemDelegate(m_delegate);
    m_table->setSelectionMode(QAbstractItemView::NoSelection);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setSortingEnabled(false);
    m_table->setWordWrap(false);
    m_table->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_table->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_table->verticalHeader()->hide();
    m_table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_table->verticalHeader()->setDefaultSectionSize(52);
    m_table->horizontalHeader()->setFixedHeight(32);
    m_table->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    m_table->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_table->horizontalHeader()->setHighlightSections(false);
    for (int column = 0; column < JobTransferModel::ColumnCount; ++column)
        m_table->setColumnWidth(column, JobTransferModel::columnWidth(column));
    m_table->setShowGrid(false);
    m_table->setMouseTracking(true);
    // Connected here and not in the constructor, because each rebuild makes a new table; the old
    // connection ends with the old table.
    connect(m_table, &QTableView::doubleClicked, this, [this](const QModelIndex& index) { onJobRowDoubleTap(index.row()); });
    m_stack->addWidget(m_table);
    if (m_table->verticalScrollBar())
        m_table->verticalScrollBar()->setValue(scroll);
    refresh();
}

void InfoViewTransfersTabView::refresh()
{
    CoreContext& core = m_context.core();
    const QList<TransferJob>& rows = core.jobTransfers().state();
    // Tests the rows before filtering: the label stands for no jobs at all. When jobs exist but
    // the filter hides them, the table is shown with no rows.
    if (rows.isEmpty()) {
        m_model->setRows({});
        m_stack->setCurrentWidget(m_empty);
        return;
    }
    m_model->setRows(transfersfilter::shownRows(rows, core.transfersFilter().state(), core.jobGroups()));
    m_stack->setCurrentWidget(m_table);
    // A status is worked out while drawing and can change, as by the cancel mark, although the row
    // compares equal and the model announces nothing. This repaint makes such a change visible.
    m_table->viewport()->update();
}

// Opens the remotes of the row's job. Rows of single files, jobs whose group is not known and a
// missing callback are passed over silently.
void InfoViewTransfersTabView::onJobRowDoubleTap(int row)
{
    if (row < 0 || row >= m_model->rowCount())
        return;
    const TransferJob& job = m_model->rowAt(row);
    if (job.isChild)
        return;
    const JobGroupInfoPtr group = m_context.core().jobGroups().getJobGroupInfoNoWait(job.jobGroupIdString());
    if (!group)
        return;
    const OpenRemotes open = m_openRemotes ? m_openRemotes() : OpenRemotes();
    if (open)
        open(group->srcRemote(), group->dstRemote());
}

void InfoViewTransfersTabView::onStatusTap(int row)
{
    // Guards the unchecked row access of statusAt and rowAt below.
    if (row < 0 || row >= m_model->rowCount())
        return;
    const TransferJobStatusInfo info = m_model->statusAt(row);
    TransferErrorSheet::showErrorSnackBar(this, info.getStatusExplain(), m_model->rowAt(row).getSrcRemotePath(),
                                          info.label());
}

// Asks before cancelling and returns at once, since the dialog is opened without waiting for it;
// the answer arrives in the button callbacks. Those reach the dialog through a shared holder,
// filled in after the dialog is built, that does not own it.
void InfoViewTransfersTabView::showTransferCancellationDialog(int jobId)
{
    const AppLocalizations& l10n = AppLocalizations::of();
    auto* content = new QLabel;
    content->setTextFormat(Qt::PlainText);
    content->setWordWrap(true);
    content->setText(l10n.cancellingJobMsg());
    content->setMinimumWidth(360);
    // The buttons close the dialog they sit in, which exists only after them.
    auto holder = std::make_shared<QPointer<CustomDialog>>();
    auto* cancel = new CustomFilledButton(l10n.cancel(), [holder] {
        if (*holder)
            (*holder)->reject();
    });
    cancel->setObjectName(QStringLiteral("cancellationDialogCancel"));
    QPointer<InfoViewTransfersTabView> self(this);
    auto* proceed = new CustomFilledButton(l10n.proceed(), [holder, self, jobId] {
        // The cancelling runs on by itself, so the dialog closes without waiting for rclone's
        // answer.
        if (self)
            runDetached(self->cancelTransfer(jobId), QStringLiteral("Cancelling job %1").arg(jobId));
        if (*holder)
            (*holder)->accept();
    });
    proceed->setObjectName(QStringLiteral("cancellationDialogProceed"));
    auto* dialog = new CustomDialog(l10n.warning(), content, {cancel, proceed}, 25, window());
    *holder = dialog;
    dialog->setObjectName(QStringLiteral("transferCancellationDialog"));
    // Once the dialog is deleted the holder's pointer reads null, which is why both buttons test
    // it first.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setModal(true);
    // A job that ends (or whose group goes) while the question is open leaves nothing to cancel.
    const QString key = QStringLiteral("job/%1").arg(jobId);
    if (const JobGroupInfoPtr group = m_context.core().jobGroups().getJobGroupInfoNoWait(key)) {
        // A weak pointer, so that the connection does not keep the group alive; an owning one
        // would hold back the destroyed signal connected below.
        const QPointer<JobGroupInfo> watched(group.get());
        // The dialog is the context object, so both connections end with it.
        connect(group.get(), &JobGroupInfo::changed, dialog, [dialog, watched] {
            if (watched && watched->finished())
                dialog->reject();
        });
        connect(group.get(), &QObject::destroyed, dialog, &QDialog::reject);
    }
    dialog->open();
}

QCoro::Task<void> InfoViewTransfersTabView::cancelTransfer(int jobId)
{
    // Groups are looked up by a text key: job 7 is "job/7". With no group the stop request is
    // still sent, just without a mark.
    const JobGroupInfoPtr group = m_context.core().jobGroups().getJobGroupInfoNoWait(QStringLiteral("job/%1").arg(jobId));
    // A group that has ended keeps the state it ended with.
    if (group && group->finished()) {
        appLogDebug(QStringLiteral("Job %1 has already ended; nothing to cancel").arg(jobId));
        co_return;
    }
    // Set before the wait, so that rows drawn while the request is pending already read it.
    if (group)
        group->setCancelJob(true);
    auto request = API::cancelJob(jobId);
    // The view can be destroyed during the wait. After it, only locals are used: the group pointer
    // held here, the job id, and this guarded pointer for the refresh.
    QPointer<InfoViewTransfersTabView> self(this);
    const bool stopped = co_await std::move(request);
    if (!stopped && group) {
        group->setCancelJob(false);
        appLogWarning(QStringLiteral("Job %1 could not be canceled; it is not shown as canceled").arg(jobId));
    }
    // The rows read the flag as they are drawn.
    if (self)
        self->refresh();
}
