// The job manager over 1,000 saved jobs (or the count given; every tenth with two child
// jobs, every third scheduled), on the offscreen platform with every step painted at once:
// the longest stall of the event loop from the opening until the list shows, and the longest
// single stall of each user action on the full list: expanding and collapsing every parent,
// scrolling from top to bottom in 100 steps, sorting by each column, selecting rows, and the
// re-read that a finished run's transfer update starts. Target: no stall over 100 ms, the
// cold opening included. Every figure stands beside the largest gap of the same run's event
// loop while it idles for 2 s, the anchor on a machine shared with other work, and each stall
// beside the most CPU time the thread spent in it ("busy").
#include "stallprobe.h"

#include "awaittask.h"
#include "temppreferences.h"

#include "db/database.h"
#include "db/job.h"
#include "jobs/coretransferrednotifier.h"
#include "jobs/jobconfig.h"
#include "jobs/joblistmodel.h"
#include "jobs/jobmanager.h"
#include "settings/preferences.h"
#include "shell/appcontext.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPixmap>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <functional>

namespace {

using bench::Longest;
using bench::StallProbe;

Job benchJob(int index, bool child)
{
    Job job;
    job.title = QStringLiteral("Job %1 with a fairly long descriptive name").arg(index);
    job.type = qint64(7 + index % 3);
    job.created = QStringLiteral("2024-03-05 14:07:59");
    job.lastUpdated = job.created.value();
    job.lastExecution = index % 2 ? QStringLiteral("2024-03-06 01:00:00") : QString();
    job.srcRemote = QStringLiteral("left");
    job.srcPath = QStringLiteral("documents/folder%1").arg(index);
    job.dstRemote = QStringLiteral("right");
    job.dstPath = QStringLiteral("backup/folder%1/%2").arg(index).arg(child ? QStringLiteral("extra") : QString());
    JobConfig config;
    config.enableScheduling = !child && index % 3 == 0;
    config.minutes = QString::number(index % 60);
    config.hours = QString::number(index % 24);
    config.daysOfWeek = index % 2 ? QStringLiteral("1-5") : QString();
    job.configJson = config.toJson();
    job.isChildJob = child ? QStringLiteral("true") : QStringLiteral("false");
    job.connectionName.setNull();
    return job;
}

// Stores `count` parent jobs, every tenth with two child jobs, in one transaction.
void storeJobs(int count)
{
    awaitTask(Database::transaction([count](SqliteConnection& connection) {
        for (int i = 0; i < count; ++i) {
            Job parent = benchJob(i, false);
            QJsonArray ids;
            if (i % 10 == 0) {
                for (int c = 0; c < 2; ++c)
                    ids.append(Job::insert(connection, benchJob(i, true)));
            }
            parent.anotherAddTargetList = QString::fromUtf8(QJsonDocument(ids).toJson(QJsonDocument::Compact));
            const qint64 id = Job::insert(connection, parent);
            for (const QJsonValue& child : std::as_const(ids))
                Job::updateParentId(connection, qint64(child.toDouble()), id);
        }
    }));
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("LC_ALL", "C.UTF-8");
    std::setlocale(LC_ALL, "C.UTF-8");
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int count = argc > 1 ? QByteArray(argv[1]).toInt() : 1000;

    TempPreferences preferences;
    QTemporaryDir databaseFolder;
    Preferences::store().setValue(Database::folderSettingKey(), databaseFolder.path());
    AppContext context(CoreContext::Options{.loadStoredJobGroups = false, .sessionBusNotifications = false});
    storeJobs(count);

    QWidget window;
    window.resize(1024, 768);
    window.show();

    // Opening, from the press until the list shows: once cold (the first window of the
    // process sets up fonts, styles and the icon renderer, which the main window has done
    // before in the application) and once as the user opens it again.
    StallProbe probe;
    const double idleGap = probe.idle();
    std::printf("%-44s %8.1f ms\n", "idle event loop, largest gap (anchor)", idleGap);
    QTableView* table = nullptr;
    JobManager* manager = nullptr;
    double openStall = 0;
    double openBusy = 0;
    for (const char* pass : {"cold", "again"}) {
        if (manager) {
            manager->close();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        probe.start();
        QElapsedTimer opening;
        opening.start();
        manager = JobManager::showDialog(context, &window);
        QSignalSpy loaded(manager, &JobManager::jobsLoaded);
        if (!loaded.wait(30000)) {
            std::fprintf(stderr, "the job manager did not load\n");
            return 1;
        }
        manager->repaint();
        const double openMs = double(opening.nsecsElapsed()) / 1e6;
        const double stall = probe.stop();
        openStall = std::max(openStall, stall);
        openBusy = std::max(openBusy, probe.busy());
        std::printf("%-44s %8.1f ms\n", qPrintable(QStringLiteral("opening until the list shows (%1)").arg(QLatin1String(pass))), openMs);
        std::printf("%-44s %8.1f ms  (busy %.1f ms)\n",
                    qPrintable(QStringLiteral("longest stall while opening (%1)").arg(QLatin1String(pass))), stall,
                    probe.busy());
    }
    table = manager->table();
    std::printf("%-44s %8d\n", "jobs stored", int(manager->allJobs().size()));
    std::printf("%-44s %8d\n", "rows listed", int(manager->filteredJobs().size()));

    double worst = openStall;
    double worstBusy = openBusy;
    const auto report = [&worst, &worstBusy](const char* what, const Longest& longest) {
        std::printf("%-44s %8.1f ms  (busy %.1f ms; %d steps)\n", what, longest.ms, longest.cpuMs, longest.steps);
        worst = std::max(worst, longest.ms);
        worstBusy = std::max(worstBusy, longest.cpuMs);
    };

    Longest expand;
    for (int pass = 0; pass < 2; ++pass) {
        for (int row = manager->filteredJobs().size() - 1; row >= 0; --row) {
            if (!manager->model()->view(row).expandable)
                continue;
            expand.time([&] {
                manager->toggleExpand(row);
                manager->repaint();
            });
        }
    }
    report("expand or collapse one parent", expand);

    // Everything expanded for the rest.
    for (int row = manager->filteredJobs().size() - 1; row >= 0; --row) {
        if (manager->model()->view(row).expandable)
            manager->toggleExpand(row);
    }

    Longest scroll;
    QScrollBar* bar = table->verticalScrollBar();
    for (int step = 0; step <= 100; ++step) {
        scroll.time([&] {
            bar->setValue(bar->maximum() * step / 100);
            manager->repaint();
        });
    }
    report("scroll one step (100 steps)", scroll);

    Longest sort;
    for (int column = JobListModel::jobName; column <= JobListModel::created; ++column) {
        for (int order = 0; order < 2; ++order) {
            sort.time([&] {
                Q_EMIT table->horizontalHeader()->sectionClicked(column);
                manager->repaint();
            });
        }
    }
    report("sort by a column", sort);

    Longest select;
    for (int row = 0; row < std::min<int>(200, int(manager->filteredJobs().size())); row += 7) {
        select.time([&] {
            manager->handleRowTap(row);
            manager->repaint();
        });
    }
    report("select a row", select);

    // A transfer update reads every job again in the background; the list is replaced only
    // when something changed.
    probe.start();
    for (int i = 0; i < 5; ++i) {
        Q_EMIT context.core().coreTransferred().changed();
        QSignalSpy again(manager, &JobManager::jobsLoaded);
        again.wait(10000);
    }
    const double rereadStall = probe.stop();
    std::printf("%-44s %8.1f ms  (busy %.1f ms)\n", "longest stall over 5 re-reads", rereadStall, probe.busy());
    worst = std::max(worst, rereadStall);
    worstBusy = std::max(worstBusy, probe.busy());

    std::printf("%-44s %8.1f ms  (busy %.1f ms; idle anchor %.1f ms; target: none over 100 ms)\n",
                "longest stall of all", worst, worstBusy, idleGap);
    manager->close();
    return 0;
}
