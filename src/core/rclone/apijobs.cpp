// The requests that start rclone's file and sync jobs, and the rclone commands run inside
// the server.
#include "rclone/api.h"

#include "l10n/applocalizations.h"
#include "rclone/apicalllognotifier.h"
#include "util/applog.h"
#include "util/global.h"
#include "util/logsafe.h"
#include "util/remotepath.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

namespace {

// The body as a debug line, with the options of its fs strings left out.
QString bodyForLog(OrderedJson body)
{
    // These are the keys under which the bodies built below carry fs strings: "fs" for the folder
    // and delete requests, "srcFs" and "dstFs" for copies, moves and syncs, "path1" and "path2"
    // for a bisync. A new key that holds an fs string has to be added here, or its options reach
    // the log. The body is taken by value, so the changes touch the logged copy and not the
    // request that is sent.
    for (const char* key : {"fs", "srcFs", "dstFs", "path1", "path2"}) {
        auto it = body.find(key);
        if (it != body.end() && it->is_string())
            *it = orderedjson::str(logsafe::fs(orderedjson::qstr(it->get<std::string>())));
    }
    return orderedjson::compactString(body);
}

// Builds the "_config" part of a job, which rclone applies to that one request in place of its
// global settings. MaxDepth is left out when unset, so rclone's own depth stays in force rather
// than some number sent in its place.
OrderedJson configObject(const SyncOptions& options)
{
    OrderedJson config = OrderedJson::object();
    config["Transfers"] = options.transfers;
    config["Checkers"] = options.checkers;
    config["MultiThreadStreams"] = options.multiThreadStreams;
    config["Retries"] = options.retries;
    config["CheckSum"] = options.checkSum;
    if (options.maxDepth)
        config["MaxDepth"] = *options.maxDepth;
    return config;
}

// Builds the "_filter" part of a job. Conditions that are not set are omitted instead of being
// sent empty, so with no options set and `alwaysExcludeRule` false the result is an empty object.
OrderedJson filterObject(const SyncOptions& options, bool alwaysExcludeRule)
{
    OrderedJson filter = OrderedJson::object();
    if (options.maxAge)
        filter["MaxAge"] = orderedjson::str(*options.maxAge);
    // The option holds the number alone and the unit is added here: "100" becomes "100M". Without
    // a suffix rclone would read the number as KiB. The dry run's --max-size adds the same letter,
    // so both forms mean the same limit.
    if (options.maxSize)
        filter["MaxSize"] = orderedjson::str(*options.maxSize + u'M');
    // The sync and bisync jobs pass true and so send ExcludeRule even when the option is unset,
    // then as an empty array. The copy job passes false and sends the key only when the option has
    // a value.
    if (options.excludeRule || alwaysExcludeRule) {
        OrderedJson rules = OrderedJson::array();
        for (const QString& rule : options.excludeRule.value_or(QStringList()))
            rules.push_back(orderedjson::str(rule));
        filter["ExcludeRule"] = rules;
    }
    return filter;
}

// The command line of a dry run of a sync, bisync or copy (`copy`), after the command name.
QStringList commandArguments(const QString& srcFs, const QString& dstFs, const SyncOptions& options,
                             const QString& configPath, bool copy, bool isBisync)
{
    // The two fs strings come first because rclone takes them as positional arguments, source
    // before destination. The JSON log is what lets commandError find the closing error record in
    // the output, and NOTICE is the level at which rclone reports what a dry run would have done.
    QStringList arguments{srcFs,
                          dstFs,
                          QStringLiteral("--transfers=%1").arg(options.transfers),
                          QStringLiteral("--multi-thread-streams=%1").arg(options.multiThreadStreams),
                          QStringLiteral("--checkers=%1").arg(options.checkers),
                          QStringLiteral("--retries=%1").arg(options.retries),
                          QStringLiteral("--use-json-log=true"),
                          QStringLiteral("--log-level=NOTICE")};
    if (!configPath.isEmpty())
        arguments << QStringLiteral("--config=") + configPath;
    // Added without condition, so a command line built here reports changes and makes none. A
    // caller that wants a real run cannot use this list as it stands.
    arguments << QStringLiteral("--dry-run");
    // --resync and --force are passed for a bisync only. For a plain sync the two options are
    // ignored, even when they are set.
    if (!copy && isBisync && options.resync)
        arguments << QStringLiteral("--resync");
    if (!copy && options.checkSum)
        arguments << QStringLiteral("--checksum");
    if (!copy && isBisync && options.force)
        arguments << QStringLiteral("--force");
    // A copy gets this flag whatever the option says, which matches syncCopyJob, where
    // createEmptySrcDirs is fixed to true. A sync or bisync follows the option, as their jobs do.
    if (copy || options.createEmptySrcDirs)
        arguments << QStringLiteral("--create-empty-src-dirs");
    if (options.maxAge)
        arguments << QStringLiteral("--max-age=") + *options.maxAge;
    if (options.maxDepth)
        arguments << QStringLiteral("--max-depth=%1").arg(*options.maxDepth);
    if (options.maxSize)
        arguments << QStringLiteral("--max-size=") + *options.maxSize + u'M';
    // Each rule becomes its own --exclude argument, in list order. The order matters to rclone,
    // which applies the first filter rule that matches.
    for (const QString& rule : options.excludeRule.value_or(QStringList()))
        arguments << QStringLiteral("--exclude=") + rule;
    return arguments;
}

QString fileRequestDebugLine(const QString& path, const QString& srcFs, const QString& srcPath, const QString& dstFs,
                             const QString& dstPath)
{
    // The line shows the arguments as the caller gave them, before getFsPath has worked on them.
    // The body logged after it shows what is really sent, so the two can differ.
    return QStringLiteral(">>> API: ") + path + QStringLiteral(": srcRemote=") + logsafe::fs(srcFs)
           + QStringLiteral(", srcPath=") + srcPath + QStringLiteral(", dstRemote=") + logsafe::fs(dstFs)
           + QStringLiteral(", dstPath=") + dstPath;
}

OrderedJson fileRequestBody(const QString& srcFs, const QString& srcPath, const QString& dstFs, const QString& dstPath,
                            bool async)
{
    // Each side's fs and path go through getFsPath as a pair, and both results must be used
    // together: mixing a returned fs with the original path could name a different file.
    const remotepath::FsAndPath src = remotepath::getFsPath(srcFs, srcPath);
    const remotepath::FsAndPath dst = remotepath::getFsPath(dstFs, dstPath);
    OrderedJson body = OrderedJson::object();
    body["srcFs"] = orderedjson::str(src.fs);
    body["srcRemote"] = orderedjson::str(src.path);
    body["dstFs"] = orderedjson::str(dst.fs);
    body["dstRemote"] = orderedjson::str(dst.path);
    // With "_async" true rclone answers at once with a job id and works on in the background. With
    // false the reply comes only when the operation has finished.
    body["_async"] = async;
    return body;
}

// A request on one folder: the fs prepared, the folder path as given.
JobRequest folderJob(const QString& operation, const QString& path, const QString& fs, const QString& remote,
                     bool async, bool lineNamesAsync, const QString& logName, const ViewHandle& ref,
                     const QString& failureText)
{
    QString line = QStringLiteral(">>> API: ") + operation + QStringLiteral(": fs=") + logsafe::fs(fs)
                   + QStringLiteral(", remote=") + remote;
    // Only createDirectoryJob asks for this, as its caller chooses between the two modes. The two
    // directory deletions have a fixed mode and leave it out of the line.
    if (lineNamesAsync)
        line += QStringLiteral(", async=") + (async ? QStringLiteral("true") : QStringLiteral("false"));
    appLogDebug(line);
    OrderedJson body = OrderedJson::object();
    body["fs"] = orderedjson::str(API::prepareFs(fs));
    body["remote"] = orderedjson::str(remote);
    body["_async"] = async;
    // JobRequest is filled by position: operation name, rclone path, body, call-log name, view.
    // The operation and path are both strings, so swapping them would still compile.
    JobRequest request{operation, path, body, logName, ref};
    request.failureText = failureText;
    return request;
}

} // namespace

