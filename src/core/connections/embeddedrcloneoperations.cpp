// The embedded rclone manager's operations on its server, one at a time: the start, the
// restart (also as the settings and the other windows ask for it), the self-update and the
// end (with the stop of the server's jobs before it), the wait for the server as it stands,
// and how a secondary window's manager follows the main window's instead of starting anything.
#include "connections/embeddedrclonemanager.h"

#include "connections/connectioncontroller.h"
#include "connections/rcloneloglevel.h"
#include "connections/rclonesettings.h"
#include "l10n/applocalizations.h"
#include "platform/elevatedcommand.h"
#include "rclone/api.h"
#include "rclone/httpclient.h"
#include "settings/preferences.h"
#include "settings/settingscontroller.h"
#include "settings/settingsstate.h"
#include "util/applog.h"
#include "util/completionlatch.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QProcess>
#include <QTimer>

#include <optional>

#include <qcoro/qcoroprocess.h>
#include <qcoro/qcorotimer.h>

namespace {

using namespace std::chrono_literals;

// Bounds two waits in turn when a reused server quits: first the core/quit request, then the
// release of its port. The whole can therefore take about 20 s.
constexpr auto kQuitWait = 10s;
// How often a reused server's port is looked at while it quits.
constexpr auto kQuitPoll = 10ms;
// How long the end of a server may take before the busy indicator says that it is awaited.
constexpr auto kSlowEnd = 1s;
// How long a stopped process has to end on SIGKILL.
constexpr int kKillWaitMs = 5000;

} // namespace

// A restart under way, which restarts asked meanwhile with the same settings wait for.
struct EmbeddedRcloneManager::SharedRestart {
    // Compared by value with a newly asked restart to decide whether that one joins this restart.
    Launch launch;
    // Marked after `response` is written, so whoever waits for it reads a finished answer.
    CompletionLatch done;
    RcloneStartResponse response;
};

// Used both before an operation queues for its turn and again once it has it, because the end can
// begin during the wait.
RcloneStartResponse EmbeddedRcloneManager::notStartedWhileEnding() const
{
    return RcloneStartResponse{false, m_options.shownText(QStringLiteral("Rclone was not started: the app is quitting."),
                                                          AppLocalizations::of().rcloneNotStartedWhileQuitting())};
}

// --- Starting --------------------------------------------------------------------------------

QCoro::Task<RcloneStartResponse> EmbeddedRcloneManager::start(QString configPath, QString globalFlags,
                                                              QString logFilePath, QString rclonePath,
                                                              bool logEnabled, QString logLevel)
{
    // A follower takes no turn on the operation lock, since the server it uses belongs to another
    // process.
    if (followsMainWindow()) {
        auto following = followMainWindow();
        co_return co_await std::move(following);
    }
    // Refused here without queueing behind the ending; startHeld tests the flag again after the
    // lock, as it may have been set meanwhile.
    if (m_ending)
        co_return notStartedWhileEnding();
    // The manager can be destroyed while this coroutine is suspended. After a co_await, `self` is
    // therefore tested before a member is touched, and a null one ends the coroutine with whatever
    // answer it has by then.
    QPointer<EmbeddedRcloneManager> self(this);
    // The guard lives until the coroutine returns, so the turn covers the whole of startHeld.
    const AsyncMutex::Guard turn = co_await m_operation.lock();
    if (!self)
        co_return RcloneStartResponse{};
    auto starting = startHeld(configPath, globalFlags, logFilePath, rclonePath, logEnabled, logLevel);
    co_return co_await std::move(starting);
}

