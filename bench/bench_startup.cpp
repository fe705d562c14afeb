// Start-up of the nimbara executable on the offscreen platform with a fresh HOME: the time
// from starting the process to its first shown frame, and its resident memory once shown.
// Usage: bench_startup [runs]   (default 5)
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

const QString kBinary = QStringLiteral(NIMBARA_APP_BINARY);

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

struct Run {
    qint64 shownMs = -1;
    long rssKb = -1;
};

Run runOnce()
{
    QTemporaryDir home;
    QDir(home.path()).mkpath(QStringLiteral("config"));
    QDir(home.path()).mkpath(QStringLiteral("run"));
    QFile::setPermissions(home.filePath(QStringLiteral("run")), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const QString marker = home.filePath(QStringLiteral("shown"));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.filePath(QStringLiteral("run")));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=") + home.filePath(QStringLiteral("no-bus")));
    env.insert(QStringLiteral("NIMBARA_STARTUP_MARKER"), marker);
    // "--password-command": runs beside any other main window on this machine.
    QProcess process;
    process.setProcessEnvironment(env);
    process.setProgram(kBinary);
    process.setArguments({QStringLiteral("--password-command")});
    process.setProcessChannelMode(QProcess::ForwardedChannels);

    Run run;
    const qint64 started = QDateTime::currentMSecsSinceEpoch();
    process.start();
    if (!process.waitForStarted(10000))
        return run;
    for (int waited = 0; waited < 30000 && !QFile::exists(marker); waited += 5)
        QThread::msleep(5);
    QFile file(marker);
    if (file.open(QIODevice::ReadOnly)) {
        const QByteArray text = file.readAll().trimmed();
        if (text.startsWith("shown "))
            run.shownMs = text.mid(6).toLongLong() - started;
    }
    // Let the event loop settle after the first frame.
    QThread::msleep(1000);
    run.rssKb = residentKb(process.processId());
    process.terminate();
    if (!process.waitForFinished(5000))
        process.kill();
    process.waitForFinished(5000);
    return run;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, QByteArray(argv[1]).toInt()) : 5;
    std::vector<qint64> times;
    std::vector<long> memory;
    for (int i = 0; i < runs; ++i) {
        const Run run = runOnce();
        std::printf("run %d: first frame %lld ms, resident %ld KiB\n", i + 1, static_cast<long long>(run.shownMs), run.rssKb);
        if (run.shownMs >= 0)
            times.push_back(run.shownMs);
        if (run.rssKb >= 0)
            memory.push_back(run.rssKb);
    }
    if (times.empty()) {
        std::printf("no run showed its window\n");
        return 1;
    }
    std::sort(times.begin(), times.end());
    std::sort(memory.begin(), memory.end());
    std::printf("start to first frame: median %lld ms (min %lld, max %lld) over %zu runs\n",
                static_cast<long long>(times[times.size() / 2]), static_cast<long long>(times.front()),
                static_cast<long long>(times.back()), times.size());
    if (!memory.empty())
        std::printf("resident memory after start: median %.1f MiB (min %.1f, max %.1f)\n", memory[memory.size() / 2] / 1024.0,
                    memory.front() / 1024.0, memory.back() / 1024.0);
    return 0;
}
