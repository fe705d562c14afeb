/*
 * Builds the information panel: a header with a tab strip and buttons above a stack of tab bodies.
 * The bodies are made once in the constructor, while the tab row and the buttons are thrown away
 * and made again by rebuild(), where changes of settings, filter, theme, language, width and
 * selected tab end up. The selection is an index into the tabs visible at the moment, and it is
 * clamped when read because the log tab comes and goes with a setting. Filtering the transfers is
 * a separate path: applyFilter() writes a flag to the job groups and then refreshes the transfers
 * view.
 */
#include "info/infoview.h"

#include "info/infoviewfeaturestab.h"
#include "info/infoviewlogtab.h"
#include "info/infoviewshelltab.h"
#include "info/infoviewtransferstab.h"

#include "shell/appcontext.h"
#include "util/detachedtask.h"
#include "jobs/jobgroupmanager.h"
#include "rclone/apicalllognotifier.h"
#include "jobs/corestatsnotifier.h"
#include "jobs/coretransferrednotifier.h"
#include "jobs/jobstatusnotifier.h"
#include "jobs/jobtransfernotifier.h"
#include "settings/settingscontroller.h"
#include "context/corecontext.h"
#include "db/dbjobgroupinfo.h"
#include "l10n/applocalizations.h"
#include "kit/apptheme.h"
#include "util/applog.h"
#include "kit/retranslate.h"
#include "telemetry/usagedatacollector.h"
#include "kit/customtabitem.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>

namespace {

// How a tab is presented. The title is a pointer to a member function, not a text, so each rebuild
// fetches it in the language then in use.
struct TabLook {
    QString (AppLocalizations::*title)() const;
    const char* icon;
    const char* usageName;
};

// Finds the look by the tab's fixed label, which is a key and is not translated. A label that
// matches none of the tests gets the transfers look, and that is also how the transfers tab gets
// its own.
TabLook lookOf(const QString& label)
{
    if (label == QLatin1String("Terminal"))
        return {&AppLocalizations::terminal, ":/icons/info_view/tab_terminal.svg", "terminal"};
    if (label == QLatin1String(InfoViewLogTab::kLabel))
        return {&AppLocalizations::log, ":/icons/info_view/tab_log.svg", "log"};
    if (label == QLatin1String(InfoViewFeaturesTab::kLabel))
        return {&AppLocalizations::upcomingFeatures, ":/icons/info_view/tab_upcoming_features.svg", "features"};
    return {&AppLocalizations::transfer, ":/icons/info_view/tab_transfer.svg", "transfer"};
}

struct FilterButton {
    const char* caption;
    TransfersFilter filter;
    const char* objectName;
};

constexpr FilterButton kFilterButtons[] = {
    {"All", TransfersFilter::all, "transfersFilterAll"},
    {"Running", TransfersFilter::running, "transfersFilterRunning"},
    {"Failed/Canceled", TransfersFilter::failedOrCanceled, "transfersFilterFailedOrCanceled"},
    {"Success", TransfersFilter::success, "transfersFilterSuccess"},
};

// Deletes the stored groups and their files; a failure is logged and changes nothing else.
QCoro::Task<void> deleteStoredGroups()
{
    // The caller starts this detached and takes no result from it, so the failure is dealt with
    // here.
    try {
        auto remove = DbJobGroupInfo::deleteAll();
        co_await std::move(remove);
    } catch (const std::exception& error) {
        appLogError(QStringLiteral("Error deleting the stored job groups: ") + QString::fromUtf8(error.what()));
    }
}

// Must stay equal to the text lookOf() tests for; otherwise the terminal tab would get the
// transfers look.
const QString kTerminalLabel = QStringLiteral("Terminal");

} // namespace

