// The request frame against a stub server: URL, headers, exact bodies, the failure
// convention (status 500, a hang past the limit, malformed JSON, JSON of the wrong type),
// call-log entries with their dialogs, and the requests Debian's rclone does not serve.
#include "logsearch.h"
#include "context/corecontext.h"
#include "rclone/api.h"
#include "rclone/apicalllognotifier.h"
#include "rclone/replybudget.h"
#include "stubhttpserver.h"
#include "stubservercore.h"
#include "temppreferences.h"
#include "util/applog.h"
#include "util/global.h"
#include "testmain.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

#include <qcoro/qcorotask.h>

#include <vector>

using namespace std::chrono_literals;

namespace {

// What the call log told the ui.
ViewHandle hiddenView()
{
    // The predicate answers false on each call, so a request given this handle finds its view not
    // shown, whatever the moment it asks.
    return ViewHandle([] { return false; });
}

// Keeps the logger's order, so a test can compare the whole list and thereby prove that no further
// line of that level was written. Such comparisons count on the logger holding nothing from an
// earlier test.
QStringList logLines(LogLevel level)
{
    QStringList lines;
    for (const LogEntry& entry : Global::logger()->entries()) {
        if (entry.level == level)
            lines.append(entry.message);
    }
    return lines;
}

// Blocks until the coroutine has finished while an event loop keeps running, so that timers and
// network events are still served. The task is moved in because a QCoro task cannot be copied.
template <typename T>
T run(QCoro::Task<T> task)
{
    return QCoro::waitFor(std::move(task));
}

// Turns both outcomes into text that one comparison can check: a reply with free 10 gives "about
// 10", a timeout gives the error's own message. Any other exception passes on to the caller. The
// name is taken by value so that the coroutine frame owns it across the suspension.
QCoro::Task<QString> aboutOrTimeout(QString fs)
{
    try {
        const RemoteAbout about = co_await API::fetchRemoteAbout(fs);
        co_return QStringLiteral("about %1").arg(about.free);
    } catch (const ApiTimeoutError& error) {
        co_return error.message();
    }
}

} // namespace

// Qt Test calls init and cleanup around each test function and around each row of its _data
// function, so the rows do not share a started core. A test may therefore change the connection,
// the limits or the stub's replies without undoing it for the next row, as far as starting and
// ending the core covers them.
class TestApiFrame : public QObject {
    Q_OBJECT
private:
    // Holds the stub server, the connection, the context and the record of what the ui was told.
    // Tests reach into it directly, and some replace or reset its parts before cleanup ends it.
    StubServerCore m_core;

    QString address() const { return m_core.address(); }

private Q_SLOTS:
    void init()
    {
        // A failure here makes Qt Test skip the test function, so no test runs against a server
        // that did not start.
        QVERIFY(m_core.start());
    }

    void cleanup()
    {
        // No credential ever reaches the log.
        QVERIFY(!allLogText().contains(QStringLiteral("s3cr3t-Pass")));
        // The authorization header carries the account in Base64, which the search for the plain
        // password would miss, so the encoded form is looked for as well.
        QVERIFY(!allLogText().contains(QString::fromLatin1(QByteArray("ann:s3cr3t-Pass").toBase64())));
        m_core.end();
    }

    void urlHeadersAndExactBodies_data()
    {
        // The request column is a key that the test maps to one API call. The body column is
        // compared byte for byte, so the order of the keys and the missing blanks are part of what
        // each row expects.
        QTest::addColumn<QString>("request");
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("config/get") << "details" << QByteArray("/config/get") << QByteArray(R"({"name":"gdrive","_group":"nimbara/look"})");
        QTest::newRow("config/paths") << "configPath" << QByteArray("/config/paths")
                                     << QByteArray(R"({"_group":"nimbara/look"})");
        QTest::newRow("core/du") << "du" << QByteArray("/core/du") << QByteArray(R"({"dir":"/home/ann","_group":"nimbara/look"})");
        QTest::newRow("fsinfo") << "fsinfo" << QByteArray("/operations/fsinfo") << QByteArray(R"({"fs":"gdrive:","_group":"nimbara/look"})");
        // The leading slash of the path is dropped behind the remote's colon: "gdrive" and
        // "/docs/a" become "gdrive:docs/a".
        QTest::newRow("size remote") << "sizeRemote" << QByteArray("/operations/size") << QByteArray(R"({"fs":"gdrive:docs/a","_group":"nimbara/look"})");
        // With a local root nothing is folded: "/" and "home" are expected as "//home", with the
        // root's slash followed by the separator.
        QTest::newRow("size local root") << "sizeLocal" << QByteArray("/operations/size") << QByteArray("{\"fs\":\"//home\",\"_group\":\"nimbara/look\"}");
        // The only row without "_group". It also expects the blank and the umlaut in the path to
        // travel as plain UTF-8 in the JSON, neither percent-encoded nor escaped.
        QTest::newRow("publiclink") << "publicLink" << QByteArray("/operations/publiclink")
                                    << QByteArray(R"({"fs":"gdrive:","remote":"a b/ü.txt"})");
        QTest::newRow("options/get") << "mountOptions" << QByteArray("/options/get")
                                     << QByteArray(R"({"_group":"nimbara/look"})");
    }

