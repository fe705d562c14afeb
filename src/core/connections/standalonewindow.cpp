/*
 * Holds both ends of starting a secondary window. The starting process uses prepareProcess to
 * write the command line and two environment variables; the started one takes the variables out of
 * its environment and hands them to parse with its arguments. Each take function removes what it
 * reads, so a second call returns an empty text.
 */
#include "connections/standalonewindow.h"

#include <QCoreApplication>
#include <QProcess>

namespace standalonewindow {

QStringList arguments(int windowId, int port)
{
    return {kArgument, QString::number(windowId), QString::number(port)};
}

void prepareProcess(QProcess& process, const QString& program, int windowId, int port, const QString& key)
{
    // The child's environment is replaced as a whole, so it starts as a copy of this process's
    // own.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(kKeyVariable, key);
    environment.insert(kServerProcessVariable, QString::number(QCoreApplication::applicationPid()));
    process.setProgram(program);
    process.setArguments(arguments(windowId, port));
    process.setProcessEnvironment(environment);
}

std::optional<Arguments> parse(const QStringList& arguments, const QString& environmentKey,
                               const QString& environmentProcess)
{
    if (arguments.size() < 3 || arguments.at(0) != kArgument)
        return std::nullopt;
    Arguments parsed;
    bool ok = false;
    // A failed conversion yields 0, the main window's number, so `ok` has to decide and not the
    // value.
    parsed.windowId = arguments.at(1).toInt(&ok, 10);
    if (!ok)
        return std::nullopt;
    parsed.port = arguments.at(2).toInt(&ok, 10);
    if (!ok || parsed.port < 1 || parsed.port > 65535)
        return std::nullopt;
    parsed.key = environmentKey;
    if (parsed.key.isEmpty())
        return std::nullopt;
    parsed.serverProcess = environmentProcess.toLongLong(&ok, 10);
    if (!ok || parsed.serverProcess < 1)
        return std::nullopt;
    return parsed;
}

namespace {

QString takeVariable(const QString& variable)
{
    // The named byte array keeps the pointer valid for both calls below.
    const QByteArray name = variable.toLatin1();
    const QString value = qEnvironmentVariable(name.constData());
    qunsetenv(name.constData());
    return value;
}

} // namespace

QString takeKeyFromEnvironment()
{
    return takeVariable(kKeyVariable);
}

QString takeServerProcessFromEnvironment()
{
    return takeVariable(kServerProcessVariable);
}

} // namespace standalonewindow
