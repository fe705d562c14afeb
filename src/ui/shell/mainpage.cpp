/*
 * Drives the application's main page from creation to quit. Construction starts the connection
 * probe and the loads, builds the views, connects the signals and posts the delayed steps; after
 * that, connection changes, alerts, keys, tray requests and notification clicks each enter through
 * their own handler. Long work runs in coroutines, many of them handed to runDetached, and several
 * hold a QPointer because the page can be destroyed while they wait. The explorer panels are
 * reached through the slots of the explorer session, which can be null, so the code tests a slot
 * before using it. Connection changes end in build(), which refreshes the status bar and picks the
 * view to show.
 */
#include "shell/mainpage.h"

#include "shell/jobgroupinfodialog.h"

#include "shell/appcontext.h"
#include "explorer/explorersession.h"
#include "util/detachedtask.h"

#include "rclone/api.h"
#include "connections/commserver.h"
#include "connections/connectioncontroller.h"
#include "connections/embeddedrclonemanager.h"
#include "mounts/mountcontroller.h"
#include "remotes/fetchremotelist.h"
#include "jobs/alertnotifier.h"
#include "explorer/copycutpastestatenotifier.h"
#include "jobs/corestatsnotifier.h"
#include "jobs/jobstatusnotifier.h"
#include "settings/settingscontroller.h"
#include "connections/providers.h"
#include "telemetry/telemetry.h"
#include "db/databaseerror.h"
#include "db/mount.h"
#include "l10n/applocalizations.h"
#include "explorer/cutcopypaste.h"
#include "remotes/nasoffer.h"
#include "remotes/newremoteprovideritem.h"
#include "kit/ansiparser.h"
#include "util/applog.h"
#include "kit/logviewer.h"
#include "shell/mainmenubar.h"
#include "kit/dlgutil.h"
#include "util/global.h"
#include "settings/applock.h"
#include "settings/preferences.h"
#include "kit/retranslate.h"
#include "kit/richtextdialog.h"
#include "shell/shellservices.h"
#include "telemetry/usagedatacollector.h"
#include "shell/windowhelpers.h"
#include "explorer/paneloperations.h"
#include "shell/traymenu.h"
#include "kit/customdialog.h"

#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>

#include <qcoro/qcorotimer.h>

namespace {

// Read back by loadPanelCount, which turns whatever number it finds into 1 or 2.
const QString kPanelCountKey = QStringLiteral("panelCount");
// Holds local time as ISO text with milliseconds, written only after an update check that reported
// success.
const QString kLastUpdateCheckKey = QStringLiteral("lastUpdateCheck");
// A missing value reads as false, and the delayed tray step then leaves the tray alone.
const QString kTrayWarnedKey = QStringLiteral("tray_already_warned");
// A missing value counts as true when the app quits.
const QString kKillRcloneKey = QStringLiteral("kvora.killRcloneWithApp");
// How long the quit question waits for the embedded rclone to say whether it runs a job.
constexpr std::chrono::milliseconds kJobListWait{5000};

// Whether the embedded rclone that this process ends runs a transfer, whoever started it: a
// window closed since, whose list no longer counts it, among them. False when it is not
// running, does not answer, or is another process's (which runs it on).
QCoro::Task<bool> embeddedJobRunning(const EmbeddedRcloneManager& embedded)
{
    // Decided without a request, so quitting with no embedded rclone of this process to end does
    // not spend the wait.
    if (embedded.port() == -1 || embedded.followsMainWindow())
        co_return false;
    auto asking = API::jobRunningAt(embedded.internalConnectionInfo(), kJobListWait);
    co_return (co_await std::move(asking)).value_or(false);
}

// One entry per remote, in list order and with duplicates kept: two remotes of type "drive" give
// "drive" twice.
QStringList remoteTypes(const FetchRemoteList& remotes)
{
    QStringList types;
    for (const auto& item : remotes.remoteItemList())
        types.append(item->remoteType);
    return types;
}

// Reads the remotes, version and settings at the moment of the call, so each timer tick reports
// what is configured by then. The page first calls it after the remotes have loaded; called
// earlier, it could report an incomplete list.
void sendStartupTelemetry(const CoreContext& core)
{
    runDetached(telemetry::sendStartupEvent(remoteTypes(core.remotes()), core.windowProcess().appVersion,
                                          telemetry::targetFromSettings(core.settings().state(), core.replyBudget())),
                QStringLiteral("The start-up telemetry"));
}

// Records a usage event; nobody waits for it.
void logUsage(UsageDataCollector& usage, const QString& event, std::optional<UsageParameters> parameters = std::nullopt)
{
    runDetached(usage.logEvent(event, std::move(parameters)), QStringLiteral("Logging the usage event ") + event);
}

} // namespace

