#include "connections/embeddedrclonelauncher.h"

#include "connections/rcloneflaglist.h"
#include "l10n/applocalizations.h"
#include "util/applog.h"
#include "util/signalwait.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QPointer>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>

#include <QFuture>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>
#include <qcoro/qcoroprocess.h>
#include <qcoro/qcorotimer.h>

#include <unistd.h>

namespace {

using namespace std::chrono_literals;

constexpr auto kDirectoryMarkersFlag = "--s3-directory-markers";
// How often a starting server's port and process are looked at.
constexpr auto kStartPoll = 10ms;
// How many times one start moves to another port when other programs take the ports first.
constexpr int kPortMoves = 10;
// How long an ended process has for SIGTERM, and then for SIGKILL.
constexpr int kTerminateWaitMs = 5000;
constexpr int kKillWaitMs = 5000;

} // namespace

EmbeddedRcloneLauncher::EmbeddedRcloneLauncher(const EmbeddedRcloneOptions& options,
                                               std::function<QString()> whyNotStart, QObject* parent)
    : QObject(parent), m_options(options), m_whyNotStart(std::move(whyNotStart))
{
}

QString EmbeddedRcloneLauncher::executablePath(const QString& savedPath) const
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

void EmbeddedRcloneLauncher::prepareLogFile(const QString& path)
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

