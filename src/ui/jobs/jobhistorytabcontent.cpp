/*
 * Shows one job's runs in a table and reads them from the database in a coroutine. Construction, a
 * change of the shared date range and a deletion each start a read, and a generation count lets
 * only the latest one replace the rows. The model takes those rows and puts them in the chosen
 * order. Clicks come back through onCellClicked(), which deletes the run or opens its error
 * details; a message there opens in a second dialog. Resizing the viewport or changing the
 * language shares the width among the columns anew.
 */
#include "jobs/jobhistorytabcontent.h"

#include "jobs/jobhistoryformat.h"
#include "jobs/jobhistorymodel.h"
#include "kit/apptheme.h"
#include "kit/customdialog.h"
#include "kit/customfilledbutton.h"
#include "kit/dlgutil.h"
#include "l10n/applocalizations.h"
#include "telemetry/usagedatacollector.h"
#include "util/applog.h"
#include "util/detachedtask.h"
#include "util/exceptiontext.h"

#include <QApplication>
#include <QClipboard>
#include <QEvent>
#include <QHeaderView>
#include <QHelpEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QScreen>
#include <QScrollArea>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTableWidget>
#include <QToolTip>
#include <QVBoxLayout>

namespace {

constexpr int kRowHeight = 32;
constexpr int kDeleteColumnWidth = 80;
constexpr int kIconSize = 18;
// Relative widths of the eight text columns; the delete column is fixed.
constexpr int kRelativeWidths[] = {1, 3, 1, 1, 1, 1, 1, 1};
// The sum of the relative widths, 1 + 3 + 6 × 1. It has to change with them, or the shares no
// longer fill the room.
constexpr int kWidthUnits = 10;
// Room beside a header's text on either side.
constexpr int kHeaderPadding = 10;

// The history cells: the delete icon centred at 18 px, the selected row in the highlight
// colour.
class HistoryCellDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        if (index.column() == JobHistoryModel::remove) {
            option->decorationSize = QSize(kIconSize, kIconSize);
            option->decorationAlignment = Qt::AlignCenter;
            // With no text to lay out, the style places the icon alone and can centre it in the
            // whole cell.
            option->features &= ~QStyleOptionViewItem::HasDisplay;
            option->displayAlignment = Qt::AlignCenter;
        }
    }
};

// The message column of the error details: the message with a copy icon at its right end. A
// click on the icon copies the message; a click elsewhere on the cell opens it in full.
class MessageCellDelegate : public QStyledItemDelegate {
public:
    MessageCellDelegate(std::function<void(const QString&, const QString&)> onOpen, QObject* parent)
        : QStyledItemDelegate(parent), m_onOpen(std::move(onOpen))
    {
    }

    // Where the copy icon lies: 6 px from the right edge and centred in height. In a cell 700 wide
    // and 30 high at the origin, right() is 699, so it starts at x 675, y 6. The click and tooltip
    // tests both use it, so it has to match where initStyleOption() makes the style draw the icon.
    static QRect copyRect(const QRect& cell)
    {
        return QRect(cell.right() - kIconSize - 6, cell.top() + (cell.height() - kIconSize) / 2, kIconSize,
                     kIconSize);
    }

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        option->decorationPosition = QStyleOptionViewItem::Right;
        option->decorationSize = QSize(kIconSize, kIconSize);
    }

    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override
    {
        // Qt passes mouse events to the delegate even though the table has no edit triggers, so
        // the click can be handled here without an editor.
        if (event->type() == QEvent::MouseButtonRelease) {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            const QString message = index.data(Qt::DisplayRole).toString();
            if (mouse->button() == Qt::LeftButton) {
                // The icon takes clicks 4 px beyond each side, a square of 26 px instead of 18;
                // the tooltip keeps to the icon itself.
                if (copyRect(option.rect).adjusted(-4, -4, 4, 4).contains(mouse->position().toPoint()))
                    QGuiApplication::clipboard()->setText(message);
                else
                    m_onOpen(index.siblingAtColumn(0).data().toString(), message);
                return true;
            }
        }
        return QStyledItemDelegate::editorEvent(event, model, option, index);
    }

    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override
    {
        if (event->type() == QEvent::ToolTip && copyRect(option.rect).contains(event->pos())) {
            QToolTip::showText(event->globalPos(), AppLocalizations::of().copy(), view);
            return true;
        }
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    }

private:
    std::function<void(const QString&, const QString&)> m_onOpen;
};

QLabel* plainLabel(const QString& text)
{
    auto* label = new QLabel(text);
    // QLabel otherwise guesses the format, and a message that contains tags would be shown as rich
    // text instead of literally.
    label->setTextFormat(Qt::PlainText);
    return label;
}

