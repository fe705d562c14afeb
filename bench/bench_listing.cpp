// Times the file table on folder listings of 10,000, 100,000 and 300,000 entries (or the counts
// given) against the real rclone, each figure beside its anchor in the same run:
//  - rclone alone: the listing asked on a fresh connection by a plain HTTP client that reads
//    the whole reply and throws it away;
//  - the real file table opening the folder through a relay that notes when the reply's first
//    byte passes: from that byte to the painted rows is the client's work (receiving
//    included), and the relay's request to first byte is rclone's part;
//  - the peak memory of opening the table above the resident size before it, per entry, and
//    what stays with the table open;
//  - a stall probe (the largest gap of a 5 ms precise timer) around every step, beside the
//    largest gap of the idle event loop measured just before it;
//  - at the largest count: select all, a right-click on a row and F2 after it, Copy by key,
//    then a header click and a second one while the first click's listing runs, with the
//    memory while they run.
// The table's opening alternates with rclone alone; the figures are medians of the rounds
// (NIMBARA_BENCH_ROUNDS, 5 by default). The fixture folders are created once under the
// temporary folder and reused by later runs.
#include "stallprobe.h"
#include "wiretap.h"

#include "explorer/cutcopypaste.h"
#include "explorer/explorerinputcontroller.h"
#include "explorer/explorerlisttable.h"
#include "explorer/explorerlisttablemodel.h"
#include "explorer/explorerlistview.h"
#include "explorer/menuaction.h"
#include "platform/freedmemory.h"
#include "rclone/api.h"
#include "rclone/folderlisting.h"
#include "rcloneserver.h"
#include "shell/appcontext.h"
#include "temppreferences.h"
#include "util/orderedjson.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHeaderView>
#include <QJsonObject>
#include <QLocale>
#include <QMenu>
#include <QMouseEvent>
#include <QPixmap>
#include <QSignalSpy>
#include <QTest>
#include <QThreadPool>

#include <qcoro/qcorotask.h>

#include <algorithm>
#include <chrono>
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

// Resets the peak resident size (VmHWM) to the current one.
void resetPeak()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

// Lets the rows freed on worker threads go, and hands free memory back to the system.
void settleMemory()
{
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    freedmemory::release();
}

