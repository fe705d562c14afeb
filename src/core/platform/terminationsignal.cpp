/*
 * Turns SIGTERM and SIGINT into a Qt signal through a socket pair: the handler writes a byte to
 * one end, a notifier on the other wakes the event loop, and the byte is drained there before the
 * signal is emitted. The descriptors are file-wide and double as the mark that an instance is
 * watching.
 */
#include "platform/terminationsignal.h"

#include "util/applog.h"

#include <QSocketNotifier>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// The signal handler can reach nothing but file-scope state: the pipe of the watching instance.
int s_pipe[2] = {-1, -1};

void onSignal(int)
{
    const char byte = 1;
    // Async-signal-safe: nothing but a write.
    [[maybe_unused]] const ssize_t written = ::write(s_pipe[0], &byte, 1);
}

void setHandler(void (*handler)(int))
{
    struct sigaction action = {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
}

} // namespace

TerminationSignal::TerminationSignal(QObject* parent) : QObject(parent)
{
    if (s_pipe[0] != -1) {
        appLogError(QStringLiteral("Termination signals are watched already"));
        return;
    }
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, s_pipe) != 0) {
        s_pipe[0] = s_pipe[1] = -1;
        appLogError(QStringLiteral("Failed to watch for termination signals: no socket pair"));
        return;
    }
    // The handler is installed last, once both ends and the notifier exist to take its byte.
    m_notifier = new QSocketNotifier(s_pipe[1], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &TerminationSignal::drain);
    setHandler(onSignal);
}

TerminationSignal::~TerminationSignal()
{
    if (!m_notifier)
        return;
    // The handlers go first, so that no signal writes to a closed descriptor.
    setHandler(SIG_DFL);
    delete m_notifier;
    ::close(s_pipe[0]);
    ::close(s_pipe[1]);
    s_pipe[0] = s_pipe[1] = -1;
}

void TerminationSignal::drain()
{
    // Signals that arrive close together are read at once and give one received().
    char buffer[16];
    const ssize_t count = ::read(s_pipe[1], buffer, sizeof(buffer));
    if (count <= 0)
        return;
    appLogInfo(QStringLiteral("Termination signal received"));
    Q_EMIT received();
}