// A dialog title in `pointSize` points, bold.
QWidget* sizedTitle(const QString& text, int pointSize)
{
    auto* title = plainLabel(text);
    title->setObjectName(QStringLiteral("dialogTitle"));
    QFont font = title->font();
    font.setPointSize(pointSize);
    font.setBold(true);
    title->setFont(font);
    return title;
}

// `wanted`, or what the screen of `widget` leaves of it.
QSize withinScreen(const QWidget* widget, QSize wanted)
{
    // Leaves 100 px of width and 240 px of height free. With 1024 × 600 available, a wanted 1000 ×
    // 400 becomes 924 × 360; on a large screen it stays as wanted. Without a widget or a screen
    // nothing is cut.
    if (const QScreen* screen = widget ? widget->screen() : nullptr)
        return wanted.boundedTo(screen->availableGeometry().size() - QSize(100, 240));
    return wanted;
}

} // namespace

JobHistoryTabContent::JobHistoryTabContent(Job job, StateNotifier<DateRange>& dateRange, UsageDataCollector& usage,
                                           QWidget* parent)
    : QWidget(parent), m_job(std::move(job)), m_dateRange(dateRange), m_usage(usage),
      m_model(new JobHistoryModel(m_job.type.value(), this)), m_table(new QTableView(this))
{
    setObjectName(QStringLiteral("jobHistoryTabContent"));
    m_table->setObjectName(QStringLiteral("jobHistoryTable"));
    m_table->setModel(m_model);
    // A view does not take ownership of its delegate, so the table is made its parent.
    m_table->setItemDelegate(new HistoryCellDelegate(m_table));
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setShowGrid(false);
    m_table->setWordWrap(false);
    m_table->setFrameShape(QFrame::NoFrame);
    m_table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_table->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_table->verticalHeader()->hide();
    m_table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_table->verticalHeader()->setDefaultSectionSize(kRowHeight);
    QHeaderView* header = m_table->horizontalHeader();
    header->setSectionResizeMode(QHeaderView::Fixed);
    header->setHighlightSections(false);
    header->setTextElideMode(Qt::ElideRight);
    // The database's order until the user clicks a header; the delete column does not sort.
    header->setSortIndicator(-1, Qt::AscendingOrder);
    // Enabling sorting sorts at once by the header's current indicator, so the indicator is
    // cleared first. The model ignores column -1 and keeps the database's order.
    m_table->setSortingEnabled(true);
    // Connected after the table's own handler, which has by then passed the column to the model's
    // sort(). That call does nothing for the delete column, so the rows stay in place and just the
    // arrow has to be cleared.
    connect(header, &QHeaderView::sortIndicatorChanged, this, [this, header](int section, Qt::SortOrder) {
        if (section == JobHistoryModel::remove) {
            // Without the blocker, clearing the indicator would emit the signal again from within
            // its own handler.
            const QSignalBlocker blocker(header);
            header->setSortIndicator(-1, Qt::AscendingOrder);
        }
    });
    connect(m_table, &QTableView::clicked, this, &JobHistoryTabContent::onCellClicked);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_table);

    m_table->viewport()->installEventFilter(this);
    connect(&m_dateRange, &StateNotifierBase::changed, this, &JobHistoryTabContent::reloadHistory);
    // Both range ends are still unset here, so the first read passes no limits; reloadHistory()
    // fills them from the notifier.
    runDetached(readHistory(), QStringLiteral("Reading the job history"));
}

std::optional<History> JobHistoryTabContent::selectedHistory() const
{
    const QModelIndexList rows = m_table->selectionModel()->selectedRows();
    if (rows.isEmpty())
        return std::nullopt;
    // Single selection leaves at most one row. The run is returned as a copy, so it stays usable
    // after a reload has replaced the model's rows.
    return m_model->run(rows.first().row());
}

bool JobHistoryTabContent::isReading() const
{
    // Covers both stages: the database reads, then the background sort of what they brought.
    return m_pendingReads > 0 || m_model->isOrdering();
}

void JobHistoryTabContent::reloadHistory()
{
    const DateRange& range = m_dateRange.state();
    m_fromDate = range.from;
    m_toDate = range.to;
    runDetached(readHistory(), QStringLiteral("Reading the job history"));
}

