#pragma once

#include "rclone/apicalllog.h"
#include "rclone/httpclient.h"
#include "connections/connectioninfo.h"
#include "rclone/diskusage.h"
#include "rclone/endedjobs.h"
#include "rclone/getversionresult.h"
#include "jobs/jobgrouptype.h"
#include "rclone/jobstatus.h"
#include "mounts/mountpoint.h"
#include "rclone/rclonecommand.h"
#include "rclone/remoteabout.h"
#include "rclone/remotefsinfo.h"
#include "rclone/replybudget.h"
#include "rclone/serverreach.h"
#include "rclone/statsitem.h"
#include "rclone/syncoptions.h"
#include "rclone/transferreditem.h"
#include "rclone/viewhandle.h"
#include "util/orderedjson.h"

#include <QJsonObject>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

#include <qcoro/qcorotask.h>

class APICallLogNotifier;

// operations/about did not answer within the limit; the one failure that reaches a caller.
class ApiTimeoutError : public std::runtime_error {
public:
    explicit ApiTimeoutError(const QString& message) : std::runtime_error(message.toStdString()) {}
    QString message() const { return QString::fromStdString(what()); }
};

// A request that starts an rclone job (`_async` true in its body), for the job requests.
struct JobRequest {
    QString operation;      // names the exception line: "<operation> - Error: ..."
    QString path;           // "sync/move"
    OrderedJson body;       // keys in their documented order
    QString logName;        // call-log name: the job-group type's label or a fixed name
    ViewHandle ref;         // the requesting view; a call-log entry only while it is shown
    bool showErrorDialog = true;
    // operations/copyfile: "Too many open files" opens its own dialog and adds no entry.
    bool tooManyOpenFilesCheck = false;
    // The error line on another status is this text + ". Status Code: " + status;
    // "Failed to " + path when empty.
    QString failureText = {};
    // When given, receives why the job did not start (the request's error, or its status).
    std::shared_ptr<QString> failure = {};
};

// How one rclone command run inside the server (core/command) ended.
struct CommandOutcome {
    // The command's streamed JSON log as rclone sent it; empty when rclone sent none (the
    // request was refused, not answered or answered with another status than 200).
    QString output;
    // Why the run failed: rclone's error (with what rclone printed outside its JSON log), the
    // reply's error or status, or the failure of the request; none when it succeeded.
    std::optional<QString> error;
};

// What rclone's job/status says of one job of its list: whether it has ended, and whether it
// is one of the app's own requests that move no data (API::kOwnRequestGroup).
struct JobLook {
    bool ended = false;
    bool ownRequest = false;
};

// What stopping every running job of one server came to (API::stopRunningJobsAt).
struct RunningJobsStop {
    // The jobs that were running and were told to stop.
    QList<qint64> stopped;
    // Every job told to stop was seen ending (false: the bound passed first, or the server
    // stopped answering while jobs ran).
    bool ended = true;
    // The server answered each look at the list of its jobs.
    bool answered = true;
};

