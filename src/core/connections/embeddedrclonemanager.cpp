// The embedded rclone manager's construction, the credential of its server, and its first
// start: a server of ours left running by an earlier run is reused, a silent one of ours ended,
// otherwise the launcher starts a new one.
#include "connections/embeddedrclonemanager.h"

#include "context/corecontext.h"
#include "rclone/api.h"
#include "connections/connectioncontroller.h"
#include "platform/processidentity.h"
#include "platform/socketholders.h"
#include "rclone/httpclient.h"
#include "settings/settingscontroller.h"
#include "l10n/applocalizations.h"
#include "util/applog.h"
#include "util/global.h"
#include "telemetry/usagedatacollector.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QProcess>
#include <QUrl>

#include <QFuture>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotimer.h>

#include <signal.h>

#include <algorithm>
#include <optional>
#include <vector>

namespace {

using namespace std::chrono_literals;

// How often a silent server of an earlier run is looked at while it ends.
constexpr auto kEndPoll = 10ms;
// A local rclone answers at once: a listener that keeps the reuse check waiting longer is not
// one to reuse, and the start goes on without it.
constexpr auto kReuseProbeWait = 3s;
// How long a silent server of an earlier run has to end on SIGTERM, and then on SIGKILL.
constexpr auto kTerminateWait = 5s;
constexpr auto kKillWait = 5s;

} // namespace

EmbeddedRcloneManager::EmbeddedRcloneManager(ConnectionController* connections, SettingsController* settings,
                                             EmbeddedRcloneOptions options, QObject* parent)
    : QObject(parent),
      m_connections(connections),
      m_settings(settings),
      m_options(std::move(options)),
      m_launcher(m_options, [this] { return whyNoStart(); })
{
    if (m_options.applicationDir.isEmpty())
        m_options.applicationDir = QCoreApplication::applicationDirPath();
    if (!m_options.listeners)
        m_options.listeners = [](int port) { return socketholders::listeners(port); };
    if (m_connections)
        connect(m_connections, &ConnectionController::internalConnectionChanged, this,
                &EmbeddedRcloneManager::followInternalConnection);
}

EmbeddedRcloneManager::~EmbeddedRcloneManager()
{
    if (!m_process || m_process->state() == QProcess::NotRunning)
        return;
    QObject::disconnect(m_process.get(), nullptr, nullptr, nullptr);
    // A server that nothing stored (the application ends during its start) could never be
    // reused, nor one whose end with the application has begun: destroying the handle ends it.
    const ConnectionInfoPtr stored = m_connections ? m_connections->internalConnection() : nullptr;
    const ConnectionInfoPtr own = internalConnectionInfo();
    const bool registered = stored && stored->remoteAddress == own->remoteAddress && stored->userName == own->userName
                            && stored->password == own->password;
    if (m_ending || !registered) {
        appLogInfo(QStringLiteral("Ending the embedded rclone, which nothing would reuse"));
        m_process.reset();
        return;
    }
    // The server is meant to outlive this process (the next start reuses it), and destroying
    // a running QProcess would end it: the handle is kept, never destroyed, to the end of this
    // process, with nothing of ours connected to it.
    static auto* const keptRunning = new std::vector<std::shared_ptr<QProcess>>();
    keptRunning->push_back(std::move(m_process));
}

qint64 EmbeddedRcloneManager::processId() const
{
    return m_process ? m_process->processId() : 0;
}

void EmbeddedRcloneManager::logUsageEvent(const QString& event) const
{
    if (m_options.logUsageEvent)
        m_options.logUsageEvent(event);
}

// --- Starting --------------------------------------------------------------------------------

void EmbeddedRcloneManager::ensureCredential()
{
    if (!m_rcUserName.isEmpty() && !m_rcPassword.isEmpty())
        return;
    const ConnectionInfoPtr stored = m_connections ? m_connections->internalConnection() : nullptr;
    if (stored && !stored->userName.isEmpty() && !stored->password.isEmpty()) {
        m_rcUserName = stored->userName;
        m_rcPassword = stored->password;
        return;
    }
    makeFreshCredential();
}