QCoro::Task<void> JobHistoryTabContent::readHistory()
{
    // The tab may be destroyed while the coroutine is suspended, so no member may be touched after
    // the await until this pointer has been checked.
    QPointer<JobHistoryTabContent> self(this);
    // If reads 1 and 2 overlap, read 1 resumes to find the member at 2 and drops its rows, yet it
    // still lowers the pending count.
    const int generation = ++m_readGeneration;
    ++m_pendingReads;
    // The failure is told also when the tab has gone meanwhile: nothing of it is read then.
    const qint64 jobId = m_job.id.value();
    std::optional<QList<History>> rows;
    // Catching the failure lets the coroutine run on, so that the pending count still falls and
    // historyRead() still comes. `rows` stays empty, which leaves the table as it was.
    try {
        auto reading = History::getHistoryOfJobWithDateRange(jobId, m_fromDate, m_toDate);
        rows = co_await std::move(reading);
    } catch (...) {
        appLogError(QStringLiteral("Reading the history of job %1 failed: ").arg(jobId) +
                    exceptionText(std::current_exception()));
    }
    if (!self)
        co_return;
    --m_pendingReads;
    // A later read replaces this one; the database answers in order, so it comes last.
    if (rows && generation == m_readGeneration)
        m_model->setRows(std::move(*rows));
    // Sent for each read that ends while the tab exists, also a failed or superseded one. The
    // model may still be sorting then, so isReading() can remain true.
    Q_EMIT historyRead();
}

// The row is not taken out of the model here; it disappears once the reload has delivered the rows
// without it.
void JobHistoryTabContent::deleteRun(const History& run)
{
    m_usage.logEvent(QStringLiteral("click_delete_job_history"));
    // Requested before the reload's query, which the database serves after it.
    runDetached(History::remove(run.id.value()), QStringLiteral("Deleting a run of the job history"));
    reloadHistory();
}

void JobHistoryTabContent::onCellClicked(const QModelIndex& index)
{
    if (!index.isValid())
        return;
    // A copy, because run() returns a reference into the model's list, which the reload started by
    // deleteRun() replaces.
    const History run = m_model->run(index.row());
    if (index.column() == JobHistoryModel::remove)
        deleteRun(run);
    else if (index.column() == JobHistoryModel::status && JobHistoryModel::hasDetails(run))
        showErrorDetailsDialog(run);
}

QDialog* JobHistoryTabContent::showErrorDetailsDialog(const History& run)
{
    const AppLocalizations& texts = AppLocalizations::of();
    const QList<jobhistoryformat::ErrorDetail> details = jobhistoryformat::errorDetails(run.failureDetails.value());
    QWidget* content;
    if (details.isEmpty()) {
        auto* none = plainLabel(texts.noDetailsAvailable());
        none->setObjectName(QStringLiteral("noDetailsLabel"));
        content = none;
    } else {
        auto* table = new QTableWidget(int(details.size()), 2);
        table->setObjectName(QStringLiteral("errorDetailsTable"));
        table->setHorizontalHeaderLabels({texts.fileName(), texts.message()});
        table->verticalHeader()->hide();
        table->setEditTriggers(QAbstractItemView::NoEditTriggers);
        table->setSelectionMode(QAbstractItemView::NoSelection);
        table->setWordWrap(false);
        table->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
        table->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        table->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        const QIcon copy = onSurfaceIcon(QStringLiteral(":/icons/menu/copy.svg"));
        for (int row = 0; row < details.size(); ++row) {
            auto* name = new QTableWidgetItem(details.at(row).fileName);
            // Lines do not wrap and the column has a fixed start width, so a long name may be cut;
            // the tooltip shows it whole.
            name->setToolTip(details.at(row).fileName);
            table->setItem(row, 0, name);
            table->setItem(row, 1, new QTableWidgetItem(copy, details.at(row).message));
        }
        table->setColumnWidth(0, 300);
        table->setColumnWidth(1, 700);
        QPointer<JobHistoryTabContent> self(this);
        // Handing over the table makes the full text open above the error dialog's window instead
        // of the history's. The tab is held weakly, so a click does nothing once it has gone.
        table->setItemDelegateForColumn(1, new MessageCellDelegate(
                                               [self, table](const QString& name, const QString& message) {
                                                   if (self)
                                                       self->showFullErrorText(name, message, table);
                                               },
                                               table));
        // The two columns add up to the wanted width, 300 + 700. On a smaller screen the table is
        // narrower than that and scrolls sideways by pixels.
        table->setFixedSize(withinScreen(this, QSize(1000, 400)));
        content = table;
    }
    auto* dialog = new CustomDialog(sizedTitle(texts.errorDetails(), 25), content, {}, 25, this);
    dialog->setObjectName(QStringLiteral("errorDetailsDialog"));
    auto* ok = new CustomFilledButton(texts.ok(), [dialog] { dialog->accept(); });
    ok->setObjectName(QStringLiteral("okButton"));
    // The cast is unchecked, so this relies on CustomDialog using a QVBoxLayout as its top layout.
    // Adding the button to it also gives the button its parent.
    static_cast<QVBoxLayout*>(dialog->layout())->addWidget(ok, 0, Qt::AlignRight);
    dlgutil::openDismissible(dialog);
    return dialog;
}

