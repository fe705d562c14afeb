// The comparison's stored exclusion rules: their JSON form, loading that leaves the state
// alone on any unreadable element, saving, clearing and the ticks of a filter tree.
#include "awaittask.h"
#include "compare/filtersettingsnotifier.h"
#include "settings/preferences.h"
#include "temppreferences.h"
#include "testmain.h"

#include <QSettings>
#include <QSignalSpy>
#include <QTest>

namespace {

// The defaults make an unticked rule of size 0, so a call names just the fields in which its rule
// differs from that.
ExcludeRule rule(ExcludeRuleType type, const QString& text, bool checked = false, qint64 size = 0)
{
    return ExcludeRule{type, text, checked, size};
}

// Writes the texts straight to the preferences key, past any notifier, so a test can plant
// malformed elements as well as good ones.
void store(const QStringList& texts)
{
    Preferences::store().setValue(QStringLiteral("excludedFilters"), texts);
}

} // namespace

class TestFilterSettings : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Both forms are compared as exact text, so the key order type, rule, isChecked, size is part
    // of the contract. JSON keeps the tick and size as bare values, while toString puts them in
    // quotes.
    void jsonForm()
    {
        QCOMPARE(orderedjson::compactString(rule(ExcludeRuleType::existRule, "*.gdoc").toJson()),
                 QStringLiteral(R"({"type":"existRule","rule":"*.gdoc","isChecked":false,"size":0})"));
        QCOMPARE(orderedjson::compactString(rule(ExcludeRuleType::maxSize, "maxSize", true, 12).toJson()),
                 QStringLiteral(R"({"type":"maxSize","rule":"maxSize","isChecked":true,"size":12})"));
        QCOMPARE(rule(ExcludeRuleType::customRule, "*.iso", true).toString(),
                 QStringLiteral(R"(ExcludeRule(type: "customRule", rule: "*.iso", isChecked: "true", size: "0"))"));
    }

    void loadsOnlyWhenEveryElementReads_data()
    {
        QTest::addColumn<QString>("bad");
        QTest::newRow("unknown type") << R"({"type":"otherRule","rule":"a","isChecked":false,"size":0})";
        QTest::newRow("no size") << R"({"type":"existRule","rule":"a","isChecked":false})";
        QTest::newRow("size not whole") << R"({"type":"maxSize","rule":"maxSize","isChecked":true,"size":1.5})";
        // 8796093022208 is 2^43; taken as units of 2^20 bytes it makes 2^63, one more than a
        // signed 64-bit integer can hold.
        QTest::newRow("size beyond 64 bits in bytes") << R"({"type":"maxSize","rule":"maxSize","isChecked":true,"size":8796093022208})";
        QTest::newRow("negative size") << R"({"type":"maxSize","rule":"maxSize","isChecked":true,"size":-1})";
        QTest::newRow("tick as text") << R"({"type":"existRule","rule":"a","isChecked":"true","size":0})";
        // This text fails in the JSON parser itself, whereas the next row parses well and is
        // refused for being an array.
        QTest::newRow("not JSON") << "{type";
        QTest::newRow("not an object") << "[1]";
    }
    void loadsOnlyWhenEveryElementReads()
    {
        QFETCH(QString, bad);
        TempPreferences prefs;
        const QString good = QStringLiteral(R"({"type":"existRule","rule":"*.gdoc","isChecked":false,"size":0})");
        // Must be stored before the notifier is built: the state is checked right after
        // construction, with no load in between.
        store({good});
        FilterSettingsNotifier filters;
        QCOMPARE(filters.state(), QList<ExcludeRule>{rule(ExcludeRuleType::existRule, "*.gdoc")});
        // The first element is readable on its own. A loader that kept the good elements and
        // skipped the bad would now return "*.iso"; the old "*.gdoc" shows that one bad element
        // rejects the whole list.
        store({QStringLiteral(R"({"type":"customRule","rule":"*.iso","isChecked":true,"size":0})"), bad});
        QCOMPARE(awaitTask(filters.loadFilters()), QList<ExcludeRule>{rule(ExcludeRuleType::existRule, "*.gdoc")});
        // The stored texts stay until the next save or clear.
        QCOMPARE(Preferences::store().value(QStringLiteral("excludedFilters")).toStringList().size(), 2);
    }

    void savesAddsAndClears()
    {
        TempPreferences prefs;
        FilterSettingsNotifier filters;
        QVERIFY(filters.state().isEmpty());
        // Stored after the notifier was built, so the state is still empty while the key already
        // holds a rule for the clearing to remove.
        store({QStringLiteral(R"({"type":"existRule","rule":"*.a","isChecked":false,"size":0})")});
        // The task is kept and not awaited yet, so that the rules below are added while the
        // clearing may still be under way.
        auto clearing = filters.clearFilters();
        QVERIFY(filters.state().isEmpty());  // at once
        filters.addFilter(rule(ExcludeRuleType::existRule, "*.mp3"));
        // Same type and text as the rule before, so it is dropped although its tick differs, and
        // the first rule keeps its unticked state. The customRule on the next line differs in type
        // and is added.
        filters.addFilter(rule(ExcludeRuleType::existRule, "*.mp3", true));
        filters.addFilter(rule(ExcludeRuleType::customRule, "*.mp3", true));
        filters.addFilter(rule(ExcludeRuleType::maxSize, "maxSize", true, 10));
        // The size does not make a rule distinct either: a maxSize rule of 10 is present, so this
        // one of 20 is ignored.
        filters.addFilter(rule(ExcludeRuleType::maxSize, "maxSize", true, 20));
        // Saving starts before the clearing has been awaited. The stored list must still end up as
        // the saved one, so the earlier clear may not overtake the later save.
        auto saving = filters.saveFilters();
        awaitTask(std::move(clearing));
        awaitTask(std::move(saving));
        const QStringList stored = Preferences::store().value(QStringLiteral("excludedFilters")).toStringList();
        QCOMPARE(stored, QStringList({R"({"type":"existRule","rule":"*.mp3","isChecked":false,"size":0})",
                                      R"({"type":"customRule","rule":"*.mp3","isChecked":true,"size":0})",
                                      R"({"type":"maxSize","rule":"maxSize","isChecked":true,"size":10})"}));
        // A new notifier reads them back.
        FilterSettingsNotifier reread;
        QCOMPARE(reread.state(), filters.state());
        awaitTask(reread.clearFilters());
        // Clearing removes the key itself instead of leaving an empty list behind; a load without
        // the key then gives an empty state.
        QVERIFY(!Preferences::store().contains(QStringLiteral("excludedFilters")));
        QVERIFY(awaitTask(reread.loadFilters()).isEmpty());
    }

    void extractsTicks()
    {
        // A ticked group gives a rule with its own label, followed by its patterns in tree order:
        // 1 + 8 for "Google Docs" and 1 + 2 for "Box Docs", 12 rules in all.
        QList<ExcludeRule> expected{rule(ExcludeRuleType::existRule, "Google Docs")};
        for (const char* pattern : {"*.gdoc", "*.gdraw", "*.gjam", "*.gform", "*.gscript", "*.gsheet", "*.gslides", "*.gtable"})
            expected << rule(ExcludeRuleType::existRule, pattern);
        expected << rule(ExcludeRuleType::existRule, "Box Docs") << rule(ExcludeRuleType::existRule, "*.boxnote")
                 << rule(ExcludeRuleType::existRule, "*.webdoc");
        QCOMPARE(FilterSettingsNotifier::extractCheckedFilters(filtertree::defaultFilters()), expected);

        QList<FilterTreeNode> tree = filtertree::defaultTreeWithOthers();
        // The default tree has ticked groups, so everything is unticked first; otherwise their
        // rules would join the one expected below.
        for (FilterTreeNode& group : tree) {
            group.isChecked = false;
            for (FilterTreeNode& pattern : group.children)
                pattern.isChecked = false;
        }
        // Position 21 in the first group depends on the order of the built-in table, so inserting
        // a pattern before it breaks this test.
        tree[0].children[21].isChecked = true;  // "*.mp3"
        // The group stays unticked here, so its label gives no rule and the pattern stands alone.
        QCOMPARE(FilterSettingsNotifier::extractCheckedFilters(tree), QList<ExcludeRule>{rule(ExcludeRuleType::existRule, "*.mp3")});
    }
};

// Q_OBJECT is used in a .cpp file, so the moc output has to be included after the class, as the
// next line does.
NIMBARA_TEST_GUILESS_MAIN(TestFilterSettings)
#include "tst_filtersettings.moc"