// --- File and folder jobs ----------------------------------------------------------------

QCoro::Task<qint64> API::copyFileJob(QString srcFs, QString srcPath, QString dstFs, QString dstPath, bool async,
                                     JobGroupType type, ViewHandle ref)
{
    const QString path = QStringLiteral("operations/copyfile");
    JobRequest request{QStringLiteral("copyFileJob"), path, fileRequestBody(srcFs, srcPath, dstFs, dstPath, async),
                       jobgrouptype::label(type), ref};
    // Set for single-file copies only; the other jobs built here leave the field at its default.
    request.tooManyOpenFilesCheck = true;
    request.failureText = QStringLiteral("Failed to copy file");
    appLogDebug(fileRequestDebugLine(path, srcFs, srcPath, dstFs, dstPath));
    // Both debug lines have to come before startJob, because the request and its body are moved
    // into that call.
    appLogDebug(bodyForLog(request.body));
    return startJob(std::move(request));
}

QCoro::Task<qint64> API::moveFileJob(QString srcFs, QString srcPath, QString dstFs, QString dstPath, JobGroupType type,
                                     ViewHandle ref)
{
    const QString path = QStringLiteral("operations/movefile");
    JobRequest request{QStringLiteral("moveFileJob"), path, fileRequestBody(srcFs, srcPath, dstFs, dstPath, true),
                       jobgrouptype::label(type), ref};
    request.failureText = QStringLiteral("Failed to move file");
    appLogDebug(fileRequestDebugLine(path, srcFs, srcPath, dstFs, dstPath));
    appLogDebug(bodyForLog(request.body));
    return startJob(std::move(request));
}

