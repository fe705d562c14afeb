#include "shell/mainpage.h"

#include "shell/jobgroupinfodialog.h"

#include "shell/appcontext.h"
#include "explorer/explorersession.h"
#include "util/detachedtask.h"

#include "rclone/api.h"
#include "connections/commserver.h"
#include "connections/connectioncontroller.h"
#include "remotes/fetchremotelist.h"
#include "jobs/alertnotifier.h"
#include "explorer/copycutpastestatenotifier.h"
#include "jobs/corestatsnotifier.h"
#include "settings/settingscontroller.h"
#include "connections/providers.h"
#include "telemetry/telemetry.h"
#include "db/databaseerror.h"
#include "db/mount.h"
#include "l10n/applocalizations.h"
#include "explorer/cutcopypaste.h"
#include "remotes/nasoffer.h"
#include "remotes/newremoteprovideritem.h"
#include "kit/apptheme.h"
#include "kit/ansiparser.h"
#include "util/applog.h"
#include "kit/dlgutil.h"
#include "util/global.h"
#include "settings/preferences.h"
#include "kit/retranslate.h"
#include "shell/mainmenubar.h"
#include "kit/richtextdialog.h"
#include "shell/shellservices.h"
#include "telemetry/usagedatacollector.h"
#include "shell/windowhelpers.h"
#include "explorer/paneloperations.h"
#include "info/infoview.h"
#include "kit/logviewer.h"
#include "shell/traymenu.h"
#include "kit/customdialog.h"

#include <QApplication>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <exception>

#include <qcoro/qcorotimer.h>

namespace {

const QString kPanelCountKey = QStringLiteral("panelCount");
const QString kLastUpdateCheckKey = QStringLiteral("lastUpdateCheck");
const QString kTrayWarnedKey = QStringLiteral("tray_already_warned");
const QString kKillRcloneKey = QStringLiteral("kvora.killRcloneWithApp");
constexpr int kContentMargin = 10;
constexpr int kTitleBarHeight = 32;

QWindow* windowOf(QWidget* widget)
{
    QWidget* top = widget->window();
    return top ? top->windowHandle() : nullptr;
}

void toggleMaximized(QWidget* widget)
{
    QWidget* top = widget->window();
    if (top->isMaximized())
        top->showNormal();
    else
        top->showMaximized();
}

// The window's top and bottom stretched to the work area of its screen, keeping its width.
void maximizeVertically(QWidget* widget)
{
    QWidget* top = widget->window();
    const QScreen* screen = top->screen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    QRect frame = top->geometry();
    frame.setTop(area.top());
    frame.setBottom(area.bottom());
    top->setGeometry(frame);
}

// A strip that moves the window when dragged and answers a double-click.
class DragArea : public QWidget {
public:
    explicit DragArea(std::function<void()> onDoubleClick = {}, QWidget* parent = nullptr)
        : QWidget(parent), m_onDoubleClick(std::move(onDoubleClick))
    {
    }

protected:
    void mousePressEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton) {
            if (QWindow* window = windowOf(this))
                window->startSystemMove();
        }
        QWidget::mousePressEvent(event);
    }
    void mouseDoubleClickEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton && m_onDoubleClick)
            m_onDoubleClick();
    }

private:
    std::function<void()> m_onDoubleClick;
};

// One window resize edge or corner: a drag resizes the window from it; a double-click on the
// top or bottom edge stretches the window vertically.
class ResizeEdge : public QWidget {
public:
    ResizeEdge(Qt::Edges edges, Qt::CursorShape cursor, int height, int width, std::optional<QColor> color = {})
        : m_edges(edges)
    {
        setCursor(cursor);
        if (height > 0)
            setFixedHeight(height);
        if (width > 0)
            setFixedWidth(width);
        if (color) {
            setAutoFillBackground(true);
            QPalette palette = this->palette();
            palette.setColor(QPalette::Window, *color);
            setPalette(palette);
        }
    }

protected:
    void mousePressEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton) {
            if (QWindow* window = windowOf(this))
                window->startSystemResize(m_edges);
        }
    }
    void mouseDoubleClickEvent(QMouseEvent*) override
    {
        if (m_edges == Qt::TopEdge || m_edges == Qt::BottomEdge)
            maximizeVertically(this);
    }

