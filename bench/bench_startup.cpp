// Start-up of the nimbara executable on the offscreen platform, beside two anchors measured in
// the same run: an empty QMainWindow (the time from starting its process to its first painted
// frame) and `rclone rcd` alone (the time from starting it to its first answer to core/version
// with a credential). For nimbara: its first painted frame, the time until its status bar
// paints "Connected to rclone v..." (the embedded rclone, Debian's, started by the
// application), and its resident memory once connected.
//
//     bench_startup [runs] [nimbara] [other nimbara]
//         default 5 runs of the nimbara built beside it; another build's executable measures
//         that build instead; with two executables, both are measured in every round (which
//         goes first alternates), each with its own HOME, and their connected medians are set
//         side by side
//
// Every round starts the empty window, rclone alone (in a HOME of their own) and then nimbara,
// one after the other. The
// first nimbara start has a fresh HOME (nothing stored, as on a first start ever); the later
// ones reuse it, as a usual start does, after the embedded rclone of the round before has been
// ended. Medians over the usual starts; the first start is shown on its own line.
#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QMainWindow>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QWindow>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <vector>

namespace {

const QString kEmptyWindow = QStringLiteral("--empty-window");

qint64 now()
{
    return QDateTime::currentMSecsSinceEpoch();
}

// VmRSS of a process in kilobytes, or -1.
long residentKb(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}

// The processes whose parent is `pid` (the embedded rclone of a nimbara process).
std::vector<qint64> childrenOf(qint64 pid)
{
    std::vector<qint64> children;
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool number = false;
        const qint64 candidate = entry.toLongLong(&number);
        if (!number)
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(candidate));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray text = stat.readAll();
        // "pid (name) state ppid ...": the name may hold blanks, the last ")" ends it.
        const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
        if (fields.value(1).toLongLong() == pid)
            children.push_back(candidate);
    }
    return children;
}

// The moments the marker file tells, in milliseconds since `started`; -1 for those missing.
struct Moments {
    qint64 shownMs = -1;
    qint64 connectedMs = -1;
};

Moments readMarker(const QString& path, qint64 started)
{
    Moments moments;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return moments;
    for (const QByteArray& line : file.readAll().split('\n')) {
        if (line.startsWith("shown "))
            moments.shownMs = line.mid(6).toLongLong() - started;
        else if (line.startsWith("connected "))
            moments.connectedMs = line.mid(10).toLongLong() - started;
    }
    return moments;
}

QProcessEnvironment environmentFor(const QTemporaryDir& home, const QString& marker)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.filePath(QStringLiteral("run")));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=") + home.filePath(QStringLiteral("no-bus")));
    env.insert(QStringLiteral("NIMBARA_STARTUP_MARKER"), marker);
    env.remove(QStringLiteral("NIMBARA_WINDOW_KEY"));
    return env;
}

void endProcess(QProcess& process)
{
    process.terminate();
    if (!process.waitForFinished(5000))
        process.kill();
    process.waitForFinished(5000);
}

// The empty window's first painted frame, from the start of its process.
qint64 timeEmptyWindow(const QTemporaryDir& home)
{
    const QString marker = home.filePath(QStringLiteral("empty-shown"));
    QFile::remove(marker);
    QProcess process;
    process.setProcessEnvironment(environmentFor(home, marker));
    process.setProgram(QCoreApplication::applicationFilePath());
    process.setArguments({kEmptyWindow, marker});
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    const qint64 started = now();
    process.start();
    if (!process.waitForStarted(10000))
        return -1;
    for (int waited = 0; waited < 30000 && readMarker(marker, started).shownMs < 0; waited += 2)
        QThread::msleep(2);
    const qint64 shown = readMarker(marker, started).shownMs;
    endProcess(process);
    return shown;
}

// Whether the rclone on `port` answers core/version with the credential u:p (status 200).
bool answersVersion(int port)
{
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), quint16(port));
    if (!socket.waitForConnected(1000))
        return false;
    socket.write("POST /core/version HTTP/1.0\r\nAuthorization: Basic " + QByteArray("u:p").toBase64()
                 + "\r\nContent-Type: application/json\r\nContent-Length: 2\r\n\r\n{}");
    if (!socket.waitForBytesWritten(1000))
        return false;
    QByteArray reply;
    while (!reply.contains("\r\n") && socket.waitForReadyRead(2000))
        reply += socket.readAll();
    return reply.startsWith("HTTP/1.0 200") || reply.startsWith("HTTP/1.1 200");
}

