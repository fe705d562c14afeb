#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <optional>

class QProcess;

// The command line and environment of a secondary window. The main window starts it with
// "--client-window-standalone", the window number and the port of its inter-window server;
// the per-run key travels in the environment, never on the command line, so other users'
// process listings do not show it, and beside it the main window's process id, so that the
// window talks only to that process's server. Further arguments (a key among them) are ignored.
namespace standalonewindow {

inline const QString kArgument = QStringLiteral("--client-window-standalone");
// The environment variable that carries the key to a secondary window.
inline const QString kKeyVariable = QStringLiteral("NIMBARA_WINDOW_KEY");
// The environment variable that carries the main window's process id to a secondary window.
inline const QString kServerProcessVariable = QStringLiteral("NIMBARA_MAIN_WINDOW_PROCESS");

struct Arguments {
    int windowId = 0;
    int port = 0;
    QString key;
    // The process of the main window whose server the window may talk to.
    qint64 serverProcess = 0;
};

// "--client-window-standalone", the window number and the port.
QStringList arguments(int windowId, int port);

// Sets up `process` to start `program` as secondary window `windowId` of the server on
// `port`, with `key` and this process's id in its environment.
void prepareProcess(QProcess& process, const QString& program, int windowId, int port, const QString& key);

// Parses a secondary window's arguments (without the program name; the first is
// kArgument): the window number and the port must be decimal integers (the port 1 to
// 65535), the key is `environmentKey`, which must not be empty, and the main window's
// process `environmentProcess`, a decimal process id; arguments after the port play no
// part. None when the command line is malformed or the key or the process is missing; the
// process then ends with exit code 1.
std::optional<Arguments> parse(const QStringList& arguments, const QString& environmentKey,
                               const QString& environmentProcess);

// The key this process was given in its environment (empty when none), removed from the
// environment so that the processes it starts do not inherit it.
QString takeKeyFromEnvironment();
// The main window's process id this process was given (empty when none), removed from the
// environment like the key.
QString takeServerProcessFromEnvironment();

} // namespace standalonewindow