private:
    Qt::Edges m_edges;
};

// The handle between the explorer panels and the information panel.
class ResizeHandle : public QWidget {
public:
    explicit ResizeHandle(std::function<void(double)> onDrag) : m_onDrag(std::move(onDrag))
    {
        setFixedHeight(10);
        setCursor(Qt::SizeVerCursor);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        const QRect icon(width() / 2 - 6, height() / 2 - 6, 12, 12);
        QIcon(QStringLiteral(":/icons/window/drag_handle.svg")).paint(&painter, icon);
    }
    void mousePressEvent(QMouseEvent* event) override { m_lastY = event->globalPosition().y(); }
    void mouseMoveEvent(QMouseEvent* event) override
    {
        if (!(event->buttons() & Qt::LeftButton))
            return;
        const double y = event->globalPosition().y();
        const double dy = y - m_lastY;
        m_lastY = y;
        if (dy != 0)
            m_onDrag(dy);
    }

private:
    std::function<void(double)> m_onDrag;
    double m_lastY = 0;
};

QToolButton* windowButton(const QString& objectName, const QString& icon, std::function<void()> onClick)
{
    auto* button = new QToolButton;
    button->setObjectName(objectName);
    button->setAutoRaise(true);
    button->setFixedSize(40, kTitleBarHeight);
    button->setIcon(QIcon(icon));
    button->setIconSize(QSize(16, 16));
    QObject::connect(button, &QToolButton::clicked, button, std::move(onClick));
    return button;
}

QLabel* productLabel(const QString& version)
{
    auto* label = new QLabel(QStringLiteral("Nimbara ") + version);
    label->setObjectName(QStringLiteral("productVersion"));
    label->setTextFormat(Qt::PlainText);
    return label;
}

// The no-connection page's log viewer draws on a dark palette whatever the theme.
QPalette darkPalette()
{
    QPalette palette;
    palette.setColor(QPalette::Window, QColor(0x21, 0x21, 0x21));
    palette.setColor(QPalette::Base, QColor(0x2a, 0x2a, 0x2a));
    palette.setColor(QPalette::WindowText, QColor(0xee, 0xee, 0xee));
    palette.setColor(QPalette::Text, QColor(0xee, 0xee, 0xee));
    palette.setColor(QPalette::Button, QColor(0x33, 0x33, 0x33));
    palette.setColor(QPalette::ButtonText, QColor(0xee, 0xee, 0xee));
    return palette;
}

QStringList remoteTypes(const FetchRemoteList& remotes)
{
    QStringList types;
    for (const auto& item : remotes.remoteItemList())
        types.append(item->remoteType);
    return types;
}

void sendStartupTelemetry(const CoreContext& core)
{
    runDetached(telemetry::sendStartupEvent(remoteTypes(core.remotes()), core.windowProcess().appVersion,
                                          telemetry::targetFromSettings(core.settings().state())),
                QStringLiteral("The start-up telemetry"));
}

