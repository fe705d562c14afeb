#pragma once

#include "connections/embeddedrclonelauncher.h"
#include "connections/embeddedrcloneoptions.h"
#include "connections/connectioninfo.h"
#include "connections/rcloneending.h"
#include "connections/rclonestartresponse.h"
#include "util/asyncmutex.h"

#include <QDateTime>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

class ConnectionController;
class QProcess;
class ReplyBudget;
class SettingsController;
struct SettingsState;

// The single owner of the embedded rclone: `rclone rcd` on the loopback address and the first
// free port from the starting port, with basic authentication. It reuses a server at the
// stored embedded address only when it is ours (see checkCurrentRcloneProcess), otherwise
// starts one (an rclone of an earlier run that holds that address and no longer answers is
// ended first), falls back to a start without the global flags when that fails, and stops,
// restarts and self-updates it.
//
// The main window process's manager owns the server; it runs one operation on it at a time
// (start, restart, self-update, the end): a request made while one runs waits for it, and a
// restart asked with the same settings as the one under way gets that restart's result. Once
// the end with the application has begun (endWithApp), nothing starts a server again, a start
// under way is ended, and so is whatever process the manager holds. A secondary window's manager follows
// the main window's (setMainWindowLink): it never starts or ends a process, asks the main
// window for restarts, and takes the server the main window stored. So does the manager of a
// main window beside the one that holds the configuration's lock: only the holder runs the
// embedded rclone.
//
// Every server it starts gets a fresh random credential; the launcher (EmbeddedRcloneLauncher)
// starts its process, with the address, the credential and the global flags in its
// environment, never on its command line. The process outlives the application unless it is
// killed.
class EmbeddedRcloneManager : public QObject {
    Q_OBJECT
public:
    // `connections` holds the stored embedded connection; `settings` receives the locations in
    // use and gives the configuration password (none: neither).
    EmbeddedRcloneManager(ConnectionController* connections, SettingsController* settings,
                          EmbeddedRcloneOptions options = {}, QObject* parent = nullptr);
    // A running server is left running (it outlives the application) when it is the stored
    // embedded connection and its end has not begun; otherwise it is ended.
    ~EmbeddedRcloneManager() override;

    // How a secondary window's manager reaches the main window's: the restart it asks for,
    // and the server as it stands once the operation under way there has ended (see
    // settledServer). A manager with a link follows the main window.
    struct MainWindowLink {
        std::function<QCoro::Task<RcloneStartResponse>()> restart;
        std::function<QCoro::Task<RcloneStartResponse>()> settledServer;
    };
    void setMainWindowLink(MainWindowLink link) { m_mainWindow = std::move(link); }
    bool followsMainWindow() const { return bool(m_mainWindow.settledServer); }
    // Whether the end with the application has begun: no server is started from then on.
    bool ending() const { return m_ending; }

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
    // When this manager started the server it holds; invalid for a reused one (or none).
    QDateTime startedAt() const { return m_process ? m_startedAt : QDateTime(); }