double median(QList<double> values)
{
    if (values.isEmpty())
        return -1;
    std::sort(values.begin(), values.end());
    const qsizetype middle = values.size() / 2;
    return values.size() % 2 ? values.at(middle) : (values.at(middle - 1) + values.at(middle)) / 2;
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

// The largest gap of the idle event loop over a short span.
double idleGap(StallProbe& probe)
{
    probe.start();
    QTest::qWait(300);
    return probe.stop();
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

RemoteItem remoteOf(const QString& name)
{
    return RemoteItem(name, QStringLiteral("alias"));
}

FileItem folderOf(const QString& remote)
{
    FileItem folder;
    folder.setId(QString());
    folder.isDir = true;
    folder.size = -1;
    folder.setRemote(remote);
    folder.setRemoteItem(std::make_shared<RemoteItem>(remoteOf(remote)));
    return folder;
}

// A stall figure beside the idle loop's largest gap measured before it, as medians.
struct Stall {
    QList<double> stalls;
    QList<double> idles;
    QString text() const
    {
        return QStringLiteral("%1 ms (idle loop %2 ms)").arg(median(stalls), 0, 'f', 1).arg(median(idles), 0, 'f', 1);
    }
};

// Runs `step` under the stall probe, with the idle gap measured before it.
template<typename Step>
auto probed(StallProbe& probe, Stall& stall, Step step)
{
    stall.idles.append(idleGap(probe));
    probe.start();
    auto result = step();
    stall.stalls.append(probe.stop());
    return result;
}

class Bench {
public:
    Bench(AppContext& context, bench::WireTap& tap, QWidget& window) : m_context(context), m_tap(tap), m_window(window) {}

    // Opens the real file table on the remote; returns it once its rows are painted, with the
    // moment they were; none when the listing did not come.
    ExplorerListView* open(const QString& remote, std::int64_t* paintedNs)
    {
        auto* view = new ExplorerListView(m_context, {remoteOf(remote)}, remoteOf(remote), folderOf(remote), 0, 0,
                                          m_callbacks, &m_window);
        view->setGeometry(0, 0, 1000, 700);
        bool painted = false;
        QObject::connect(view, &ExplorerListView::listingFinished, view, [&painted, paintedNs, view] {
            if (painted)
                return;
            view->table()->viewport()->repaint();
            *paintedNs = bench::nowNs();
            painted = true;
        });
        view->show();
        if (!waitFor([&] { return painted; }, 180000)) {
            std::fprintf(stderr, "the table did not list the folder\n");
            delete view;
            return nullptr;
        }
        QObject::disconnect(view, &ExplorerListView::listingFinished, view, nullptr);
        return view;
    }

    // The reply's first byte of the latest exchange through the relay.
    std::optional<bench::WireTap::Exchange> lastExchange()
    {
        const auto exchanges = m_tap.exchanges();
        if (exchanges.empty())
            return std::nullopt;
        return exchanges.back();
    }

    QList<FileItem> renamed;

private:
    AppContext& m_context;
    bench::WireTap& m_tap;
    QWidget& m_window;
    ExplorerViewCallbacks m_callbacks = [this] {
        ExplorerViewCallbacks callbacks;
        callbacks.onRename = [this](QWidget*, const FileItem& item) { renamed.append(item); };
        return callbacks;
    }();
};

void sendMouse(QWidget* target, QEvent::Type type, const QPoint& pos, Qt::MouseButton button, Qt::MouseButtons buttons)
{
    QMouseEvent event(type, pos, target->mapToGlobal(pos), button, buttons, {});
    QApplication::sendEvent(target, &event);
}

QPoint headerPoint(QHeaderView* header, int section)
{
    return QPoint(header->sectionViewportPosition(section) + header->sectionSize(section) / 2, header->height() / 2);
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
        : 5;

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

    bench::WireTap tap(rclone.port());
    AppContext context(CoreContext::Options{.loadStoredJobGroups = false, .sessionBusNotifications = false});
    ConnectionInfo::Fields fields;
    fields.remoteAddress = QStringLiteral("http://127.0.0.1:%1").arg(tap.port());
    fields.userName = rclone.user();
    fields.password = rclone.password();
    const ConnectionInfoPtr connection = ConnectionInfo::create(fields);
    API::setConnectionSource([connection] { return connection; });
    const QByteArray authorization =
        "Basic " + (rclone.user() + QLatin1Char(':') + rclone.password()).toUtf8().toBase64();

    QWidget window;
    window.resize(1000, 700);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        std::fprintf(stderr, "the window was not shown\n");
    StallProbe probe;
    Bench bench(context, tap, window);

    std::printf("rounds: %d; medians; rclone alone and the table's opening alternate\n", rounds);
    int failures = 0;
    for (int count : std::as_const(counts)) {
        const QString remote = QStringLiteral("n%1").arg(count);
        OrderedJson body = OrderedJson::object();
        body["fs"] = orderedjson::str(remote + QLatin1Char(':'));
        body["remote"] = "";
        body["opt"] = folderlisting::buildOptions(false, false);
        const QByteArray request = orderedjson::compact(body);

        QList<double> aloneMs;
        QList<double> rclonePartMs;
        QList<double> clientMs;
        QList<double> roadMs;
        QList<double> peakPerEntry;
        QList<double> keptPerEntry;
        Stall openStall;
        Stall closeStall;
        qint64 replyBytes = 0;
        for (int round = 0; round < rounds; ++round) {
            aloneMs.append(bench::timeServerAlone(rclone.port(), "operations/list", authorization, request, &replyBytes));

            settleMemory();
            const long beforeKb = statusKb("VmRSS:");
            resetPeak();
            std::int64_t paintedNs = 0;
            const std::int64_t startNs = bench::nowNs();
            ExplorerListView* view = probed(probe, openStall, [&] { return bench.open(remote, &paintedNs); });
            if (!view)
                return 1;
            const long peakKb = statusKb("VmHWM:") - beforeKb;
            const auto exchange = bench.lastExchange();
            if (!exchange || exchange->requestNs < startNs) {
                std::fprintf(stderr, "the relay saw no listing\n");
                return 1;
            }
            rclonePartMs.append(double(exchange->firstReplyNs - exchange->requestNs) / 1e6);
            clientMs.append(double(paintedNs - exchange->firstReplyNs) / 1e6);
            roadMs.append(double(paintedNs - startNs) / 1e6);
            peakPerEntry.append(double(peakKb) * 1024.0 / count);
            QThreadPool::globalInstance()->waitForDone();
            keptPerEntry.append(double(statusKb("VmRSS:") - beforeKb) * 1024.0 / count);
            if (view->tableModel()->rowCount() != count + 1)
                ++failures;
            probed(probe, closeStall, [&] {
                delete view;
                QTest::qWait(50);
                return 0;
            });
        }
        // Where the client's time goes, step by step on one thread (best of the rounds).
        double parseMs = -1;
        double prepareMs = -1;
        double showMs = -1;
        {
            const HttpResponse reply = QCoro::waitFor(API::listFolder(remote, QString(), folderlisting::buildOptions(false, false)));
            ExplorerListTableModel model;
            ExplorerListTable table;
            table.setModel(&model);
            table.resize(900, 700);
            QPixmap canvas(table.size());
            const FileItem folder = folderOf(remote);
            auto best = [](double& slot, const QElapsedTimer& timer) {
                const double ms = double(timer.nsecsElapsed()) / 1e6;
                slot = slot < 0 ? ms : std::min(slot, ms);
            };
            for (int round = 0; round < 3; ++round) {
                QByteArray copy(reply.body.constData(), reply.body.size());
                QElapsedTimer step;
                step.start();
                QList<FileItem> items = FileItem::parseListReply(std::move(copy), folder);
                best(parseMs, step);
                step.restart();
                ExplorerListTableModel::PreparedListing prepared = ExplorerListTableModel::prepare(std::move(items), std::nullopt);
                best(prepareMs, step);
                step.restart();
                model.setListing(ExplorerListTableModel::topRow(folder, QString()), std::move(prepared.entries),
                                 std::move(prepared.order));
                table.render(&canvas);
                best(showMs, step);
                model.clearRows();
                settleMemory();
            }
        }
        const double alone = median(aloneMs);
        const double client = median(clientMs);
        std::printf("\n== %d entries (reply %.1f MB)\n", count, double(replyBytes) / 1e6);
        std::printf("rclone alone answers the listing:           %8.1f ms\n", alone);
        std::printf("the table, request to painted rows:         %8.1f ms\n", median(roadMs));
        std::printf("  rclone's part, request to first byte:     %8.1f ms\n", median(rclonePartMs));
        std::printf("  client, first byte to painted rows:       %8.1f ms = %.2fx rclone alone (goal <= 0.25x)\n", client,
                    alone > 0 ? client / alone : 0.0);
        std::printf("  of it, in one thread: parse %.1f ms, order and counts %.1f ms, rows shown and painted %.1f ms\n",
                    parseMs, prepareMs, showMs);
        std::printf("peak memory of opening, per entry:          %8.0f B (goal <= 500 B)\n", median(peakPerEntry));
        std::printf("kept with the table open, per entry:        %8.0f B\n", median(keptPerEntry));
        std::printf("opening the table, largest stall:           %s\n", qPrintable(openStall.text()));
        std::printf("closing the table, largest stall:           %s\n", qPrintable(closeStall.text()));
    }

    // The selection and the header at the largest count.
    const int largest = *std::max_element(counts.cbegin(), counts.cend());
    const QString remote = QStringLiteral("n%1").arg(largest);
    Stall selectAll;
    Stall rightClick;
    Stall renameKey;
    Stall copyKey;
    Stall clicks;
    QList<double> firstSortMs;
    QList<double> secondSortMs;
    QList<double> clickListingMs;
    QList<double> clickPeakPerEntry;
    int ignored = 0;
    int wrongOrder = 0;
    for (int round = 0; round < rounds; ++round) {
        settleMemory();
        std::int64_t paintedNs = 0;
        ExplorerListView* view = bench.open(remote, &paintedNs);
        if (!view)
            return 1;
        // The header clicks below come moments after the opening: they are to list again.
        view->setRelistAfter(std::chrono::milliseconds(0));
        ExplorerListTableModel* model = view->tableModel();
        QWidget* viewport = view->table()->viewport();
        view->table()->setFocus();

        // Select all: the top row's box.
        const QRect top = view->table()->visualRect(model->index(0, 0));
        probed(probe, selectAll, [&] {
            QTest::mouseClick(viewport, Qt::LeftButton, {}, QPoint(top.left() + 14, top.center().y()));
            QCoreApplication::processEvents();
            return 0;
        });
        if (model->selectedCount() != largest)
            ++failures;

        // A right-click on a row: its menu opens; then it is closed.
        const QPoint row = view->table()->visualRect(model->index(3, ExplorerListTableModel::TypeColumn)).center();
        probed(probe, rightClick, [&] {
            sendMouse(viewport, QEvent::MouseButtonPress, row, Qt::RightButton, Qt::RightButton);
            sendMouse(viewport, QEvent::MouseButtonRelease, row, Qt::RightButton, Qt::NoButton);
            waitFor([] { return QApplication::activePopupWidget() != nullptr; }, 10000);
            return 0;
        });
        while (QWidget* popup = QApplication::activePopupWidget())
            popup->close();

        // F2 with every entry selected renames nothing.
        probed(probe, renameKey, [&] {
            view->input()->keyAction(MenuAction::rename)->trigger();
            QCoreApplication::processEvents();
            return 0;
        });
        // Copy by key: the clipboard gets every entry.
        probed(probe, copyKey, [&] {
            view->input()->keyAction(MenuAction::copy)->trigger();
            waitFor([&] { return context.core().clipboard().items.size() == largest; }, 30000);
            return 0;
        });
        if (context.core().clipboard().items.size() != largest)
            ++failures;
        context.core().clipboard().clearItems();
        view->tableModel()->clearSelection();

        // A header click, and a second one while the first click's listing runs.
        settleMemory();
        const long heldKb = statusKb("VmRSS:");
        resetPeak();
        QHeaderView* header = view->table()->horizontalHeader();
        QSignalSpy reset(model, &QAbstractItemModel::modelReset);
        QSignalSpy listed(view, &ExplorerListView::listingFinished);
        clicks.idles.append(idleGap(probe));
        probe.start();
        QElapsedTimer clicked;
        clicked.start();
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, headerPoint(header, ExplorerListTableModel::SizeColumn));
        if (!waitFor([&] { return !reset.isEmpty(); }, 60000)) {
            std::fprintf(stderr, "the rows were not sorted\n");
            return 1;
        }
        firstSortMs.append(double(clicked.nsecsElapsed()) / 1e6);
        // Not a double click: the second click comes after the double-click interval.
        QTest::qWait(QApplication::doubleClickInterval() + 50);
        if (!listed.isEmpty())
            std::fprintf(stderr, "the first click's listing ended before the second click\n");
        reset.clear();
        QElapsedTimer second;
        second.start();
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, headerPoint(header, ExplorerListTableModel::NameColumn));
        if (waitFor([&] { return !reset.isEmpty(); }, 5000))
            secondSortMs.append(double(second.nsecsElapsed()) / 1e6);
        else
            ++ignored;
        if (!waitFor([&] { return !listed.isEmpty(); }, 180000)) {
            std::fprintf(stderr, "the listing after the clicks did not come\n");
            return 1;
        }
        clickListingMs.append(double(clicked.nsecsElapsed()) / 1e6);
        QTest::qWait(50);
        clicks.stalls.append(probe.stop());
        clickPeakPerEntry.append(double(statusKb("VmHWM:") - heldKb) * 1024.0 / largest);
        if (header->sortIndicatorSection() != ExplorerListTableModel::NameColumn
            || model->row(1).name > model->row(2).name)
            ++wrongOrder;
        delete view;
        QTest::qWait(50);
    }
    std::printf("\n== the file table at %d entries (largest event-loop stall, goal <= 100 ms)\n", largest);
    std::printf("select all:                                 %s\n", qPrintable(selectAll.text()));
    std::printf("right-click on a row after it:              %s\n", qPrintable(rightClick.text()));
    std::printf("F2 after it:                                %s\n", qPrintable(renameKey.text()));
    std::printf("Copy by key after it, until copied:         %s\n", qPrintable(copyKey.text()));
    std::printf("header click, rows re-sorted after:         %8.1f ms\n", median(firstSortMs));
    std::printf("second header click during its listing:     %s\n",
                secondSortMs.isEmpty()
                    ? "ignored every time"
                    : qPrintable(QStringLiteral("rows re-sorted after %1 ms (ignored %2 of %3)")
                                     .arg(median(secondSortMs), 0, 'f', 1)
                                     .arg(ignored)
                                     .arg(rounds)));
    std::printf("  the listing behind them ended after:      %8.1f ms; rows in the last click's order: %d of %d\n",
                median(clickListingMs), rounds - wrongOrder, rounds);
    std::printf("  peak above the rows held, per entry:      %8.0f B\n", median(clickPeakPerEntry));
    std::printf("  largest stall through both and the listing: %s\n", qPrintable(clicks.text()));
    rclone.stop();
    return failures == 0 ? 0 : 1;
}