// Sets up the lasting parts and the connections. The header's tab row and buttons are left to
// rebuild().
InfoView::InfoView(AppContext& context, QWidget* parent) : QWidget(parent), m_context(context)
{
    setObjectName(QStringLiteral("infoView"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new QWidget;
    header->setObjectName(QStringLiteral("infoViewHeader"));
    m_header = new QHBoxLayout(header);
    m_header->setContentsMargins(0, 0, 0, 0);
    m_header->setSpacing(0);
    m_tabStrip = new QScrollArea;
    m_tabStrip->setObjectName(QStringLiteral("infoViewTabStrip"));
    m_tabStrip->setFrameShape(QFrame::NoFrame);
    m_tabStrip->setFixedHeight(32);
    m_tabStrip->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_tabStrip->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The row inside keeps the size that rebuild() gives it instead of being stretched to the
    // strip.
    m_tabStrip->setWidgetResizable(false);
    m_header->addWidget(m_tabStrip, 1);
    column->addWidget(header);

    m_body = new QStackedWidget;
    m_body->setObjectName(QStringLiteral("infoViewBody"));
    // On a low window the panel may be left no more than its header: the body gives way
    // first, so that the header's tabs and buttons stay whole.
    m_body->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Ignored);
    column->addWidget(m_body, 1);

    // The tabs, made once in this fixed order.
    m_transfersTab = new InfoViewTransfersTab(m_context, [this] { return m_openRemotes; });
    m_shellTab = new InfoViewShellTab(m_context);
    m_logTab = new InfoViewLogTab(m_context);
    m_featuresTab = new InfoViewFeaturesTab(m_context.core().replyBudget());
    // This order is the order on screen, and the selected index counts along it once hidden tabs
    // are left out.
    m_tabs = {{QString::fromLatin1(InfoViewTransfersTab::kLabel), m_transfersTab},
              {kTerminalLabel, m_shellTab},
              {QString::fromLatin1(InfoViewLogTab::kLabel), m_logTab},
              {QString::fromLatin1(InfoViewFeaturesTab::kLabel), m_featuresTab}};
    for (const Tab& tab : std::as_const(m_tabs))
        m_body->addWidget(tab.widget);

    CoreContext& core = m_context.core();
    connect(&core.settings(), &StateNotifierBase::changed, this, &InfoView::rebuild);
    connect(&core.transfersFilter(), &StateNotifierBase::changed, this, &InfoView::rebuild);
    connect(&m_context.theme(), &ThemeNotifier::themeChanged, this, &InfoView::rebuild);
    // The end of a job (its folders published): the groups are filtered again.
    connect(&core.jobStatus(), &StateNotifierBase::changed, this, [this] {
        // The flags are brought up to date whichever tab is shown; only the rebuild is limited to
        // the transfers tab.
        applyFilter(m_context.core().transfersFilter().state());
        const QList<Tab> tabs = visibleTabs();
        if (tabs.value(effectiveSelection()).widget == m_transfersTab)
            rebuild();
    });
    retranslate::bind(m_context.core().localization(), this, [this] { rebuild(); });
}

// The transfers tab was given a getter that reads this member, not a copy of it, so a callback set
// after construction is found the next time the getter is called.
void InfoView::setOpenRemotes(std::function<void(const QString&, const QString&)> openRemotes)
{
    m_openRemotes = std::move(openRemotes);
}

// Only records the state and redraws the header, whose last button changes its icon and tooltip
// with it. It does not call the toggle callback, so the callback may call this method without a
// loop.
void InfoView::setMaximized(bool maximized)
{
    if (m_isMaximized == maximized)
        return;
    m_isMaximized = maximized;
    rebuild();
}

// Needs no rebuild, as the maximize button looks the callback up when clicked. A click leaves
// m_isMaximized alone; setMaximized() has to follow for the button to change.
void InfoView::setOnToggleMaximized(std::function<void()> onToggleMaximized)
{
    m_onToggleMaximized = std::move(onToggleMaximized);
}

// Hiding the log tab moves the one after it: the features tab has index 3 with the log shown and 2
// without it. An index is therefore only good against a list taken under the same settings.
QList<InfoView::Tab> InfoView::visibleTabs() const
{
    QList<Tab> tabs = m_tabs;
    if (!m_context.core().settings().state().showJobStateLog)
        tabs.removeIf([this](const Tab& tab) { return tab.widget == m_logTab; });
    return tabs;
}

int InfoView::headerHeight() const
{
    return m_header->sizeHint().height();
}

QStringList InfoView::visibleTabLabels() const
{
    QStringList labels;
    for (const Tab& tab : visibleTabs())
        labels.append(tab.label);
    return labels;
}

// Clamps without changing m_selectedIndex. With the features tab selected at 3, hiding the log
// leaves three tabs and gives 2, still the features tab; when the log returns, the stored 3 is
// right again. The list is not empty here, since only the log tab can be removed.
int InfoView::effectiveSelection() const
{
    return qBound(0, m_selectedIndex, int(visibleTabs().size()) - 1);
}

// Gives the full 200 from a panel width of 1400 up and shrinks with the square of the width below
// that, then caps the result at an equal share of the width less 32. With four tabs, a width of
// 700 gives 200 * 0.25 = 50, well under the share of 167. With eight tabs at 1400 the share of 171
// wins over 200.
int InfoView::tabItemWidth(int availableWidth, int tabCount)
{
    const double w = availableWidth;
    double width = w >= 1400 ? 200.0 : 200.0 * (w / 1400.0) * (w / 1400.0);
    if (tabCount > 0)
        width = qMin(width, (w - 32.0) / tabCount);
    // Below a width of 32 the share is negative, and a widget width must not be.
    return qMax(0, int(width));
}

// Takes an index into the visible tabs and ignores one outside them. Choosing the current tab
// again is logged and rebuilt like any other choice.
void InfoView::selectTab(int index)
{
    const QList<Tab> tabs = visibleTabs();
    if (index < 0 || index >= tabs.size())
        return;
    // Detached, so the switch does not wait for the logging. The name sent is the fixed one from
    // lookOf(), the same in every language.
    runDetached(m_context.core().usage().logEvent(
                    QStringLiteral("click_jobs_tab"),
                    UsageParameters{{QStringLiteral("tab"), QString::fromLatin1(lookOf(tabs.at(index).label).usageName)}}),
                QStringLiteral("Logging the information panel's tab"));
    m_selectedIndex = index;
    rebuild();
}

void InfoView::clearJobStateLogs()
{
    m_context.core().callLog().clearLogs();
    rebuild();
}

// Decides for each top-level transfer whether it passes the filter, stores the answer in its job
// group and reports the passing ones to the two notifiers. It takes the filter as an argument and
// does not change the filter's stored state.
void InfoView::applyFilter(TransfersFilter filter)
{
    CoreContext& core = m_context.core();
    // The loop walks its own copy of the list, so the calls made inside it cannot invalidate the
    // iteration.
    const QList<TransferJob> rows = core.jobTransfers().state();
    const TransferRowContext context = core.coreTransferred().rowContext();
    for (const TransferJob& row : rows) {
        // Child rows are passed over, so the group's flag comes from top-level rows alone.
        if (row.isChild)
            continue;
        // The lookup may yield no group; the flag is then skipped, but a passing job is still
        // reported below.
        const JobGroupInfoPtr group = core.jobGroups().getJobGroupInfoNoWait(row.jobGroupIdString());
        const bool passes = transfersfilter::passes(row.getStatusInfo(context).status(), filter);
        if (group)
            group->setFilterFlag(passes);
        if (passes) {
            // Called once per passing row, in list order; when nothing passes, neither notifier is
            // called.
            core.coreStats().selectedTransferJobFilter(row.jobId);
            core.coreTransferred().selectedTransferJobFilter(row.jobId);
        }
    }
    // Flags of groups that do not pass change no list: show them all the same.
    m_transfersTab->view()->refresh();
}

// Starts the deletion of the stored groups and clears the transferred jobs in memory without
// waiting for it, so the panel is redrawn before the database work need be finished.
void InfoView::clearCompleted()
{
    runDetached(deleteStoredGroups(), QStringLiteral("Deleting the stored job groups"));
    m_context.core().coreTransferred().clearAllTransferredJobs();
    rebuild();
}

// Only the width matters to the header: it sets the tabs' width and whether their labels show.
// Changes of height alone skip the rebuild.
void InfoView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (event->size().width() != event->oldSize().width())
        rebuild();
}

