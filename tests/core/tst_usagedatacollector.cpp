/*
 * Runs UsageDataCollector against a local stub HTTP server and checks how usage events are
 * written, buffered, uploaded, retried and kept after a failure. Before each test, init() sets up
 * fresh preferences with a known installation id and a fresh server. collector() then builds a
 * collector whose address, clock and sleep lead back to the fixture, so a test can change
 * m_baseUrl midway and read the requested pauses from m_delays. Most tests log events, wait for an
 * upload, and compare what the server recorded with what events() still holds. Others call the
 * post function, the endpoint builder or the extension codec directly.
 */
#include "context/corecontext.h"
#include "logsearch.h"
#include "stubhttpserver.h"
#include "temppreferences.h"

#include "rclone/replybudget.h"
#include "settings/settingscontroller.h"
#include "explorer/extensioncodec.h"
#include "util/global.h"
#include "settings/preferences.h"
#include "telemetry/usagedatacollector.h"
#include "telemetry/usageservice.h"
#include "testmain.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>

#include <qcoro/qcorotask.h>
#include <qcoro/qcorotimer.h>
#include <zlib.h>

#include <stdexcept>

using namespace std::chrono_literals;

namespace {

// eventJson() spells this id out again, so the two must change together.
const QString kInstallationId = QStringLiteral("abcd1234");
// The small numbers test the zero padding: this moment must be written as
// 2024-03-05T07:08:09.010Z, the text that eventJson() expects.
const QDateTime kNow(QDate(2024, 3, 5), QTime(7, 8, 9, 10), Qt::UTC);

// Unpacks a request body. Input that is not exactly one complete gzip member yields a marker text
// instead of partial data, so the comparison in the caller fails with a readable reason.
QByteArray gunzip(const QByteArray& data)
{
    // Zeroing matters: zlib reads the allocator fields during initialisation, and null there
    // selects its own allocator.
    z_stream stream{};
    // 15 is the largest window size, and adding 16 makes zlib accept only a gzip wrapper. A plain
    // zlib or raw deflate body therefore ends in the marker text.
    if (inflateInit2(&stream, 15 + 16) != Z_OK)
        return {};
    // next_in may be declared without const, hence the cast; inflate only reads the input.
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
    stream.avail_in = uInt(data.size());
    QByteArray out;
    char chunk[4096];
    int result = Z_OK;
    // Stops at the end of the stream or at any error. Truncated input cannot loop for ever,
    // because inflate reports Z_BUF_ERROR once it can make no progress.
    while (result == Z_OK) {
        stream.next_out = reinterpret_cast<Bytef*>(chunk);
        stream.avail_out = sizeof(chunk);
        result = inflate(&stream, Z_NO_FLUSH);
        // avail_out is the unused rest of the chunk: with 96 bytes left of 4096, 4000 are
        // appended.
        out.append(chunk, qsizetype(sizeof(chunk) - stream.avail_out));
    }
    // The end mark rules out a truncated body, and the empty input rules out bytes after the
    // member. Both are read before the stream is released.
    const bool complete = result == Z_STREAM_END && stream.avail_in == 0;
    inflateEnd(&stream);
    return complete ? out : QByteArray("<not one complete gzip member>");
}

// toHex() writes lower-case digits, and the header is compared as exact text, so the collector has
// to send lower case too.
QString md5(const QByteArray& bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
}

// The event text the collector must write for `tail` (everything after "timestamp").
QByteArray eventJson(const QByteArray& tail)
{
    // The result is compared byte for byte, so the order of the keys and the absence of blanks are
    // part of the expectation.
    return "{\"uniqueId\":\"abcd1234\",\"sessionId\":\"" + Global::sessionId().toUtf8()
           + "\",\"timestamp\":\"2024-03-05T07:08:09.010Z\"," + tail + "}";
}

// Turns the pauses column, which is written as byte arrays, into the type of m_delays.
QList<qint64> numbers(const QList<QByteArray>& texts)
{
    QList<qint64> list;
    for (const QByteArray& text : texts)
        list.append(text.toLongLong());
    return list;
}

} // namespace

