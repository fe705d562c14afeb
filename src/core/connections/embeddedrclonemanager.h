#pragma once

#include "connections/embeddedrcloneoptions.h"
#include "connections/connectioninfo.h"
#include "connections/rcloneending.h"
#include "connections/rclonelaunchflags.h"
#include "connections/rclonestartresponse.h"

#include <QObject>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

#include <qcoro/qcorotask.h>

class ConnectionController;
class QProcess;
class ReplyBudget;
class SettingsController;
struct SettingsState;

// The single owner of the embedded rclone: `rclone rcd` on the loopback address and the first
// free port from the starting port, with basic authentication. It reuses a server at the
// stored embedded address only when it is ours (see checkCurrentRcloneProcess), otherwise
// starts one, falls back to a start without the global flags when that fails, and stops,
// restarts and self-updates it.
//
// The server's address, user and password reach it through its environment (RCLONE_RC_ADDR,
// RCLONE_RC_USER, RCLONE_RC_PASS), never its command line, and so do the global flags, read
// by RcloneLaunchFlags: the command line holds only the application's own arguments. Global
// flags that cannot be passed that way refuse the start, saying why; flags rclone refuses
// make it start without global flags. Every server it starts gets a fresh
// random credential. The listener that takes connections to 127.0.0.1 on the chosen port
// counts as the new server only when its socket is this user's and is held by the started
// process; when another program took the port first, the process is ended, that program is
// sent nothing, and the start moves to another port. When every port tried is taken, or the
// socket tables cannot be read, the start gives up and its message says so. The process runs
// in a session of its own with working directory "/" and the user's umask, and outlives the
// application unless it is killed. Its log file is created for this user only before it
// starts.
class EmbeddedRcloneManager : public QObject {
    Q_OBJECT
public:
    // `connections` holds the stored embedded connection; `settings` receives the locations in
    // use and gives the configuration password (none: neither).
    EmbeddedRcloneManager(ConnectionController* connections, SettingsController* settings,
                          EmbeddedRcloneOptions options = {}, QObject* parent = nullptr);
    // A running server is left running (it outlives the application).
    ~EmbeddedRcloneManager() override;

    int port() const { return m_port; }
    bool logEnabled() const { return m_logEnabled; }
    QString logFilePath() const { return m_logFilePath; }
    QString logLevel() const { return m_logLevel; }
    QString globalFlags() const { return m_globalFlags; }
    QString configPath() const { return m_configPath; }
    QString savedRclonePath() const { return m_savedRclonePath; }
    QString rclonePath() const { return m_rclonePath; }
    QString rcUserName() const { return m_rcUserName; }
    QString rcPassword() const { return m_rcPassword; }
    // The process id of the server this manager started and still holds; 0 without one.
    qint64 processId() const;
    // True when the running server was reused from an earlier run.
    bool reused() const { return m_port != -1 && !m_process; }

    QCoro::Task<RcloneStartResponse> start(QString configPath, QString globalFlags, QString logFilePath,
                                           QString rclonePath, bool logEnabled = false, QString logLevel = {});
    QCoro::Task<RcloneStartResponse> restart(bool logEnabled, QString logFilePath, QString logLevel,
                                             QString globalFlags, QString configPath, QString rclonePath);
    // Ends the process this manager started, at once.
    void stop();
    // Ends the embedded server and waits until it has ended: the process this manager started,
    // or a reused server through core/quit with its credential. No other process is touched.
    // The jobs the server runs (for any window) are stopped through rclone first, and their
    // ends awaited up to the options' jobStopWait with the busy indicator shown: rclone then
    // removes what they had partly written, which an ended process leaves behind. Quitting,
    // the restart and the self-update all end the server here; `why` tells the jobs ending.
    QCoro::Task<void> kill(RcloneEnding why = RcloneEnding::quit);
    // What ends with the server's jobs: started as the ending begins (with the server and
    // why), before the jobs are stopped, and awaited after they were, before the process is
    // ended, so that the end of each job is learnt while rclone can still tell it.
    using JobsEnding = std::function<QCoro::Task<void>(ConnectionInfoPtr server, RcloneEnding why)>;
    void setJobsEnding(JobsEnding ending) { m_jobsEnding = std::move(ending); }
    // 0 on success; -1 no executable; -2 the elevated run could not start; -3 no server afterwards.
    // Without an executable or a way to elevate, nothing is stopped.
    QCoro::Task<int> selfUpdate(QString savedRclonePath);
    // Whether the stored embedded connection is a server of ours: its listening socket belongs
    // to this user, it refuses a made-up credential and answers the stored one (status 200).
    // Nothing is sent to a port where nothing listens or another user's program does.
    QCoro::Task<bool> checkCurrentRcloneProcess();

    QString getRcloneExecutablePath(const QString& savedPath) const;
    int getAvailablePort() const;
    void removeLogFile();
    static bool _isPortInUse(int port);

    // The embedded connection of the running server ("Embedded Rclone" on the loopback
    // address and `port`, with this manager's credential), and its registration with the
    // connection controller (stored, and selected unless a user connection is selected).
    ConnectionInfoPtr internalConnectionInfo() const;
    QCoro::Task<void> registerInternalConnection();
    // Registers the embedded connection again when the running server is no longer at the
    // stored address (a start had to take another port); nothing otherwise.
    QCoro::Task<void> reRegisterWhenMoved();

