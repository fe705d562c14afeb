// The comparison window with a result of about 100,000 rows (two trees of 100 folders of
// 1,000 files each, or the count given): the longest stall of the event loop while the rows
// arrive, and the longest single stall of each user action on the full list, all on the
// offscreen platform with every step painted at once:
//  - scrolling from top to bottom in 200 steps, and by the mouse wheel;
//  - plain, Ctrl and Shift clicks, the last one selecting every row;
//  - a drag box over the viewport, moved in 50 steps;
//  - the status line's count while every row is selected (pointing at a copy button);
//  - each display toggle (every row's visibility recomputed);
//  - folder navigation and the folder finder's jumps.
// Every figure stands beside the largest gap of the same run's event loop while it idles for
// 2 s, the anchor on a machine shared with other work, and each stall beside the most CPU time
// the thread spent in it ("busy"). The fixture folders are those of bench_compare's "tree" shape, created under the temporary
// folder once and reused.
#include "stallprobe.h"

#include "awaittask.h"
#include "compare/comparedisplay.h"
#include "compare/comparelistview.h"
#include "compare/compareresultview.h"
#include "compare/comparerun.h"
#include "compare/syncfoldercomparedlg.h"
#include "db/database.h"
#include "kit/customcontainericonbutton.h"
#include "rclone/api.h"
#include "rcloneconnection.h"
#include "rcloneserver.h"
#include "remotes/fetchremotelist.h"
#include "settings/preferences.h"
#include "settings/settingscontroller.h"
#include "shell/appcontext.h"
#include "temppreferences.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonObject>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <functional>

namespace {

using bench::Longest;
using bench::StallProbe;

void writeFile(const QString& path, qsizetype size)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(QByteArray(size, 'x'));
}

// bench_compare's "tree" fixture: <root>/left and <root>/right.
QString fixture(int files)
{
    // The path and the layout have to stay the same as in bench_compare for 100 folders, since
    // whichever program runs first creates the tree and the other one takes it as it stands.
    const int folders = 100;
    const QString root = QDir::tempPath() + QStringLiteral("/nimbara-bench-compare/tree-%1").arg(files);
    // The marker lies beside the root, not in it, and is written last. A creation that was cut
    // short leaves no marker, so the next run clears the half-made tree and starts again.
    const QString done = root + QStringLiteral(".complete");
    if (QFile::exists(done))
        return root;
    QDir(root).removeRecursively();
    // The division drops the remainder: 100,000 files give 1,000 a folder, while 250 give 2 a
    // folder and so 200 in all. A count below 100 gives empty folders.
    const int perFolder = files / folders;
    for (int f = 0; f < folders; ++f) {
        const QString folder = QStringLiteral("/d%1").arg(f, 3, 10, QLatin1Char('0'));
        QDir().mkpath(root + QStringLiteral("/left") + folder);
        QDir().mkpath(root + QStringLiteral("/right") + folder);
        for (int i = 0; i < perFolder; ++i) {
            const QString name = folder + QStringLiteral("/file%1.txt").arg(i, 6, 10, QLatin1Char('0'));
            writeFile(root + QStringLiteral("/left") + name, 8);
            // Only the sizes need to differ, 9 bytes against 8. With 1,000 files a folder, 20 are
            // missing on the right and 100 are longer there. The two groups never overlap, as the
            // missing numbers end in 7 and the longer ones in 3.
            if (i % 50 != 7)
                writeFile(root + QStringLiteral("/right") + name, i % 10 == 3 ? 9 : 8);
            // These names exist on the right only, 20 for each folder of 1,000 files.
            if (i % 50 == 11)
                writeFile(root + QStringLiteral("/right") + folder + QStringLiteral("/extra%1.bin").arg(i), 4);
        }
    }
    QFile marker(done);
    marker.open(QIODevice::WriteOnly);
    return root;
}

