/*
 * Shows the past runs of several jobs in tabs that all follow one date range. Each tab's table is
 * handed the shared m_dateRange notifier, and the date fields and preset buttons change that range
 * through publish(), which also covers the case of an unchanged range. Choosing a tab switches the
 * stacked tables and rebuilds the tab strip, with m_selectedTabIndex as the common state. Delete
 * all asks first, then requests the deletion and resets the range so that the tables read again.
 * Widgets are looked up by object name in several places, so those names are part of how the code
 * works.
 */
#include "jobs/jobhistorydialog.h"

#include "context/corecontext.h"
#include "db/history.h"
#include "jobs/jobhistorytabcontent.h"
#include "kit/apptheme.h"
#include "kit/customcontainerindlg.h"
#include "kit/customfilledbutton.h"
#include "kit/customtabitem.h"
#include "kit/datepickerfield.h"
#include "kit/dlgutil.h"
#include "kit/retranslate.h"
#include "l10n/applocalizations.h"
#include "remotes/fetchremotelist.h"
#include "remotes/remoteitem.h"
#include "shell/appcontext.h"
#include "telemetry/usagedatacollector.h"
#include "util/detachedtask.h"

#include <QAbstractButton>
#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPainter>
#include <QScreen>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>

namespace {

constexpr int kContentWidth = 1100;
constexpr int kContentHeight = 400;
constexpr int kTabStripHeight = 32;
constexpr int kTabWidth = 150;
constexpr int kTabIconSize = 23;
constexpr int kDateFieldWidth = 150;
// Margins of the dialog frame around its content.
constexpr int kFrameMargins = 2 * 28;

// The text a field shows for a date chosen in the dialog: month/day/year without leading zeros.
QString fieldText(QDate date)
{
    // 5 March 2024 becomes "3/5/2024".
    return date.toString(QStringLiteral("M/d/yyyy"));
}

} // namespace

namespace JobHistoryDlg {

void show(AppContext& context, QWidget* over, QList<Job> jobs, int initialTabIndex)
{
    JobHistoryDialog::showDialog(context, over, std::move(jobs), initialTabIndex);
}

} // namespace JobHistoryDlg

// The order of initialization matters here. The base class reads the title from `jobs` before the
// list is moved into m_jobs, and m_selectedTabIndex is checked against m_jobs, which is declared
// before it. With two jobs, an index of 5 or -1 becomes 0.
JobHistoryDialog::JobHistoryDialog(AppContext& context, QList<Job> jobs, int initialTabIndex, QWidget* parent,
                                   Clock clock)
    : CustomDialog(buildTitle(jobs.isEmpty() ? QString() : jobs.first().title.value()), new QWidget, {}, 25, parent),
      m_context(context), m_jobs(std::move(jobs)),
      m_clock(clock ? std::move(clock) : Clock([] { return QDateTime::currentDateTime(); })),
      m_selectedTabIndex(initialTabIndex >= 0 && initialTabIndex < m_jobs.size() ? initialTabIndex : 0)
{
    setObjectName(QStringLiteral("jobHistoryDialog"));
    // buildTitle() is static and runs before this object exists, so it cannot connect the icon
    // itself; the icon is found here by its name instead.
    connect(titleWidget()->findChild<QToolButton*>(QStringLiteral("historyCloseIcon")), &QToolButton::clicked, this,
            &QDialog::reject);
    // The tables have to exist before buildHistoryTabView(), which puts them into the stack in
    // this same order. Job, table and tab therefore share one index.
    for (const Job& job : m_jobs) {
        auto* tab = new JobHistoryTabContent(job, m_dateRange, m_context.core().usage());
        m_tabContents.append(tab);
    }
    auto* layout = new QVBoxLayout(content());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(20);
    layout->addWidget(buildHistoryTabView(), 1);
    layout->addWidget(buildActions());
    // This first call also fills the tab strip, which is empty until now. It needs the strip and
    // the stack that buildHistoryTabView() created.
    selectTab(m_selectedTabIndex);
    // Bound last, since applyTexts() uses the date fields, the buttons and the tables.
    retranslate::bind(m_context.core().localization(), this, [this] { applyTexts(); });
}