// Records a usage event; nobody waits for it.
void logUsage(UsageDataCollector& usage, const QString& event, std::optional<UsageParameters> parameters = std::nullopt)
{
    runDetached(usage.logEvent(event, std::move(parameters)), QStringLiteral("Logging the usage event ") + event);
}

} // namespace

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
    m_mainView = buildMainView();
    m_noConnectionView = buildMainViewNoConnection();
    m_pages->addWidget(m_mainView);
    m_pages->addWidget(m_noConnectionView);

    connect(&m_context.core().connections(), &ConnectionController::changed, this, &MainPage::onConnectionChanged);
    // The probe of a new selection fills in its version, maybe after the selection's reload
    // has already rebuilt the page. A selection made while the embedded rclone starts is
    // shown once that start has ended, like its reload.
    connect(&m_context.core().connections(), &ConnectionController::selectionProbed, this, [this] {
        if (!m_waitingForEmbeddedStart)
            updateStatusBar();
    });
    connect(&m_context.core().alerts(), &AlertNotifier::changed, this, &MainPage::onAlert);
    connect(&m_telemetryTimer, &QTimer::timeout, this, [this] { sendStartupTelemetry(m_context.core()); });

    build();

    // 5. The stored panel count, after the settings.
    QTimer::singleShot(0, this, [this] {
        runDetached(loadSettings(), QStringLiteral("Loading the settings"));
        runDetached(loadPanelCount(), QStringLiteral("Loading the panel count"));
    });
    // 6. The main window's delayed steps.
    QTimer::singleShot(0, this, [this] { startDelayedSteps(); });
}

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
    QPointer<MainPage> self(this);
    ShellServices& services = m_context.shellServices();
    if (services.embeddedRcloneStarting()) {
        // The window is shown while the embedded rclone starts: the connection to test is
        // the one selected once that start has ended.
        m_waitingForEmbeddedStart = true;
        auto started = services.embeddedRcloneStarted();
        co_await std::move(started);
        if (!self)
            co_return;
        m_waitingForEmbeddedStart = false;
        onConnectionChanged();
    }
    bool connected = false;
    if (m_context.core().connections().selectedConnection()) {
        auto test = testSelectedConnection();
        connected = co_await std::move(test);
        if (!self)
            co_return;
        // The probe filled in the version and the operating system.
        updateStatusBar();
    }
    if (!connected) {
        QTimer::singleShot(0, this, [this] { showNoConnectionDialog(this); });
        co_return;
    }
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
    if (!m_context.core().windowProcess().isMainWindow())
        co_return;
    QTimer::singleShot(0, this, [this] { sendStartupTelemetry(m_context.core()); });
    m_telemetryTimer.start(m_timing.telemetryIntervalMs);
}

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

    auto* connectionsButton = new QPushButton(l10n.rcloneConnections());
    connectionsButton->setObjectName(QStringLiteral("rcloneConnectionsButton"));
    auto* logButton = new QPushButton(l10n.applicationLog());
    logButton->setObjectName(QStringLiteral("applicationLogButton"));
    auto* closeButton = new QPushButton(l10n.close());
    closeButton->setObjectName(QStringLiteral("closeButton"));
    for (QPushButton* button : {connectionsButton, logButton, closeButton})
        button->setFlat(true);

    QWidget* parent = context ? context->window() : nullptr;
    auto* dialog = new CustomDialog(title, message, {connectionsButton, logButton, closeButton}, 25, parent);
    dialog->setObjectName(QStringLiteral("noConnectionDialog"));
    QPointer<QWidget> page(context);
    ShellServices& shell = m_context.shellServices();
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
    setViewCount(count);
    Q_EMIT panelCountLoaded(count);
    co_return;
}

QCoro::Task<void> MainPage::savePanelCount(int count)
{
    Preferences::store().setValue(kPanelCountKey, count);
    co_return;
}

void MainPage::togglePanelCount()
{
    const int count = m_viewCount == 1 ? 2 : 1;
    setViewCount(count);
    logUsage(m_context.core().usage(), QStringLiteral("on_toggle_view_count"),
             UsageParameters{{QStringLiteral("viewCount"), QString::number(count)}});
    m_context.explorerSession().setPanelCount(count);
    runDetached(savePanelCount(count), QStringLiteral("Saving the panel count"));
}

void MainPage::setViewCount(int count)
{
    if (m_viewCount == count)
        return;
    m_viewCount = count;
    if (m_menuBar)
        m_menuBar->setPanelCount(count);
    buildExplorerPanelView();
}