    void urlHeadersAndExactBodies()
    {
        QFETCH(QString, request);
        QFETCH(QByteArray, path);
        QFETCH(QByteArray, body);
        // The results are dropped because this test looks only at what was sent. A new data row
        // needs its own branch here, otherwise nothing is sent and the count check below fails.
        if (request == QLatin1String("details"))
            run(API::fetchRemoteDetails(QStringLiteral("gdrive")));
        else if (request == QLatin1String("configPath"))
            run(API::getConfigPath());
        else if (request == QLatin1String("du"))
            run(API::getDiskUsage(QStringLiteral("/home/ann")));
        else if (request == QLatin1String("fsinfo"))
            run(API::getFsInfo(QStringLiteral("gdrive")));
        else if (request == QLatin1String("sizeRemote"))
            run(API::getSize(QStringLiteral("gdrive"), QStringLiteral("/docs/a")));
        else if (request == QLatin1String("sizeLocal"))
            run(API::getSize(QStringLiteral("/"), QStringLiteral("home")));
        else if (request == QLatin1String("publicLink"))
            run(API::getPublicLink(QStringLiteral("gdrive"), QStringLiteral("a b/ü.txt")));
        else if (request == QLatin1String("mountOptions"))
            run(API::fetchMountOptions());
        // Guards the first() below, which must not be called on an empty list. The count may be
        // higher than one: fetching the mount options also asks for the mount types, and only the
        // first request is compared.
        QVERIFY(m_core.stub->requestCount() >= 1);
        const RecordedRequest recorded = m_core.stub->requests().first();
        QCOMPARE(recorded.method, QByteArray("POST"));
        QCOMPARE(recorded.path, path);
        QCOMPARE(recorded.body, body);
        QCOMPARE(recorded.headers.value("content-type"), QByteArray("application/json"));
        // Basic authentication as HTTP defines it: the word "Basic", a blank and the Base64 form
        // of "user:password". The header names are looked up in lower case.
        QCOMPARE(recorded.headers.value("authorization"), "Basic " + QByteArray("ann:s3cr3t-Pass").toBase64());
    }

    void listRemotesSendsNoBodyAndNoContentType()
    {
        m_core.stub->setReply("/config/listremotes", StubReply::json(R"({"remotes":["b","a"]})"));
        // The names come back in the order of the reply, "b" before "a", so the request itself
        // does not sort them.
        QCOMPARE(run(API::fetchRemoteItems()), QStringList({"b", "a"}));
        const RecordedRequest recorded = m_core.stub->lastRequest();
        QVERIFY(recorded.body.isEmpty());
        // A content type without a body would announce something that is not there, so it must be
        // left out, while the credentials are still sent.
        QVERIFY(!recorded.headers.contains("content-type"));
        QVERIFY(recorded.headers.contains("authorization"));
    }

    void accountlessConnectionSendsBareBasic()
    {
        // The flag is changed on the connection already in use and nothing is set up again, so the
        // checks below also show that the credential is worked out at each call and not kept from
        // the start.
        m_core.connection->useAccount = false;
        QCOMPARE(API::getCredential(), QString());
        QCOMPARE(API::httpHeader().first().second, QByteArray("Basic "));
        run(API::getConfigPath());
        // A trailing blank may be folded by the transport; the value carries no credential.
        QCOMPARE(m_core.stub->lastRequest().headers.value("authorization").trimmed(), QByteArray("Basic"));
    }

    void addressIsUsedExactlyAsStored()
    {
        // The stub's address gains a trailing slash, so joining it with a request path that starts
        // with a slash gives a doubled one.
        m_core.connection->remoteAddress = address() + u'/';
        QCOMPARE(API::serverURL(), address() + u'/');
        // Qt's transport folds the doubled slash; the request still reaches its path.
        run(API::getConfigPath());
        // Cutting at the last "/config" makes the check hold for either form: "//config/paths" is
        // cut at index 1 and "/config/paths" at index 0, and both leave "/config/paths".
        QCOMPARE(m_core.stub->lastRequest().path.mid(m_core.stub->lastRequest().path.lastIndexOf("/config")), QByteArray("/config/paths"));
    }

    void noConnectionGivesNeutralResults()
    {
        // An empty source leaves the requests without any connection. Each one below must then
        // finish with its empty value instead of throwing, and the stub's count of zero shows that
        // nothing was sent to an earlier address.
        API::setConnectionSource({});
        QCOMPARE(API::serverURL(), QString());
        QCOMPARE(run(API::fetchRemoteItems()), QStringList());
        QCOMPARE(run(API::fetchRemoteDetails(QStringLiteral("x"))), QJsonObject());
        QCOMPARE(run(API::getFsInfo(QStringLiteral("x"))), std::nullopt);
        QCOMPARE(m_core.stub->requestCount(), 0);
        // Only the beginning of the line is fixed; some reason has to follow it, but its wording
        // is left open.
        QVERIFY(logLines(LogLevel::Error).contains(QRegularExpression(QStringLiteral("^getFsInfo - Error: .+"))));
    }

    // Status 500, a hang past the limit, malformed JSON and a reply of the wrong JSON type
    // each give the neutral result and the documented line.
    void failureConvention_data()
    {
        // The kind is an index into the list of replies in failureConvention, so rows and list
        // have to be changed together. The line is only the beginning of the expected message,
        // which leaves room for parser details after it.
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("line");
        QTest::newRow("500") << 0 << "Failed to fetch fsinfo for gdrive. Status Code: 500, Response: boom";
        QTest::newRow("hang") << 1 << "getFsInfo - Error: Request timed out";
        QTest::newRow("malformed") << 2 << "getFsInfo - Error: FormatException: ";
        QTest::newRow("array") << 3 << "getFsInfo - Error: the reply is not a JSON object";
        // The reply is valid JSON, but its "About" feature is the text "yes" where a boolean is
        // expected. The value is not converted, and the whole record is refused.
        QTest::newRow("feature type") << 4 << "getFsInfo - Error: type 'string'";
    }

    void failureConvention()
    {
        QFETCH(int, kind);
        QFETCH(QString, line);
        // The order matches the kind column: 0 is the status 500, 1 the hang, 2 the cut-off
        // object, 3 the array and 4 the feature of the wrong type.
        const QList<StubReply> replies = {StubReply::json("boom", 500), StubReply::hanging(), StubReply::json("{\"Name\":"),
                                          StubReply::json("[1,2]"), StubReply::json(R"({"Features":{"About":"yes"}})")};
        m_core.stub->setReply("/operations/fsinfo", replies.at(kind));
        QElapsedTimer timer;
        timer.start();
        QCOMPARE(run(API::getFsInfo(QStringLiteral("gdrive"))), std::nullopt);
        // A loose upper bound: the hanging row has to end through the core's header limit of 400
        // ms, so five seconds leave room for a slow machine and still catch a request that waits
        // for the default limit.
        QVERIFY(timer.elapsed() < 5000);
        const QStringList errors = logLines(LogLevel::Error);
        // Exactly one line for each failure, so an error is not told a second time on its way up
        // through the layers.
        QCOMPARE(errors.size(), 1);
        QVERIFY2(errors.first().startsWith(line), qPrintable(errors.first()));
    }

