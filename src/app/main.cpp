// The nimbara executable: the command line, the start-up sequence of every window process
// (the main window and each secondary window) and the composition of its services.
#include "controller/commclient.h"
#include "controller/commserver.h"
#include "controller/provider/settingscontroller.h"
#include "l10n/localization.h"
#include "model/connectioninfo.h"
#include "platform/autoupdater.h"
#include "platform/launchatlogin.h"
#include "platform/singleinstanceguard.h"
#include "platform/terminationsignal.h"
#include "util/applog.h"
#include "util/compositionroot.h"
#include "util/global.h"
#include "util/keystatefilter.h"
#include "util/preferences.h"
#include "util/securesharedpreferences.h"
#include "util/shellservices.h"
#include "util/standalonewindow.h"
#include "util/usagedatacollector.h"
#include "util/windowhelpers.h"
#include "view/nimbara.h"

#include <QApplication>
#include <QDateTime>
#include <QFile>
#include <QIcon>
#include <QPointer>
#include <QTimer>
#include <QWindow>

#include <exception>
#include <optional>

namespace {

const QString kPasswordCommand = QStringLiteral("--password-command");
const QString kClearPreferences = QStringLiteral("--clear-preferences");
// The maker's update service; empty until the address is known, which turns checks off.
const QString kUpdateFeedBase;
constexpr int kUpdateCheckIntervalSeconds = 86400;
constexpr int kSchedulerStartDelayMs = 5000;

// The key a secondary window authenticates with (none in the main window).
std::optional<QString> s_windowKey;

// Step 1: the window number, the inter-window port and key of a secondary window.
void getWindowId(const QStringList& arguments)
{
    int windowId = 0;
    const QString environmentKey = standalonewindow::takeKeyFromEnvironment();
    if (arguments.value(0) == standalonewindow::kArgument) {
        const std::optional<standalonewindow::Arguments> parsed = standalonewindow::parse(arguments, environmentKey);
        if (!parsed)
            exitApp(1);
        windowId = parsed->windowId;
        Global::serverPort = parsed->port;
        s_windowKey = parsed->key;
    }
    appLogInfo(QStringLiteral("windowId = ") + QString::number(windowId));
    Global::windowId = windowId;
    if (s_windowKey)
        Global::commClientAuthKey = *s_windowKey;
}

// Step 2: a second main instance hands over to the running one and ends.
QCoro::Task<void> ensureInitialized(QStringList arguments)
{
    if (arguments.value(0) == kPasswordCommand || Global::windowId != 0)
        co_return;
    static SingleInstanceGuard* guard = new SingleInstanceGuard();
    if (guard->isFirstInstance())
        co_return;
    appLogInfo(QStringLiteral("Another main window runs; asking it to show itself"));
    auto activate = windowhelpers::activateCurrentApp();
    co_await std::move(activate);
    exitApp(0);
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

void setAutoUpdater()
{
    static AutoUpdater* updater = new AutoUpdater(Global::appVersion, qApp);
    updater->setFeedURL(kUpdateFeedBase.isEmpty() ? QString() : kUpdateFeedBase + QStringLiteral("appcast-linux.xml"));
    updater->setScheduledCheckInterval(kUpdateCheckIntervalSeconds);
    ShellServices::instance().checkForUpdates = []() -> QCoro::Task<bool> {
        auto check = updater->checkForUpdates();
        const UpdateCheckResult result = co_await std::move(check);
        co_return result.succeeded;
    };
}

// The embedded connection as the connection controller stores it.
std::shared_ptr<ConnectionInfo> _internalConnection(const EmbeddedRcloneStart& started)
{
    ConnectionInfo::Fields fields;
    fields.isInternal = true;
    fields.os = QStringLiteral("linux");
    fields.displayName = ConnectionInfo::kEmbeddedName;
    fields.remoteAddress = QStringLiteral("http://127.0.0.1:") + QString::number(started.port);
    fields.userName = started.userName;
    fields.password = started.password;
    fields.useAccount = true;
    return ConnectionInfo::create(fields);
}

QCoro::Task<void> initEmbeddedRclone()
{
    ShellServices& services = ShellServices::instance();
    try {
        auto connections = services.initConnections();
        co_await std::move(connections);
        auto start = services.startEmbeddedRclone();
        const EmbeddedRcloneStart response = co_await std::move(start);
        if (!response.success) {
            appLogError(response.message);
            co_return;
        }
        appLogInfo(QStringLiteral("Local Rclone started at port = ") + QString::number(response.port));
        auto internal = services.setInternalConnection(_internalConnection(response));
        co_await std::move(internal);
        auto configPath = services.getConfigPath();
        const QString path = co_await std::move(configPath);
        SettingsController& settings = settingsControllerProvider();
        // An unknown path (an older rclone) never overwrites the stored one.
        if (!path.isEmpty())
            settings.updateLocalRcloneConfigLocation(path);
        if (!response.rclonePath.isEmpty())
            settings.updateLocalRcloneLocation(response.rclonePath);
    } catch (const std::exception& e) {
        appLogError(QStringLiteral("Failed to start the embedded rclone: ") + QString::fromUtf8(e.what()));
    }
}

// Writes the moment of the first shown frame to the file named by NIMBARA_STARTUP_MARKER
// (when set): "shown <milliseconds since the epoch>".
class FirstFrameMarker : public QObject {
public:
    FirstFrameMarker(QString path, QWindow* window) : QObject(window), m_path(std::move(path))
    {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* window = qobject_cast<QWindow*>(watched);
        if (event->type() == QEvent::Expose && window && window->isExposed()) {
            QFile file(m_path);
            if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
                file.write("shown " + QByteArray::number(QDateTime::currentMSecsSinceEpoch()) + "\n");
            window->removeEventFilter(this);
            deleteLater();
        }
        return false;
    }

private:
    QString m_path;
};

// Step 6: the view tree, and the scheduler 5 seconds later.
void _runMainApp()
{
    usageDataCollector().logEvent(QStringLiteral("run_main_app"));
    auto* root = new Nimbara();
    root->setAttribute(Qt::WA_DeleteOnClose, false);
    const QString marker = qEnvironmentVariable("NIMBARA_STARTUP_MARKER");
    if (!marker.isEmpty()) {
        root->winId();
        new FirstFrameMarker(marker, root->windowHandle());
    }
    QTimer::singleShot(kSchedulerStartDelayMs, qApp, [] { ShellServices::instance().startScheduler(); });
}

void _positionMainWindow()
{
    windowhelpers::restoreWindowPositionAndSizeFromPrefs();
}

QCoro::Task<void> mainAppUnlocked()
{
    if (Global::windowId != 0) {
        Global::commClient()->connect(s_windowKey);
    } else {
        initLaunchAtStartup();
        Global::commServer()->start();
        setAutoUpdater();
    }
    // The database file opens at its first use.
    auto embedded = initEmbeddedRclone();
    co_await std::move(embedded);
    const QVariant discovery = Preferences::store().value(QStringLiteral("kvora.autoDetectSynologyNAS"));
    if (!discovery.isValid() || discovery.toBool())
        ShellServices::instance().startDiscovery();
    _runMainApp();
    _positionMainWindow();
}

QCoro::Task<void> runMain(QStringList arguments)
{
    getWindowId(arguments);
    auto initialized = ensureInitialized(arguments);
    co_await std::move(initialized);
    Global::appVersion = getVersionInfo();

    Preferences::store();
    SecureSharedPreferences* secure = SecureSharedPreferences::getInstance();
    const bool lockEnabled = secure->getBool(QStringLiteral("kvora.appLockEnabled")).value_or(false);
    const QString lockPassword = secure->getString(QStringLiteral("kvora.appLockPassword")).value_or(QString());
    Global::appLockEnabled = lockEnabled && !lockPassword.isEmpty();
    if (!Global::appLockEnabled)
        Global::appLocked = false;

    SettingsController& settings = settingsControllerProvider();
    compositionroot::followLanguageSetting();
    auto load = settings.loadSettings();
    co_await std::move(load);

    if (arguments.value(0) == kClearPreferences) {
        Preferences::store().clear();
        Preferences::store().sync();
        appLogInfo(QStringLiteral("Preferences cleared"));
    }

    compositionroot::wireServices();
    // The main window quits in order when the session ends it: the same sequence as the
    // tray's exit item.
    if (Global::windowId == 0) {
        if (TerminationSignal* termination = TerminationSignal::install()) {
            QObject::connect(termination, &TerminationSignal::received, qApp, [] {
                auto quit = ShellServices::instance().quitApp();
                Q_UNUSED(quit);
            });
        }
    }
    auto unlocked = mainAppUnlocked();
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
    KeyStateFilter::install();

    const QStringList arguments = app.arguments().mid(1);
    QTimer::singleShot(0, &app, [arguments] {
        auto task = runMain(arguments);
        Q_UNUSED(task);
    });
    const int code = app.exec();
    exitApp(code);
}