// QCoro tasks begin running when they are called, so initializeControllers runs up to its first
// wait before the layout below exists. The views are built before the connection and alert signals
// are connected, because onConnectionChanged ends in build(), which switches m_pages between them.
MainPage::MainPage(AppContext& context, QWidget* parent) : QWidget(parent), m_context(context)
{
    setObjectName(QStringLiteral("mainPage"));
    // 1. Notification responses.
    runDetached(initLocalNotification(), QStringLiteral("Following the notification responses"));
    // 2. The connection test and the loads, running on until the version probe.
    runDetached(initializeControllers(), QStringLiteral("The main page's start-up loads"));
    // 3. The connection the page shows.
    m_currentConnection = m_context.core().connections().selectedConnection();
    // 4. The keyboard.
    qApp->installEventFilter(this);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_pages = new QStackedWidget;
    layout->addWidget(m_pages);
    // Both views are kept in the stack, and build() only switches between them, so changing the
    // view does not by itself rebuild the explorer panels.
    m_mainView = buildMainView();
    m_noConnectionView = buildMainViewNoConnection();
    m_pages->addWidget(m_mainView);
    m_pages->addWidget(m_noConnectionView);

    connect(&m_context.core().connections(), &ConnectionController::changed, this, &MainPage::onConnectionChanged);
    // The probe of a new selection fills in its version, maybe after the selection's reload
    // has already rebuilt the page. A selection made while the embedded rclone starts is
    // shown once that start has ended, like its reload.
    for (auto signal : {&ConnectionController::selectionProbed, &ConnectionController::reachabilityChanged}) {
        connect(&m_context.core().connections(), signal, this, [this] {
            if (!m_waitingForEmbeddedStart)
                updateStatusBar();
        });
    }
    connect(&m_context.core().alerts(), &AlertNotifier::changed, this, &MainPage::onAlert);
    connect(&m_telemetryTimer, &QTimer::timeout, this, [this] { sendStartupTelemetry(m_context.core()); });

    // Also picks up an alert raised before the signal was connected, because build() calls
    // onAlert, which reads the current state.
    build();

    // 5. The stored panel count, after the settings.
    QTimer::singleShot(0, this, [this] {
        // Runs after the constructor has returned, so whoever creates the page can connect to
        // panelCountLoaded first.
        runDetached(loadSettings(), QStringLiteral("Loading the settings"));
        runDetached(loadPanelCount(), QStringLiteral("Loading the panel count"));
    });
    // 6. The main window's delayed steps.
    QTimer::singleShot(0, this, [this] { startDelayedSteps(); });
}

// The panel slots belong to the session, not to the page, and would keep dangling pointers once
// the child widgets are deleted. The children still exist here, since QWidget deletes them later,
// so isAncestorOf can tell this page's panels from others, whose slots stay as they are.
MainPage::~MainPage()
{
    qApp->removeEventFilter(this);
    for (auto& key : m_context.explorerSession().panels()) {
        if (key && isAncestorOf(key))
            key = nullptr;
    }
}

// ---- Start-up --------------------------------------------------------------------------

QCoro::Task<void> MainPage::initializeControllers()
{
    // The page may be deleted during any wait below, so its members are used again only after this
    // pointer has been checked.
    QPointer<MainPage> self(this);
    ShellServices& services = m_context.shellServices();
    const ConnectionInfoPtr atStart = m_context.core().connections().selectedConnection();
    // A connection of the user's keeps the selection whatever the embedded start does: it is
    // tested at once (the embedded start may wait on whatever listens at its old address).
    const bool userConnection = atStart && !atStart->isInternal;
    if (services.embeddedRcloneStarting() && !userConnection) {
        // The window is shown while the embedded rclone starts: the connection to test is
        // the one selected once that start has ended.
        m_waitingForEmbeddedStart = true;
        auto started = services.embeddedRcloneStarted();
        co_await std::move(started);
        if (!self)
            co_return;
        // Cleared before the call below, which would otherwise return at once. That call then
        // takes up the selection changes that were ignored while the flag was set.
        m_waitingForEmbeddedStart = false;
        onConnectionChanged();
    }
    // Stays false when nothing is selected, so that case ends in the same dialog as a failed
    // probe.
    bool connected = false;
    if (m_context.core().connections().selectedConnection()) {
        auto test = testSelectedConnection();
        connected = co_await std::move(test);
        if (!self)
            co_return;
        // The probe filled in the version and the operating system.
        updateStatusBar();
    }
    // Ends the start-up: no provider, remote or mount load, no controllersLoaded signal and no
    // telemetry timer. Nothing in this method tries again.
    if (!connected) {
        QTimer::singleShot(0, this, [this] { showNoConnectionDialog(this); });
        co_return;
    }
    // All three loads are started before the first wait, so they can overlap: loads of 1, 2 and 3
    // seconds can be done after about 3 instead of 6.
    auto providers = m_context.core().providers().init();
    auto remotes = m_context.core().remotes().fetchAllRemoteDetails();
    auto mounts = m_context.shellServices().initMounts();
    co_await std::move(providers);
    co_await std::move(remotes);
    co_await std::move(mounts);
    if (!self)
        co_return;
    updateStatusBar();
    Q_EMIT controllersLoaded();
    // Other windows stop here, so the start-up event comes from the main window's process and not
    // once from each window.
    if (!m_context.core().windowProcess().isMainWindow())
        co_return;
    // The first event goes out on the next turn of the event loop and the timer repeats it, by
    // default every 86400 * 1000 ms, which is 24 hours.
    QTimer::singleShot(0, this, [this] { sendStartupTelemetry(m_context.core()); });
    m_telemetryTimer.start(m_timing.telemetryIntervalMs);
}

