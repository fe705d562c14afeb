// Times a start of the embedded rclone with the default global flags ("--s3-directory-markers",
// which Debian's rclone rejects, so the start includes the retry without it): from the call
// until the server answers the version probe with its credential. Several runs, each ended
// before the next; the preference store and the encrypted store are temporary.
#include "temppreferences.h"

#include "rclone/api.h"
#include "connections/connectioncontroller.h"
#include "connections/embeddedrclonemanager.h"
#include "settings/securesharedpreferences.h"
#include "util/global.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>

namespace {

struct Timing {
    qint64 startMs = -1;
    qint64 answeringMs = -1;
    QString message;
};

QCoro::Task<Timing> timeOneStart(int port, SecureSharedPreferences* secure)
{
    ConnectionServices services;
    services.logUsageEvent = [](QString, UsageParameters) {};
    ConnectionController controller(*secure, 0, services);
    EmbeddedRcloneOptions options;
    options.startingPort = port;
    options.logUsageEvent = [](QString) {};
    EmbeddedRcloneManager manager(&controller, nullptr, options);

    Timing timing;
    QElapsedTimer clock;
    clock.start();
    auto starting = manager.start(QString(), QStringLiteral("--s3-directory-markers"), QString(), QString());
    const RcloneStartResponse response = co_await std::move(starting);
    timing.startMs = clock.elapsed();
    timing.message = response.message;
    if (response.success) {
        for (;;) {
            const ConnectionInfoPtr embedded = manager.internalConnectionInfo();
            auto probe = API::getVersion(embedded);
            const GetVersionResult result = co_await std::move(probe);
            if (result.succeeded() || clock.elapsed() > 10000)
                break;
        }
        timing.answeringMs = clock.elapsed();
    }
    auto ending = manager.kill();
    co_await std::move(ending);
    co_return timing;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    TempPreferences prefs;
    SecureSharedPreferences secure;
    QTextStream out(stdout);
    const int port = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 25582;
    constexpr int runs = 5;
    QList<qint64> answering;
    for (int run = 0; run < runs; ++run) {
        const Timing timing = QCoro::waitFor(timeOneStart(port, &secure));
        out << "run " << run + 1 << ": start returned after " << timing.startMs << " ms, server answering after "
            << timing.answeringMs << " ms (" << timing.message << ")\n";
        out.flush();
        if (timing.answeringMs < 0)
            return 1;
        answering.append(timing.answeringMs);
    }
    std::sort(answering.begin(), answering.end());
    out << "embedded start with the default flags: median " << answering.at(runs / 2) << " ms, best "
        << answering.first() << " ms, worst " << answering.last() << " ms (target under 2000 ms)\n";
    return 0;
}