// The same object serves all tests. init() renews or clears each field, but the process-wide log
// is not reset there, so a test that counts log lines must clear it itself.
class TestUsageDataCollector : public QObject {
    Q_OBJECT

    std::unique_ptr<TempPreferences> m_prefs;
    std::unique_ptr<StubHttpServer> m_stub;
    // The pauses in milliseconds, in the order the collector asked for them.
    QList<qint64> m_delays;
    // Read through a callback rather than copied into the options, so a change made after the
    // collector was built still takes effect.
    QString m_baseUrl;

    // Overwrites the address, clock and sleep in the options passed in; the timeouts and the flush
    // interval are left as the caller set them. A test that needs its own clock has to build the
    // collector itself.
    std::unique_ptr<UsageDataCollector> collector(UsageCollectorOptions options = {})
    {
        // The callbacks hold a pointer to the fixture, so the collector must not outlive it. Each
        // test keeps it in a local variable.
        options.baseUrl = [this] { return m_baseUrl; };
        options.clock = [] { return kNow; };
        // Records the pause asked for and waits only a moment.
        options.sleep = [this](std::chrono::milliseconds delay) {
            // The list holds the pause requested, not the time spent: a run of 2000, 4000 and 6000
            // ms finishes in a few milliseconds.
            m_delays.append(delay.count());
            return QCoro::sleepFor(1ms);
        };
        return std::make_unique<UsageDataCollector>(std::move(options));
    }

    // Records one event without parameters and one with. Both are in the buffer on return, and
    // callers rely on the count of two.
    void logTwo(UsageDataCollector& c)
    {
        QCoro::waitFor(c.logEvent(QStringLiteral("run_main_app")));
        QCoro::waitFor(c.logEvent(QStringLiteral("connection_selected"), UsageParameters{{"is_internal", true}}));
    }

private Q_SLOTS:
    // Runs before every data row. The preferences come first because the installation id is
    // written into them, and the server must be listening before its address is read.
    void init()
    {
        m_prefs = std::make_unique<TempPreferences>();
        Preferences::store().setValue(QStringLiteral("installation_id"), kInstallationId);
        m_stub = std::make_unique<StubHttpServer>();
        QVERIFY(m_stub->listen());
        m_baseUrl = m_stub->url();
        m_delays.clear();
    }

    // Takes things down in the reverse order of init(). The test's own collector is gone by then.
    void cleanup()
    {
        m_stub.reset();
        m_prefs.reset();
    }

    // Covers three kinds of event: without parameters, with some, and with an empty set. The first
    // must have no "parameters" key at all, while the last must write {}.
    void uploadCarriesTheEventsGzippedWithTheirDigest()
    {
        auto c = collector();
        QCoro::waitFor(c->logEvent(QStringLiteral("run_main_app")));
        // viewCount is given twice. The later value wins but the key keeps its first place, so the
        // expected text starts with "viewCount":"1". Strings are quoted; the boolean and the 7 are
        // not.
        QCoro::waitFor(c->logEvent(QStringLiteral("on_toggle_view_count"),
                                   UsageParameters{{"viewCount", QStringLiteral("2")}, {"isMainWindow", true},
                                                   {"count", qint64(7)}, {"viewCount", QStringLiteral("1")},
                                                   {"tab", "transfer"}}));
        QCoro::waitFor(c->logEvent(QStringLiteral("show_remote_dialog"), UsageParameters{}));
        QCOMPARE(c->events().size(), 3);

        QCoro::waitFor(c->sendData());
        QCOMPARE(m_stub->requestCount(), 1);
        const RecordedRequest request = m_stub->lastRequest();
        QCOMPARE(request.method, QByteArray("POST"));
        QCOMPARE(request.path, QByteArray("/analytics"));
        QCOMPARE(request.headers.value("content-type"), QByteArray("application/json"));
        QCOMPARE(request.headers.value("content-encoding"), QByteArray("gzip"));
        // The gzip mark 1f 8b, followed by 08 for the deflate method.
        QVERIFY(request.body.startsWith("\x1f\x8b\x08"));
        // The digest is taken over the compressed bytes as sent, not over the JSON inside.
        QCOMPARE(QString::fromLatin1(request.headers.value("x-security-hash")), md5(request.body));

        const QByteArray expected =
            "[" + eventJson("\"event\":\"run_main_app\"") + ","
            + eventJson("\"event\":\"on_toggle_view_count\",\"parameters\":{\"viewCount\":\"1\",\"isMainWindow\":true,\"count\":7,\"tab\":\"transfer\"}")
            + "," + eventJson("\"event\":\"show_remote_dialog\",\"parameters\":{}") + "]";
        QCOMPARE(gunzip(request.body), expected);
        QVERIFY(c->events().isEmpty());

        // Nothing left: the next upload sends nothing.
        QCoro::waitFor(c->sendData());
        QCOMPARE(m_stub->requestCount(), 1);
    }

