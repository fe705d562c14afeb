#pragma once

#include "connections/embeddedrcloneoptions.h"
#include "connections/rclonelaunchflags.h"
#include "connections/rclonestartresponse.h"
#include "platform/socketholders.h"

#include <QObject>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

#include <qcoro/qcorotask.h>

class QProcess;

// Starts the embedded rclone's process: `rclone rcd` on the loopback address and the first
// free port from the starting port, with the global flags read by the kinds rclone's own list
// gives them (rcloneflaglist), and a fall-back start without them when rclone refuses them.
//
// The server's address, user and password reach it through its environment (RCLONE_RC_ADDR,
// RCLONE_RC_USER, RCLONE_RC_PASS), never its command line, and so do the global flags: the
// command line holds only the application's own arguments. Global flags that cannot be
// passed that way refuse the start, saying why. The listener that takes connections to
// 127.0.0.1 on the chosen port counts as the new server only when its socket is this user's
// and is held by the started process; when another program took the port first, the process
// is ended, that program is sent nothing, and the start moves to another port. When every
// port tried is taken, or the kernel cannot say who listens, the start gives up and its
// message says so. The process runs in a session of its own with working directory "/" and
// the user's umask. Its log file is created for this user only before it starts.
//
// What runs afterwards (the server in use, its credential, its end) is the manager's.
class EmbeddedRcloneLauncher : public QObject {
    Q_OBJECT
public:
    // `whyNotStart` tells why no process may be started now (the app is quitting, another
    // process runs the embedded rclone); empty when one may.
    EmbeddedRcloneLauncher(const EmbeddedRcloneOptions& options, std::function<QString()> whyNotStart,
                           QObject* parent = nullptr);

    struct Settings {
        QString executable;  // empty: none was found
        QString savedRclonePath;
        bool logEnabled = false;
        QString logFilePath;
        QString logLevel;
        QString globalFlags;
        QString configPath;
        QString configPassword;
        QString user;
        QString password;
    };
    // How a launch went: what to tell, and the process that listens on `port` (none when the
    // start failed).
    struct Launched {
        Launched(RcloneStartResponse response = {}, std::shared_ptr<QProcess> process = {}, int port = -1)
            : response(std::move(response)), process(std::move(process)), port(port)
        {
        }
        RcloneStartResponse response;
        std::shared_ptr<QProcess> process;
        int port = -1;
    };
    QCoro::Task<Launched> launch(Settings settings);

    // The rclone to run: the saved path, else one beside the application, else one on PATH;
    // empty when there is none.
    QString executablePath(const QString& savedPath) const;
    // The first port from the starting port that this process could bind; -1 when none.
    int availablePort() const;
    static bool isPortInUse(int port);
    // Ends `process`: SIGTERM, then SIGKILL when it does not end in time.
    static QCoro::Task<void> endProcess(std::shared_ptr<QProcess> process);

private:
    // How one try to start the server went: it listens on its port; it ended during its
    // start; it could not be started or did not listen in time; another program listens on
    // its port (it has been ended); it cannot be told whether the listener on its port is the
    // started process (it has been ended); the start gave up, as other programs took every
    // port tried or the listener could not be told.
    enum class StartAttempt { listening, ended, failed, taken, unverifiable, gaveUp };
    struct StartTry {
        StartTry(StartAttempt attempt = StartAttempt::failed, QString problem = {},
                 std::shared_ptr<QProcess> process = {}, int port = -1)
            : attempt(attempt), problem(std::move(problem)), process(std::move(process)), port(port)
        {
        }
        StartAttempt attempt = StartAttempt::failed;
        // For unverifiable: what could not be read; for gaveUp: why, for the user.
        QString problem;
        // For listening: the process and its port.
        std::shared_ptr<QProcess> process;
        int port = -1;
    };
    // Starts the server on `port`, or on the next free port while other programs take them.
    QCoro::Task<StartTry> tryStartProcess(QString executable, QStringList arguments, int port,
                                          QProcessEnvironment environment);
    QCoro::Task<StartTry> startOnPort(QString executable, QStringList arguments, int port,
                                      QProcessEnvironment environment);
    // Whose is the listener that takes connections to 127.0.0.1:`port`, from one question to the
    // kernel about that port (socketholders::holderOfLoopbackListener), asked off this thread;
    // `unreadable` says what could not be learned.
    struct ListenerHolder {
        socketholders::Holder holder = socketholders::Holder::unknown;
        QString unreadable;
    };
    QCoro::Task<ListenerHolder> holderOfListener(int port, qint64 pid) const;
    // The first port from `first` that this process could bind; -1 when none.
    static int freePortFrom(int first);
    static void prepareLogFile(const QString& path);
    // The global flags as rclone reads them, by the kinds of `executable`'s flags
    // (rcloneflaglist::read, afresh when `again`); `rejected`: the flags rclone would refuse,
    // but for --s3-directory-markers, which older rclones lack; `keptKinds`: the kinds came
    // from the kept list.
    struct GlobalFlags {
        RcloneLaunchFlags flags;
        QStringList rejected;
        bool keptKinds = false;
    };
    static QCoro::Task<GlobalFlags> readGlobalFlags(QString executable, QString globalFlags, bool again);
    // Why the global flags refuse the start, for the user.
    QString refusalMessage(const RcloneLaunchFlags::Refusal& refusal) const;

    const EmbeddedRcloneOptions& m_options;
    std::function<QString()> m_whyNotStart;
};