// Judges the connection that is selected at the call, even if the selection changes while the
// probe runs. Without a selection it returns false and sends nothing. After the wait it uses only
// its locals, not the page's members. Storing an embedded connection that answered is detached, so
// the result does not wait for it.
QCoro::Task<bool> MainPage::testSelectedConnection()
{
    ConnectionController& connections = m_context.core().connections();
    const ConnectionInfoPtr connection = connections.selectedConnection();
    if (!connection)
        co_return false;
    auto probe = API::getVersion(connection);
    const GetVersionResult result = co_await std::move(probe);
    const bool ok = result.succeeded();
    if (ok && connection->isInternal)
        runDetached(connections.setInternalConnection(connection), QStringLiteral("Storing the embedded connection"));
    co_return ok;
}

// The button handlers capture the services and the dialog but not the page, and use the dialog as
// their context, so they end with the dialog. A null context gives a dialog without a parent.
void MainPage::showNoConnectionDialog(QWidget* context)
{
    UsageDataCollector& usage = m_context.core().usage();
    logUsage(usage, QStringLiteral("show_no_connection_dialog"));
    const AppLocalizations& l10n = AppLocalizations::of();
    auto* title = new QLabel(l10n.noConnection());
    title->setTextFormat(Qt::PlainText);
    QFont font = title->font();
    font.setPixelSize(18);
    title->setFont(font);
    auto* message = new QLabel(l10n.noValidConnection());
    message->setTextFormat(Qt::PlainText);
    message->setWordWrap(true);
    message->setMaximumWidth(480);
    // Without a connection of the user's, the embedded rclone is the one that failed: its
    // start says why.
    const ConnectionInfoPtr selected = m_context.core().connections().selectedConnection();
    const QString startError = m_context.shellServices().embeddedRcloneStartError();
    QWidget* content = message;
    // With a connection of the user's selected, a failed embedded start is not the cause, so its
    // text stays out and the plain message is the whole content.
    if ((!selected || selected->isInternal) && !startError.isEmpty()) {
        content = new QWidget;
        auto* column = new QVBoxLayout(content);
        column->setContentsMargins(0, 0, 0, 0);
        column->addWidget(message);
        auto* reason = new QLabel(startError);
        reason->setObjectName(QStringLiteral("embeddedStartError"));
        // The reason is text from outside the translations; as plain text, angle brackets in it
        // are shown and not read as markup.
        reason->setTextFormat(Qt::PlainText);
        reason->setWordWrap(true);
        reason->setMaximumWidth(480);
        reason->setTextInteractionFlags(Qt::TextSelectableByMouse);
        column->addWidget(reason);
    }

    auto* connectionsButton = new QPushButton(l10n.rcloneConnections());
    connectionsButton->setObjectName(QStringLiteral("rcloneConnectionsButton"));
    auto* logButton = new QPushButton(l10n.applicationLog());
    logButton->setObjectName(QStringLiteral("applicationLogButton"));
    auto* closeButton = new QPushButton(l10n.close());
    closeButton->setObjectName(QStringLiteral("closeButton"));
    for (QPushButton* button : {connectionsButton, logButton, closeButton})
        button->setFlat(true);

    QWidget* parent = context ? context->window() : nullptr;
    auto* dialog = new CustomDialog(title, content, {connectionsButton, logButton, closeButton}, 25, parent);
    dialog->setObjectName(QStringLiteral("noConnectionDialog"));
    // The dialog's parent is the window, so it can outlive the widget it was opened for; the
    // connection manager is then given null instead of a dangling pointer.
    QPointer<QWidget> page(context);
    ShellServices& shell = m_context.shellServices();
    // The dialog is accepted before the connection manager opens. The log button below leaves it
    // open and opens the log from it.
    connect(connectionsButton, &QPushButton::clicked, dialog, [dialog, page, &usage, &shell] {
        dialog->accept();
        logUsage(usage, QStringLiteral("click_connection_manager"));
        shell.showConnectionManager(page);
    });
    connect(logButton, &QPushButton::clicked, dialog, [dialog, &usage] {
        logUsage(usage, QStringLiteral("click_application_log"));
        openLogView(dialog);
    });
    connect(closeButton, &QPushButton::clicked, dialog, &QDialog::accept);
    dlgutil::openDismissible(dialog);
    Q_EMIT noConnectionDialogShown(dialog);
}

