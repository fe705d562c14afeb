// The file and sync job requests, the rclone command runs and the mount requests against a
// stub server: exact bodies in their key order, the failure forms with their log lines and
// call-log entries, and that no remote option reaches a log or the call log.
#include "logsearch.h"
#include "context/corecontext.h"
#include "l10n/applocalizations.h"
#include "rclone/api.h"
#include "rclone/apicalllognotifier.h"
#include "stubhttpserver.h"
#include "stubservercore.h"
#include "temppreferences.h"
#include "util/applog.h"
#include "util/global.h"
#include "util/logsafe.h"
#include "testmain.h"

#include <QSignalSpy>
#include <QTest>

#include <qcoro/qcorotask.h>

using namespace std::chrono_literals;

namespace {

// A requesting view that the test shows and hides.
struct FakeView {
    // Read at the moment the handle asks, not copied into it, so a test can hide the view after it
    // has taken a handle.
    bool shown = true;
    // The lambda captures this, so the FakeView must outlive the handles taken from it and stay at
    // the same address. The tests keep it as a local that is declared before the send.
    ViewHandle handle() { return ViewHandle([this] { return shown; }); }
};

// Goes through the API's own call log pointer, and gives an empty list when there is none, so a
// text search over the logs works without a call log too.
QList<APICallLog> callLogEntries()
{
    return API::callLog() ? API::callLog()->state() : QList<APICallLog>();
}

// Keeps the messages of level Error in log order. Tests compare the whole list, so one unexpected
// error line fails a row just as a missing one does.
QStringList errorLines()
{
    QStringList lines;
    for (const LogEntry& entry : Global::logger()->entries()) {
        if (entry.level == LogLevel::Error)
            lines.append(entry.message);
    }
    return lines;
}

// The application log and the call log together.
QString allLogAndCallLogText()
{
    // The application log text goes in as the first element and the call log messages follow, so
    // one contains() on the result covers both places where an option could leak.
    QStringList lines{allLogText()};
    for (const APICallLog& entry : callLogEntries())
        lines.append(entry.message);
    return lines.join(u'\n');
}

// Turns a coroutine call into a blocking one. QCoro's waitFor runs an event loop until the task
// ends, so network replies and timers are still handled while the test waits. The task is moved in
// because a QCoro task can't be copied.
template <typename T>
T run(QCoro::Task<T> task)
{
    return QCoro::waitFor(std::move(task));
}

// OrderedJson keeps the order of insertion, and the "mount" row of exactBodies_data() compares
// bytes. Moving a line here changes the body that is sent.
OrderedJson mountOptions()
{
    OrderedJson opt = OrderedJson::object();
    opt["VolumeName"] = "";
    opt["NetworkMode"] = false;
    opt["AllowOther"] = true;
    return opt;
}

// Order matters here as in mountOptions(). The two large values don't fit in 32 bits, hence the LL
// suffix, and must reach the body as plain integers: 3600000000000, without an exponent.
OrderedJson vfsOptions()
{
    OrderedJson opt = OrderedJson::object();
    opt["CacheMode"] = "off";
    opt["CacheMaxSize"] = -1;
    opt["CacheMaxAge"] = 3600000000000LL;
    opt["DirCacheTime"] = 300000000000LL;
    opt["ReadOnly"] = false;
    return opt;
}

// The scalar values here differ from the defaults that the "defaults" rows expect (4, 8, 4, 3 and
// false in the config), so an option that is dropped on the way shows up as a wrong body.
SyncOptions allOptions()
{
    SyncOptions options;
    options.transfers = 2;
    options.checkers = 3;
    // Zero is a real value here and must be sent as "MultiThreadStreams":0, not be taken as unset
    // and left out.
    options.multiThreadStreams = 0;
    options.retries = 1;
    options.checkSum = true;
    options.maxDepth = 2;
    options.maxAge = QStringLiteral("2d");
    // Given without a unit. The expected bodies and command lines have "10M", so the API adds the
    // M to a bare number.
    options.maxSize = QStringLiteral("10");
    options.excludeRule = QStringList{QStringLiteral("*.tmp"), QStringLiteral("cache")};
    // Followed by sync/sync and sync/bisync, while sync/copy still sends true. The "all" rows of
    // exactBodies_data() pin both.
    options.createEmptySrcDirs = false;
    options.force = true;
    options.resync = true;
    return options;
}

// Sends one request of this area by name; `view` is the requesting view.
QVariant send(const QString& request, const ViewHandle& ref)
{
    const auto copy = JobGroupType::copy;
    const QString left = QStringLiteral("left");
    // One remote name comes without a colon and one with it; both must end up with exactly one, as
    // "left:" and "right:". The leading slash of "/a/b.txt" must go, since the body expects
    // "a/b.txt".
    if (request == QLatin1String("copyfile"))
        return run(API::copyFileJob(left, QStringLiteral("/a/b.txt"), QStringLiteral("right:"), QStringLiteral("c/b.txt"), true, copy, ref));
    // Source and destination are the same remote, and the false after the target path is what
    // turns "_async" off.
    if (request == QLatin1String("copyfile sync"))
        return run(API::copyFileJob(left, QStringLiteral("b.txt"), left, QStringLiteral("/b (2).txt"), false, copy, ref));
    if (request == QLatin1String("movefile"))
        return run(API::moveFileJob(left, QStringLiteral("/a/b.txt"), QStringLiteral("right"), QStringLiteral("/b.txt"), JobGroupType::move, ref));
    if (request == QLatin1String("mkdir"))
        return run(API::createDirectoryJob(left, QStringLiteral("a/new"), JobGroupType::rename, ref));
    // A local root stays "/" and gets no colon. The trailing true asks for an async job; the
    // "mkdir" request above leaves it out and gets "_async":false.
    if (request == QLatin1String("mkdir async"))
        return run(API::createDirectoryJob(QStringLiteral("/"), QStringLiteral("tmp/new"), JobGroupType::newFolder, ref, true));
    if (request == QLatin1String("rmdir"))
        return run(API::deleteEmptyDirectoryJob(left, QStringLiteral("a/empty"), ref));
    // A drive root already names a place, so "C:/" must pass through unchanged and not become
    // "C:/:".
    if (request == QLatin1String("purge"))
        return run(API::deleteDirectoryJob(QStringLiteral("C:/"), QStringLiteral("Users/x"), ref));
    // Names full of glob characters, one of them with a leading slash. "d/{x}?" must become the
    // rule "/d/\{x\}\?", or the delete would match other files as well. The folder "d" is one
    // level deep, which gives the "MaxDepth":2 of the expected body.
    if (request == QLatin1String("delete"))
        return run(API::deleteMultipleFilesJob(left, QStringLiteral("d"),
                                               {QStringLiteral("d/*"), QStringLiteral("/d/a[1].txt"), QStringLiteral("d/{x}?")}, ref));
    if (request == QLatin1String("sync/copy defaults"))
        return run(API::syncCopyJob(QStringLiteral("left:a"), QStringLiteral("right:b"), JobGroupType::upload, ref));
    if (request == QLatin1String("sync/copy all"))
        return run(API::syncCopyJob(QStringLiteral("left:a"), QStringLiteral("right:b"), copy, ref, allOptions()));
    if (request == QLatin1String("sync/sync"))
        return run(API::syncSyncJob(QStringLiteral("left:a"), QStringLiteral("/tmp/b"), JobGroupType::sync, ref, SyncOptions()));
    if (request == QLatin1String("sync/sync all"))
        return run(API::syncSyncJob(QStringLiteral("left:a"), QStringLiteral("right:b"), JobGroupType::sync, ref, allOptions()));
    if (request == QLatin1String("sync/bisync"))
        return run(API::syncBisyncJob(QStringLiteral("left:a"), QStringLiteral("right:b"), JobGroupType::sync, ref, SyncOptions()));
    if (request == QLatin1String("sync/bisync all"))
        return run(API::syncBisyncJob(QStringLiteral("left:a"), QStringLiteral("right:b"), JobGroupType::sync, ref, allOptions()));
    if (request == QLatin1String("sync/move"))
        return run(API::syncMoveJob(QStringLiteral("left:a"), QStringLiteral("right:b"), JobGroupType::move, ref));
    if (request == QLatin1String("mount"))
        return run(API::mount(QStringLiteral("left:"), QStringLiteral("/mnt/left"), QStringLiteral("mount"), mountOptions(), vfsOptions(), ref));
    if (request == QLatin1String("unmount"))
        return run(API::unmount(QStringLiteral("/mnt/left"), ref));
    if (request == QLatin1String("unmountall"))
        return run(API::unmountAllActiveMounts(ref));
    // The list call takes no view, so ref goes unused, and the result is just the number of
    // mounts.
    if (request == QLatin1String("listmounts"))
        return QVariant::fromValue(run(API::fetchMountList()).size());
    // Force and resync are set on purpose: the one-way run that uses these options must leave both
    // flags out.
    SyncOptions checksum;
    checksum.checkSum = true;
    checksum.force = true;
    checksum.resync = true;
    checksum.createEmptySrcDirs = false;
    // The false asks for a one-way run and the last argument is the config path. Just the output
    // is returned; tests that need the error call the API directly.
    if (request == QLatin1String("command sync"))
        return run(API::runSyncCommandOutcome(QStringLiteral("left:a"), QStringLiteral("right:b"), JobGroupType::sync,
                                              ref, checksum, false, QStringLiteral("/c/rclone.conf")))
            .output;
    // The true asks for a bisync run, which does take --resync and --force. An empty config path
    // must leave out the --config argument altogether.
    if (request == QLatin1String("command bisync"))
        return run(API::runSyncCommandOutcome(QStringLiteral("left:a"), QStringLiteral("right:b"), JobGroupType::sync,
                                              ref, allOptions(), true, QString()))
            .output;
    // All but the exclude rules stays at its default, so the copy run is expected to carry
    // --create-empty-src-dirs, which the "command sync" run turns off.
    SyncOptions excludes;
    excludes.excludeRule = QStringList{QStringLiteral("b.old"), QStringLiteral("*.iso")};
    if (request == QLatin1String("command copy"))
        return run(API::runCopyCommandOutcome(QStringLiteral("left:a"), QStringLiteral("right:b"), ref, excludes,
                                              QStringLiteral("/c/rclone.conf")))
            .output;
    if (request == QLatin1String("dedupe"))
        return run(API::dedupeWithCoreCommand(left, QStringLiteral("a b"))).output;
    // Here the path is already absolute while the fs is "/". The two must join to "/home/u/a b",
    // without a doubled slash.
    if (request == QLatin1String("dedupe local root"))
        return run(API::dedupeWithCoreCommand(QStringLiteral("/"), QStringLiteral("/home/u/a b"))).output;
    if (request == QLatin1String("dedupe drive root"))
        return run(API::dedupeWithCoreCommand(QStringLiteral("C:/"), QStringLiteral("Users/x"))).output;
    // A mistyped request name in a data row ends the test program here, so it can't pass as an
    // empty result.
    qFatal("unknown request %s", qPrintable(request));
    return {};
}

} // namespace