QCoro::Task<qint64> API::createDirectoryJob(QString fs, QString remote, JobGroupType type, ViewHandle ref,
                                            bool async)
{
    // This method and its neighbours are not coroutines themselves: the body is built and logged
    // during the call, and the task handed back is the one startJob returns.
    return startJob(folderJob(QStringLiteral("createDirectoryJob"), QStringLiteral("operations/mkdir"), fs, remote, async,
                              true, jobgrouptype::label(type), ref, QStringLiteral("Failed to create directory")));
}

QCoro::Task<qint64> API::deleteEmptyDirectoryJob(QString fs, QString remote, ViewHandle ref)
{
    // operations/rmdir removes a directory only if it is empty, so a folder that still has content
    // makes the request fail instead of losing files. It runs with async false, so the reply
    // already carries the outcome.
    return startJob(folderJob(QStringLiteral("deleteEmptyDirectoryJob"), QStringLiteral("operations/rmdir"), fs, remote,
                              false, false, QStringLiteral("Delete"), ref, QStringLiteral("Failed to delete directory")));
}

QCoro::Task<qint64> API::deleteDirectoryJob(QString fs, QString remote, ViewHandle ref)
{
    // operations/purge removes the folder with everything in it and takes no account of filters.
    // It can take long on a large tree, and it runs as a background job.
    return startJob(folderJob(QStringLiteral("deleteDirectoryJob"), QStringLiteral("operations/purge"), fs, remote, true,
                              false, QStringLiteral("Delete"), ref, QStringLiteral("Failed to delete directory")));
}

int API::deleteDepth(const QString& path)
{
    // Gives the MaxDepth that reaches the files directly inside `path`, counted from the root of
    // the fs. The root itself needs 1, "a" needs 2, and "a/b" splits into two pieces and gives 3,
    // the level of "a/b/x.txt".
    if (path.isEmpty())
        return 1;
    // The forward slash is tested first, so a path with both separators is counted by "/" alone. A
    // trailing slash adds an empty piece: "a/" gives 3, one level more than needed, which only
    // widens the listing because the include rules still pick the files.
    if (path.contains(u'/'))
        return int(path.split(u'/').size()) + 1;
    if (path.contains(u'\\'))
        return int(path.split(u'\\').size()) + 1;
    return 2;
}

