#pragma once

#include "httpclient.h"
#include "model/connectioninfo.h"
#include "model/diskusage.h"
#include "model/getversionresult.h"
#include "model/jobstatus.h"
#include "model/rclonecommand.h"
#include "model/remoteabout.h"
#include "model/remotefsinfo.h"
#include "model/statsitem.h"
#include "model/transferreditem.h"
#include "util/orderedjson.h"

#include <QJsonObject>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

#include <qcoro/qcorotask.h>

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
    QPointer<QObject> ref;  // the requesting view; no call-log entry without it
    bool showErrorDialog = true;
    // operations/copyfile: "Too many open files" opens its own dialog and adds no entry.
    bool tooManyOpenFilesCheck = false;
};

// The client of rclone's remote-control interface. Stateless: each operation builds one
// request to the connection selected at that moment, waits for the reply and gives a value;
// failures are logged and give the neutral result (-1, "", empty list or map, none, false).
class API {
public:
    // --- Seams filled by other parts of the application --------------------------------
    // The selected connection, read when each request is built (the connection controller
    // registers it). Without one every request fails with its neutral result.
    static void setConnectionSource(std::function<ConnectionInfoPtr()> source);
    static ConnectionInfoPtr selectedConnection();
    // Whether a registered remote is a Dropbox Business remote (the remote registry).
    static void setDropboxBusinessCheck(std::function<bool(const QString&)> check);
    // The rclone executable for the help runs (the rclone settings); "rclone" on PATH without it.
    static void setRcloneExecutableResolver(std::function<QString()> resolver);
    // Receives the file counts of getTotalSize (the folder comparison's running count).
    static void setFileCountSink(std::function<void(qint64)> sink);
    // The limit on the response headers (30 s) and the authorisation web server's address.
    static void setResponseHeaderLimit(std::chrono::milliseconds limit);
    static std::chrono::milliseconds responseHeaderLimit();
    static void setAuthWebServerAddress(const QString& address);
    // Restores every seam to its initial state (tests).
    static void resetSeams();

    // --- The request frame ---------------------------------------------------------------
    static QString serverURL();
    static QString getCredential();
    static HttpHeaders httpHeader();
    static std::unique_ptr<HttpClient> getHttpClient(std::optional<bool> disableSSLVerification = std::nullopt);
    static QString prepareFs(const QString& fs);

    // Sends a job request and gives the job id: the reply's "jobid", 0 without it, -1 on failure.
    static QCoro::Task<qint64> startJob(JobRequest request);
    // Tests an exception text for "Too many open files": when present, writes the line
    // "<operation> - Error: Too many open files", opens that dialog and gives true.
    static bool handleTooManyOpenFiles(const QString& operation, const QString& errorText);
    // Whether a view handle still points to a view that is shown.
    static bool isViewShown(const QPointer<QObject>& ref);

    // --- Information and configuration requests -----------------------------------------
    static QCoro::Task<QStringList> fetchRemoteItems();
    static QCoro::Task<QJsonObject> fetchRemoteDetails(QString name);
    static QCoro::Task<QString> getConfigPath();
    static QCoro::Task<GetVersionResult> getVersion(ConnectionInfoPtr connection, QPointer<QObject> ref = {});
    static QCoro::Task<std::optional<DiskUsage>> getDiskUsage(QString dir);
    static QCoro::Task<QJsonObject> fetchMountOptions();
    static QCoro::Task<QJsonObject> fetchMountTypes();
    static QCoro::Task<std::optional<RemoteFsInfo>> getFsInfo(QString fs);
    // Raises ApiTimeoutError when operations/about passes the limit.
    static QCoro::Task<RemoteAbout> fetchRemoteAbout(QString fs);
    // {"bytes", "count"}; no limit on the wait.
    static QCoro::Task<std::optional<QMap<QString, qint64>>> getSize(QString remote, QString path);
    static QCoro::Task<> getTotalSize(QString fs, QPointer<QObject> ref);
    static QCoro::Task<std::optional<QString>> getPublicLink(QString fs, QString remote);
    static QCoro::Task<> getRequestOnAuthWebServer();
    static QCoro::Task<QList<RcloneCommand>> getRcloneCommands();
    static QCoro::Task<QString> getCommandHelp(QString command);

    // --- Job status, statistics, transferred files and job stop (polled by the job monitor;
    // no call-log entries, no network error dialog) --------------------------------------
    // core/stats for the group "job/<jobId>"; a StatsItem with every field unset on failure.
    static QCoro::Task<StatsItem> coreStatsJob(qint64 jobId);
    // core/transferred for the group "job/<jobId>", or every group for -1; empty on failure.
    static QCoro::Task<QList<TransferredItem>> fetchTransferredJob(qint64 jobId);
    // job/status. A rejected request gives a finished, unsuccessful status; a request without
    // a reply an unfinished one whose error is the failure's text.
    static QCoro::Task<JobStatus> getJobStatus(qint64 jobId);
    // job/stop; false when rclone refuses (an unknown job) or does not answer.
    static QCoro::Task<bool> cancelJob(qint64 jobId);

private:
    static QCoro::Task<HttpResponse> post(QString path, std::optional<QByteArray> body, bool limited);
    static QString rcloneExecutable();
    struct ProcessResult {
        bool ran = false;
        int exitCode = -1;
        QString out;
        QString err;
        QString errorText;
    };
    static QCoro::Task<ProcessResult> runRclone(QStringList arguments);
};