    // Every reply is bounded once its headers are in: a body that never ends, one that stops
    // after the headers and one larger than the maximum each end as a failed request within
    // their limit (a job status poll among them); a slow body that keeps coming is read whole.
    void boundedReplies_data()
    {
        // The kind picks the stub's reply and the path picks the request. The job status row
        // repeats the stall because its failure comes back inside the returned status and not as
        // an empty optional.
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("error");  // empty: the reply is read
        QTest::newRow("endless body") << 0 << "/operations/fsinfo" << "Reply too large: more than 64 KiB";
        QTest::newRow("stall after headers") << 1 << "/operations/fsinfo"
                                             << "Request timed out: no data received for 300 ms";
        QTest::newRow("stall after headers, job status poll")
            << 1 << "/job/status" << "Request timed out: no data received for 300 ms";
        QTest::newRow("oversize") << 2 << "/operations/fsinfo" << "Reply too large: more than 64 KiB";
        QTest::newRow("slow body that keeps coming") << 3 << "/operations/fsinfo" << "";
    }

    void boundedReplies()
    {
        QFETCH(int, kind);
        QFETCH(QString, path);
        QFETCH(QString, error);
        constexpr auto idleLimit = 300ms;
        // Small limits keep the rows short: 300 ms without data, or 64 KiB of body, end a reply.
        API::setTransferIdleLimit(idleLimit);
        API::setMaxReplyBodySize(64 * 1024);
        const QByteArray info = R"({"Name":"gdrive","Hashes":["md5"],"Features":{"About":true}})";
        // Listed in the order of the kind column. The oversized body has 65537 bytes, one more
        // than the limit, so a comparison that is off by one would let it through. The last reply
        // pauses 150 ms between pieces, half the idle limit, so no single pause may end it.
        const QList<StubReply> replies = {StubReply::endlessBody(), StubReply::stalledAfterHeaders(info),
                                          StubReply::oversized(64 * 1024 + 1), StubReply::inPieces(info, 4, 150)};
        m_core.stub->setReply(path.toLatin1(), replies.at(kind));
        QElapsedTimer timer;
        timer.start();
        QString failure;
        if (path == QLatin1String("/job/status")) {
            const JobStatus status = run(API::getJobStatus(7));
            // An absent value would become true and fail the check, so a status that could not be
            // fetched has to say outright that the job is not finished. A poll that failed must
            // not look like the end of a job.
            QVERIFY(!status.finished().value_or(true));
            failure = status.error().value_or(QString());
            QCOMPARE(logLines(LogLevel::Error), QStringList{"getJobStatus - Error: " + error});
        } else {
            const std::optional<RemoteFsInfo> fsInfo = run(API::getFsInfo(QStringLiteral("gdrive")));
            if (fsInfo)
                QCOMPARE(fsInfo->hashes, std::optional<QStringList>(QStringList{"md5"}));
            else
                failure = logLines(LogLevel::Error).value(0).remove(QStringLiteral("getFsInfo - Error: "));
            QCOMPARE(logLines(LogLevel::Error).size(), error.isEmpty() ? 0 : 1);
        }
        const qint64 elapsed = timer.elapsed();
        // In the slow row the failure was never set and the expected error is empty; QString
        // treats a null and an empty string as equal, so this holds there too.
        QCOMPARE(failure, error);
        QVERIFY2(elapsed < 3000, qPrintable(QString::number(elapsed)));
        // The slack of 20 ms puts the lower bound at 280 ms, since a timer may fire slightly
        // early. Together with the upper bound it shows that the idle limit ended the reply.
        if (kind == 1)  // the pause itself is waited out
            QVERIFY(elapsed >= idleLimit.count() - 20);
        if (kind == 3)  // five pauses of 150 ms: longer than the idle limit in all
            QVERIFY(elapsed > idleLimit.count());
    }

    // A reply that never ends is cut off at its request's limit: the small one (8 MiB) for
    // every reply whose size does not grow with the user's data, the large one only for
    // listings and a command's output.
    void replyLimitFollowsTheRequest_data()
    {
        // The large column tells which limit must end the reply: true for the one set through
        // setMaxReplyBodySize, false for the fixed small one.
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<bool>("large");
        QTest::newRow("config/get") << QByteArray("/config/get") << false;
        QTest::newRow("options/get") << QByteArray("/options/get") << false;
        QTest::newRow("core/stats") << QByteArray("/core/stats") << false;
        QTest::newRow("job/status") << QByteArray("/job/status") << false;
        QTest::newRow("operations/stat") << QByteArray("/operations/stat") << false;
        QTest::newRow("operations/list") << QByteArray("/operations/list") << true;
        QTest::newRow("core/command") << QByteArray("/core/command") << true;
    }

    void replyLimitFollowsTheRequest()
    {
        QFETCH(QByteArray, path);
        QFETCH(bool, large);
        // 12 MiB lies above the small limit of 8 MiB, so the two limits produce different texts
        // and the checks at the end can tell which one took effect.
        constexpr qint64 kLarge = qint64(12) << 20;
        API::setMaxReplyBodySize(kLarge);
        m_core.stub->setReply(path, StubReply::endlessBody());
        // Only some of these calls hand their error back. For the others it stays empty here and
        // the text has to be found in the log, which is why both are joined before the search.
        QString failure;
        if (path == "/config/get") {
            run(API::fetchRemoteDetails(QStringLiteral("gdrive")));
        } else if (path == "/options/get") {
            run(API::fetchMountOptions());
        } else if (path == "/core/stats") {
            run(API::coreStatsJob(3));
        } else if (path == "/job/status") {
            failure = run(API::getJobStatus(3)).error().value_or(QString());
        } else if (path == "/operations/stat") {
            failure = run(API::statItem(QStringLiteral("gdrive"), QStringLiteral("a"), OrderedJson::object())).errorText;
        } else if (path == "/operations/list") {
            failure = run(API::listFolder(QStringLiteral("gdrive"), QString(), OrderedJson::object())).errorText;
        } else {
            // The command's own error is read from the outcome, so the result does not depend on a
            // view being shown.
            const CommandOutcome outcome = run(API::runCopyCommandOutcome(
                QStringLiteral("/tmp/a"), QStringLiteral("/tmp/b"), hiddenView(), SyncOptions{}, QString()));
            failure = outcome.error.value_or(QString());
        }
        // For a small request the expected text names 8 MiB and the other 12 MiB; for a listing or
        // a command it is the reverse.
        const QString expected = HttpClient::tooLargeText(large ? kLarge : HttpClient::kDefaultMaxBodySize);
        const QString other = HttpClient::tooLargeText(large ? HttpClient::kDefaultMaxBodySize : kLarge);
        const QString told = failure + u'\n' + allLogText();
        QVERIFY2(told.contains(expected), qPrintable(told.left(2000)));
        // Without this check a request that was told about both limits would pass as well.
        QVERIFY(!told.contains(other));
    }