// Precondition: the caller holds m_operation. The arguments are put into members because _start()
// takes none and reads its settings from the manager; a failed start leaves them set, and the
// start after a self-update uses them again.
QCoro::Task<RcloneStartResponse> EmbeddedRcloneManager::startHeld(QString configPath, QString globalFlags,
                                                                  QString logFilePath, QString rclonePath,
                                                                  bool logEnabled, QString logLevel)
{
    if (m_ending)
        co_return notStartedWhileEnding();
    QPointer<EmbeddedRcloneManager> self(this);
    m_logEnabled = logEnabled;
    m_logFilePath = logFilePath;
    m_logLevel = logLevel;
    m_globalFlags = globalFlags;
    m_configPath = configPath;
    m_savedRclonePath = rclonePath;
    if (m_configPath.isEmpty()) {
        // No file chosen (as on a first start): rclone's own location, created with the
        // first remote.
        appLogInfo(QStringLiteral("Using default config file location"));
    } else if (!QFileInfo::exists(m_configPath)) {
        appLogWarning(QStringLiteral("Config file not found: ") + m_configPath);
        // Emptied, the member means the same to the start below as no choice at all: rclone's own
        // location. A missing file thus does not prevent the start.
        m_configPath.clear();
        appLogInfo(QStringLiteral("Using default config file location"));
    }
    auto started = _start();
    RcloneStartResponse response = co_await std::move(started);
    if (!self)
        co_return response;
    if (!response.success) {
        // Kept for settledServer, which gives it to a window asking later why no server runs. The
        // locations in the settings stay as they were.
        m_downReason = response.message;
        co_return response;
    }
    // Resolved after the start succeeded, from the saved path, which may be empty or differ from
    // the executable found.
    m_rclonePath = getRcloneExecutablePath(m_savedRclonePath);
    if (m_settings) {
        m_settings->updateLocalRcloneConfigLocation(configPath);
        m_settings->updateLocalRcloneLocation(m_rclonePath);
    }
    co_return response;
}

// The main window's answer is returned unchanged, but the stored record is taken even when that
// answer is a failure, so this window still knows the last server's connection.
QCoro::Task<RcloneStartResponse> EmbeddedRcloneManager::followMainWindow()
{
    QPointer<EmbeddedRcloneManager> self(this);
    auto asking = m_mainWindow.settledServer();
    const RcloneStartResponse response = co_await std::move(asking);
    if (!self)
        co_return response;
    // The main window stored the server it runs (or the last one, when none runs now); its
    // notices of later changes are followed as they come.
    if (m_connections) {
        if (const ConnectionInfoPtr stored = m_connections->storedInternalConnection()) {
            auto taking = m_connections->setInternalConnection(stored);
            co_await std::move(taking);
            if (!self)
                co_return response;
        }
    }
    // Comes after setInternalConnection, because it takes its server from the embedded connection
    // that was just set.
    followInternalConnection();
    co_return response;
}

// Works in two steps: it waits for its turn behind the operation under way, then reports the state
// that operation left, without starting anything itself.
QCoro::Task<RcloneStartResponse> EmbeddedRcloneManager::settledServer()
{
    if (followsMainWindow()) {
        auto asking = m_mainWindow.settledServer();
        co_return co_await std::move(asking);
    }
    QPointer<EmbeddedRcloneManager> self(this);
    {
        // The lock is taken just for the wait and released at the end of this block; the state
        // below is read after it was given back.
        const AsyncMutex::Guard turn = co_await m_operation.lock();
        if (!self)
            co_return RcloneStartResponse{};
    }
    // A port other than -1 is the mark of a server in use, whether started here or reused.
    if (m_port != -1) {
        // What the asking window reads next is this server's record.
        auto registering = reRegisterWhenMoved();
        co_await std::move(registering);
        if (!self)
            co_return RcloneStartResponse{};
        co_return RcloneStartResponse{
            true, m_options.shownText(QStringLiteral("Rclone is already running on port ") + QString::number(m_port),
                                      AppLocalizations::of().rcloneIsAlreadyRunningOnPort(m_port))};
    }
    if (m_ending)
        co_return notStartedWhileEnding();
    // m_downReason is empty when no start has failed and no exit was noticed; the general
    // "stopped" text then stands in for it.
    co_return RcloneStartResponse{false, m_downReason.isEmpty() ? AppLocalizations::of().embeddedRcloneStopped()
                                                                : m_downReason};
}

// --- Restart and self-update -------------------------------------------------------------------

