#include "strangerlistener.h"

#include <QStandardPaths>
#include <QTest>

#include <unistd.h>

namespace {

// Listens on a kernel-chosen port of the address it is given and prints it; takes one
// connection, answers as a main window would, and prints the number of bytes received before
// the peer closed (or 5 seconds of silence passed).
const char* const kScript = R"(
import socket, sys
server = socket.socket(socket.AF_INET6 if ":" in sys.argv[1] else socket.AF_INET)
server.bind((sys.argv[1], 0))
server.listen(4)
print(server.getsockname()[1], flush=True)
server.settimeout(30)
peer, _ = server.accept()
peer.sendall(b"terminate\nreply:1:granted\nshow_window\n")
peer.settimeout(5)
received = 0
try:
    while True:
        data = peer.recv(4096)
        if not data:
            break
        received += len(data)
except OSError:
    pass
print("received", received, flush=True)
)";

// Listens on a kernel-chosen port of the address it is given and prints it; takes every
// connection that comes, answers none of them, and once its input ends prints the bytes
// received and the number of connections taken. What the kernel holds for it when its input
// ends (a connection not taken yet, bytes not read yet: on a loaded machine the end can come
// first) is taken and counted before it prints.
const char* const kEveryPeerScript = R"(
import select, socket, sys
server = socket.socket(socket.AF_INET6 if ":" in sys.argv[1] else socket.AF_INET)
server.bind((sys.argv[1], 0))
server.listen(64)
print(server.getsockname()[1], flush=True)
peers = []
received = 0
taken = 0
ending = False
while True:
    ready, _, _ = select.select([server] + peers + ([] if ending else [sys.stdin]), [], [], 0 if ending else 30)
    if not ready:
        break
    if sys.stdin in ready:
        ending = True
        ready.remove(sys.stdin)
        if not ready:
            continue
    for s in ready:
        if s is server:
            peer, _ = server.accept()
            peers.append(peer)
            taken += 1
            continue
        try:
            data = s.recv(65536)
        except OSError:
            data = b""
        if data:
            received += len(data)
        else:
            peers.remove(s)
            s.close()
print("received", received, taken, flush=True)
)";

// An interpreter every user may run: the system's, before whatever the path offers.
QString python()
{
    const QString system = QStandardPaths::findExecutable(QStringLiteral("python3"), {QStringLiteral("/usr/bin"), QStringLiteral("/bin")});
    return system.isEmpty() ? QStandardPaths::findExecutable(QStringLiteral("python3")) : system;
}

} // namespace

StrangerListener::StrangerListener(User user, Peers peers, const QString& address)
{
    const QString interpreter = python();
    if (interpreter.isEmpty()) {
        m_error = QStringLiteral("python3 is not installed");
        return;
    }
    QStringList arguments{QStringLiteral("-c"), QString::fromLatin1(peers == Peers::one ? kScript : kEveryPeerScript),
                          address};
    if (user == User::nobody) {
        m_process.setProgram(QStandardPaths::findExecutable(QStringLiteral("setpriv"), {QStringLiteral("/usr/bin"), QStringLiteral("/bin")}));
        arguments = QStringList{QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                                QStringLiteral("--clear-groups"), interpreter}
                    + arguments;
    } else {
        m_process.setProgram(interpreter);
    }
    m_process.setArguments(arguments);
    m_process.setWorkingDirectory(QStringLiteral("/"));
    m_process.start();
    if (!m_process.waitForStarted(5000)) {
        m_error = m_process.errorString();
        return;
    }
    if (!QTest::qWaitFor([&] { return m_process.canReadLine() || m_process.state() == QProcess::NotRunning; }, 10000)
        || !m_process.canReadLine()) {
        m_error = QStringLiteral("the listener did not start: ") + QString::fromLocal8Bit(m_process.readAllStandardError());
        return;
    }
    m_port = m_process.readLine().trimmed().toInt();
}

StrangerListener::~StrangerListener()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

bool StrangerListener::canRunAs(User user)
{
    return user == User::thisUser || ::geteuid() == 0;
}

qint64 StrangerListener::processId() const
{
    return m_process.processId();
}

std::optional<QByteArray> StrangerListener::report(int waitMs)
{
    const QByteArray prefix("received ");
    QByteArray line;
    const auto reported = [&] {
        while (!line.startsWith(prefix) && m_process.canReadLine())
            line = m_process.readLine().trimmed();
        return line.startsWith(prefix);
    };
    // The last lines may still wait to be read once the process has ended.
    if (!QTest::qWaitFor([&] { return reported() || m_process.state() == QProcess::NotRunning; }, waitMs)
        || !reported())
        return std::nullopt;
    return line.mid(prefix.size());
}

std::optional<qint64> StrangerListener::bytesReceived(int waitMs)
{
    const std::optional<QByteArray> count = report(waitMs);
    bool ok = false;
    const qint64 bytes = count ? count->toLongLong(&ok) : 0;
    return ok ? std::optional<qint64>(bytes) : std::nullopt;
}

std::optional<StrangerListener::Tally> StrangerListener::stop(int waitMs)
{
    m_process.closeWriteChannel();
    const std::optional<QByteArray> counts = report(waitMs);
    const QList<QByteArray> fields = counts ? counts->split(' ') : QList<QByteArray>();
    if (fields.size() != 2)
        return std::nullopt;
    return Tally{fields.at(0).toLongLong(), fields.at(1).toInt()};
}
