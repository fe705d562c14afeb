/*
 * Runs a job's dry run behind a busy page and swaps that page for the results once the run ends.
 * The constructor builds the busy page, the two buttons and the JobDryRun, then starts the run
 * from the event loop. From there one of three paths closes the wait: finished adds the results
 * page, failed closes the dialog and shows a notice elsewhere, and Cancel stops the run through
 * reject(). m_inProgress is cleared by the first two and keeps a late finish from building the
 * page again. The results page and the details table both read setups and results from m_dryRun by
 * index, so it has to live as long as the dialog.
 */
#include "jobs/jobdryrundialog.h"

#include "context/corecontext.h"
#include "kit/apptheme.h"
#include "kit/customfilledbutton.h"
#include "kit/dlgutil.h"
#include "kit/richtextdialog.h"
#include "kit/viewhandle.h"
#include "kit/windowfit.h"
#include "l10n/applocalizations.h"
#include "shell/appcontext.h"
#include "util/filesizeformatter.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QProgressBar>
#include <QScreen>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace {

constexpr int kDetailsWidth = 1024;
constexpr int kDetailsHeight = 600;

// Plain text is forced because QLabel otherwise guesses the format, and a remote name or path that
// looks like HTML would be rendered as markup.
QLabel* plainLabel(const QString& text, const QString& name = {})
{
    auto* label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    label->setObjectName(name);
    return label;
}

// The link of a block: "> See details", underlined in the theme's link colour, with a hand
// cursor.
class DetailsLink : public QLabel {
public:
    DetailsLink(const QString& text, std::function<void()> onClick) : QLabel(text), m_onClick(std::move(onClick))
    {
        setObjectName(QStringLiteral("seeDetailsLink"));
        setTextFormat(Qt::PlainText);
        setCursor(Qt::PointingHandCursor);
        // A QLabel takes no focus by default; without this the link could not be reached with Tab
        // and keyPressEvent() would not see its keys.
        setFocusPolicy(Qt::StrongFocus);
        QFont font = this->font();
        font.setUnderline(true);
        setFont(font);
        setForegroundRole(QPalette::Link);
        setAccessibleName(text);
    }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        // The base class goes first, so nothing of this label is used after the callback has run.
        QLabel::mouseReleaseEvent(event);
        if (m_onClick)
            m_onClick();
    }
    void keyPressEvent(QKeyEvent* event) override
    {
        if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space)
            && m_onClick) {
            m_onClick();
            // Returning here keeps the key from travelling on to the dialog, where Enter could
            // also press a default button. Other keys, such as Escape, do go on through the base
            // class.
            return;
        }
        QLabel::keyPressEvent(event);
    }

private:
    std::function<void()> m_onClick;
};

// A table cell that sorts as text.
QTableWidgetItem* cell(const QString& text)
{
    auto* item = new QTableWidgetItem(text);
    // Leaving out Qt::ItemIsEditable makes the cell read-only while rows can still be selected.
    // The tooltip gives the full text when the column is too narrow for it.
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    item->setToolTip(text);
    return item;
}

} // namespace