void EmbeddedRcloneManager::makeFreshCredential()
{
    m_rcUserName = Global::randomKey(16);
    m_rcPassword = Global::randomKey(32);
}

QCoro::Task<RcloneStartResponse> EmbeddedRcloneManager::_start()
{
    QPointer<EmbeddedRcloneManager> self(this);
    ensureCredential();
    auto check = checkCurrentRcloneProcessHeld();
    const bool running = co_await std::move(check);
    if (!self)
        co_return RcloneStartResponse{};
    if (running) {
        appLogInfo(QStringLiteral("Rclone is already running on port ") + QString::number(m_port));
        co_return RcloneStartResponse{
            true, m_options.shownText(QStringLiteral("Rclone is already running on port ") + QString::number(m_port),
                                      AppLocalizations::of().rcloneIsAlreadyRunningOnPort(m_port))};
    }
    // None of ours runs: a server of its own gets a credential of its own (one learnt from an
    // earlier server opens nothing of the next).
    m_process.reset();
    m_reusedConnection.reset();
    m_port = -1;
    makeFreshCredential();
    removeLogFile();
    m_rclonePath = m_launcher.executablePath(m_savedRclonePath);
    const QString configPassword = m_settings ? m_settings->state().rcloneConfigPassword : QString();
    // Recorded before its process exists: whenever this process ends before the embedded record
    // names the new server, the next start finds it by this credential.
    if (m_connections)
        m_connections->recordPendingServer(m_rcUserName, m_rcPassword);
    auto launching = m_launcher.launch({m_rclonePath, m_savedRclonePath, m_logEnabled, m_logFilePath, m_logLevel,
                                        m_globalFlags, m_configPath, configPassword, m_rcUserName, m_rcPassword});
    EmbeddedRcloneLauncher::Launched launched = co_await std::move(launching);
    if (!self)
        co_return launched.response;
    if (launched.process) {
        m_process = launched.process;
        m_startedAt = QDateTime::currentDateTime();
        watchExit(m_process);
        m_port = launched.port;
    } else if (m_connections) {
        // The launcher ended whatever it started.
        m_connections->clearPendingServer();
    }
    RcloneStartResponse response = launched.response;
    response.success = m_port != -1;
    if (!response.success && m_ending)
        co_return notStartedWhileEnding();
    co_return response;
}

QString EmbeddedRcloneManager::whyNoStart() const
{
    if (m_ending)
        return QStringLiteral("the app is quitting");
    if (followsMainWindow())
        return QStringLiteral("the main window runs the embedded rclone");
    return {};
}

QString EmbeddedRcloneManager::getRcloneExecutablePath(const QString& savedPath) const
{
    return m_launcher.executablePath(savedPath);
}

QCoro::Task<bool> EmbeddedRcloneManager::checkCurrentRcloneProcess()
{
    if (followsMainWindow())
        co_return false;
    QPointer<EmbeddedRcloneManager> self(this);
    const AsyncMutex::Guard turn = co_await m_operation.lock();
    if (!self)
        co_return false;
    auto check = checkCurrentRcloneProcessHeld();
    co_return co_await std::move(check);
}