QString API::fileIncludeRule(const QString& filePath)
{
    // rclone's filter rules are globs: "\" escapes the character after it, and a rule that
    // begins with "/" matches from the root only.
    static const QRegularExpression globCharacter(QStringLiteral("([\\\\*?\\[\\]{}])"));
    QString rule = remotepath::removeLeadingSlash(filePath);
    // The replacement text is two backslashes and a 1: the first backslash is kept as it is, the
    // second forms the reference to the captured character. So "docs/a[1].txt" ends up as
    // "/docs/a\[1\].txt" and matches that one name, not "a1.txt". It is done in a single pass, so
    // the added backslashes are not escaped again.
    rule.replace(globCharacter, QStringLiteral("\\\\1"));
    return u'/' + rule;
}

QCoro::Task<qint64> API::deleteMultipleFilesJob(QString fs, QString path, QStringList files, ViewHandle ref)
{
    appLogDebug(QStringLiteral(">>> API: deleteMultipleFilesJob: fs=") + logsafe::fs(fs) + QStringLiteral(", path=")
                + path + QStringLiteral(", files=") + QString::number(files.size()));
    OrderedJson rules = OrderedJson::array();
    // The rules are anchored at the root of the fs, so every entry of `files` must be a full path
    // from that root and not a bare name inside `path`.
    for (const QString& file : files)
        rules.push_back(orderedjson::str(fileIncludeRule(file)));
    OrderedJson body = OrderedJson::object();
    body["fs"] = orderedjson::str(prepareFs(fs));
    // The request starts at the root of the fs, not in `path`, to agree with the anchored rules.
    // `path` only sets the depth: for "a/b" MaxDepth is 3, so rclone does not walk the levels
    // below the chosen files.
    body["remote"] = "";
    body["_config"] = {{"MaxDepth", deleteDepth(path)}};
    body["_async"] = true;
    body["_filter"] = {{"IncludeRule", rules}};
    JobRequest request{QStringLiteral("deleteMultipleFilesJob"), QStringLiteral("operations/delete"), body,
                       QStringLiteral("Delete"), ref};
    request.failureText = QStringLiteral("Failed to delete files");
    return startJob(std::move(request));
}

// --- The sync family ----------------------------------------------------------------------

QCoro::Task<qint64> API::syncCopyJob(QString srcFs, QString dstFs, JobGroupType type, ViewHandle ref,
                                     SyncOptions options, std::shared_ptr<QString> failure)
{
    appLogDebug(QStringLiteral(">>> API: copyJob: src=") + logsafe::fs(srcFs) + QStringLiteral(", dst=")
                + logsafe::fs(dstFs));
    OrderedJson body = OrderedJson::object();
    body["srcFs"] = orderedjson::str(srcFs);
    body["dstFs"] = orderedjson::str(dstFs);
    // Fixed to true here, whatever options.createEmptySrcDirs holds; syncSyncJob and syncBisyncJob
    // follow the option.
    body["createEmptySrcDirs"] = true;
    body["_async"] = true;
    body["_config"] = configObject(options);
    body["_filter"] = filterObject(options, false);
    JobRequest request{QStringLiteral("syncCopyJob"), QStringLiteral("sync/copy"), body, jobgrouptype::label(type), ref};
    // The pointer is shared, so the caller and the request refer to the same string after the
    // request has been moved into startJob.
    request.failure = std::move(failure);
    return startJob(std::move(request));
}

QCoro::Task<qint64> API::syncSyncJob(QString srcFs, QString dstFs, JobGroupType type, ViewHandle ref,
                                     SyncOptions options, std::shared_ptr<QString> failure)
{
    const QString path = QStringLiteral("sync/sync");
    appLogDebug(QStringLiteral(">>> API: ") + path + QStringLiteral(": src=") + logsafe::fs(srcFs)
                + QStringLiteral(", dst=") + logsafe::fs(dstFs));
    OrderedJson body = OrderedJson::object();
    body["srcFs"] = orderedjson::str(srcFs);
    body["dstFs"] = orderedjson::str(dstFs);
    body["createEmptySrcDirs"] = options.createEmptySrcDirs;
    body["_async"] = true;
    body["_config"] = configObject(options);
    // True sends ExcludeRule even without rules. Filters matter more here than in a copy, since a
    // sync also deletes from the destination what the source lacks.
    body["_filter"] = filterObject(options, true);
    JobRequest request{QStringLiteral("syncSyncJob"), path, body, jobgrouptype::label(type), ref};
    request.failure = std::move(failure);
    return startJob(std::move(request));
}