JobDryRunDialog::JobDryRunDialog(AppContext& context, Job job, QList<Job> childJobs, QWidget* parent)
    : CustomDialog(AppLocalizations::of().dryRun(), new QWidget, {}, 25, parent)
{
    setObjectName(QStringLiteral("jobDryRunDialog"));
    const AppLocalizations& texts = AppLocalizations::of();
    // The busy page is added first and so has index 0; onFinished() counts on the results page
    // becoming index 1.
    m_views = new QStackedWidget;
    m_views->setObjectName(QStringLiteral("dryRunViews"));
    m_views->addWidget(buildProgressView());
    auto* holder = new QVBoxLayout(content());
    holder->setContentsMargins(0, 0, 0, 0);
    holder->addWidget(m_views, 1);

    // The click goes through the virtual reject(), so the dry run is cancelled before the dialog
    // closes.
    auto* cancel = new CustomFilledButton(texts.cancel(), [this] { reject(); });
    cancel->setObjectName(QStringLiteral("cancelButton"));
    m_cancelButton = cancel;
    auto* ok = new CustomFilledButton(texts.ok(), [this] { accept(); });
    ok->setObjectName(QStringLiteral("okButton"));
    // Both buttons sit in the same row from the start and only their visibility changes, so just
    // one of them shows at a time.
    ok->hide();
    m_okButton = ok;
    auto* actions = new QHBoxLayout;
    actions->addStretch(1);
    actions->addWidget(cancel);
    actions->addWidget(ok);
    holder->addLayout(actions);

    m_dryRun = new JobDryRun(std::move(job), std::move(childJobs), viewHandle(this), context.core().usage(),
                             context.core().remotes(), context.core().jobRunner().unmountedMountCheck(), this);
    // Both connections are made before start() is queued, so no outcome can be missed.
    connect(m_dryRun, &JobDryRun::finished, this, &JobDryRunDialog::onFinished);
    connect(m_dryRun, &JobDryRun::failed, this, &JobDryRunDialog::onFailed);
    // Once the dialog is open, so that even a failure at once finds it shown.
    QTimer::singleShot(0, m_dryRun, &JobDryRun::start);
}

JobDryRunDialog::~JobDryRunDialog() = default;