QCoro::Task<bool> EmbeddedRcloneManager::checkCurrentRcloneProcessHeld()
{
    QPointer<EmbeddedRcloneManager> self(this);
    // The server this manager started and holds, whatever is stored.
    if (m_process && m_process->state() != QProcess::NotRunning && m_port != -1)
        co_return true;
    // One an earlier run launched and never recorded is not reused: nothing stored reaches it.
    auto endingPending = endPendingServer();
    co_await std::move(endingPending);
    if (!self)
        co_return false;
    const ConnectionInfoPtr internal = m_connections ? m_connections->internalConnection() : nullptr;
    if (!internal)
        co_return false;
    const QUrl address(internal->remoteAddress);
    const int port = address.port(-1);
    if (address.scheme() != QLatin1String("http") || address.host() != QLatin1String("127.0.0.1") || port <= 0)
        co_return false;
    // Nothing takes connections there (as at a usual start, the server of the last run having
    // ended with it): there is nothing to reuse, and the start goes on at once.
    if (!socketholders::accepting(port))
        co_return false;
    // Whatever listens there is asked nothing before it is known to be ours: a program of
    // another user would learn the credential and then everything sent to rclone. What counts
    // is the listener the connection reaches; an IPv6-only one beside it reaches nothing of ours.
    // The future is named: a temporary in a co_await expression is not safe with this compiler.
    QFuture<socketholders::Listeners> asking = QtConcurrent::run(m_options.listeners, port);
    const socketholders::Listeners listening = co_await asking;
    if (!self)
        co_return false;
    if (!listening.readable()) {
        appLogWarning(QStringLiteral("Cannot tell who listens on port ") + QString::number(port) + QStringLiteral(" (")
                      + listening.error + QStringLiteral("); starting a new embedded rclone"));
        co_return false;
    }
    const QList<socketholders::Socket> receivers = socketholders::receiversOfLoopback(listening.sockets);
    if (receivers.isEmpty())
        co_return false;
    if (std::any_of(receivers.cbegin(), receivers.cend(),
                    [](const socketholders::Socket& socket) { return socket.owner != socketholders::currentUser(); })) {
        appLogWarning(QStringLiteral("Port ") + QString::number(port)
                      + QStringLiteral(" is taken by another user's program; starting a new embedded rclone"));
        co_return false;
    }
    // One of this user's programs: the embedded rclone refuses a credential it does not know
    // (a server without authentication takes any) and answers its own.
    auto refusing = refusesStrangers(internal->remoteAddress, m_options.replyBudget);
    const std::optional<bool> refuses = co_await std::move(refusing);
    if (!self)
        co_return false;
    if (!refuses) {
        // Nothing answers: an rclone of an earlier run that was stopped or hangs would hold the
        // port, with the stored credential, for as long as it lives.
        QSet<quint64> sockets;
        for (const socketholders::Socket& socket : receivers)
            sockets.insert(socket.inode);
        auto ending = endSilentServer(port, sockets, internal->userName, internal->password);
        co_await std::move(ending);
        co_return false;
    }
    if (!*refuses) {
        appLogWarning(QStringLiteral("The server on port ") + QString::number(port)
                      + QStringLiteral(" is not the embedded rclone; starting a new one"));
        co_return false;
    }
    auto probe = API::getVersion(internal);
    const GetVersionResult result = co_await std::move(probe);
    if (!self || !result.succeeded())
        co_return false;
    m_port = port;
    m_process.reset();
    m_reusedConnection = ConnectionInfo::copy(*internal);
    co_return true;
}

