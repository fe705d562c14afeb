/*
 * Checks how a job's settings document becomes a JobConfig and is written out again, and how its
 * schedule fields become cron text. The tests write JSON with single quotes, run it through json()
 * and compare what is parsed with a JobConfig filled in field by field. Slots ending in _data
 * supply the rows that the slot of the same name without that ending fetches, one run for each
 * row. The logger is shared by the whole program, so init() empties it before each run; without
 * that, warnings() would also count what earlier rows logged.
 */
#include "jobs/jobconfig.h"
#include "jobs/taskschedule.h"
#include "util/applog.h"
#include "util/global.h"
#include "jobs/schedule.h"
#include "testmain.h"

#include <QTest>

namespace {

// JSON written with single quotes in the test source.
QString json(const char* text)
{
    // Every single quote is replaced, so an apostrophe inside a value would end that value's
    // string early.
    return QString::fromUtf8(text).replace(QLatin1Char('\''), QLatin1Char('"'));
}

// This is compared with the written text as a whole, so key order, the lack of blanks and each
// default value are all part of the check. A setting added to JobConfig has to be added here at
// the same place.
const char* const kDefaultDocument =
    "{'source':'','sourcePath':'','target':'','targetPath':'','syncDirection':0,'createEmptyDir':true,"
    "'transfers':4,'multiThreadStreams':4,'numEqualityCheckers':8,'resyncEnabled':false,"
    "'checkSumEnabled':false,'forceSync':false,'retries':3,'maxSize':'','maxSizeEnabled':false,"
    "'maxAge':'','maxAgeEnabled':false,'maxDepth':'','maxDepthEnabled':false,'excludeRules':[],"
    "'excludeRulesEnabled':[],'enableScheduling':false,'minutes':'','hours':'','daysOfWeek':'',"
    "'daysOfMonth':'','months':''}";

// Counts entries whose level is exactly Warning; errors and notices are left out, so a result of 0
// does not mean that the log is empty.
int warnings()
{
    int count = 0;
    for (const LogEntry& entry : Global::logger()->entries())
        count += entry.level == LogLevel::Warning ? 1 : 0;
    return count;
}

// Gives the fields values that differ from the defaults, so a key lost on the way shows up as a
// difference. The exception is maxAgeEnabled, which stays false: maxAge is then a text whose
// switch is off, and it must survive the round trip all the same.
JobConfig everythingSet()
{
    JobConfig config;
    config.source = QStringLiteral("left");
    config.sourcePath = QStringLiteral("photos/2024");
    config.target = QStringLiteral("C:/");
    // The blank, the dash and the umlauts check that text outside ASCII comes back unchanged.
    config.targetPath = QStringLiteral("/backup/Fotos – Grüße");
    config.syncDirection = 1;
    config.createEmptyDir = false;
    config.transfers = 16;
    // The default is 4, so a reader that took zero for a missing value would be caught here;
    // retries below does the same with its default of 3.
    config.multiThreadStreams = 0;
    config.numEqualityCheckers = 2;
    config.resyncEnabled = true;
    config.checkSumEnabled = true;
    config.forceSync = true;
    config.retries = 0;
    config.maxSize = QStringLiteral("100");
    config.maxSizeEnabled = true;
    config.maxAge = QStringLiteral("2y30d12h30m45s");
    config.maxDepth = QStringLiteral("3");
    config.maxDepthEnabled = true;
    config.excludeRules = {QStringLiteral("*.tmp"), QStringLiteral("cache/**")};
    // One rule is shared with excludeRules and one is not, so the two lists have to be kept apart
    // and in their own order.
    config.excludeRulesEnabled = {QStringLiteral("Thumbs.db"), QStringLiteral("*.tmp")};
    config.enableScheduling = true;
    config.minutes = QStringLiteral("0,30");
    config.hours = QStringLiteral("9-17/2");
    config.daysOfWeek = QStringLiteral("1-5");
    config.daysOfMonth = QStringLiteral("1,15");
    config.months = QStringLiteral("3");
    return config;
}

} // namespace