QCoro::Task<RcloneStartResponse> EmbeddedRcloneManager::restart(bool logEnabled, QString logFilePath, QString logLevel,
                                                                QString globalFlags, QString configPath,
                                                                QString rclonePath)
{
    // None of the arguments travel with the request: the main window reads the settings from the
    // store, so the edits have to be saved there before this is called.
    if (followsMainWindow()) {
        auto asking = m_mainWindow.restart();
        co_return co_await std::move(asking);
    }
    if (m_ending)
        co_return notStartedWhileEnding();
    // Without logging, the log's place and level play no part.
    const Launch launch{logEnabled, logEnabled ? logFilePath : QString(), logEnabled ? logLevel : QString(),
                        globalFlags, configPath, rclonePath};
    // Equal settings join, different ones queue for the lock. With logging off, two restarts that
    // differ in log level alone are equal, since both levels were blanked above. If B is asked
    // while A runs, B replaces A in the field, and another A then no longer matches and queues on
    // its own. The local pointer keeps the shared state alive after the field is reset.
    if (const std::shared_ptr<SharedRestart> underWay = m_restartUnderWay; underWay && underWay->launch == launch) {
        // Asked again (another window, another click) while it runs: one restart answers all.
        appLogInfo(QStringLiteral("The embedded rclone is being restarted already; waiting for that restart"));
        auto finished = underWay->done.wait();
        co_await std::move(finished);
        co_return underWay->response;
    }
    QPointer<EmbeddedRcloneManager> self(this);
    auto shared = std::make_shared<SharedRestart>();
    shared->launch = launch;
    // Set before the first suspension, so that an equal request arriving while this one still
    // waits for the lock finds it and joins.
    m_restartUnderWay = shared;
    RcloneStartResponse response;
    {
        const AsyncMutex::Guard turn = co_await m_operation.lock();
        // No early return when the manager is gone: the code below must still run to wake the
        // restarts that joined, which then get the default response.
        if (self) {
            auto restarting = restartHeld(launch);
            response = co_await std::move(restarting);
        }
    }
    // A later restart with other settings may have put its own entry here; clearing that one would
    // stop equal requests from joining it.
    if (self && m_restartUnderWay == shared)
        m_restartUnderWay.reset();
    // The answer is stored before the latch is marked, as the waiting restarts read it on waking.
    // Both steps use the local pointer and so work without the manager.
    shared->response = response;
    shared->done.markDone();
    co_return response;
}

// Ends and starts within one turn of the lock, so no other operation sees the moment between them
// when no server runs.
QCoro::Task<RcloneStartResponse> EmbeddedRcloneManager::restartHeld(Launch launch)
{
    // Tested before the running server is touched: its end is then left to the kill that
    // endWithApp has queued. startHeld tests again, for an end that begins while endServer waits.
    if (m_ending)
        co_return notStartedWhileEnding();
    QPointer<EmbeddedRcloneManager> self(this);
    auto ending = endServer(RcloneEnding::restart);
    co_await std::move(ending);
    if (!self)
        co_return RcloneStartResponse{};
    auto starting = startHeld(launch.configPath, launch.globalFlags, launch.logFilePath, launch.rclonePath,
                              launch.logEnabled, launch.logLevel);
    RcloneStartResponse response = co_await std::move(starting);
    if (!self)
        co_return response;
    if (!response.success) {
        appLogError(QStringLiteral("Failed to restart rclone"));
        co_return response;
    }
    // The new server may listen on another port than the old one, for instance when that port was
    // taken meanwhile; the stored address has to follow before the selection is set again.
    auto registering = reRegisterWhenMoved();
    co_await std::move(registering);
    if (!self)
        co_return response;
    if (m_connections && m_connections->selectedConnection())
        m_connections->setSelectedConnection(ConnectionInfo::copy(*m_connections->selectedConnection()));
    co_return response;
}