QDialog* JobHistoryTabContent::showFullErrorText(const QString& name, const QString& message, QWidget* over)
{
    const AppLocalizations& texts = AppLocalizations::of();
    auto* text = plainLabel(message);
    text->setObjectName(QStringLiteral("fullErrorText"));
    text->setWordWrap(true);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    text->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    auto* area = new QScrollArea;
    area->setWidget(text);
    // The label follows the width of the area and wraps to it, so a long message grows downwards
    // and the horizontal scroll bar can stay off.
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setFixedWidth(600);
    // Only the height gives way to the screen: with 600 px available it is limited to 360 instead
    // of 500. The width stays at 600.
    area->setMaximumHeight(withinScreen(this, QSize(600, 500)).height());
    auto* dialog = new CustomDialog(sizedTitle(name.isEmpty() ? texts.message() : name, 20), area, {}, 25,
                                    over ? over->window() : window());
    dialog->setObjectName(QStringLiteral("fullErrorTextDialog"));
    auto* ok = new CustomFilledButton(texts.ok(), [dialog] { dialog->accept(); });
    ok->setObjectName(QStringLiteral("okButton"));
    static_cast<QVBoxLayout*>(dialog->layout())->addWidget(ok, 0, Qt::AlignRight);
    // The dialog deletes itself on closing, so the returned pointer is valid only until then.
    // open() returns at once and does not wait for the user.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
    return dialog;
}

void JobHistoryTabContent::retranslate()
{
    m_model->retranslate();
    // The least width of a column depends on its header's text, so a new language needs new
    // widths.
    fitColumns();
}

bool JobHistoryTabContent::eventFilter(QObject* watched, QEvent* event)
{
    // The viewport narrows when the vertical scroll bar appears.
    if (watched == m_table->viewport() && event->type() == QEvent::Resize)
        fitColumns();
    // The resize is only observed: the base filter returns false, and the viewport still handles
    // the event itself.
    return QWidget::eventFilter(watched, event);
}

void JobHistoryTabContent::fitColumns()
{
    // Shares of the width by the relative widths, but never narrower than a header's text;
    // what that costs comes from the columns with room to spare, in proportion to it.
    const int room = std::max(0, m_table->viewport()->width() - kDeleteColumnWidth);
    const QFontMetrics metrics(m_table->horizontalHeader()->font());
    constexpr int kTextColumns = JobHistoryModel::remove;
    int widths[kTextColumns];
    int minimums[kTextColumns];
    int total = 0;
    for (int column = 0; column < kTextColumns; ++column) {
        const QString header = m_model->headerData(column, Qt::Horizontal).toString();
        minimums[column] = metrics.horizontalAdvance(header) + 2 * kHeaderPadding;
        // Take a room of 1000, one header that needs 120 and the others 60. The shares are 300 for
        // the start time and 100 for the rest, but that one column is raised to 120, so the total
        // is 1020 and the excess 20.
        widths[column] = std::max(minimums[column], room * kRelativeWidths[column] / kWidthUnits);
        total += widths[column];
    }
    int excess = total - room;
    if (excess > 0) {
        int slack = 0;
        for (int column = 0; column < kTextColumns; ++column)
            slack += widths[column] - minimums[column];
        // No slack means that each column is already at its least width. There is nothing to cut
        // then, and the division below would be by zero.
        if (slack > 0) {
            // The cut never exceeds the slack, so no column falls below its minimum. In the
            // example the slack is 240 + 6 × 40 = 480: the start time loses 20 × 240 / 480 = 10,
            // six columns lose 1 each after rounding down, and the total becomes 1004.
            const int cut = std::min(excess, slack);
            for (int column = 0; column < kTextColumns; ++column)
                widths[column] -= int(qint64(cut) * (widths[column] - minimums[column]) / slack);
        }
    }
    total = 0;
    for (int column = 0; column < kTextColumns; ++column)
        total += widths[column];
    // Rounding leaves a few pixels over or under; the column with the most room to spare
    // evens them out.
    int widest = JobHistoryModel::startTime;
    for (int column = 0; column < kTextColumns; ++column) {
        if (widths[column] - minimums[column] > widths[widest] - minimums[widest])
            widest = column;
    }
    // Continuing the example, the start time column goes from 290 to 286 and the sum is exactly
    // 1000. Shares rounded down work the other way: a room of 1005 with short headers gives 7 ×
    // 100 + 301 = 1001, and this column takes the missing 4. The minimum still wins, so the sum
    // may stay above the room.
    widths[widest] = std::max(minimums[widest], widths[widest] + room - total);
    for (int column = 0; column < kTextColumns; ++column)
        m_table->setColumnWidth(column, widths[column]);
    m_table->setColumnWidth(JobHistoryModel::remove, kDeleteColumnWidth);
    // The excess is the one found before the cut. The bar is merely allowed then, and appears only
    // if the columns are still too wide.
    m_table->setHorizontalScrollBarPolicy(excess > 0 ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
}
