#include "terminationsignal.h"

#include "util/applog.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int s_pipe[2] = {-1, -1};

void onSignal(int)
{
    const char byte = 1;
    // Async-signal-safe: nothing but a write.
    [[maybe_unused]] const ssize_t written = ::write(s_pipe[0], &byte, 1);
}

} // namespace

TerminationSignal::TerminationSignal(QObject* parent) : QObject(parent)
{
    m_notifier = new QSocketNotifier(s_pipe[1], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &TerminationSignal::drain);
}

TerminationSignal* TerminationSignal::install()
{
    static TerminationSignal* instance = nullptr;
    if (instance)
        return instance;
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, s_pipe) != 0) {
        appLogError(QStringLiteral("Failed to watch for termination signals: no socket pair"));
        return nullptr;
    }
    instance = new TerminationSignal(QCoreApplication::instance());
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
    return instance;
}

void TerminationSignal::drain()
{
    char buffer[16];
    const ssize_t count = ::read(s_pipe[1], buffer, sizeof(buffer));
    if (count <= 0)
        return;
    appLogInfo(QStringLiteral("Termination signal received"));
    Q_EMIT received();
}