QCoro::Task<int> EmbeddedRcloneManager::selfUpdate(QString savedRclonePath)
{
    QPointer<EmbeddedRcloneManager> self(this);
    // What makes the update impossible is found out before the running server is stopped,
    // so that a refused update leaves it running.
    const QString path = getRcloneExecutablePath(savedRclonePath);
    // The checks run from the executable to the elevation to the window's role, and the first that
    // fails decides the code. A secondary window without an executable therefore gets -1, not -2.
    if (path.isEmpty()) {
        appLogError(QStringLiteral("Rclone executable path is empty"));
        co_return -1;
    }
    if (!elevatedcommand::canElevate()) {
        appLogError(QStringLiteral("Rclone self update cannot run: no elevation is available on this platform"));
        co_return -2;
    }
    if (followsMainWindow()) {
        appLogError(QStringLiteral("Rclone self update runs in the main window, which owns the embedded rclone"));
        co_return -2;
    }
    if (m_ending)
        co_return -3;
    const AsyncMutex::Guard turn = co_await m_operation.lock();
    if (!self)
        co_return -3;
    auto updating = selfUpdateHeld(path);
    co_return co_await std::move(updating);
}

QCoro::Task<int> EmbeddedRcloneManager::selfUpdateHeld(QString path)
{
    QPointer<EmbeddedRcloneManager> self(this);
    // The update works on the executable the server runs from, so the server is ended first.
    // Without a server the one-second pause is skipped too.
    if (m_port != -1 || m_process) {
        auto ending = endServer(RcloneEnding::restart);
        co_await std::move(ending);
        co_await QCoro::sleepFor(1s);
        if (!self)
            co_return -3;
    }
    auto updating = runCommandAsAdminWinAsync(path);
    const int code = co_await std::move(updating);
    if (!self)
        co_return code;
    // The elevated command can take long, and the app may have begun to quit during it; a server
    // started now would outlive that quit.
    if (m_ending)
        co_return -3;
    // Started whatever code the update returned, so that a failed update still brings the server
    // back. _start() is called directly, not startHeld, and so runs with the settings the last
    // start left in the members.
    auto starting = _start();
    const RcloneStartResponse response = co_await std::move(starting);
    if (!self)
        co_return code;
    // A missing server outweighs the result of the update: -3 is returned even when the command
    // itself gave 0.
    if (!response.success) {
        m_downReason = response.message;
        appLogError(QStringLiteral("Failed to start rclone after self update"));
        co_return -3;
    }
    if (m_connections) {
        auto registering = reRegisterWhenMoved();
        co_await std::move(registering);
        if (!self)
            co_return code;
        auto updatingInfo = m_connections->updateInternalConnectionInfo();
        co_await std::move(updatingInfo);
    }
    co_return code;
}

// --- Restarts the settings and the other windows ask for ----------------------------------

QCoro::Task<RcloneStartResponse> EmbeddedRcloneManager::restartWithStoredSettings()
{
    // What the other window saved, read at once: nothing in a restart waits for a store.
    Preferences::store().sync();
    // Follows the sync above, so that the settings controller reloads what the other window wrote
    // and not an earlier state.
    if (m_settings)
        m_settings->reloadSettings();
    const RcloneSettings settings = loadRcloneSettings(Preferences::store());
    // Goes through restart() and not restartHeld, so two windows asking with the same stored
    // settings share one restart.
    auto restarting = restart(settings.logEnabled, settings.logFilePath, settings.logLevel, settings.globalFlags,
                              settings.configPath, settings.rclonePath);
    co_return co_await std::move(restarting);
}

QCoro::Task<RcloneStartResponse> EmbeddedRcloneManager::handleProceedRestart(SettingsState state)
{
    QPointer<EmbeddedRcloneManager> self(this);
    logUsageEvent(QStringLiteral("click_confirm_restart_rclone"));
    // Paired with the hideBusy() after the restart. endServer may show a text of its own in
    // between, and the list of busy texts then returns to this bare indicator.
    showBusy();
    // filePath joins folder and name: "/tmp/logs" and "rclone.log" give "/tmp/logs/rclone.log". An
    // absolute name would be taken as it is.
    auto restarting = restart(state.rcloneLogEnabled, QDir(state.rcloneLogFolder).filePath(state.rcloneLogFileName),
                              rcloneloglevel::title(state.rcloneLogLevel), state.rcloneGlobalFlags,
                              state.localRcloneConfigLocation, state.localRcloneLocation);
    RcloneStartResponse response = co_await std::move(restarting);
    if (!self)
        co_return response;
    hideBusy();
    if (m_options.showMessageDialog) {
        const AppLocalizations& texts = AppLocalizations::of();
        m_options.showMessageDialog(response.success ? texts.success() : texts.error(), response.message);
    }
    co_return response;
}

