#include "connections/embeddedrclonemanager.h"

#include "context/corecontext.h"
#include "rclone/api.h"
#include "connections/connectioncontroller.h"
#include "connections/rcloneflaglist.h"
#include "platform/socketholders.h"
#include "rclone/httpclient.h"
#include "settings/settingscontroller.h"
#include "l10n/applocalizations.h"
#include "util/applog.h"
#include "util/signalwait.h"
#include "util/global.h"
#include "telemetry/usagedatacollector.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QPointer>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTimer>
#include <QUrl>

#include <qcoro/qcoroprocess.h>
#include <qcoro/qcorotimer.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>
#include <vector>

namespace {

using namespace std::chrono_literals;

constexpr auto kDirectoryMarkersFlag = "--s3-directory-markers";
// How often a starting server's port and process are looked at.
constexpr auto kStartPoll = 10ms;
// How many times one start moves to another port when other programs take the ports first.
constexpr int kPortMoves = 10;
// A local rclone answers at once: a listener that keeps the reuse check waiting longer is not
// one to reuse, and the start goes on without it.
constexpr auto kReuseProbeWait = 3s;
// How long a silent server of an earlier run has to end on SIGTERM, and then on SIGKILL.
constexpr auto kTerminateWait = 5s;
constexpr auto kKillWait = 5s;

} // namespace

EmbeddedRcloneManager::EmbeddedRcloneManager(ConnectionController* connections, SettingsController* settings,
                                             EmbeddedRcloneOptions options, QObject* parent)
    : QObject(parent), m_connections(connections), m_settings(settings), m_options(std::move(options))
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

QString EmbeddedRcloneManager::message(const QString& fixedEnglish, const QString& localized) const
{
    return m_options.hasViewContext && m_options.hasViewContext() ? localized : fixedEnglish;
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
            true, message(QStringLiteral("Rclone is already running on port ") + QString::number(m_port),
                          AppLocalizations::of().rcloneIsAlreadyRunningOnPort(m_port))};
    }
    // None of ours runs: a server of its own gets a credential of its own (one learnt from an
    // earlier server opens nothing of the next).
    m_process.reset();
    m_reusedConnection.reset();
    m_port = -1;
    makeFreshCredential();
    removeLogFile();
    auto execute = executeEmbeddedRclone(m_logEnabled, m_logFilePath, m_logLevel, m_globalFlags, m_configPath,
                                         m_savedRclonePath);
    RcloneStartResponse response = co_await std::move(execute);
    if (!self)
        co_return response;
    response.success = m_port != -1;
    if (!response.success && m_ending)
        co_return notStartedWhileEnding();
    co_return response;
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
    const ConnectionInfoPtr internal = m_connections ? m_connections->internalConnection() : nullptr;
    if (!internal)
        co_return false;
    const QUrl address(internal->remoteAddress);
    const int port = address.port(-1);
    if (address.scheme() != QLatin1String("http") || address.host() != QLatin1String("127.0.0.1") || port <= 0)
        co_return false;
    // Whatever listens there is asked nothing before it is known to be ours: a program of
    // another user would learn the credential and then everything sent to rclone. What counts
    // is the listener the connection reaches; an IPv6-only one beside it reaches nothing of ours.
    const socketholders::Listeners listening = m_options.listeners(port);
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
    // Ours only when the process holding the socket got the stored credential from us: it is
    // in its environment, which only this user's processes can read. Anyone else's is left.
    QList<qint64> ours;
    if (!user.isEmpty() && !password.isEmpty()) {
        const QByteArray userEntry = "RCLONE_RC_USER=" + user.toUtf8();
        const QByteArray passwordEntry = "RCLONE_RC_PASS=" + password.toUtf8();
        for (qint64 pid : socketholders::processesHolding(sockets)) {
            QFile environment(QStringLiteral("/proc/%1/environ").arg(pid));
            if (!environment.open(QIODevice::ReadOnly))
                continue;
            const QList<QByteArray> entries = environment.readAll().split('\0');
            if (entries.contains(userEntry) && entries.contains(passwordEntry))
                ours.append(pid);
        }
    }
    if (ours.isEmpty()) {
        appLogWarning(QStringLiteral("The server on port ") + QString::number(port)
                      + QStringLiteral(" does not answer and is no embedded rclone of this app; starting a new one"));
        co_return;
    }
    appLogWarning(QStringLiteral("The embedded rclone of an earlier run on port ") + QString::number(port)
                  + QStringLiteral(" does not answer; ending it before a new one starts"));
    const auto gone = [&ours] {
        return std::all_of(ours.cbegin(), ours.cend(), [](qint64 pid) {
            QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
            if (!stat.open(QIODevice::ReadOnly))
                return true;
            // An ended process left as a zombie holds no socket any more.
            const QByteArray text = stat.readAll();
            const qsizetype close = text.lastIndexOf(')');
            return close >= 0 && (text.mid(close + 2, 1) == "Z" || text.mid(close + 2, 1) == "X");
        });
    };
    // A stopped process takes SIGTERM once it runs again; one that does not end in time is killed.
    for (const int sent : {SIGTERM, SIGKILL}) {
        for (qint64 pid : std::as_const(ours)) {
            ::kill(pid_t(pid), sent);
            ::kill(pid_t(pid), SIGCONT);
        }
        const QDeadlineTimer deadline(sent == SIGTERM ? kTerminateWait : kKillWait);
        while (!gone() && !deadline.hasExpired()) {
            co_await QCoro::sleepFor(kStartPoll);
            if (!self)
                co_return;
        }
        if (gone())
            co_return;
    }
    appLogError(QStringLiteral("The embedded rclone of an earlier run on port ") + QString::number(port)
                + QStringLiteral(" did not end"));
}