    // While nothing is delivered (no service address, or a failing service) the buffer keeps
    // the newest events only, says so once, and again when it fills after an upload made room.
    void bufferKeepsTheNewestEvents_data()
    {
        QTest::addColumn<bool>("serviceSet");
        QTest::newRow("no service address") << false;
        QTest::newRow("service failing") << true;
    }
    void bufferKeepsTheNewestEvents()
    {
        QFETCH(bool, serviceSet);
        // Without an address no upload is possible, and the loop below does not try one in this
        // case.
        if (!serviceSet)
            m_baseUrl.clear();
        const int cap = int(UsageDataCollector::kMaxBufferedEvents);
        // Counts the reports by a fixed part of their text.
        const auto droppedLines = [] {
            return int(allLogText().count(QStringLiteral("the oldest are dropped")));
        };
        // The log outlives a data row, so the lines of the previous row would otherwise be counted
        // as well.
        Global::logger()->clear();
        auto c = collector();
        // The events are named by their number. With five more than fit, events 1 to 5 must go,
        // which leaves 6 as the first.
        for (int i = 1; i <= cap + 5; ++i) {
            QCoro::waitFor(c->logEvent(QString::number(i)));
            if (serviceSet && i % 500 == 0) {
                // One upload makes three attempts, so three failing replies are queued. With
                // fewer, the last attempt would meet the stub's ordinary answer and the events
                // would be delivered.
                for (int attempt = 0; attempt < 3; ++attempt)
                    m_stub->enqueueReply("/analytics", StubReply::json("{}", 500));
                QCoro::waitFor(c->sendData());
            }
        }
        QList<OrderedJson> events = c->events();
        QCOMPARE(events.size(), cap);
        QCOMPARE(events.first()["event"].get<std::string>(), std::string("6"));
        QCOMPARE(events.last()["event"].get<std::string>(), std::to_string(cap + 5));
        // Five events were dropped, but only the first drop is reported.
        QCOMPARE(droppedLines(), 1);

        // A delivered upload makes room; filling the buffer again is reported again.
        m_baseUrl = m_stub->url();
        QCoro::waitFor(c->sendData());
        QVERIFY(c->events().isEmpty());
        // One event more than fits, which is enough to cause a single new report.
        for (int i = 1; i <= cap + 1; ++i)
            QCoro::waitFor(c->logEvent(QString::number(i)));
        QCOMPARE(c->events().size(), cap);
        QCOMPARE(droppedLines(), 2);
    }

    void timestampIsUtcWithMilliseconds()
    {
        // Built without collector(), which would replace this clock.
        UsageCollectorOptions options;
        // 23:30 at two hours ahead of UTC must become 21:30, and 5 ms must be written as .005.
        options.clock = [] { return QDateTime(QDate(2024, 12, 31), QTime(23, 30, 0, 5), Qt::OffsetFromUTC, 2 * 3600); };
        auto c = std::make_unique<UsageDataCollector>(options);
        QCoro::waitFor(c->logEvent(QStringLiteral("x")));
        QCOMPARE(c->events().value(0)["timestamp"].get<std::string>(), std::string("2024-12-31T21:30:00.005Z"));
    }