QCoro::Task<void> MainPage::loadSettings()
{
    // The settings were loaded with the application context.
    co_return;
}

QCoro::Task<void> MainPage::loadPanelCount()
{
    const QVariant stored = Preferences::store().value(kPanelCountKey);
    // Kept when nothing is stored or the value is not a number. Otherwise anything below 2 gives 1
    // and the rest gives 2: a stored 0 or -3 becomes 1, 5 becomes 2, and "abc" stays at 2 with a
    // warning in the log.
    int count = 2;
    if (stored.isValid()) {
        bool ok = false;
        const int value = stored.toInt(&ok);
        if (ok)
            count = value < 2 ? 1 : 2;
        else
            appLogWarning(QStringLiteral("Ignoring a stored panel count that is not a number: ") + stored.toString());
    }
    m_context.explorerSession().setPanelCount(count);
    // m_viewCount starts at 1, so a loaded 1 normally returns early from setViewCount and keeps
    // the panels already built. The signal below is sent either way.
    setViewCount(count);
    Q_EMIT panelCountLoaded(count);
    co_return;
}

QCoro::Task<void> MainPage::savePanelCount(int count)
{
    Preferences::store().setValue(kPanelCountKey, count);
    co_return;
}

// The user's own change: it is shown, logged with the new count, passed to the session and stored.
// setViewCount alone does only the first of these.
void MainPage::togglePanelCount()
{
    const int count = m_viewCount == 1 ? 2 : 1;
    setViewCount(count);
    logUsage(m_context.core().usage(), QStringLiteral("on_toggle_view_count"),
             UsageParameters{{QStringLiteral("viewCount"), QString::number(count)}});
    m_context.explorerSession().setPanelCount(count);
    runDetached(savePanelCount(count), QStringLiteral("Saving the panel count"));
}

// Changes only what this page shows. The stored count and the session's count are the caller's
// business, which lets openSourceAndDestinationRemote show two panels for now. The early return
// keeps an unchanged count from rebuilding the panels.
void MainPage::setViewCount(int count)
{
    if (m_viewCount == count)
        return;
    m_viewCount = count;
    if (m_menuBar)
        m_menuBar->setPanelCount(count);
    buildExplorerPanelView();
}

// Only the main window goes on, so several windows do not each set up a tray or mount the same
// remotes. The delays all count from this call and do not wait for one another: by default 1, 2,
// 10 and 300 seconds. The four delays are read here, so a later setTiming no longer moves them;
// autoMountStepMs is read when the mounts start.
void MainPage::startDelayedSteps()
{
    if (!m_context.core().windowProcess().isMainWindow())
        return;
    const Timing& delays = m_timing;
    QTimer::singleShot(delays.trayMs, this, [this] {
        // The page becomes a tray listener below whether or not the tray is set up here.
        if (Preferences::store().value(kTrayWarnedKey).toBool())
            runDetached(m_context.tray().setupTray(this), QStringLiteral("Setting up the tray"));
        registerAsTrayListener();
    });
    QTimer::singleShot(delays.autoMountMs, this,
                       [this] { runDetached(_autoMount(), QStringLiteral("The automatic mounts")); });
    QTimer::singleShot(delays.nasOfferMs, this,
                       [this] { runDetached(offerNasDevice(), QStringLiteral("The NAS offer")); });
    QTimer::singleShot(delays.updateCheckMs, this,
                       [this] { runDetached(checkForMonthlyUpdate(), QStringLiteral("The monthly update check")); });
}

void MainPage::registerAsTrayListener()
{
    m_trayListener = true;
}