    // In a secondary window: waits for the main window's server as it stands (settledServer)
    // and takes the stored embedded connection; nothing is started.
    QCoro::Task<RcloneStartResponse> start(QString configPath, QString globalFlags, QString logFilePath,
                                           QString rclonePath, bool logEnabled = false, QString logLevel = {});
    // In a secondary window the main window restarts the server.
    QCoro::Task<RcloneStartResponse> restart(bool logEnabled, QString logFilePath, QString logLevel,
                                             QString globalFlags, QString configPath, QString rclonePath);
    // Ends the process this manager started, at once.
    void stop();
    // Ends the embedded server once the operation under way (if any) has ended, and waits
    // until it has ended: the process this manager holds, or a reused server through
    // core/quit with its credential. No other process is touched. The jobs the server runs
    // (for any window) are stopped through rclone first, and their ends awaited up to the
    // options' jobStopWait, with the busy indicator saying what is awaited once it takes a
    // while: rclone then removes what they had partly written, which an ended process leaves
    // behind. Its exit from the moment the end begins is not told (exitedUnexpectedly). The
    // restart and the self-update end the server the same way; `why` tells the jobs ending.
    // A manager that follows another process's (a secondary window, a main window beside the
    // holder of the configuration's lock) ends nothing; at the quit, the jobs of its own
    // process on the server stop (setOwnJobsStop).
    QCoro::Task<void> kill(RcloneEnding why = RcloneEnding::quit);
    // The end with the application (quitting, Exit, the end of the session): as kill(), and
    // from the moment it is called nothing starts a server again: an operation under way
    // that would start one does not, and later starts and restarts are refused.
    QCoro::Task<void> endWithApp();
    // What ends with the server's jobs: started as the ending begins (with the server and
    // why), before the jobs are stopped, and awaited after they were, before the process is
    // ended, so that the end of each job is learnt while rclone can still tell it.
    using JobsEnding = std::function<QCoro::Task<void>(ConnectionInfoPtr server, RcloneEnding why)>;
    void setJobsEnding(JobsEnding ending) { m_jobsEnding = std::move(ending); }
    // What stops this process's own jobs on the server it follows when the app quits (the
    // server stays: its owner runs it on).
    using OwnJobsStop = std::function<QCoro::Task<void>(ConnectionInfoPtr server)>;
    void setOwnJobsStop(OwnJobsStop stop) { m_ownJobsStop = std::move(stop); }
    // 0 on success; -1 no executable; -2 the elevated run could not start (always in a
    // secondary window); -3 no server afterwards. Without an executable or a way to elevate,
    // nothing is stopped.
    QCoro::Task<int> selfUpdate(QString savedRclonePath);
    // The server as it stands once the operation under way (if any) has ended: success when
    // one runs, otherwise why none does. What a secondary window waits for before it takes
    // the stored embedded connection.
    QCoro::Task<RcloneStartResponse> settledServer();
    // Whether the stored embedded connection is a server of ours: its listening socket belongs
    // to this user, it refuses a made-up credential and answers the stored one (status 200).
    // Nothing is sent to a port where nothing listens or another user's program does. Taken
    // as the manager's turn, so that it never meets a start or restart half done; false in a
    // secondary window, which holds no server (its start follows the main window's).
    QCoro::Task<bool> checkCurrentRcloneProcess();

    // The rclone the embedded server runs (EmbeddedRcloneLauncher::executablePath).
    QString getRcloneExecutablePath(const QString& savedPath) const;
    void removeLogFile();

    // The embedded connection of the running server ("Embedded Rclone" on the loopback
    // address and `port`, with this manager's credential), and its registration with the
    // connection controller (stored, and selected unless a user connection is selected).
    // Only the main window registers: a secondary window's manager stores nothing.
    ConnectionInfoPtr internalConnectionInfo() const;
    QCoro::Task<void> registerInternalConnection();
    // Registers the embedded connection again when the running server is no longer at the
    // stored address (a start had to take another port); nothing otherwise.
    QCoro::Task<void> reRegisterWhenMoved();

    // The settings' restart action: restarts with the edited settings between the loading
    // dialog and a closing message. In a secondary window the main window restarts it.
    QCoro::Task<RcloneStartResponse> handleProceedRestart(SettingsState state);
    // The restart a secondary window asks the main window for: the settings are read again
    // from the store first (the other window saved its edits there).
    QCoro::Task<RcloneStartResponse> restartWithStoredSettings();

    QCoro::Task<RcloneStartResponse> _start();

Q_SIGNALS:
    // The server this manager started ended without being asked to (it crashed or was
    // killed); `reason` says how. Ends through stop() and kill() are not told.
    void exitedUnexpectedly(const QString& reason);

private:
    // What a restart starts the server with; restarts asked at once with equal settings are one.
    struct Launch {
        bool logEnabled = false;
        QString logFilePath;
        QString logLevel;
        QString globalFlags;
        QString configPath;
        QString rclonePath;
        bool operator==(const Launch&) const = default;
    };
    struct SharedRestart;