    void installationIdIsMadeOnceAndKept_data()
    {
        // An invalid QVariant stands for no entry, and a valid one holding an empty string for an
        // entry without content. Both must lead to a new id.
        QTest::addColumn<QVariant>("stored");
        QTest::newRow("missing") << QVariant();
        QTest::newRow("empty") << QVariant(QString());
    }
    void installationIdIsMadeOnceAndKept()
    {
        QFETCH(QVariant, stored);
        // Removes the id that init() stored, so that the collector has to make one.
        Preferences::store().remove(QStringLiteral("installation_id"));
        if (stored.isValid())
            Preferences::store().setValue(QStringLiteral("installation_id"), stored);
        const QString id = UsageDataCollector::getUniqueId();
        QVERIFY2(QRegularExpression(QStringLiteral("^[0-9a-f]{8}$")).match(id).hasMatch(), qPrintable(id));
        QCOMPARE(Preferences::store().value(QStringLiteral("installation_id")).toString(), id);
        // A second call must find the stored id instead of making another.
        QCOMPARE(UsageDataCollector::getUniqueId(), id);
        auto c = collector();
        QCoro::waitFor(c->logEvent(QStringLiteral("x")));
        QCOMPARE(orderedjson::qstr(c->events().value(0)["uniqueId"].get<std::string>()), id);
    }

    void failingStatusesAreRetriedWithGrowingPauses_data()
    {
        QTest::addColumn<QList<QByteArray>>("statuses");
        QTest::addColumn<QList<QByteArray>>("pauses");
        QTest::addColumn<bool>("delivered");
        // The pause grows by 2000 ms with each failed reply, and the third failure has one as
        // well. The statuses 404 and 503 below are treated like 500.
        QTest::newRow("500 three times") << QList<QByteArray>{"500", "500", "500"} << QList<QByteArray>{"2000", "4000", "6000"} << false;
        QTest::newRow("500 then 200") << QList<QByteArray>{"500", "200"} << QList<QByteArray>{"2000"} << true;
        QTest::newRow("404, 503, 200") << QList<QByteArray>{"404", "503", "200"} << QList<QByteArray>{"2000", "4000"} << true;
    }
    void failingStatusesAreRetriedWithGrowingPauses()
    {
        QFETCH(QList<QByteArray>, statuses);
        QFETCH(QList<QByteArray>, pauses);
        QFETCH(bool, delivered);
        for (const QByteArray& status : statuses)
            m_stub->enqueueReply("/analytics", StubReply::json("{}", status.toInt()));
        auto c = collector();
        logTwo(*c);

        QCoro::waitFor(c->sendData());
        // Equal counts show that an upload stops at the first success and makes no fourth attempt.
        QCOMPARE(m_stub->requestCount(), statuses.size());
        QCOMPARE(m_delays, numbers(pauses));
        // Every attempt carries the same bytes and digest.
        for (const RecordedRequest& request : m_stub->requests()) {
            QCOMPARE(request.body, m_stub->requests().first().body);
            QCOMPARE(QString::fromLatin1(request.headers.value("x-security-hash")), md5(request.body));
        }
        // A failed upload leaves both events from logTwo() in the buffer.
        QCOMPARE(c->events().size(), delivered ? 0 : 2);
    }

    void connectionFailuresAreRetriedAtOnce()
    {
        // A refused connection is a network failure ...
        QTcpServer closed;
        // Port 0 lets the system choose a free port. Closing the server again leaves an address
        // where nobody listens; the port is read before the close.
        QVERIFY(closed.listen(QHostAddress::LocalHost, 0));
        const QString refusing = QStringLiteral("http://127.0.0.1:%1").arg(closed.serverPort());
        closed.close();
        // Posts directly to see how the failure is classed, since the collector shows only its
        // effects.
        const auto refused = QCoro::waitFor(usageservice::post(QUrl(refusing + "/analytics"), {}, "x", nullptr));
        QCOMPARE(refused.outcome, usageservice::PostResult::Outcome::NetworkError);

        // ... and so is a time-out: three attempts without a pause, then the events stay.
        UsageCollectorOptions options;
        // Keeps the three time-outs to well under a second in total.
        options.requestTimeout = 200ms;
        auto c = collector(options);
        logTwo(*c);
        m_stub->setReply("/analytics", StubReply::hanging());
        QCoro::waitFor(c->sendData());
        QCOMPARE(m_stub->requestCount(), 3);
        // Unlike an error status, a connection failure is repeated without asking for a pause.
        QVERIFY(m_delays.isEmpty());
        QCOMPARE(c->events().size(), 2);

        // Against the refusing port the upload gives up just as quietly.
        m_baseUrl = refusing;
        QElapsedTimer elapsed;
        elapsed.start();
        QCoro::waitFor(c->sendData());
        QVERIFY(m_delays.isEmpty());
        QCOMPARE(c->events().size(), 2);
        // A generous limit, meant to catch an upload that hangs rather than to measure speed.
        QVERIFY(elapsed.elapsed() < 15000);
    }