QCoro::Task<void> MainPage::_autoMount()
{
    // autoMount is an optional callback; when it is not set, this step does nothing.
    if (!m_context.shellServices().autoMount)
        co_return;
    auto mounting = m_context.shellServices().autoMount(m_timing.autoMountStepMs);
    co_await std::move(mounting);
}

QCoro::Task<void> MainPage::offerNasDevice()
{
    // The conditions are tested once, when the delay has run out. If a dialog is open at that
    // moment, the offer is dropped, and startDelayedSteps does not schedule another.
    ShellServices& services = m_context.shellServices();
    // Not over another dialog, and only when a device was found.
    if (!isVisible() || QApplication::activeModalWidget() || !dlgutil::openDialogs().isEmpty() ||
        !services.nasDevicesFound())
        co_return;
    QPointer<MainPage> self(this);
    auto offer = nasoffer::offerDetectedNas(m_context, this,
                                            getNewRemoteProviderItems(m_context.core().providers().providers()));
    const bool saved = co_await std::move(offer);
    if (self && saved)
        build();
}

bool MainPage::isUpdateCheckDue(const std::optional<QDateTime>& lastCheck, const QDateTime& now)
{
    if (!lastCheck)
        return true;
    // Whole days, truncated toward zero.
    const qint64 days = lastCheck->msecsTo(now) / (qint64(86400) * 1000);
    // 29 days and 23 hours count as 29 and are not due; exactly 30 times 24 hours is due. A last
    // check that lies in the future, after the clock was set back, gives zero or a negative number
    // and is not due either.
    return days >= 30;
}

QCoro::Task<void> MainPage::checkForMonthlyUpdate()
{
    QSettings& store = Preferences::store();
    // Stays empty when nothing is stored or the text is not an ISO date. Both make the check due,
    // and a successful check then replaces the unreadable text.
    std::optional<QDateTime> last;
    const QVariant stored = store.value(kLastUpdateCheckKey);
    if (stored.isValid()) {
        const QDateTime parsed = QDateTime::fromString(stored.toString(), Qt::ISODateWithMs);
        if (parsed.isValid())
            last = parsed;
        else
            appLogError(QStringLiteral("Failed to parse last update check date: not a date: ") + stored.toString());
    }
    if (!isUpdateCheckDue(last, QDateTime::currentDateTime()))
        co_return;
    auto check = m_context.shellServices().checkForUpdates();
    // Only a successful check stores the time, so a failed one is due again the next time this
    // runs instead of 30 days later.
    const bool checked = co_await std::move(check);
    if (checked)
        Preferences::store().setValue(kLastUpdateCheckKey, QDateTime::currentDateTime().toString(Qt::ISODateWithMs));
}

// Installed on the application, so it sees the events of every widget and window of this process,
// dialogs included. Qt delivers a key to the native window first and then to the focused widget
// and perhaps its parents; testing for the window keeps one key press from being handled several
// times. m_infoView is tested first because the filter is already active while the views are still
// being built. The base class returns false, so no event is swallowed.
bool MainPage::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    // Each key event once: when it reaches the window, before the focused control.
    if ((type == QEvent::KeyPress || type == QEvent::KeyRelease) && watched->isWindowType())
        onKeyEvent(static_cast<QKeyEvent*>(event));
    // The content's height or the panels' least height changed (a tab's table came or went):
    // the information panel's share of a low window follows.
    if (m_infoView && ((type == QEvent::LayoutRequest && watched == m_panelsRow)
                       || (type == QEvent::Resize && watched == m_contentLayout->parentWidget())))
        applyInfoViewLayout();
    return QWidget::eventFilter(watched, event);
}

bool MainPage::onKeyEvent(QKeyEvent* event)
{
    // Releases and repeats are dropped, so holding Ctrl+W down asks for one close, not many.
    if (event->isAutoRepeat() || event->type() != QEvent::KeyPress)
        return false;
    // The modifiers held at this key press, as the event carries them.
    const bool modifierHeld = event->modifiers().testFlag(Qt::ControlModifier);
    const int key = event->key();

    // Copy, cut and paste are the explorer views' own actions, on the view that has the focus.
    if (key == Qt::Key_Escape) {
        // The clipboard's items and the notifier's state are reset together, so a cancelled copy
        // or cut is not left half in place.
        m_context.core().clipboard().clearItems();
        m_context.core().copyCutPaste().resetState();
    }
    // Only Control is tested, so Ctrl+Shift+W closes too. On macOS, Qt by default reports the
    // Command key as this modifier.
    if (modifierHeld && key == Qt::Key_W) {
        QPointer<MainPage> self(this);
        // Posted, so the window is not closed while the event filter is still handling this key.
        QTimer::singleShot(0, this, [self] {
            if (self)
                self->window()->close();
        });
    }
    return false;
}