void EmbeddedRcloneManager::removeLogFile()
{
    if (m_logEnabled && !m_logFilePath.isEmpty() && QFileInfo::exists(m_logFilePath))
        QFile::remove(m_logFilePath);
}

void EmbeddedRcloneManager::prepareLogFile(const QString& path)
{
    // rclone writes what it is sent into its log (at DEBUG, passwords too) and would create
    // the file readable by others: it finds it made, for this user only.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    const QFileDevice::Permissions ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append, ownerOnly))
        appLogWarning(QStringLiteral("Cannot create the rclone log file ") + path + QStringLiteral(": ") + file.errorString());
    else if (!file.setPermissions(ownerOnly))
        appLogWarning(QStringLiteral("Cannot make the rclone log file private: ") + path);
}

QString EmbeddedRcloneManager::getRcloneExecutablePath(const QString& savedPath) const
{
    appLogInfo(QStringLiteral("getRcloneExecutablePath : settingsSavedPath = ") + savedPath);
    if (!savedPath.isEmpty() && QFileInfo(savedPath).isFile())
        return savedPath;
    const QString beside = QDir(m_options.applicationDir).filePath(QStringLiteral("rclone"));
    if (QFileInfo(beside).isFile())
        return beside;
    const QString onPath = QStandardPaths::findExecutable(QStringLiteral("rclone"));
    if (!onPath.isEmpty())
        return onPath;
    appLogDebug(QStringLiteral("rclone path = ") + beside);
    return {};
}

QCoro::Task<EmbeddedRcloneManager::GlobalFlags> EmbeddedRcloneManager::readGlobalFlags(QString executable,
                                                                                        QString globalFlags, bool again)
{
    GlobalFlags result;
    rcloneflaglist::Reading kinds;
    if (RcloneLaunchFlags::needsKinds(globalFlags)) {
        auto reading = rcloneflaglist::read(std::move(executable), again);
        kinds = co_await std::move(reading);
    }
    result.flags = RcloneLaunchFlags::read(globalFlags, kinds.kinds);
    result.keptKinds = kinds.kept;
    // The default flags name --s3-directory-markers, which older rclones lack: they start
    // without it and nobody is told. Any other flag rclone would refuse drops every global flag.
    result.rejected = result.flags.rejected;
    result.rejected.removeAll(QLatin1String(kDirectoryMarkersFlag));
    co_return result;
}