// --- Ending ----------------------------------------------------------------------------------

QCoro::Task<void> EmbeddedRcloneManager::kill(RcloneEnding why)
{
    // Returns without taking the lock. With RcloneEnding::restart nothing happens here at all, as
    // this process's jobs are stopped for a quit alone.
    if (followsMainWindow()) {
        // The server is another process's and stays; what this process started on it goes.
        if (why == RcloneEnding::quit && m_ownJobsStop && m_reusedConnection) {
            auto stopping = m_ownJobsStop(m_reusedConnection);
            co_await std::move(stopping);
        }
        co_return;
    }
    QPointer<EmbeddedRcloneManager> self(this);
    const AsyncMutex::Guard turn = co_await m_operation.lock();
    if (!self)
        co_return;
    // Needs no test for a running server: with no port and no process, endServer passes through
    // its steps without ending anything.
    auto ending = endServer(why);
    co_await std::move(ending);
}

QCoro::Task<void> EmbeddedRcloneManager::endWithApp()
{
    if (!m_ending)
        appLogInfo(QStringLiteral("The embedded rclone ends with the app; it is not started again"));
    // Set before kill() waits for its turn, so the operation now holding the lock meets the flag
    // at its next test and starts nothing. Calling again logs no second time but still waits for
    // the end.
    m_ending = true;
    auto ending = kill(RcloneEnding::quit);
    co_await std::move(ending);
}

// Works in a fixed order: stop telling of the exit, stop the jobs, end the process or quit the
// reused server, then clear the state. The caller holds the operation lock; the fields keep
// describing the server until the last step, because the steps before read them.
QCoro::Task<void> EmbeddedRcloneManager::endServer(RcloneEnding why)
{
    QPointer<EmbeddedRcloneManager> self(this);
    // From here on its exit is the end asked for, also when it comes while its jobs are
    // being stopped: nothing starts it again for that.
    unwatchExit();
    const AppLocalizations& texts = AppLocalizations::of();
    // The busy indicator appears once the end takes a while, and says what is awaited: the
    // jobs that were told to stop, then the server's own end.
    auto busy = std::make_shared<bool>(false);
    // The first call adds one entry to the busy texts and later calls change that entry, so the
    // single hideBusy() at the end balances them. The flag is shared because copies of this
    // callback go to the job stop and to the timer.
    auto showWaiting = [self, busy](const QString& text) {
        if (!self)
            return;
        if (*busy) {
            self->replaceBusyText(text);
            return;
        }
        *busy = true;
        self->showBusy(text);
    };
    if (m_port != -1) {
        // The jobs' ends are learnt (in every window) while rclone can still tell them.
        std::optional<QCoro::Task<void>> jobsEnding;
        // A QCoro task runs from its creation up to its first suspension, so creating it here
        // starts it before the jobs are stopped; it is awaited further down. A started server is
        // described by internalConnectionInfo(), a reused one by the connection kept for it.
        if (m_jobsEnding)
            jobsEnding.emplace(m_jobsEnding(m_process ? internalConnectionInfo() : m_reusedConnection, why));
        auto stopping = stopRunningJobs([showWaiting, text = texts.quitStoppingTransfers()] { showWaiting(text); });
        co_await std::move(stopping);
        // Awaited before `self` is tested, so the task is finished even when the manager has gone
        // meanwhile.
        if (jobsEnding)
            co_await std::move(*jobsEnding);
        if (!self)
            co_return;
    }
    // Times the server's own end and not the jobs' stop, which has its notice through the callback
    // above. If the indicator is already up, its text changes at once; otherwise an end that takes
    // 0.3 s shows nothing and one of 3 s shows the text after the first second.
    QTimer slow;
    slow.setSingleShot(true);
    QObject::connect(&slow, &QTimer::timeout, &slow, [showWaiting, text = texts.quitEndingRclone()] { showWaiting(text); });
    if (*busy)
        showWaiting(texts.quitEndingRclone());
    else
        slow.start(kSlowEnd);
    if (m_process) {
        // This copy keeps the process object alive through the wait, even if the manager and its
        // own pointer go.
        const std::shared_ptr<QProcess> process = m_process;
        auto ending = EmbeddedRcloneLauncher::endProcess(process);
        co_await std::move(ending);
    } else if (m_reusedConnection && m_port != -1) {
        auto quitting = quitReusedServer();
        co_await std::move(quitting);
    }
    if (!self)
        co_return;
    slow.stop();
    // Hidden only if this call showed it; otherwise the entry of another user, such as
    // handleProceedRestart, would be removed.
    if (*busy)
        hideBusy();
    // No process and port -1 together are the state that reused(), startedAt() and settledServer()
    // read as no server.
    m_process.reset();
    m_reusedConnection.reset();
    m_port = -1;
}