// ---- Build-time reactions ----------------------------------------------------------------

void MainPage::build()
{
    // Runs at creation, after a connection change and after a NAS remote was saved, so what it
    // calls must bear being repeated.
    onAlert();
    updateStatusBar();
    // onConnectionChanged replaces m_currentConnection only with a selection that is not null, so
    // a selection that goes away leaves the main view up.
    m_pages->setCurrentWidget(m_currentConnection ? m_mainView : m_noConnectionView);
}

void MainPage::onAlert()
{
    AlertNotifier& alerts = m_context.core().alerts();
    // A copy, so the message outlives clearAlert below. An alert that is no longer visible ends
    // the method, which makes repeated calls harmless.
    const AlertState alert = alerts.state();
    if (!alert.visible)
        return;
    const QString message = alert.message;
    // Cleared now so that the next alert is noticed; shown after this turn of the event loop.
    alerts.clearAlert();
    QPointer<MainPage> self(this);
    const bool dark = m_context.core().windowProcess().brightness == Brightness::Dark;
    QTimer::singleShot(0, this, [self, message, dark] {
        if (!self)
            return;
        // Turns the ANSI sequences in the message into styled spans. The brightness is the one in
        // force when the alert was taken, not when the dialog opens.
        AnsiParser parser(dark);
        parser.parse(message);
        showRichTextDialog(self, parser.spans());
    });
}

void MainPage::onConnectionChanged()
{
    // The selection made while the embedded rclone starts is taken once that start has ended.
    if (m_waitingForEmbeddedStart)
        return;
    // A start of the embedded rclone gives its connection a new record (a new credential,
    // maybe a new port), in every window: the page takes it, keeps its tabs and lists what
    // they show from the new server. Only another connection starts the panels afresh.
    const ConnectionInfoPtr selected = m_context.core().connections().selectedConnection();
    // A new record of the same connection counts as different here, and isSameConnection then
    // decides. An embedded rclone restarted on another port gets reloadAllTabs, and a different
    // server gets resetAllTabs. The first connection of all has no previous one, so neither runs
    // and build() just switches to the main view.
    if (selected && selected != m_currentConnection) {
        const ConnectionInfoPtr previous = std::exchange(m_currentConnection, selected);
        if (previous && !selected->isSameConnection(*previous))
            resetAllTabs();
        else if (previous)
            reloadAllTabs();
    }
    build();
}

// ---- Layout actions ------------------------------------------------------------------------

void MainPage::updateExplorerLayout()
{
    // The event carries the layout being left, not the new one: with vertical in force it logs
    // "ExplorerViewLayout.vertical" and then stores horizontal.
    SettingsController& settings = m_context.core().settings();
    const ExplorerViewLayout layout = settings.state().explorerViewLayout;
    const bool vertical = layout == ExplorerViewLayout::vertical;
    logUsage(
        m_context.core().usage(), QStringLiteral("on_update_explorer_layout"),
        UsageParameters{{QStringLiteral("layout"), QStringLiteral("ExplorerViewLayout.") +
                                                       (vertical ? QStringLiteral("vertical") : QStringLiteral("horizontal"))}});
    settings.updateExplorerViewLayout(vertical ? ExplorerViewLayout::horizontal : ExplorerViewLayout::vertical);
}

// The tab leaves its source before it joins the target; its root items and label travel in
// dragData. If both are the same panel, atIndex therefore applies to the row of tabs as it is
// after the removal.
void MainPage::moveTabBetweenPanels(const TabDragData& dragData, int targetPanelIndex, std::optional<int> atIndex)
{
    auto& keys = m_context.explorerSession().panels();
    // Checked as signed numbers before the casts below, where a negative index would turn into a
    // huge one. A bad index or an empty slot returns before either panel is changed.
    if (dragData.panelIndex < 0 || dragData.panelIndex >= int(keys.size()) || targetPanelIndex < 0 ||
        targetPanelIndex >= int(keys.size()))
        return;
    ExplorerPanelView* source = keys[size_t(dragData.panelIndex)];
    ExplorerPanelView* target = keys[size_t(targetPanelIndex)];
    if (!source || !target)
        return;
    PanelOperations& ops = m_context.panelOperations();
    ops.removeTabByIndex(source, dragData.tabIndex, false);
    ops.addTabWithRootItems(target, dragData.content.rootItems, dragData.content.tabLabel, atIndex);
    runDetached(ops.saveTabs(source), QStringLiteral("Saving the tabs of the panel a tab left"));
    runDetached(ops.saveTabs(target), QStringLiteral("Saving the tabs of the panel a tab joined"));
}

