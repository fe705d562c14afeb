// The longest stall of the window's thread while the application log takes a burst of short
// lines with its view open (the view of the main page without a connection and of the log
// dialog).
//
//     bench_logview [lines]     (default 10000)
//
// Two bursts: the lines arriving one per event, as messages from other windows and replies
// come in, and all of them logged within one event. Each ends when the last line is on screen.
// Prints, beside the idle loop's own largest gap, the longest gap between two ticks of the
// event loop and the most CPU time spent between two ticks (target: under 100 ms), first with
// no view open (what logging the lines costs by itself), then with the view open.
#include "stallprobe.h"

#include "kit/logviewer.h"
#include "util/applog.h"
#include "util/global.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QTest>

#include <cstdio>
#include <functional>

namespace {

QString line(int burst, int i)
{
    return QStringLiteral("Received from main window: job_run:%1:%2").arg(burst).arg(i);
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int lines = argc > 1 ? qMax(1, QString::fromLocal8Bit(argv[1]).toInt()) : 10000;

    bench::StallProbe probe;
    const double idle = probe.idle();
    std::printf("%d lines; idle loop's largest gap %.1f ms\n", lines, idle);

    struct Burst {
        const char* name;
        bool onePerEvent;
    };
    int burst = 0;
    // Logs the two bursts; `shown` tells when the last line of one is on screen.
    auto measure = [&](const char* setting, const std::function<bool(const QString&)>& shown) {
        for (const Burst& kind : {Burst{"one line per event", true}, Burst{"all lines in one event", false}}) {
            ++burst;
            const QString last = line(burst, lines - 1);
            bool logged = false;
            QElapsedTimer clock;
            clock.start();
            probe.start();
            if (kind.onePerEvent) {
                for (int i = 0; i < lines; ++i)
                    QMetaObject::invokeMethod(&app, [b = burst, i] { appLogInfo(line(b, i)); }, Qt::QueuedConnection);
            } else {
                QMetaObject::invokeMethod(&app, [b = burst, lines] {
                    for (int i = 0; i < lines; ++i)
                        appLogInfo(line(b, i));
                }, Qt::QueuedConnection);
            }
            QMetaObject::invokeMethod(&app, [&logged] { logged = true; }, Qt::QueuedConnection);
            if (!bench::runUntil([&] { return logged && shown(last); }, 600000)) {
                std::fprintf(stderr, "the last line was never shown\n");
                return false;
            }
            const double stall = probe.stop();
            std::printf("%-14s %-24s longest stall %8.1f ms, most CPU between ticks %8.1f ms, all shown after "
                        "%8.1f ms\n",
                        setting, kind.name, stall, probe.busy(), double(clock.nsecsElapsed()) / 1e6);
        }
        return true;
    };

    // What logging the lines costs by itself.
    if (!measure("no view", [](const QString&) { return true; }))
        return 1;

    LogViewer viewer(Global::logger());
    viewer.resize(800, 600);
    viewer.show();
    if (!QTest::qWaitForWindowExposed(&viewer)) {
        std::fprintf(stderr, "the view was not shown\n");
        return 1;
    }
    auto* text = viewer.findChild<QPlainTextEdit*>();
    auto* scroll = viewer.findChild<QAbstractScrollArea*>()->verticalScrollBar();
    const int expected = qMin(lines, int(AppLogger::kCapacity));
    const bool viewed = measure("the view open", [&](const QString& last) {
        return viewer.visibleEntryCount() == expected && scroll->value() == scroll->maximum()
               && (!text || text->document()->lastBlock().text().endsWith(last));
    });
    if (!viewed)
        return 1;
    return 0;
}
