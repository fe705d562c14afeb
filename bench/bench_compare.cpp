// Times a folder comparison of two trees of 100,000 files each (or the count given), in two
// shapes: 100 folders of 1,000 files, and one folder of all of them. For each it gives, cold
// first round beside the best of the rounds:
//  - rclone's own listing time: every folder of both trees listed in the walk's order, the
//    replies read and nothing parsed;
//  - the whole comparison run (listings, parsing, comparing, filtering, tallies) and what it
//    adds to rclone's time, with the CPU time of the event-loop thread;
//  - the peak memory above the resident size before the run, and the resident size after
//    it with the rows held;
//  - the longest stall of the event loop during the run (a 5 ms precise timer's largest gap).
// The right tree differs from the left: every tenth file is one byte longer, every fiftieth
// left file is missing on the right, and the right has files of its own. The exclusion
// rules are the filter tree's default ticks with a size limit switched on. The fixture
// folders are created once under the temporary folder and reused by later runs.
#include "awaittask.h"
#include "compare/comparerun.h"
#include "compare/compareretrievingnotifier.h"
#include "compare/filtersettingsnotifier.h"
#include "context/corecontext.h"
#include "rclone/api.h"
#include "rclone/folderlisting.h"
#include "rcloneconnection.h"
#include "rcloneserver.h"
#include "remotes/fetchremotelist.h"
#include "temppreferences.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonObject>
#include <QTimer>

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <ctime>

namespace {

long statusKb(const char* key)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(key))
            return line.mid(int(qstrlen(key)) + 1).trimmed().split(' ').first().toLong();
    }
    return -1;
}

double mb(long kb)
{
    return double(kb) / 1024.0;
}

void resetPeak()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

double threadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

struct Rounds {
    double cold = -1;
    double best = -1;
    void add(double value)
    {
        if (cold < 0)
            cold = value;
        best = best < 0 ? value : std::min(best, value);
    }
};

class StallProbe {
public:
    StallProbe()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            const qint64 gap = m_since.nsecsElapsed();
            if (gap > m_largest) {
                m_largest = gap;
                m_largestEndedAt = m_run.nsecsElapsed();
            }
            m_since.restart();
        });
    }
    void start()
    {
        m_largest = 0;
        m_largestEndedAt = 0;
        m_run.start();
        m_since.start();
        m_timer.start();
    }
    // When the largest gap ended, in ms from the start.
    double largestEndedAt() const { return double(m_largestEndedAt) / 1e6; }
    double stop()
    {
        m_timer.stop();
        return double(std::max(m_largest, m_since.nsecsElapsed())) / 1e6;
    }

private:
    QTimer m_timer;
    QElapsedTimer m_since;
    QElapsedTimer m_run;
    qint64 m_largest = 0;
    qint64 m_largestEndedAt = 0;
};

struct Shape {
    QString name;
    int folders;
};

void writeFile(const QString& path, qsizetype size)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(QByteArray(size, 'x'));
}

// The two trees of one shape: <root>/<shape>/left and .../right.
QString fixture(const Shape& shape, int files, qint64* createMs)
{
    const QString root = QDir::tempPath() + QStringLiteral("/nimbara-bench-compare/%1-%2").arg(shape.name).arg(files);
    const QString done = root + QStringLiteral(".complete");
    *createMs = 0;
    if (QFile::exists(done))
        return root;
    QElapsedTimer timer;
    timer.start();
    QDir(root).removeRecursively();
    const int perFolder = files / shape.folders;
    for (int f = 0; f < shape.folders; ++f) {
        const QString folder = shape.folders == 1 ? QString() : QStringLiteral("/d%1").arg(f, 3, 10, QLatin1Char('0'));
        QDir().mkpath(root + QStringLiteral("/left") + folder);
        QDir().mkpath(root + QStringLiteral("/right") + folder);
        for (int i = 0; i < perFolder; ++i) {
            const QString name = folder + QStringLiteral("/file%1.txt").arg(i, 6, 10, QLatin1Char('0'));
            writeFile(root + QStringLiteral("/left") + name, 8);
            if (i % 50 != 7)
                writeFile(root + QStringLiteral("/right") + name, i % 10 == 3 ? 9 : 8);
            if (i % 50 == 11)
                writeFile(root + QStringLiteral("/right") + folder + QStringLiteral("/extra%1.bin").arg(i), 4);
        }
    }
    QFile marker(done);
    marker.open(QIODevice::WriteOnly);
    *createMs = timer.elapsed();
    return root;
}