    // The settings' restart action: restarts with the edited settings between the loading
    // dialog and a closing message. In a secondary window the main window restarts it (see
    // setRestartThroughMainWindow).
    QCoro::Task<RcloneStartResponse> handleProceedRestart(SettingsState state);
    // The restart a secondary window asks the main window for: the settings are read again
    // from the store first (the other window saved its edits there).
    QCoro::Task<RcloneStartResponse> restartWithStoredSettings();
    // How a secondary window restarts the embedded rclone: the main window, which started it
    // and watches it, restarts it and every window follows. Unset in the main window.
    void setRestartThroughMainWindow(std::function<QCoro::Task<RcloneStartResponse>()> restart)
    {
        m_restartThroughMainWindow = std::move(restart);
    }

    QCoro::Task<RcloneStartResponse> _start();
    QCoro::Task<RcloneStartResponse> executeEmbeddedRclone(bool logEnabled, QString logFilePath, QString logLevel,
                                                           QString globalFlags, QString configPath,
                                                           QString savedRclonePath);

Q_SIGNALS:
    // The server this manager started ended without being asked to (it crashed or was
    // killed); `reason` says how. Ends through stop() and kill() are not told.
    void exitedUnexpectedly(const QString& reason);

private:
    // How one try to start the server went: it listens on its port; it ended during its
    // start; it could not be started or did not listen in time; another program listens on
    // its port (it has been ended); it cannot be told whether the listener on its port is the
    // started process (it has been ended); the start gave up, as other programs took every
    // port tried or the listener could not be told.
    enum class StartAttempt { listening, ended, failed, taken, unverifiable, gaveUp };
    struct StartTry {
        StartAttempt attempt = StartAttempt::failed;
        // For unverifiable: what could not be read; for gaveUp: why, for the user.
        QString problem;
    };
    // Starts the server on `port`, or on the next free port while other programs take them.
    QCoro::Task<StartTry> _tryStartProcess(QString executable, QStringList arguments, int port,
                                           QProcessEnvironment environment);
    QCoro::Task<StartTry> _startOnPort(QString executable, QStringList arguments, int port,
                                       QProcessEnvironment environment);
    // Whose is the listener that takes connections to 127.0.0.1:`port`, from one read of the
    // socket tables: process `pid`'s (or a process it started) when it is this user's and held
    // by one of them; another program's; or unknown, with what could not be read.
    enum class ListenerHolder { child, other, unknown };
    ListenerHolder holderOfListener(int port, qint64 pid, QString& unreadable) const;
    // The first port from `first` that this process could bind; -1 when none.
    static int freePortFrom(int first);
    QCoro::Task<void> endProcess(std::shared_ptr<QProcess> process);
    // Stops every job of the running server and waits for their ends, bounded.
    QCoro::Task<void> stopRunningJobs();
    // The busy indicator, shown while any of its users needs it.
    void showBusy();
    void hideBusy();
    QCoro::Task<void> quitReusedServer();
    // Whether the server at `address` answers a made-up credential with 401, within a few
    // seconds; its reply takes its bytes from `budget`.
    static QCoro::Task<bool> refusesStrangers(QString address, std::shared_ptr<ReplyBudget> budget);
    static void prepareLogFile(const QString& path);
    // Which flags `executable` takes with a value, from its `help flags`, kept in the
    // preference store for the executable's path, size and time so that its later starts do
    // not run it again; nothing (and nothing kept) when they cannot be read or are no
    // plausible list of rclone's flags.
    QCoro::Task<RcloneFlagKinds> flagKinds(QString executable);
    // Why the global flags refuse the start, for the user.
    QString refusalMessage(const RcloneLaunchFlags::Refusal& refusal) const;
    // The stored credential (to recognise a running server of ours), or a fresh one.
    void ensureCredential();
    void makeFreshCredential();
    // Tells of an end of `process` that nobody asked for, while it is the server in use.
    void watchExit(const std::shared_ptr<QProcess>& process);
    // The next end of the server in use is asked for: it is not told.
    void unwatchExit();
    // Takes the embedded connection's server as the one in use when it is not a process of
    // this manager's (another window started it).
    void followInternalConnection();
    QString message(const QString& fixedEnglish, const QString& localized) const;
    void logUsageEvent(const QString& event) const;

    ConnectionController* m_connections;
    SettingsController* m_settings;
    EmbeddedRcloneOptions m_options;

    int m_port = -1;
    std::shared_ptr<QProcess> m_process;
    // The address and credential of a reused server, for core/quit.
    ConnectionInfoPtr m_reusedConnection;
    bool m_logEnabled = false;
    QString m_logFilePath;
    QString m_logLevel;
    QString m_globalFlags;
    QString m_configPath;
    QString m_savedRclonePath;
    QString m_rclonePath;
    QString m_rcUserName;
    QString m_rcPassword;
    // How many users of the busy indicator need it now.
    int m_busyUsers = 0;
    std::function<QCoro::Task<RcloneStartResponse>()> m_restartThroughMainWindow;
    JobsEnding m_jobsEnding;
};