QCoro::Task<qint64> API::syncBisyncJob(QString path1, QString path2, JobGroupType type, ViewHandle ref,
                                       SyncOptions options, std::shared_ptr<QString> failure)
{
    appLogDebug(QStringLiteral(">>> API: syncBisyncJob: src=") + logsafe::fs(path1) + QStringLiteral(", dst=")
                + logsafe::fs(path2));
    OrderedJson body = OrderedJson::object();
    // Bisync has no source and destination: the two sides are equal and changes travel both ways.
    // That is why the keys differ from the other sync jobs, and why bodyForLog knows these names
    // too.
    body["path1"] = orderedjson::str(path1);
    body["path2"] = orderedjson::str(path2);
    body["resync"] = options.resync;
    body["createEmptySrcDirs"] = options.createEmptySrcDirs;
    body["force"] = options.force;
    // rclone 1.60 refuses a bisync job without it.
    body["checkSync"] = "true";
    body["_async"] = true;
    body["_config"] = configObject(options);
    body["_filter"] = filterObject(options, true);
    appLogDebug(QStringLiteral("syncBiSyncJob: ") + bodyForLog(body));
    JobRequest request{QStringLiteral("syncBisyncJob"), QStringLiteral("sync/bisync"), body,
                       jobgrouptype::label(type), ref};
    request.failure = std::move(failure);
    return startJob(std::move(request));
}

QCoro::Task<qint64> API::syncMoveJob(QString srcFs, QString dstFs, JobGroupType type, ViewHandle ref)
{
    const QString path = QStringLiteral("sync/move");
    appLogDebug(QStringLiteral(">>> API: ") + path + QStringLiteral(": src=") + logsafe::fs(srcFs)
                + QStringLiteral(", dst=") + logsafe::fs(dstFs));
    OrderedJson body = OrderedJson::object();
    body["srcFs"] = orderedjson::str(srcFs);
    body["dstFs"] = orderedjson::str(dstFs);
    // The two flags together move the whole tree: empty folders are created at the destination,
    // and folders left empty are removed from the source. No "_config" or "_filter" is sent, so
    // rclone's own settings apply.
    body["createEmptySrcDirs"] = true;
    body["deleteEmptySrcDirs"] = true;
    body["_async"] = true;
    appLogDebug(bodyForLog(body));
    return startJob({QStringLiteral("syncMoveJob"), path, body, jobgrouptype::label(type), ref});
}

// --- rclone commands ----------------------------------------------------------------------

std::optional<QString> API::commandError(const QString& output)
{
    // Looks for the record that ends a failed command's output. Only the last JSON piece counts,
    // and it must have both "error" and "status"; log records before it may mention errors without
    // the command having failed. Text that does not parse gives an empty object and so counts as
    // no error.
    const QStringList pieces = extractJsonStrings(output);
    if (pieces.isEmpty())
        return std::nullopt;
    const QJsonObject last = QJsonDocument::fromJson(pieces.last().toUtf8()).object();
    if (!last.contains(QStringLiteral("error")) || !last.contains(QStringLiteral("status")))
        return std::nullopt;
    const QJsonValue error = last.value(QStringLiteral("error"));
    // An error that is not a string is wrapped in an array because QJsonDocument holds only arrays
    // and objects: 42 comes out as "[42]".
    const QString errorText = error.isString() ? error.toString()
                                               : QString::fromUtf8(QJsonDocument(QJsonArray{error}).toJson(QJsonDocument::Compact));
    // What rclone printed outside its JSON log (start-up failures, fatal errors) says why.
    static const QRegularExpression plainLine(QStringLiteral("^\\d{4}/\\d\\d/\\d\\d \\d\\d:\\d\\d:\\d\\d (.+)$"),
                                              QRegularExpression::MultilineOption);
    QStringList messages;
    for (auto it = plainLine.globalMatch(output); it.hasNext();)
        messages.append(it.next().captured(1).trimmed());
    if (messages.isEmpty())
        return errorText;
    // The plain lines lead and the record's text follows in brackets. With the plain lines "cannot
    // open config" and "giving up" and the error "exit status 1" the result is "cannot open
    // config; giving up (exit status 1)".
    return messages.join(QStringLiteral("; ")) + QStringLiteral(" (") + errorText + u')';
}