JobDryRunDialog* JobDryRunDialog::showDialog(AppContext& context, QWidget* over, Job job, QList<Job> childJobs)
{
    // With no `over`, the active window becomes the parent, which may itself be null. The parent
    // matters later: onFailed() puts its notice over it.
    QWidget* parent = over ? over : QApplication::activeWindow();
    auto* dialog = new JobDryRunDialog(context, std::move(job), std::move(childJobs), parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // open() returns at once instead of waiting for the dialog, so the caller gets a pointer that
    // is valid only until the dialog closes and deletes itself.
    dialog->open();
    return dialog;
}

QWidget* JobDryRunDialog::buildProgressView()
{
    const AppLocalizations& texts = AppLocalizations::of();
    auto* view = new QWidget;
    view->setObjectName(QStringLiteral("dryRunProgress"));
    auto* layout = new QVBoxLayout(view);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addStretch(1);
    auto* spinner = new QProgressBar;
    spinner->setObjectName(QStringLiteral("dryRunSpinner"));
    // An empty range from 0 to 0 turns a QProgressBar into a busy indicator that shows no amount
    // done.
    spinner->setRange(0, 0);
    spinner->setTextVisible(false);
    spinner->setFixedWidth(160);
    layout->addWidget(spinner, 0, Qt::AlignHCenter);
    layout->addSpacing(20);
    auto* title = plainLabel(texts.processJob(), QStringLiteral("processJobLabel"));
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    layout->addWidget(title, 0, Qt::AlignHCenter);
    layout->addSpacing(10);
    auto* wait = plainLabel(texts.runningJobPleaseWait(), QStringLiteral("pleaseWaitLabel"));
    wait->setAlignment(Qt::AlignCenter);
    wait->setWordWrap(true);
    layout->addWidget(wait);
    layout->addStretch(1);
    view->setMinimumSize(360, 160);
    return view;
}

QStringList JobDryRunDialog::blockTexts(const DryRunSetup& setup, const DryRunResult& result)
{
    // The zero check avoids dividing by zero when no files were counted, and the casts avoid
    // whole-number division. With 3 transfers out of 8 files the share is 37.5, and the line reads
    // "3/8(37.5%) files will be transferred".
    const double percent = result.totalFiles == 0 ? 0.0 : double(result.transfers) / double(result.totalFiles) * 100.0;
    // makeListBody() depends on this order: it sets the first text in bold and turns the last one
    // into the link.
    return {QStringLiteral("On the '") + setup.dstFs,
            FileSizeFormatter::readableFileSize(double(result.bytes)) + QStringLiteral(" will be transferred"),
            QStringLiteral("%1 files, %2 dirs will be deleted").arg(result.deletes).arg(result.deletedDirs),
            QStringLiteral("%1/%2(%3%) files will be transferred")
                .arg(result.transfers)
                .arg(result.totalFiles)
                .arg(percent, 0, 'f', 1),
            QStringLiteral("Elapsed Time: ") + QString::number(result.elapsedTime, 'f', 2),
            QStringLiteral("> ") + AppLocalizations::of().seeDetails()};
}

QWidget* JobDryRunDialog::makeListBody()
{
    auto* list = new QWidget;
    list->setObjectName(QStringLiteral("dryRunResults"));
    auto* layout = new QVBoxLayout(list);
    layout->setContentsMargins(0, 0, 12, 0);
    layout->setSpacing(0);
    const QList<DryRunSetup>& setups = m_dryRun->setups();
    const QList<DryRunResult>& results = m_dryRun->results();
    // A setup and a result belong together by index. Stopping at the shorter list means a
    // destination without a result gets no block.
    for (int i = 0; i < results.size() && i < setups.size(); ++i) {
        if (i > 0)
            layout->addSpacing(20);
        auto* block = new QWidget;
        block->setObjectName(QStringLiteral("dryRunBlock"));
        auto* column = new QVBoxLayout(block);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(2);
        const QStringList texts = blockTexts(setups.at(i), results.at(i));
        // The bound leaves out the last text: of the six, 0 to 4 become labels and 5 becomes the
        // link below.
        for (int line = 0; line + 1 < texts.size(); ++line) {
            auto* label = plainLabel(texts.at(line), QStringLiteral("dryRunLine"));
            label->setWordWrap(true);
            if (line == 0) {
                QFont bold = label->font();
                bold.setBold(true);
                label->setFont(bold);
            }
            column->addWidget(label);
        }
        column->addSpacing(5);
        // The index is captured by value, and seeDetails() checks it again when the link is used.
        column->addWidget(new DetailsLink(texts.last(), [this, i] { seeDetails(i); }), 0, Qt::AlignLeft);
        layout->addWidget(block);
    }
    layout->addStretch(1);
    auto* area = new QScrollArea;
    area->setObjectName(QStringLiteral("dryRunResultsScroll"));
    // The list follows the width of the scroll area, so long lines wrap; with the horizontal bar
    // switched off they would otherwise be cut.
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setWidget(list);
    area->setMinimumSize(480, 260);
    return area;
}

void JobDryRunDialog::onFinished()
{
    // Only the first finish counts. A second one, or one after a failure, would add another page
    // and change the buttons again.
    if (!m_inProgress)
        return;
    m_inProgress = false;
    m_views->addWidget(makeListBody());
    m_views->setCurrentIndex(1);
    m_cancelButton->hide();
    m_okButton->show();
    // Focus moves to OK because the button just hidden can no longer hold it.
    m_okButton->setFocus();
    // The results are larger than the busy indicator: the dialog grows to them.
    windowfit::fitToContent(this, parentWidget());
}

QList<AnsiSpan> JobDryRunDialog::failureSpans(const DryRunFailure& failure, bool isDark)
{
    AnsiParser parser(isDark);
    // An error text takes precedence: the messages are then left out and the text is shown in red.
    // Otherwise each message goes through the parser, with a line break added to keep it apart
    // from the next.
    if (failure.errorText) {
        parser.addText(QStringLiteral("\n\n"));
        parser.addText(QStringLiteral("Error: ") + *failure.errorText, QColor(Qt::red));
    } else {
        for (const QString& message : failure.messages)
            parser.parse(message + u'\n');
    }
    return parser.spans();
}

void JobDryRunDialog::onFailed(const DryRunFailure& failure)
{
    // The notice goes over the window that opened the dry run, which stays open.
    QPointer<QWidget> host = parentWidget();
    // The spans are computed before the dialog closes and copied into the lambda, so the notice
    // needs neither `failure` nor this dialog.
    const QList<AnsiSpan> spans = failureSpans(failure, AppTheme::current().isDark());
    m_inProgress = false;
    // Calling done() directly goes round the reject() override, which would cancel a run that has
    // already ended.
    done(QDialog::Rejected);
    // The timer's context is qApp, since with the dialog as context the call would be lost when
    // the dialog is deleted. The QPointer becomes null if the host window goes away first.
    QTimer::singleShot(0, qApp, [host, spans] { showRichTextDialog(host, spans); });
}

void JobDryRunDialog::reject()
{
    // Cancel: the request under way is left to end; its reply is dropped.
    m_dryRun->cancel();
    CustomDialog::reject();
}

// All entries go through one parser and each resulting span becomes a row, split at its first
// colon. "a.txt: Skipped copy" gives the path "a.txt" and the message " Skipped copy", with its
// leading blank; in "a:b:c" the message is "b:c". A span without a colon goes whole into the path
// column.
QList<JobDryRunDialog::Detail> JobDryRunDialog::details(const QStringList& logDetails)
{
    AnsiParser parser(AppTheme::current().isDark());
    for (const QString& text : logDetails)
        parser.parse(text);
    QList<Detail> rows;
    for (const AnsiSpan& span : parser.spans()) {
        const qsizetype colon = span.text.indexOf(u':');
        if (colon < 0)
            rows.append({span.text, QString()});
        else
            rows.append({span.text.left(colon), span.text.mid(colon + 1)});
    }
    return rows;
}

QDialog* JobDryRunDialog::seeDetails(int index)
{
    const QList<DryRunResult>& results = m_dryRun->results();
    if (index < 0 || index >= results.size())
        return nullptr;
    const AppLocalizations& texts = AppLocalizations::of();
    const QList<Detail> rows = details(results.at(index).logDetails);
    auto* table = new QTableWidget(int(rows.size()), 2);
    table->setObjectName(QStringLiteral("detailsTable"));
    table->setHorizontalHeaderLabels({texts.path(), texts.message()});
    table->verticalHeader()->hide();
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    table->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    for (int row = 0; row < rows.size(); ++row) {
        table->setItem(row, 0, cell(rows.at(row).path));
        table->setItem(row, 1, cell(rows.at(row).message));
    }
    // Sorting is switched on only after the cells are filled. Were it on earlier, setting a path
    // could move its row, and the message would land beside another path.
    table->setSortingEnabled(true);
    table->horizontalHeader()->setSortIndicatorShown(true);
    // 1024 x 600, or what the screen leaves of it; the columns share the width 2 : 4.
    QSize size(kDetailsWidth, kDetailsHeight);
    // boundedTo() limits width and height separately. An available area of 1280 x 720 leaves 1160
    // x 520, so the table becomes 1024 x 520.
    if (const QScreen* screen = this->screen())
        size = size.boundedTo(screen->availableGeometry().size() - QSize(120, 200));
    table->setFixedSize(size);
    // At the full width of 1024 the path column gets 341 pixels, and the stretched last column
    // takes the rest.
    table->setColumnWidth(0, size.width() / 3);
    table->horizontalHeader()->setStretchLastSection(true);
    // rclone's closing statistics span several lines: those rows grow to show them whole
    // (only those, so a long log stays quick to open).
    for (int row = 0; row < table->rowCount(); ++row) {
        // The texts are read from the table and not from `rows`, whose order no longer matches
        // once the table is sorted. One cell with a line break is enough to resize the row, hence
        // the break.
        for (int column = 0; column < 2; ++column) {
            if (const QTableWidgetItem* item = table->item(row, column); item && item->text().contains(u'\n')) {
                table->resizeRowToContents(row);
                break;
            }
        }
    }

    auto* dialog = new CustomDialog(texts.details(), table, {}, 15, this);
    dialog->setObjectName(QStringLiteral("dryRunDetailsDialog"));
    auto* close = new CustomFilledButton(texts.close(), [dialog] { dialog->accept(); });
    close->setObjectName(QStringLiteral("closeButton"));
    // The cast is unchecked: it relies on CustomDialog using a QVBoxLayout as its outer layout.
    static_cast<QVBoxLayout*>(dialog->layout())->addWidget(close, 0, Qt::AlignRight);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dlgutil::openDismissible(dialog);
    return dialog;
}
