/*
 * Checks the ordered JSON helpers: key order in compact output, UTF-8 strings, conversion from Qt
 * values and back, and how a parse failure is reported.
 */
#include "util/orderedjson.h"
#include "testmain.h"

#include <QTest>

class TestOrderedJson : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void keepsInsertionOrderCompactly()
    {
        OrderedJson body;
        body["srcFs"] = "left:";
        body["dstFs"] = "right:dir";
        body["_async"] = true;
        body["_config"] = {{"MaxDepth", 2}, {"DryRun", false}};
        // Neither key list is alphabetical: a container that sorts its keys would write _async
        // first and DryRun before MaxDepth, and fail here.
        QCOMPARE(orderedjson::compact(body),
                 QByteArray(R"({"srcFs":"left:","dstFs":"right:dir","_async":true,"_config":{"MaxDepth":2,"DryRun":false}})"));
    }

    void unicodeIsWrittenAsUtf8()
    {
        OrderedJson body;
        body["name"] = orderedjson::str(QStringLiteral("Grüße/日本"));
        QCOMPARE(QString::fromUtf8(orderedjson::compact(body)), QStringLiteral(R"({"name":"Grüße/日本"})"));
    }

    void roundTripsQtValues()
    {
        // 1 << 40 needs more than 32 bits, so a conversion through a 32-bit int would lose it.
        const QJsonObject source{{"a", 1}, {"b", 2.5}, {"c", QJsonArray{true, QJsonValue::Null, "x"}},
                                 {"d", QJsonObject{{"e", qint64(1) << 40}}}};
        const OrderedJson converted = orderedjson::fromQt(source);
        QVERIFY(converted["a"].is_number_integer());
        QVERIFY(converted["b"].is_number_float());
        QCOMPARE(orderedjson::toQt(converted).toObject(), source);
    }

    void malformedTextIsDiscarded()
    {
        // The text ends where a value is due; the failure shows only in the returned value, so
        // test it before use.
        QVERIFY(orderedjson::parse("{\"a\":").is_discarded());
        QVERIFY(!orderedjson::parse("{\"a\":1}").is_discarded());
    }
};

NIMBARA_TEST_GUILESS_MAIN(TestOrderedJson)
#include "tst_orderedjson.moc"