// The client of rclone's remote-control interface. Stateless: each operation builds one
// request to the connection selected at that moment, waits for the reply and gives a value;
// failures are logged and give the neutral result (-1, "", empty list or map, none, false).
class API {
public:
    // --- Seams: set once by the core context when it is created, cleared when it goes ----
    // The selected connection, read when each request is built (the connection controller).
    // Without one every request fails with its neutral result.
    static void setConnectionSource(std::function<ConnectionInfoPtr()> source);
    static ConnectionInfoPtr selectedConnection();
    // Whether a registered remote is a Dropbox Business remote (the remote registry).
    static void setDropboxBusinessCheck(std::function<bool(const QString&)> check);
    // The rclone executable for the help runs (the rclone settings); "rclone" on PATH without it.
    static void setRcloneExecutableResolver(std::function<QString()> resolver);
    // Told after each request to a connection what it found there, and for an unreachable
    // server refused for its listener's owner, why (HttpResponse::listenerRefused); a time-out
    // or an aborted request tells nothing. `sent` is the request's place in the order of
    // sending (requestsSent() once it went): an answer read late, to a request sent before
    // another that found the server gone, is older news than that finding.
    static void setReachabilitySink(
        std::function<void(const ConnectionInfoPtr&, ServerReach reach, const QString& reason, quint64 sent)> sink);
    // How many requests to a connection this process has sent.
    static quint64 requestsSent();
    // The limit on the response headers (30 s) and the authorisation web server's address.
    static constexpr std::chrono::milliseconds kDefaultResponseHeaderLimit{30000};
    // The limit on the response headers of requests that rclone answers only once its work is
    // done (listings, sizes, remotes made or changed, possibly after an authorisation in the
    // browser): long, yet a server that never answers does not hold a view forever.
    static constexpr std::chrono::milliseconds kDefaultWorkHeaderLimit{std::chrono::minutes(15)};
    static void setWorkHeaderLimit(std::chrono::milliseconds limit);
    static std::chrono::milliseconds workHeaderLimit();
    // The limit on config/create and config/update: they wait for an authorisation in the
    // browser, which may take the user a while (10 minutes).
    static constexpr std::chrono::milliseconds kDefaultRemoteConfigHeaderLimit{std::chrono::minutes(10)};
    static void setRemoteConfigHeaderLimit(std::chrono::milliseconds limit);
    static std::chrono::milliseconds remoteConfigHeaderLimit();
    static constexpr const char* kDefaultAuthWebServerAddress = "http://127.0.0.1:53682";
    static void setResponseHeaderLimit(std::chrono::milliseconds limit);
    static std::chrono::milliseconds responseHeaderLimit();
    // The bounds of every reply's body (HttpClient): the longest pause between two pieces
    // (30 s); the largest size of a reply that grows with the user's data, a listing or a
    // command's output (512 MiB), and of any other reply (8 MiB, and never more than the
    // first); and the budget for the bodies being received together, which the composition
    // root owns and hands to these requests as to every other client of the process (none:
    // only the sizes bound them).
    static void setTransferIdleLimit(std::chrono::milliseconds limit);
    static std::chrono::milliseconds transferIdleLimit();
    static void setMaxReplyBodySize(qint64 bytes);
    static qint64 maxReplyBodySize();
    static void setSmallReplyBodySize(qint64 bytes);
    static qint64 smallReplyBodySize();
    // The time a small reply (any but a listing or a command's output, whose size grows with
    // the user's data) may take to arrive whole once its header limit has passed (30 s): its
    // request ends by then, however steadily its body comes.
    static constexpr std::chrono::milliseconds kDefaultSmallReplyReadLimit{30000};
    static void setSmallReplyReadLimit(std::chrono::milliseconds limit);
    static std::chrono::milliseconds smallReplyReadLimit();
    static void setReplyBudget(std::shared_ptr<ReplyBudget> budget);
    // The stats group ("_group") that the app's own requests which move no data carry:
    // listings, sizes, probes, statistics, the status, list and stop of jobs, reads of the
    // configuration. rclone keeps it in its job list (job/status names it), so a look at that
    // list tells those requests from work under way, whoever started the work. Every other
    // request goes unmarked and counts as work while rclone runs it.
    static constexpr const char* kOwnRequestGroup = "nimbara/look";
    // The body of a request to `path` as it is sent: with the mark, last, when the request
    // moves no data and its body is an object.
    static std::optional<QByteArray> bodyAsSent(const QString& path, std::optional<QByteArray> body);
    // Where the requests note the rclone jobs they know to have ended, which the stop of a
    // server's jobs does not ask about (none: nothing is noted, every job is asked about).
    static void setEndedJobs(std::shared_ptr<EndedJobs> endedJobs);
    // The largest body of a reply to the request `path` ("operations/list").
    static qint64 replyBodyLimit(const QString& path);
    // The longest a request to `path` whose headers may take `headerLimit` runs, from its
    // sending to its reply's end (HttpClient::send's total limit): none for the replies that
    // grow with the user's data, bounded by their pauses alone; for every other, the header
    // limit and the small reply's read limit together.
    static std::optional<std::chrono::milliseconds> replyTimeLimit(const QString& path,
                                                                   std::chrono::milliseconds headerLimit);
    static void setAuthWebServerAddress(const QString& address);
    // The call log that receives the requests' entries and tells of network errors and of
    // "Too many open files". Without one no entry is kept and nothing is told. Not owned.
    static void setCallLog(APICallLogNotifier* callLog);
    static APICallLogNotifier* callLog();