// Qt Test calls init() before and cleanup() after each data row, so a row begins with a freshly
// started core. The tests rely on that when they expect exactly one request or one call log entry.
class TestApiJobs : public QObject {
    Q_OBJECT
private:
    // Holds what the tests look at after a request: stub for what was sent, context for the call
    // log, and told for the error dialogs that were asked for.
    StubServerCore m_core;

private Q_SLOTS:
    void init()
    {
        QVERIFY(m_core.start());
    }

    // The logs are searched before end() is called, while they still hold what the row wrote. The
    // check covers all tests of the class, including those that don't look at the logs themselves.
    void cleanup()
    {
        QVERIFY(!allLogAndCallLogText().contains(QStringLiteral("s3cr3t-Pass")));
        m_core.end();
    }

    // The name in the request column is the one send() understands, so a new row needs a branch
    // there too. Bodies are compared as bytes: key order, number format and the lack of blanks all
    // count.
    void exactBodies_data()
    {
        // Plain literals in the rows end up as QString, because Qt Test's stream operator converts
        // a char pointer. The QByteArray columns therefore need the explicit QByteArray around
        // their literals, or the column types wouldn't match.
        QTest::addColumn<QString>("request");
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("copyfile") << "copyfile" << QByteArray("/operations/copyfile")
                                  << QByteArray(R"({"srcFs":"left:","srcRemote":"a/b.txt","dstFs":"right:","dstRemote":"c/b.txt","_async":true})");
        // Blanks and parentheses in a name go out as they are. Escaping belongs to the filter
        // rules of the delete request, not to a plain remote path.
        QTest::newRow("copyfile sync") << "copyfile sync" << QByteArray("/operations/copyfile")
                                       << QByteArray(R"({"srcFs":"left:","srcRemote":"b.txt","dstFs":"left:","dstRemote":"b (2).txt","_async":false})");
        QTest::newRow("movefile") << "movefile" << QByteArray("/operations/movefile")
                                  << QByteArray(R"({"srcFs":"left:","srcRemote":"a/b.txt","dstFs":"right:","dstRemote":"b.txt","_async":true})");
        QTest::newRow("mkdir") << "mkdir" << QByteArray("/operations/mkdir")
                               << QByteArray(R"({"fs":"left:","remote":"a/new","_async":false})");
        QTest::newRow("mkdir async") << "mkdir async" << QByteArray("/operations/mkdir")
                                     << QByteArray(R"({"fs":"/","remote":"tmp/new","_async":true})");
        QTest::newRow("rmdir") << "rmdir" << QByteArray("/operations/rmdir")
                               << QByteArray(R"({"fs":"left:","remote":"a/empty","_async":false})");
        QTest::newRow("purge") << "purge" << QByteArray("/operations/purge")
                               << QByteArray(R"({"fs":"C:/","remote":"Users/x","_async":true})");
        // Every name escaped and anchored at the root.
        QTest::newRow("delete") << "delete" << QByteArray("/operations/delete")
                                << QByteArray("{\"fs\":\"left:\",\"remote\":\"\",\"_config\":{\"MaxDepth\":2},\"_async\":true,"
                                              "\"_filter\":{\"IncludeRule\":[\"/d/\\\\*\",\"/d/a\\\\[1\\\\].txt\",\"/d/\\\\{x\\\\}\\\\?\"]}}");
        // With no options passed, "_filter" is an empty object and "MaxDepth" is left out. The
        // sync/sync and sync/bisync rows differ: with default options they still send an empty
        // "ExcludeRule" list.
        QTest::newRow("sync/copy defaults")
            << "sync/copy defaults" << QByteArray("/sync/copy")
            << QByteArray(R"({"srcFs":"left:a","dstFs":"right:b","createEmptySrcDirs":true,"_async":true,)"
                          R"("_config":{"Transfers":4,"Checkers":8,"MultiThreadStreams":4,"Retries":3,"CheckSum":false},"_filter":{}})");
        // The options set createEmptySrcDirs to false, yet a copy is expected to send true. Force
        // and resync have no key in this body.
        QTest::newRow("sync/copy all")
            << "sync/copy all" << QByteArray("/sync/copy")
            << QByteArray(R"({"srcFs":"left:a","dstFs":"right:b","createEmptySrcDirs":true,"_async":true,)"
                          R"("_config":{"Transfers":2,"Checkers":3,"MultiThreadStreams":0,"Retries":1,"CheckSum":true,"MaxDepth":2},)"
                          R"("_filter":{"MaxAge":"2d","MaxSize":"10M","ExcludeRule":["*.tmp","cache"]}})");
        // A local destination path stays without a colon, and the empty exclude list is sent as
        // [].
        QTest::newRow("sync/sync")
            << "sync/sync" << QByteArray("/sync/sync")
            << QByteArray(R"({"srcFs":"left:a","dstFs":"/tmp/b","createEmptySrcDirs":true,"_async":true,)"
                          R"("_config":{"Transfers":4,"Checkers":8,"MultiThreadStreams":4,"Retries":3,"CheckSum":false},)"
                          R"("_filter":{"ExcludeRule":[]}})");
        // Same options as the copy above, but here "createEmptySrcDirs" follows them and becomes
        // false.
        QTest::newRow("sync/sync all")
            << "sync/sync all" << QByteArray("/sync/sync")
            << QByteArray(R"({"srcFs":"left:a","dstFs":"right:b","createEmptySrcDirs":false,"_async":true,)"
                          R"("_config":{"Transfers":2,"Checkers":3,"MultiThreadStreams":0,"Retries":1,"CheckSum":true,"MaxDepth":2},)"
                          R"("_filter":{"MaxAge":"2d","MaxSize":"10M","ExcludeRule":["*.tmp","cache"]}})");
        // Bisync names its two sides "path1" and "path2", and "checkSync" is the string "true",
        // not a boolean as its neighbours are.
        QTest::newRow("sync/bisync")
            << "sync/bisync" << QByteArray("/sync/bisync")
            << QByteArray(R"({"path1":"left:a","path2":"right:b","resync":false,"createEmptySrcDirs":true,"force":false,)"
                          R"("checkSync":"true","_async":true,)"
                          R"("_config":{"Transfers":4,"Checkers":8,"MultiThreadStreams":4,"Retries":3,"CheckSum":false},)"
                          R"("_filter":{"ExcludeRule":[]}})");
        // The one job body here in which resync and force appear as true, since the sync/copy and
        // sync/sync bodies have no such keys.
        QTest::newRow("sync/bisync all")
            << "sync/bisync all" << QByteArray("/sync/bisync")
            << QByteArray(R"({"path1":"left:a","path2":"right:b","resync":true,"createEmptySrcDirs":false,"force":true,)"
                          R"("checkSync":"true","_async":true,)"
                          R"("_config":{"Transfers":2,"Checkers":3,"MultiThreadStreams":0,"Retries":1,"CheckSum":true,"MaxDepth":2},)"
                          R"("_filter":{"MaxAge":"2d","MaxSize":"10M","ExcludeRule":["*.tmp","cache"]}})");
        // The move call takes no options, so its body has neither "_config" nor "_filter".
        QTest::newRow("sync/move")
            << "sync/move" << QByteArray("/sync/move")
            << QByteArray(R"({"srcFs":"left:a","dstFs":"right:b","createEmptySrcDirs":true,"deleteEmptySrcDirs":true,"_async":true})");
        // A one-way dry run: no resync or force even when set, no empty folders when off.
        QTest::newRow("command sync")
            << "command sync" << QByteArray("/core/command")
            << QByteArray(R"({"command":"sync","arg":["left:a","right:b","--transfers=4","--multi-thread-streams=4",)"
                          R"("--checkers=8","--retries=3","--use-json-log=true","--log-level=NOTICE","--config=/c/rclone.conf",)"
                          R"("--dry-run","--checksum"],"_async":false,"returnType":"STREAM"})");
        // Order of the arguments counts as well. Each exclude rule becomes its own --exclude
        // argument, and --resync and --force are there because this is a two-way run.
        QTest::newRow("command bisync")
            << "command bisync" << QByteArray("/core/command")
            << QByteArray(R"({"command":"bisync","arg":["left:a","right:b","--transfers=2","--multi-thread-streams=0",)"
                          R"("--checkers=3","--retries=1","--use-json-log=true","--log-level=NOTICE","--dry-run","--resync","--checksum",)"
                          R"("--force","--max-age=2d","--max-depth=2","--max-size=10M","--exclude=*.tmp","--exclude=cache"],)"
                          R"("_async":false,"returnType":"STREAM"})");
        QTest::newRow("command copy")
            << "command copy" << QByteArray("/core/command")
            << QByteArray(R"({"command":"copy","arg":["left:a","right:b","--transfers=4","--multi-thread-streams=4",)"
                          R"("--checkers=8","--retries=3","--use-json-log=true","--log-level=NOTICE","--config=/c/rclone.conf",)"
                          R"("--dry-run","--create-empty-src-dirs","--exclude=b.old","--exclude=*.iso"],"_async":false,"returnType":"STREAM"})");
        // The shown folder alone, on the prepared fs.
        QTest::newRow("dedupe")
            << "dedupe" << QByteArray("/core/command")
            << QByteArray(R"({"command":"dedupe","arg":["left:a b","--dedupe-mode=rename","--max-depth=1",)"
                          R"("--use-json-log=true","--log-level=DEBUG"],"_async":false,"returnType":"STREAM"})");
        // An fs of "/" disappears into the absolute path, so the argument is a plain local path
        // with no remote prefix.
        QTest::newRow("dedupe local root")
            << "dedupe local root" << QByteArray("/core/command")
            << QByteArray(R"({"command":"dedupe","arg":["/home/u/a b","--dedupe-mode=rename","--max-depth=1",)"
                          R"("--use-json-log=true","--log-level=DEBUG"],"_async":false,"returnType":"STREAM"})");
        // Drive root and path are joined to "C:/Users/x", with the single slash that the root
        // already has.
        QTest::newRow("dedupe drive root")
            << "dedupe drive root" << QByteArray("/core/command")
            << QByteArray(R"({"command":"dedupe","arg":["C:/Users/x","--dedupe-mode=rename","--max-depth=1",)"
                          R"("--use-json-log=true","--log-level=DEBUG"],"_async":false,"returnType":"STREAM"})");
        // Both option objects must come through with their keys in the order in which
        // mountOptions() and vfsOptions() add them, and with an empty string and a negative number
        // intact.
        QTest::newRow("mount")
            << "mount" << QByteArray("/mount/mount")
            << QByteArray(R"({"fs":"left:","mountPoint":"/mnt/left","mountType":"mount",)"
                          R"("mountOpt":{"VolumeName":"","NetworkMode":false,"AllowOther":true},)"
                          R"("vfsOpt":{"CacheMode":"off","CacheMaxSize":-1,"CacheMaxAge":3600000000000,"DirCacheTime":300000000000,"ReadOnly":false}})");
        QTest::newRow("unmount") << "unmount" << QByteArray("/mount/unmount") << QByteArray(R"({"mountPoint":"/mnt/left"})");
        // A request without parameters still sends an empty JSON object, not an empty body.
        QTest::newRow("unmountall") << "unmountall" << QByteArray("/mount/unmountall") << QByteArray("{}");
        // The list request carries a "_group" key, which the mount and unmount bodies above don't
        // have.
        QTest::newRow("listmounts") << "listmounts" << QByteArray("/mount/listmounts")
                                    << QByteArray(R"({"_group":"nimbara/look"})");
    }

