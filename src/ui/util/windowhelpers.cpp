#include "windowhelpers.h"

#include "controller/commclient.h"
#include "controller/commserver.h"
#include "util/applog.h"
#include "util/global.h"
#include "util/standalonewindow.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QPointer>
#include <QProcess>

namespace windowhelpers {

namespace {
int s_nextWindowNumber = 1;
QString s_program;
} // namespace

bool createClientWindow()
{
    const int number = s_nextWindowNumber++;
    return _launchStandaloneWindow(number, Global::commServer()->port(), Global::commClientAuthKey);
}

bool _launchStandaloneWindow(int number, int port, const QString& key)
{
    QProcess process;
    const QString program = s_program.isEmpty() ? QCoreApplication::applicationFilePath() : s_program;
    standalonewindow::prepareProcess(process, program, number, port, key);
    if (!process.startDetached()) {
        appLogError(QStringLiteral("Error launching window (") + standalonewindow::kArgument + QStringLiteral("): ") +
                    process.errorString());
        return false;
    }
    return true;
}

QCoro::Task<> activateCurrentApp()
{
    QPointer<CommClient> client = new CommClient(QHostAddress(QHostAddress::LocalHost), Global::serverPort, 0,
                                                 CommClient::kDefaultMaxRetries);
    Global::setCommClient(client);
    const bool connected = co_await client->connect();
    if (connected && client)
        client->sendMessage(QStringLiteral("activate_app"));
}

int nextWindowNumber()
{
    return s_nextWindowNumber;
}

void setStandaloneWindowProgram(const QString& program)
{
    s_program = program;
}

void resetForTests()
{
    s_nextWindowNumber = 1;
    s_program.clear();
}

} // namespace windowhelpers