    // A small reply that drips, a byte at a time and never pausing as long as the idle limit,
    // ends at its request's header limit and the small reply's read limit together; a
    // listing, whose reply grows with the user's data, comes whole however long it takes.
    void replyTimeFollowsTheRequest_data()
    {
        QTest::addColumn<QByteArray>("path");
        // Each path doubles as the row's name; adding one to the pointer skips the leading slash,
        // so "/job/list" is shown as "job/list".
        for (const char* path : {"/core/version", "/operations/fsinfo", "/job/status", "/core/stats", "/job/list",
                                 "/operations/list"})
            QTest::newRow(path + 1) << QByteArray(path);
    }

    void replyTimeFollowsTheRequest()
    {
        QFETCH(QByteArray, path);
        // m_core's header limit is 400 ms: small replies end 700 ms after their sending.
        API::setSmallReplyReadLimit(300ms);
        // One second is far above the 50 ms between two bytes, so the idle limit cannot be what
        // ends these replies and only the limit on the total time is left.
        API::setTransferIdleLimit(1s);
        // 1.5 s in all, a byte every 50 ms.
        const QByteArray body = R"({"list":[],"jobids":[],"x":"xxxxx"})";
        // As many pieces as the body has bytes, so each piece is a single byte. The body is a
        // valid object with the keys of several replies, which lets one text serve each path.
        m_core.stub->setReply(path, StubReply::inPieces(body, int(body.size()), 50));
        QElapsedTimer timer;
        timer.start();
        QString failure;
        if (path == "/core/version") {
            failure = run(API::getVersion(m_core.connection)).message.value_or(QString());
        } else if (path == "/operations/fsinfo") {
            // An empty optional tells only that the request failed; the reason is then looked for
            // in the log. The same holds for the statistics and the job list below.
            QVERIFY(!run(API::fsInfoOf(QStringLiteral("gdrive:"))));
        } else if (path == "/job/status") {
            failure = run(API::getJobStatus(3)).error().value_or(QString());
        } else if (path == "/core/stats") {
            QVERIFY(!run(API::coreStatsJob(3)));
        } else if (path == "/job/list") {
            // This call brings its own header limit. It is given the same 400 ms as the core uses,
            // so the shared expectation of 400 + 300 = 700 ms holds for it too.
            QVERIFY(!run(API::jobRunningAt(m_core.connection, 400ms)));
        } else {
            // The listing has to arrive unchanged although it takes longer than a small reply may.
            // The elapsed second shows that it really outlived the 700 ms, and the return skips
            // the checks that expect a cut.
            const HttpResponse listing = run(API::listFolder(QStringLiteral("gdrive"), QString(), OrderedJson::object()));
            QCOMPARE(listing.statusCode, 200);
            QCOMPARE(listing.body, body);
            QVERIFY(timer.elapsed() >= 1000);
            return;
        }
        const qint64 elapsed = timer.elapsed();
        const QString told = failure + u'\n' + allLogText();
        // The message names the sum of both limits, so a reply ended by the header limit alone or
        // by the read limit alone would not match.
        QVERIFY2(told.contains(HttpClient::unfinishedText(700ms)), qPrintable(told.left(2000)));
        // A coarse timer may fire up to 5 % early.
        QVERIFY2(elapsed >= 630, qPrintable(QString::number(elapsed)));
    }

    // The listings under way take their bodies' bytes from the process's reply budget: the
    // one whose growth would pass it fails as too large, the others run on to their own
    // limit, and small requests are answered meanwhile and after.
    void listingsShareTheReplyBudget()
    {
        // Each listing may grow to 2 MiB while all of them share 3 MiB. Two full ones would
        // already need 4 MiB, so three that grow together must run into the budget before each has
        // reached its own limit.
        constexpr qint64 kLarge = qint64(2) << 20;
        API::setMaxReplyBodySize(kLarge);
        // The test keeps its own share of the pointer so that it can read the limit and the
        // remaining use after the requests have ended.
        const auto budget = std::make_shared<ReplyBudget>(qint64(3) << 20);
        API::setReplyBudget(budget);
        m_core.stub->setReply("/operations/list", StubReply::endlessBody());
        m_core.stub->setReply("/config/get", StubReply::json(R"({"type":"drive"})"));
        // A QCoro task starts when it is called, not when it is awaited, so the three listings run
        // side by side while the vector merely keeps them alive.
        std::vector<QCoro::Task<HttpResponse>> listings;
        for (int i = 0; i < 3; ++i)
            listings.push_back(API::listFolder(QStringLiteral("gdrive"), QString::number(i), OrderedJson::object()));
        // Waits until the stub has seen the three requests; otherwise the small request below
        // could be answered before the listings are under way, and would prove nothing.
        QVERIFY(m_core.stub->waitForRequests(3));
        QCOMPARE(run(API::fetchRemoteDetails(QStringLiteral("gdrive"))).value(QStringLiteral("type")).toString(),
                 QStringLiteral("drive"));
        QStringList failures;
        for (QCoro::Task<HttpResponse>& listing : listings)
            failures.append(run(std::move(listing)).errorText);
        // At least one listing must have failed on the budget. Which one depends on how the data
        // arrives, so the test does not look at a fixed position.
        QVERIFY2(failures.contains(HttpClient::overBudgetText(budget->limit())), qPrintable(failures.join(u'\n')));
        for (const QString& failure : std::as_const(failures)) {
            QVERIFY2(failure == HttpClient::overBudgetText(budget->limit()) || failure == HttpClient::tooLargeText(kLarge),
                     qPrintable(failure));
        }
        // Failed listings must give back what they took. Bytes left counted here would shrink the
        // budget for the replies that follow.
        QCOMPARE(budget->inUse(), 0);
        QCOMPARE(run(API::fetchRemoteDetails(QStringLiteral("gdrive"))).value(QStringLiteral("type")).toString(),
                 QStringLiteral("drive"));
    }