// `rclone rcd` alone, as the application starts it (loopback, a credential from the
// environment, the default configuration): from starting the process to its first answer.
qint64 timeRcloneAlone(const QTemporaryDir& home)
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const int port = probe.serverPort();
    probe.close();
    QProcessEnvironment env = environmentFor(home, home.filePath(QStringLiteral("rclone-marker")));
    env.insert(QStringLiteral("RCLONE_RC_USER"), QStringLiteral("u"));
    env.insert(QStringLiteral("RCLONE_RC_PASS"), QStringLiteral("p"));
    QProcess process;
    process.setProcessEnvironment(env);
    process.setProgram(QStringLiteral("rclone"));
    process.setArguments({QStringLiteral("rcd"), QStringLiteral("--rc-addr=127.0.0.1:") + QString::number(port)});
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    const qint64 started = now();
    process.start();
    if (!process.waitForStarted(10000))
        return -1;
    qint64 answered = -1;
    for (int waited = 0; waited < 30000 && process.state() == QProcess::Running; waited += 2) {
        if (answersVersion(port)) {
            answered = now() - started;
            break;
        }
        QThread::msleep(2);
    }
    endProcess(process);
    return answered;
}

struct AppRun {
    Moments moments;
    long rssKb = -1;
};

AppRun timeApp(const QTemporaryDir& home, const QString& binary)
{
    const QString marker = home.filePath(QStringLiteral("shown"));
    QFile::remove(marker);
    // "--password-command": runs beside any other main window on this machine.
    QProcess process;
    process.setProcessEnvironment(environmentFor(home, marker));
    process.setProgram(binary);
    process.setArguments({QStringLiteral("--password-command")});
    process.setProcessChannelMode(QProcess::ForwardedOutputChannel);
    process.setStandardErrorFile(QProcess::nullDevice());

    AppRun run;
    const qint64 started = now();
    process.start();
    if (!process.waitForStarted(10000))
        return run;
    for (int waited = 0; waited < 30000 && readMarker(marker, started).connectedMs < 0; waited += 2) {
        if (process.state() == QProcess::NotRunning)
            break;
        QThread::msleep(2);
    }
    run.moments = readMarker(marker, started);
    run.rssKb = residentKb(process.processId());
    // The embedded rclone outlives the application: it is ended here by its process id.
    const std::vector<qint64> children = childrenOf(process.processId());
    endProcess(process);
    for (qint64 child : children)
        ::kill(pid_t(child), SIGTERM);
    for (int waited = 0; waited < 5000; waited += 10) {
        const bool alive = std::any_of(children.begin(), children.end(),
                                       [](qint64 child) { return QFile::exists(QStringLiteral("/proc/%1").arg(child)); });
        if (!alive)
            break;
        QThread::msleep(10);
    }
    return run;
}

qint64 median(std::vector<qint64> values)
{
    if (values.empty())
        return -1;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The empty window: shown, its first exposed frame written to the marker, then it waits to
// be ended.
int runEmptyWindow(int argc, char* argv[])
{
    QApplication app(argc, argv);
    const QString marker = QString::fromLocal8Bit(argv[2]);
    QMainWindow window;
    window.resize(1200, 800);
    window.winId();
    struct Marker : QObject {
        QString path;
        bool eventFilter(QObject* watched, QEvent* event) override
        {
            auto* shown = qobject_cast<QWindow*>(watched);
            if (event->type() == QEvent::Expose && shown && shown->isExposed()) {
                QFile file(path);
                if (file.open(QIODevice::WriteOnly | QIODevice::Append))
                    file.write("shown " + QByteArray::number(now()) + '\n');
                shown->removeEventFilter(this);
            }
            return false;
        }
    } filter;
    filter.path = marker;
    window.windowHandle()->installEventFilter(&filter);
    window.show();
    return app.exec();
}

} // namespace