QString EmbeddedRcloneManager::refusalMessage(const RcloneLaunchFlags::Refusal& refusal) const
{
    using Kind = RcloneLaunchFlags::Refusal::Kind;
    // In English while there is no view to show it in (see message()).
    const bool shown = m_options.hasViewContext && m_options.hasViewContext();
    const AppLocalizations& texts = shown ? AppLocalizations::of() : lookupAppLocalizations(QLocale(QLocale::English));
    switch (refusal.kind) {
    case Kind::repeated:
        return refusal.kindUnknown ? texts.rcloneFlagRepeatedKindUnknown(refusal.flag)
                                   : texts.rcloneFlagRepeated(refusal.flag);
    case Kind::unclosedQuote:
        return texts.rcloneFlagsQuoteUnclosed(refusal.word);
    case Kind::endOfFlags:
        return texts.rcloneFlagsEndOfFlags(refusal.word);
    case Kind::strayWord:
        return refusal.flag.isEmpty() ? texts.rcloneFlagsStrayWord(refusal.word)
                                      : texts.rcloneFlagsWordAfterSwitch(refusal.word, refusal.flag);
    }
    return {};
}

int EmbeddedRcloneManager::getAvailablePort() const
{
    return freePortFrom(m_options.startingPort);
}

int EmbeddedRcloneManager::freePortFrom(int first)
{
    for (int port = std::max(first, 1); port <= 65535; ++port) {
        if (!_isPortInUse(port))
            return port;
    }
    return -1;
}

bool EmbeddedRcloneManager::_isPortInUse(int port)
{
    QTcpServer server;
    const bool free = server.listen(QHostAddress::LocalHost, quint16(port));
    server.close();
    return !free;
}