void JobHistoryDialog::applyTexts()
{
    const AppLocalizations& texts = AppLocalizations::of();
    const QString title = m_jobs.isEmpty() ? QString() : m_jobs.first().title.value();
    titleWidget()->findChild<QLabel*>(QStringLiteral("dialogTitle"))->setText(texts.historyOfJobName(title));
    titleWidget()->findChild<QToolButton*>(QStringLiteral("historyCloseIcon"))->setToolTip(texts.close());
    m_fromField->setDecoration({texts.from(), texts.selectDate()});
    m_toField->setDecoration({texts.to(), texts.selectDate()});
    // These names have to match the ones given in buildActions(). A name that finds no button is
    // skipped, and that button would keep its old language.
    const QList<std::pair<const char*, QString>> buttons{
        {"todayButton", texts.today()},         {"yesterdayButton", texts.yesterday()},
        {"lastWeekButton", texts.lastWeek()},   {"lastMonthButton", texts.lastMonth()},
        {"deleteAllButton", texts.deleteAll()}, {"closeButton", texts.close()},
    };
    for (const auto& [name, text] : buttons) {
        if (auto* button = content()->findChild<QAbstractButton*>(QLatin1String(name)))
            button->setText(text);
    }
    for (JobHistoryTabContent* tab : m_tabContents)
        tab->retranslate();
}

JobHistoryDialog* JobHistoryDialog::showDialog(AppContext& context, QWidget* over, QList<Job> jobs,
                                               int initialTabIndex, Clock clock)
{
    // The dialog is attached to the top-level window of `over`, so a widget deep inside a window
    // can be passed as well.
    QWidget* parent = over ? over->window() : QApplication::activeWindow();
    auto* dialog = new JobHistoryDialog(context, std::move(jobs), initialTabIndex, parent, std::move(clock));
    dlgutil::openDismissible(dialog);
    return dialog;
}

QString JobHistoryDialog::tabLabel(const Job& job)
{
    // The remote "drive" with the path "backup" gives "drive:backup". The label also serves as the
    // tab's tooltip and names the target in the confirmation of Delete all.
    return job.dstRemote.value() + u':' + job.dstPath.value();
}

QWidget* JobHistoryDialog::buildTitle(const QString& title)
{
    // Static because the constructor calls it for the base class's argument, before any member is
    // initialized.
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    QWidget* label = CustomDialog::makeTitle(AppLocalizations::of().historyOfJobName(title));
    static_cast<QLabel*>(label)->setTextInteractionFlags(Qt::NoTextInteraction);
    layout->addWidget(label, 1);
    auto* close = new QToolButton;
    close->setObjectName(QStringLiteral("historyCloseIcon"));
    close->setAutoRaise(true);
    close->setToolTip(AppLocalizations::of().close());
    // The cross is painted on 32 x 32 pixels and shown at 16 x 16, which keeps it sharp on
    // high-density screens.
    QPixmap icon(32, 32);
    icon.fill(Qt::transparent);
    {
        // The window's close cross, drawn in the text colour.
        QPainter painter(&icon);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(AppTheme::current().onSurface, 2.8, Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(QPointF(7, 7), QPointF(25, 25));
        painter.drawLine(QPointF(25, 7), QPointF(7, 25));
    }
    // Set only after painting: with a ratio of 2 already in place, the painter would scale the
    // coordinates above and draw outside the pixmap. The inner block ends the painter before the
    // pixmap is used further.
    icon.setDevicePixelRatio(2.0);
    close->setIcon(QIcon(icon));
    layout->addWidget(close, 0, Qt::AlignTop);
    return row;
}

QWidget* JobHistoryDialog::buildHistoryTabView()
{
    auto* box = new QWidget;
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* strip = new QWidget;
    strip->setObjectName(QStringLiteral("historyTabStrip"));
    strip->setAutoFillBackground(true);
    QPalette palette = strip->palette();
    palette.setColor(QPalette::Window, AppTheme::current().surface);
    strip->setPalette(palette);
    // Kept as a member because rebuildTabStrip() empties and refills this layout on each change of
    // tab.
    m_tabStrip = new QHBoxLayout(strip);
    m_tabStrip->setContentsMargins(0, 0, 0, 0);
    m_tabStrip->setSpacing(0);
    auto* scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("historyTabScroll"));
    scroll->setWidget(strip);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setFixedHeight(kTabStripHeight);
    column->addWidget(scroll);

    m_tables = new QStackedWidget;
    m_tables->setObjectName(QStringLiteral("historyTables"));
    for (JobHistoryTabContent* tab : m_tabContents)
        m_tables->addWidget(tab);
    column->addWidget(m_tables, 1);

    // 1100 x 400, narrower where the screen has no room for it.
    int width = kContentWidth;
    // The screen is that of the parent window, or the primary one without a parent. The frame
    // takes 2 * 28 = 56 pixels and 8 more stay free, so a screen 1024 wide gives 960, while one
    // 1920 wide keeps 1100.
    if (const QScreen* screen = parentWidget() ? parentWidget()->screen() : QGuiApplication::primaryScreen())
        width = std::min(width, screen->availableGeometry().width() - kFrameMargins - 8);
    return new CustomContainerInDlg(box, width, kContentHeight);
}

