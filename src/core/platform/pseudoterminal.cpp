/*
 * Starts a program on a new pseudo-terminal and ties its input, output and end to the Qt event
 * loop. Output goes from the read notifier through drain() to `output`; input waits in m_pending
 * until flushPending() has written it. The program's end is noticed by a timer or by the
 * terminal's hang-up, and both lead to checkExited(), which reaps the program, drains the rest,
 * closes the terminal and emits `exited`. Slots may delete the object while it emits, so the
 * methods check a QPointer before they touch members again.
 */
#include "platform/pseudoterminal.h"

#include <QFileInfo>
#include <QPointer>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QTimer>

#include <cerrno>
#include <csignal>
#include <vector>

#include <fcntl.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr int kExitPollMs = 250;
// How long an ending program may take after the hang-up before it is killed.
constexpr int kHangupGraceMs = 500;

// Follows the shell's convention: a program killed by SIGKILL (9) gives 137.
int exitCodeOf(int status)
{
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return -1;
}

// Null-terminated array of pointers into `storage` (which must outlive it).
std::vector<char*> pointersTo(std::vector<QByteArray>& storage)
{
    std::vector<char*> pointers;
    pointers.reserve(storage.size() + 1);
    for (QByteArray& item : storage)
        pointers.push_back(item.data());
    pointers.push_back(nullptr);
    return pointers;
}

// In the child, between fork and exec: only async-signal-safe calls.
[[noreturn]] void execInChild(const char* path, char* const* argv, char* const* envp)
{
    struct sigaction defaultAction = {};
    defaultAction.sa_handler = SIG_DFL;
    sigemptyset(&defaultAction.sa_mask);
    // Ignored signals stay ignored across execve, so each is set back to its default. The calls
    // for SIGKILL and SIGSTOP merely fail.
    for (int signalNumber = 1; signalNumber < NSIG; ++signalNumber)
        sigaction(signalNumber, &defaultAction, nullptr);
    // The signal mask survives execve as well; a signal blocked here would stay blocked in the
    // program.
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    // The terminal is 0, 1 and 2; nothing else of ours leaks into the program.
    close_range(3, ~0U, 0);
    execve(path, argv, envp);
    // Reached only when execve fails. _exit skips the exit handlers and buffers copied from the
    // parent, which then sees the code 127.
    _exit(127);
}

} // namespace

PseudoTerminal::PseudoTerminal(QObject* parent) : QObject(parent) {}

PseudoTerminal::~PseudoTerminal()
{
    closeMaster();
    // Once an exit code is known the process has been reaped and its id may belong to another, so
    // nothing may be signalled.
    if (m_pid <= 0 || m_exitCode)
        return;
    // SIGCONT follows the hang-up because a stopped program could not act on it before it
    // continues.
    const pid_t pid = pid_t(m_pid);
    // The program leads its own session and process group: hang up the whole group.
    ::kill(-pid, SIGHUP);
    ::kill(-pid, SIGCONT);
    int status = 0;
    // Looks every 10 ms, 50 times at most, and blocks the calling thread meanwhile.
    for (int waited = 0; waited < kHangupGraceMs; waited += 10) {
        const pid_t result = ::waitpid(pid, &status, WNOHANG);
        if (result == pid || (result < 0 && errno != EINTR))
            return;
        ::usleep(10 * 1000);
    }
    ::kill(-pid, SIGKILL);
    // SIGKILL cannot be caught, so this wait is for the reaping only; it is repeated when a signal
    // interrupts it.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
}

bool PseudoTerminal::start(const QString& program, const QStringList& arguments,
                           const QMap<QString, QString>& environment, int rows, int columns)
{
    // m_pid keeps its value after the program's end, which is what limits an object to one start.
    if (m_pid > 0 || m_master >= 0) {
        m_errorText = QStringLiteral("the terminal has already started a program");
        return false;
    }
    const QString path = program.contains(u'/') ? program : QStandardPaths::findExecutable(program);
    const QFileInfo info(path);
    if (path.isEmpty() || !info.isFile() || !info.isExecutable()) {
        m_errorText = program + QStringLiteral(" is not an executable file");
        return false;
    }

    // Everything the child needs is built before the fork, since allocating memory is not
    // async-signal-safe. The arrays point into these vectors, which must not change until then.
    std::vector<QByteArray> argvStorage;
    // The program sees the name as the caller gave it, while execve gets the resolved path.
    argvStorage.push_back(QFile::encodeName(program));
    for (const QString& argument : arguments)
        argvStorage.push_back(argument.toUtf8());
    std::vector<QByteArray> envStorage;
    for (auto it = environment.cbegin(); it != environment.cend(); ++it) {
        // A name containing "=" would be split at the wrong place by the program.
        if (it.key().isEmpty() || it.key().contains(u'='))
            continue;
        envStorage.push_back(it.key().toUtf8() + '=' + it.value().toUtf8());
    }
    const QByteArray pathBytes = QFile::encodeName(path);
    std::vector<char*> argv = pointersTo(argvStorage);
    std::vector<char*> envp = pointersTo(envStorage);

    struct winsize size = {};
    size.ws_row = static_cast<unsigned short>(qMax(1, rows));
    size.ws_col = static_cast<unsigned short>(qMax(1, columns));
    int master = -1;
    const pid_t pid = ::forkpty(&master, nullptr, nullptr, &size);
    if (pid < 0) {
        m_errorText = QStringLiteral("the pseudo-terminal could not be created: ") + QString::fromLocal8Bit(strerror(errno));
        return false;
    }
    if (pid == 0)
        execInChild(pathBytes.constData(), argv.data(), envp.data());

    m_pid = pid;
    // Close-on-exec keeps the terminal out of other programs started later. Non-blocking mode lets
    // drain() and flushPending() return to the event loop instead of waiting.
    m_master = master;
    ::fcntl(m_master, F_SETFD, ::fcntl(m_master, F_GETFD) | FD_CLOEXEC);
    ::fcntl(m_master, F_SETFL, ::fcntl(m_master, F_GETFL) | O_NONBLOCK);

    m_readNotifier = new QSocketNotifier(m_master, QSocketNotifier::Read, this);
    connect(m_readNotifier, &QSocketNotifier::activated, this, &PseudoTerminal::readAvailable);
    m_writeNotifier = new QSocketNotifier(m_master, QSocketNotifier::Write, this);
    // A terminal is writable nearly all the time, so this notifier would fire without pause; it is
    // on only while input is waiting.
    m_writeNotifier->setEnabled(false);
    connect(m_writeNotifier, &QSocketNotifier::activated, this, &PseudoTerminal::flushPending);
    // The program may end while a child of it still holds the terminal open: look for its
    // end independently of the terminal's hang-up.
    m_exitPoll = new QTimer(this);
    m_exitPoll->setInterval(kExitPollMs);
    connect(m_exitPoll, &QTimer::timeout, this, &PseudoTerminal::checkExited);
    m_exitPoll->start();
    return true;
}