void MainPage::openSourceAndDestinationRemote(const QString& source, const QString& destination)
{
    // Read before setViewCount changes it, because it decides below whether the destination can be
    // opened at once.
    const bool secondWasShown = m_viewCount == 2;
    // Two panels from now on, without changing the stored count.
    setViewCount(2);
    PanelOperations& ops = m_context.panelOperations();
    ExplorerSession& session = m_context.explorerSession();
    // An empty name leaves its side alone: with only a destination given, two panels are shown and
    // just the second gets a tab.
    if (!source.isEmpty()) {
        if (ExplorerPanelView* first = session.panels()[0])
            ops.selectOrAddTabUsingRemoteName(first, source);
    }
    if (destination.isEmpty())
        return;
    // Looks up the second slot when it runs, so it finds the panel that is there by then. The name
    // is captured by value because the caller's string may be gone on the next turn.
    auto openDestination = [&ops, &session, destination] {
        if (ExplorerPanelView* second = session.panels()[1])
            ops.selectOrAddTabUsingRemoteName(second, destination);
    };
    // A second panel that has only just been added gets one turn of the event loop before a tab is
    // opened in it.
    if (secondWasShown)
        openDestination();
    else
        QTimer::singleShot(0, this, openDestination);
}

// ---- Tray actions and quitting -----------------------------------------------------------

void MainPage::_handleOpenRemote(const QString& remoteName)
{
    PanelOperations& ops = m_context.panelOperations();
    ExplorerSession& session = m_context.explorerSession();
    // An open tab of the remote is reused before a new one is added. The first panel that has one
    // wins, and a second panel showing the same remote is left as it is.
    for (ExplorerPanelView* panel : session.panels()) {
        if (panel && ops.isRemoteTabOpen(panel, remoteName)) {
            ops.selectOrAddTabUsingRemoteName(panel, remoteName);
            return;
        }
    }
    // The index of the last panel in use: a count of 2 gives 1, and a count of 1 gives 0. The
    // clamp makes a count of 0 give 0 as well and keeps a count above the number of slots on the
    // last slot.
    const int last = std::clamp(session.panelCount(), 1, int(session.panels().size())) - 1;
    if (ExplorerPanelView* panel = session.panels()[size_t(last)])
        ops.addTab(panel, remoteName);
}

void MainPage::openNewMountDialog()
{
    // The dialog is opened through the first panel, so without one the request is dropped.
    if (ExplorerPanelView* first = m_context.explorerSession().panels()[0])
        m_context.panelOperations().showMountDialog(first);
}

QString MainPage::_prepareDialogContent(bool killRclone)
{
    // When rclone ends with the app, running transfers end too, so the question speaks of
    // cancelling them; otherwise it only asks about closing the app.
    const AppLocalizations& l10n = AppLocalizations::of();
    return killRclone ? l10n.confirmQuitAppAndCancelAllActiveTransfers() : l10n.confirmCloseAppWhenJobsRunning();
}

