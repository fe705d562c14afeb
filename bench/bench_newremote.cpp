// Opening the New Remote picker (the provider picker over the real rclone's provider list, as
// the remote manager's "New Remote" opens it) on the offscreen platform: the time from the call
// that opens it to its first painted frame: the first opening of the process on its own line
// (it also loads fonts and styles), then the median of the later ones (NIMBARA_BENCH_ROUNDS, 20
// by default).
//
//     bench_newremote
#include "connections/providers.h"
#include "rcloneconnection.h"
#include "remotes/newremotedialog.h"
#include "shell/appcontext.h"
#include "temppreferences.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// Notes when the widget it watches paints first.
class FirstPaint : public QObject {
public:
    bool painted = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            painted = true;
        return QObject::eventFilter(watched, event);
    }
};

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int rounds = qEnvironmentVariableIntValue("NIMBARA_BENCH_ROUNDS") > 0
                           ? qEnvironmentVariableIntValue("NIMBARA_BENCH_ROUNDS")
                           : 20;
    TempPreferences preferences;
    if (!RcloneServer::shared().start()) {
        std::fprintf(stderr, "rclone did not start\n");
        return 1;
    }
    AppContext context(CoreContext::Options{.loadStoredJobGroups = false, .sessionBusNotifications = false});
    selectSharedRclone();
    QCoro::waitFor(context.core().providers().fetchProviders());
    if (context.core().providers().providers().isEmpty()) {
        std::fprintf(stderr, "rclone listed no providers\n");
        return 1;
    }

    std::vector<double> openings;
    double first = 0;
    for (int round = 0; round <= rounds; ++round) {
        QElapsedTimer clock;
        clock.start();
        NewRemoteDialog* dialog = NewRemoteDialog::showDialog(nullptr, context);
        FirstPaint paint;
        dialog->installEventFilter(&paint);
        if (!QTest::qWaitFor([&paint] { return paint.painted; }, 10000)) {
            std::fprintf(stderr, "the picker did not paint\n");
            return 1;
        }
        const double ms = double(clock.nsecsElapsed()) / 1e6;
        if (round > 0)
            openings.push_back(ms);
        else
            first = ms;
        dialog->removeEventFilter(&paint);
        dialog->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    std::printf("New Remote picker, %lld providers: first opening painted in %.1f ms, later ones in %.1f ms "
                "(median of %d)\n",
                static_cast<long long>(context.core().providers().providers().size()), first, median(openings), rounds);
    return 0;
}