// Makes the header anew for the visible tabs and brings the selected body to the front. The
// controls are built before the tabs because their size hint decides how much room the tabs get,
// but they join the layout at the end.
void InfoView::rebuild()
{
    const QList<Tab> tabs = visibleTabs();
    const int selected = effectiveSelection();
    const int width = this->width();
    const bool showLabels = width > 800;

    // The old controls leave the layout and the panel at once, but are destroyed only from the
    // event loop, since one of their own buttons may have started this rebuild.
    if (m_controls) {
        m_header->removeWidget(m_controls);
        m_controls->setParent(nullptr);
        m_controls->deleteLater();
        m_controls = nullptr;
    }
    if (!tabs.isEmpty())
        m_controls = buildHeaderControls(tabs.at(selected).label);
    // Every tab stays in view: on a panel too narrow for the tabs at their width beside the
    // controls, they share the room the controls leave.
    const int stripRoom = width - (m_controls ? m_controls->sizeHint().width() : 0);
    // Takes the smaller of the preferred width and an equal share of what the controls leave. At a
    // panel width of 1000 with four tabs the preferred width is 102; controls 700 wide leave 300,
    // so each tab gets 75. Controls wider than the panel would make the share negative, hence the
    // floor of 0.
    int itemWidth = tabItemWidth(width, int(tabs.size()));
    if (!tabs.isEmpty())
        itemWidth = std::max(0, std::min(itemWidth, stripRoom / int(tabs.size())));

    // The old items may be in the middle of handling the click that led here.
    if (m_tabRow) {
        // Takes the row back from the scroll area first, because setWidget() below would otherwise
        // delete the old one on the spot.
        m_tabStrip->takeWidget();
        m_tabRow->hide();
        m_tabRow->deleteLater();
    }
    m_tabRow = new QWidget;
    m_tabRow->setObjectName(QStringLiteral("infoViewTabRow"));
    auto* row = new QHBoxLayout(m_tabRow);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    for (int i = 0; i < tabs.size(); ++i) {
        const TabLook look = lookOf(tabs.at(i).label);
        CustomTabItem::Options options;
        options.label = (AppLocalizations::of().*look.title)();
        options.index = i;
        options.selectedIndex = selected;
        options.isSelected = i == selected;
        options.closable = false;
        // The captured index fits the tabs visible now; a settings change, which can shift them,
        // leads to a rebuild with fresh indices.
        options.onTap = [this, i] { selectTab(i); };
        options.width = itemWidth;
        options.icon = QIcon(QString::fromLatin1(look.icon));
        options.showLabel = showLabels;
        auto* item = new CustomTabItem(options);
        item->setObjectName(QStringLiteral("infoViewTab_") + tabs.at(i).label);
        row->addWidget(item);
    }
    // The scroll area does not resize its content, so the row has to take its size from its items
    // before it is handed over.
    m_tabRow->adjustSize();
    m_tabStrip->setWidget(m_tabRow);

    // Controls exist only when there is at least one visible tab, so this test also covers the
    // access to the selected tab.
    if (m_controls) {
        m_header->addWidget(m_controls);
        m_body->setCurrentWidget(tabs.at(selected).widget);
    }
}

