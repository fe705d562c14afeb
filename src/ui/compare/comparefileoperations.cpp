/*
 * Runs the copies and deletes started on selected compare rows and shows their progress in a
 * button bar and a status line. copySelection and deleteSelection collect the eligible rows, ask
 * the user where needed and hand one request per row to the application's transfer and delete
 * notifiers. Their change signals come back through onTransfersChanged and onDeletesChanged, which
 * write the outcomes into the rows. m_transferState leads a copy batch from start through
 * transferring to finish, and isBusy derives from it. Both build methods must have run before
 * updateView, which nothing here calls: changed and rowsUpdated announce new state to listeners.
 */
#include "compare/comparefileoperations.h"

#include "compare/comparedeleteitemnotifier.h"
#include "compare/comparedisplay.h"
#include "compare/comparefileops.h"
#include "compare/comparelistmodel.h"
#include "compare/comparerun.h"
#include "compare/comparewidgets.h"
#include "compare/filtersettingsdialog.h"
#include "kit/apptheme.h"
#include "kit/customcontainericonbutton.h"
#include "kit/customdialog.h"
#include "kit/customfilledbutton.h"
#include "kit/customiconbutton.h"
#include "kit/dlgutil.h"
#include "kit/viewhandle.h"
#include "l10n/applocalizations.h"
#include "settings/settingscontroller.h"
#include "shell/appcontext.h"
#include "telemetry/usagedatacollector.h"
#include "util/detachedtask.h"
#include "util/filesizeformatter.h"

#include <QCheckBox>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

using comparewidgets::compareIcon;
using comparewidgets::imageButton;
using comparewidgets::plainLabel;
using comparewidgets::rowLayout;

namespace {

const QString kCloseText = QStringLiteral(
    "You will lose the information in the current window, and the Job will be stopped. Do you want to continue?");

} // namespace

// The window is the QObject parent, so this object is destroyed with it. That can happen while one
// of the coroutines below is suspended, which is why they test a QPointer to this after waiting.
// The references are kept, not copied, and must outlive the object.
CompareFileOperations::CompareFileOperations(AppContext& app, CompareRun& run, CompareDisplay& display,
                                             CompareListModel& model, QDialog& window)
    : QObject(&window),
      m_app(app),
      m_run(run),
      m_display(display),
      m_model(model),
      m_window(window),
      m_filterIcon(compareIcon(QStringLiteral("compare_filter"))),
      m_filterDisabledIcon(compareIcon(QStringLiteral("compare_filter_disable"))),
      m_preparingCopyTimer(new QTimer(this))
{
    connect(&app.core().compareTransfers(), &TransferItemsNotifier::changed, this,
            &CompareFileOperations::onTransfersChanged);
    connect(&app.core().compareDeletes(), &CompareDeleteItemNotifier::changed, this,
            &CompareFileOperations::onDeletesChanged);

    // The "Preparing copy" dots.
    m_preparingCopyTimer->setInterval(1000);
    // The timer ticks for the object's whole life but acts only in the start state. The count runs
    // 0, 1, 2, 3 and back to 0, and stays put once the batch has moved on to transferring.
    connect(m_preparingCopyTimer, &QTimer::timeout, this, [this] {
        if (m_transferState != TransferState::start)
            return;
        m_dotCount = (m_dotCount + 1) % 4;
        m_transferText = comparefileops::progressText(m_app.core().compareTransfers().state(), m_dotCount);
        Q_EMIT changed();
    });
    m_preparingCopyTimer->start();
}

// --- Building ------------------------------------------------------------------------------