QCoro::Task<RcloneStartResponse> EmbeddedRcloneManager::executeEmbeddedRclone(bool logEnabled, QString logFilePath,
                                                                              QString logLevel, QString globalFlags,
                                                                              QString configPath,
                                                                              QString savedRclonePath)
{
    QPointer<EmbeddedRcloneManager> self(this);
    const AppLocalizations& texts = AppLocalizations::of();
    m_rclonePath = getRcloneExecutablePath(savedRclonePath);
    if (m_rclonePath.isEmpty()) {
        appLogError(QStringLiteral("Rclone executable not found - ") + savedRclonePath);
        co_return RcloneStartResponse{false, message(QStringLiteral("Rclone executable not found"),
                                                     texts.rcloneExecutableNotFound())};
    }
    auto yesNo = [](bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); };
    // The global flags reach rclone through its environment, never its command line; the logs
    // show them masked. Which word is a flag's value depends on the flag: rclone's own list says.
    auto reading = readGlobalFlags(m_rclonePath, globalFlags, false);
    GlobalFlags given = co_await std::move(reading);
    if (!self)
        co_return RcloneStartResponse{};
    // A list of flags kept from an earlier reading may not be what the executable says now: a
    // start it would refuse, or leave without its global flags, reads the list again first.
    if (given.keptKinds && (given.flags.refusal || !given.rejected.isEmpty())) {
        auto again = readGlobalFlags(m_rclonePath, globalFlags, true);
        given = co_await std::move(again);
        if (!self)
            co_return RcloneStartResponse{};
    }
    const RcloneLaunchFlags& flags = given.flags;
    appLogInfo(QStringLiteral("Embedded Rclone Path = %1, logEnabled = %2, logFilePath = %3, logLevel = %4, "
                              "globalFlags = %5, configPath = %6")
                   .arg(m_rclonePath, yesNo(logEnabled), logFilePath, logLevel, flags.loggedText(), configPath));
    auto refused = [this](const RcloneLaunchFlags::Refusal& refusal) {
        const QString why = refusalMessage(refusal);
        appLogError(why);
        return RcloneStartResponse{false, why};
    };
    if (flags.refusal)
        co_return refused(*flags.refusal);
    const QStringList& rejected = given.rejected;
    if (flags.rejected.contains(QLatin1String(kDirectoryMarkersFlag)))
        appLogInfo(QStringLiteral("This rclone does not know --s3-directory-markers; starting without it"));
    if (!rejected.isEmpty()) {
        appLogWarning(QStringLiteral("Rclone does not take the global flags ") + rejected.join(QStringLiteral(", "))
                      + QStringLiteral("; starting it without global flags"));
    }

    const int port = getAvailablePort();
    QStringList baseArguments{QStringLiteral("rcd")};
    if (!configPath.trimmed().isEmpty())
        baseArguments << QStringLiteral("--config") << configPath;
    if (logEnabled) {
        if (!logLevel.trimmed().isEmpty())
            baseArguments << QStringLiteral("--log-level") << logLevel;
        if (!logFilePath.trimmed().isEmpty()) {
            baseArguments << QStringLiteral("--log-file") << logFilePath;
            prepareLogFile(logFilePath);
        }
    }
    // The credential and the address travel in the environment: the command line, which every
    // local user can read, holds no secret of ours and does not announce the port before rclone
    // holds it.
    appLogDebug(QStringLiteral("rclone args: ") + baseArguments.join(u' ')
                + (flags.loggedText().isEmpty() ? QString() : QStringLiteral("; ") + flags.loggedText()));

    QProcessEnvironment baseEnvironment = QProcessEnvironment::systemEnvironment();
    // The application's own values come last: a global flag cannot replace them.
    auto withOwnValues = [&](const RcloneLaunchFlags& launchFlags) {
        QProcessEnvironment environment = baseEnvironment;
        launchFlags.addTo(environment);
        environment.insert(QStringLiteral("RCLONE_RC_USER"), m_rcUserName);
        environment.insert(QStringLiteral("RCLONE_RC_PASS"), m_rcPassword);
        // Serving files (--rc-files, --rc-web-gui), rclone would open a browser at an address
        // holding the credential, on the browser's command line.
        environment.insert(QStringLiteral("RCLONE_RC_WEB_GUI_NO_OPEN_BROWSER"), QStringLiteral("true"));
        if (!configPath.trimmed().isEmpty())
            environment.insert(QStringLiteral("RCLONE_CONFIG"), configPath);
        if (m_settings && !m_settings->state().rcloneConfigPassword.isEmpty())
            environment.insert(QStringLiteral("RCLONE_CONFIG_PASS"), m_settings->state().rcloneConfigPassword);
        return environment;
    };

    const QString failed = message(QStringLiteral("Failed to start rclone on port ") + QString::number(port),
                                   texts.failedToStartRcloneOnPort(port));
    if (port < 0) {
        appLogError(QStringLiteral("No free port for rclone from ") + QString::number(m_options.startingPort));
        co_return RcloneStartResponse{false, failed};
    }

    // A start that gave up (the ports, the socket tables) says why; other flags would not help.
    auto gaveUp = [&](const StartTry& tried) {
        appLogError(tried.problem);
        stop();
        return RcloneStartResponse{false, tried.problem};
    };
    bool ok = false;
    if (rejected.isEmpty()) {
        auto firstTry = _tryStartProcess(m_rclonePath, baseArguments, port, withOwnValues(flags));
        const StartTry tried = co_await std::move(firstTry);
        if (!self)
            co_return RcloneStartResponse{};
        if (tried.attempt == StartAttempt::gaveUp)
            co_return gaveUp(tried);
        ok = tried.attempt == StartAttempt::listening;
    }
    if (!ok && given.keptKinds) {
        // rclone ended over what a kept list of flags made of them: the list is read again,
        // and the start tried with what it says when that differs.
        auto again = readGlobalFlags(m_rclonePath, globalFlags, true);
        const GlobalFlags fresh = co_await std::move(again);
        if (!self)
            co_return RcloneStartResponse{};
        if (fresh.flags.refusal)
            co_return refused(*fresh.flags.refusal);
        if (fresh.rejected.isEmpty() && fresh.flags.environment != flags.environment) {
            auto freshTry = _tryStartProcess(m_rclonePath, baseArguments, port, withOwnValues(fresh.flags));
            const StartTry tried = co_await std::move(freshTry);
            if (!self)
                co_return RcloneStartResponse{};
            if (tried.attempt == StartAttempt::gaveUp)
                co_return gaveUp(tried);
            ok = tried.attempt == StartAttempt::listening;
        }
    }
    if (!ok) {
        // rclone ends at once over a value it cannot read ("--transfers=many").
        if (rejected.isEmpty())
            appLogWarning(QStringLiteral("Retrying without global flags"));
        auto lastTry = _tryStartProcess(m_rclonePath, baseArguments, port, withOwnValues(RcloneLaunchFlags()));
        const StartTry tried = co_await std::move(lastTry);
        if (!self)
            co_return RcloneStartResponse{};
        if (tried.attempt == StartAttempt::gaveUp)
            co_return gaveUp(tried);
        if (tried.attempt == StartAttempt::listening) {
            co_return RcloneStartResponse{
                true, message(QStringLiteral("Rclone has been restarted without global flags.\n\n"
                                             "Please check if there are any invalid global flags specified."),
                              texts.rcloneHasBeenRestartedWithoutGlobalFlags())};
        }
        appLogError(QStringLiteral("Failed to start rclone on port ") + QString::number(port));
        stop();
        co_return RcloneStartResponse{false, failed};
    }
    co_return RcloneStartResponse{true, message(QStringLiteral("rclone has been started successfully"),
                                                texts.rcloneHasBeenStartedSuccessfully())};
}

