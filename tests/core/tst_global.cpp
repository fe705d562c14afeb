#include "util/global.h"

#include <QDir>
#include <QFile>
#include <QTest>

class TestGlobal : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void cleanup() { Global::removeTempFolder(); }

    void derivedKeys_data()
    {
        QTest::addColumn<int>("windowId");
        QTest::addColumn<QString>("connectionKey");
        QTest::addColumn<QString>("tabsKey1");
        QTest::newRow("main") << 0 << "selectedConnection" << "tabs_1";
        QTest::newRow("secondary 3") << 3 << "selectedConnection_0" << "tabs_1_0";
        QTest::newRow("secondary 1") << 1 << "selectedConnection_0" << "tabs_1_0";
    }
    void derivedKeys()
    {
        QFETCH(int, windowId);
        QTEST(Global::selectedConnectionKey(windowId), "connectionKey");
        QTEST(Global::panelTabsKey(1, windowId), "tabsKey1");
    }

    void sessionIdIsStableForTheRun()
    {
        const QString first = Global::sessionId();
        QCOMPARE(first.size(), 8);
        QCOMPARE(Global::sessionId(), first);
    }

    void authKeyIsLettersAndDigits()
    {
        const QString key = Global::randomKey();
        QCOMPARE(key.size(), 32);
        for (QChar c : key)
            QVERIFY2(c.isLetterOrNumber() && c.unicode() < 128, qPrintable(key));
        QVERIFY(Global::randomKey() != Global::randomKey());
    }

    void tempFolderCreatedOnceAndRemoved()
    {
        QVERIFY(!Global::tempFolderCreated());
        const QString folder = Global::tempFolder();
        QVERIFY(QDir(folder).exists());
        QVERIFY(QDir(folder).dirName().startsWith(QStringLiteral("nimbara")));
        QCOMPARE(Global::tempFolder(), folder);
        QFile file(folder + QStringLiteral("/inner.txt"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        Global::removeTempFolder();
        QVERIFY(!QDir(folder).exists());
        QVERIFY(!Global::tempFolderCreated());
    }

    void extractJsonStrings_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("empty") << "" << QStringList{};
        QTest::newRow("no objects") << "plain text" << QStringList{};
        QTest::newRow("two with text around and nesting")
            << R"(log {"a":1} middle {"b":{"c":2}} tail)" << QStringList{R"({"a":1})", R"({"b":{"c":2}})"};
        QTest::newRow("closing brace in a string")
            << "{\"error\":\"bad } brace\",\"status\":500}{\"x\":1}"
            << QStringList{"{\"error\":\"bad } brace\",\"status\":500}", "{\"x\":1}"};
        QTest::newRow("opening brace and escaped quote in a string")
            << "{\"msg\":\"say \\\"{hi\\\"\"} {\"n\":2}"
            << QStringList{"{\"msg\":\"say \\\"{hi\\\"\"}", "{\"n\":2}"};
        QTest::newRow("stray closing brace before an object") << R"(oops } {"a":1})" << QStringList{R"({"a":1})"};
        QTest::newRow("quote outside objects") << R"(it's "quoted" {"a":"b"})" << QStringList{R"({"a":"b"})"};
        QTest::newRow("unterminated") << R"({"a":1} {"b":)" << QStringList{R"({"a":1})"};
    }
    void extractJsonStrings()
    {
        QFETCH(QString, text);
        QTEST(::extractJsonStrings(text), "expected");
    }
};

QTEST_GUILESS_MAIN(TestGlobal)
#include "tst_global.moc"
