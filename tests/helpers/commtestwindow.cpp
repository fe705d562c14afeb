// A stand-in secondary window for the inter-window channel tests. It does what a secondary
// window process does on the channel and nothing else: it reads the secondary-window command
// line (a malformed one ends it with exit code 1), connects to the main window's server and
// authenticates with its key, answers "has_jobs_running" with "no", prints "show_window" on
// stdout when asked to show itself, and exits with code 0 on "terminate" and 1 on
// "auth_failed". Unlike a real window it ends (code 0) once it has given up reconnecting, so
// that a failed test leaves no process behind for long. The application log goes to stderr
// so that a failing test shows it.
#include "controller/commclient.h"
#include "util/applog.h"
#include "util/global.h"
#include "util/standalonewindow.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QObject::connect(Global::logger(), &AppLogger::entryAdded, [](const LogEntry& entry) {
        std::fprintf(stderr, "%s %s\n", qPrintable(logLevelName(entry.level)), qPrintable(entry.message));
    });

    const QString environmentKey = standalonewindow::takeKeyFromEnvironment();
    const auto arguments = standalonewindow::parse(app.arguments().mid(1), environmentKey);
    if (!arguments) {
        std::fprintf(stderr, "malformed secondary-window command line\n");
        exitApp(1);
    }
    Global::windowId = arguments->windowId;
    Global::serverPort = arguments->port;
    Global::commClientAuthKey = arguments->key;

    CommClient* client = Global::commClient();
    client->setJobsRunningQuery([] { return false; });
    client->setShowWindowHandler([] {
        std::printf("show_window\n");
        std::fflush(stdout);
    });
    client->setRetryAlertHandler([](const QString&, const QString&, const QString&) { exitApp(0); });
    client->connect(arguments->key);
    return app.exec();
}