QCoro::Task<EmbeddedRcloneManager::StartTry> EmbeddedRcloneManager::_tryStartProcess(
    QString executable, QStringList arguments, int port, QProcessEnvironment environment)
{
    QPointer<EmbeddedRcloneManager> self(this);
    const AppLocalizations& texts = AppLocalizations::of();
    const int firstPort = port;
    for (int moves = 0;; ++moves) {
        auto starting = _startOnPort(executable, arguments, port, environment);
        const StartTry tried = co_await std::move(starting);
        if (!self)
            co_return StartTry{};
        if (tried.attempt == StartAttempt::unverifiable) {
            co_return StartTry{
                StartAttempt::gaveUp,
                message(QStringLiteral("Failed to start rclone on port %1: it cannot be told whether the program "
                                       "listening there is the rclone that was started (%2).")
                            .arg(port)
                            .arg(tried.problem),
                        texts.rcloneListenerUnknown(port, tried.problem))};
        }
        if (tried.attempt != StartAttempt::taken)
            co_return tried;
        const int next = moves < kPortMoves ? freePortFrom(port + 1) : -1;
        if (next < 0) {
            co_return StartTry{
                StartAttempt::gaveUp,
                message(QStringLiteral("Failed to start rclone: other programs took every port tried for it, from "
                                       "%1 to %2.")
                            .arg(firstPort)
                            .arg(port),
                        texts.rclonePortsTaken(firstPort, port))};
        }
        appLogWarning(QStringLiteral("Port ") + QString::number(port)
                      + QStringLiteral(" was taken by another program before rclone listened on it; starting rclone on port ")
                      + QString::number(next));
        port = next;
    }
}

socketholders::Holder EmbeddedRcloneManager::holderOfListener(int port, qint64 pid, QString& unreadable) const
{
    // The started program may run rclone as a child of its own (a wrapper script).
    return socketholders::holderOfLoopbackListener(m_options.listeners(port), socketholders::processTree(pid), unreadable);
}

