// rclone's backend descriptions (config/providers) and the built-in provider table.
#include "remotes/newremoteprovideritem.h"
#include "remotes/provideritem.h"
#include "remotes/remoteproviderinfo.h"
#include "rcloneserver.h"
#include "testmain.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>
#include <QTest>

namespace {

// A file that cannot be opened gives an empty object. parsesRcloneReply checks for that first, so
// a wrong data folder shows up as such and not as a wrong number of backends.
QJsonObject capturedReply()
{
    QFile file(QStringLiteral(NIMBARA_TEST_DATA_DIR "/rclone-1.60.1-config-providers.json"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

// Keeps rclone's order. A reply without "providers" gives an empty list, while a malformed backend
// lets the JsonTypeError from fromJson pass through to the caller.
QList<ProviderItem> parseAll(const QJsonObject& reply)
{
    QList<ProviderItem> items;
    for (const QJsonValue& value : reply.value(QStringLiteral("providers")).toArray())
        items.append(ProviderItem::fromJson(value.toObject()));
    return items;
}

// The result points into items, so the list must outlive it and must not change meanwhile. A name
// that is not found gives null; the tests ask for names that the capture holds.
const ProviderItem* find(const QList<ProviderItem>& items, const QString& name)
{
    for (const ProviderItem& item : items) {
        if (item.name == name)
            return &item;
    }
    return nullptr;
}

// Reads through item.options, which must not be null; ProviderItem::fromJson gives a list even for
// a backend without "Options". The result stays valid as long as that list lives and is not
// resized.
const Option* findOption(const ProviderItem& item, const QString& name)
{
    for (const Option& option : *item.options) {
        if (option.name == name)
            return &option;
    }
    return nullptr;
}

// A minimal option with the six keys the parser insists on, plus DefaultStr, which may be missing.
// The line break in Help lets a test see how it is joined.
QJsonObject option(const QString& name)
{
    return {{"Name", name}, {"Help", "line one\nline two"}, {"Required", false}, {"IsPassword", false},
            {"Advanced", false}, {"Type", "string"}, {"DefaultStr", "d"}};
}

QJsonObject backend(const QString& name, QJsonArray options)
{
    return {{"Name", name}, {"Description", "desc"}, {"Prefix", name}, {"Options", options}};
}

QStringList backendNames(const QList<ProviderItem>& items)
{
    QStringList names;
    for (const ProviderItem& item : items)
        names.append(item.name);
    return names;
}

} // namespace

// Three sources feed these tests: the stored capture of rclone's reply, the real server, and small
// hand-made objects for cases that neither of them contains. Exact counts such as 46 backends
// belong to the capture and change with it.
class TestProviderDescriptions : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void parsesRcloneReply()
    {
        const QJsonObject reply = capturedReply();
        QVERIFY(!reply.isEmpty());
        QList<ProviderItem> items;
        // An exception must not leave a test slot, so it is turned into a failure that shows the
        // parser's message. The list is declared outside the block because the rest of the test
        // reads it.
        try {
            items = parseAll(reply);
        } catch (const JsonTypeError& error) {
            QFAIL(qPrintable(error.message()));
        }
        QCOMPARE(items.size(), 46);
        QCOMPARE(items.first().name, QStringLiteral("alias"));
        QCOMPARE(items.last().name, QStringLiteral("zoho"));

        const ProviderItem* alias = find(items, QStringLiteral("alias"));
        QCOMPARE(alias->description, QStringLiteral("Alias for an existing remote"));
        QCOMPARE(alias->prefix, QStringLiteral("alias"));
        const Option& remote = alias->options->first();
        QCOMPARE(remote.name, QStringLiteral("remote"));
        QVERIFY(remote.required);
        // Line breaks become spaces one for one, which is why the text checked next has two spaces
        // where a paragraph ended.
        QVERIFY(!remote.help.contains(u'\n'));
        QVERIFY(remote.help.startsWith(QStringLiteral("Remote or path to alias.  Can be ")));
        QCOMPARE(remote.fieldName, QString());          // not sent by rclone 1.60.1
        // An absent list of groups is kept apart from an empty one.
        QCOMPARE(remote.groups, std::nullopt);
        QCOMPARE(remote.provider, QString());           // sent as ""
        QVERIFY(remote.examples.isEmpty());
        // With no value entered, text() falls back to the default.
        QCOMPARE(remote.text(), remote.defaultStr);
        QVERIFY(!remote.modified);

        // s3: the provider option is required, whatever rclone says; its examples come along.
        const ProviderItem* s3 = find(items, QStringLiteral("s3"));
        const Option* provider = findOption(*s3, QStringLiteral("provider"));
        QVERIFY(provider->required);
        // Making the option required does not count as a change of its value, so modified stays
        // false.
        QVERIFY(!provider->modified);
        QCOMPARE(provider->examples.first().value, QStringLiteral("AWS"));
        QCOMPARE(provider->examples.size(), 24);
        // ...while koofr's provider option stays as rclone gives it.
        QVERIFY(!findOption(*find(items, QStringLiteral("koofr")), QStringLiteral("provider"))->required);

        // dropbox gains the business switch as its last option.
        const ProviderItem* dropbox = find(items, QStringLiteral("dropbox"));
        // The parser's own option is counted here: 14 come from rclone and the business switch is
        // the fifteenth.
        QCOMPARE(dropbox->options->size(), 15);
        const Option& business = dropbox->options->last();
        QCOMPARE(business.name, QStringLiteral("dropbox_business"));
        QCOMPARE(business.type, QStringLiteral("bool"));
        QCOMPARE(business.defaultStr, QStringLiteral("false"));
        QVERIFY(business.advanced);
        QCOMPARE(business.text(), QStringLiteral("false"));

        // client_id is advanced everywhere; no_check_bucket is basic, "true" and modified.
        for (const ProviderItem& item : items) {
            // Backends without a client_id are passed over. The message names the backend, since
            // the loop alone would not tell which one failed.
            if (const Option* clientId = findOption(item, QStringLiteral("client_id")))
                QVERIFY2(clientId->advanced, qPrintable(item.name));
        }
        // This option is set up as if a user had already chosen "true": the new value is put into
        // the default and modified is set. A copy, which starts again from the default, therefore
        // still reads "true" and keeps the mark.
        const Option* noCheck = findOption(*s3, QStringLiteral("no_check_bucket"));
        QVERIFY(!noCheck->advanced);
        QCOMPARE(noCheck->defaultStr, QStringLiteral("true"));
        QVERIFY(noCheck->modified);
        QCOMPARE(Option::copy(*noCheck).text(), QStringLiteral("true"));
        QVERIFY(Option::copy(*noCheck).modified);
    }

    // The stored capture is what the real server answers (defaults that name the temporary
    // home folder differ, so backends and option names are compared).
    void captureMatchesTheRealServer()
    {
        auto& rclone = RcloneServer::shared();
        QString error;
        QVERIFY2(rclone.start(&error), qPrintable(error));
        int status = 0;
        const QJsonObject live = rclone.call(QStringLiteral("config/providers"), {}, &status);
        QCOMPARE(status, 200);
        const QList<ProviderItem> liveItems = parseAll(live);
        const QList<ProviderItem> captured = parseAll(capturedReply());
        // This comparison must come before the loop. It ends the test when the lists differ, so
        // the index taken from captured is also valid for liveItems.
        QCOMPARE(backendNames(liveItems), backendNames(captured));
        for (qsizetype i = 0; i < captured.size(); ++i) {
            // The lists keep the order of the options, so a changed order fails as well as a
            // missing name.
            QStringList a, b;
            for (const Option& o : *liveItems[i].options)
                a.append(o.name);
            for (const Option& o : *captured[i].options)
                b.append(o.name);
            QCOMPARE(a, b);
        }
    }

    // The business switch is added to a list that belongs to the one parse. Input with a single
    // option gives 2 both times; a list shared between parses would have grown to 3.
    void secondParseAppendsBusinessOnce()
    {
        const QJsonObject dropbox = backend(QStringLiteral("dropbox"), {option(QStringLiteral("token"))});
        const ProviderItem first = ProviderItem::fromJson(dropbox);
        const ProviderItem second = ProviderItem::fromJson(dropbox);
        QCOMPARE(first.options->size(), 2);
        QCOMPARE(second.options->size(), 2);
        QVERIFY(first.options.get() != second.options.get());
        QCOMPARE(second.options->at(0).help, QStringLiteral("line one line two"));
    }

    // Every row starts from one complete backend and changes as little as possible, so a failing
    // row points to the key it is named after.
    void strictParse_data()
    {
        QTest::addColumn<QJsonObject>("json");
        QTest::addColumn<bool>("parses");

        const QJsonObject good = backend(QStringLiteral("x"), {option(QStringLiteral("a"))});
        // The helpers take the object by value and return the changed copy, so good stays complete
        // for the rows that follow.
        auto without = [](QJsonObject o, const char* key) { o.remove(QLatin1String(key)); return o; };
        auto with = [](QJsonObject o, const char* key, QJsonValue v) { o.insert(QLatin1String(key), v); return o; };
        // Puts a single option in place of the backend's options. Despite the name, rows that are
        // expected to parse use it too.
        auto badOption = [&](QJsonObject opt) { return with(good, "Options", QJsonArray{opt}); };

        QTest::newRow("complete") << good << true;
        QTest::newRow("no Prefix, no Options") << without(without(good, "Prefix"), "Options") << true;
        // An explicit null counts as a missing key, unlike a value of another type, such as the
        // object a few rows below.
        QTest::newRow("Options null") << with(good, "Options", QJsonValue::Null) << true;
        // option() sets no FieldName, and removing an absent key does nothing, so DefaultStr is
        // the key that goes here.
        QTest::newRow("option without optional keys")
            << badOption(without(without(option("a"), "DefaultStr"), "FieldName")) << true;
        // An example needs no Help; a Value is enough.
        QTest::newRow("examples") << badOption(with(option("a"), "Examples", QJsonArray{QJsonObject{{"Value", "v"}}}))
                                  << true;
        QTest::newRow("no Name") << without(good, "Name") << false;
        // Types are not converted: the number 3 is refused instead of becoming the text "3". The
        // same holds for the text "true" given as a boolean further down.
        QTest::newRow("Name a number") << with(good, "Name", 3) << false;
        QTest::newRow("no Description") << without(good, "Description") << false;
        QTest::newRow("Prefix a bool") << with(good, "Prefix", true) << false;
        QTest::newRow("Options an object") << with(good, "Options", QJsonObject{}) << false;
        QTest::newRow("option not an object") << with(good, "Options", QJsonArray{1}) << false;
        // The six keys an option cannot do without get one row each. The row name is built from
        // the key, so a failure shows which one was let through.
        for (const char* key : {"Name", "Help", "Required", "IsPassword", "Advanced", "Type"})
            QTest::newRow(qPrintable(QStringLiteral("option without ") + QLatin1String(key)))
                << badOption(without(option("a"), key)) << false;
        QTest::newRow("Required as text") << badOption(with(option("a"), "Required", "true")) << false;
        QTest::newRow("Examples a text") << badOption(with(option("a"), "Examples", "v")) << false;
        QTest::newRow("example not an object") << badOption(with(option("a"), "Examples", QJsonArray{"v"})) << false;
        QTest::newRow("example Value a number")
            << badOption(with(option("a"), "Examples", QJsonArray{QJsonObject{{"Value", 1}}})) << false;
    }
    void strictParse()
    {
        QFETCH(QJsonObject, json);
        QFETCH(bool, parses);
        // Both outcomes are checked. A bad row that parses fails at QVERIFY(parses), and a good
        // row that throws fails in the handler with the parser's message.
        try {
            const ProviderItem item = ProviderItem::fromJson(json);
            QVERIFY(parses);
            // A backend without Prefix is expected to have an empty one, because toString() on a
            // missing value gives an empty string.
            QCOMPARE(item.prefix, json.value(QStringLiteral("Prefix")).toString());
            // The loop also reads through options in the rows without an option list, so the
            // pointer has to be set there; the loop then simply runs zero times.
            for (const Option& o : *item.options) {
                QCOMPARE(o.fieldName, QString());
                QCOMPARE(o.text(), o.defaultStr);
            }
        } catch (const JsonTypeError& error) {
            QVERIFY2(!parses, qPrintable(error.message()));
        }
    }

    void copyStartsFromTheDefault()
    {
        QJsonObject json = option(QStringLiteral("region"));
        json.insert(QStringLiteral("Examples"), QJsonArray{QJsonObject{{"Value", "eu"}, {"Help", "Europe"}}});
        Option source = Option::fromJson(json);
        // The edited text is what the copy must lose and modified is what it must keep: the copy
        // reads "d" again but is still marked.
        source.value = QStringLiteral("edited");
        source.modified = true;

        const Option copy = Option::copy(source);
        QCOMPARE(copy.text(), QStringLiteral("d"));
        QVERIFY(copy.modified);
        QCOMPARE(copy.examples, source.examples);
        QCOMPARE(source.text(), QStringLiteral("edited"));

        // Options sit behind a pointer, so a plain copy of the item would share them.
        // ProviderItem::copy makes a new list and copies each option as above, which resets
        // "edited" to "d" in the copy.
        ProviderItem item = ProviderItem::fromJson(backend(QStringLiteral("x"), {json}));
        item.options->first().value = QStringLiteral("edited");
        const ProviderItem itemCopy = ProviderItem::copy(item);
        QVERIFY(itemCopy.options.get() != item.options.get());
        QCOMPARE(itemCopy.options->first().text(), QStringLiteral("d"));
    }

    // Follows the capture through getNewRemoteProviderItems: rows of the built-in table come
    // first, then leftover backends, and finally the copy a dialog edits.
    void pickerJoinsTableAndBackends()
    {
        const QList<ProviderItem> backends = parseAll(capturedReply());
        const QList<NewRemoteProviderItem> items = getNewRemoteProviderItems(backends);

        // Table rows first, in table order, for the backends rclone 1.60.1 offers.
        QSet<QString> offered;
        for (const ProviderItem& b : backends)
            offered.insert(b.name);
        QStringList expectedRows;
        // The expected rows are worked out from the table and the capture, so a new table row for
        // a backend that is not offered does not disturb this test.
        for (const RemoteProviderInfo& info : remoteProviderInfoList()) {
            if (offered.contains(info.type))
                expectedRows.append(info.provider);
        }
        QVERIFY(!expectedRows.contains(QStringLiteral("protondrive")));   // newer than 1.60.1
        QVERIFY(!expectedRows.contains(QStringLiteral("iclouddrive")));
        QStringList rows;
        for (const NewRemoteProviderItem& item : items)
            rows.append(item.providerInfo.provider);
        // Comparing the first part by position checks the order as well as the content. What
        // follows it must be the backends without a table row.
        QCOMPARE(rows.mid(0, expectedRows.size()), expectedRows);

        // Then the backends no row names, in rclone's order, as rows of their own.
        QCOMPARE(rows.mid(expectedRows.size()), QStringList{QStringLiteral("amazon cloud drive")});
        const NewRemoteProviderItem& unnamed = items.last();
        QCOMPARE(unnamed.providerInfo, RemoteProviderInfo::unnamed(QStringLiteral("amazon cloud drive")));
        QCOMPARE(unnamed.providerInfo.category, RemoteCategory::unknown);
        QCOMPARE(unnamed.providerInfo.displayName, QStringLiteral("amazon cloud drive"));

        // The 34 s3 rows hold the s3 backend's options, as one list, until a dialog clones one.
        QList<const NewRemoteProviderItem*> s3Items;
        // These pointers lead into items, which is const and lives to the end of the test.
        for (const NewRemoteProviderItem& item : items) {
            if (item.name == QLatin1String("s3"))
                s3Items.append(&item);
        }
        QCOMPARE(s3Items.size(), 34);
        // Comparing addresses shows that the rows share one list; equal content in separate lists
        // would not pass.
        for (const NewRemoteProviderItem* item : s3Items)
            QCOMPARE(item->options.get(), s3Items.first()->options.get());
        // The picker works on copies: the provider list's own backends stay untouched.
        QVERIFY(s3Items.first()->options.get() != find(backends, QStringLiteral("s3"))->options.get());

        // The clone keeps its table row but gets an options list of its own. Without that, text
        // typed for one s3 service would appear in all 34 rows.
        const NewRemoteProviderItem clone = s3Items.at(3)->deepCloneForDialog();
        QCOMPARE(clone.providerInfo, s3Items.at(3)->providerInfo);
        QCOMPARE(clone.options->size(), s3Items.at(3)->options->size());
        QVERIFY(clone.options.get() != s3Items.at(3)->options.get());
        // The clone is const, yet this compiles: const covers the pointer, not the list behind it.
        // The row it came from must still show its empty default.
        clone.options->first().value = QStringLiteral("Ceph");
        QCOMPARE(s3Items.at(3)->options->first().text(), QString());
    }

    void emptyProviderListGivesNoEntries()
    {
        // Table rows appear only for backends that are offered, so without any backend even the
        // built-in table adds nothing.
        QVERIFY(getNewRemoteProviderItems({}).isEmpty());
    }

    void tableRowsAndCategories()
    {
        const QList<RemoteProviderInfo>& table = remoteProviderInfoList();
        QCOMPARE(table.size(), 99);
        // Equal addresses mean that the table is one lasting object and is not built anew for each
        // call.
        QCOMPARE(&table, &remoteProviderInfoList());

        QMap<QString, int> types;
        QMap<RemoteCategory, int> categories;
        QSet<QString> keys, names;
        for (const RemoteProviderInfo& info : table) {
            ++types[info.type];
            ++categories[info.category];
            keys.insert(info.provider);
            names.insert(info.displayName);
            // This holds in both directions: an s3 row must be in the s3 category, and no other
            // row may be.
            QCOMPARE(info.category == RemoteCategory::s3_compatible, info.type == QLatin1String("s3"));
        }
        // As many distinct keys and names as rows means there are no duplicates. Keys must be
        // unique for the lookup by key to reach every row.
        QCOMPARE(keys.size(), 99);
        QCOMPARE(names.size(), 99);
        QCOMPARE(types.value(QStringLiteral("s3")), 34);
        QCOMPARE(types.value(QStringLiteral("drive")), 3);
        QCOMPARE(types.value(QStringLiteral("dropbox")), 2);
        QCOMPARE(types.value(QStringLiteral("box")), 2);
        // Types shared by several rows count once: 34 s3 rows take off 33, three drive rows 2, and
        // the pairs of dropbox and box 1 each. That leaves 62 types.
        QCOMPARE(types.size(), 99 - 33 - 2 - 1 - 1);
        // The five categories add up to the whole table: 9 + 5 + 3 + 34 + 48 = 99, so no row is
        // left for unknown.
        QCOMPARE(categories.value(RemoteCategory::virtual_), 9);
        QCOMPARE(categories.value(RemoteCategory::servers), 5);
        QCOMPARE(categories.value(RemoteCategory::business), 3);
        QCOMPARE(categories.value(RemoteCategory::s3_compatible), 34);
        QCOMPARE(categories.value(RemoteCategory::personal), 48);
        QCOMPARE(categories.value(RemoteCategory::unknown), 0);

        // Fixed positions catch a row that was moved or inserted, which matters because the picker
        // shows the rows in table order.
        QCOMPARE(table.first().displayName, QStringLiteral("Alias"));
        QCOMPARE(table.at(5).displayName, QStringLiteral("The local filesystem"));
        QCOMPARE(table.at(45).displayName, QStringLiteral("Oracle Object Storage"));
        QCOMPARE(table.last().displayName, QStringLiteral("Union"));

        // Rows of a backend with keys of their own.
        QStringList ownKeys;
        // Outside s3 a row's key is its type, except for the additional rows of a backend: two for
        // drive, one for dropbox and one for box.
        for (const RemoteProviderInfo& info : table) {
            if (info.type != QLatin1String("s3") && info.provider != info.type)
                ownKeys.append(info.provider);
        }
        QCOMPARE(ownKeys, (QStringList{"drive share with me", "google shared drive", "dropbox business",
                                       "box business"}));
    }

    // Rows are looked up by key, not by type. An entry in "necessary" is either an option's name
    // or name=value, as in "provider=AWS", where the value comes with the row.
    void tableFormColumns_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QStringList>("necessary");
        QTest::addColumn<bool>("isCliType");
        QTest::addColumn<bool>("hideOptions");
        QTest::addColumn<QStringList>("remoteOptionNames");

        QTest::newRow("Amazon S3") << "AWS"
                                   << QStringList{"provider=AWS", "access_key_id", "secret_access_key", "region",
                                                  "no_check_bucket"}
                                   << false << false << QStringList{};
        QTest::newRow("IDrive e2") << "IDrive" << QStringList{"provider=IDrive", "access_key_id", "secret_access_key"}
                                   << false << false << QStringList{};
        QTest::newRow("Qiniu") << "Qiniu"
                               << QStringList{"provider=Qiniu", "access_key_id", "secret_access_key", "endpoint",
                                              "location_constraint"}
                               << false << false << QStringList{};
        QTest::newRow("Other S3") << "Other"
                                  << QStringList{"provider=Other", "access_key_id", "secret_access_key", "endpoint"}
                                  << false << false << QStringList{};
        // This row and the two after it belong to the same service but differ in their form: one
        // hides the options, one is of the command-line type and one presets shared_with_me.
        QTest::newRow("Google Drive") << "drive" << QStringList{} << false << true << QStringList{};
        QTest::newRow("Google Shared Drive") << "google shared drive" << QStringList{} << true << false
                                             << QStringList{};
        QTest::newRow("Shared with me") << "drive share with me" << QStringList{"shared_with_me=true"} << false
                                        << false << QStringList{};
        QTest::newRow("Box for Business") << "box business" << QStringList{"box_sub_type=enterprise"} << false
                                          << false << QStringList{};
        QTest::newRow("iCloud Drive") << "iclouddrive" << QStringList{"apple_id", "password", "trust_token"} << true
                                      << false << QStringList{};
        QTest::newRow("SMB") << "smb" << QStringList{"host", "port", "user", "pass", "domain"} << false << false
                             << QStringList{};
        // "remote" stands in both lists: it is a necessary option and also one whose value names
        // another remote. Union does the same with "upstreams".
        QTest::newRow("Crypt") << "crypt" << QStringList{"remote", "password"} << false << false
                               << QStringList{"remote"};
        QTest::newRow("Cache") << "cache" << QStringList{"remote", "plex_url", "plex_username", "plex_password"}
                               << false << false << QStringList{"remote"};
        QTest::newRow("Union") << "union" << QStringList{"upstreams"} << false << false << QStringList{"upstreams"};
        QTest::newRow("Memory") << "memory" << QStringList{} << false << false << QStringList{};
        QTest::newRow("Azure Files") << "azurefiles" << QStringList{"account", "key", "share_name"} << false << false
                                     << QStringList{};
        QTest::newRow("Uloz.to") << "ulozto" << QStringList{"app_token", "username", "password"} << true << false
                                 << QStringList{};
    }
    void tableFormColumns()
    {
        QFETCH(QString, key);
        const RemoteProviderInfo info = getRemoteProviderInfoByName(key);
        // An unknown key gives a made-up entry, not an error. Its empty lists and false flags
        // would match the "Memory" row, so a mistyped key has to be caught here.
        QVERIFY(info.category != RemoteCategory::unknown);
        // QTEST compares with the column of the given name in the current row, so these columns
        // need no QFETCH.
        QTEST(info.necessaryOptions, "necessary");
        QTEST(info.isCliType, "isCliType");
        QTEST(info.hideOptions, "hideOptions");
        QTEST(info.remoteOptionNames, "remoteOptionNames");
    }

    void lookups()
    {
        QCOMPARE(getRemoteProviderInfoByName(QStringLiteral("AWS")).displayName, QStringLiteral("Amazon S3"));
        // Keys are case-sensitive: "aws" is not the row "AWS", so the lookup builds an unnamed
        // entry that carries the key as given.
        const RemoteProviderInfo made = getRemoteProviderInfoByName(QStringLiteral("aws"));
        QCOMPARE(made, RemoteProviderInfo::unnamed(QStringLiteral("aws")));
        QCOMPARE(made.category, RemoteCategory::unknown);
        QVERIFY(made.necessaryOptions.isEmpty() && !made.isCliType && !made.hideOptions);

        QCOMPARE(getDisplayNameRemoteProviderInfoList(QStringLiteral("TencentCOS")), QStringLiteral("Tencent"));
        QCOMPARE(getDisplayNameRemoteProviderInfoList(QStringLiteral("drive")), QStringLiteral("Google Drive"));
        // A key without a row is returned as it is, so there is always something to display.
        QCOMPARE(getDisplayNameRemoteProviderInfoList(QStringLiteral("nope")), QStringLiteral("nope"));

        // These two keys differ by the case of one letter and lead to different backends, s3 and
        // storj. A lookup that ignored case would mix them up.
        const RemoteProviderInfo storjS3 = getRemoteProviderInfoByName(QStringLiteral("Storj"));
        const RemoteProviderInfo storj = getRemoteProviderInfoByName(QStringLiteral("storj"));
        QCOMPARE(storjS3.displayName, QStringLiteral("Storj S3"));
        QCOMPARE(storjS3.type, QStringLiteral("s3"));
        QCOMPARE(storj.displayName, QStringLiteral("Storj"));
        QCOMPARE(storj.type, QStringLiteral("storj"));
    }
};

// The test class is declared in a .cpp file, so the moc output for its Q_OBJECT has to be included
// after it.
NIMBARA_TEST_GUILESS_MAIN(TestProviderDescriptions)
#include "tst_providerdescriptions.moc"
