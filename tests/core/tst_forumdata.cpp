// The forum's feature topics: reading topic objects, cleaning their texts, the requests for
// the list and a topic's first post, decoding replies, and the rows built from them.
#include "awaittask.h"
#include "stubhttpserver.h"

#include "telemetry/forumtopicsummary.h"
#include "telemetry/upcomingfeature.h"
#include "telemetry/forumdata.h"
#include "telemetry/forumdataexception.h"
#include "rclone/httpclient.h"
#include "rclone/replybudget.h"
#include "testmain.h"

#include <QJsonDocument>
#include <QTest>

namespace {
// Malformed JSON, or JSON that is not an object, gives an empty object here instead of an error,
// so a typo in a row's JSON shows up as default values in the comparisons.
QJsonObject object(const QByteArray& json)
{
    return QJsonDocument::fromJson(json).object();
}
} // namespace

// All tests talk to one local stub server instead of a real forum. It starts listening once,
// before the first test. The awaitTask() calls turn the coroutine requests into plain results or
// exceptions that the slots can check.
class TestForumData : public QObject {
    Q_OBJECT
private:
    StubHttpServer m_stub;
    // Drops the last character of the stub's address, its closing slash, so paths such as
    // "/t/one/1" can be appended directly. It is read at each call because the address is only
    // settled once the server listens.
    QString base() const { return m_stub.url().chopped(1); }

private Q_SLOTS:
    void initTestCase() { QVERIFY(m_stub.listen()); }
    // Qt Test runs this before each data row as well as before each plain test, so replies set by
    // one row cannot answer the next. noAddressSendsNothing() also needs it to start from a
    // request count of 0.
    void init() { m_stub.clear(); }