QWidget* CompareFileOperations::buildFileOperation()
{
    auto* box = new QWidget;
    auto* layout = new QHBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(5);
    // Takes the address of the member rather than its value, because the callback is made before
    // the button it belongs to has been assigned. The pointer is read only when the mouse enters
    // or leaves.
    const auto hover = [this](FileOperationType operation, CustomContainerIconButton** button) {
        return [this, operation, button](bool entered) {
            // A disabled button reports neither entering nor leaving. One that is disabled while
            // pointed at therefore never takes its operation back, so copySelection and
            // resetTransferringData set the type to none themselves.
            if (*button && (*button)->isDisabled())
                return;
            m_fileOperationType = entered ? operation : FileOperationType::none;
            Q_EMIT changed();
        };
    };
    const QIcon deleteIcon(QStringLiteral(":/icons/info_view/delete.svg"));
    m_deleteLeft = new CustomIconButton(
        false, [this] { runDetached(deleteSelection(true), QStringLiteral("Deleting compared files")); }, deleteIcon,
        hover(FileOperationType::deleteLeftSide, &m_deleteLeft));
    m_deleteLeft->setObjectName(QStringLiteral("deleteLeftSide"));
    layout->addWidget(m_deleteLeft);
    m_copyRight = new CustomContainerIconButton(
        false,
        [this] { runDetached(copySelection(FileOperationType::copyToRight), QStringLiteral("Copying compared files")); },
        AppLocalizations::of().copy(), compareIcon(QStringLiteral("arrow_right")),
        hover(FileOperationType::copyToRight, &m_copyRight), false);
    m_copyRight->setObjectName(QStringLiteral("copyToRight"));
    layout->addWidget(m_copyRight);
    m_filterButton = imageButton(QStringLiteral("filterButton"), m_filterIcon, 25, 30);
    connect(m_filterButton, &QToolButton::clicked, this, [this] {
        // Asked again at the click, since the button's enabled state is only as recent as the last
        // updateView.
        if (isBusy())
            return;
        FilterSettingsDialog::showDialog(&m_window, m_app.core().compareFilters(), m_app.core().usage());
    });
    layout->addWidget(m_filterButton);
    m_copyLeft = new CustomContainerIconButton(
        false,
        [this] { runDetached(copySelection(FileOperationType::copyToLeft), QStringLiteral("Copying compared files")); },
        AppLocalizations::of().copy(), compareIcon(QStringLiteral("arrow_left")),
        hover(FileOperationType::copyToLeft, &m_copyLeft), true);
    m_copyLeft->setObjectName(QStringLiteral("copyToLeft"));
    layout->addWidget(m_copyLeft);
    m_deleteRight = new CustomIconButton(
        false, [this] { runDetached(deleteSelection(false), QStringLiteral("Deleting compared files")); }, deleteIcon,
        hover(FileOperationType::deleteRightSide, &m_deleteRight));
    m_deleteRight->setObjectName(QStringLiteral("deleteRightSide"));
    layout->addWidget(m_deleteRight);
    return box;
}

QWidget* CompareFileOperations::buildStatusInfoView()
{
    // The order in which pages are added matters: updateStatusLine selects them by number, 0 for
    // the folder and file totals and 1 for a copy batch.
    m_statusStack = new QStackedWidget;
    m_statusStack->setObjectName(QStringLiteral("statusLine"));
    m_statusStack->setFixedHeight(30);

    auto* info = new QWidget;
    auto* infoLayout = rowLayout(info);
    m_leftTotals = plainLabel();
    m_leftTotals->setObjectName(QStringLiteral("leftTotals"));
    m_statusLabel = plainLabel();
    m_statusLabel->setObjectName(QStringLiteral("statusText"));
    QFont bold = m_statusLabel->font();
    bold.setBold(true);
    m_statusLabel->setFont(bold);
    m_statusLabel->setAlignment(Qt::AlignCenter);
    m_rightTotals = plainLabel();
    m_rightTotals->setObjectName(QStringLiteral("rightTotals"));
    m_rightTotals->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    infoLayout->addWidget(m_leftTotals, 1);
    infoLayout->addWidget(m_statusLabel, 1);
    infoLayout->addWidget(m_rightTotals, 1);
    m_statusStack->addWidget(info);

    auto* transfer = new QWidget;
    auto* transferLayout = rowLayout(transfer);
    m_speedLabel = plainLabel();
    m_speedLabel->setObjectName(QStringLiteral("speedText"));
    m_transferStatusLabel = plainLabel();
    m_transferStatusLabel->setObjectName(QStringLiteral("transferStatusText"));
    m_transferStatusLabel->setFont(bold);
    m_transferStatusLabel->setAlignment(Qt::AlignCenter);
    m_transferTextLabel = plainLabel();
    m_transferTextLabel->setObjectName(QStringLiteral("transferText"));
    m_transferProgress = new QProgressBar;
    // The bar counts thousandths, matching the factor of 1000 in updateStatusLine.
    m_transferProgress->setRange(0, 1000);
    m_transferProgress->setTextVisible(false);
    m_transferProgress->setFixedWidth(100);
    m_cancelButton = new CustomContainerIconButton(
        false, [this] { showCancellationDialog(); }, AppLocalizations::of().cancel(),
        QIcon(QStringLiteral(":/icons/info_view/cancel.svg")), {}, false);
    m_cancelButton->setObjectName(QStringLiteral("cancelTransfer"));
    // The two sides have equal stretch and the status text has none, so the text takes the width
    // it needs and the sides share the rest.
    transferLayout->addWidget(m_speedLabel, 1);
    transferLayout->addWidget(m_transferStatusLabel);
    auto* right = new QWidget;
    auto* rightLayout = new QHBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    rightLayout->setSpacing(10);
    rightLayout->addStretch(1);
    rightLayout->addWidget(m_transferTextLabel);
    rightLayout->addWidget(m_transferProgress);
    rightLayout->addWidget(m_cancelButton);
    transferLayout->addWidget(right, 1);
    m_statusStack->addWidget(transfer);
    return m_statusStack;
}