// rclone's own time for the listings of the walk: every folder of both sides, the reply
// read and not parsed.
QCoro::Task<double> rcloneListingMs(QString leftRemote, QString rightRemote, QStringList folders)
{
    QElapsedTimer timer;
    timer.start();
    const OrderedJson options = folderlisting::buildOptions(false, false);
    for (const QString& folder : folders) {
        for (const QString& remote : {leftRemote, rightRemote}) {
            auto request = API::listFolder(remote, folder, options);
            const HttpResponse reply = co_await std::move(request);
            if (reply.statusCode != 200)
                std::fprintf(stderr, "listing %s failed: %d\n", qPrintable(folder), reply.statusCode);
        }
    }
    co_return double(timer.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("LC_ALL", "C.UTF-8");
    std::setlocale(LC_ALL, "C.UTF-8");
    QCoreApplication app(argc, argv);
    const int files = argc > 1 ? QByteArray(argv[1]).toInt() : 100000;
    // "tree", "flat" or both; one shape per process gives memory figures of its own.
    const QString only = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();
    const int rounds = qEnvironmentVariableIntValue("NIMBARA_BENCH_ROUNDS") > 0
        ? qEnvironmentVariableIntValue("NIMBARA_BENCH_ROUNDS")
        : 3;

    TempPreferences preferences;
    RcloneServer rclone;
    QString error;
    if (!rclone.start(&error)) {
        std::fprintf(stderr, "rclone did not start: %s\n", qPrintable(error));
        return 1;
    }
    CoreContext context(CoreContext::Options{.loadStoredJobGroups = false, .sessionBusNotifications = false});
    const ConnectionInfoPtr connection = connectionTo(rclone);
    API::setConnectionSource([connection] { return connection; });

    // The filter tree's default ticks and a size limit of 1 MB, as a user would have them.
    FilterSettingsNotifier& filters = context.compareFilters();
    for (const ExcludeRule& rule : FilterSettingsNotifier::extractCheckedFilters(filtertree::defaultFilters()))
        filters.addFilter(rule);
    filters.addFilter(ExcludeRule{ExcludeRuleType::maxSize, QStringLiteral("maxSize"), true, 1});
    awaitTask(filters.saveFilters());

    std::printf("comparing two trees of %d files each, %d rounds (cold, then best)\n", files, rounds);
    for (const Shape& shape : {Shape{QStringLiteral("tree"), 100}, Shape{QStringLiteral("flat"), 1}}) {
        if (!only.isEmpty() && shape.name != only)
            continue;
        qint64 createMs = 0;
        const QString root = fixture(shape, files, &createMs);
        if (createMs > 0)
            std::printf("fixture %s created in %lld ms (reused by later runs)\n", qPrintable(shape.name), (long long)createMs);
        for (const char* side : {"left", "right"}) {
            int status = 0;
            // A name per shape: rclone keeps the remotes it has opened, by name.
            const QString name = QStringLiteral("cmp%1_%2").arg(shape.name, QLatin1String(side));
            const QString target = root + u'/' + QLatin1String(side);
            rclone.call(QStringLiteral("config/create"),
                        {{"name", name}, {"type", "alias"}, {"parameters", QJsonObject{{"remote", target}}}}, &status);
            if (status != 200) {
                std::fprintf(stderr, "could not create the remote: %d\n", status);
                return 1;
            }
        }
        const QString leftRemote = QStringLiteral("cmp%1_left").arg(shape.name);
        const QString rightRemote = QStringLiteral("cmp%1_right").arg(shape.name);
        QStringList folders{QString()};
        for (int f = 0; shape.folders > 1 && f < shape.folders; ++f)
            folders << QStringLiteral("d%1").arg(f, 3, 10, QLatin1Char('0'));

        Rounds rcloneMs, runMs, cpuMs, peakMb, stallMs;
        long heldKb = 0;
        long peakKb = 0;
        const long startKb = statusKb("VmRSS:");
        qsizetype rows = 0;
        int filtered = 0;
        for (int round = 0; round < rounds; ++round) {
            rcloneMs.add(awaitTask(rcloneListingMs(leftRemote, rightRemote, folders)));

            StallProbe probe;
            const long before = statusKb("VmRSS:");
            resetPeak();
            auto run = std::make_unique<CompareRun>(
                CompareRun::Services{context.folderListing(), context.remotes(), context.compareFilters(),
                                     context.compareRetrieving(), nullptr},
                leftRemote, QString(), rightRemote, QString());
            QString failure;
            QObject::connect(run.get(), &CompareRun::runFailed, [&failure](const QString& message) { failure = message; });
            probe.start();
            const double cpu0 = threadCpuMs();
            QElapsedTimer timer;
            timer.start();
            awaitTask(run->startComparison());
            runMs.add(double(timer.nsecsElapsed()) / 1e6);
            cpuMs.add(threadCpuMs() - cpu0);
            const double roundMs = double(timer.nsecsElapsed()) / 1e6;
            const double stall = probe.stop();
            stallMs.add(stall);
            if (qEnvironmentVariableIsSet("NIMBARA_BENCH_VERBOSE"))
                std::printf("  round %d: run %.0f ms, longest stall %.1f ms ending at %.0f ms\n", round + 1, roundMs,
                            stall, probe.largestEndedAt());
            peakMb.add(mb(statusKb("VmHWM:") - before));
            heldKb = statusKb("VmRSS:") - before;
            peakKb = std::max(peakKb, statusKb("VmHWM:"));
            if (!failure.isEmpty()) {
                std::fprintf(stderr, "the comparison failed: %s\n", qPrintable(failure));
                return 1;
            }
            rows = run->compareItems().size();
            filtered = run->filteredOutCount();
            const CompareCounts counts = run->completionCounts();
            if (round == 0) {
                std::printf("%s: %lld rows (left only %lld, right only %lld, different %lld, identical %lld), %d filtered out\n",
                            qPrintable(shape.name), (long long)rows, (long long)counts.leftOnly, (long long)counts.rightOnly,
                            (long long)counts.different, (long long)counts.identical, filtered);
            }
        }
        std::printf("%s  rclone's listings          %8.0f ms cold %8.0f ms best\n", qPrintable(shape.name), rcloneMs.cold, rcloneMs.best);
        std::printf("%s  whole comparison run       %8.0f ms cold %8.0f ms best\n", qPrintable(shape.name), runMs.cold, runMs.best);
        std::printf("%s  run beyond rclone's time   %8.0f ms cold %8.0f ms best\n", qPrintable(shape.name),
                    runMs.cold - rcloneMs.cold, runMs.best - rcloneMs.best);
        std::printf("%s  event-loop thread CPU      %8.0f ms cold %8.0f ms best\n", qPrintable(shape.name), cpuMs.cold, cpuMs.best);
        std::printf("%s  peak memory above start    %8.1f MB cold %8.1f MB best\n", qPrintable(shape.name), peakMb.cold, peakMb.best);
        std::printf("%s  held with the rows         %8.1f MB (last round)\n", qPrintable(shape.name), mb(heldKb));
        std::printf("%s  peak resident size         %8.1f MB (%.1f MB before the first run)\n", qPrintable(shape.name),
                    mb(peakKb), mb(startKb));
        std::printf("%s  longest event-loop stall   %8.1f ms cold %8.1f ms best\n", qPrintable(shape.name), stallMs.cold, stallMs.best);
        std::fflush(stdout);
    }
    return 0;
}