QCoro::Task<EmbeddedRcloneManager::StartTry> EmbeddedRcloneManager::_startOnPort(
    QString executable, QStringList arguments, int port, QProcessEnvironment environment)
{
    QPointer<EmbeddedRcloneManager> self(this);
    // The one place a server process is made: never in a secondary window, which follows the
    // main window's, and never once the end with the application has begun.
    if (m_ending || followsMainWindow()) {
        appLogWarning(QStringLiteral("Not starting rclone: ")
                      + (m_ending ? QStringLiteral("the app is quitting")
                                  : QStringLiteral("the main window runs the embedded rclone")));
        co_return StartTry{StartAttempt::failed, {}};
    }
    environment.insert(QStringLiteral("RCLONE_RC_ADDR"), QStringLiteral("127.0.0.1:") + QString::number(port));
    auto process = std::make_shared<QProcess>();
    process->setProgram(executable);
    process->setArguments(arguments);
    process->setWorkingDirectory(QDir::rootPath());
    process->setProcessEnvironment(environment);
    process->setStandardInputFile(QProcess::nullDevice());
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    // A session of its own: the server does not share the application's terminal signals.
    // It keeps the user's umask, so what it copies and creates gets the modes the user's
    // other programs give; its log is made private before it starts, and it writes its config
    // file for this user only by itself.
    process->setChildProcessModifier([] { ::setsid(); });
    process->start();
    auto startedTask = signalwait::untilStarted(process.get(), std::chrono::seconds(10));
    const bool started = co_await std::move(startedTask);
    if (!self)
        co_return StartTry{StartAttempt::failed, {}};
    if (!started) {
        appLogError(QStringLiteral("Failed to start rclone process: ") + process->errorString());
        co_return StartTry{StartAttempt::failed, {}};
    }

    const QDeadlineTimer deadline(m_options.startTimeout);
    const qint64 pid = process->processId();
    for (;;) {
        // A connection it takes: asking the port itself (a bind) could take it from under
        // rclone at the moment it binds. Nothing is sent on it.
        if (socketholders::accepting(port)) {
            // Another program may have bound the port first: it counts as our server only when
            // its socket is this user's and is held by the process just started. Anyone else
            // is asked nothing and learns no credential.
            QString unreadable;
            const socketholders::Holder holder = holderOfListener(port, pid, unreadable);
            if (holder != socketholders::Holder::process) {
                auto ending = endProcess(process);
                co_await std::move(ending);
                if (holder == socketholders::Holder::unknown)
                    co_return StartTry{StartAttempt::unverifiable, unreadable};
                co_return StartTry{StartAttempt::taken, {}};
            }
            m_process = process;
            watchExit(process);
            m_reusedConnection.reset();
            m_port = port;
            co_return StartTry{StartAttempt::listening, {}};
        }
        if (process->state() == QProcess::NotRunning) {
            // The caller tells what follows (a retry, or the failure).
            appLogInfo(QStringLiteral("rclone ended during its start with exit code ")
                       + QString::number(process->exitCode()));
            co_return StartTry{StartAttempt::ended, {}};
        }
        if (deadline.hasExpired() || m_ending)
            break;
        co_await QCoro::sleepFor(kStartPoll);
        if (!self)
            co_return StartTry{StartAttempt::failed, {}};
    }
    // A process that never listened would hold the port later on: end it.
    if (m_ending)
        appLogWarning(QStringLiteral("Ending the rclone being started on port ") + QString::number(port)
                      + QStringLiteral(": the app is quitting"));
    else
        appLogWarning(QStringLiteral("rclone did not listen on port ") + QString::number(port) + QStringLiteral(" in time"));
    auto ending = endProcess(process);
    co_await std::move(ending);
    co_return StartTry{StartAttempt::failed, {}};
}
