// CPU time of the job monitor while it follows four running rclone jobs.
//
//     bench_monitor [seconds]     (default 10; the target is measured over 60)
//
// Starts its own rclone, slows it down with core/bwlimit so that four copies keep running
// for the whole measurement, hands them to a JobStatusNotifier and measures this process's
// CPU time (user + system, getrusage) while the monitor polls them. Target: under 0.5% of
// one core.
//
// Beside it, over periods of the same length in the same run (the anchors on a machine
// shared with other work): the process with its event loop idle, and the bare requests that
// the monitor sends for the four jobs (transferred files, status and statistics of each once
// a second) without anything done with their answers.
#include "awaittask.h"
#include "rcloneserver.h"
#include "temppreferences.h"

#include "rclone/api.h"
#include "jobs/jobgroupmanager.h"
#include "jobs/corestatsnotifier.h"
#include "jobs/coretransferrednotifier.h"
#include "jobs/jobstatusnotifier.h"
#include "jobs/jobtransfernotifier.h"
#include "db/database.h"
#include "db/databaseworker.h"
#include "util/detachedtask.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>

#include <qcoro/qcorotimer.h>

#include <sys/resource.h>

#include <cstdio>

namespace {

double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
           + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

void runFor(int milliseconds)
{
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

// The percentage of one core this process spends while the event loop runs for `seconds`.
double cpuPercentOver(int seconds)
{
    const double before = cpuSeconds();
    QElapsedTimer wall;
    wall.start();
    runFor(seconds * 1000);
    return 100.0 * (cpuSeconds() - before) / (double(wall.elapsed()) / 1000.0);
}

// The requests of one monitored job, once a second, answers dropped, while `running` holds.
QCoro::Task<void> bareRequests(int jobId, const bool* running)
{
    while (*running) {
        co_await API::fetchTransferredJob(jobId);
        co_await API::getJobStatus(jobId);
        co_await API::coreStatsJob(jobId);
        co_await QCoro::sleepFor(std::chrono::seconds(1));
    }
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int seconds = argc > 1 ? qMax(1, QString::fromLocal8Bit(argv[1]).toInt()) : 10;
    constexpr int kJobs = 4;

    TempPreferences preferences;
    QTemporaryDir databaseDir;
    Preferences::store().setValue(Database::folderSettingKey(), databaseDir.path());
    DatabaseWorker database;

    RcloneServer rclone;
    QString error;
    if (!rclone.start(&error)) {
        std::fprintf(stderr, "rclone did not start: %s\n", qPrintable(error));
        return 1;
    }
    // 4 files at 25 kB/s each: each job runs far longer than the three measurements.
    const qint64 fileSize = qint64(3 * seconds + 30) * 25 * 1024;
    for (int i = 1; i <= kJobs; ++i)
        rclone.writeFile("left", QStringLiteral("src%1/data.bin").arg(i), QByteArray(fileSize, char('a' + i)));
    rclone.call(QStringLiteral("core/bwlimit"), {{QStringLiteral("rate"), QStringLiteral("100k")}});

    ConnectionInfo::Fields fields;
    fields.remoteAddress = rclone.url().chopped(1);
    fields.userName = rclone.user();
    fields.password = rclone.password();
    const ConnectionInfoPtr connection = ConnectionInfo::create(fields);
    API::setConnectionSource([connection] { return connection; });

    JobGroupManager groups;
    CoreStatsNotifier stats(groups);
    CoreTransferredNotifier transferred(groups, {.loadFromDatabase = false});
    JobStatusNotifier monitor(stats, transferred, groups);
    JobTransferNotifier rows(transferred);

    QList<int> jobIds;
    for (int i = 1; i <= kJobs; ++i) {
        const QJsonObject reply = rclone.call(QStringLiteral("sync/copy"),
                                              {{QStringLiteral("srcFs"), QStringLiteral("left:src%1").arg(i)},
                                               {QStringLiteral("dstFs"), QStringLiteral("right:dst%1").arg(i)},
                                               {QStringLiteral("_async"), true}});
        jobIds.append(int(reply.value(QStringLiteral("jobid")).toInteger(-1)));
    }

    // The anchors: the idle process, then the requests alone.
    const double idlePercent = cpuPercentOver(seconds);
    bool requesting = true;
    for (int id : std::as_const(jobIds))
        runDetached(bareRequests(id, &requesting), QStringLiteral("Bare requests"));
    const double requestsPercent = cpuPercentOver(seconds);
    requesting = false;
    runFor(1500);

    for (int i = 1; i <= kJobs; ++i) {
        const QString dst = QStringLiteral("right:dst%1").arg(i);
        awaitTask(monitor.addJobStatusFetch(jobIds.at(i - 1), {dst}, dst, JobGroupType::copy,
                                            QStringLiteral("left:src%1").arg(i)));
    }
    // Let the loops start and settle before measuring.
    runFor(2500);
    if (monitor.activeCount() != kJobs) {
        std::fprintf(stderr, "expected %d monitoring loops, found %d\n", kJobs, monitor.activeCount());
        return 1;
    }

    int statsUpdates = 0;
    QObject::connect(&stats, &StateNotifierBase::changed, [&statsUpdates] { ++statsUpdates; });
    const double cpuBefore = cpuSeconds();
    QElapsedTimer wall;
    wall.start();
    runFor(seconds * 1000);
    const double cpu = cpuSeconds() - cpuBefore;
    const double elapsed = double(wall.elapsed()) / 1000.0;
    const int stillActive = monitor.activeCount();

    std::printf("%-44s %8.2f %% of one core\n", "idle event loop (anchor)", idlePercent);
    std::printf("%-44s %8.2f %% of one core\n", "the bare requests of 4 jobs (anchor)", requestsPercent);
    std::printf("monitor following %d running jobs for %.1f s: CPU %.3f s = %.2f%% of one core "
                "(%d statistics updates, %d loops active at the end; target < 0.5%%)\n",
                kJobs, elapsed, cpu, 100.0 * cpu / elapsed, statsUpdates, stillActive);

    awaitTask(monitor.dispose());
    rclone.stop();
    return stillActive == kJobs ? 0 : 1;
}