void JobHistoryDialog::rebuildTabStrip()
{
    // takeAt() hands over the layout item but not its widget, so the two are released separately.
    // The widget is released with deleteLater() because this often runs inside the tap handler of
    // one of these very tabs, which must outlive its own call. The closing stretch has no widget.
    while (QLayoutItem* item = m_tabStrip->takeAt(0)) {
        if (QWidget* widget = item->widget())
            widget->deleteLater();
        delete item;
    }
    const FetchRemoteList& remotes = m_context.core().remotes();
    for (int index = 0; index < m_jobs.size(); ++index) {
        const Job& job = m_jobs.at(index);
        CustomTabItem::Options options;
        options.label = tabLabel(job);
        options.index = index;
        options.selectedIndex = m_selectedTabIndex;
        options.isSelected = index == m_selectedTabIndex;
        options.width = kTabWidth;
        // The index is captured by value, so each tab keeps its own after the loop has moved on.
        options.onTap = [this, index] { selectTab(index); };
        // A remote that is not found leaves the icon empty, and the tab shows just its label.
        if (const FetchRemoteList::RemoteItemPtr remote = remotes.getRemoteItem(job.dstRemote.value()))
            options.icon = QIcon(readableIcon(remote->getIconPath()).pixmap(kTabIconSize, kTabIconSize));
        auto* tab = new CustomTabItem(options);
        tab->setObjectName(QStringLiteral("historyTab"));
        tab->setToolTip(options.label);
        tab->setFixedHeight(kTabStripHeight);
        m_tabStrip->addWidget(tab);
    }
    // Keeps the tabs together at the left. The stretch is a layout item too, so the next rebuild
    // takes it out with the tabs.
    m_tabStrip->addStretch(1);
}

QWidget* JobHistoryDialog::buildActions()
{
    const AppLocalizations& texts = AppLocalizations::of();
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("historyActions"));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    m_fromField = new DatePickerField([this](QDate date) { onFromSelected(date); },
                                      {texts.from(), texts.selectDate()}, QStringLiteral("MM/dd/yyyy"));
    m_fromField->setObjectName(QStringLiteral("fromField"));
    m_toField = new DatePickerField([this](QDate date) { onToSelected(date); }, {texts.to(), texts.selectDate()},
                                    QStringLiteral("MM/dd/yyyy"));
    m_toField->setObjectName(QStringLiteral("toField"));
    const auto button = [](const QString& label, const QString& name, std::function<void()> onPressed) {
        auto* filled = new CustomFilledButton(label, std::move(onPressed));
        filled->setObjectName(name);
        return filled;
    };
    // The order of this list is the order on screen, from left to right.
    const QList<QWidget*> items{
        m_fromField,
        m_toField,
        button(texts.today(), QStringLiteral("todayButton"), [this] { applyPreset(HistoryPreset::today); }),
        button(texts.yesterday(), QStringLiteral("yesterdayButton"),
               [this] { applyPreset(HistoryPreset::yesterday); }),
        button(texts.lastWeek(), QStringLiteral("lastWeekButton"), [this] { applyPreset(HistoryPreset::lastWeek); }),
        button(texts.lastMonth(), QStringLiteral("lastMonthButton"),
               [this] { applyPreset(HistoryPreset::lastMonth); }),
        button(texts.deleteAll(), QStringLiteral("deleteAllButton"),
               [this] {
                   // Logged for the click itself, whether or not the deletion is then confirmed.
                   m_context.core().usage().logEvent(QStringLiteral("click_delete_all_history"));
                   confirmDeleteAll();
               }),
        button(texts.close(), QStringLiteral("closeButton"), [this] { reject(); }),
    };
    m_fromField->setFixedWidth(kDateFieldWidth);
    m_toField->setFixedWidth(kDateFieldWidth);
    // Spread evenly, with a further gap of 20 before Delete all.
    for (QWidget* item : items) {
        if (item->objectName() == QLatin1String("deleteAllButton"))
            layout->addSpacing(20);
        // A stretch goes before each item but the first, so eight items get seven equal gaps and
        // the row begins and ends at the edges.
        if (item != items.first())
            layout->addStretch(1);
        layout->addWidget(item, 0, Qt::AlignBottom);
    }
    return row;
}