    // The result of send() is ignored, since just the recorded request matters. Results and log
    // entries are checked by the tests that follow.
    void exactBodies()
    {
        QFETCH(QString, request);
        QFETCH(QByteArray, path);
        QFETCH(QByteArray, body);
        FakeView view;
        send(request, view.handle());
        // Exactly one request: a retry or an extra lookup before the job would fail here, before
        // the last request is compared.
        QCOMPARE(m_core.stub->requestCount(), 1);
        const RecordedRequest recorded = m_core.stub->lastRequest();
        QCOMPARE(recorded.method, QByteArray("POST"));
        QCOMPARE(recorded.path, path);
        QCOMPARE(recorded.body, body);
        QCOMPARE(recorded.headers.value("content-type"), QByteArray("application/json"));
    }

    // The name column shows where an entry gets its title: from the job group that send() passes,
    // not from the endpoint. A sync/copy sent as an upload is listed as "Upload".
    void successResultsAndEntries_data()
    {
        QTest::addColumn<QString>("request");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QVariant>("result");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("message");
        QTest::newRow("copyfile") << "copyfile" << QByteArray(R"({"jobid":7})") << QVariant(qint64(7)) << "Copy" << R"({"jobid":7})";
        // A reply without a job id counts as a success with result 0, which must stay distinct
        // from the -1 of a failed call.
        QTest::newRow("rmdir") << "rmdir" << QByteArray("{}") << QVariant(qint64(0)) << "Delete" << "{}";
        // The directory is created here as a step of a rename, so the entry says "Rename";
        // rejectedRequests_data() sends one from the new folder group and expects "New Folder".
        QTest::newRow("mkdir") << "mkdir" << QByteArray("{}") << QVariant(qint64(0)) << "Rename" << "{}";
        QTest::newRow("delete") << "delete" << QByteArray(R"({"jobid":9})") << QVariant(qint64(9)) << "Delete" << R"({"jobid":9})";
        QTest::newRow("sync/copy") << "sync/copy defaults" << QByteArray(R"({"jobid":3})") << QVariant(qint64(3)) << "Upload" << R"({"jobid":3})";
        QTest::newRow("bisync") << "sync/bisync" << QByteArray(R"({"jobid":4})") << QVariant(qint64(4)) << "Sync" << R"({"jobid":4})";
        // Mount and unmount give true, and their entries have an empty message, where the job
        // entries above repeat the reply.
        QTest::newRow("mount") << "mount" << QByteArray("{}") << QVariant(true) << "Mount" << "";
        QTest::newRow("unmount") << "unmount" << QByteArray("{}") << QVariant(true) << "Unmount" << "";
        QTest::newRow("unmountall") << "unmountall" << QByteArray("{}") << QVariant(true) << "Unmount" << "";
        // The output of a command run comes back unchanged, with its line breaks and the closing
        // "{}", while the entry's message stays empty.
        QTest::newRow("command copy") << "command copy" << QByteArray("{\"level\":\"warning\"}\n{}\n")
                                      << QVariant(QStringLiteral("{\"level\":\"warning\"}\n{}\n")) << "Copy" << "";
    }