QCoro::Task<void> MainPage::processMainAppQuit(QuitQuestion question)
{
    // The order matters: look for running transfers, ask, flush the usage data, tell the other
    // windows to terminate, and close last. A cancelled question or an exception returns before
    // the closing step is reached.
    QPointer<MainPage> self(this);
    bool killRclone = true;
    try {
        auto logged = m_context.core().usage().logEvent(QStringLiteral("on_process_main_app_quit"));
        co_await std::move(logged);
        const QVariant stored = Preferences::store().value(kKillRcloneKey);
        // Rclone ends with the app unless the preference is stored as false.
        killRclone = !stored.isValid() || stored.toBool();
        CommServer* server = m_context.core().commServer();
        // Without a server the list is empty and the loop over the other windows does nothing.
        const QList<int> clients = server ? server->getClients() : QList<int>();
        // With QuitQuestion::none both searches are skipped, jobsRunning stays false and no dialog
        // appears.
        const bool asks = question == QuitQuestion::askWhenTransfersRun;
        // Also a transfer whose request is on its way and that no statistics poll has seen yet.
        bool jobsRunning = asks && m_context.core().jobStatus().workRunning();
        // Each search runs only if the one before found nothing: first this process's own state,
        // then the embedded rclone, which may take the full wait, then the other windows.
        if (asks && !jobsRunning) {
            auto running = embeddedJobRunning(m_context.core().embeddedRclone());
            jobsRunning = co_await std::move(running);
            if (!self)
                co_return;
        }
        appLogDebug(QStringLiteral("jobsRunning = ") + (jobsRunning ? QStringLiteral("true") : QStringLiteral("false")));
        if (asks && !jobsRunning) {
            // One window after the other; a window that does not answer within the channel's
            // response time-out counts as gone.
            for (int client : clients) {
                auto ask = server->sendMessageAndReceiveResponse(client);
                const CommReply reply = co_await std::move(ask);
                if (!reply.ok()) {
                    appLogError(QStringLiteral("Failed to ask a window about running jobs: ") + reply.error());
                    continue;
                }
                // Only the exact text "yes" counts, and the first one ends the loop. With the
                // answers "no", a time-out and "yes" from three windows, the time-out is logged
                // and skipped, and the third answer brings up the question.
                if (reply.message() == QStringLiteral("yes")) {
                    jobsRunning = true;
                    break;
                }
            }
        }
        if (jobsRunning) {
            const AppLocalizations& l10n = AppLocalizations::of();
            auto dialog = showChoiceDialog(l10n.appRunningInBackgroundTitle(), _prepareDialogContent(killRclone),
                                           {ButtonAction{l10n.ok(), [] { closeTopDialog(true); }, true},
                                            ButtonAction{l10n.cancel(), [] { closeTopDialog(false); }}});
            // The value comes from the closeTopDialog call of the pressed button. False ends the
            // quit with nothing flushed and no window told to terminate.
            const bool confirmed = co_await std::move(dialog);
            if (!confirmed)
                co_return;
        }
        // Waited for, not detached, because the process goes down afterwards and could cut a
        // detached send short.
        auto flush = m_context.core().usage().sendDataOnClose();
        co_await std::move(flush);
        if (server)
            server->broadcastMessage(QStringLiteral("terminate"));
    } catch (const std::exception& e) {
        appLogError(QStringLiteral("Quitting stopped: ") + QString::fromUtf8(e.what()));
        co_return;
    }
    // The window (and this page with it) goes here.
    auto close = windowhelpers::closeAppAndKillRclone(m_context.windows(), killRclone,
                                                     m_context.shellServices().killEmbeddedRclone);
    // Has to stay the last step: the page may be gone when this wait ends, and nothing checks for
    // that afterwards.
    co_await std::move(close);
}

// ---- Notifications and job-group details ------------------------------------------------

QCoro::Task<void> MainPage::initLocalNotification()
{
    DesktopNotifications& notifications = m_context.core().notifications();
    notifications.initialize();
    connect(&notifications, &DesktopNotifications::notificationResponse, this, [this](const NotificationResponse& response) {
        runDetached(handleNotificationResponse(response), QStringLiteral("Answering a notification"));
    });
    co_return;
}

// Takes the response by value: the signal's argument is only a reference, and the coroutine still
// needs the payload after its waits.
QCoro::Task<void> MainPage::handleNotificationResponse(NotificationResponse response)
{
    const QString& action = response.actionId;
    if (action.isEmpty())
        co_return;
    // Accepts the details action or an id that starts with "job/", such as "job/12"; others are
    // ignored. The group is looked up by the payload, not by the number in the id.
    if (action != QLatin1String(DesktopNotifications::kDetailsAction) && !action.startsWith(QStringLiteral("job/")))
        co_return;
    if (response.payload.isEmpty())
        co_return;
    QPointer<MainPage> self(this);
    // A notification (or the tray's message standing in for one) shows nothing of a locked app.
    auto unlocking = m_context.core().appLock().unlock();
    const bool unlocked = co_await std::move(unlocking);
    if (!self || !unlocked)
        co_return;
    // Both may stay empty, and the dialog opens all the same with whatever was read. An unknown id
    // leaves both empty; a failure while reading the items leaves the group set and the items
    // empty.
    std::optional<DbJobGroupInfo> group;
    std::optional<QList<DbTransferredItem>> items;
    try {
        auto read = DbJobGroupInfo::getByJobGroupIdString(response.payload);
        group = co_await std::move(read);
        if (group) {
            auto readItems = group->getTransferredItems();
            items = co_await std::move(readItems);
        }
    } catch (const std::exception& e) {
        appLogError(QStringLiteral("Failed to read the job group ") + response.payload + QStringLiteral(": ") +
                    QString::fromUtf8(e.what()));
    }
    if (!self)
        co_return;
    showJobGroupInfoDialog(this, group, items);
}

QDialog* MainPage::showJobGroupInfoDialog(QWidget* context, const std::optional<DbJobGroupInfo>& groupInfo,
                                          const std::optional<QList<DbTransferredItem>>& transferredItems)
{
    return JobGroupInfoDialog::showDialog(context, groupInfo, transferredItems);
}

QString MainPage::formatBytes(qint64 count)
{
    return JobGroupInfoDialog::formatBytes(count);
}