    void topicFromJson_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<int>("id");
        QTest::addColumn<int>("replies");
        QTest::addColumn<int>("votes");
        QTest::addColumn<QString>("url");
        // The opening post is not a reply, so 5 posts give 4 replies. With both vote counts
        // present, vote_count (7) wins over vote_count_public (9).
        QTest::newRow("full") << QByteArray(R"({"id": 12, "slug": "dark-mode", "posts_count": 5, "vote_count": 7, "vote_count_public": 9})")
                              << 12 << 4 << 7 << "https://forum.example/t/dark-mode/12";
        QTest::newRow("public votes") << QByteArray(R"({"id": 3, "slug": "x", "posts_count": 1, "vote_count_public": 9})")
                                      << 3 << 0 << 9 << "https://forum.example/t/x/3";
        // Zero posts would compute to -1 replies; the result stays at 0. A missing slug leaves its
        // place in the path empty, hence the double slash.
        QTest::newRow("no posts count") << QByteArray(R"({"id": 4, "posts_count": 0})") << 4 << 0 << 0
                                        << "https://forum.example/t//4";
        // Numbers given as strings and the fraction 1.5 are not converted but read as 0. With an
        // id of 0 there is no topic to link to, so the url is the bare forum address.
        QTest::newRow("values of other kinds") << QByteArray(R"({"id": "5", "slug": 6, "posts_count": "3", "vote_count": 1.5})")
                                               << 0 << 0 << 0 << "https://forum.example";
    }
    void topicFromJson()
    {
        QFETCH(QByteArray, json);
        const ForumTopicSummary topic = ForumTopicSummary::fromJson(object(json), QStringLiteral("https://forum.example"));
        QTEST(topic.id, "id");
        QTEST(topic.replyCount, "replies");
        QTEST(topic.voteCount, "votes");
        QTEST(topic.url, "url");
    }

    void cleanText_data()
    {
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<QString>("text");
        // Tags go, and each run of spaces and line breaks becomes one space, also where two
        // paragraphs meet.
        QTest::newRow("markup") << QJsonValue(QStringLiteral("<p>Add a <b>dark</b>\n\n theme</p>\n<p>please</p>"))
                                << "Add a dark theme please";
        // Entities are left undecoded: "&lt;" must come out as it went in, while the outer spaces
        // and the tab are trimmed.
        QTest::newRow("entities stay") << QJsonValue(QStringLiteral("  1 &lt; 2 <i>x</i>\t")) << "1 &lt; 2 x";
        QTest::newRow("not a text") << QJsonValue(42) << "";
        QTest::newRow("absent") << QJsonValue(QJsonValue::Undefined) << "";
    }
    void cleanText()
    {
        QFETCH(QJsonValue, value);
        QTEST(ForumData::cleanText(value), "text");
    }

    void decodeBody_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<QString>("text");
        // The letter é is the two bytes c3 a9 in UTF-8 and the single byte e9 in Latin-1, so each
        // row passes only when the right charset is chosen.
        QTest::newRow("json without charset is UTF-8") << QByteArray("caf\xc3\xa9") << QByteArray("application/json") << "café";
        QTest::newRow("other without charset is Latin-1") << QByteArray("caf\xe9") << QByteArray("text/plain") << "café";
        // A lone e9 is not valid UTF-8, so falling back to the JSON default would fail here. The
        // quotes around the charset name must be removed as well.
        QTest::newRow("declared charset wins") << QByteArray("caf\xe9") << QByteArray("application/json; charset=\"ISO-8859-1\"")
                                               << "café";
        // The parameter name is matched in any case. If "Charset" were missed, the Latin-1 default
        // for text/html would turn é into two characters.
        QTest::newRow("declared UTF-8") << QByteArray("caf\xc3\xa9") << QByteArray("text/html; Charset=utf-8") << "café";
    }
    void decodeBody()
    {
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, contentType);
        QTEST(ForumData::decodeBody(body, contentType), "text");
    }

    void featureTopics()
    {
        // The list holds three entries, but the bare number 7 is not an object and is skipped,
        // which leaves two topics.
        m_stub.setReply("/c/feature/5.json",
                        StubReply::json(R"({"topic_list": {"topics": [{"id": 1, "title": "<b>One</b>", "slug": "one"}, 7,)"
                                        R"( {"id": 2, "title": "Two", "excerpt": "<p>short</p>"}]}})"));
        // This address ends in a slash, unlike base(). The request path and the topic url checked
        // below must still have a single slash at the join.
        ForumData forum([this]() -> QString { return base() + QStringLiteral("/"); }, nullptr);
        const QList<ForumTopicSummary> topics = awaitTask(forum.fetchFeatureTopics());
        QCOMPARE(topics.size(), 2);
        QCOMPARE(topics.at(0).title, QStringLiteral("One"));
        QCOMPARE(topics.at(0).url, base() + QStringLiteral("/t/one/1"));
        QCOMPARE(topics.at(1).excerpt, QStringLiteral("short"));
        QCOMPARE(m_stub.lastRequest().method, QByteArray("GET"));
        QCOMPARE(m_stub.lastRequest().path, QByteArray("/c/feature/5.json"));
    }

    void featureTopicsFailures_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("error");
        // The body is valid JSON, so only the status can cause this failure.
        QTest::newRow("status") << 503 << QByteArray("{}")
                                << "ForumDataException: Failed to load feature topics (status 503).";
        QTest::newRow("no JSON") << 200 << QByteArray("<html>") << "FormatException";
    }
    void featureTopicsFailures()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, error);
        m_stub.setReply("/c/feature/5.json", StubReply::json(body, status));
        ForumData forum([this] { return base(); }, nullptr);
        try {
            awaitTask(forum.fetchFeatureTopics());
            QFAIL("no failure");
        } catch (const std::exception& e) {
            // Only the start is compared, so a row can name just the kind of exception and leave
            // the rest of its message open.
            QVERIFY2(QString::fromUtf8(e.what()).startsWith(error), e.what());
        }
    }

    // The forum's replies are bounded like every other and take their bytes from the
    // process's reply budget: an endless topic list fails as too large, a topic's post that
    // arrives while the budget is taken fails as over the budget.
    void repliesAreBoundedAndTakenFromTheBudget_data()
    {
        QTest::addColumn<bool>("budgetTaken");
        QTest::addColumn<QString>("error");
        QTest::newRow("endless topic list") << false << HttpClient::tooLargeText(HttpClient::kDefaultMaxBodySize);
        // The size named in the message is 1 << 20, or 1048576 bytes. It must equal the limit
        // given to the budget in the test below.
        QTest::newRow("topic post while the budget is taken") << true << HttpClient::overBudgetText(qint64(1) << 20);
    }
    void repliesAreBoundedAndTakenFromTheBudget()
    {
        QFETCH(bool, budgetTaken);
        QFETCH(QString, error);
        m_stub.setReply("/c/feature/5.json", StubReply::endlessBody());
        m_stub.setReply("/t/9.json", StubReply::json(R"({"post_stream": {"posts": [{"post_number": 1, "cooked": "x"}]}})"));
        const auto budget = std::make_shared<ReplyBudget>(budgetTaken ? qint64(1) << 20 : ReplyBudget::kDefaultLimit);
        // Takes the whole limit up front, so even the short reply for topic 9 finds no room.
        if (budgetTaken)
            QVERIFY(budget->take(budget->limit()));
        ForumData forum([this] { return base(); }, budget);
        try {
            if (budgetTaken)
                awaitTask(forum.fetchTopicBody(9));
            else
                awaitTask(forum.fetchFeatureTopics());
            QFAIL("no failure");
        } catch (const std::runtime_error& e) {
            QCOMPARE(QString::fromUtf8(e.what()), error);
        }
        // Gives back just what the test itself took. A count of 0 afterwards then proves that the
        // failed request returned its own bytes, also when the endless body broke off partway.
        if (budgetTaken)
            budget->give(budget->limit());
        QCOMPARE(budget->inUse(), 0);
    }

    void missingMembersGiveNoTopics()
    {
        ForumData forum([this] { return base(); }, nullptr);
        // The three replies lack the list, lack its topics, or hold an object where the array
        // belongs. Each is valid JSON with a good status, so the result is an empty list and not
        // an exception.
        for (const QByteArray& json : {QByteArray("{}"), QByteArray(R"({"topic_list": {}})"),
                                       QByteArray(R"({"topic_list": {"topics": {}}})")}) {
            m_stub.setReply("/c/feature/5.json", StubReply::json(json));
            QVERIFY2(awaitTask(forum.fetchFeatureTopics()).isEmpty(), json.constData());
        }
    }

    void noAddressSendsNothing()
    {
        // An empty address, one of blanks only, and one with a scheme other than HTTP all count as
        // no address.
        for (const QString& address : {QString(), QStringLiteral("  "), QStringLiteral("ftp://forum.example")}) {
            ForumData forum([address] { return address; }, nullptr);
            try {
                awaitTask(forum.fetchFeatureTopics());
                QFAIL("no failure");
            } catch (const ForumDataException& e) {
                QCOMPARE(e.text(), QStringLiteral("ForumDataException: No forum address is set."));
            }
            // The same missing address makes the list throw but the topic body only come back
            // empty, so callers must handle the two differently.
            QCOMPARE(awaitTask(forum.fetchTopicBody(5)), std::nullopt);
        }
        QCOMPARE(m_stub.requestCount(), 0);
    }

    void topicBody()
    {
        ForumData forum([this] { return base(); }, nullptr);
        // Post 1 is listed second on purpose: it is chosen by its post_number and not by its
        // position.
        m_stub.setReply("/t/9.json", StubReply::json(R"({"post_stream": {"posts": [{"post_number": 2, "cooked": "reply"},)"
                                                      R"( {"post_number": 1, "cooked": "<p>The <em>first</em> post</p>"}]}})"));
        QCOMPARE(awaitTask(forum.fetchTopicBody(9)), std::optional<QString>(QStringLiteral("The first post")));
        // Without a post numbered 1, the post that is there is used instead.
        m_stub.setReply("/t/10.json", StubReply::json(R"({"post_stream": {"posts": [{"post_number": 3, "cooked": "third"}]}})"));
        QCOMPARE(awaitTask(forum.fetchTopicBody(10)), std::optional<QString>(QStringLiteral("third")));
        m_stub.setReply("/t/11.json", StubReply::json(R"({"post_stream": {"posts": []}})"));
        QCOMPARE(awaitTask(forum.fetchTopicBody(11)), std::nullopt);
        // An error status gives no body here, whereas fetchFeatureTopics() throws on one.
        m_stub.setReply("/t/12.json", StubReply::json("{}", 404));
        QCOMPARE(awaitTask(forum.fetchTopicBody(12)), std::nullopt);
        // Id 0, which fromJson() yields for an unreadable id, must be answered without a request.
        // The count is compared with its earlier value because the fetches above have already
        // raised it.
        const int before = m_stub.requestCount();
        QCOMPARE(awaitTask(forum.fetchTopicBody(0)), std::nullopt);
        QCOMPARE(m_stub.requestCount(), before);
        // A good status with a body that cannot be parsed throws, unlike a missing post or topic.
        m_stub.setReply("/t/13.json", StubReply::json("not json"));
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, awaitTask(forum.fetchTopicBody(13)));
    }

    void truncatedBody_data()
    {
        QTest::addColumn<int>("length");
        QTest::addColumn<int>("shown");
        QTest::newRow("400 whole") << 400 << 400;
        // Text over 400 characters is cut to 400 and gets three dots: 400 + 3 = 403, so this one
        // ends up longer than the original 401.
        QTest::newRow("401 cut") << 401 << 403;
        QTest::newRow("empty") << 0 << 0;
    }
    void truncatedBody()
    {
        QFETCH(int, length);
        UpcomingFeature unloaded;
        unloaded.id = 1;
        // copyWith() is what marks the body as loaded; the feature it copies was only given an id.
        const UpcomingFeature feature = unloaded.copyWith(QString(length, QLatin1Char('a')));
        QVERIFY(feature.bodyLoaded);
        // QTEST needs the value to have the column's type, hence the cast of the size to int.
        QTEST(int(feature.truncatedBody().size()), "shown");
        if (length > 400)
            QVERIFY(feature.truncatedBody().endsWith(QStringLiteral("a...")));
    }
};

// The class is declared in a .cpp file, so its generated meta-object code has to be included after
// it.
NIMBARA_TEST_GUILESS_MAIN(TestForumData)
#include "tst_forumdata.moc"