    // The reply has to be set before the send, as send() returns after the whole exchange is over.
    void successResultsAndEntries()
    {
        QFETCH(QString, request);
        QFETCH(QByteArray, reply);
        QFETCH(QVariant, result);
        QFETCH(QString, name);
        QFETCH(QString, message);
        m_core.stub->setDefaultReply(StubReply::json(reply));
        FakeView view;
        QCOMPARE(send(request, view.handle()), result);
        const QList<APICallLog> log = m_core.context->callLog().state();
        // One request must write one entry. The size is checked first, so first() is never called
        // on an empty list.
        QCOMPARE(log.size(), 1);
        QCOMPARE(log.first().eventType, QStringLiteral("INFO"));
        QCOMPARE(log.first().name, name);
        QCOMPARE(log.first().status, OperationStatus::success);
        QCOMPARE(log.first().message, message);
        // A success must not leave an error line behind, even where the output itself holds a
        // warning, as in the "command copy" row.
        QVERIFY(errorLines().isEmpty());
    }

    // Status 500 on each request: its result, its error line(s), its entry and the dialog.
    void rejectedRequests_data()
    {
        QTest::addColumn<QString>("request");
        QTest::addColumn<QVariant>("result");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("message");
        // Whether a network error is reported to the user: true expects exactly one report, false
        // none.
        QTest::addColumn<bool>("dialog");
        // A failed job call gives -1. Zero can't serve for that, as it is the result of a success
        // without a job id.
        const QVariant noJob(qint64(-1));
        const QString code = QStringLiteral("Status Code: 500");
        QTest::newRow("copyfile") << "copyfile" << noJob << QStringList{"Failed to copy file. Status Code: 500"} << "Copy" << code << true;
        QTest::newRow("movefile") << "movefile" << noJob << QStringList{"Failed to move file. Status Code: 500"} << "Move" << code << true;
        QTest::newRow("mkdir") << "mkdir async" << noJob << QStringList{"Failed to create directory. Status Code: 500"} << "New Folder" << code << true;
        QTest::newRow("rmdir") << "rmdir" << noJob << QStringList{"Failed to delete directory. Status Code: 500"} << "Delete" << code << true;
        QTest::newRow("purge") << "purge" << noJob << QStringList{"Failed to delete directory. Status Code: 500"} << "Delete" << code << true;
        QTest::newRow("delete") << "delete" << noJob << QStringList{"Failed to delete files. Status Code: 500"} << "Delete" << code << true;
        QTest::newRow("sync/copy") << "sync/copy all" << noJob << QStringList{"Failed to sync/copy. Status Code: 500"} << "Copy" << code << true;
        QTest::newRow("sync/sync") << "sync/sync" << noJob << QStringList{"Failed to sync/sync. Status Code: 500"} << "Sync" << code << true;
        QTest::newRow("sync/bisync") << "sync/bisync" << noJob << QStringList{"Failed to sync/bisync. Status Code: 500"} << "Sync" << code << true;
        QTest::newRow("sync/move") << "sync/move" << noJob << QStringList{"Failed to sync/move. Status Code: 500"} << "Move" << code << true;
        // A dry run that was rejected returns an empty output, so the caller must look at the
        // error to tell it from a run with nothing to say.
        QTest::newRow("command sync") << "command sync" << QVariant(QString()) << QStringList{"Failed to dry run. Status Code: 500"} << "Sync" << code << true;
        QTest::newRow("command copy") << "command copy" << QVariant(QString()) << QStringList{"Failed to dry run. Status Code: 500"} << "Copy" << code << true;
        // A rejected mount logs a second line with the reply body, which may echo the request. The
        // log tests at the end depend on its options being removed. No dialog is expected for the
        // mount and unmount rows.
        QTest::newRow("mount") << "mount" << QVariant(false)
                               << QStringList{"Failed to mount/mount. Status Code: 500", "body: {\"error\":\"boom\"}"} << "Mount" << code << false;
        // The unmount entry carries the bare status number.
        QTest::newRow("unmount") << "unmount" << QVariant(false) << QStringList{"Failed to mount/unmount. Status Code: 500"} << "Unmount" << "500" << false;
        QTest::newRow("unmountall") << "unmountall" << QVariant(false) << QStringList{"Failed to mount/unmountall. Status Code: 500"} << "Unmount" << code << false;
    }