void CompareFileOperations::applyTexts()
{
    // Only texts that stay on their widgets are set here. The words of the status line are looked
    // up again on each updateStatusLine call.
    const AppLocalizations& texts = AppLocalizations::of();
    m_copyRight->setLabel(texts.copy());
    m_copyLeft->setLabel(texts.copy());
    m_filterButton->setToolTip(texts.filter());
}

// --- State to view ---------------------------------------------------------------------------

bool CompareFileOperations::isBusy() const
{
    // finish does not count as busy: the outcome of a batch stays on display while new operations
    // are already allowed.
    return m_transferState == TransferState::start || m_transferState == TransferState::transferring;
}

bool CompareFileOperations::canOperate() const
{
    return !m_display.selectedIndices().isEmpty() && !isBusy() && !m_run.isComparing();
}

void CompareFileOperations::updateView()
{
    // The buttons are used without a null check, so buildFileOperation and buildStatusInfoView
    // have to come first. The view is derived anew from the current state on each call, so calling
    // it more often than needed does no harm.
    const bool comparing = m_run.isComparing();
    const bool busy = isBusy();
    const bool operable = canOperate();
    m_deleteLeft->setButtonDisabled(comparing || busy || !operable);
    m_deleteRight->setButtonDisabled(comparing || busy || !operable);
    m_copyRight->setButtonDisabled(comparing || !operable);
    m_copyLeft->setButtonDisabled(comparing || !operable);
    m_filterButton->setIcon(busy ? m_filterDisabledIcon : m_filterIcon);
    m_filterButton->setEnabled(!busy);
    updateStatusLine();
}

void CompareFileOperations::updateStatusLine()
{
    const AppLocalizations& texts = AppLocalizations::of();
    // The transfer page also stays up in the finish state, so the result can be read until the
    // state returns to none through prepareReload or dismissFinishedCopy.
    if (m_transferState != TransferState::none) {
        m_speedLabel->setText(texts.speed() + QStringLiteral(": ") + comparefileops::displaySpeed(m_transferSpeed)
                              + QStringLiteral(", ") + texts.timeLeft() + QStringLiteral(": ")
                              + comparefileops::getRemainingTime(m_transferTotalSize, m_transferReceivedSize,
                                                                 m_transferSpeed));
        m_transferStatusLabel->setText(m_statusText);
        m_transferTextLabel->setText(m_transferText);
        // Clamped first, so a fraction outside 0 to 1 cannot leave the bar's range; 0.4567 becomes
        // 457.
        m_transferProgress->setValue(int(std::lround(std::clamp(m_transferProgressValue, 0.0, 1.0) * 1000)));
        m_cancelButton->setVisible(isBusy());
        m_cancelButton->setButtonDisabled(m_run.isComparing());
        m_statusStack->setCurrentIndex(1);
        return;
    }
    // Without a batch the text follows the button being pointed at and is worked out on each call.
    // During a batch the same member belongs to checkTransfer, which is why this comes after the
    // return above.
    m_statusText = comparefileops::pointedStatusText(m_fileOperationType, m_display);
    const auto totals = [&texts](int folders, int files, qint64 size) -> QString {
        return QStringLiteral("%1 ").arg(folders) + texts.folder() + QStringLiteral(", %1 ").arg(files) + texts.files()
            + QStringLiteral(", ") + FileSizeFormatter::readableFileSize(double(size));
    };
    m_leftTotals->setText(totals(m_run.leftFolderCount(), m_run.leftFileCount(), m_run.leftTotalSize()));
    m_rightTotals->setText(totals(m_run.rightFolderCount(), m_run.rightFileCount(), m_run.rightTotalSize()));
    m_statusLabel->setText(m_statusText);
    m_statusStack->setCurrentIndex(0);
}

