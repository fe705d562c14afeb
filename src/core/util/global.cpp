#include "global.h"

#include "applog.h"
#include "controller/commclient.h"
#include "controller/commserver.h"

#include <QCoreApplication>
#include <QDir>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QUuid>

#include <cstdio>
#include <cstdlib>

int Global::windowId = 0;
int Global::serverPort = 13542;
QString Global::commClientAuthKey = Global::randomKey();
Brightness Global::brightness = Brightness::Light;
QString Global::appVersion = QStringLiteral("0.0.0");
SecureSharedPreferences* Global::securePreferences = nullptr;
bool Global::appLockEnabled = false;
bool Global::appLocked = false;
std::function<QCoro::Task<bool>()> Global::unlockPrompt;
QString Global::s_sessionId;
QString Global::s_tempFolder;
CommServer* Global::s_commServer = nullptr;
CommClient* Global::s_commClient = nullptr;

AppLogger* Global::logger()
{
    // Never destroyed: the log may be written to until the very end of the process.
    static AppLogger* logger = new AppLogger();
    return logger;
}

// Server and client are never destroyed: they serve until the process ends.
CommServer* Global::commServer()
{
    if (!s_commServer)
        s_commServer = new CommServer(serverPort);
    return s_commServer;
}

CommClient* Global::commClient()
{
    if (!s_commClient)
        s_commClient = new CommClient(QHostAddress(QHostAddress::LocalHost), serverPort, 0,
                                      CommClient::kDefaultMaxRetries);
    return s_commClient;
}

void Global::setCommClient(CommClient* client)
{
    if (client == s_commClient)
        return;
    delete s_commClient;
    s_commClient = client;
}

QString Global::sessionId()
{
    if (s_sessionId.isEmpty())
        s_sessionId = QUuid::createUuid().toString(QUuid::WithoutBraces).left(8);
    return s_sessionId;
}

QString Global::tempFolder()
{
    if (s_tempFolder.isEmpty()) {
        // QTemporaryDir creates the folder atomically under a random name.
        QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/nimbara-XXXXXX"));
        dir.setAutoRemove(false);
        if (!dir.isValid()) {
            appLogError(QStringLiteral("Failed to create the temporary folder: ") + dir.errorString());
            return QDir::tempPath();
        }
        s_tempFolder = dir.path();
    }
    return s_tempFolder;
}

bool Global::tempFolderCreated()
{
    return !s_tempFolder.isEmpty();
}

void Global::removeTempFolder()
{
    if (s_tempFolder.isEmpty())
        return;
    QDir dir(s_tempFolder);
    if (dir.exists())
        dir.removeRecursively();
    s_tempFolder.clear();
}

QString Global::selectedConnectionKey()
{
    return windowId < 1 ? QStringLiteral("selectedConnection") : QStringLiteral("selectedConnection_0");
}

QString Global::panelTabsKey(int panel)
{
    const QString key = QStringLiteral("tabs_") + QString::number(panel);
    return windowId < 1 ? key : key + QStringLiteral("_0");
}

QString Global::randomKey(int length)
{
    static const QString alphabet =
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789");
    QString key;
    key.reserve(length);
    auto* rng = QRandomGenerator::system();
    for (int i = 0; i < length; ++i)
        key.append(alphabet.at(int(rng->bounded(quint32(alphabet.size())))));
    return key;
}

void Global::resetForTests()
{
    windowId = 0;
    serverPort = 13542;
    commClientAuthKey = randomKey();
    brightness = Brightness::Light;
    appVersion = QStringLiteral("0.0.0");
    securePreferences = nullptr;
    appLockEnabled = false;
    appLocked = false;
    unlockPrompt = nullptr;
    s_sessionId.clear();
    delete std::exchange(s_commServer, nullptr);
    delete std::exchange(s_commClient, nullptr);
    removeTempFolder();
    logger()->clear();
}

void exitApp(int code)
{
    Global::removeTempFolder();
    std::fflush(stdout);
    std::fflush(stderr);
    std::exit(code);
}

QStringList extractJsonStrings(const QString& text)
{
    QStringList result;
    int depth = 0;
    qsizetype start = 0;
    bool inString = false;
    bool escaped = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == u'\\')
                escaped = true;
            else if (c == u'"')
                inString = false;
            continue;
        }
        if (c == u'"' && depth > 0) {
            inString = true;
        } else if (c == u'{') {
            if (depth == 0)
                start = i;
            ++depth;
        } else if (c == u'}' && depth > 0) {
            // A stray "}" outside any object is text around the objects, not a closing brace.
            if (depth == 1)
                result.append(text.mid(start, i - start + 1));
            --depth;
        }
    }
    return result;
}