    // --- The request frame ---------------------------------------------------------------
    static QString serverURL();
    static QString getCredential();
    static HttpHeaders httpHeader();
    // A client bounded for a small reply; a request whose reply may be larger raises its
    // limit (replyBodyLimit). Without a certificate option given, the selected connection's
    // option and listener trust (see clientFor).
    static std::unique_ptr<HttpClient> getHttpClient(std::optional<bool> disableSSLVerification = std::nullopt);
    // The client for requests to `connection`: its certificate option, and its listeners on a
    // loopback address reached only when they are this user's or the user's it was saved
    // against (ConnectionInfo::listenerOwner).
    static std::unique_ptr<HttpClient> clientFor(const ConnectionInfo& connection);
    static QString prepareFs(const QString& fs);

    // Sends a job request and gives the job id: the reply's "jobid", 0 without it, -1 on failure.
    static QCoro::Task<qint64> startJob(JobRequest request);
    // Tests an exception text for "Too many open files": when present, writes the line
    // "<operation> - Error: Too many open files", tells the call log (tooManyOpenFilesRaised)
    // and gives true.
    static bool handleTooManyOpenFiles(const QString& operation, const QString& errorText);
    // Adds an entry to the call log (APICallLogNotifier::addAPICallLog); nothing without one.
    static void addCallLog(const ViewHandle& ref, const QString& eventType, const QString& name, OperationStatus status,
                           const QString& message, bool showErrorDialog = false);

