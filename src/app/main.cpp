// The nimbara executable: the command line, the start-up sequence of every window process
// (the main window and each secondary window) and the composition of its services.
#include "connections/commclient.h"
#include "connections/commserver.h"
#include "connections/standalonewindow.h"
#include "connections/windowprocess.h"
#include "jobs/jobrunner.h"
#include "jobs/openrunswatch.h"
#include "platform/autoupdater.h"
#include "platform/launchatlogin.h"
#include "platform/singleinstanceguard.h"
#include "platform/terminationsignal.h"
#include "settings/preferences.h"
#include "settings/applock.h"
#include "settings/applocksettings.h"
#include "settings/securesharedpreferences.h"
#include "settings/settingscontroller.h"
#include "shell/appcontext.h"
#include "shell/compositionroot.h"
#include "shell/nimbara.h"
#include "shell/shellservices.h"
#include "shell/shellwindows.h"
#include "shell/windowhelpers.h"
#include "telemetry/usagedatacollector.h"
#include "util/applog.h"
#include "util/completionlatch.h"
#include "util/detachedtask.h"
#include "util/global.h"

#include <QApplication>
#include <QDateTime>
#include <QFile>
#include <QIcon>
#include <QLabel>
#include <QPointer>
#include <QThreadPool>
#include <QTimer>
#include <QWindow>

#include <exception>
#include <memory>
#include <optional>