void CompareFileOperations::prepareReload()
{
    // Only the state and the reload mark are reset; the transfer items and m_copyRows stay. From
    // here on onTransfersChanged no longer evaluates changes, because isBusy is false.
    m_transferState = TransferState::none;
    m_needsReload = false;
}

void CompareFileOperations::dismissFinishedCopy()
{
    TransferItemsNotifier& transfers = m_app.core().compareTransfers();
    // A finished batch is dropped together with its figures, which brings the status line back to
    // the totals.
    if (m_transferState == TransferState::finish) {
        transfers.clearTransferItems();
        m_copyRows.clear();
        m_transferState = TransferState::none;
        resetTransferringData();
    }
    // Items can also remain without the finish state, for example after prepareReload has set the
    // state to none; those are cleared here.
    if (!transfers.state().items.isEmpty()) {
        transfers.clearTransferItems();
        m_copyRows.clear();
    }
}

bool CompareFileOperations::mayClose()
{
    // The first attempt to close during a batch is refused and turned into a question. When the
    // user agrees, askCancellation sets m_closeConfirmed and closes the window again, and that
    // attempt passes although the batch may still count as busy.
    if (isBusy() && !m_closeConfirmed) {
        showCloseDialog();
        return false;
    }
    return true;
}

// --- Copies ----------------------------------------------------------------------------------