QCoro::Task<CommandOutcome> API::runCommandOutcome(CommandRequest request)
{
    // An empty log name switches off the call-log entries on every path, success included. The
    // application log is still written.
    const bool withLog = !request.logName.isEmpty();
    CommandOutcome outcome;
    // Captures by reference, which holds across the co_await because `request` is a by-value
    // parameter and `outcome` a local, and both live in the coroutine frame.
    auto exceptionFailure = [&request, &outcome, withLog](const QString& text) {
        appLogError(request.operation + QStringLiteral(" - Error: ") + text);
        if (withLog)
            addCallLog(request.ref, QStringLiteral("ERROR"), request.logName, OperationStatus::exception, text, true);
        outcome.error = text;
    };
    // Both checks run before the request is built, so a refused command never reaches rclone. Only
    // `fsStrings` is examined, so whoever builds a CommandRequest must list there each fs string
    // that it puts in `arguments`.
    for (const QString& argument : std::as_const(request.fsStrings)) {
        if (argument.startsWith(u'-')) {
            // It would reach rclone's command line as a flag.
            exceptionFailure(QStringLiteral("refusing an fs or path that begins with \"-\": ") + logsafe::fs(argument));
            co_return outcome;
        }
        // The redacted form doubles as the test: if removing the options changes the string, it
        // had some. The message then shows the redacted form.
        const QString withoutOptions = logsafe::fs(argument);
        if (withoutOptions != argument) {
            // rclone runs the command as a child process whose command line every user of the
            // machine reads: the options (passwords, tokens) would be there.
            exceptionFailure(AppLocalizations::of().placeOptionsKeptOffCommandLines(withoutOptions));
            co_return outcome;
        }
    }

    OrderedJson body = OrderedJson::object();
    body["command"] = orderedjson::str(request.command);
    OrderedJson arguments = OrderedJson::array();
    for (const QString& argument : std::as_const(request.arguments))
        arguments.push_back(orderedjson::str(argument));
    body["arg"] = arguments;
    // Command output is streamed back in the reply itself, so the request has to wait for the
    // command. The 200 is sent before the command has ended and does not prove success, hence the
    // reading of the output by commandError further down.
    body["_async"] = false;
    body["returnType"] = "STREAM";
    auto sent = post(QStringLiteral("core/command"), orderedjson::compact(body), true);
    const HttpResponse r = co_await std::move(sent);
    if (!r.responded) {
        exceptionFailure(logsafe::text(r.errorText, request.fsStrings));
        co_return outcome;
    }
    const QString status = QString::number(r.statusCode);
    if (r.statusCode != 200) {
        appLogError(request.failureText + QStringLiteral(". Status Code: ") + status);
        if (withLog)
            addCallLog(request.ref, QStringLiteral("ERROR"), request.logName, OperationStatus::failed,
                          QStringLiteral("Status Code: ") + status, true);
        // rclone's own reason, when its reply gives one.
        const QJsonValue reason = QJsonDocument::fromJson(r.body).object().value(QStringLiteral("error"));
        // A 500 whose body has the error "directory not found" gives that text; with a missing,
        // empty or non-string error the result is "Status Code: 500". The call log gets the status
        // code in both cases.
        outcome.error = reason.isString() && !reason.toString().isEmpty()
            ? logsafe::text(reason.toString(), request.fsStrings)
            : QStringLiteral("Status Code: ") + status;
        co_return outcome;
    }
    // The command's log is shown and read for errors: the fs strings it echoes lose their options.
    outcome.output = logsafe::text(QString::fromUtf8(r.body), request.fsStrings);
    // `outcome.output` is already filled at this point, so a command that failed after it started
    // returns its log along with the error. The earlier failures return an error and no output.
    if (const std::optional<QString> error = commandError(outcome.output)) {
        const QString text = *error;
        appLogError(request.operation + QStringLiteral(" - Error: ") + text);
        if (withLog)
            addCallLog(request.ref, QStringLiteral("ERROR"), request.logName, OperationStatus::failed, text, true);
        outcome.error = text;
        co_return outcome;
    }
    if (withLog)
        addCallLog(request.ref, QStringLiteral("INFO"), request.logName, OperationStatus::success, QString());
    co_return outcome;
}