void EmbeddedRcloneManager::watchExit(const std::shared_ptr<QProcess>& process)
{
    // The raw pointer is captured for comparison and to avoid the process owning itself through
    // its own connection, which a captured shared pointer would cause.
    QProcess* const watched = process.get();
    connect(watched, &QProcess::finished, this, [this, watched](int exitCode, QProcess::ExitStatus status) {
        // An exit of a process that is no longer the one in use says nothing about the current
        // server.
        if (m_process.get() != watched)
            return;
        const QString reason = status == QProcess::CrashExit
                                   ? QStringLiteral("it was ended by a signal")
                                   : QStringLiteral("it exited with code ") + QString::number(exitCode);
        appLogError(QStringLiteral("The embedded rclone stopped unexpectedly: ") + reason);
        // The handle goes once its own signal has returned.
        QTimer::singleShot(0, this, [ended = std::move(m_process)] { Q_UNUSED(ended); });
        // m_process is already null, having been moved out above. The state is complete before the
        // signal goes out, so a handler that starts a server again finds none in use.
        m_port = -1;
        m_downReason = AppLocalizations::of().embeddedRcloneStopped();
        Q_EMIT exitedUnexpectedly(reason);
    });
}

void EmbeddedRcloneManager::unwatchExit()
{
    // Removes this manager's connections to that signal; other receivers of the process keep
    // theirs.
    if (m_process)
        disconnect(m_process.get(), &QProcess::finished, this, nullptr);
}

// Blocks and takes no turn on the lock, unlike kill(). A reused server is merely forgotten here:
// no request is sent to it, and its jobs are not stopped first.
void EmbeddedRcloneManager::stop()
{
    // Must come first, because waitForFinished() emits finished() itself and the end would be told
    // as unexpected.
    unwatchExit();
    if (m_process && m_process->state() != QProcess::NotRunning) {
        m_process->kill();
        // Reaps the process before its QProcess is released; the calling thread stands still for
        // up to 5 s meanwhile.
        m_process->waitForFinished(kKillWaitMs);
    }
    m_process.reset();
    m_reusedConnection.reset();
    m_port = -1;
}