    // --- Information and configuration requests -----------------------------------------
    static QCoro::Task<QStringList> fetchRemoteItems();
    static QCoro::Task<QJsonObject> fetchRemoteDetails(QString name);
    static QCoro::Task<QString> getConfigPath();
    static QCoro::Task<GetVersionResult> getVersion(ConnectionInfoPtr connection, ViewHandle ref = {});
    // The user's test of a connection they typed, before it is saved: getVersion, reaching a
    // listener on this machine only when it is this user's or `trustedOwner`'s (another
    // account, which a test without it named in GetVersionResult::refusedListenerOwner and
    // the user then agreed to trust); an owner the connection recorded before counts for
    // nothing. When it answers, the connection records that listener's owner if another
    // user's (ConnectionInfo::listenerOwner), and forgets an owner recorded before otherwise.
    static QCoro::Task<GetVersionResult> testConnection(ConnectionInfoPtr connection, ViewHandle ref,
                                                        std::optional<uint> trustedOwner = std::nullopt);
    // config/listremotes sent to the GIVEN connection (its address, credential and certificate
    // option as its editable texts and flags stand), for a test of that connection. None when
    // it answered with status 200 and a readable list (an empty one counts); otherwise why not:
    // another status, an unreadable reply or the request's failure.
    static QCoro::Task<std::optional<QString>> listRemotesAt(ConnectionInfoPtr connection);
    static QCoro::Task<std::optional<DiskUsage>> getDiskUsage(QString dir);
    // The same, telling apart a server that lacks the method (an older rclone's 404
    // "couldn't find method"), which no later letter will change.
    struct DiskUsageResult {
        std::optional<DiskUsage> usage;
        bool methodMissing = false;
    };
    static QCoro::Task<DiskUsageResult> fetchDiskUsage(QString dir);
    static QCoro::Task<QJsonObject> fetchMountOptions();
    static QCoro::Task<QJsonObject> fetchMountTypes();
    static QCoro::Task<std::optional<RemoteFsInfo>> getFsInfo(QString fs);
    // The absolute folder rclone makes of a local path of its host (a relative one lies in
    // rclone's working folder): the "Root" of operations/fsinfo. None when it cannot tell.
    // Asked of the selected connection's rclone, or of `at`'s when given.
    static QCoro::Task<std::optional<QString>> localFolderRoot(QString path, ConnectionInfoPtr at = nullptr);
    // The reply of operations/fsinfo for `fs` sent as written ("name:path", option groups
    // and all): what rclone makes of the place. None when rclone gave no reply, another
    // status than 200, an error or a reply that is no object. Asked as localFolderRoot is.
    static QCoro::Task<std::optional<QJsonObject>> fsInfoOf(QString fs, ConnectionInfoPtr at = nullptr);
    // Raises ApiTimeoutError when operations/about passes the limit.
    static QCoro::Task<RemoteAbout> fetchRemoteAbout(QString fs);
    // {"bytes", "count"}; no limit on the wait.
    static QCoro::Task<std::optional<QMap<QString, qint64>>> getSize(QString remote, QString path);
    static QCoro::Task<std::optional<QString>> getPublicLink(QString fs, QString remote);
    static QCoro::Task<> getRequestOnAuthWebServer();
    static QCoro::Task<QList<RcloneCommand>> getRcloneCommands();
    static QCoro::Task<QString> getCommandHelp(QString command);

    // --- File and sync jobs, rclone command runs and mounts (apijobs.cpp, apimounts.cpp) --
    // Job requests give rclone's job id, 0 when the reply has none, -1 on failure; `type`
    // names the call-log entry. Single-file requests split (fs, path) with getFsPath;
    // folder requests prepare the fs; the sync family sends complete "fs:path" strings.
    static QCoro::Task<qint64> copyFileJob(QString srcFs, QString srcPath, QString dstFs, QString dstPath, bool async,
                                           JobGroupType type, ViewHandle ref);
    static QCoro::Task<qint64> moveFileJob(QString srcFs, QString srcPath, QString dstFs, QString dstPath,
                                           JobGroupType type, ViewHandle ref);
    // Without `async` rclone creates the folder before it answers (result 0).
    static QCoro::Task<qint64> createDirectoryJob(QString fs, QString remote, JobGroupType type, ViewHandle ref,
                                                  bool async = false);
    // Synchronous: the folder is gone when the result (0) arrives.
    static QCoro::Task<qint64> deleteEmptyDirectoryJob(QString fs, QString remote, ViewHandle ref);
    static QCoro::Task<qint64> deleteDirectoryJob(QString fs, QString remote, ViewHandle ref);
    // Deletes exactly the named files (paths below the fs root) of the folder `path`.
    static QCoro::Task<qint64> deleteMultipleFilesJob(QString fs, QString path, QStringList files,
                                                      ViewHandle ref);
    // The folder depth below the fs root at which the files of `path` lie (1 for the root).
    static int deleteDepth(const QString& path);
    // The include rule that matches the file at `filePath` (below the fs root) and nothing
    // else: anchored at the root, rclone's glob characters escaped.
    static QString fileIncludeRule(const QString& filePath);
    // sync/copy ignores the empty-folder, force and resync settings (it always creates
    // empty folders); sync/sync reads createEmptySrcDirs; sync/bisync all three. `failure`,
    // when given, receives why a job did not start.
    static QCoro::Task<qint64> syncCopyJob(QString srcFs, QString dstFs, JobGroupType type, ViewHandle ref,
                                           SyncOptions options = {}, std::shared_ptr<QString> failure = {});
    static QCoro::Task<qint64> syncSyncJob(QString srcFs, QString dstFs, JobGroupType type, ViewHandle ref,
                                           SyncOptions options, std::shared_ptr<QString> failure = {});
    static QCoro::Task<qint64> syncBisyncJob(QString path1, QString path2, JobGroupType type, ViewHandle ref,
                                             SyncOptions options, std::shared_ptr<QString> failure = {});
    static QCoro::Task<qint64> syncMoveJob(QString srcFs, QString dstFs, JobGroupType type, ViewHandle ref);