    // The operations themselves, run while the operation lock is held.
    QCoro::Task<RcloneStartResponse> startHeld(QString configPath, QString globalFlags, QString logFilePath,
                                               QString rclonePath, bool logEnabled, QString logLevel);
    QCoro::Task<RcloneStartResponse> restartHeld(Launch launch);
    // checkCurrentRcloneProcess within the turn already held.
    QCoro::Task<bool> checkCurrentRcloneProcessHeld();
    QCoro::Task<int> selfUpdateHeld(QString path);
    // Ends the server in use (its jobs first, which end for `why`) and forgets it; its exit
    // is not told.
    QCoro::Task<void> endServer(RcloneEnding why);
    // A secondary window's start: the main window's server as it stands, then the stored record.
    QCoro::Task<RcloneStartResponse> followMainWindow();
    // The answer to a start or restart asked once the end has begun.
    RcloneStartResponse notStartedWhileEnding() const;

    // Stops every job of the running server and waits for their ends, bounded; `waiting` is
    // called once there are ends to wait for.
    QCoro::Task<void> stopRunningJobs(std::function<void()> waiting);
    // The busy indicator, shown while any of its users needs it, with the text of the latest
    // (none: a bare indicator); replaceBusyText changes the latest user's text.
    void showBusy(const QString& text = {});
    void replaceBusyText(const QString& text);
    void hideBusy();
    QCoro::Task<void> quitReusedServer();
    // Whether the server at `address` answers a made-up credential with 401, within a few
    // seconds; none when it does not answer. Its reply takes its bytes from `budget`.
    static QCoro::Task<std::optional<bool>> refusesStrangers(QString address, std::shared_ptr<ReplyBudget> budget);
    // The server on `port` does not answer: the processes holding its listening `sockets`
    // that carry the stored credential (`user`, `password`) in their environment, rclones
    // this app started in an earlier run, are ended, bounded; any other is left alone.
    QCoro::Task<void> endSilentServer(int port, QSet<quint64> sockets, QString user, QString password);
    // The server whose start an earlier run recorded as pending (ConnectionController::
    // pendingServer) and never saw to its record (it ended between the launch and the record):
    // the processes carrying its credential are ended, bounded, and the pending record goes.
    QCoro::Task<void> endPendingServer();
    // The processes of a server this app started with the credential (`user`, `password`):
    // those of `candidates` (none: of every process) that carry it in their environment.
    static QList<qint64> serverProcesses(const QString& user, const QString& password,
                                         const std::optional<QList<qint64>>& candidates);
    // Ends `processes`: SIGTERM, then SIGKILL for those that have not ended in time (a stopped
    // one is continued to take them); true once all have ended.
    QCoro::Task<bool> endProcesses(QList<qint64> processes);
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
    // Why the launcher may not start a server now; empty when it may.
    QString whyNoStart() const;
    void logUsageEvent(const QString& event) const;

    ConnectionController* m_connections;
    SettingsController* m_settings;
    EmbeddedRcloneOptions m_options;
    EmbeddedRcloneLauncher m_launcher;

    int m_port = -1;
    std::shared_ptr<QProcess> m_process;
    QDateTime m_startedAt;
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
    // The texts of the users of the busy indicator that need it now, the latest last.
    QStringList m_busyTexts;
    // One operation on the server at a time.
    AsyncMutex m_operation;
    bool m_ending = false;
    // The restart under way (or waiting for its turn), which a restart with equal settings joins.
    std::shared_ptr<SharedRestart> m_restartUnderWay;
    // Why no server runs, for a window that asks (settledServer).
    QString m_downReason;
    MainWindowLink m_mainWindow;
    JobsEnding m_jobsEnding;
    OwnJobsStop m_ownJobsStop;
};