    // A body of several MB is taken in slices between other events: it comes back whole and
    // in order.
    void largeBodyArrivesWhole()
    {
        QStringList names;
        QByteArray body = R"({"Name":"big","Features":{"About":true},"Hashes":[)";
        for (int i = 0; i < 250000; ++i) {
            // Padded to six digits, the names run from "h000000" to "h249999". They are all
            // different, so a slice that is lost, doubled or out of place changes the list.
            names.append(QStringLiteral("h%1").arg(i, 6, 10, QLatin1Char('0')));
            body += (i ? ",\"" : "\"") + names.last().toLatin1() + '"';
        }
        body += "]}";
        // Each name adds ten bytes with its quotes and comma, about 2.5 million in all, against
        // the 2097152 required here. The check keeps the body large enough if the loop is changed.
        QVERIFY(body.size() > 2 * 1024 * 1024);
        m_core.stub->setReply("/operations/fsinfo", StubReply::json(body));
        const std::optional<RemoteFsInfo> fsInfo = run(API::getFsInfo(QStringLiteral("big")));
        QVERIFY(fsInfo);
        QCOMPARE(fsInfo->hashes, std::optional<QStringList>(names));
    }

    void bodyIsNotBoundByTheHeaderLimit()
    {
        StubReply slow = StubReply::json(R"({"config":"/c/rclone.conf"})");
        slow.delayMs = 100;  // whole reply after 100 ms: inside the header limit
        m_core.stub->setReply("/config/paths", slow);
        QCOMPARE(run(API::getConfigPath()), QStringLiteral("/c/rclone.conf"));
    }

    // Requests that rclone answers once its work is done wait past the header limit, up to
    // their own longer one.
    void workRequestsWaitPastTheHeaderLimitUpToTheirOwn()
    {
        StubReply late = StubReply::json(R"({"bytes":7,"count":2})");
        late.delayMs = 700;  // longer than the 400 ms limit of this test
        m_core.stub->setReply("/operations/size", late);
        // The reply arrives after 700 ms, past the header limit of 400 ms. Getting the numbers
        // back shows that this request goes by the longer limit for work.
        const auto size = run(API::getSize(QStringLiteral("gdrive"), QStringLiteral("x")));
        QVERIFY(size.has_value());
        QCOMPARE(size->value(QStringLiteral("bytes")), 7);
        QCOMPARE(size->value(QStringLiteral("count")), 2);

        // The work limit is now lowered to 500 ms, so two hanging requests in turn need about one
        // second, well inside the three seconds checked at the end.
        API::setWorkHeaderLimit(500ms);
        m_core.stub->setReply("/operations/size", StubReply::hanging());
        m_core.stub->setReply("/operations/list", StubReply::hanging());
        QElapsedTimer timer;
        timer.start();
        QVERIFY(!run(API::getSize(QStringLiteral("gdrive"), QStringLiteral("x"))).has_value());
        const HttpResponse listing = run(API::listFolder(QStringLiteral("gdrive:"), QStringLiteral("x"), OrderedJson::object()));
        // A listing reports its failure in the response and not as an empty optional: nothing was
        // received, and the timeout is marked separately so that a caller can tell it from a
        // refused connection.
        QVERIFY(!listing.responded);
        QVERIFY(listing.timedOut);
        QVERIFY2(timer.elapsed() < 3000, qPrintable(QString::number(timer.elapsed())));
        // Puts the limit back explicitly so that the 500 ms do not reach into later tests.
        API::setWorkHeaderLimit(API::kDefaultWorkHeaderLimit);
    }

    // Requests share the thread's network managers, yet one that hangs never holds up
    // another: eight requests without a limit hang while a limited one is answered in time.
    void hangingRequestsHoldUpNoOther()
    {
        m_core.stub->setReply("/operations/size", StubReply::hanging());
        std::vector<QCoro::Task<std::optional<QMap<QString, qint64>>>> hanging;
        // Qt opens at most six parallel HTTP/1.1 connections to one host for each network manager.
        // Eight hanging requests are more than one manager can carry, so if they shared one, a
        // further request would wait in its queue.
        for (int i = 0; i < 8; ++i)
            hanging.push_back(API::getSize(QStringLiteral("gdrive"), QStringLiteral("x")));
        // The eight must have reached the stub before the next request is sent, so that they
        // really occupy their connections.
        QVERIFY(m_core.stub->waitForRequests(8));
        m_core.stub->setReply("/config/paths", StubReply::json(R"({"config":"/c/rclone.conf"})"));
        QCOMPARE(run(API::getConfigPath()), QStringLiteral("/c/rclone.conf"));

        // Requests one after the other take no further manager.
        const int managers = HttpClient::managerCount(false);
        // A finished request has to leave its place free for the next one. If each call took a new
        // manager, the count compared below would grow by five.
        for (int i = 0; i < 5; ++i)
            QCOMPARE(run(API::getConfigPath()), QStringLiteral("/c/rclone.conf"));
        QCOMPARE(HttpClient::managerCount(false), managers);
        // The work limit is long, so waiting for the hanging requests to time out would stall the
        // test. Destroying the server breaks their connections instead, and each task is then
        // awaited to its empty result so that none is left running.
        m_core.stub.reset();  // ends the hanging requests
        for (auto& task : hanging)
            QVERIFY(!run(std::move(task)).has_value());
        // Puts a server back in place, so the member is not null when cleanup ends the core.
        m_core.stub = std::make_unique<StubHttpServer>();
    }