// Precondition: m_reusedConnection is set and m_port is the server's port, which endServer tests.
// Failures are logged and not returned, so the caller goes on either way.
QCoro::Task<void> EmbeddedRcloneManager::quitReusedServer()
{
    QPointer<EmbeddedRcloneManager> self(this);
    const ConnectionInfoPtr server = m_reusedConnection;
    const int port = m_port;
    HttpHeaders headers{{QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/json")}};
    if (server->useAccount) {
        // Basic authentication carries the Base64 form of "name:password" in UTF-8; "user:pass"
        // becomes "dXNlcjpwYXNz".
        const QByteArray credential = (server->userName + u':' + server->password).toUtf8().toBase64();
        headers.prepend(qMakePair(QByteArrayLiteral("Authorization"), QByteArrayLiteral("Basic ") + credential));
    }
    HttpResponse response;
    {
        // The client lives in this block alone, so it is gone before the port is looked at.
        HttpClient client(server->disableSSLVerification, m_options.replyBudget);
        auto sending = client.send(QByteArrayLiteral("POST"), server->remoteAddress + QStringLiteral("/core/quit"),
                                   headers, QByteArrayLiteral("{}"), std::chrono::milliseconds(kQuitWait));
        response = co_await std::move(sending);
    }
    if (!self)
        co_return;
    // Without a 200 the server has not agreed to quit, so waiting for its port would be pointless.
    // The log gives the status, as in "status 401", or the transport's error when no reply came.
    if (!response.responded || response.statusCode != 200) {
        appLogError(QStringLiteral("Failed to stop the embedded rclone on port ") + QString::number(port) + QStringLiteral(": ")
                    + (response.responded ? QStringLiteral("status ") + QString::number(response.statusCode)
                                          : response.errorText));
        co_return;
    }
    // The 200 reply comes before the process has gone, so the port is watched with a fresh 10 s
    // limit, at most about 1000 looks 10 ms apart.
    const QDeadlineTimer deadline(kQuitWait);
    while (EmbeddedRcloneLauncher::isPortInUse(port) && !deadline.hasExpired()) {
        co_await QCoro::sleepFor(kQuitPoll);
        if (!self)
            co_return;
    }
    // The port is asked again, not the deadline, since it may have become free during the last
    // pause.
    if (EmbeddedRcloneLauncher::isPortInUse(port))
        appLogWarning(QStringLiteral("The embedded rclone on port ") + QString::number(port) + QStringLiteral(" is still running"));
}

// --- Ending with running jobs ------------------------------------------------------------------------

QCoro::Task<void> EmbeddedRcloneManager::stopRunningJobs(std::function<void()> waiting)
{
    QPointer<EmbeddedRcloneManager> self(this);
    // The same choice as in endServer, so both deal with the same server; without a connection
    // there is nobody to ask.
    const ConnectionInfoPtr server = m_process ? internalConnectionInfo() : m_reusedConnection;
    if (!server)
        co_return;
    auto stopping = API::stopRunningJobsAt(server, m_options.jobStopWait, std::move(waiting));
    const RunningJobsStop stopped = co_await std::move(stopping);
    if (!self)
        co_return;
    // Neither outcome holds up the end: both are logged and endServer carries on to end the
    // server.
    if (!stopped.answered)
        appLogWarning(QStringLiteral("The embedded rclone did not list its jobs; it is ended without stopping them"));
    else if (!stopped.ended)
        appLogWarning(QStringLiteral("The embedded rclone is ended while jobs it was told to stop still run"));
}

// The texts work as a stack. A restart from the settings pushes an empty text and a slow end
// pushes its own, giving two entries; the first hideBusy() brings the empty one back and the
// second closes the indicator.
void EmbeddedRcloneManager::showBusy(const QString& text)
{
    m_busyTexts.append(text);
    if (m_options.showLoadingDialog)
        m_options.showLoadingDialog(text);
}

void EmbeddedRcloneManager::replaceBusyText(const QString& text)
{
    if (m_busyTexts.isEmpty())
        return;
    // Overwrites the last entry without adding one, so the number of hideBusy() calls needed stays
    // the same.
    m_busyTexts.last() = text;
    if (m_options.showLoadingDialog)
        m_options.showLoadingDialog(text);
}

void EmbeddedRcloneManager::hideBusy()
{
    // An unmatched call has no effect and does not reach the dialog.
    if (m_busyTexts.isEmpty())
        return;
    m_busyTexts.removeLast();
    if (m_busyTexts.isEmpty()) {
        if (m_options.hideLoadingDialog)
            m_options.hideLoadingDialog();
    } else if (m_options.showLoadingDialog) {
        // Another user still needs the indicator, so it stays up and shows that user's text again.
        m_options.showLoadingDialog(m_busyTexts.last());
    }
}