    // rclone commands run inside the server (core/command). rclone runs each as a child
    // process with the arguments on its command line, which every user of the machine reads:
    // a place that carries its connection's options (":webdav,pass=...:", "name,key=...:")
    // is refused before anything is sent, with the reason (placeOptionsKeptOffCommandLines).
    // Each gives the command's streamed JSON log and, for a run that failed, why (rclone's
    // error object at the end of the log, the reply's error or status, the failure of the
    // request, a refused argument): logged and, but for dedupe, in the call log.
    // Dry runs of a one-way or two-way sync; `options.resync` and `force` count for a
    // two-way one only.
    static QCoro::Task<CommandOutcome> runSyncCommandOutcome(QString srcFs, QString dstFs, JobGroupType type,
                                                             ViewHandle ref, SyncOptions options, bool isBisync,
                                                             QString configPath);
    // A dry run of a copy that creates empty folders; checksum, force and resync play no part.
    static QCoro::Task<CommandOutcome> runCopyCommandOutcome(QString srcFs, QString dstFs, ViewHandle ref,
                                                             SyncOptions options, QString configPath);
    // Renames the duplicate names in the folder `path` of `fs` and in no folder below it
    // ("rename" mode), on the prepared fs. No call-log entry.
    static QCoro::Task<CommandOutcome> dedupeWithCoreCommand(QString fs, QString path);
    // The error text of a command's output that ends in rclone's error object, or none.
    static std::optional<QString> commandError(const QString& output);

    // mountOpt and vfsOpt are sent as given, in their key order. When refused, `failure`
    // (when given) receives rclone's error text, or why no answer came.
    static QCoro::Task<bool> mount(QString fs, QString mountPoint, QString mountType, OrderedJson mountOpt,
                                   OrderedJson vfsOpt, ViewHandle ref, std::shared_ptr<QString> failure = {});
    static QCoro::Task<bool> unmount(QString mountPoint, ViewHandle ref, std::shared_ptr<QString> failure = {});
    static QCoro::Task<bool> unmountAllActiveMounts(ViewHandle ref);
    // rclone's active mounts; an empty list when they could not be had (logged).
    static QCoro::Task<QList<MountPoint>> fetchMountList();
    // The same, with none when the request failed or the reply could not be read.
    static QCoro::Task<std::optional<QList<MountPoint>>> fetchActiveMounts();

    // --- Remote configuration and folder listing ------------------------------------------
    // Raw exchanges for the remote controller and the folder listing, which read the status,
    // the reply and the exception text themselves. None has a response limit, none is
    // retried here and none adds a call-log entry; request bodies are never logged (remote
    // parameters hold tokens and keys).
    // config/create {"name", "type", "parameters", "opt": {"obscure": true}} and config/update
    // {"name", "parameters", "opt": {"obscure": true}}: the parameters are values the user typed,
    // so rclone obscures every password among them (without the option rclone 1.60 keeps a
    // password that happens to read as an obscured one in the clear). Stored values are never
    // sent back through these. They give up after remoteConfigHeaderLimit().
    static QCoro::Task<HttpResponse> createRemoteConfig(QString name, QString type, OrderedJson parameters);
    static QCoro::Task<HttpResponse> updateRemoteConfig(QString name, OrderedJson parameters);
    // config/delete {"name"}.
    static QCoro::Task<HttpResponse> deleteRemoteConfig(QString name);
    // operations/list {"fs": prepareFs(fs), "remote", "opt"}.
    static QCoro::Task<HttpResponse> listFolder(QString fs, QString remote, OrderedJson options);
    // operations/stat {"fs": prepareFs(fs), "remote", "opt"}.
    static QCoro::Task<HttpResponse> statItem(QString fs, QString remote, OrderedJson options);