    // The service's reply is read up to a bound and takes its bytes from the process's reply
    // budget. A reply that never ends, or one that comes while the budget is taken, is a
    // failure worth no second try: one request, and the budget is whole again.
    void replyIsBoundedAndTakenFromTheBudget_data()
    {
        QTest::addColumn<bool>("budgetTaken");
        QTest::newRow("endless reply") << false;
        QTest::newRow("reply while the budget is taken") << true;
    }
    void replyIsBoundedAndTakenFromTheBudget()
    {
        QFETCH(bool, budgetTaken);
        // With the budget taken the reply is an ordinary one, so the failure can come only from
        // the budget.
        m_stub->setReply("/analytics", budgetTaken ? StubReply::json("{}") : StubReply::endlessBody());
        const auto budget = std::make_shared<ReplyBudget>(budgetTaken ? qint64(1) << 20 : ReplyBudget::kDefaultLimit);
        if (budgetTaken)
            QVERIFY(budget->take(budget->limit()));
        // The stub's address already ends in a slash, so the path is added without one.
        const usageservice::PostResult result =
            QCoro::waitFor(usageservice::post(QUrl(m_stub->url() + "analytics"), {}, "x", budget));
        // This outcome differs from the NetworkError of a refused connection, which is the kind
        // that is tried again.
        QCOMPARE(result.outcome, usageservice::PostResult::Outcome::OtherError);
        QCOMPARE(m_stub->requestCount(), 1);
        // Returns only what the test itself took. The check for zero then shows whether the post
        // gave back its own share.
        if (budgetTaken)
            budget->give(budget->limit());
        QCOMPARE(budget->inUse(), 0);
    }

    void uploadAtQuitIsBoundedInTime_data()
    {
        QTest::addColumn<bool>("hang");
        QTest::newRow("service hangs") << true;
        QTest::newRow("service answers 500") << false;
    }
    void uploadAtQuitIsBoundedInTime()
    {
        QFETCH(bool, hang);
        m_stub->setReply("/analytics", hang ? StubReply::hanging() : StubReply::json("{}", 500));
        UsageCollectorOptions options;
        // Short enough that neither a hanging service nor a 2 s pause fits in.
        options.closeTimeout = 300ms;
        auto c = collector(options);
        QVERIFY(c->timerActive());
        logTwo(*c);
        QElapsedTimer elapsed;
        elapsed.start();
        QCoro::waitFor(c->sendDataOnClose());
        QVERIFY2(elapsed.elapsed() < 10000, qPrintable(QString::number(elapsed.elapsed())));
        // At least one request, because the number of attempts that fit into the time is not
        // fixed.
        QVERIFY(m_stub->requestCount() >= 1);
        // The 2 s pause after a 500 would outlast the time left: the upload gives up instead.
        QVERIFY(m_delays.isEmpty());
        // The quit upload stops the timer even when the delivery fails.
        QVERIFY(!c->timerActive());
        QCOMPARE(c->events().size(), 2);
    }