QCoro::Task<void> CompareFileOperations::copySelection(FileOperationType operation)
{
    if (!canOperate())
        co_return;
    // The question further down suspends this coroutine, and the window may be destroyed
    // meanwhile. After the wait self is tested before any member is touched.
    QPointer<CompareFileOperations> self(this);
    const bool toRight = operation == FileOperationType::copyToRight;
    const AppLocalizations& texts = AppLocalizations::of();
    runDetached(m_app.core().usage().logEvent(toRight ? QStringLiteral("click_copy_to_right")
                                                      : QStringLiteral("click_copy_to_left")),
                QStringLiteral("Recording a usage event"));
    // The rows and their positions as they are now, whatever the question below lets happen.
    const quint64 result = m_run.resultSerial();
    // Keeps the rows themselves next to their positions, so a change of selection during the
    // question does not alter what is copied. The result serial taken above tells later whether
    // the positions still belong to the same result.
    QList<QPair<int, CompareItemPtr>> rows;
    qint64 differing = 0;
    for (int position : m_display.selectedIndices()) {
        const CompareItemPtr row = m_display.at(position);
        if (!row || !comparefileops::isEligible(operation, *row))
            continue;
        rows.append({position, row});
        if (row->type == FileComparisonType::notEqual)
            ++differing;
    }
    // Asked only when at least one row holds differing files that the copy would overwrite. With
    // none, the code runs on without suspending, so the canOperate check at the top still holds.
    if (differing > 0) {
        auto asking = showChoiceDialog(texts.warning(), texts.compareOverwriteDifferentFiles(differing),
                                       {ButtonAction{texts.cancel(), [] { closeTopDialog(false); }},
                                        ButtonAction{texts.continueMsg(), [] { closeTopDialog(true); }, true}});
        const bool go = co_await std::move(asking);
        if (!self)
            co_return;
        // While the question was open another batch or comparison may have begun, or a new result
        // may have replaced the one the rows came from. A changed serial means the stored
        // positions may stand for other rows, so the copy is given up.
        if (!go || isBusy() || m_run.isComparing() || m_run.resultSerial() != result) {
            m_fileOperationType = FileOperationType::none;
            Q_EMIT changed();
            co_return;
        }
    }
    TransferItemsNotifier& transfers = m_app.core().compareTransfers();
    // The notifier and m_copyRows describe one batch together and are emptied together. Otherwise
    // a position left over from an earlier batch could lead an outcome to the wrong row.
    transfers.clearTransferItems();
    m_copyRows.clear();
    // The places the rows were compared in, whatever the path bar shows now.
    const QString sourceRemote = m_run.comparedRemoteName(toRight);
    const QString targetRemote = m_run.comparedRemoteName(!toRight);
    const QString sourceRoot = m_run.comparedPath(toRight);
    const QString targetRoot = m_run.comparedPath(!toRight);
    for (const auto& [position, row] : std::as_const(rows)) {
        // The source side is dereferenced unchecked, so it must be set in each row that reaches
        // this loop; isEligible is the filter that rows pass on the way here.
        const CompactFileItem& entry = toRight ? *row->left : *row->right;
        const FileItem source = comparefileops::makeFileItemFromCompactItem(entry, sourceRemote);
        FileItem destination;
        // The destination describes a file still to be written: it takes the source's name, size
        // and times, but has no id and gets the folder and remote of the other side.
        destination.setId(QString());
        destination.isDir = source.isDir;
        destination.mimeType = source.mimeType;
        destination.modTime = source.modTime;
        destination.name = source.name;
        destination.size = source.size;
        destination.setPath(comparefileops::destinationFolderPath(source.path(), sourceRoot, targetRoot));
        destination.setRemote(targetRemote);
        auto pair = std::make_shared<CompareTransferItem>();
        // Left and right mean the sides of the window, not source and target: for a copy to the
        // left the source is the right item.
        pair->leftItem = toRight ? source : destination;
        pair->rightItem = toRight ? destination : source;
        pair->comparisonType = toRight ? FileComparisonType::copyToRight : FileComparisonType::copyToLeft;
        TransferItem item;
        item.item = std::move(pair);
        // The position is the key under which checkTransfer finds the row again, so it has to
        // equal the key used for m_copyRows below.
        item.index = position;
        item.size = entry.Size;
        item.operationType = operation;
        m_copyRows.insert(position, row);
        // Started without being awaited, so one copy does not hold up handing over the next. The
        // item is moved away here and must not be read afterwards.
        runDetached(transfers.addTransferItem(viewHandle(&m_window), std::move(item)), QStringLiteral("Copying a compared file"));
    }
    if (!transfers.state().items.isEmpty()) {
        // The state turns busy only now, so changes reported while the loop was adding items were
        // not evaluated. The direct call to checkTransfer makes up for them.
        m_transferState = TransferState::start;
        m_dotCount = 0;
        checkTransfer(transfers.state());
    }
    m_fileOperationType = FileOperationType::none;
    Q_EMIT changed();
}

void CompareFileOperations::onTransfersChanged()
{
    // Outside a batch the figures are left alone, so clearing the items of a finished batch does
    // not overwrite its texts. Listeners are told in either case.
    if (isBusy())
        checkTransfer(m_app.core().compareTransfers().state());
    Q_EMIT changed();
}

void CompareFileOperations::checkTransfer(const TransferItemsInfo& info)
{
    m_transferSpeed = info.totalSpeed;
    m_transferTotalSize = info.totalSize;
    m_transferReceivedSize = info.totalReceivedSize;
    m_transferProgressValue = comparefileops::getProgress(info.totalReceivedSize, info.totalSize);
    const bool done = info.isFinished();
    // The selection served its purpose once the batch is done; clearing it also makes canOperate
    // false until rows are selected again.
    if (done)
        m_display.clearSelection();
    m_statusText = comparefileops::batchStatusText(info, m_isTransferCancelled);
    bool rowsChanged = false;
    for (const TransferItemPtr& item : info.items) {
        // The whole list is walked at every change, so an item that completed earlier is applied
        // to its row again each time. applyCopyOutcome therefore has to bear being repeated with
        // the same item.
        if (!item->isCompleted)
            continue;
        // An unknown index yields an empty weak pointer, and a row that no longer exists cannot be
        // locked. Both give null here and are skipped.
        const CompareItemPtr row = m_copyRows.value(item->index).lock();
        if (!row)
            continue;
        comparefileops::applyCopyOutcome(*row, *item, m_isTransferCancelled);
        m_needsReload = true;
        rowsChanged = true;
    }
    if (rowsChanged) {
        m_model.refreshRows();
        Q_EMIT rowsUpdated();
    }
    m_transferText = comparefileops::progressText(info, m_dotCount);
    // The first received byte ends the preparing phase. Being done counts as well, since a batch
    // without a single byte, such as one of empty files or failed copies, would otherwise remain
    // in start.
    if (info.totalReceivedSize > 0 || done) {
        m_transferState = TransferState::transferring;
        if (done) {
            // finish is set from the event loop, so the batch counts as busy until the current
            // change has been handled. The state is tested again because prepareReload may have
            // reset it by then, and because several changes may each have queued this step: the
            // first one sets finish and the others return.
            QTimer::singleShot(0, this, [this] {
                if (m_transferState != TransferState::transferring)
                    return;
                m_transferState = TransferState::finish;
                Q_EMIT changed();
            });
        }
    }
}