QCoro::Task<EmbeddedRcloneLauncher::GlobalFlags> EmbeddedRcloneLauncher::readGlobalFlags(QString executable,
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

QString EmbeddedRcloneLauncher::refusalMessage(const RcloneLaunchFlags::Refusal& refusal) const
{
    using Kind = RcloneLaunchFlags::Refusal::Kind;
    // In English while there is no view to show it in (see m_options.shownText()).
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

int EmbeddedRcloneLauncher::availablePort() const
{
    return freePortFrom(m_options.startingPort);
}

int EmbeddedRcloneLauncher::freePortFrom(int first)
{
    for (int port = std::max(first, 1); port <= 65535; ++port) {
        if (!isPortInUse(port))
            return port;
    }
    return -1;
}

bool EmbeddedRcloneLauncher::isPortInUse(int port)
{
    QTcpServer server;
    const bool free = server.listen(QHostAddress::LocalHost, quint16(port));
    server.close();
    return !free;
}

QCoro::Task<EmbeddedRcloneLauncher::Launched> EmbeddedRcloneLauncher::launch(Settings settings)
{
    QPointer<EmbeddedRcloneLauncher> self(this);
    const AppLocalizations& texts = AppLocalizations::of();
    const QString& executable = settings.executable;
    if (executable.isEmpty()) {
        appLogError(QStringLiteral("Rclone executable not found - ") + settings.savedRclonePath);
        co_return Launched{RcloneStartResponse{false, m_options.shownText(QStringLiteral("Rclone executable not found"),
                                                                          texts.rcloneExecutableNotFound())}};
    }
    auto yesNo = [](bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); };
    // The global flags reach rclone through its environment, never its command line; the logs
    // show them masked. Which word is a flag's value depends on the flag: rclone's own list says.
    auto reading = readGlobalFlags(executable, settings.globalFlags, false);
    GlobalFlags given = co_await std::move(reading);
    if (!self)
        co_return Launched{};
    // A list of flags kept from an earlier reading may not be what the executable says now: a
    // start it would refuse, or leave without its global flags, reads the list again first.
    if (given.keptKinds && (given.flags.refusal || !given.rejected.isEmpty())) {
        auto again = readGlobalFlags(executable, settings.globalFlags, true);
        given = co_await std::move(again);
        if (!self)
            co_return Launched{};
    }
    const RcloneLaunchFlags& flags = given.flags;
    appLogInfo(QStringLiteral("Embedded Rclone Path = %1, logEnabled = %2, logFilePath = %3, logLevel = %4, "
                              "globalFlags = %5, configPath = %6")
                   .arg(executable, yesNo(settings.logEnabled), settings.logFilePath, settings.logLevel,
                        flags.loggedText(), settings.configPath));
    auto refused = [this](const RcloneLaunchFlags::Refusal& refusal) {
        const QString why = refusalMessage(refusal);
        appLogError(why);
        return Launched{RcloneStartResponse{false, why}};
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

    const int port = availablePort();
    QStringList baseArguments{QStringLiteral("rcd")};
    if (!settings.configPath.trimmed().isEmpty())
        baseArguments << QStringLiteral("--config") << settings.configPath;
    if (settings.logEnabled) {
        if (!settings.logLevel.trimmed().isEmpty())
            baseArguments << QStringLiteral("--log-level") << settings.logLevel;
        if (!settings.logFilePath.trimmed().isEmpty()) {
            baseArguments << QStringLiteral("--log-file") << settings.logFilePath;
            prepareLogFile(settings.logFilePath);
        }
    }
    // The credential and the address travel in the environment: the command line, which every
    // local user can read, holds no secret of ours and does not announce the port before rclone
    // holds it.
    appLogDebug(QStringLiteral("rclone args: ") + baseArguments.join(u' ')
                + (flags.loggedText().isEmpty() ? QString() : QStringLiteral("; ") + flags.loggedText()));

    const QProcessEnvironment baseEnvironment = QProcessEnvironment::systemEnvironment();
    // The application's own values come last: a global flag cannot replace them.
    auto withOwnValues = [&](const RcloneLaunchFlags& launchFlags) {
        QProcessEnvironment environment = baseEnvironment;
        launchFlags.addTo(environment);
        environment.insert(QStringLiteral("RCLONE_RC_USER"), settings.user);
        environment.insert(QStringLiteral("RCLONE_RC_PASS"), settings.password);
        // Serving files (--rc-files, --rc-web-gui), rclone would open a browser at an address
        // holding the credential, on the browser's command line.
        environment.insert(QStringLiteral("RCLONE_RC_WEB_GUI_NO_OPEN_BROWSER"), QStringLiteral("true"));
        if (!settings.configPath.trimmed().isEmpty())
            environment.insert(QStringLiteral("RCLONE_CONFIG"), settings.configPath);
        if (!settings.configPassword.isEmpty())
            environment.insert(QStringLiteral("RCLONE_CONFIG_PASS"), settings.configPassword);
        return environment;
    };

    const QString failed = m_options.shownText(QStringLiteral("Failed to start rclone on port ") + QString::number(port),
                                               texts.failedToStartRcloneOnPort(port));
    if (port < 0) {
        appLogError(QStringLiteral("No free port for rclone from ") + QString::number(m_options.startingPort));
        co_return Launched{RcloneStartResponse{false, failed}};
    }

    // A start that gave up (the ports, an owner not learned) says why; other flags would not help.
    auto gaveUp = [](const StartTry& tried) {
        appLogError(tried.problem);
        return Launched{RcloneStartResponse{false, tried.problem}};
    };
    StartTry tried;
    if (rejected.isEmpty()) {
        auto firstTry = tryStartProcess(executable, baseArguments, port, withOwnValues(flags));
        tried = co_await std::move(firstTry);
        if (!self)
            co_return Launched{};
        if (tried.attempt == StartAttempt::gaveUp)
            co_return gaveUp(tried);
    }
    if (tried.attempt != StartAttempt::listening && given.keptKinds) {
        // rclone ended over what a kept list of flags made of them: the list is read again,
        // and the start tried with what it says when that differs.
        auto again = readGlobalFlags(executable, settings.globalFlags, true);
        const GlobalFlags fresh = co_await std::move(again);
        if (!self)
            co_return Launched{};
        if (fresh.flags.refusal)
            co_return refused(*fresh.flags.refusal);
        if (fresh.rejected.isEmpty() && fresh.flags.environment != flags.environment) {
            auto freshTry = tryStartProcess(executable, baseArguments, port, withOwnValues(fresh.flags));
            tried = co_await std::move(freshTry);
            if (!self)
                co_return Launched{};
            if (tried.attempt == StartAttempt::gaveUp)
                co_return gaveUp(tried);
        }
    }
    if (tried.attempt != StartAttempt::listening) {
        // rclone ends at once over a value it cannot read ("--transfers=many").
        if (rejected.isEmpty())
            appLogWarning(QStringLiteral("Retrying without global flags"));
        auto lastTry = tryStartProcess(executable, baseArguments, port, withOwnValues(RcloneLaunchFlags()));
        tried = co_await std::move(lastTry);
        if (!self)
            co_return Launched{};
        if (tried.attempt == StartAttempt::gaveUp)
            co_return gaveUp(tried);
        if (tried.attempt == StartAttempt::listening) {
            co_return Launched{
                RcloneStartResponse{true, m_options.shownText(
                                              QStringLiteral("Rclone has been restarted without global flags.\n\n"
                                                             "Please check if there are any invalid global flags specified."),
                                              texts.rcloneHasBeenRestartedWithoutGlobalFlags())},
                tried.process, tried.port};
        }
        appLogError(QStringLiteral("Failed to start rclone on port ") + QString::number(port));
        co_return Launched{RcloneStartResponse{false, failed}};
    }
    co_return Launched{RcloneStartResponse{true, m_options.shownText(QStringLiteral("rclone has been started successfully"),
                                                                     texts.rcloneHasBeenStartedSuccessfully())},
                       tried.process, tried.port};
}

QCoro::Task<EmbeddedRcloneLauncher::StartTry> EmbeddedRcloneLauncher::tryStartProcess(
    QString executable, QStringList arguments, int port, QProcessEnvironment environment)
{
    QPointer<EmbeddedRcloneLauncher> self(this);
    const AppLocalizations& texts = AppLocalizations::of();
    const int firstPort = port;
    for (int moves = 0;; ++moves) {
        auto starting = startOnPort(executable, arguments, port, environment);
        const StartTry tried = co_await std::move(starting);
        if (!self)
            co_return StartTry{};
        if (tried.attempt == StartAttempt::unverifiable) {
            co_return StartTry{
                StartAttempt::gaveUp,
                m_options.shownText(QStringLiteral("Failed to start rclone on port %1: it cannot be told whether the program "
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
                m_options.shownText(QStringLiteral("Failed to start rclone: other programs took every port tried for it, from "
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

QCoro::Task<EmbeddedRcloneLauncher::ListenerHolder> EmbeddedRcloneLauncher::holderOfListener(int port, qint64 pid) const
{
    // The future is named: a temporary in a co_await expression is not safe with this compiler.
    QFuture<ListenerHolder> asking = QtConcurrent::run([listeners = m_options.listeners, port, pid] {
        ListenerHolder found;
        // The started program may run rclone as a child of its own (a wrapper script).
        found.holder = socketholders::holderOfLoopbackListener(listeners(port), socketholders::processTree(pid),
                                                               found.unreadable);
        return found;
    });
    co_return co_await asking;
}

QCoro::Task<EmbeddedRcloneLauncher::StartTry> EmbeddedRcloneLauncher::startOnPort(
    QString executable, QStringList arguments, int port, QProcessEnvironment environment)
{
    QPointer<EmbeddedRcloneLauncher> self(this);
    // The one place a server process is made: never where another process runs the embedded
    // rclone, and never once the end with the application has begun.
    if (const QString why = m_whyNotStart(); !why.isEmpty()) {
        appLogWarning(QStringLiteral("Not starting rclone: ") + why);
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
            auto asking = holderOfListener(port, pid);
            const ListenerHolder found = co_await std::move(asking);
            if (!self)
                co_return StartTry{StartAttempt::failed, {}};
            if (found.holder != socketholders::Holder::process) {
                auto ending = endProcess(process);
                co_await std::move(ending);
                if (found.holder == socketholders::Holder::unknown)
                    co_return StartTry{StartAttempt::unverifiable, found.unreadable};
                co_return StartTry{StartAttempt::taken, {}};
            }
            co_return StartTry{StartAttempt::listening, {}, process, port};
        }
        if (process->state() == QProcess::NotRunning) {
            // The caller tells what follows (a retry, or the failure).
            appLogInfo(QStringLiteral("rclone ended during its start with exit code ")
                       + QString::number(process->exitCode()));
            co_return StartTry{StartAttempt::ended, {}};
        }
        if (deadline.hasExpired() || !m_whyNotStart().isEmpty())
            break;
        co_await QCoro::sleepFor(kStartPoll);
        if (!self)
            co_return StartTry{StartAttempt::failed, {}};
    }
    // A process that never listened would hold the port later on: end it.
    if (const QString why = m_whyNotStart(); !why.isEmpty())
        appLogWarning(QStringLiteral("Ending the rclone being started on port ") + QString::number(port)
                      + QStringLiteral(": ") + why);
    else
        appLogWarning(QStringLiteral("rclone did not listen on port ") + QString::number(port) + QStringLiteral(" in time"));
    auto ending = endProcess(process);
    co_await std::move(ending);
    co_return StartTry{StartAttempt::failed, {}};
}

QCoro::Task<void> EmbeddedRcloneLauncher::endProcess(std::shared_ptr<QProcess> process)
{
    if (!process || process->state() == QProcess::NotRunning)
        co_return;
    process->terminate();
    auto waiter = qCoro(*process);
    auto terminated = waiter.waitForFinished(kTerminateWaitMs);
    if (co_await std::move(terminated))
        co_return;
    // A server that does not take SIGTERM (stopped, hung) ends by SIGKILL.
    appLogWarning(QStringLiteral("The embedded rclone did not end on SIGTERM; killing it"));
    process->kill();
    auto killed = waiter.waitForFinished(kKillWaitMs);
    co_await std::move(killed);
}