class TestJobConfig : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init() { Global::logger()->clear(); }

    void defaultsAreWrittenInKeyOrder()
    {
        QCOMPARE(JobConfig().toJson(), json(kDefaultDocument));
        // The number of keys in kDefaultDocument; both change together when a setting is added.
        QCOMPARE(JobConfig::keys().size(), 27);
    }

    // Compares in both directions: equal configs show that no value was lost in reading, and equal
    // texts show that writing what was read gives the same document again.
    void roundTripKeepsEveryValueAndTheText()
    {
        const JobConfig config = everythingSet();
        const QString text = config.toJson();
        QVERIFY(text.startsWith(json("{'source':'left','sourcePath':'photos/2024','target':'C:/',")));
        QVERIFY(text.contains(json("'excludeRules':['*.tmp','cache/**'],'excludeRulesEnabled':['Thumbs.db','*.tmp'],")));
        QVERIFY(text.endsWith(json("'minutes':'0,30','hours':'9-17/2','daysOfWeek':'1-5','daysOfMonth':'1,15','months':'3'}")));
        QCOMPARE(JobConfig::fromJson(text), config);
        QCOMPARE(JobConfig::fromJson(text).toJson(), text);
        QCOMPARE(warnings(), 0);
    }

    // Blanks go from inside a value as well as from its ends: " 1 - 5 " comes back as "1-5". Only
    // the pair of toJson and fromJson is tested, not which of them strips.
    void scheduleFieldsAreStoredWithoutBlanks()
    {
        JobConfig config;
        config.minutes = QStringLiteral("0, 30");
        config.daysOfWeek = QStringLiteral(" 1 - 5 ");
        const JobConfig reread = JobConfig::fromJson(config.toJson());
        QCOMPARE(reread.minutes, QStringLiteral("0,30"));
        QCOMPARE(reread.daysOfWeek, QStringLiteral("1-5"));
    }

    void partialDocumentTakesDefaults()
    {
        // The list starts with an old entry because fromJson must empty it, not append to it; the
        // isEmpty check below would fail otherwise.
        QStringList unusable{QStringLiteral("stale")};
        const JobConfig config = JobConfig::fromJson(
            json("{'numEqualityCheckers':2,'minutes':'5','source':'left','unknown':[1]}"), &unusable);
        // Keys may come in any order, and one that JobConfig does not know is passed over without
        // a warning.
        JobConfig expected;
        expected.numEqualityCheckers = 2;
        expected.minutes = QStringLiteral("5");
        expected.source = QStringLiteral("left");
        QCOMPARE(config, expected);
        QVERIFY(unusable.isEmpty());
        QCOMPARE(warnings(), 0);
        // An empty text counts as no document rather than as a corrupt one, so it gives the
        // defaults without a warning.
        QCOMPARE(JobConfig::fromJson(QString()), JobConfig());
        QCOMPARE(warnings(), 0);
    }

    // Two rows hold a usable transfers of 16, before the cut and inside the array. The expected
    // config is still the plain default, so nothing may be picked out of a document that is not
    // one whole object.
    void corruptDocumentGivesDefaults_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("cut off") << json("{'transfers':16,'retries'");
        QTest::newRow("array") << json("[{'transfers':16}]");
        QTest::newRow("string") << json("'transfers'");
        QTest::newRow("not json") << "transfers=16";
    }

    void corruptDocumentGivesDefaults()
    {
        QFETCH(QString, text);
        QStringList unusable;
        QCOMPARE(JobConfig::fromJson(text, &unusable), JobConfig());
        // With no readable document every key is reported, in the order of keys(), yet the log
        // gets one warning and not one for each key.
        QCOMPARE(unusable, JobConfig::keys());
        QCOMPARE(warnings(), 1);
    }

    void wrongTypesFallBackPerKey()
    {
        QStringList unusable;
        const JobConfig config = JobConfig::fromJson(
            json("{'transfers':'16','retries':2.5,'createEmptyDir':false,'excludeRules':['a',1],"
                           "'excludeRulesEnabled':['b'],'enableScheduling':'true','hours':9,'syncDirection':1e12}"),
            &unusable);
        QCOMPARE(config.transfers, 4);
        QCOMPARE(config.retries, 3);
        // The default is true, so false proves that a good value is still read between bad ones.
        QCOMPARE(config.createEmptyDir, false);
        // A single element that is not a text drops the whole list: ['a',1] becomes empty, not
        // ['a'].
        QCOMPARE(config.excludeRules, QStringList());
        QCOMPARE(config.excludeRulesEnabled, QStringList{QStringLiteral("b")});
        QCOMPARE(config.enableScheduling, false);
        QCOMPARE(config.hours, QString());
        QCOMPARE(config.syncDirection, 0);
        // The order is that of the settings and not of the text: syncDirection is written last in
        // the document but reported first.
        QCOMPARE(unusable, (QStringList{"syncDirection", "transfers", "retries", "excludeRules", "enableScheduling",
                                        "hours"}));
        QCOMPARE(warnings(), 1);
    }

    // A number the document's integer keys cannot hold falls back to the default; the range
    // is checked before any conversion (1e19 lies outside every integer type).
    void numbersAnIntCannotHoldAreRefused_data()
    {
        // The number is kept as text so that its exact spelling, such as 7.0 or 1e19, reaches the
        // parser.
        QTest::addColumn<QString>("retries");
        QTest::addColumn<int>("read");
        QTest::newRow("largest int") << "2147483647" << 2147483647;
        // Written as a subtraction because 2147483648 does not fit an int, so the plain negative
        // literal would have a wider type than the int column.
        QTest::newRow("smallest int") << "-2147483648" << -2147483647 - 1;
        QTest::newRow("one past int") << "2147483648" << 3;
        QTest::newRow("one below int") << "-2147483649" << 3;
        QTest::newRow("1e12") << "1e12" << 3;
        QTest::newRow("1e19, past qint64") << "1e19" << 3;
        QTest::newRow("-1e19, below qint64") << "-1e19" << 3;
        QTest::newRow("1e300") << "1e300" << 3;
        QTest::newRow("fraction") << "2.5" << 3;
        QTest::newRow("negative fraction") << "-0.5" << 3;
        QTest::newRow("whole number as a double") << "7.0" << 7;
    }

    void numbersAnIntCannotHoldAreRefused()
    {
        QFETCH(QString, retries);
        QFETCH(int, read);
        QStringList unusable;
        const JobConfig config = JobConfig::fromJson(QStringLiteral("{\"retries\":%1}").arg(retries), &unusable);
        QCOMPARE(config.retries, read);
        // The default 3 doubles as the mark of a refused number, so no row may use 3 as a value
        // that is accepted.
        QCOMPARE(unusable.contains(QStringLiteral("retries")), read == 3);
    }

    void maxDepthLimit_data()
    {
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("limit");
        QTest::newRow("on") << true << "3" << 3;
        // Zero is a limit of its own and must not be confused with having no limit.
        QTest::newRow("zero") << true << "0" << 0;
        QTest::newRow("blanks around") << true << " 2 " << 2;
        QTest::newRow("off") << false << "3" << -1;
        QTest::newRow("not a number") << true << "three" << -1;
        QTest::newRow("fraction") << true << "1.5" << -1;
        QTest::newRow("negative") << true << "-1" << -1;
    }

    void maxDepthLimit()
    {
        QFETCH(bool, enabled);
        QFETCH(QString, typed);
        QFETCH(int, limit);
        JobConfig config;
        config.maxDepthEnabled = enabled;
        config.maxDepth = typed;
        // No limit is shown as -1. That cannot clash with a real limit, because a typed "-1"
        // itself has to give none.
        QCOMPARE(config.maxDepthLimit().value_or(-1), limit);
    }

    void taskSchedule_data()
    {
        QTest::addColumn<QString>("configJson");
        QTest::addColumn<bool>("loaded");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<QString>("cronText");
        // An empty document gives no schedule here, whereas JobConfig::fromJson turns it into the
        // defaults.
        QTest::newRow("no document") << "" << false << false << "";
        QTest::newRow("all fields empty") << json("{'enableScheduling':true}") << true << true << "* * * * *";
        // The cron order is minute, hour, day of month, month, day of week, so months comes before
        // daysOfWeek although the document names it last. The stepped 0-30/10 is written out as
        // 0,10,20,30, the plain range 1-5 stays, and the empty daysOfMonth becomes a star.
        QTest::newRow("stepped range written out")
            << json("{'enableScheduling':true,'minutes':'0-30/10','hours':'9','daysOfWeek':'1-5','daysOfMonth':'','months':'1,7'}")
            << true << true << "0,10,20,30 9 * 1,7 1-5";
        QTest::newRow("disabled") << json("{'enableScheduling':false,'minutes':'5'}") << true << false << "5 * * * *";
        // A bad value outside the schedule does not matter; the rows below show that a bad
        // schedule field or switch leaves no schedule at all.
        QTest::newRow("other value unusable") << json("{'enableScheduling':true,'transfers':'x','hours':'3'}") << true
                                              << true << "* 3 * * *";
        QTest::newRow("corrupt document") << json("{'enableScheduling':true,") << false << false << "";
        QTest::newRow("schedule value unusable") << json("{'enableScheduling':true,'minutes':5}") << false << false << "";
        QTest::newRow("switch unusable") << json("{'enableScheduling':'yes'}") << false << false << "";
    }

    void taskSchedule()
    {
        QFETCH(QString, configJson);
        QFETCH(bool, loaded);
        QFETCH(bool, enabled);
        QFETCH(QString, cronText);
        const auto schedule = TaskSchedule::fromConfigJson(configJson);
        QCOMPARE(schedule.has_value(), loaded);
        // Without a schedule there is nothing to dereference, so the rows that expect none end
        // here.
        if (!loaded)
            return;
        QCOMPARE(schedule->enableScheduling, enabled);
        QCOMPARE(schedule->cronText(), cronText);
        // The text built from the fields must also be accepted by the cron parser.
        QVERIFY(schedule::parseCronText(schedule->cronText()).has_value());
    }
};

NIMBARA_TEST_GUILESS_MAIN(TestJobConfig)
#include "tst_jobconfig.moc"
