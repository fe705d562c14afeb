// Times folder listings of 10,000, 100,000 and 300,000 entries (or the counts given) next to
// the time the real rclone takes to answer them, in one run:
//  - rclone's own answer (the reply read, nothing parsed);
//  - the client's work on that reply: parse and completion, order, duplicate scan and counts
//    (what runs on a worker thread), then the top row, the model and a paint of the table
//    (what runs on the GUI thread);
//  - the whole road (request to painted table) with the peak memory above the resident size
//    before it, and the resident size once the rows are gone;
//  - a stall probe (a 5 ms precise timer recording its largest gap) around opening the real
//    file table at every count and, for the largest, around a header click and select all,
//    with the memory of the table before, during and after it is closed.
// Every figure gives the cold first round beside the best of the rounds. The fixture folders
// are created once under the temporary folder and reused by later runs.
#include "stallprobe.h"

#include "explorer/explorerlisttable.h"
#include "explorer/explorerlisttablemodel.h"
#include "explorer/explorerlistview.h"
#include "platform/freedmemory.h"
#include "rclone/api.h"
#include "rclone/fileitem.h"
#include "rclone/folderlisting.h"
#include "rcloneserver.h"
#include "shell/appcontext.h"
#include "temppreferences.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHeaderView>
#include <QJsonObject>
#include <QLocale>
#include <QPixmap>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QThreadPool>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotask.h>

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <functional>