// Makes a flat icon button, with a minimum size but no fixed one. An empty callback makes clicks
// do nothing.
QWidget* InfoView::iconButton(const QString& objectName, const QString& iconPath, int size, int iconSize,
                              const QString& tooltip, std::function<void()> onPressed)
{
    auto* button = new QToolButton;
    button->setObjectName(objectName);
    button->setAutoRaise(true);
    button->setIcon(QIcon(iconPath));
    button->setIconSize(QSize(iconSize, iconSize));
    button->setMinimumSize(size, size);
    button->setToolTip(tooltip);
    connect(button, &QToolButton::clicked, this, [onPressed = std::move(onPressed)] {
        if (onPressed)
            onPressed();
    });
    return button;
}

// Puts the buttons of the given tab first and the maximize button last. The tab is told by its
// label, as its index depends on which tabs are visible; tabs other than transfers and log get the
// maximize button alone.
QWidget* InfoView::buildHeaderControls(const QString& label)
{
    auto* controls = new QWidget;
    controls->setObjectName(QStringLiteral("infoViewControls"));
    auto* row = new QHBoxLayout(controls);
    row->setContentsMargins(12, 0, 0, 0);
    row->setSpacing(0);
    const AppLocalizations& l10n = AppLocalizations::of();
    if (label == QLatin1String(InfoViewTransfersTab::kLabel)) {
        row->addWidget(buildTransferFilterButtons());
        row->addSpacing(12);
        row->addWidget(iconButton(QStringLiteral("clearCompletedButton"), QStringLiteral(":/icons/info_view/delete.svg"), 30,
                                  20, l10n.clearCompletedJobs(), [this] { clearCompleted(); }));
        row->addSpacing(20);
    } else if (label == QLatin1String(InfoViewLogTab::kLabel)) {
        row->addWidget(iconButton(QStringLiteral("clearLogsButton"), QStringLiteral(":/icons/info_view/delete.svg"), 30, 20,
                                  l10n.clearAllLogs(), [this] { clearJobStateLogs(); }));
        row->addSpacing(20);
    }
    row->addWidget(iconButton(QStringLiteral("maximizeButton"),
                              m_isMaximized ? QStringLiteral(":/icons/info_view/fullscreen_exit.svg")
                                            : QStringLiteral(":/icons/info_view/fullscreen.svg"),
                              28, 27, m_isMaximized ? QStringLiteral("Restore") : QStringLiteral("Maximize"), [this] {
                                  // Tested at the click, as the callback may be set after the
                                  // button is made.
                                  if (m_onToggleMaximized)
                                      m_onToggleMaximized();
                              }));
    return controls;
}