namespace {

const QString kPasswordCommand = QStringLiteral("--password-command");
const QString kClearPreferences = QStringLiteral("--clear-preferences");
// The maker's update service; empty until the address is known, which turns checks off.
const QString kUpdateFeedBase;
constexpr int kUpdateCheckIntervalSeconds = 86400;
constexpr int kSchedulerStartDelayMs = 5000;

// What one window process runs on, created by main() in the order of the members and taken
// down in the reverse order by tearDown() (at the end of the event loop, or by exitApp).
struct WindowRun {
    // The end of the embedded rclone's start, which runs beside the shown window, and why it
    // failed (empty when it did not).
    std::unique_ptr<CompletionLatch> embeddedStart;
    QString embeddedStartError;
    // The main window's hold on the configuration's lock (none in a secondary window).
    std::unique_ptr<SingleInstanceGuard> guard;
    std::unique_ptr<AppContext> context;
    std::unique_ptr<AutoUpdater> updater;
    QPointer<QWidget> root;
};

void tearDown(WindowRun& run)
{
    delete run.root.data();
    run.updater.reset();
    run.context.reset();
    run.guard.reset();
    // Work handed to worker threads (a listing being read) ends before the process does: what
    // it uses of the libraries goes with the process's static data, which a worker still
    // running would meet half torn down.
    QThreadPool::globalInstance()->waitForDone();
}

// Step 1: the window number, the inter-window port and key of a secondary window.
WindowProcess readWindowProcess(const QStringList& arguments)
{
    WindowProcess process;
    const QString environmentKey = standalonewindow::takeKeyFromEnvironment();
    const QString environmentProcess = standalonewindow::takeServerProcessFromEnvironment();
    if (arguments.value(0) == standalonewindow::kArgument) {
        const std::optional<standalonewindow::Arguments> parsed =
            standalonewindow::parse(arguments, environmentKey, environmentProcess);
        if (!parsed)
            exitApp(1);
        process.windowId = parsed->windowId;
        process.serverPort = parsed->port;
        process.commClientAuthKey = parsed->key;
        process.serverProcess = parsed->serverProcess;
    }
    appLogInfo(QStringLiteral("windowId = ") + QString::number(process.windowId));
    return process;
}

// Step 2: a second main instance asks the running one to show itself, then the event loop
// ends: with code 0 once it has asked, else with code 1 and why no window was reached.
QCoro::Task<void> handOverToRunningInstance()
{
    appLogInfo(QStringLiteral("Another main window runs; asking it to show itself"));
    QString failure;
    try {
        auto activate = windowhelpers::activateCurrentApp();
        failure = co_await std::move(activate);
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
    }
    if (failure.isEmpty()) {
        QCoreApplication::exit(0);
        co_return;
    }
    appLogError(QStringLiteral("Failed to reach the running main window: ") + failure);
    auto telling = windowhelpers::tellWhyTheStartEnds(failure);
    co_await std::move(telling);
    QCoreApplication::exit(1);
}

QString getVersionInfo()
{
    return QStringLiteral(NIMBARA_VERSION);
}

// Launch at login: registered with this executable; whether it is on goes to the preferences.
void initLaunchAtStartup()
{
    const LaunchAtLogin launchAtLogin(QStringLiteral("Nimbara"), QCoreApplication::applicationFilePath());
    Preferences::store().setValue(QStringLiteral("kvora.launchAtLogin"), launchAtLogin.isEnabled());
}

QCoro::Task<bool> checkForUpdates(AutoUpdater* updater)
{
    auto check = updater->checkForUpdates();
    const UpdateCheckResult result = co_await std::move(check);
    co_return result.succeeded;
}

void setAutoUpdater(WindowRun& run)
{
    const CoreContext& core = run.context->core();
    run.updater = std::make_unique<AutoUpdater>(core.windowProcess().appVersion, core.replyBudget());
    AutoUpdater* updater = run.updater.get();
    updater->setFeedURL(kUpdateFeedBase.isEmpty() ? QString() : kUpdateFeedBase + QStringLiteral("appcast-linux.xml"));
    updater->setScheduledCheckInterval(kUpdateCheckIntervalSeconds);
    run.context->shellServices().checkForUpdates = [updater] { return checkForUpdates(updater); };
}

// The embedded rclone started and registered as the internal connection (in a secondary
// window: the main window's taken), or the message of its failure.
QCoro::Task<EmbeddedRcloneStart> initEmbeddedRclone(AppContext& context)
{
    ShellServices& services = context.shellServices();
    EmbeddedRcloneStart failed;
    try {
        auto connections = services.initConnections();
        co_await std::move(connections);
        auto start = services.startEmbeddedRclone();
        const EmbeddedRcloneStart response = co_await std::move(start);
        if (!response.success) {
            appLogError(response.message);
            co_return response;
        }
        appLogInfo(QStringLiteral("Local Rclone started at port = ") + QString::number(response.port));
        co_return response;
    } catch (const std::exception& e) {
        failed.message = QStringLiteral("Failed to start the embedded rclone: ") + QString::fromUtf8(e.what());
        appLogError(failed.message);
    }
    co_return failed;
}

// The settings learn where the started rclone keeps its config file and which executable runs.
QCoro::Task<void> adoptEmbeddedRcloneLocations(AppContext& context, EmbeddedRcloneStart started)
{
    try {
        auto configPath = context.shellServices().getConfigPath();
        const QString path = co_await std::move(configPath);
        SettingsController& settings = context.core().settings();
        // An unknown path (an older rclone) never overwrites the stored one.
        if (!path.isEmpty())
            settings.updateLocalRcloneConfigLocation(path);
        if (!started.rclonePath.isEmpty())
            settings.updateLocalRcloneLocation(started.rclonePath);
    } catch (const std::exception& e) {
        appLogError(QStringLiteral("Failed to read the embedded rclone's config path: ") + QString::fromUtf8(e.what()));
    }
}

// Writes moments of the start-up to the file named by NIMBARA_STARTUP_MARKER (when set), a
// line each with milliseconds since the epoch: "shown <ms>" at the window's first exposed
// frame, "connected <ms>" when the status bar first paints "Connected to rclone v...".
class StartupMarker : public QObject {
public:
    StartupMarker(QString path, QWidget* root) : QObject(root), m_path(std::move(path))
    {
        root->windowHandle()->installEventFilter(this);
        m_status = root->findChild<QLabel*>(QStringLiteral("connectionInfo"));
        if (m_status)
            m_status->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* window = qobject_cast<QWindow*>(watched);
        if (event->type() == QEvent::Expose && window && window->isExposed()) {
            write("shown");
            window->removeEventFilter(this);
        } else if (event->type() == QEvent::Paint && watched == m_status
                   && m_status->text().startsWith(QLatin1String("Connected to rclone v"))) {
            write("connected");
            m_status->removeEventFilter(this);
        }
        return false;
    }

private:
    void write(const QByteArray& what)
    {
        QFile file(m_path);
        if (file.open(QIODevice::WriteOnly | QIODevice::Append))
            file.write(what + ' ' + QByteArray::number(QDateTime::currentMSecsSinceEpoch()) + '\n');
    }