void PseudoTerminal::write(const QByteArray& bytes)
{
    if (!isRunning() || m_master < 0 || bytes.isEmpty())
        return;
    // New bytes go behind those still waiting, which keeps the input in order.
    m_pending.append(bytes);
    flushPending();
}

void PseudoTerminal::resize(int rows, int columns)
{
    if (m_master < 0)
        return;
    struct winsize size = {};
    size.ws_row = static_cast<unsigned short>(qMax(1, rows));
    size.ws_col = static_cast<unsigned short>(qMax(1, columns));
    ::ioctl(m_master, TIOCSWINSZ, &size);
}

void PseudoTerminal::readAvailable()
{
    QPointer<PseudoTerminal> self(this);
    const bool open = drain();
    if (!self || open)
        return;
    // No one holds the terminal's other side any more.
    if (m_readNotifier)
        m_readNotifier->setEnabled(false);
    // The hang-up often means the program has ended, so look now; if it still runs, the timer goes
    // on looking.
    checkExited();
}

bool PseudoTerminal::drain()
{
    QPointer<PseudoTerminal> self(this);
    char buffer[65536];
    while (self && m_master >= 0) {
        const ssize_t count = ::read(m_master, buffer, sizeof buffer);
        if (count > 0) {
            // A slot may delete this object here; the loop condition tests `self` before it reads
            // m_master.
            Q_EMIT output(QByteArray(buffer, qsizetype(count)));
            continue;
        }
        if (count < 0 && errno == EINTR)
            continue;
        // Nothing more for now, or end of file / EIO.
        return count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
    }
    return false;
}

void PseudoTerminal::flushPending()
{
    while (!m_pending.isEmpty() && m_master >= 0) {
        const ssize_t count = ::write(m_master, m_pending.constData(), size_t(m_pending.size()));
        if (count > 0) {
            // The terminal may take only part: of 10 bytes with 4 written, the other 6 stay for
            // the next round.
            m_pending.remove(0, qsizetype(count));
            continue;
        }
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // The terminal's buffer is full; the notifier calls this method again once there is
            // room.
            m_writeNotifier->setEnabled(true);
            return;
        }
        // Any other error means the input cannot be delivered; dropping it also ends the loop.
        m_pending.clear();
    }
    if (m_writeNotifier)
        m_writeNotifier->setEnabled(false);
}

void PseudoTerminal::checkExited()
{
    if (m_pid <= 0 || m_exitCode)
        return;
    int status = 0;
    const pid_t result = ::waitpid(pid_t(m_pid), &status, WNOHANG);
    if (result == 0 || (result < 0 && errno == EINTR))
        return;
    // Someone else reaped it (result -1, ECHILD): the code is unknown.
    const int code = result == pid_t(m_pid) ? exitCodeOf(status) : -1;
    // Set before draining, so that isRunning() is already false for slots of `output` and a nested
    // call returns at the top, which keeps `exited` to a single emission.
    m_exitCode = code;
    // What the program wrote last comes before the end.
    QPointer<PseudoTerminal> self(this);
    drain();
    if (!self)
        return;
    m_pending.clear();
    m_exitPoll->stop();
    closeMaster();
    // Comes last because a slot may delete this object.
    Q_EMIT exited(code);
}

void PseudoTerminal::closeMaster()
{
    // The notifiers go before the descriptor is closed, so neither watches a number that the
    // system may hand out again.
    delete m_readNotifier;
    m_readNotifier = nullptr;
    delete m_writeNotifier;
    m_writeNotifier = nullptr;
    if (m_master >= 0) {
        ::close(m_master);
        m_master = -1;
    }
}