    void emptyOrInvalidAddressSendsNothing_data()
    {
        QTest::addColumn<QString>("address");
        QTest::newRow("empty") << QString();
        QTest::newRow("blank") << QStringLiteral("  ");
        QTest::newRow("not http") << QStringLiteral("ftp://127.0.0.1/");
        QTest::newRow("no host") << QStringLiteral("http://");
    }
    void emptyOrInvalidAddressSendsNothing()
    {
        QFETCH(QString, address);
        m_baseUrl = address;
        auto c = collector();
        logTwo(*c);
        QCoro::waitFor(c->sendData());
        // The quit path is tried too: it must send nothing, keep both events and still stop the
        // timer.
        QCoro::waitFor(c->sendDataOnClose());
        QCOMPARE(m_stub->requestCount(), 0);
        QCOMPARE(c->events().size(), 2);
        QVERIFY(!c->timerActive());
    }

    void endpointJoinsTheBaseAndThePath_data()
    {
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("expected");
        QTest::newRow("bare host") << "https://usage.example" << "https://usage.example/analytics";
        QTest::newRow("trailing slash") << "https://usage.example/" << "https://usage.example/analytics";
        // Surrounding blanks and both trailing slashes must go, while the prefix /api/v1 stays.
        QTest::newRow("path prefix") << " https://usage.example/api/v1// " << "https://usage.example/api/v1/analytics";
    }
    void endpointJoinsTheBaseAndThePath()
    {
        QFETCH(QString, base);
        QFETCH(QString, expected);
        QCOMPARE(usageservice::endpoint(base, QStringLiteral("/analytics")).toString(), expected);
    }

    void eventRecordedDuringAnUploadWaitsForTheNext()
    {
        StubReply slow = StubReply::json("{}");
        // Holds the answer back so that the second event is logged while the first upload is still
        // under way.
        slow.delayMs = 300;
        m_stub->setReply("/analytics", slow);
        auto c = collector();
        QCoro::waitFor(c->logEvent(QStringLiteral("first")));
        // The task starts running at once and is kept, not waited for, so the test can go on
        // during the upload.
        QCoro::Task<void> upload = c->sendData();
        // Once the request has arrived its body is fixed, so the next event cannot slip into it.
        QVERIFY(m_stub->waitForRequests(1));
        QCoro::waitFor(c->logEvent(QStringLiteral("second")));
        QCoro::waitFor(std::move(upload));
        QCOMPARE(c->events().size(), 1);
        QCOMPARE(c->events().value(0)["event"].get<std::string>(), std::string("second"));

        QCoro::waitFor(c->sendData());
        QCOMPARE(m_stub->requestCount(), 2);
        // The first event must not be sent again.
        QCOMPARE(gunzip(m_stub->lastRequest().body), "[" + eventJson("\"event\":\"second\"") + "]");
        QVERIFY(c->events().isEmpty());
    }

    // Removing events by plain count would lose "c": if the second upload carries "a" again along
    // with "b", the two uploads would remove three events between them.
    void overlappingUploadsRemoveOnlyWhatTheyCarried()
    {
        StubReply slow = StubReply::json("{}");
        slow.delayMs = 200;
        m_stub->setReply("/analytics", slow);
        auto c = collector();
        QCoro::waitFor(c->logEvent(QStringLiteral("a")));
        QCoro::Task<void> first = c->sendData();
        QVERIFY(m_stub->waitForRequests(1));
        QCoro::waitFor(c->logEvent(QStringLiteral("b")));
        QCoro::Task<void> second = c->sendData();
        QVERIFY(m_stub->waitForRequests(2));
        QCoro::waitFor(c->logEvent(QStringLiteral("c")));
        QCoro::waitFor(std::move(first));
        QCoro::waitFor(std::move(second));
        QCOMPARE(c->events().size(), 1);
        QCOMPARE(c->events().value(0)["event"].get<std::string>(), std::string("c"));
    }

    void hourlyTimerUploads()
    {
        UsageCollectorOptions options;
        // Replaces the normal interval so that the timer fires within the test.
        options.flushInterval = 50ms;
        auto c = collector(options);
        QCoro::waitFor(c->logEvent(QStringLiteral("run_main_app")));
        // No upload is called here, so the request can only come from the timer.
        QVERIFY(m_stub->waitForRequests(1));
        // The server sees the request before the collector has handled the reply, so the buffer is
        // polled instead of checked once.
        QTRY_VERIFY_WITH_TIMEOUT(c->events().isEmpty(), 5000);

        // After the quit upload no timed upload follows.
        QCoro::waitFor(c->sendDataOnClose());
        QVERIFY(!c->timerActive());
        // With an empty buffer neither the quit upload nor an earlier tick of the timer may send
        // anything.
        QCOMPARE(m_stub->requestCount(), 1);
    }