void JobHistoryDialog::selectTab(int index)
{
    // An index out of range changes nothing, so m_selectedTabIndex stays valid for
    // confirmDeleteAll(), which uses it to index m_jobs.
    if (index < 0 || index >= m_tabContents.size())
        return;
    m_selectedTabIndex = index;
    m_tables->setCurrentIndex(index);
    // The tabs take their selected state when they are created, so the strip is rebuilt after the
    // index has changed.
    rebuildTabStrip();
}

void JobHistoryDialog::onFromSelected(QDate date)
{
    m_fromField->setText(fieldText(date));
    // The day has to be stored before updateTabs(), which reads the members and not the text of
    // the field.
    m_fromDate = date;
    updateTabs();
}

void JobHistoryDialog::onToSelected(QDate date)
{
    m_toField->setText(fieldText(date));
    m_toDate = date;
    updateTabs();
}

void JobHistoryDialog::applyPreset(HistoryPreset preset)
{
    // The clock is read once, so both ends come from the same moment even if midnight passes
    // during the click.
    const DaySpan days = presetDays(preset, m_clock());
    m_fromField->setText(fieldText(days.first));
    m_toField->setText(fieldText(days.last));
    // Both ends are stored before the single updateTabs(). Going through onFromSelected() and
    // onToSelected() could publish a range that mixes a new start with an old end.
    m_fromDate = days.first;
    m_toDate = days.last;
    updateTabs();
}

void JobHistoryDialog::updateTabs()
{
    // With just one end chosen nothing is published, and the tables keep the range they have.
    if (m_fromDate && m_toDate)
        publish(DateRange::ofDays(*m_fromDate, *m_toDate));
}

void JobHistoryDialog::publish(const DateRange& range)
{
    // An unchanged range is no new state to announce, so the tables are told directly to read
    // again. Pressing Today twice on one day takes this path the second time.
    if (range == m_dateRange.state()) {
        for (JobHistoryTabContent* tab : m_tabContents)
            tab->reloadHistory();
        return;
    }
    m_dateRange.setState(range);
}

QDialog* JobHistoryDialog::confirmDeleteAll()
{
    if (m_tabContents.isEmpty())
        return nullptr;
    const AppLocalizations& texts = AppLocalizations::of();
    auto* message = new QLabel(texts.deleteAllHistory(tabLabel(m_jobs.at(m_selectedTabIndex))));
    message->setObjectName(QStringLiteral("dialogMessage"));
    message->setTextFormat(Qt::PlainText);
    message->setWordWrap(true);
    message->setMaximumWidth(520);
    // The id is fixed when the question is asked, so the deletion concerns the job named in the
    // message even if another tab is selected by the time it is confirmed.
    const qint64 jobId = m_jobs.at(m_selectedTabIndex).id.value();
    // The buttons are needed to construct the dialog, yet their handlers need the dialog. They
    // share this holder, which is filled once the dialog exists; the QPointer inside becomes null
    // when the dialog is deleted.
    auto confirmation = std::make_shared<QPointer<QDialog>>();
    auto* cancel = new CustomFilledButton(texts.cancel(), [confirmation] {
        if (*confirmation)
            (*confirmation)->reject();
    });
    cancel->setObjectName(QStringLiteral("cancelButton"));
    auto* remove = new CustomFilledButton(texts.delete_(), [this, confirmation, jobId] {
        if (*confirmation)
            (*confirmation)->accept();
        deleteAllRuns(jobId);
    });
    remove->setObjectName(QStringLiteral("deleteButton"));
    auto* dialog = new CustomDialog(texts.confirmDelete(), message, {cancel, remove}, 25, this);
    dialog->setObjectName(QStringLiteral("confirmDeleteAllDialog"));
    *confirmation = dialog;
    dlgutil::openDismissible(dialog);
    return dialog;
}

void JobHistoryDialog::deleteAllRuns(qint64 jobId)
{
    // Requested before the tables' reads, which the database serves after it.
    runDetached(History::deleteAll(jobId), QStringLiteral("Deleting the history of a job"));
    // If the shared range already equals the default one, publish() reloads the tables itself, so
    // they read again after the deletion in either case.
    publish(DateRange());
}