    // The same reply serves all rows, so differences between them come from the API methods alone.
    void rejectedRequests()
    {
        QFETCH(QString, request);
        QFETCH(QVariant, result);
        QFETCH(QStringList, lines);
        QFETCH(QString, name);
        QFETCH(QString, message);
        QFETCH(bool, dialog);
        m_core.stub->setDefaultReply(StubReply::json(R"({"error":"boom"})", 500));
        FakeView view;
        QCOMPARE(send(request, view.handle()), result);
        // Compares the full list, so the rows other than "mount" also prove that the reply body
        // isn't logged for them.
        QCOMPARE(errorLines(), lines);
        const QList<APICallLog> log = m_core.context->callLog().state();
        QCOMPARE(log.size(), 1);
        QCOMPARE(log.first().eventType, QStringLiteral("ERROR"));
        QCOMPARE(log.first().name, name);
        QCOMPARE(log.first().status, OperationStatus::failed);
        QCOMPARE(log.first().message, message);
        QCOMPARE(m_core.told->networkErrors.size(), dialog ? 1 : 0);
    }

    // A hang past the limit: the exception line, an exception entry with the dialog while
    // the view is shown, none once it is hidden.
    void exceptions_data()
    {
        // The operation is the name at the start of the error line. For command runs it isn't the
        // name of the method called: runSyncCommandOutcome logs as runSyncJobWithCoreCommand, and
        // anyone who searches the log needs that name.
        QTest::addColumn<QString>("request");
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("name");
        QTest::newRow("copyfile") << "copyfile" << "copyFileJob" << "Copy";
        QTest::newRow("purge") << "purge" << "deleteDirectoryJob" << "Delete";
        QTest::newRow("delete") << "delete" << "deleteMultipleFilesJob" << "Delete";
        QTest::newRow("bisync") << "sync/bisync" << "syncBisyncJob" << "Sync";
        QTest::newRow("command sync") << "command sync" << "runSyncJobWithCoreCommand" << "Sync";
        QTest::newRow("command copy") << "command copy" << "runCopyJobWithCoreCommand" << "Copy";
        QTest::newRow("mount") << "mount" << "mount" << "Mount";
        QTest::newRow("unmount") << "unmount" << "unmount" << "Unmount";
        QTest::newRow("unmountall") << "unmountall" << "unmountAllActiveMounts" << "Unmount";
    }