    // --- Job status, statistics, transferred files and job stop (polled by the job monitor;
    // no call-log entries, no network error dialog) --------------------------------------
    // core/stats for the group "job/<jobId>"; none on failure (a reply is taken whatever
    // figures it carries, all of them zero or absent included).
    static QCoro::Task<std::optional<StatsItem>> coreStatsJob(qint64 jobId);
    // core/transferred for the group "job/<jobId>", or every group for -1; empty on failure.
    static QCoro::Task<QList<TransferredItem>> fetchTransferredJob(qint64 jobId);
    // job/status. A rejected request gives a finished, unsuccessful status; a request without
    // a reply an unfinished one whose error is the failure's text. A server that does not know
    // the job (let go a minute after its end, or another rclone) gives a finished, unsuccessful
    // status whose error is kJobNotFound; its stats group may still tell (JobEnd::fromStats).
    static QCoro::Task<JobStatus> getJobStatus(qint64 jobId);
    static constexpr const char* kJobNotFound = "job not found";
    // job/status and core/stats of job `jobId` at `server`, whatever connection is selected,
    // each within `limit`: the status as getJobStatus gives it, the statistics as
    // coreStatsJob does, and none for a request without a readable reply.
    static QCoro::Task<std::optional<JobStatus>> jobStatusAt(ConnectionInfoPtr server, qint64 jobId,
                                                             std::chrono::milliseconds limit);
    static QCoro::Task<std::optional<StatsItem>> coreStatsAt(ConnectionInfoPtr server, qint64 jobId,
                                                             std::chrono::milliseconds limit);
    // core/transferred for the group "job/<jobId>" at `server` within `limit`: the files as
    // fetchTransferredJob gives them, none for a request without a readable reply.
    static QCoro::Task<std::optional<QList<TransferredItem>>> transferredAt(ConnectionInfoPtr server, qint64 jobId,
                                                                           std::chrono::milliseconds limit);
    // job/stop; false when rclone refuses (an unknown job) or does not answer.
    static QCoro::Task<bool> cancelJob(qint64 jobId);
    // job/stop of job `jobId` at `server` whatever connection is selected, waiting `limit` for
    // the answer; false as cancelJob. No call-log entry.
    static QCoro::Task<bool> stopJobAt(ConnectionInfoPtr server, qint64 jobId, std::chrono::milliseconds limit);