// Sends the event straight to the widget and returns once it has been handled, so the handler's
// work falls inside the caller's timing. The buttons argument is what is held after the event: the
// left button for a press or a drag, none for a release.
void mouse(QWidget* target, QEvent::Type type, QPoint at, Qt::MouseButtons buttons,
           Qt::KeyboardModifiers keys = Qt::NoModifier)
{
    // Qt wants the button that caused the event here, and a move has none even while one is held.
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, at, target->mapToGlobal(at), button, buttons, keys);
    QApplication::sendEvent(target, &event);
}

} // namespace

int main(int argc, char** argv)
{
    // The variable is set before QApplication is built, because Qt takes its locale from the
    // environment at that point.
    qputenv("LC_ALL", "C.UTF-8");
    std::setlocale(LC_ALL, "C.UTF-8");
    // The platform plugin is chosen in the QApplication constructor, so this has to come first. A
    // platform already set by the caller is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int files = argc > 1 ? QByteArray(argv[1]).toInt() : 100000;

    TempPreferences preferences;
    // Declared before the context, so the folder is removed only after the context is destroyed.
    // The setting is stored before the context is built, so that the database goes to this folder
    // and not to the usual one.
    QTemporaryDir databaseFolder;
    Preferences::store().setValue(Database::folderSettingKey(), databaseFolder.path());
    RcloneServer rclone;
    QString error;
    if (!rclone.start(&error)) {
        std::fprintf(stderr, "rclone did not start: %s\n", qPrintable(error));
        return 1;
    }
    AppContext context(CoreContext::Options{.loadStoredJobGroups = false, .sessionBusNotifications = false});
    const ConnectionInfoPtr connection = connectionTo(rclone);
    API::setConnectionSource([connection] { return connection; });
    context.core().settings().updateShowComparisonCompleted(false);

    const QString root = fixture(files);
    // An alias remote for each side gives the dialog two remote names that lead to the local
    // fixture folders.
    for (const char* side : {"left", "right"}) {
        int status = 0;
        rclone.call(QStringLiteral("config/create"),
                    {{"name", QStringLiteral("view_%1").arg(QLatin1String(side))},
                     {"type", "alias"},
                     {"parameters", QJsonObject{{"remote", QString(root + u'/' + QLatin1String(side))}}}},
                    &status);
        if (status != 200) {
            std::fprintf(stderr, "could not create the remote: %d\n", status);
            return 1;
        }
    }
    // Fetched after both remotes have been created, so that the list includes them before the
    // dialog is given their names.
    awaitTask(context.core().remotes().fetchAllRemoteDetails());

    QWidget window;
    window.resize(1400, 900);
    window.show();
    // Both objects live on the stack, and the dialog is a child of the window. It must be declared
    // after the window: it is then destroyed first and leaves its parent, which would otherwise
    // delete it.
    SyncFolderCompareDlg dialog(context, QString(), QStringLiteral("view_left"), QString(), QStringLiteral("view_right"),
                                &window);
    StallProbe probe;
    const double idleGap = probe.idle();
    std::printf("%-44s %8.1f ms\n", "idle event loop, largest gap (anchor)", idleGap);
    // The connection is made before the dialog is shown so that the end of the run cannot be
    // missed. The signal has to arrive while exec() is running, since a quit() before that has no
    // effect.
    QEventLoop waiting;
    QObject::connect(&dialog, &SyncFolderCompareDlg::runEnded, &waiting, &QEventLoop::quit);
    QElapsedTimer runTimer;
    runTimer.start();
    probe.start();
    dialog.show();
    waiting.exec();
    const double runStall = probe.stop();
    const double runBusy = probe.busy();
    const double runMs = double(runTimer.nsecsElapsed()) / 1e6;

    CompareDisplay& display = dialog.display();
    CompareListView* list = dialog.listView();
    QWidget* viewport = list->viewport();
    const int rows = display.size();
    std::printf("result view with %d rows (%lld compared rows), run %.0f ms\n", rows,
                (long long)dialog.run().compareItems().size(), runMs);
    std::printf("%-44s %8.1f ms  (busy %.1f ms)\n", "longest stall while the rows arrive", runStall, runBusy);

    double worstBusy = 0;
    // Each report also feeds the busy maximum printed at the end. A new action therefore needs a
    // report here and a place in the list of stalls that makes up the final figure.
    const auto report = [&worstBusy](const char* what, const Longest& longest) {
        std::printf("%-44s %8.1f ms  (busy %.1f ms; %d steps)\n", what, longest.ms, longest.cpuMs, longest.steps);
        worstBusy = std::max(worstBusy, longest.cpuMs);
    };

    Longest scroll;
    QScrollBar* bar = list->verticalScrollBar();
    // Both ends are included, so the bar is set 201 times; step 100 puts it in the middle. The
    // product is taken in 64 bits because a long list's maximum times 200 could pass the range of
    // int.
    for (int step = 0; step <= 200; ++step) {
        scroll.time([&] {
            bar->setValue(int(qint64(bar->maximum()) * step / 200));
            // repaint() paints before it returns. With update() the painting would wait for the
            // event loop and fall outside the measured step.
            viewport->repaint();
        });
    }
    report("scroll top to bottom (200 steps)", scroll);

    Longest wheel;
    for (int step = 0; step < 50; ++step) {
        wheel.time([&] {
            const QPoint at(300, 200);
            // The angle is in eighths of a degree, and 120 is one notch of a common wheel. The
            // first 25 turns go towards the end of the list, the other 25 back.
            QWheelEvent event(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, step < 25 ? -120 : 120), Qt::NoButton,
                              Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(viewport, &event);
            viewport->repaint();
        });
    }
    report("mouse wheel (50 turns)", wheel);

    // The height is counted from the top of the viewport, so the row that is hit depends on the
    // scroll position set before the call.
    const auto clickAt = [&](int y, Qt::KeyboardModifiers keys) {
        mouse(viewport, QEvent::MouseButtonPress, QPoint(60, y), Qt::LeftButton, keys);
        mouse(viewport, QEvent::MouseButtonRelease, QPoint(60, y), Qt::NoButton, keys);
        viewport->repaint();
    };
    Longest clicks;
    bar->setValue(0);
    // Even steps are plain clicks and odd ones Ctrl clicks, over the top 15 rows. As 15 is odd, a
    // row's turn alternates: row 1 gets a Ctrl click at step 1 and a plain one at step 16.
    for (int step = 0; step < 50; ++step)
        clicks.time([&] { clickAt(5 + (step % 15) * CompareDisplay::kRowHeight, step % 2 ? Qt::ControlModifier : Qt::NoModifier); });
    report("plain and Ctrl clicks (50)", clicks);

    Longest selectAll;
    // The plain click on the first row sets where the range begins; the Shift-click near the lower
    // edge, after scrolling to the end, extends it to the last row. The printed selection count
    // shows whether the range took in the whole list.
    selectAll.time([&] {
        bar->setValue(0);
        clickAt(5, Qt::NoModifier);
    });
    selectAll.time([&] {
        bar->setValue(bar->maximum());
        viewport->repaint();
        clickAt(viewport->height() - 10, Qt::ShiftModifier);
    });
    std::printf("   (selected %lld rows)\n", (long long)display.selectedIndices().size());
    report("Shift-click selecting every row", selectAll);

    Longest pointing;
    // Found by object name, here and for the buttons further down, so a rename in the dialog has
    // to be repeated in this program.
    auto* copy = dialog.findChild<CustomContainerIconButton*>(QStringLiteral("copyToRight"));
    for (int step = 0; step < 10; ++step) {
        pointing.time([&] {
            // Enter and leave take turns, five of each, while the selection made by the
            // Shift-click still stands. The whole dialog is repainted, as the status line is not
            // part of the list's viewport.
            if (step % 2 == 0) {
                QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
                QApplication::sendEvent(copy, &enter);
            } else {
                QEvent leave(QEvent::Leave);
                QApplication::sendEvent(copy, &leave);
            }
            dialog.repaint();
        });
    }
    report("status line with every row selected", pointing);

    Longest ctrlAll;
    // This relies on the full selection too, so no step that changes the selection may be put
    // between the Shift-click and this one.
    ctrlAll.time([&] { clickAt(viewport->height() / 2, Qt::ControlModifier); });
    report("Ctrl-click in a selection of every row", ctrlAll);

    Longest drag;
    bar->setValue(bar->maximum() / 2);
    mouse(viewport, QEvent::MouseButtonPress, QPoint(200, 5), Qt::LeftButton);
    for (int step = 1; step <= 50; ++step) {
        drag.time([&] {
            // The pointer goes down evenly to 5 pixels above the lower edge: in a viewport 700
            // high, step 25 is at 350 and step 50 at 695. The release comes at that same last
            // point and, like the press, is not timed.
            mouse(viewport, QEvent::MouseMove, QPoint(200 + step, 5 + (viewport->height() - 10) * step / 50),
                  Qt::LeftButton);
            viewport->repaint();
        });
    }
    mouse(viewport, QEvent::MouseButtonRelease, QPoint(250, viewport->height() - 5), Qt::NoButton);
    report("drag box over the viewport (50 moves)", drag);

    Longest toggles;
    // Each name comes twice, the second time in reverse order, so every toggle is pressed back
    // again. The row count printed afterwards can be held against the one printed after the run.
    for (const char* name : {"toggleCopyToRight", "toggleCopyToLeft", "toggleEqual", "toggleNotEqual", "toggleShowError",
                             "toggleShowError", "toggleNotEqual", "toggleEqual", "toggleCopyToLeft", "toggleCopyToRight"}) {
        auto* button = dialog.findChild<QToolButton*>(QString::fromLatin1(name));
        toggles.time([&] {
            button->click();
            dialog.repaint();
        });
    }
    std::printf("   (%d rows shown after the toggles)\n", display.size());
    report("display toggles (10 presses)", toggles);

    Longest navigation;
    for (const char* name : {"lowerFolder", "lowerFolder", "upperFolder", "findSmallest", "findLarger", "findLargest",
                             "findSmaller", "upperFolder"}) {
        auto* button = dialog.findChild<QToolButton*>(QString::fromLatin1(name));
        navigation.time([&] {
            button->click();
            dialog.repaint();
        });
    }
    // Eleven positions from 0.0 to 1.0, which with the eight presses above make the 19 jumps. The
    // divisor has to be 10.0, since a whole-number division would give 0 for every step but the
    // last.
    for (int step = 0; step <= 10; ++step)
        navigation.time([&] {
            dialog.resultView().moveFinderSlider(step / 10.0);
            dialog.repaint();
        });
    report("folder navigation and finder (19 jumps)", navigation);

    // The longest stall and the most CPU time are picked separately, so the two figures on a line
    // may come from different actions. The stall while the rows arrive is left out here and joins
    // only in the last line.
    const double worst = std::max({scroll.ms, wheel.ms, clicks.ms, selectAll.ms, pointing.ms, ctrlAll.ms, drag.ms,
                                   toggles.ms, navigation.ms});
    std::printf("%-44s %8.1f ms  (busy %.1f ms; idle anchor %.1f ms; target: none over 100 ms)\n",
                "longest stall scrolling and selecting", worst, worstBusy, idleGap);
    std::printf("%-44s %8.1f ms  (busy %.1f ms; idle anchor %.1f ms; target: none over 100 ms)\n",
                "longest stall of all", std::max(worst, runStall), std::max(worstBusy, runBusy), idleGap);
    dialog.hide();
    return 0;
}
