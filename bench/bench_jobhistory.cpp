// The job history window on a job with 100,000 stored runs (or the count given) and a child
// job with 1,000, over a real SQLite file, on the offscreen platform with every step painted:
//  - the longest stall of the event loop while the window opens and its tables read (a 5 ms
//    precise timer's largest gap), and the time until the rows are shown;
//  - the longest single stall of each action on the full list: a header click sorting by start
//    time and again by speed, scrolling from top to bottom in 100 steps, the Last month preset,
//    switching tabs, and showing every run again after a deletion.
// Target: no stall over 100 ms. Every figure stands beside the largest gap of the same run's
// event loop while it idles for 2 s, the anchor on a machine shared with other work, and each
// stall beside the most CPU time the thread spent in one gap ("busy").
#include "stallprobe.h"

#include "awaittask.h"
#include "db/database.h"
#include "db/history.h"
#include "db/job.h"
#include "jobs/jobhistorydialog.h"
#include "jobs/jobhistorymodel.h"
#include "jobs/jobhistorytabcontent.h"
#include "settings/preferences.h"
#include "shell/appcontext.h"
#include "temppreferences.h"

#include <QAbstractButton>
#include <QDialog>
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QHeaderView>
#include <QScrollBar>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <functional>

namespace {

using bench::StallProbe;

// Runs the event loop until `done` holds (checked every millisecond).
void waitFor(const std::function<bool()>& done)
{
    QEventLoop loop;
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    check.start(1);
    if (!done())
        loop.exec();
}

bool settled(JobHistoryDialog* dialog)
{
    for (JobHistoryTabContent* tab : dialog->tabContents()) {
        if (tab->isReading())
            return false;
    }
    return true;
}

struct Stall {
    double ms = 0;
    double busy = 0;
    void add(const Stall& other)
    {
        ms = std::max(ms, other.ms);
        busy = std::max(busy, other.busy);
    }
};

// One user action with the probe running until the tables have read and painted.
Stall stallOf(JobHistoryDialog* dialog, StallProbe& probe, const std::function<void()>& action)
{
    probe.start();
    action();
    waitFor([dialog] { return settled(dialog); });
    dialog->repaint();
    QCoreApplication::processEvents();
    const double ms = probe.stop();
    return {ms, probe.busy()};
}

Job storeJob(const QString& title, qint64 type, const QString& remote)
{
    Job job;
    job.title = title;
    job.type = type;
    job.srcRemote = QStringLiteral("local");
    job.srcPath = QStringLiteral("/data");
    job.dstRemote = remote;
    job.dstPath = QStringLiteral("backup");
    job.isChildJob = QStringLiteral("false");
    job.id = awaitTask(Job::insert(job));
    return job;
}

void storeRuns(qint64 jobId, int count, const QDateTime& newest)
{
    awaitTask(Database::transaction([jobId, count, newest](SqliteConnection& connection) {
        for (int i = 0; i < count; ++i) {
            History run;
            run.jobId = jobId;
            // Spread over the last 400 days, newest first in id order.
            run.startTime = newest.addSecs(-qint64(i) * 400 * 86400 / count)
                                .toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
            run.executionType = qint64(i % 3 == 0 ? 1 : 0);
            if (i % 50 == 7) {
                run.status = QStringLiteral("error");
                run.failureDetails = QStringLiteral("file%1.txt : permission denied").arg(i);
            } else {
                run.status = QStringLiteral("completed");
            }
            run.elapsedTime = qint64(i % 7200);
            run.numBytes = qint64(i) * 104729;
            run.numFiles = qint64(i % 1000);
            History::insert(connection, run);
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
    const int runs = argc > 1 ? QByteArray(argv[1]).toInt() : 100000;

    TempPreferences preferences;
    QTemporaryDir databaseFolder;
    Preferences::store().setValue(Database::folderSettingKey(), databaseFolder.path());
    AppContext context(CoreContext::Options{.loadStoredJobGroups = false, .sessionBusNotifications = false});

    const QDateTime now = QDateTime::currentDateTime();
    const Job parent = storeJob(QStringLiteral("Bench"), 7, QStringLiteral("remote"));
    const Job child = storeJob(QStringLiteral("Bench child"), 9, QStringLiteral("other"));
    QElapsedTimer fill;
    fill.start();
    storeRuns(parent.id.value(), runs, now);
    storeRuns(child.id.value(), 1000, now);
    std::printf("stored %d + 1000 runs in %.0f ms\n", runs, double(fill.nsecsElapsed()) / 1e6);

    QWidget window;
    window.resize(1024, 768);
    window.show();
    StallProbe probe;
    const double idleGap = probe.idle();
    std::printf("%-44s %8.1f ms\n", "idle event loop, largest gap (anchor)", idleGap);

    // Opening: the window is built at once and the tables read in the background.
    QElapsedTimer opening;
    opening.start();
    probe.start();
    JobHistoryDialog* dialog =
        JobHistoryDialog::showDialog(context, &window, {parent, child}, 0, [now] { return now; });
    waitFor([dialog] { return settled(dialog); });
    dialog->repaint();
    QCoreApplication::processEvents();
    const Stall openStall{probe.stop(), probe.busy()};
    const double openMs = double(opening.nsecsElapsed()) / 1e6;
    JobHistoryTabContent* tab = dialog->tabContents().first();
    QTableView* table = tab->table();
    std::printf("%-44s %8.1f ms  (busy %.1f ms; %d rows shown after %.0f ms)\n", "longest stall while opening",
                openStall.ms, openStall.busy, tab->model()->rowCount(), openMs);

    // The parts of opening on the event loop, each on its own (wall time, and the thread's CPU
    // time as "busy").
    {
        QElapsedTimer part;
        qint64 cpu = 0;
        const auto restart = [&part, &cpu] {
            part.restart();
            cpu = bench::threadCpuNs();
        };
        const auto print = [&part, &cpu](const char* what) {
            std::printf("%-44s %8.1f ms  (busy %.1f ms)\n", what, double(part.nsecsElapsed()) / 1e6,
                        double(bench::threadCpuNs() - cpu) / 1e6);
        };
        part.start();
        restart();
        JobHistoryDialog building(context, {parent, child}, 0, &window, [now] { return now; });
        print("  building the window (no rows yet)");
        QList<History> rows;
        for (int row = 0; row < tab->model()->rowCount(); ++row)
            rows.append(tab->model()->run(row));
        JobHistoryModel model(7);
        QTableView view;
        view.setModel(&model);
        view.resize(900, 400);
        view.show();
        restart();
        model.setRows(rows);
        QCoreApplication::processEvents();
        print("  100,000 rows to a shown table");
        restart();
        rows = {};
        model.setRows({});
        print("  letting 100,000 rows go");
    }

    Stall worst = openStall;
    const auto report = [&worst](const char* what, const Stall& stall) {
        worst.add(stall);
        std::printf("%-44s %8.1f ms  (busy %.1f ms)\n", what, stall.ms, stall.busy);
    };
    report("sort by start time (header click)", stallOf(dialog, probe, [table] {
               table->horizontalHeader()->setSortIndicator(JobHistoryModel::startTime, Qt::DescendingOrder);
           }));
    report("sort by speed (header click)", stallOf(dialog, probe, [table] {
               table->horizontalHeader()->setSortIndicator(JobHistoryModel::speed, Qt::AscendingOrder);
           }));
    Stall scroll;
    for (int step = 0; step <= 100; ++step) {
        scroll.add(stallOf(dialog, probe, [table, step] {
            QScrollBar* bar = table->verticalScrollBar();
            bar->setValue(bar->maximum() * step / 100);
        }));
    }
    report("scrolling top to bottom, longest step", scroll);
    report("Last month", stallOf(dialog, probe, [dialog] {
               dialog->findChild<QAbstractButton*>(QStringLiteral("lastMonthButton"))->click();
           }));
    report("switching to the child's tab and back", stallOf(dialog, probe, [dialog] {
               dialog->selectTab(1);
               dialog->repaint();
               dialog->selectTab(0);
           }));
    report("deleting a run, every run read again", stallOf(dialog, probe, [tab] {
               tab->deleteRun(tab->model()->run(0));
           }));
    // Delete all on the child's tab: every table reads all its runs again, the 100,000 of
    // the parent's sorted by speed.
    dialog->selectTab(1);
    QDialog* confirm = dialog->confirmDeleteAll();
    report("Delete all of the child, all runs read again", stallOf(dialog, probe, [confirm] {
               confirm->findChild<QAbstractButton*>(QStringLiteral("deleteButton"))->click();
           }));
    std::printf("%-44s %8d rows\n", "rows shown again", tab->model()->rowCount());
    std::printf("%-44s %8.1f ms  (busy %.1f ms; idle anchor %.1f ms; target: none over 100 ms)\n",
                "longest stall of all", worst.ms, worst.busy, idleGap);
    dialog->reject();
    QCoreApplication::processEvents();
    return 0;
}