int main(int argc, char* argv[])
{
    if (argc > 2 && QByteArray(argv[1]) == kEmptyWindow.toUtf8())
        return runEmptyWindow(argc, argv);

    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(2, QByteArray(argv[1]).toInt()) : 5;
    const QString binary = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QStringLiteral(NIMBARA_APP_BINARY);
    const QString other = argc > 3 ? QString::fromLocal8Bit(argv[3]) : QString();
    const auto makeHome = [](QTemporaryDir& home) {
        QDir(home.path()).mkpath(QStringLiteral("config"));
        QDir(home.path()).mkpath(QStringLiteral("run"));
        QFile::setPermissions(home.filePath(QStringLiteral("run")),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    };
    // The anchors run in a HOME of their own: what rclone alone leaves in its HOME is no part
    // of either build's start.
    QTemporaryDir anchorHome;
    QTemporaryDir home;
    QTemporaryDir otherHome;
    makeHome(anchorHome);
    makeHome(home);
    makeHome(otherHome);

    std::vector<qint64> empty, rcloneAlone, shown, connected, otherConnected;
    std::vector<qint64> memory;
    for (int i = 0; i < runs; ++i) {
        const qint64 emptyMs = timeEmptyWindow(anchorHome);
        const qint64 rcloneMs = timeRcloneAlone(anchorHome);
        AppRun run;
        AppRun otherRun;
        if (other.isEmpty()) {
            run = timeApp(home, binary);
        } else if (i % 2 == 0) {
            run = timeApp(home, binary);
            otherRun = timeApp(otherHome, other);
        } else {
            otherRun = timeApp(otherHome, other);
            run = timeApp(home, binary);
        }
        if (!other.isEmpty())
            std::printf("run %d: other build connected %lld ms\n", i + 1,
                        static_cast<long long>(otherRun.moments.connectedMs));
        std::printf("run %d%s: empty QMainWindow first frame %lld ms; rclone rcd alone answering %lld ms; nimbara "
                    "first frame %lld ms, connected %lld ms, resident %ld KiB\n",
                    i + 1, i == 0 ? " (first start, nothing stored)" : "", static_cast<long long>(emptyMs),
                    static_cast<long long>(rcloneMs), static_cast<long long>(run.moments.shownMs),
                    static_cast<long long>(run.moments.connectedMs), run.rssKb);
        if (i == 0)
            continue;
        if (emptyMs >= 0)
            empty.push_back(emptyMs);
        if (rcloneMs >= 0)
            rcloneAlone.push_back(rcloneMs);
        if (run.moments.shownMs >= 0)
            shown.push_back(run.moments.shownMs);
        if (run.moments.connectedMs >= 0)
            connected.push_back(run.moments.connectedMs);
        if (otherRun.moments.connectedMs >= 0)
            otherConnected.push_back(otherRun.moments.connectedMs);
        if (run.rssKb >= 0)
            memory.push_back(run.rssKb);
    }
    if (shown.empty() || empty.empty()) {
        std::printf("no usual start showed its window\n");
        return 1;
    }
    const qint64 emptyMedian = median(empty);
    const qint64 shownMedian = median(shown);
    std::printf("usual starts (%zu): empty QMainWindow first frame median %lld ms; nimbara first frame median %lld ms "
                "= %.1fx the empty window (target <= 3x); connected median %lld ms (%zu of %zu runs)\n",
                shown.size(), static_cast<long long>(emptyMedian), static_cast<long long>(shownMedian),
                emptyMedian > 0 ? double(shownMedian) / double(emptyMedian) : 0.0,
                static_cast<long long>(median(connected)), connected.size(), shown.size());
    const qint64 rcloneMedian = median(rcloneAlone);
    const qint64 connectedMedian = median(connected);
    std::printf("usual starts: rclone rcd alone answering median %lld ms; nimbara connected median %lld ms = %.2fx "
                "rclone alone (target <= 1.3x)\n",
                static_cast<long long>(rcloneMedian), static_cast<long long>(connectedMedian),
                rcloneMedian > 0 && connectedMedian >= 0 ? double(connectedMedian) / double(rcloneMedian) : 0.0);
    if (!memory.empty())
        std::printf("resident memory once connected: median %.1f MiB\n", double(median(memory)) / 1024.0);
    if (!other.isEmpty()) {
        const qint64 otherMedian = median(otherConnected);
        std::printf("usual starts: nimbara connected median %lld ms; other build (%s) connected median %lld ms "
                    "(%zu runs); this build = %.2fx the other\n",
                    static_cast<long long>(connectedMedian), qPrintable(other), static_cast<long long>(otherMedian),
                    otherConnected.size(),
                    otherMedian > 0 && connectedMedian >= 0 ? double(connectedMedian) / double(otherMedian) : 0.0);
    }
    return 0;
}