void CompareFileOperations::resetTransferringData()
{
    // Forgets the figures, texts and cancel mark of a batch. m_transferState and m_copyRows are
    // not touched here; dismissFinishedCopy resets those itself.
    m_isTransferCancelled = false;
    m_fileOperationType = FileOperationType::none;
    m_statusText.clear();
    m_transferText.clear();
    m_transferProgressValue = 0;
    m_transferSpeed = 0;
    m_transferTotalSize = 0;
    m_transferReceivedSize = 0;
}

void CompareFileOperations::showCancellationDialog()
{
    runDetached(askCancellation(false), QStringLiteral("Asking to cancel the compare copies"));
}

void CompareFileOperations::showCloseDialog()
{
    runDetached(askCancellation(true), QStringLiteral("Asking to close the comparison"));
}

QCoro::Task<void> CompareFileOperations::askCancellation(bool thenClose)
{
    QPointer<CompareFileOperations> self(this);
    const AppLocalizations& texts = AppLocalizations::of();
    auto asking = showChoiceDialog(texts.warning(), thenClose ? kCloseText : texts.compareTransferCancel(),
                                   {ButtonAction{texts.cancel(), [] { closeTopDialog(false); }},
                                    ButtonAction{texts.proceed(), [] { closeTopDialog(true); }}});
    const bool proceed = co_await std::move(asking);
    // self comes first: if the window went away during the question, no member may be read. A
    // refusal leaves the batch running as it was.
    if (!self || !proceed)
        co_return;
    runDetached(m_app.core().compareTransfers().cancelTransferring(), QStringLiteral("Cancelling the compare copies"));
    // From now on checkTransfer passes this mark on when it words the status and applies outcomes
    // to rows, so the rest of the batch is treated as cancelled.
    m_isTransferCancelled = true;
    if (thenClose) {
        // Must be set before close, or mayClose would ask the same question again. After close the
        // coroutine ends at once without touching a member, since the window may take this object
        // with it.
        m_closeConfirmed = true;
        m_window.close();
        co_return;
    }
    Q_EMIT changed();
}

// --- Deletes ---------------------------------------------------------------------------------