    QString m_path;
    QPointer<QLabel> m_status;
};

// The embedded rclone's start beside the shown window (in a secondary window: the wait for
// the main window's), then the NAS discovery; the page's connection test waits for its end.
QCoro::Task<void> startEmbeddedRcloneBeside(WindowRun& run)
{
    auto embedded = initEmbeddedRclone(*run.context);
    const EmbeddedRcloneStart started = co_await std::move(embedded);
    if (!started.success)
        run.embeddedStartError = started.message;
    // The window tests the connection now; the config path is one more request it does not
    // need to wait for.
    run.embeddedStart->markDone();
    if (!run.context)
        co_return;
    // The runs an earlier process left "running" get their ends, or are followed here while
    // their jobs run, once it is known which rclone runs.
    CoreContext& core = run.context->core();
    if (OpenRunsWatch* watch = core.openRunsWatch())
        watch->start();
    // The settings are the main window's to write.
    if (started.success && core.windowProcess().isMainWindow())
        runDetached(adoptEmbeddedRcloneLocations(*run.context, started), QStringLiteral("Reading the config path"));
    const QVariant discovery = Preferences::store().value(QStringLiteral("kvora.autoDetectSynologyNAS"));
    if (!discovery.isValid() || discovery.toBool())
        run.context->shellServices().startDiscovery();
}

// The scheduler starts 5 seconds after the embedded rclone's start has ended.
QCoro::Task<void> startSchedulerLater(AppContext& context, CompletionLatch& embeddedStart, QPointer<QWidget> root)
{
    auto started = embeddedStart.wait();
    co_await std::move(started);
    if (!root)
        co_return;
    QTimer::singleShot(kSchedulerStartDelayMs, root.data(), [&context] { context.shellServices().startScheduler(); });
}

// Step 6: the view tree, and the scheduler 5 seconds after the embedded rclone's start.
void _runMainApp(WindowRun& run)
{
    AppContext& context = *run.context;
    context.core().usage().logEvent(QStringLiteral("run_main_app"));
    auto* root = new Nimbara(context);
    root->setAttribute(Qt::WA_DeleteOnClose, false);
    run.root = root;
    const QString marker = qEnvironmentVariable("NIMBARA_STARTUP_MARKER");
    if (!marker.isEmpty()) {
        root->winId();
        new StartupMarker(marker, root);
    }
    runDetached(startSchedulerLater(context, *run.embeddedStart, root), QStringLiteral("Starting the scheduler"));
}

void _positionMainWindow(AppContext& context)
{
    const WindowProcess& process = context.core().windowProcess();
    windowhelpers::restoreWindowPositionAndSizeFromPrefs(context.windows().mainWindow(), process.isMainWindow(),
                                                         process.windowId);
}

QCoro::Task<void> mainAppUnlocked(WindowRun& run)
{
    CoreContext& core = run.context->core();
    if (CommClient* client = core.commClient()) {
        runDetached(client->connect(core.windowProcess().commClientAuthKey),
                    QStringLiteral("Connecting to the main window"));
    } else {
        initLaunchAtStartup();
        // A second start finds this window through the port it really listens on, and a main
        // window started beside it follows it with the key.
        if (core.commServer()->start() && run.guard)
            run.guard->recordServerPort(core.commServer()->port(), core.windowProcess().commClientAuthKey);
        if (CommClient* holder = core.lockHolderChannel(); holder && !core.lockHolderKey().isEmpty())
            runDetached(holder->connect(core.lockHolderKey()), QStringLiteral("Connecting to the main window"));
        setAutoUpdater(run);
    }
    // The database file opens at its first use. The window does not wait for rclone: it is
    // shown while the embedded rclone starts, and its page tests the connection afterwards.
    ShellServices& services = run.context->shellServices();
    CompletionLatch* embeddedStart = run.embeddedStart.get();
    services.embeddedRcloneStarting = [embeddedStart] { return !embeddedStart->isDone(); };
    services.embeddedRcloneStarted = [embeddedStart] { return embeddedStart->wait(); };
    services.embeddedRcloneStartError = [&run] { return run.embeddedStartError; };
    runDetached(startEmbeddedRcloneBeside(run), QStringLiteral("Starting the embedded rclone"));
    _runMainApp(run);
    _positionMainWindow(*run.context);
    co_return;
}

QCoro::Task<void> runMain(WindowRun& run, QStringList arguments)
{
    AppContext& context = *run.context;
    CoreContext& core = context.core();

    Preferences::store();
    SecureSharedPreferences& secure = core.securePreferences();
    // With App Lock on, the app is locked from here until the password is given.
    core.appLock().start(applocksettings::storedFlag(secure));

    SettingsController& settings = core.settings();
    compositionroot::followLanguageSetting(context);
    auto load = settings.loadSettings();
    co_await std::move(load);

    // Secrets saved from here on use the new salt the cleared store starts with.
    if (arguments.value(0) == kClearPreferences) {
        if (secure.clearAllPreferences())
            appLogInfo(QStringLiteral("Preferences cleared"));
    }

    compositionroot::wireServices(context);
    // The main window quits in order when the session ends it: the sequence of the tray's
    // exit item, without its question, which nobody is there to answer.
    if (TerminationSignal* termination = core.terminationSignal()) {
        QObject::connect(termination, &TerminationSignal::received, termination, [&context] {
            runDetached(context.shellServices().quitWithoutAsking(), QStringLiteral("Quitting on a termination signal"));
        });
    }
    auto unlocked = mainAppUnlocked(run);
    co_await std::move(unlocked);
}

} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Nimbara"));
    QApplication::setApplicationVersion(QStringLiteral(NIMBARA_VERSION));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/nimbara.svg")));
    // The main window lives on in the tray when it is closed.
    QApplication::setQuitOnLastWindowClosed(false);

    const QStringList arguments = app.arguments().mid(1);
    WindowProcess process = readWindowProcess(arguments);
    process.appVersion = getVersionInfo();

    WindowRun run;
    run.embeddedStart = std::make_unique<CompletionLatch>();
    // One main window per configuration: a second start hands over to the one that holds the
    // lock beside the preference file. "--password-command" starts a window beside it, which
    // schedules nothing while the other holds the lock.
    if (process.isMainWindow()) {
        run.guard = std::make_unique<SingleInstanceGuard>();
        SingleInstanceGuard::Claim claim = run.guard->claim();
        // A holder on another machine cannot be checked from here: the user takes its lock
        // over, or the start ends with the reason.
        if (claim == SingleInstanceGuard::Claim::heldElsewhere && arguments.value(0) != kPasswordCommand) {
            claim = windowhelpers::settleLockHeldElsewhere(*run.guard);
            if (claim == SingleInstanceGuard::Claim::heldElsewhere) {
                Global::removeTempFolder();
                return 1;
            }
        }
        if (claim == SingleInstanceGuard::Claim::failed) {
            const int code = windowhelpers::refuseStart(run.guard->failure());
            Global::removeTempFolder();
            return code;
        }
        if (claim == SingleInstanceGuard::Claim::heldByAnother && arguments.value(0) != kPasswordCommand) {
            run.guard.reset();
            QTimer::singleShot(0, &app, [] {
                runDetached(handOverToRunningInstance(), QStringLiteral("Handing over to the running main window"));
            });
            const int code = app.exec();
            Global::removeTempFolder();
            return code;
        }
    }

    CoreContext::Options options;
    options.process = process;
    options.terminationSignals = process.isMainWindow();
    options.holdsInstanceLock = [guard = run.guard.get()] { return guard && guard->isFirstInstance(); };
    run.context = std::make_unique<AppContext>(options);
    // Whatever ends the process (exitApp) takes the window and the context down first.
    setExitCleanup([&run] { tearDown(run); });

    QTimer::singleShot(0, &app, [&run, arguments] {
        runDetached(runMain(run, arguments), QStringLiteral("Starting the window"));
    });
    const int code = app.exec();
    setExitCleanup(nullptr);
    tearDown(run);
    Global::removeTempFolder();
    return code;
}