namespace {

using bench::StallProbe;

// "VmRSS" or "VmHWM" of this process in kB.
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

// Resets the peak resident size (VmHWM) to the current one.
void resetPeak()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

// The first round and the best of all rounds, in ms.
struct Rounds {
    double cold = -1;
    double best = -1;
    void add(double ms)
    {
        if (cold < 0)
            cold = ms;
        best = best < 0 ? ms : std::min(best, ms);
    }
};

double msSince(const QElapsedTimer& timer)
{
    return double(timer.nsecsElapsed()) / 1e6;
}

// The folder of `count` entries (every tenth a folder), created when a run before has not
// left it complete.
QString fixtureFolder(int count, qint64* createMs)
{
    const QString root = QDir::tempPath() + QStringLiteral("/nimbara-bench-listing");
    const QString folder = root + QStringLiteral("/n%1").arg(count);
    const QString done = root + QStringLiteral("/n%1.complete").arg(count);
    *createMs = 0;
    if (QFile::exists(done))
        return folder;
    QElapsedTimer timer;
    timer.start();
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    for (int i = 0; i < count; ++i) {
        // Created out of name order; rclone lists a local folder by name all the same.
        const QString name = folder + QStringLiteral("/entry%1").arg((qint64(i) * 7919) % count, 6, 10, QLatin1Char('0'));
        if (i % 10 == 0) {
            QDir().mkdir(name);
        } else {
            QFile file(name + QStringLiteral(".txt"));
            file.open(QIODevice::WriteOnly);
        }
    }
    QFile marker(done);
    marker.open(QIODevice::WriteOnly);
    *createMs = timer.elapsed();
    return folder;
}

FileItem folderOf(const QString& remote)
{
    FileItem folder;
    folder.id = QString();
    folder.isDir = true;
    folder.size = -1;
    folder.remote = remote;
    folder.remoteItem = std::make_shared<RemoteItem>(remote, QStringLiteral("alias"));
    return folder;
}

QCoro::Task<ExplorerListTableModel::PreparedListing> listAndPrepare(FolderListing* listing, FileItem folder)
{
    auto listed = listing->fetchChildFileItems(folder, false);
    QList<FileItem> items = co_await std::move(listed);
    QFuture<ExplorerListTableModel::PreparedListing> preparing =
        QtConcurrent::run(&ExplorerListTableModel::prepare, std::move(items),
                          std::optional<ExplorerListTableModel::SortColumn>(), QStringList());
    co_return co_await preparing;
}

bool waitFor(const std::function<bool()>& done, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("LC_ALL", "C.UTF-8");
    std::setlocale(LC_ALL, "C.UTF-8");
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QLocale::setDefault(QLocale::c());
    QList<int> counts;
    for (int i = 1; i < argc; ++i)
        counts.append(QByteArray(argv[i]).toInt());
    if (counts.isEmpty())
        counts = {10000, 100000, 300000};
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
    for (int count : std::as_const(counts)) {
        qint64 createMs = 0;
        const QString path = fixtureFolder(count, &createMs);
        if (createMs > 0)
            std::printf("fixture of %d entries created in %lld ms (reused by later runs)\n", count, (long long)createMs);
        int status = 0;
        rclone.call(QStringLiteral("config/create"),
                    {{"name", QStringLiteral("n%1").arg(count)},
                     {"type", "alias"},
                     {"parameters", QJsonObject{{"remote", path}}}},
                    &status);
        if (status != 200) {
            std::fprintf(stderr, "could not create the remote: %d\n", status);
            return 1;
        }
    }

    // The table of the model and paint steps.
    ExplorerListTableModel model;
    ExplorerListTable table;
    table.setModel(&model);
    table.resize(900, 700);
    table.fitColumns();
    QPixmap canvas(table.size());

    AppContext context(CoreContext::Options{.loadStoredJobGroups = false, .sessionBusNotifications = false});
    ConnectionInfo::Fields fields;
    fields.remoteAddress = rclone.url().chopped(1);
    fields.userName = rclone.user();
    fields.password = rclone.password();
    const ConnectionInfoPtr connection = ConnectionInfo::create(fields);
    API::setConnectionSource([connection] { return connection; });
    FolderListing listing(nullptr);

    std::printf("rounds: %d; times in ms as cold first round / best round\n", rounds);
    int failures = 0;
    for (int count : std::as_const(counts)) {
        const QString remote = QStringLiteral("n%1").arg(count);
        const FileItem folder = folderOf(remote);

        // rclone's own answer: the same request, the whole reply read, nothing parsed.
        Rounds rcloneMs;
        QByteArray reply;
        QElapsedTimer timer;
        for (int round = 0; round < rounds; ++round) {
            timer.restart();
            const HttpResponse r =
                QCoro::waitFor(API::listFolder(remote, QString(), folderlisting::buildOptions(false, false)));
            rcloneMs.add(msSince(timer));
            if (r.statusCode != 200) {
                std::fprintf(stderr, "listing failed: %d %s\n", r.statusCode, qPrintable(r.errorText));
                return 1;
            }
            reply = r.body;
        }

        // The client's work on that reply, step by step, in one thread.
        Rounds workerMs;
        Rounds guiMs;
        Rounds parseMs;
        Rounds prepareMs;
        Rounds modelMs;
        Rounds paintMs;
        qsizetype rows = 0;
        qsizetype duplicates = -1;
        for (int round = 0; round < rounds; ++round) {
            model.clearRows();
            // A reply of its own, as the listing hands over the one it received.
            QByteArray body(reply.constData(), reply.size());
            QElapsedTimer step;
            timer.restart();
            step.start();
            QList<FileItem> items = folderlisting::completeItems(FileItem::parseListReply(std::move(body)), folder);
            parseMs.add(msSince(step));
            step.restart();
            ExplorerListTableModel::PreparedListing prepared = ExplorerListTableModel::prepare(std::move(items), std::nullopt);
            prepareMs.add(msSince(step));
            workerMs.add(msSince(timer));
            timer.restart();
            step.restart();
            duplicates = prepared.duplicates.size();
            model.setListing(ExplorerListTableModel::topRow(folder, QString()), std::move(prepared.entries),
                             std::move(prepared.order));
            modelMs.add(msSince(step));
            step.restart();
            table.render(&canvas);
            paintMs.add(msSince(step));
            guiMs.add(msSince(timer));
            rows = model.rowCount();
        }
        const bool ordered = rows > 2 && model.row(1).isDir && !model.row(int(rows) - 1).isDir;
        model.clearRows();

        // The whole road, as the file table takes it, with its memory.
        Rounds roadMs;
        long peakKb = 0;
        long beforeKb = 0;
        for (int round = 0; round < rounds; ++round) {
            QThreadPool::globalInstance()->waitForDone();  // the rows of the round before are freed
            freedmemory::release();
            beforeKb = statusKb("VmRSS:");
            resetPeak();
            timer.restart();
            ExplorerListTableModel::PreparedListing prepared = QCoro::waitFor(listAndPrepare(&listing, folder));
            model.setListing(ExplorerListTableModel::topRow(folder, QString()), std::move(prepared.entries),
                             std::move(prepared.order));
            table.render(&canvas);
            roadMs.add(msSince(timer));
            peakKb = std::max(peakKb, statusKb("VmHWM:") - beforeKb);
            model.clearRows();
        }
        QThreadPool::globalInstance()->waitForDone();
        freedmemory::release();
        const long afterKb = statusKb("VmRSS:");

        const double client = workerMs.best + guiMs.best;
        std::printf("\n== %d entries (%lld rows with the top row, %lld duplicate names, reply %.1f MB)\n", count,
                    (long long)rows, (long long)duplicates, double(reply.size()) / 1e6);
        std::printf("rclone answers the listing:            %8.1f / %8.1f\n", rcloneMs.cold, rcloneMs.best);
        std::printf("  parse and completion (worker):       %8.1f / %8.1f\n", parseMs.cold, parseMs.best);
        std::printf("  order, duplicates, counts (worker):  %8.1f / %8.1f\n", prepareMs.cold, prepareMs.best);
        std::printf("  top row and model (GUI thread):      %8.1f / %8.1f\n", modelMs.cold, modelMs.best);
        std::printf("  paint of the table (GUI thread):     %8.1f / %8.1f\n", paintMs.cold, paintMs.best);
        std::printf("client work, worker + GUI thread:      %8.1f / %8.1f = %.2fx rclone's best answer (goal <= 0.25x)\n",
                    workerMs.cold + guiMs.cold, client, rcloneMs.best > 0 ? client / rcloneMs.best : 0.0);
        std::printf("  of it on the GUI thread:             %8.1f / %8.1f\n", guiMs.cold, guiMs.best);
        std::printf("request to painted table:              %8.1f / %8.1f\n", roadMs.cold, roadMs.best);
        std::printf("peak memory of the listing:            %.1f MB above %.1f MB resident; %.1f MB resident after\n",
                    mb(peakKb), mb(beforeKb), mb(afterKb));
        if (!ordered || rows != count + 1)
            ++failures;
    }
    table.hide();
    model.clearRows();

    // The real file table at the largest count.
    const int largest = *std::max_element(counts.cbegin(), counts.cend());
    const QString remote = QStringLiteral("n%1").arg(largest);
    QWidget window;
    window.resize(1000, 700);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        std::fprintf(stderr, "the window was not shown\n");
    StallProbe probe;
    // The real file table on a folder, shown once its listing is shown; none when it did not come.
    const auto openTable = [&](const QString& name) -> ExplorerListView* {
        auto* view = new ExplorerListView(context, {RemoteItem(name, QStringLiteral("alias"))},
                                          RemoteItem(name, QStringLiteral("alias")), folderOf(name), 0, 0, {}, &window);
        view->setGeometry(0, 0, 1000, 700);
        QSignalSpy listed(view, &ExplorerListView::listingFinished);
        view->show();
        if (!waitFor([&] { return !listed.isEmpty(); }, 120000)) {
            std::fprintf(stderr, "the table did not list the folder\n");
            return nullptr;
        }
        QTest::qWait(100);  // the first paint of the rows
        return view;
    };
    // Opening the real file table at the smaller counts: the stall only.
    for (int count : std::as_const(counts)) {
        if (count == largest)
            continue;
        Rounds stall;
        for (int round = 0; round < rounds; ++round) {
            probe.start();
            ExplorerListView* view = openTable(QStringLiteral("n%1").arg(count));
            if (!view)
                return 1;
            stall.add(probe.stop());
            delete view;
            QTest::qWait(100);
            QThreadPool::globalInstance()->waitForDone();
        }
        std::printf("\n== opening the file table at %d entries, largest stall: %8.1f / %8.1f\n", count, stall.cold,
                    stall.best);
    }
    Rounds openStall;
    Rounds sortStall;
    Rounds sortShownMs;
    Rounds refreshMs;
    Rounds selectStall;
    Rounds closeStall;
    long viewPeakKb = 0;
    long viewBeforeKb = 0;
    long viewAfterKb = 0;
    for (int round = 0; round < rounds; ++round) {
        QThreadPool::globalInstance()->waitForDone();
        freedmemory::release();
        viewBeforeKb = statusKb("VmRSS:");
        resetPeak();
        probe.start();
        ExplorerListView* view = openTable(remote);
        if (!view)
            return 1;
        openStall.add(probe.stop());
        QSignalSpy listed(view, &ExplorerListView::listingFinished);
        if (view->tableModel()->rowCount() != largest + 1)
            ++failures;

        // A header click: the rows held are sorted at once, a fresh listing follows.
        QHeaderView* header = view->table()->horizontalHeader();
        const int section = ExplorerListTableModel::SizeColumn;
        const QPoint at(header->sectionViewportPosition(section) + header->sectionSize(section) / 2, header->height() / 2);
        QSignalSpy reset(view->tableModel(), &QAbstractItemModel::modelReset);
        listed.clear();
        probe.start();
        QElapsedTimer clicked;
        clicked.start();
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
        if (!waitFor([&] { return !reset.isEmpty(); }, 60000)) {
            std::fprintf(stderr, "the rows were not sorted\n");
            return 1;
        }
        sortShownMs.add(msSince(clicked));
        if (!waitFor([&] { return !listed.isEmpty(); }, 120000)) {
            std::fprintf(stderr, "the fresh listing did not come\n");
            return 1;
        }
        refreshMs.add(msSince(clicked));
        QTest::qWait(100);
        sortStall.add(probe.stop());

        // Select all: the top row's box.
        const QRect top = view->table()->visualRect(view->tableModel()->index(0, 0));
        probe.start();
        QTest::mouseClick(view->table()->viewport(), Qt::LeftButton, {}, QPoint(top.left() + 14, top.center().y()));
        QTest::qWait(100);
        selectStall.add(probe.stop());
        if (view->tableModel()->selectedCount() != largest)
            ++failures;

        viewPeakKb = std::max(viewPeakKb, statusKb("VmHWM:") - viewBeforeKb);
        probe.start();
        delete view;
        QTest::qWait(100);
        closeStall.add(probe.stop());
        QThreadPool::globalInstance()->waitForDone();  // the rows are freed on a worker thread
        viewAfterKb = statusKb("VmRSS:");
    }
    std::printf("\n== the file table at %d entries (largest event-loop stall, goal <= 100 ms)\n", largest);
    std::printf("opening the table:                     %8.1f / %8.1f\n", openStall.cold, openStall.best);
    std::printf("header click, rows sorted after:       %8.1f / %8.1f\n", sortShownMs.cold, sortShownMs.best);
    std::printf("header click, fresh listing after:     %8.1f / %8.1f\n", refreshMs.cold, refreshMs.best);
    std::printf("header click and its listing, stall:   %8.1f / %8.1f\n", sortStall.cold, sortStall.best);
    std::printf("select all, stall:                     %8.1f / %8.1f\n", selectStall.cold, selectStall.best);
    std::printf("closing the table, stall:              %8.1f / %8.1f\n", closeStall.cold, closeStall.best);
    std::printf("memory: %.1f MB resident before, peak %.1f MB above it, %.1f MB resident after closing\n",
                mb(viewBeforeKb), mb(viewPeakKb), mb(viewAfterKb));
    rclone.stop();
    return failures == 0 ? 0 : 1;
}