    void extensionIds_data()
    {
        QTest::addColumn<QString>("extension");
        QTest::addColumn<int>("id");
        QTest::newRow("abc") << "abc" << 15516;
        QTest::newRow("txt") << "txt" << 42358;
        QTest::newRow("TXT") << "TXT" << 42358;
        QTest::newRow("mp4") << "mp4" << 32454;
        QTest::newRow("jpeg") << "jpeg" << 1049226;
        // Shares its id with "jpeg", so the fifth character does not count. "TXT" and "txt" also
        // share one, so case does not count either.
        QTest::newRow("jpegx") << "jpegx" << 1049226;
        QTest::newRow("empty") << "" << 0;
        QTest::newRow("zzzz") << "zzzz" << 1874160;
    }
    void extensionIds()
    {
        QFETCH(QString, extension);
        QFETCH(int, id);
        QCOMPARE(ExtensionCodec::extToId(extension), id);
        QCOMPARE(ExtensionCodec::extToIdString(extension), QString::number(id));
    }

    void extensionWithAForeignCharacterIsRefused()
    {
        // QFAIL leaves the function by a plain return, so reaching it reports the failure and does
        // not enter the handler.
        try {
            ExtensionCodec::extToId(QStringLiteral("t.gz"));
            QFAIL("no error");
        } catch (const std::invalid_argument& error) {
            QCOMPARE(QString::fromUtf8(error.what()), QStringLiteral("Invalid character in extension: ."));
        }
    }

    // "Txt2" and "(no ext)" are left out. "jpeg" and "jpegx" fall on the same id, where the later
    // count 4 replaces the 1 and is not added to it.
    void extensionStatsKeepOnlyPlainExtensions()
    {
        auto c = collector();
        QCoro::waitFor(c->logFileExtensionStats(QStringLiteral("sync_ext_stat"),
                                                ExtensionCounts{{"txt", 3}, {"Txt2", 1}, {"(no ext)", 2}, {"jpeg", 1}, {"jpegx", 4}}));
        QCOMPARE(c->events().size(), 1);
        QCOMPARE(orderedjson::compact(c->events().value(0)["parameters"]), QByteArray("{\"42358\":3,\"1049226\":4}"));
    }

    void contextCollectorReadsTheSettings()
    {
        // Declared before the context so that it is destroyed after it.
        TempPreferences temp;
        CoreContext context(CoreContext::Options{.loadStoredJobGroups = false, .sessionBusNotifications = false});
        UsageDataCollector& c = context.usage();
        QVERIFY(c.timerActive());
        SettingsState settings = context.settings().state();
        settings.usageServiceUrl = m_stub->url();
        // The address is set after the context has built its collector, so the collector must read
        // the setting when it uploads.
        context.settings().setState(settings);
        QCoro::waitFor(c.logEvent(QStringLiteral("run_main_app")));
        QCoro::waitFor(c.sendData());
        QCOMPARE(m_stub->requestCount(), 1);
        QVERIFY(c.events().isEmpty());

        // Its uploads take their replies from the context's reply budget: while that is
        // taken, the service's answer cannot be read and the event stays for the next one.
        const std::shared_ptr<ReplyBudget> budget = context.replyBudget();
        QVERIFY(budget->take(budget->limit()));
        QCoro::waitFor(c.logEvent(QStringLiteral("run_main_app")));
        QCoro::waitFor(c.sendData());
        // Given back before the checks, because a failed check returns from the function at once.
        budget->give(budget->limit());
        // One further request and no more: the service was reached, but an answer that cannot be
        // read is not tried again.
        QCOMPARE(m_stub->requestCount(), 2);
        QCOMPARE(c.events().size(), 1);
    }
};

NIMBARA_TEST_GUILESS_MAIN(TestUsageDataCollector)
#include "tst_usagedatacollector.moc"