API::CommandRequest API::syncCommandRequest(const QString& srcFs, const QString& dstFs, JobGroupType type,
                                            const ViewHandle& ref, const SyncOptions& options, bool isBisync,
                                            const QString& configPath)
{
    appLogDebug(QStringLiteral(">>> API: core/command: src=") + logsafe::fs(srcFs) + QStringLiteral(", dst=")
                + logsafe::fs(dstFs));
    // The fields go by position: operation, command, arguments, fs strings, failure text, log
    // name, view. Both fs strings appear twice, in the arguments for rclone and in the list that
    // runCommandOutcome checks and strips from texts.
    return CommandRequest{QStringLiteral("runSyncJobWithCoreCommand"),
                          isBisync ? QStringLiteral("bisync") : QStringLiteral("sync"),
                          commandArguments(srcFs, dstFs, options, configPath, false, isBisync),
                          {srcFs, dstFs},
                          QStringLiteral("Failed to dry run"),
                          jobgrouptype::label(type),
                          ref};
}

API::CommandRequest API::copyCommandRequest(const QString& srcFs, const QString& dstFs, const ViewHandle& ref,
                                            const SyncOptions& options, const QString& configPath)
{
    appLogDebug(QStringLiteral(">>> API: core/command: src=") + logsafe::fs(srcFs) + QStringLiteral(", dst=")
                + logsafe::fs(dstFs));
    return CommandRequest{QStringLiteral("runCopyJobWithCoreCommand"),
                          QStringLiteral("copy"),
                          commandArguments(srcFs, dstFs, options, configPath, true, false),
                          {srcFs, dstFs},
                          QStringLiteral("Failed to dry run"),
                          QStringLiteral("Copy"),
                          ref};
}

QCoro::Task<CommandOutcome> API::runSyncCommandOutcome(QString srcFs, QString dstFs, JobGroupType type,
                                                       ViewHandle ref, SyncOptions options, bool isBisync,
                                                       QString configPath)
{
    return runCommandOutcome(syncCommandRequest(srcFs, dstFs, type, ref, options, isBisync, configPath));
}

QCoro::Task<CommandOutcome> API::runCopyCommandOutcome(QString srcFs, QString dstFs, ViewHandle ref,
                                                       SyncOptions options, QString configPath)
{
    return runCommandOutcome(copyCommandRequest(srcFs, dstFs, ref, options, configPath));
}

QCoro::Task<CommandOutcome> API::dedupeWithCoreCommand(QString fs, QString path)
{
    const remotepath::FsAndPath place = remotepath::getFsPath(fs, path);
    // The fs and the folder path are joined into one argument, since the command line has no
    // separate "remote" field. The joined string is also the one that gets checked for a leading
    // "-" and for options.
    const QString folder = prepareFs(place.fs) + place.path;
    appLogDebug(QStringLiteral(">>> API: core/command: path=") + logsafe::fs(folder));
    // The rename mode removes identical copies and renames the other files of the same name, so
    // this changes the folder; it is not a dry run. The depth of 1 keeps it to the folder's own
    // files. The empty log name means no call-log entries, so the result shows only in the
    // returned outcome and the application log.
    CommandRequest request{QStringLiteral("dedupeWithCoreCommand"),
                           QStringLiteral("dedupe"),
                           {folder, QStringLiteral("--dedupe-mode=rename"), QStringLiteral("--max-depth=1"),
                            QStringLiteral("--use-json-log=true"), QStringLiteral("--log-level=DEBUG")},
                           {folder},
                           QStringLiteral("Failed to dedupe"),
                           QString(),
                           {}};
    return runCommandOutcome(std::move(request));
}
