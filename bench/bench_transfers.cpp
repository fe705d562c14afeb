// CPU time of the transfers table with 50 job groups of 100 files each (5,050 rows).
//
//     bench_transfers [seconds] [mode]     (default 10, "app")
//
// Builds the groups in a job-group registry, every group expanded, and shows the transfers
// table (model, cell delegate and view) on the offscreen platform.
// - "app": the application's real rate. Four of the groups are followed by the job monitor,
//   each updated once a second at its own moment (its statistics and transferred files). Each
//   update goes the way of the transfers feed: the rows are built, filtered as the transfers
//   view does and handed to the model, which repaints what changed. Two rounds of `seconds`
//   each in one run: every group's rows made afresh on each update (the full rebuild), then
//   only the changed group's rows (the feed's builder). Target: under 2% of one core.
// - "all": once a second every group and every file moves on at the same moment, and the
//   table repaints at once (the heavier case of earlier measurements).
// Measures this process's CPU time (user + system) over each round.
#include "awaittask.h"
#include "temppreferences.h"

#include "jobs/jobgroupmanager.h"
#include "jobs/jobtransfernotifier.h"
#include "jobs/transferrowbuilder.h"
#include "jobs/transfersfilter.h"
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
#include <functional>
#include <tuple>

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

    // One round: `update` runs at the round's rate; the CPU share over the round.
    auto round = [&](int intervalMs, const std::function<void(int tick)>& update) {
        int tick = 0;
        QTimer timer;
        timer.setInterval(intervalMs);
        QObject::connect(&timer, &QTimer::timeout, [&] { update(++tick); });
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
        return std::tuple<double, double, int>(cpu, elapsed, tick);
    };
    auto report = [&](const char* what, const std::tuple<double, double, int>& result, int target) {
        const auto [cpu, elapsed, ticks] = result;
        std::printf("transfers table, %d groups x %d files (%d rows), %s for %.1f s: "
                    "CPU %.3f s = %.2f%% of one core (%d updates; target < %d%%)\n",
                    kGroups, kFilesPerGroup, rows, what, elapsed, cpu, 100.0 * cpu / elapsed, ticks, target);
        return 100.0 * cpu / elapsed;
    };

    if (!appRate) {
        report("every group updated every second", round(1000, [&](int tick) {
                   moveOn(groups, tick);
                   model.setRows(JobTransferNotifier::buildCombinedList(groups));
                   view.viewport()->repaint();
               }), 5);
        return 0;
    }

    // One followed job's update; the rest of the table stays as it was.
    constexpr int kFollowed = 4;
    const int tickMs = 1000 / kFollowed;
    auto followedUpdate = [&](int tick) { moveOn({groups.at(tick % kFollowed)}, tick / kFollowed); };
    const auto fullRound = round(tickMs, [&](int tick) {
        followedUpdate(tick);
        model.setRows(transfersfilter::shownRows(JobTransferNotifier::buildCombinedList(groups), TransfersFilter::all,
                                                 registry));
    });
    const double full = report("4 followed jobs each updated once a second, every group's rows made afresh", fullRound, 2);
    // The second round goes on where the first one stopped, so the files keep moving.
    const int tickBase = std::get<2>(fullRound);
    TransferRowBuilder builder;
    model.setRows(builder.build(groups));
    QApplication::processEvents();
    const double changed = report("4 followed jobs each updated once a second, changed groups' rows only",
                                  round(tickMs, [&](int tick) {
                                      followedUpdate(tickBase + tick);
                                      model.setRows(transfersfilter::shownRows(builder.build(groups),
                                                                               TransfersFilter::all, registry));
                                  }), 2);
    std::printf("changed groups only / full rebuild: %.2f (same run)\n", full > 0 ? changed / full : 0.0);
    return 0;
}