    void exceptions()
    {
        QFETCH(QString, request);
        QFETCH(QString, operation);
        QFETCH(QString, name);
        // The stub never completes its answer, so the request ends through its own time limit and
        // not through a status code.
        m_core.stub->setDefaultReply(StubReply::hanging());
        FakeView view;
        send(request, view.handle());
        // The line is checked before the second send, while the log holds the first request alone.
        QCOMPARE(errorLines(), QStringList{operation + QStringLiteral(" - Error: Request timed out")});
        QCOMPARE(m_core.context->callLog().state().size(), 1);
        const APICallLog entry = m_core.context->callLog().state().first();
        QCOMPARE(entry.name, name);
        QCOMPARE(entry.status, OperationStatus::exception);
        QCOMPARE(entry.message, QStringLiteral("Request timed out"));
        // All rows expect the dialog here, mount and unmount included, although a status 500 on
        // those three shows none.
        QCOMPARE(m_core.told->networkErrors.size(), 1);

        // A new handle from the same view now reports it as hidden. The second request times out
        // too, but both counts must stay at 1 instead of going to 2.
        view.shown = false;
        send(request, view.handle());
        QCOMPARE(m_core.context->callLog().state().size(), 1);
        QCOMPARE(m_core.told->networkErrors.size(), 1);
    }