    // Stops every job that the server `server` runs as work, whoever started it (any window,
    // another client of rclone), and waits until rclone reports each of them ended, all
    // within `bound`; the jobs this process knows to have ended (setEndedJobs) are not asked
    // about: rclone removes what a job it stops had partly written, which it cannot do when
    // it is ended in the middle. The app's own requests that move no data (their mark,
    // kOwnRequestGroup) are neither stopped nor waited for: they end with the server.
    // `onWaiting` is called once, when there are running jobs to wait for or the server has
    // been slow to answer for a second. Sent to `server` whatever connection is selected; no
    // call-log entries.
    static QCoro::Task<RunningJobsStop> stopRunningJobsAt(ConnectionInfoPtr server, std::chrono::milliseconds bound,
                                                          std::function<void()> onWaiting = {});
    // Whether job `jobId` of `server` has ended (a job it does not know has); none without
    // a readable answer. No call-log entry.
    static QCoro::Task<std::optional<bool>> jobEndedAt(ConnectionInfoPtr server, qint64 jobId,
                                                       std::chrono::milliseconds limit);
    // Whether `server` runs work now, whoever started it (a window closed since, another
    // client of rclone): a job of its list that rclone does not report ended and that is not
    // one of the app's own requests that move no data (kOwnRequestGroup). rclone runs every
    // request as a job, a listing or a statistics poll as well. Those known to have ended
    // (setEndedJobs) are not asked about. None when it did not answer within `limit` and no
    // job was seen running. No call-log entries.
    static QCoro::Task<std::optional<bool>> jobRunningAt(ConnectionInfoPtr server, std::chrono::milliseconds limit);

private:
    friend class Providers;
    static QCoro::Task<GetVersionResult> probeVersion(ConnectionInfoPtr connection, ViewHandle ref, bool userTest,
                                                      std::optional<uint> trustedOwner);
    static void reportReachability(const ConnectionInfoPtr& connection, const HttpResponse& response, quint64 sent);
    // Numbers a request about to be sent (requestsSent() after it).
    static quint64 numberRequest();
    // Notes the jobs the reply to `path` shows ended (EndedJobs::noteReply).
    static void noteEndedJobs(const ConnectionInfoPtr& connection, const QString& path,
                              const std::optional<QByteArray>& requestBody, const HttpResponse& response);
    // Whether `jobId` of `server` is known to have ended.
    static bool jobKnownEnded(const ConnectionInfoPtr& server, qint64 jobId);
    // What job/status at `server` says of job `jobId` within `limit`; none without a readable
    // answer. A job it does not know has ended.
    static QCoro::Task<std::optional<JobLook>> jobLookAt(ConnectionInfoPtr server, qint64 jobId,
                                                         std::chrono::milliseconds limit);
    // `limited`: the response header limit; otherwise the longer limit for rclone's work.
    static QCoro::Task<HttpResponse> post(QString path, std::optional<QByteArray> body, bool limited);
    // Sent to the selected connection; a refusal of its credential is sent once more when the
    // refusal made the window take the same connection's new credential (another window
    // restarted the embedded rclone).
    static QCoro::Task<HttpResponse> post(QString path, std::optional<QByteArray> body,
                                          std::chrono::milliseconds limit);
    // The same to the server `connection` (none: nowhere to send it), once.
    static QCoro::Task<HttpResponse> postTo(ConnectionInfoPtr connection, QString path, std::optional<QByteArray> body,
                                            std::chrono::milliseconds limit);
    // The ids of the jobs `server` knows (job/list): running ones and those that ended in the
    // last minute; none when it did not answer with a readable list.
    static QCoro::Task<std::optional<QList<qint64>>> listJobsAt(ConnectionInfoPtr server,
                                                                std::chrono::milliseconds limit);
    static QString rcloneExecutable();
    // rclone run with `arguments` for `operation` (the name its error lines start with),
    // within 10 seconds and with its output bounded (boundedprocess): what it printed, or
    // none when it did not run to its end or ended with another code than 0 (logged).
    static QCoro::Task<std::optional<QString>> runRclone(QString operation, QStringList arguments);

    // One core/command run. `logName` empty: no call-log entry (dedupe).
    struct CommandRequest {
        QString operation;      // "runSyncJobWithCoreCommand"
        QString command;        // "sync"
        QStringList arguments;
        QStringList fsStrings;  // the fs arguments: refused when they begin with "-" or carry options
        QString failureText;    // "Failed to dry run"
        QString logName;
        ViewHandle ref;
    };
    static CommandRequest syncCommandRequest(const QString& srcFs, const QString& dstFs, JobGroupType type,
                                             const ViewHandle& ref, const SyncOptions& options, bool isBisync,
                                             const QString& configPath);
    static CommandRequest copyCommandRequest(const QString& srcFs, const QString& dstFs, const ViewHandle& ref,
                                             const SyncOptions& options, const QString& configPath);
    static QCoro::Task<CommandOutcome> runCommandOutcome(CommandRequest request);
};