    void requestsLackingInOldRclone()
    {
        // 404 (as Debian's rclone answers config/paths and core/du): neutral result and a line
        // that tells no error (it is no fault of anyone's).
        m_core.stub->setReply("/config/paths", StubReply::json(R"({"error":"couldn't find method"})", 404));
        m_core.stub->setReply("/core/du", StubReply::json(R"({"error":"couldn't find method"})", 404));
        QCOMPARE(run(API::getConfigPath()), QString());
        QCOMPARE(run(API::getDiskUsage(QStringLiteral("/"))), std::nullopt);
        QCOMPARE(logLines(LogLevel::Error), QStringList());
        // The whole list is compared: one line for each missing method, in the order of the calls,
        // and no other line at this level.
        QCOMPARE(logLines(LogLevel::Info),
                 QStringList({"This rclone does not report its config path (config/paths: 404)",
                              "This rclone does not report disk usage (core/du: 404)"}));

        // Newer rclone answers them.
        m_core.stub->setReply("/config/paths", StubReply::json(R"({"config":"/home/ann/.config/rclone/rclone.conf","cache":"/c","temp":"/t"})"));
        m_core.stub->setReply("/core/du", StubReply::json(R"({"dir":"/","info":{"Free":100,"Total":300,"Available":90}})"));
        QCOMPARE(run(API::getConfigPath()), QStringLiteral("/home/ann/.config/rclone/rclone.conf"));
        const auto usage = run(API::getDiskUsage(QStringLiteral("/")));
        QVERIFY(usage.has_value());
        // The expected value pairs the directory with the numbers from "info", under the key names
        // the reply used.
        QCOMPARE(*usage, DiskUsage(QStringLiteral("/"), {{"Free", 100}, {"Total", 300}, {"Available", 90}}));

        // A du reply without "info" fails the parse.
        m_core.stub->setReply("/core/du", StubReply::json(R"({"dir":"/"})"));
        QCOMPARE(run(API::getDiskUsage(QStringLiteral("/"))), std::nullopt);
    }

    void listRemotesEdgeCases()
    {
        // Queued replies are handed out once each, in this order, to the four calls below. An
        // empty object and a null list count as having no remotes; a text that is not JSON and a
        // list holding a number count as broken replies.
        m_core.stub->enqueueReply("/config/listremotes", StubReply::json("{}"));
        m_core.stub->enqueueReply("/config/listremotes", StubReply::json(R"({"remotes":null})"));
        m_core.stub->enqueueReply("/config/listremotes", StubReply::json("not json"));
        m_core.stub->enqueueReply("/config/listremotes", StubReply::json(R"({"remotes":[1]})"));
        for (int i = 0; i < 4; ++i)
            QCOMPARE(run(API::fetchRemoteItems()), QStringList());
        // The two harmless replies give one information line each, and the two broken ones give
        // two error lines each: first the body as received, then the error itself.
        QCOMPARE(logLines(LogLevel::Info).count(QStringLiteral("fetchRemoteItems - No remotes found")), 2);
        QCOMPARE(logLines(LogLevel::Error),
                 QStringList({"fetchRemoteItems - Failed to parse JSON. Response body: not json",
                              "fetchRemoteItems - Error: Failed to parse JSON response",
                              "fetchRemoteItems - Failed to parse JSON. Response body: {\"remotes\":[1]}",
                              "fetchRemoteItems - Error: Failed to parse JSON response"}));
    }

    void remoteDetailsCarryTheRequestedName()
    {
        // The reply brings a "remoteName" of its own. The name that was asked for must win,
        // because callers find the remote by it.
        m_core.stub->setReply("/config/get", StubReply::json(R"({"type":"drive","remoteName":"other","token":"tok-123"})"));
        const QJsonObject details = run(API::fetchRemoteDetails(QStringLiteral("gdrive")));
        QCOMPARE(details.value("remoteName").toString(), QStringLiteral("gdrive"));
        QCOMPARE(details.value("type").toString(), QStringLiteral("drive"));
        // A remote's configuration can hold tokens, so the body of a successful reply must stay
        // out of the log.
        QVERIFY(!allLogText().contains(QStringLiteral("tok-123")));

        m_core.stub->setReply("/config/get", StubReply::json("nope", 500));
        QCOMPARE(run(API::fetchRemoteDetails(QStringLiteral("gdrive"))), QJsonObject());
        // This request logs the reason phrase that the stub sends and not the body "nope", unlike
        // the fsinfo request, whose line ends with the body.
        QCOMPARE(logLines(LogLevel::Error).last(),
                 QStringLiteral("Failed to fetch details for gdrive. Status Code: 500, Response: Stub"));  // the reason phrase
    }

    void mountTypesFailingKeepsTheOptions()
    {
        // The options come from two requests. The first succeeds and the second fails, and the
        // failure must cost only the list of mount types, not the options already read.
        m_core.stub->setReply("/options/get", StubReply::json(R"({"mount":{"AllowOther":false},"vfs":{"ReadOnly":false}})"));
        m_core.stub->setReply("/mount/types", StubReply::json("x", 500));
        const QJsonObject options = run(API::fetchMountOptions());
        QVERIFY(options.contains("mount"));
        QCOMPARE(options.value("mountTypes").toArray(), QJsonArray());
        QCOMPARE(logLines(LogLevel::Error), QStringList({"Failed to fetch fetchMountTypes. Status Code: 500"}));

        // A reply without the expected key is treated like an empty list, so callers find
        // "mountTypes" as an array either way.
        m_core.stub->setReply("/mount/types", StubReply::json("{}"));
        QCOMPARE(run(API::fetchMountTypes()), QJsonObject({{"mountTypes", QJsonArray()}}));
    }

    void aboutIsAskedOnlyWhenAnnounced()
    {
        // fsinfo with an "error" key: no record, about not sent.
        m_core.stub->setReply("/operations/fsinfo", StubReply::json(R"({"error":"no such remote"})"));
        // -1 is the free space when it is not known. The count of one shows that the about request
        // was not sent, since the fsinfo reply announced no support for it.
        QCOMPARE(run(aboutOrTimeout(QStringLiteral("gdrive"))), QStringLiteral("about -1"));
        QCOMPARE(m_core.stub->requestCount(), 1);

        m_core.stub->setReply("/operations/fsinfo", StubReply::json(R"({"Features":{"About":true},"Hashes":["md5"]})"));
        m_core.stub->setReply("/operations/about", StubReply::json(R"({"free":10,"used":5,"total":"lots"})"));
        // The free value of 10 is valid here, but the text in "total" spoils the whole record, so
        // the result is -1 and not a half-filled answer.
        QCOMPARE(run(aboutOrTimeout(QStringLiteral("gdrive"))), QStringLiteral("about -1"));  // non-integer total

        m_core.stub->setReply("/operations/about", StubReply::json(R"({"free":10,"used":5,"total":15})"));
        QCOMPARE(run(aboutOrTimeout(QStringLiteral("gdrive"))), QStringLiteral("about 10"));

        m_core.stub->setReply("/operations/about", StubReply::hanging());
        // A timeout is the one failure that is thrown and not turned into -1, so the caller can
        // tell a slow remote from one without figures.
        QCOMPARE(run(aboutOrTimeout(QStringLiteral("gdrive"))),
                 QStringLiteral("Failed to fetch data for gdrive within the given time"));
    }

    void publicLinkResults()
    {
        // One queued reply for each call below: a link, a null link, no link at all and a failed
        // request.
        m_core.stub->enqueueReply("/operations/publiclink", StubReply::json("{\"url\":\"https://x/y\"}"));
        m_core.stub->enqueueReply("/operations/publiclink", StubReply::json(R"({"url":null})"));
        m_core.stub->enqueueReply("/operations/publiclink", StubReply::json("{}"));
        m_core.stub->enqueueReply("/operations/publiclink", StubReply::json("{}", 500));
        QCOMPARE(run(API::getPublicLink(QStringLiteral("g"), QStringLiteral("a"))), std::optional<QString>(QStringLiteral("https://x/y")));
        QCOMPARE(run(API::getPublicLink(QStringLiteral("g"), QStringLiteral("a"))), std::nullopt);
        QCOMPARE(run(API::getPublicLink(QStringLiteral("g"), QStringLiteral("a"))), std::nullopt);
        // A failed request gives an optional that holds an empty string, while a reply without a
        // link gives no value. Code that only asks has_value() would take the failure for a link.
        QCOMPARE(run(API::getPublicLink(QStringLiteral("g"), QStringLiteral("a"))), std::optional<QString>(QString()));
    }

    void authWebServerGetCarriesNothing()
    {
        // Points the address of the separate web server at the stub, so that this request is
        // recorded like the others.
        API::setAuthWebServerAddress(address());
        QCoro::waitFor(API::getRequestOnAuthWebServer());
        const RecordedRequest recorded = m_core.stub->lastRequest();
        QCOMPARE(recorded.method, QByteArray("GET"));
        QCOMPARE(recorded.path, QByteArray("/"));
        // The request goes to a server other than the rclone connection, so the account of the
        // connection must not travel with it.
        QVERIFY(!recorded.headers.contains("authorization"));
        QVERIFY(recorded.body.isEmpty());
    }

    void prepareFs_data()
    {
        // A local root, with or without a drive letter, stays as it is, and a remote gets a colon
        // unless it has one. "abc" is as long as "C:/" but is still a remote, so the length alone
        // must not decide.
        QTest::addColumn<QString>("fs");
        QTest::addColumn<QString>("prepared");
        QTest::newRow("local root") << "/" << "/";
        QTest::newRow("drive root") << "C:/" << "C:/";
        QTest::newRow("remote with colon") << "gdrive:" << "gdrive:";
        QTest::newRow("remote") << "gdrive" << "gdrive:";
        QTest::newRow("three characters") << "abc" << "abc:";
        QTest::newRow("dropbox business") << "work" << "work:/";
    }

    void prepareFs()
    {
        QFETCH(QString, fs);
        QFETCH(QString, prepared);
        // Replaces the lookup of the remote's kind, so the test needs no configuration. Only
        // "work" counts as a business account, and its result ends in ":/" instead of ":".
        API::setDropboxBusinessCheck([](const QString& name) { return name == QLatin1String("work"); });
        QCOMPARE(API::prepareFs(fs), prepared);
    }

    void certificatePolicyFollowsTheConnection()
    {
        QVERIFY(!API::getHttpClient()->acceptsAnyCertificate());
        // Changed on the live connection: the next call must return a client with the matching
        // policy, so a client fetched earlier must not be kept across such a change.
        m_core.connection->disableSSLVerification = true;
        QVERIFY(API::getHttpClient()->acceptsAnyCertificate());
        // With false as the argument the client checks certificates even while the connection has
        // the check turned off.
        QVERIFY(!API::getHttpClient(false)->acceptsAnyCertificate());
        // Without a connection there is no setting to follow, and the result falls back to
        // checking certificates.
        API::setConnectionSource({});
        QVERIFY(!API::getHttpClient()->acceptsAnyCertificate());
    }

    // The asynchronous-job convention with its call-log entries and error dialog.
    void jobRequests_data()
    {
        // The job id column holds what the caller gets: the id itself, 0 when the reply has none,
        // and -1 when the request failed. The log status keeps apart a refused request (failed)
        // and one that broke off or could not be read (exception).
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("hang");
        QTest::addColumn<qint64>("jobId");
        QTest::addColumn<int>("logStatus");
        QTest::addColumn<QString>("message");
        QTest::newRow("job id") << QByteArray(R"({"jobid":42})") << 200 << false << qint64(42)
                                << int(OperationStatus::success) << R"({"jobid":42})";
        // A reply without an id is still a success for the log; only the result of 0 tells the
        // caller that there is no job to follow.
        QTest::newRow("no job id") << QByteArray("{}") << 200 << false << qint64(0) << int(OperationStatus::success) << "{}";
        // The text "42" is not converted to a number. The reply is reported as an exception
        // although its status is 200.
        QTest::newRow("text job id") << QByteArray(R"({"jobid":"42"})") << 200 << false << qint64(-1)
                                     << int(OperationStatus::exception) << "type 'string' is not a subtype of type 'int' for key \"jobid\"";
        QTest::newRow("500") << QByteArray("{}") << 500 << false << qint64(-1) << int(OperationStatus::failed) << "Status Code: 500";
        QTest::newRow("hang") << QByteArray() << 200 << true << qint64(-1) << int(OperationStatus::exception) << "Request timed out";
    }

    void jobRequests()
    {
        QFETCH(QByteArray, reply);
        QFETCH(int, status);
        QFETCH(bool, hang);
        QFETCH(qint64, jobId);
        QFETCH(int, logStatus);
        QFETCH(QString, message);
        // In the hanging row the reply and status columns are not used.
        m_core.stub->setReply("/sync/move", hang ? StubReply::hanging() : StubReply::json(reply, status));
        OrderedJson body = OrderedJson::object();
        body["srcFs"] = "left:a";
        body["dstFs"] = "right:b";
        body["createEmptySrcDirs"] = true;
        body["deleteEmptySrcDirs"] = true;
        body["_async"] = true;
        // The handle counts as shown, so failures of the exception kind are entered in the call
        // log too; the next test covers a view that is hidden.
        const qint64 result = run(API::startJob({QStringLiteral("syncMoveJob"), QStringLiteral("sync/move"), body,
                                                 QStringLiteral("Move"), ViewHandle::alwaysShown()}));
        QCOMPARE(result, jobId);
        // The keys must come out in the order in which they were inserted, and nothing is added,
        // so the body handed in is the body that is sent.
        QCOMPARE(m_core.stub->lastRequest().body,
                 QByteArray(R"({"srcFs":"left:a","dstFs":"right:b","createEmptySrcDirs":true,"deleteEmptySrcDirs":true,"_async":true})"));
        const QList<APICallLog> log = m_core.context->callLog().state();
        QCOMPARE(log.size(), 1);
        QCOMPARE(int(log.first().status), logStatus);
        QCOMPARE(log.first().name, QStringLiteral("Move"));
        QCOMPARE(log.first().message, message);
        const bool failed = OperationStatus(logStatus) != OperationStatus::success;
        QCOMPARE(log.first().eventType, failed ? QStringLiteral("ERROR") : QStringLiteral("INFO"));
        // A success adds an entry but opens no dialog; each failure is announced exactly once.
        QCOMPARE(m_core.told->networkErrors.size(), failed ? 1 : 0);
        if (failed)
            QCOMPARE(m_core.told->networkErrors.first().at(0).value<APICallLog>(), log.first());
        // The two kinds of failure are worded differently: a bad status names the path, an
        // exception names the request and carries the text that the call log also holds.
        if (status == 500)
            QCOMPARE(logLines(LogLevel::Error), QStringList({"Failed to sync/move. Status Code: 500"}));
        else if (failed)
            QCOMPARE(logLines(LogLevel::Error), QStringList({"syncMoveJob - Error: " + message}));
    }

    void exceptionEntryOnlyWhileTheViewIsShown()
    {
        m_core.stub->setReply("/sync/move", StubReply::hanging());
        run(API::startJob({QStringLiteral("syncMoveJob"), QStringLiteral("sync/move"), OrderedJson::object(),
                           QStringLiteral("Move"), hiddenView()}));
        QVERIFY(m_core.context->callLog().state().isEmpty());
        QVERIFY(m_core.told->networkErrors.isEmpty());
        // A handle constructed without a predicate is treated like a hidden view, so a caller has
        // to pass alwaysShown() to have such failures entered.
        run(API::startJob({QStringLiteral("syncMoveJob"), QStringLiteral("sync/move"), OrderedJson::object(),
                           QStringLiteral("Move"), ViewHandle()}));
        QVERIFY(m_core.context->callLog().state().isEmpty());
    }

    // The context sets the seams when it is built and clears them when it goes: later
    // requests reach no connection and write to no call log.
    void contextOwnsTheSeams()
    {
        QCOMPARE(API::callLog(), &m_core.context->callLog());
        // Values far from the defaults, so the comparisons below can hold only if destroying the
        // context really puts the limits back.
        API::setResponseHeaderLimit(5ms);
        API::setTransferIdleLimit(5ms);
        API::setMaxReplyBodySize(7);
        m_core.told.reset();
        m_core.context.reset();
        QCOMPARE(API::callLog(), nullptr);
        QVERIFY(!API::selectedConnection());
        QCOMPARE(API::responseHeaderLimit(), std::chrono::milliseconds(30000));
        QCOMPARE(API::transferIdleLimit(), std::chrono::milliseconds(30000));
        QCOMPARE(API::maxReplyBodySize(), qint64(512) * 1024 * 1024);
        // Recognising the message works without a context; there is just nobody left to tell. The
        // answer stays true for a match and false for other texts.
        QVERIFY(!API::handleTooManyOpenFiles(QStringLiteral("x"), QStringLiteral("no")));
        QVERIFY(API::handleTooManyOpenFiles(QStringLiteral("x"), QStringLiteral("Too many open files")));
        QCOMPARE(run(API::getConfigPath()), QString());
        // The stub is still running here, so a count of zero shows that the request was not sent
        // at all.
        QCOMPARE(m_core.stub->requestCount(), 0);
    }

    void tooManyOpenFiles()
    {
        QVERIFY(!API::handleTooManyOpenFiles(QStringLiteral("coreStatsJob"), QStringLiteral("connection refused")));
        // The message is found inside a longer text, so the prefix and the error number around it
        // do not matter.
        QVERIFY(API::handleTooManyOpenFiles(QStringLiteral("coreStatsJob"),
                                            QStringLiteral("socket: Too many open files (errno 24)")));
        // Of the two calls only the matching one is announced, and the log line carries the short
        // fixed text instead of the message passed in.
        QCOMPARE(m_core.told->tooManyOpenFiles.size(), 1);
        QCOMPARE(logLines(LogLevel::Error), QStringList({"coreStatsJob - Error: Too many open files"}));
    }
};

// The moc output is included below because a class with Q_OBJECT is defined in this source file;
// without it the class's meta-object would be missing at link time.
NIMBARA_TEST_GUILESS_MAIN(TestApiFrame)
#include "tst_apiframe.moc"