void MainPage::startDelayedSteps()
{
    if (!m_context.core().windowProcess().isMainWindow())
        return;
    const Timing& delays = m_timing;
    QTimer::singleShot(delays.trayMs, this, [this] {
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
    if (!m_context.core().connections().selectedConnection()) {
        appLogWarning(QStringLiteral("Auto mount: No connection selected"));
        co_return;
    }
    QPointer<MainPage> self(this);
    auto load = Mount::getAll();
    const QList<Mount> mounts = co_await std::move(load);
    for (const Mount& mount : mounts) {
        if (!self)
            co_return;
        // A mount saved for another rclone host is never mounted on this one.
        if (mount.autoMount.valueOr(0) != 1
            || mount.rcloneInfo.valueOr(QString()) != m_context.core().connections().selectedConnectionInfo())
            continue;
        co_await QCoro::sleepFor(std::chrono::milliseconds(m_timing.autoMountStepMs));
        if (!self)
            co_return;
        runDetached(m_context.shellServices().mount(mount), QStringLiteral("Mounting ") + mount.remoteName.value());
    }
}

QCoro::Task<void> MainPage::offerNasDevice()
{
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
    return days >= 30;
}

QCoro::Task<void> MainPage::checkForMonthlyUpdate()
{
    QSettings& store = Preferences::store();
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
    const bool checked = co_await std::move(check);
    if (checked)
        Preferences::store().setValue(kLastUpdateCheckKey, QDateTime::currentDateTime().toString(Qt::ISODateWithMs));
}

bool MainPage::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    // Each key event once: when it reaches the window, before the focused control.
    if ((type == QEvent::KeyPress || type == QEvent::KeyRelease) && watched->isWindowType())
        onKeyEvent(static_cast<QKeyEvent*>(event));
    return QWidget::eventFilter(watched, event);
}

bool MainPage::onKeyEvent(QKeyEvent* event)
{
    if (event->isAutoRepeat() || event->type() != QEvent::KeyPress)
        return false;
    // The modifiers held at this key press, as the event carries them.
    const bool modifierHeld = event->modifiers().testFlag(Qt::ControlModifier);
    const int key = event->key();

    // Copy, cut and paste are the explorer views' own actions, on the view that has the focus.
    if (key == Qt::Key_Escape) {
        m_context.core().clipboard().clearItems();
        m_context.core().copyCutPaste().resetState();
    }
    if (modifierHeld && key == Qt::Key_W) {
        QPointer<MainPage> self(this);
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
    onAlert();
    updateStatusBar();
    m_pages->setCurrentWidget(m_currentConnection ? m_mainView : m_noConnectionView);
}

void MainPage::onAlert()
{
    AlertNotifier& alerts = m_context.core().alerts();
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
    const ConnectionInfoPtr selected = m_context.core().connections().selectedConnection();
    if (selected && (!m_currentConnection || !(*selected == *m_currentConnection))) {
        const bool hadConnection = m_currentConnection != nullptr;
        m_currentConnection = selected;
        if (hadConnection)
            resetAllTabs();
    }
    build();
}

// ---- Layout ------------------------------------------------------------------------------

QWidget* MainPage::buildMainView()
{
    auto* view = new QWidget;
    view->setObjectName(QStringLiteral("mainView"));
    auto* column = new QVBoxLayout(view);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(buildCustomTitleBar());

    // The ribbon menu's place; dragging it moves the window.
    m_menuBarPlace = new DragArea();
    m_menuBarPlace->setObjectName(QStringLiteral("mainMenuBarPlace"));
    auto* menuLayout = new QVBoxLayout(m_menuBarPlace);
    menuLayout->setContentsMargins(0, 0, 0, 0);
    m_menuBar = new MainMenuBar(
        m_context, m_viewCount, [this] { togglePanelCount(); }, [this] { updateExplorerLayout(); });
    menuLayout->addWidget(m_menuBar);
    column->addWidget(m_menuBarPlace);
    column->addSpacing(4);
    column->addWidget(buildMainViewContent(), 1);
    column->addWidget(buildStatusBar());
    return view;
}

QWidget* MainPage::buildMainViewNoConnection()
{
    auto* view = new QWidget;
    view->setObjectName(QStringLiteral("noConnectionView"));
    auto* column = new QVBoxLayout(view);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* log = new LogViewer(Global::logger());
    log->setObjectName(QStringLiteral("noConnectionLogViewer"));
    log->setPalette(darkPalette());
    log->setAutoFillBackground(true);
    column->addWidget(log, 1);
    auto* bottom = new QHBoxLayout;
    bottom->setContentsMargins(10, 4, 0, 4);
    bottom->addWidget(productLabel(m_context.core().windowProcess().appVersion));
    bottom->addStretch(1);
    column->addLayout(bottom);
    return view;
}

QWidget* MainPage::buildCustomTitleBar()
{
    const QColor primary = AppTheme::current().primary;
    auto* frame = new QWidget;
    frame->setObjectName(QStringLiteral("titleBarFrame"));
    auto* column = new QVBoxLayout(frame);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* topEdge = new ResizeEdge(Qt::TopEdge, Qt::SizeVerCursor, 2, 0, primary);
    topEdge->setObjectName(QStringLiteral("topResizeEdge"));
    column->addWidget(topEdge);

    auto* bar = new DragArea([this] { toggleMaximized(this); });
    bar->setObjectName(QStringLiteral("titleBar"));
    bar->setFixedHeight(kTitleBarHeight);
    bar->setAutoFillBackground(true);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    auto* topLeft = new ResizeEdge(Qt::TopEdge | Qt::LeftEdge, Qt::SizeFDiagCursor, kTitleBarHeight, 8);
    topLeft->setObjectName(QStringLiteral("topLeftResizeCorner"));
    row->addWidget(topLeft);
    row->addSpacing(10);
    auto* icon = new QLabel;
    icon->setPixmap(QIcon(QStringLiteral(":/icons/nimbara.svg")).pixmap(24, 24));
    row->addWidget(icon);
    row->addSpacing(8);
    auto* title = new QLabel(QStringLiteral("Nimbara"));
    title->setObjectName(QStringLiteral("windowTitle"));
    row->addWidget(title);
    // The bar in the theme's primary colour, the title white where that can be read on it
    // and as dark (or light) as it takes elsewhere; both follow a change of theme.
    followTheme(m_context.theme(), bar, [bar, title, topEdge] {
        const QColor primary = AppTheme::current().primary;
        QPalette palette = bar->palette();
        palette.setColor(QPalette::Window, primary);
        palette.setColor(QPalette::WindowText, readableOn(Qt::white, primary));
        bar->setPalette(palette);
        title->setPalette(palette);
        QPalette edge = topEdge->palette();
        edge.setColor(QPalette::Window, primary);
        topEdge->setPalette(edge);
    });
    if (m_context.core().windowProcess().isMainWindow()) {
        row->addSpacing(8);
        auto* home = new QLabel;
        home->setObjectName(QStringLiteral("mainWindowMark"));
        home->setPixmap(QIcon(QStringLiteral(":/icons/window/home.svg")).pixmap(24, 24));
        retranslate::bind(m_context.core().localization(), home, [home] { home->setToolTip(AppLocalizations::of().mainWindow()); });
        row->addWidget(home);
    }
    row->addStretch(1);
    row->addWidget(windowButton(QStringLiteral("minimizeButton"), QStringLiteral(":/icons/window/minimize.svg"),
                                [this] { window()->showMinimized(); }));
    row->addWidget(windowButton(QStringLiteral("maximizeButton"), QStringLiteral(":/icons/window/maximize.svg"),
                                [this] { toggleMaximized(this); }));
    row->addWidget(windowButton(QStringLiteral("closeButton"), QStringLiteral(":/icons/window/close.svg"),
                                [this] { window()->close(); }));
    auto* topRight = new ResizeEdge(Qt::TopEdge | Qt::RightEdge, Qt::SizeBDiagCursor, kTitleBarHeight, 8);
    topRight->setObjectName(QStringLiteral("topRightResizeCorner"));
    row->addWidget(topRight);
    column->addWidget(bar);
    return frame;
}

QWidget* MainPage::buildStatusBar()
{
    auto* bar = new QWidget;
    bar->setObjectName(QStringLiteral("statusBar"));
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(new ResizeEdge(Qt::BottomEdge | Qt::LeftEdge, Qt::SizeBDiagCursor, 10, 10), 0, Qt::AlignBottom);
    row->addSpacing(10);
    row->addWidget(productLabel(m_context.core().windowProcess().appVersion));
    row->addStretch(1);
    m_connectionInfo = new QLabel;
    m_connectionInfo->setObjectName(QStringLiteral("connectionInfo"));
    m_connectionInfo->setTextFormat(Qt::PlainText);
    row->addWidget(m_connectionInfo);
    row->addSpacing(10);
    row->addWidget(new ResizeEdge(Qt::BottomEdge | Qt::RightEdge, Qt::SizeFDiagCursor, 10, 10), 0, Qt::AlignBottom);
    retranslate::bind(m_context.core().localization(), m_connectionInfo, [this] { updateStatusBar(); });
    return bar;
}

QString MainPage::showCurrentConnectionInfo(const ConnectionInfoPtr& connection)
{
    if (!connection)
        return QString();
    return AppLocalizations::of().connectedTo() + QStringLiteral(" rclone ") + connection->rcloneVersion +
           QStringLiteral(" (") + connection->remoteAddress + QStringLiteral(", ") + connection->os() +
           QStringLiteral(")");
}

void MainPage::updateStatusBar()
{
    if (!m_connectionInfo)
        return;
    const ConnectionInfoPtr selected = m_context.core().connections().selectedConnection();
    if (selected && selected->isInternal && !m_embeddedRcloneReachable) {
        m_connectionInfo->setText(AppLocalizations::of().rcloneNotReachable() + QStringLiteral(" (")
                                  + selected->remoteAddress + u')');
        return;
    }
    m_connectionInfo->setText(showCurrentConnectionInfo(selected));
}

void MainPage::embeddedRcloneStopped()
{
    m_embeddedRcloneReachable = false;
    updateStatusBar();
}

void MainPage::embeddedRcloneRestarted()
{
    m_embeddedRcloneReachable = true;
    updateStatusBar();
    resetAllTabs();
}

void MainPage::resetAllTabs()
{
    PanelOperations& ops = m_context.panelOperations();
    for (int index = 0; index < m_viewCount; ++index) {
        if (ExplorerPanelView* panel = m_context.explorerSession().panels()[size_t(index)])
            ops.resetTabs(panel);
    }
}

QWidget* MainPage::buildMainViewContent()
{
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("mainViewContent"));
    m_contentLayout = new QVBoxLayout(content);
    m_contentLayout->setContentsMargins(kContentMargin, 0, kContentMargin, kContentMargin);
    m_contentLayout->setSpacing(0);

    m_panelsRow = new QWidget;
    m_panelsRow->setObjectName(QStringLiteral("explorerPanels"));
    m_panelsLayout = new QHBoxLayout(m_panelsRow);
    m_panelsLayout->setContentsMargins(0, 0, 0, 0);
    m_panelsLayout->setSpacing(0);
    m_contentLayout->addWidget(m_panelsRow, 1);
    m_resizeHandle = buildResizeHandle();
    m_contentLayout->addWidget(m_resizeHandle);
    m_infoGap = new QWidget;
    m_infoGap->setFixedHeight(5);
    m_contentLayout->addWidget(m_infoGap);

    m_infoView = new InfoView(m_context);
    m_infoView->setOpenRemotes(
        [this](const QString& source, const QString& destination) { openSourceAndDestinationRemote(source, destination); });
    m_infoView->setOnToggleMaximized([this] { _toggleShellMaximized(); });
    m_contentLayout->addWidget(m_infoView);
    buildExplorerPanelView();
    applyInfoViewLayout();
    return content;
}

void MainPage::buildExplorerPanelView()
{
    if (!m_panelsLayout)
        return;
    // Everything after the first panel goes; a second panel is made anew when shown.
    while (m_panelsLayout->count() > 1) {
        QLayoutItem* item = m_panelsLayout->takeAt(m_panelsLayout->count() - 1);
        if (QWidget* widget = item->widget())
            delete widget;
        delete item;
    }
    auto& keys = m_context.explorerSession().panels();
    for (size_t index = 1; index < keys.size(); ++index)
        keys[index] = nullptr;
    QPointer<MainPage> self(this);
    for (int index = 0; index < m_viewCount; ++index) {
        if (index == 0 && m_panelsLayout->count() == 1)
            continue;
        if (index > 0)
            m_panelsLayout->addWidget(createDivider());
        auto* panel = new ExplorerPanelView(m_context, index == 0, index,
                                            [self, index](const TabDragData& data, int dropIndex) {
                                                if (self)
                                                    self->moveTabBetweenPanels(data, index, dropIndex);
                                            });
        keys[size_t(index)] = panel;
        m_panelsLayout->addWidget(panel, 1);
    }
}

QWidget* MainPage::createDivider()
{
    auto* divider = new QWidget;
    divider->setObjectName(QStringLiteral("panelDivider"));
    divider->setFixedWidth(11);
    auto* row = new QHBoxLayout(divider);
    row->setContentsMargins(5, 0, 5, 0);
    auto* line = new QWidget;
    line->setFixedWidth(1);
    line->setAutoFillBackground(true);
    QPalette palette = line->palette();
    palette.setColor(QPalette::Window, AppTheme::current().surface);
    line->setPalette(palette);
    row->addWidget(line);
    return divider;
}

QWidget* MainPage::buildResizeHandle()
{
    auto* handle = new ResizeHandle([this](double dy) { dragInfoViewHandle(dy); });
    handle->setObjectName(QStringLiteral("infoViewResizeHandle"));
    return handle;
}

void MainPage::dragInfoViewHandle(double dy)
{
    const double h = m_infoViewHeight;
    const double windowHeight = window()->height();
    if (h <= 110 && dy > 0)
        return;
    if (h >= windowHeight - 400 && dy < 0)
        return;
    m_infoViewHeight = std::max(100.0, std::min(h - dy, windowHeight - 200));
    applyInfoViewLayout();
}

void MainPage::applyInfoViewLayout()
{
    m_infoView->setMaximized(m_isShellMaximized);
    m_panelsRow->setVisible(!m_isShellMaximized);
    m_resizeHandle->setVisible(!m_isShellMaximized);
    m_infoGap->setVisible(!m_isShellMaximized);
    if (m_isShellMaximized) {
        m_infoView->setMinimumHeight(0);
        m_infoView->setMaximumHeight(QWIDGETSIZE_MAX);
        m_contentLayout->setStretchFactor(m_infoView, 1);
    } else {
        m_infoView->setFixedHeight(int(std::lround(m_infoViewHeight)));
        m_contentLayout->setStretchFactor(m_infoView, 0);
    }
}

void MainPage::_toggleShellMaximized()
{
    m_isShellMaximized = !m_isShellMaximized;
    applyInfoViewLayout();
}

void MainPage::updateExplorerLayout()
{
    SettingsController& settings = m_context.core().settings();
    const ExplorerViewLayout layout = settings.state().explorerViewLayout;
    const bool vertical = layout == ExplorerViewLayout::vertical;
    logUsage(
        m_context.core().usage(), QStringLiteral("on_update_explorer_layout"),
        UsageParameters{{QStringLiteral("layout"), QStringLiteral("ExplorerViewLayout.") +
                                                       (vertical ? QStringLiteral("vertical") : QStringLiteral("horizontal"))}});
    settings.updateExplorerViewLayout(vertical ? ExplorerViewLayout::horizontal : ExplorerViewLayout::vertical);
}

void MainPage::moveTabBetweenPanels(const TabDragData& dragData, int targetPanelIndex, std::optional<int> atIndex)
{
    auto& keys = m_context.explorerSession().panels();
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
    const bool secondWasShown = m_viewCount == 2;
    // Two panels from now on, without changing the stored count.
    setViewCount(2);
    PanelOperations& ops = m_context.panelOperations();
    ExplorerSession& session = m_context.explorerSession();
    if (!source.isEmpty()) {
        if (ExplorerPanelView* first = session.panels()[0])
            ops.selectOrAddTabUsingRemoteName(first, source);
    }
    if (destination.isEmpty())
        return;
    auto openDestination = [&ops, &session, destination] {
        if (ExplorerPanelView* second = session.panels()[1])
            ops.selectOrAddTabUsingRemoteName(second, destination);
    };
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
    for (ExplorerPanelView* panel : session.panels()) {
        if (panel && ops.isRemoteTabOpen(panel, remoteName)) {
            ops.selectOrAddTabUsingRemoteName(panel, remoteName);
            return;
        }
    }
    const int last = std::clamp(session.panelCount(), 1, int(session.panels().size())) - 1;
    if (ExplorerPanelView* panel = session.panels()[size_t(last)])
        ops.addTab(panel, remoteName);
}

void MainPage::openNewMountDialog()
{
    if (ExplorerPanelView* first = m_context.explorerSession().panels()[0])
        m_context.panelOperations().showMountDialog(first);
}

QString MainPage::_prepareDialogContent(bool killRclone)
{
    const AppLocalizations& l10n = AppLocalizations::of();
    return killRclone ? l10n.confirmQuitAppAndCancelAllActiveTransfers() : l10n.confirmCloseAppWhenJobsRunning();
}

QCoro::Task<void> MainPage::processMainAppQuit()
{
    bool killRclone = true;
    try {
        auto logged = m_context.core().usage().logEvent(QStringLiteral("on_process_main_app_quit"));
        co_await std::move(logged);
        const QVariant stored = Preferences::store().value(kKillRcloneKey);
        killRclone = !stored.isValid() || stored.toBool();
        CommServer* server = m_context.core().commServer();
        const QList<int> clients = server ? server->getClients() : QList<int>();
        bool jobsRunning = !m_context.core().coreStats().state().isEmpty();
        appLogDebug(QStringLiteral("jobsRunning = ") + (jobsRunning ? QStringLiteral("true") : QStringLiteral("false")));
        if (!jobsRunning) {
            // One window after the other; a window that does not answer within the channel's
            // response time-out counts as gone.
            for (int client : clients) {
                auto ask = server->sendMessageAndReceiveResponse(client);
                const CommReply reply = co_await std::move(ask);
                if (!reply.ok()) {
                    appLogError(QStringLiteral("Failed to ask a window about running jobs: ") + reply.error());
                    continue;
                }
                if (reply.message() == QStringLiteral("yes")) {
                    jobsRunning = true;
                    break;
                }
            }
        }
        if (jobsRunning) {
            const AppLocalizations& l10n = AppLocalizations::of();
            auto question = showChoiceDialog(l10n.appRunningInBackgroundTitle(), _prepareDialogContent(killRclone),
                                             {ButtonAction{l10n.ok(), [] { closeTopDialog(true); }},
                                              ButtonAction{l10n.cancel(), [] { closeTopDialog(false); }}});
            const bool confirmed = co_await std::move(question);
            if (!confirmed)
                co_return;
        }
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

QCoro::Task<void> MainPage::handleNotificationResponse(NotificationResponse response)
{
    const QString& action = response.actionId;
    if (action.isEmpty())
        co_return;
    if (action != QLatin1String(DesktopNotifications::kDetailsAction) && !action.startsWith(QStringLiteral("job/")))
        co_return;
    if (response.payload.isEmpty())
        co_return;
    QPointer<MainPage> self(this);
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
