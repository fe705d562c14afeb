// CPU time of the transfers table with 50 job groups of 100 files each (5,050 rows).
//
//     bench_transfers [seconds] [mode]     (default 10, "app")
//
// Builds the groups in a job-group registry, every group expanded, and shows the transfers
// table (model, cell delegate and view) on the offscreen platform.
// - "app": the application's real rate. Four of the groups are followed by the job monitor,
//   each updated once a second at its own moment (its statistics and transferred files); every
//   update rebuilds the rows from all groups as the transfers feed does and hands them to the
//   model, which repaints what changed. Target: under 2% of one core.
// - "all": once a second every group and every file moves on at the same moment, and the
//   table repaints at once (the heavier case of earlier measurements).
// Measures this process's CPU time (user + system) over the run.
#include "awaittask.h"
#include "temppreferences.h"

#include "jobs/jobgroupmanager.h"
#include "jobs/jobtransfernotifier.h"
#include "jobs/jobgroupinfo.h"
#include "info/jobtransfermodel.h"
#include "info/transfercelldelegate.h"

#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QHeaderView>
#include <QTableView>
#include <QTimer>

#include <sys/resource.h>

#include <cstdio>

namespace {

constexpr int kGroups = 50;
constexpr int kFilesPerGroup = 100;
constexpr qint64 kFileSize = 10 * 1024 * 1024;

double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
           + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

TransferredItem fileAt(int group, int file, int tick)
{
    TransferredItem::Fields fields;
    fields.name = QStringLiteral("folder%1/file%2.bin").arg(group).arg(file);
    fields.size = kFileSize;
    fields.bytes = qMin(kFileSize, qint64(tick + 1) * 256 * 1024 + file);
    fields.group = QStringLiteral("job/%1").arg(group + 1);
    fields.started_at = QStringLiteral("2026-12-14T10:00:00Z");
    if (file < tick)
        fields.completed_at = QStringLiteral("2026-12-14T10:00:%1Z").arg(qMin(file + 1, 59), 2, 10, QLatin1Char('0'));
    return TransferredItem(fields);
}

void moveOn(const QList<JobGroupInfoPtr>& groups, int tick)
{
    for (int g = 0; g < groups.size(); ++g) {
        const JobGroupInfoPtr& group = groups.at(g);
        QList<TransferredItem> files;
        files.reserve(kFilesPerGroup);
        for (int f = 0; f < kFilesPerGroup; ++f)
            files.append(fileAt(g, f, tick));
        group->items() = files;
        group->setBytes(qint64(tick + 1) * kFilesPerGroup * 256 * 1024);
        group->setSpeed(25.0 * 1024 * 1024 + tick);
        group->setTransfers(qMin<qint64>(tick, kFilesPerGroup));
        group->markChanged();
    }
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int seconds = argc > 1 ? qMax(1, QByteArray(argv[1]).toInt()) : 10;
    const bool appRate = argc <= 2 || QByteArray(argv[2]) != "all";
    TempPreferences preferences;

    JobGroupManager registry;
    QList<JobGroupInfoPtr> groups;
    const QDateTime start = QDateTime::currentDateTimeUtc();
    for (int g = 0; g < kGroups; ++g) {
        auto group = JobGroupInfo::create(QStringLiteral("job/%1").arg(g + 1), QStringLiteral("left"),
                                          QStringLiteral("folder%1").arg(g), QStringLiteral("right"),
                                          QStringLiteral("backup"), JobGroupType::copy, start.addSecs(g), true);
        group->setTotalTransfers(kFilesPerGroup);
        group->setExpanded(true);
        awaitTask(registry.addJobGroupInfo(group));
        groups.append(group);
    }

    TransferRowContext context;
    context.jobGroups = &registry;
    context.errorCountForJob = [](int) { return 0; };
    JobTransferModel model(context, registry);
    TransferCellDelegate delegate(model, {});
    QTableView view;
    view.setModel(&model);
    view.setItemDelegate(&delegate);
    view.verticalHeader()->hide();
    view.resize(1400, 400);
    view.show();

    moveOn(groups, 0);
    model.setRows(JobTransferNotifier::buildCombinedList(groups));
    QApplication::processEvents();
    const int rows = model.rowCount();

    int tick = 0;
    QTimer timer;
    constexpr int kFollowed = 4;
    timer.setInterval(appRate ? 1000 / kFollowed : 1000);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        ++tick;
        if (appRate) {
            // One followed job's update; the rest of the table stays as it was.
            moveOn({groups.at(tick % kFollowed)}, tick / kFollowed);
            model.setRows(JobTransferNotifier::buildCombinedList(groups));
        } else {
            moveOn(groups, tick);
            model.setRows(JobTransferNotifier::buildCombinedList(groups));
            view.viewport()->repaint();
        }
    });

    const double cpuBefore = cpuSeconds();
    QElapsedTimer wall;
    wall.start();
    timer.start();
    QEventLoop loop;
    QTimer::singleShot(seconds * 1000, &loop, &QEventLoop::quit);
    loop.exec();
    timer.stop();
    const double cpu = cpuSeconds() - cpuBefore;
    const double elapsed = double(wall.elapsed()) / 1000.0;

    std::printf("transfers table, %d groups x %d files (%d rows), %s for %.1f s: "
                "CPU %.3f s = %.2f%% of one core (%d updates; target < %d%%)\n",
                kGroups, kFilesPerGroup, rows,
                appRate ? "4 followed jobs each updated once a second" : "every group updated every second", elapsed,
                cpu, 100.0 * cpu / elapsed, tick, appRate ? 2 : 5);
    return 0;
}