    // The depth is the number of parts plus one: "docs" gives 2 and "docs/2024" gives 3. A
    // backslash separates parts as well. A trailing slash counts as one more, empty part, so
    // "docs/2024/" gives 4.
    void deleteDepth_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("depth");
        QTest::newRow("root") << "" << 1;
        QTest::newRow("one part") << "docs" << 2;
        QTest::newRow("two parts") << "docs/2024" << 3;
        QTest::newRow("backslash") << "docs\\2024" << 3;
        QTest::newRow("trailing slash") << "docs/2024/" << 4;
    }

    void deleteDepth()
    {
        QFETCH(QString, path);
        QFETCH(int, depth);
        QCOMPARE(API::deleteDepth(path), depth);
    }

    // A rule begins with exactly one slash, whether or not the file name had one. The slash ties
    // the rule to the root, so that "/a/b.txt" can't match an "a/b.txt" deeper down.
    void fileIncludeRule_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("rule");
        QTest::newRow("plain") << "a/b.txt" << "/a/b.txt";
        QTest::newRow("leading slash") << "/a/b.txt" << "/a/b.txt";
        QTest::newRow("star") << "*" << "/\\*";
        // Without the C++ escapes the name is d/a\b*c?d[e]f{g} and the rule
        // /d/a\\b\*c\?d\[e\]f\{g\}. The backslash of the name is doubled once; the ones added for
        // the other characters must not be escaped again.
        QTest::newRow("every glob character") << "d/a\\b*c?d[e]f{g}" << "/d/a\\\\b\\*c\\?d\\[e\\]f\\{g\\}";
        // Characters that mean nothing to a glob stay as they are, so blanks and non-ASCII letters
        // get no backslash.
        QTest::newRow("blank and unicode") << "d/ü x.txt" << "/d/ü x.txt";
    }

    void fileIncludeRule()
    {
        QFETCH(QString, file);
        QFETCH(QString, rule);
        QCOMPARE(API::fileIncludeRule(file), rule);
    }

    // rclone answers a failed command with status 200 and its error object at the end.
    void failedCommandRunIsAFailure()
    {
        // Three kinds of output in a row: a JSON log line, a plain line with date and time, and
        // the error object spread over several lines. The parser has to find the object at the end
        // although the text as a whole isn't valid JSON.
        const QByteArray reply = "{\"level\":\"error\",\"msg\":\"error reading source root directory\"}\n"
                                 "2024/01/02 03:04:05 Failed to sync: directory not found\n"
                                 "{\n\t\"error\": \"exit status 3\",\n\t\"input\": {\"command\": \"sync\"},\n"
                                 "\t\"path\": \"core/command\",\n\t\"status\": 500\n}\n";
        m_core.stub->setDefaultReply(StubReply::json(reply));
        FakeView view;
        const CommandOutcome outcome = run(API::runSyncCommandOutcome(QStringLiteral("left:a"), QStringLiteral("right:b"),
                                                                      JobGroupType::sync, view.handle(), SyncOptions(),
                                                                      false, QString()));
        // Built from two parts: the plain line without its date and time, then the object's error
        // value in brackets. The JSON log line adds nothing to it.
        const QString error = QStringLiteral("Failed to sync: directory not found (exit status 3)");
        // The output is kept whole next to the error, so the log lines of a failed run can still
        // be shown.
        QCOMPARE(outcome.output, QString::fromUtf8(reply));
        QCOMPARE(outcome.error, std::optional<QString>(error));
        QCOMPARE(errorLines(), QStringList{QStringLiteral("runSyncJobWithCoreCommand - Error: ") + error});
        const QList<APICallLog> log = m_core.context->callLog().state();
        QCOMPARE(log.size(), 1);
        QCOMPARE(log.first().status, OperationStatus::failed);
        QCOMPARE(log.first().message, error);
        QCOMPARE(m_core.told->networkErrors.size(), 1);

        // Without plain lines the error value is the text; dedupe writes no entry and gives
        // the failure apart from the log.
        m_core.stub->setDefaultReply(StubReply::json(R"({"error":"exit status 1","status":500})"));
        // Clears the application log alone, so errorLines() below shows just the dedupe run. The
        // call log keeps the entry of the sync run, which is why its size must still be 1
        // afterwards.
        Global::logger()->clear();
        const CommandOutcome dedupe = run(API::dedupeWithCoreCommand(QStringLiteral("left"), QStringLiteral("a")));
        QCOMPARE(dedupe.error, std::optional<QString>(QStringLiteral("exit status 1")));
        QCOMPARE(dedupe.output, QStringLiteral(R"({"error":"exit status 1","status":500})"));
        QCOMPARE(errorLines(), QStringList{"dedupeWithCoreCommand - Error: exit status 1"});
        QCOMPARE(m_core.context->callLog().state().size(), 1);

        // A successful run ends in "{}" and is returned as it came.
        QCOMPARE(API::commandError(QStringLiteral("{\"level\":\"warning\",\"msg\":\"x\"}\n{}\n")), std::nullopt);
        // No output at all isn't a failure either, because there is no error object in it.
        QCOMPARE(API::commandError(QString()), std::nullopt);
    }

    void dedupeFailuresWriteNoEntry_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("error");
        // The body has no error key, so the status code becomes the error text.
        QTest::newRow("no reason") << QByteArray("{}") << "Status Code: 500";
        QTest::newRow("rclone's reason") << QByteArray(R"({"error":"unknown flag: --max-depth","status":500})")
                                         << "unknown flag: --max-depth";
    }

    // A refused run is a failure with rclone's reason, or the status without one.
    void dedupeFailuresWriteNoEntry()
    {
        QFETCH(QByteArray, reply);
        QFETCH(QString, error);
        m_core.stub->setDefaultReply(StubReply::json(reply, 500));
        const CommandOutcome outcome = run(API::dedupeWithCoreCommand(QStringLiteral("left"), QStringLiteral("a")));
        QCOMPARE(outcome.error, std::optional<QString>(error));
        // The reply body goes into the error and not into the output, unlike a failed run with
        // status 200, which keeps its output.
        QCOMPARE(outcome.output, QString());
        // The log line gives the status in both rows; rclone's reason is in the outcome alone.
        QCOMPARE(errorLines(), QStringList{"Failed to dedupe. Status Code: 500"});
        QVERIFY(m_core.context->callLog().state().isEmpty());
        QVERIFY(m_core.told->networkErrors.isEmpty());
    }

    // An fs or path that begins with "-" would become a flag of the command line.
    void commandArgumentsThatLookLikeFlagsAreRefused()
    {
        FakeView view;
        // The first two calls put the bad text on different sides, as source here and as
        // destination in the copy, so both arguments are proved to be checked.
        QVERIFY(run(API::runSyncCommandOutcome(QStringLiteral("--delete-before"), QStringLiteral("right:b"),
                                               JobGroupType::sync, view.handle(), SyncOptions(), false, QString()))
                    .error);
        QVERIFY(run(API::runCopyCommandOutcome(QStringLiteral("left:a"), QStringLiteral("-x"), view.handle(), SyncOptions(),
                                               QString()))
                    .error);
        // The colon is added to the remote name before the check, so the error line below ends in
        // "newest:".
        QVERIFY(run(API::dedupeWithCoreCommand(QStringLiteral("--dedupe-mode=newest"), QString())).error);
        // The refusal comes before the network: the stub must not have seen a single request.
        QCOMPARE(m_core.stub->requestCount(), 0);
        QCOMPARE(errorLines(),
                 QStringList({"runSyncJobWithCoreCommand - Error: refusing an fs or path that begins with \"-\": --delete-before",
                              "runCopyJobWithCoreCommand - Error: refusing an fs or path that begins with \"-\": -x",
                              "dedupeWithCoreCommand - Error: refusing an fs or path that begins with \"-\": --dedupe-mode=newest:"}));
        // Three refusals but two entries and two dialogs, since dedupe leaves it to its caller to
        // report the error.
        QCOMPARE(m_core.context->callLog().state().size(), 2);
        QCOMPARE(m_core.told->networkErrors.size(), 2);
    }

    // A place that carries its connection's options never goes to a command, whose line every
    // local user reads: refused with the reason naming the place without them, nothing sent.
    void placesWithOptionsAreRefused_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("place");
        // The named column is the place as it may be shown: the remote or backend and the path,
        // with the options between them cut out.
        QTest::addColumn<QString>("named");
        // The quoted url has colons of its own. The cut must run to the colon after the last
        // option, or part of the options would stay in the text.
        QTest::newRow("sync dry run, connection string")
            << "sync" << ":webdav,url='http://127.0.0.1:9',user=u,pass=c2VjcmV0:docs" << ":webdav:docs";
        // The quoted value holds both double quotes and a colon. If "b:c" were split at its colon,
        // the rest of the token would pass for a path.
        QTest::newRow("copy dry run, remote with a quoted option")
            << "copy" << "gd,token='{\"a\":\"b:c\"}':docs" << "gd:docs";
        // Place and path come apart here, and the place has no closing colon. After the cut they
        // must still join to "gd:docs".
        QTest::newRow("dedupe, remote with options") << "dedupe" << "gd,pass=c2VjcmV0" << "gd:docs";
    }

    void placesWithOptionsAreRefused()
    {
        QFETCH(QString, command);
        QFETCH(QString, place);
        QFETCH(QString, named);
        FakeView view;
        CommandOutcome outcome;
        // The sync run gets the place as source and the copy run as destination, so both sides of
        // a command are covered.
        if (command == QLatin1String("sync"))
            outcome = run(API::runSyncCommandOutcome(place, QStringLiteral("right:b"), JobGroupType::sync, view.handle(),
                                                     SyncOptions(), false, QString()));
        else if (command == QLatin1String("copy"))
            outcome = run(API::runCopyCommandOutcome(QStringLiteral("right:b"), place, view.handle(), SyncOptions(), QString()));
        else
            outcome = run(API::dedupeWithCoreCommand(place, QStringLiteral("docs")));
        // Takes the expected text from the same localization call with the stripped place, so a
        // new wording of the message doesn't break the test.
        const QString reason = AppLocalizations::of().placeOptionsKeptOffCommandLines(named);
        QCOMPARE(outcome.error, std::optional<QString>(reason));
        QCOMPARE(m_core.stub->requestCount(), 0);
        const QString logs = allLogAndCallLogText();
        QVERIFY2(logs.contains(reason), qPrintable(logs));
        // The first text comes from the sync and dedupe rows, the second from the quoted token of
        // the copy row. Searching for both in all rows keeps the check the same for each.
        QVERIFY2(!logs.contains(QStringLiteral("c2VjcmV0")) && !logs.contains(QStringLiteral("b:c")), qPrintable(logs));
    }

    void mountListParsing()
    {
        // Four replies are queued for the same path, and the four fetches below use them up in
        // this order. The first has an extra "MountedOn" key, which must be ignored.
        m_core.stub->enqueueReply("/mount/listmounts",
                             StubReply::json(R"({"mountPoints":[{"Fs":"left:","MountPoint":"/m/a","MountedOn":"x"},{"Fs":"/r","MountPoint":"/m/b"}]})"));
        m_core.stub->enqueueReply("/mount/listmounts", StubReply::json("{}"));
        // The fs is a number here, so the list is refused with an error line and not returned with
        // a converted value.
        m_core.stub->enqueueReply("/mount/listmounts", StubReply::json(R"({"mountPoints":[{"Fs":1,"MountPoint":"/m"}]})"));
        m_core.stub->enqueueReply("/mount/listmounts", StubReply::json("{}", 404));
        QCOMPARE(run(API::fetchMountList()),
                 QList<MountPoint>({{QStringLiteral("left:"), QStringLiteral("/m/a")}, {QStringLiteral("/r"), QStringLiteral("/m/b")}}));
        // From here on the fetches fail, and each gives an empty list, just as a server without
        // mounts would. Only the log tells the two apart.
        QCOMPARE(run(API::fetchMountList()), QList<MountPoint>());
        QCOMPARE(run(API::fetchMountList()), QList<MountPoint>());
        QCOMPARE(run(API::fetchMountList()), QList<MountPoint>());
        const QStringList lines = errorLines();
        QCOMPARE(lines.size(), 3);
        QVERIFY(lines.at(0).startsWith(QStringLiteral("fetchMountList - Error: ")));
        QVERIFY(lines.at(1).startsWith(QStringLiteral("fetchMountList - Error: ")));
        QCOMPARE(lines.at(2), QStringLiteral("Failed to mount/listmounts. Status Code: 404"));
        // Listing mounts only reads, and even its failures leave no entry in the call log.
        QVERIFY(m_core.context->callLog().state().isEmpty());
    }

    // The first three rows must come back unchanged. A comma or colon in a local path or after a
    // drive letter doesn't start options, so "/home/a,b/c:d" and "C:/x,y" stay whole.
    void fsOptionsStayOutOfLogs_data()
    {
        QTest::addColumn<QString>("fs");
        QTest::addColumn<QString>("safe");
        QTest::newRow("remote") << "gdrive:docs" << "gdrive:docs";
        QTest::newRow("local") << "/home/a,b/c:d" << "/home/a,b/c:d";
        QTest::newRow("drive") << "C:/x,y" << "C:/x,y";
        QTest::newRow("options") << "s3,secret_access_key=K3Y:bucket/a" << "s3:bucket/a";
        // The leading colon of a backend belongs to its name and stays. The colon in 'a:b' is
        // quoted and doesn't end the options, so ":s3:bucket" is left.
        QTest::newRow("backend") << ":s3,access_key_id=ID,secret_access_key='a:b':bucket" << ":s3:bucket";
        // With no colon to end the options, everything from the first comma on is dropped; the
        // text must not be shown just because it can't be parsed.
        QTest::newRow("unterminated") << "sftp,pass=P4SS" << "sftp";
    }

    void fsOptionsStayOutOfLogs()
    {
        QFETCH(QString, fs);
        QFETCH(QString, safe);
        QCOMPARE(logsafe::fs(fs), safe);
    }

    void requestsKeepRemoteOptionsOutOfTheLogs()
    {
        // One place used in four calls of different kinds: two jobs, a command and a mount.
        const QString secretFs = QStringLiteral(":sftp,host=h,pass=P4SSW0RD:dir");
        m_core.stub->setReply("/sync/bisync", StubReply::json(R"({"jobid":1})"));
        m_core.stub->setReply("/operations/copyfile", StubReply::json(R"({"jobid":2})"));
        // The rejected mount echoes the request with its options. Since a failed mount logs the
        // reply body, removing the options from the API's own messages isn't enough; the body must
        // be filtered too.
        m_core.stub->setReply("/mount/mount", StubReply::json(R"({"error":"no","input":{"fs":":sftp,host=h,pass=P4SSW0RD:dir"},"status":500})", 500));
        FakeView view;
        QCOMPARE(run(API::syncBisyncJob(secretFs, QStringLiteral("right:b"), JobGroupType::sync, view.handle(), SyncOptions())), 1);
        QCOMPARE(run(API::copyFileJob(secretFs, QStringLiteral("a"), QStringLiteral("right"), QStringLiteral("a"), true,
                                      JobGroupType::copy, view.handle())), 2);
        // Refused before it is sent, so it needs no reply of its own. The outcome is ignored here,
        // because the log lines below show the refusal.
        run(API::runSyncCommandOutcome(secretFs, QStringLiteral("right:b"), JobGroupType::sync, view.handle(), SyncOptions(), true,
                                       QString()));
        // This must stay the last call that reaches the stub: the check on lastRequest() below
        // reads its body.
        run(API::mount(secretFs, QStringLiteral("/m"), QStringLiteral("mount"), OrderedJson::object(), OrderedJson::object(), view.handle()));
        // The request itself carries the options; the logs do not.
        QVERIFY(m_core.stub->lastRequest().body.contains("P4SSW0RD"));
        // Taken after all four calls, so a single search covers the job lines, the refusal, the
        // mount's reply body and the call log entries.
        const QString logs = allLogAndCallLogText();
        QVERIFY2(!logs.contains(QStringLiteral("P4SSW0RD")), qPrintable(logs));
        // The stripped place must still be logged. Without this check, a log that dropped the line
        // altogether would pass as well.
        QVERIFY(logs.contains(QStringLiteral(">>> API: syncBisyncJob: src=:sftp:dir, dst=right:b")));
        // A command with the place is refused before anything is sent, naming the place without them.
        QVERIFY(logs.contains(AppLocalizations::of().placeOptionsKeptOffCommandLines(QStringLiteral(":sftp:dir"))));
        // Looks through all recorded requests, because the refused command ran before the mount
        // and wouldn't show as the last one.
        for (const RecordedRequest& request : m_core.stub->requests())
            QVERIFY(request.path != "/core/command");
    }
};

// The .moc include after this line is needed because the Q_OBJECT class is defined in a .cpp file,
// and its generated code has to be compiled together with it.
NIMBARA_TEST_GUILESS_MAIN(TestApiJobs)
#include "tst_apijobs.moc"