// The buttons are not tied together in a group: which one looks selected is read from the filter's
// state while building, and a change of that state leads to a rebuild that draws them all again.
QWidget* InfoView::buildTransferFilterButtons()
{
    const AppTheme& theme = AppTheme::current();
    TransfersFilterNotifier& transfersFilter = m_context.core().transfersFilter();
    const TransfersFilter current = transfersFilter.state();
    auto* area = new QWidget;
    area->setFixedHeight(28);
    auto* row = new QHBoxLayout(area);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(15);
    for (const FilterButton& entry : kFilterButtons) {
        const bool selected = entry.filter == current;
        auto* button = new QPushButton(QString::fromLatin1(entry.caption));
        button->setObjectName(QString::fromLatin1(entry.objectName));
        button->setCheckable(true);
        button->setChecked(selected);
        button->setFixedHeight(25);
        const QColor background = selected ? QColor(Qt::white) : theme.surface;
        // The selected button is white in both themes and so needs black text; white text is for
        // unselected buttons on the dark surface.
        const QColor text = !selected && theme.isDark() ? QColor(Qt::white) : QColor(Qt::black);
        button->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: 1px solid grey;"
                                             " border-radius: 12px; padding: 0 12px; font-size: 12pt; }")
                                  .arg(background.name(), text.name()));
        const TransfersFilter filter = entry.filter;
        // The notifier is captured by reference and belongs to the core context, so that has to
        // outlive the buttons. The filter is captured by value, as the loop entry is gone from
        // scope by then.
        connect(button, &QPushButton::clicked, this, [this, &transfersFilter, filter] {
            // The state is set before the flags are worked out. Clicking the filter already in
            // force still runs applyFilter(), which judges the rows afresh.
            transfersFilter.setState(filter);
            applyFilter(filter);
        });
        row->addWidget(button);
    }
    return area;
}