QCoro::Task<bool> CompareFileOperations::showDeleteWarningDialog(QWidget* context, AppContext& app, QString title,
                                                                QString message)
{
    // Works from its arguments alone and uses no member. Title and message are taken by value
    // because the coroutine outlives the caller's expression; the settings must stay alive for as
    // long as the dialog is open.
    SettingsController& settings = app.core().settings();
    // With the confirmation switched off the answer is yes and no dialog appears.
    if (!settings.state().confirmDeleteFilesCompare)
        co_return true;
    const AppLocalizations& texts = AppLocalizations::of();
    auto* content = new QWidget;
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* text = plainLabel(message);
    text->setObjectName(QStringLiteral("dialogMessage"));
    layout->addWidget(text);
    auto* again = new QCheckBox(texts.dontShowMsgAgain());
    again->setObjectName(QStringLiteral("dontShowAgain"));
    again->setChecked(!settings.state().confirmDeleteFilesCompare);
    // The setting changes the moment the box is toggled, whatever button is pressed later: ticking
    // it and then cancelling still switches the question off for the next delete. Using the
    // content as context ends the connection together with the dialog.
    QObject::connect(again, &QCheckBox::toggled, content,
                     [&settings](bool ticked) { settings.updateConfirmDeleteFilesCompare(!ticked); });
    layout->addWidget(again);
    auto* dialog = new CustomDialog(title, content, {}, 25, context ? context->window() : nullptr);
    dialog->setObjectName(QStringLiteral("deleteWarning"));
    auto* cancel = new CustomFilledButton(texts.cancel(), [dialog] { dialog->reject(); });
    cancel->setObjectName(QStringLiteral("cancelButton"));
    auto* proceed = new CustomFilledButton(texts.continueMsg(), [dialog] { dialog->accept(); });
    proceed->setObjectName(QStringLiteral("continueButton"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cancel);
    buttons->addWidget(proceed);
    layout->addLayout(buttons);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // The wait is set up before the dialog opens, so its end cannot be missed. open returns at
    // once, and the coroutine is suspended at the co_await below.
    auto finished = dlgutil::untilFinished(dialog);
    dialog->open();
    const int code = co_await std::move(finished);
    // The dialog deletes itself on closing, so only the result code is used here. Any code other
    // than Accepted counts as a no.
    co_return code == QDialog::Accepted;
}

QCoro::Task<void> CompareFileOperations::deleteSelection(bool isLeftSide)
{
    if (!canOperate())
        co_return;
    QPointer<CompareFileOperations> self(this);
    const AppLocalizations& texts = AppLocalizations::of();
    runDetached(m_app.core().usage().logEvent(isLeftSide ? QStringLiteral("click_delete_left_side")
                                                         : QStringLiteral("click_delete_right_side")),
                QStringLiteral("Recording a usage event"));
    const FileOperationType operation = isLeftSide ? FileOperationType::deleteLeftSide : FileOperationType::deleteRightSide;
    const quint64 result = m_run.resultSerial();
    // As with copies, rows and positions are fixed before the question, and the serial above shows
    // afterwards whether they still belong to the current result.
    QList<QPair<int, CompareItemPtr>> rows;
    for (int position : m_display.selectedIndices()) {
        const CompareItemPtr row = m_display.at(position);
        if (row && comparefileops::isEligible(operation, *row))
            rows.append({position, row});
    }
    // Nothing eligible on this side means there is nothing to ask about, so no warning appears.
    if (rows.isEmpty())
        co_return;
    auto asking = showDeleteWarningDialog(&m_window, m_app, texts.warning(),
                                          isLeftSide ? texts.deleteTheFilesOnLeftSide() : texts.deleteTheFilesOnRightSide());
    const bool go = co_await std::move(asking);
    // The rows asked about are no longer the result shown: nothing is deleted.
    if (!self || !go || m_run.isComparing() || m_run.resultSerial() != result)
        co_return;
    CompareDeleteItemNotifier& deletes = m_app.core().compareDeletes();
    // The remote the rows were compared in, whatever the path bar shows now.
    const QString remote = m_run.comparedRemoteName(isLeftSide);
    for (const auto& [position, row] : std::as_const(rows)) {
        const std::optional<CompactFileItem>& side = isLeftSide ? row->left : row->right;
        QList<FileItem> entries;
        if (side)
            entries.append(comparefileops::makeFileItemFromCompactItem(*side, remote));
        // Outcomes are matched by this key and not by position, as positions shift when rows are
        // removed. The pending entry is stored before the request starts, because its outcome may
        // be reported while the request is still being awaited.
        const quint64 key = deletes.newRequestKey();
        m_pendingDeletes.insert(key, PendingDelete{row, isLeftSide});
        auto request = deletes.addTransferItem(viewHandle(&m_window), std::move(entries), position, isLeftSide, key);
        // Unlike the copies, the requests are awaited one after another. Each wait may see the
        // window destroyed, so self is tested before the loop goes on to the next row.
        co_await std::move(request);
        if (!self)
            co_return;
    }
    m_display.clearSelection();
    Q_EMIT changed();
}

void CompareFileOperations::onDeletesChanged()
{
    // Comes before the early return below, because the loading state can change without any
    // outcome having arrived.
    checkAndShowDeleteLoadingDialog();
    CompareDeleteItemNotifier& deletes = m_app.core().compareDeletes();
    // A copy of the list, so the loop does not depend on the notifier's state staying unchanged.
    // An empty list returns early, which also ends a nested call should clearCompleted below
    // report a change.
    const QList<CompareDeleteOutcome> completed = deletes.state().completed;
    if (completed.isEmpty())
        return;
    bool removed = false;
    bool rowsChanged = false;
    for (const CompareDeleteOutcome& outcome : completed) {
        // A key that is not pending belongs to a request this object did not make, or one already
        // dealt with.
        const auto pending = m_pendingDeletes.find(outcome.key);
        if (pending == m_pendingDeletes.end())
            continue;
        const CompareItemPtr row = pending->row.lock();
        const bool isLeftSide = pending->isLeftSide;
        // Erasing makes the iterator invalid, so the row and its side were read out beforehand.
        // The entry goes whether the delete succeeded or not.
        m_pendingDeletes.erase(pending);
        // A row of an earlier run is no row of this result any more.
        if (!row || !m_run.compareItems().contains(row))
            continue;
        rowsChanged = true;
        if (!outcome.success) {
            // The side is still there: the row shows that its operation failed.
            row->error = true;
            continue;
        }
        // True means that the row is to leave the result altogether; otherwise it stays with its
        // changed side. The locked pointer keeps the row alive during its own removal.
        if (comparefileops::applyDeletedSide(*row, isLeftSide)) {
            m_run.removeItem(row.get());
            removed = true;
        }
    }
    // Every reported outcome is withdrawn, also those that were not this window's.
    deletes.clearCompleted();
    if (!rowsChanged)
        return;
    if (removed) {
        // The positions after a removed row now stand for other rows.
        m_display.clearSelection();
        m_display.rebuild();
    } else {
        // With no row removed the positions still hold, so the selection can stay and redrawing
        // the rows is enough.
        m_model.refreshRows();
    }
    Q_EMIT changed();
    Q_EMIT rowsUpdated();
}

void CompareFileOperations::checkAndShowDeleteLoadingDialog()
{
    // m_isDeleteLoadingShown records whether the dialog is wanted, m_deleteLoading the dialog
    // itself. Both opening and closing are queued to the event loop, so they run in the order in
    // which loading began and ended.
    const bool loading = m_app.core().compareDeletes().state().isLoading;
    if (loading && !m_isDeleteLoadingShown) {
        m_isDeleteLoadingShown = true;
        QTimer::singleShot(0, this, [this] {
            // If loading ended before this step ran, the mark is already false and no dialog
            // flashes up. A dialog still present is not doubled.
            if (!m_isDeleteLoadingShown || m_deleteLoading)
                return;
            auto* dialog = new QDialog(&m_window);
            dialog->setObjectName(QStringLiteral("deleteLoading"));
            // A busy indicator as the kit's own: no window manager's title bar above it.
            dialog->setWindowFlag(Qt::FramelessWindowHint);
            dialog->setAttribute(Qt::WA_DeleteOnClose);
            auto* layout = new QHBoxLayout(dialog);
            auto* spinner = new QProgressBar;
            // Equal minimum and maximum make Qt show a bar that is busy without a known length.
            spinner->setRange(0, 0);
            spinner->setTextVisible(false);
            spinner->setFixedSize(50, 50);
            layout->addWidget(spinner);
            layout->addSpacing(20);
            layout->addWidget(plainLabel(AppLocalizations::of().deletingItem() + QStringLiteral("...")));
            layout->addStretch(1);
            auto* close = new QToolButton;
            close->setObjectName(QStringLiteral("stopPolling"));
            close->setIcon(onSurfaceIcon(QStringLiteral(":/icons/window/close.svg")));
            close->setIconSize(QSize(20, 20));
            close->setFixedSize(25, 25);
            // Stops the polling and leaves the dialog open; it closes once the notifier reports
            // that loading has ended.
            connect(close, &QToolButton::clicked, this, [this] { m_app.core().compareDeletes().stopPolling(); });
            layout->addWidget(close);
            m_deleteLoading = dialog;
            // open makes the dialog modal to the compare window, so that window takes no input
            // while it is shown.
            dialog->open();
        });
    } else if (!loading && m_isDeleteLoadingShown) {
        m_isDeleteLoadingShown = false;
        QTimer::singleShot(0, this, [this] {
            // There may be no dialog, for example when loading ended before the queued opening
            // ran.
            if (m_deleteLoading)
                m_deleteLoading->close();
        });
    }
}