QCoro::Task<std::optional<bool>> EmbeddedRcloneManager::refusesStrangers(QString address,
                                                                       std::shared_ptr<ReplyBudget> budget)
{
    const QByteArray credential = (Global::randomKey(16) + u':' + Global::randomKey(32)).toUtf8().toBase64();
    const HttpHeaders headers{{QByteArrayLiteral("Authorization"), QByteArrayLiteral("Basic ") + credential},
                              {QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/json")}};
    HttpClient client(false, std::move(budget));
    auto sending = client.send(QByteArrayLiteral("POST"), address + QStringLiteral("/core/version"), headers,
                               QByteArrayLiteral("{}"), std::chrono::milliseconds(kReuseProbeWait));
    const HttpResponse response = co_await std::move(sending);
    // Silent only when no reply came within the wait: a reply that came but could not be read
    // (over the reply budget, a broken exchange) is from a server that runs, which is left.
    if (!response.responded)
        co_return response.timedOut ? std::nullopt : std::optional<bool>(false);
    co_return response.statusCode == 401;
}

QCoro::Task<void> EmbeddedRcloneManager::endSilentServer(int port, QSet<quint64> sockets, QString user,
                                                         QString password)
{
    QPointer<EmbeddedRcloneManager> self(this);
    // Every process's open files and environment are looked through: off this thread.
    QFuture<QList<qint64>> looking = QtConcurrent::run([sockets, user, password] {
        return serverProcesses(user, password, socketholders::processesHolding(sockets));
    });
    const QList<qint64> ours = co_await looking;
    if (!self)
        co_return;
    if (ours.isEmpty()) {
        appLogWarning(QStringLiteral("The server on port ") + QString::number(port)
                      + QStringLiteral(" does not answer and is no embedded rclone of this app; starting a new one"));
        co_return;
    }
    appLogWarning(QStringLiteral("The embedded rclone of an earlier run on port ") + QString::number(port)
                  + QStringLiteral(" does not answer; ending it before a new one starts"));
    auto ending = endProcesses(ours);
    if (!co_await std::move(ending) && self)
        appLogError(QStringLiteral("The embedded rclone of an earlier run on port ") + QString::number(port)
                    + QStringLiteral(" did not end"));
}

QCoro::Task<void> EmbeddedRcloneManager::endPendingServer()
{
    QPointer<EmbeddedRcloneManager> self(this);
    const std::optional<ConnectionController::PendingServer> pending =
        m_connections ? m_connections->pendingServer() : std::nullopt;
    if (!pending)
        co_return;
    // An earlier run ended after it launched this server and before its record named it.
    // Every process's environment is looked through: off this thread.
    QFuture<QList<qint64>> looking = QtConcurrent::run(
        [user = pending->userName, password = pending->password] { return serverProcesses(user, password, std::nullopt); });
    const QList<qint64> ours = co_await looking;
    if (!self)
        co_return;
    if (!ours.isEmpty()) {
        appLogWarning(QStringLiteral("An embedded rclone that an earlier run started but never recorded still runs; "
                                     "ending it"));
        auto ending = endProcesses(ours);
        const bool ended = co_await std::move(ending);
        if (!self)
            co_return;
        if (!ended) {
            // Kept, so that the next start tries again.
            appLogError(QStringLiteral("The embedded rclone that an earlier run started but never recorded did not end"));
            co_return;
        }
    }
    m_connections->clearPendingServer();
}

QList<qint64> EmbeddedRcloneManager::serverProcesses(const QString& user, const QString& password,
                                                     const std::optional<QList<qint64>>& candidates)
{
    // Ours only when the process got the credential from this app: it is in its environment,
    // which only this user's processes can read, and no two servers are given the same one.
    // Anyone else's is left.
    if (user.isEmpty() || password.isEmpty())
        return {};
    return processidentity::carrying({"RCLONE_RC_USER=" + user.toUtf8(), "RCLONE_RC_PASS=" + password.toUtf8()},
                                     candidates);
}

QCoro::Task<bool> EmbeddedRcloneManager::endProcesses(QList<qint64> processes)
{
    QPointer<EmbeddedRcloneManager> self(this);
    QList<QPair<qint64, QString>> marked;
    for (const qint64 pid : std::as_const(processes))
        marked.append({pid, processidentity::startMark(pid)});
    const auto gone = [&marked] {
        return std::none_of(marked.cbegin(), marked.cend(),
                            [](const QPair<qint64, QString>& process) { return processidentity::runs(process.first, process.second); });
    };
    // A stopped process takes SIGTERM once it runs again; one that does not end in time is killed.
    for (const int sent : {SIGTERM, SIGKILL}) {
        for (const auto& [pid, mark] : std::as_const(marked)) {
            if (!processidentity::runs(pid, mark))
                continue;
            ::kill(pid_t(pid), sent);
            ::kill(pid_t(pid), SIGCONT);
        }
        const QDeadlineTimer deadline(sent == SIGTERM ? kTerminateWait : kKillWait);
        while (!gone() && !deadline.hasExpired()) {
            co_await QCoro::sleepFor(kEndPoll);
            if (!self)
                co_return false;
        }
        if (gone())
            co_return true;
    }
    co_return false;
}

void EmbeddedRcloneManager::removeLogFile()
{
    if (m_logEnabled && !m_logFilePath.isEmpty() && QFileInfo::exists(m_logFilePath))
        QFile::remove(m_logFilePath);
}











